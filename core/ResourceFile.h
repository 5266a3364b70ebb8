#pragma once
// Data carried inside the program: firmware images, the demo table, factory kits, the
// language table, fonts. The build embeds each file under a name (see
// cmake/KvezoResources.cmake); the program installs its table in the application context
// and tests install tables of their own.

#include <cstddef>
#include <string>
#include <string_view>

struct TResourceEntry {
  const char* Name;
  const unsigned char* Data;
  std::size_t Size;
};

// A name -> bytes table over entries that outlive it. Names match ignoring ASCII case.
class TResourceTable {
 public:
  TResourceTable() = default;
  TResourceTable(const TResourceEntry* entries, std::size_t count) : Entries(entries), EntryCount(count) {}

  // The entry of that name, or null.
  const TResourceEntry* Find(std::string_view name) const;
  std::size_t Count() const { return EntryCount; }
  const TResourceEntry& operator[](std::size_t i) const { return Entries[i]; }

 private:
  const TResourceEntry* Entries = nullptr;
  std::size_t EntryCount = 0;
};

// One resource of the table installed in the application context, read as text lines or
// written whole to a file. A missing resource (or no table) has size 0.
class TResourceFile {
 public:
  explicit TResourceFile(std::string_view Name);

  std::size_t Size() const { return SizeBytes; }
  std::string_view Bytes() const { return {reinterpret_cast<const char*>(Data), SizeBytes}; }

  // Starts reading again from the first byte.
  void Rewind();

  // The next line as raw bytes, its length returned. Runs of CR and LF end a line and are
  // skipped, also at the start, so no line is empty; 0 means the end, with Line left as it
  // was.
  int ReadLine(std::string& Line);

  // Writes all bytes to the file through the safe save. A missing or empty resource
  // deletes the file instead. Throws EFileError when the file cannot be written or
  // deleted.
  void SaveToFile(const std::string& FileName) const;

 private:
  const unsigned char* Data = nullptr;
  std::size_t SizeBytes = 0;
  std::size_t Position = 0;
};
