#pragma once
// The ini-text store behind every settings, state, kit, limit, segment and protocol file.
// The whole file lives in memory as sections of lines. A write appends a line without
// looking for an existing key, and a read sees the last line written for a key; section
// and key names are case-sensitive. Files are code page 1251 with CR LF on disk (UTF-8
// files are read too) and UTF-8 in memory.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/FileLimits.h"
#include "core/HashedStringList.h"
#include "core/IniFiles.h"

// How a store starts.
enum class TIniOpen {
  // Loads the file when it exists. An empty store later leaves the file untouched.
  Load,
  // Starts empty without reading, for a saver that rewrites the whole file: UpdateFile
  // replaces the file, or deletes it when nothing was written.
  Replace,
};

class TFastIni : public TCustomIniFile {
 public:
  // An empty file name gives a store in memory only, which never touches a file. A
  // missing file, or a path naming a folder, gives an empty store; a file that exists but
  // cannot be read throws EFileError, and so does one that is no regular file or is larger
  // than MaxBytes (the bound of the file's kind, core/FileLimits.h), also on a reload.
  explicit TFastIni(const std::string& FileName, TIniOpen Mode = TIniOpen::Load,
                    std::uint64_t MaxBytes = MaxSettingsFileBytes);

  bool SectionExists(const std::string& Section) const override;
  std::string ReadString(const std::string& Section, const std::string& Key,
                         const std::string& Default) const override;
  // Appends Key=Value to the section (created at the end when absent). A CR or LF in the
  // value is stored as a blank, so one value can never become several lines.
  void WriteString(const std::string& Section, const std::string& Key, const std::string& Value) override;
  // Appends a line as it stands (CR and LF stored as blanks): the rows of a table.
  void WriteRawString(const std::string& Section, const std::string& Line) override;
  void ReadSection(const std::string& Section, TStrings& Strings) const override;
  void ReadSections(TStrings& Strings) const override;
  void ReadSectionValues(const std::string& Section, TStrings& Strings) const override;
  void EraseSection(const std::string& Section) override;
  void DeleteKey(const std::string& Section, const std::string& Key) override;
  // Writes the store to its file through the safe save (code page 1251, CR LF). An empty
  // store writes nothing; opened for replacement it deletes the file instead. Throws
  // EFileError, leaving the store and the old file as they were.
  void UpdateFile() override;
  bool ValueExists(const std::string& Section, const std::string& Key) const override;

  // Frees every section.
  void Clear();
  // Takes a new file name; with Reload the store is loaded from it (or emptied when it
  // does not exist).
  void Rename(const std::string& FileName, bool Reload);

  // Rebuilds the store from text lines by the load rules.
  void SetStrings(const TStrings& Lines);
  // The file's lines: per section its header, its lines and one empty line.
  TStrings GetStrings() const;

 private:
  // A section costs its name and one pointer until its first line: files of many empty
  // or repeated headers stay in proportion to their size.
  struct TSection {
    std::string Name;
    std::unique_ptr<THashedStringList> Lines;  // null while the section has no line
  };
  // Builds the store from the lines that `forEach(visit)` hands to visit, in two passes:
  // the first counts, so every list is sized once.
  template <class ForEachLine>
  void Build(const ForEachLine& forEach);
  void LoadValues();
  int FindSection(std::string_view Section) const;
  TSection& AddSection(std::string Section);
  THashedStringList& LinesForWrite(const std::string& Section);
  const THashedStringList* LinesOf(std::string_view Section) const;
  void SectionsChanged() { SectionIndexValid = false; }

  TIniOpen Mode;
  std::uint64_t MaxFileBytes;
  std::vector<TSection> Sections;  // in file order, repeated names included
  // The last section of each name; built at the first lookup.
  mutable TStringHash SectionIndex;
  mutable bool SectionIndexValid = false;
};
