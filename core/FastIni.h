#pragma once
// The ini-text store behind every settings, state, kit, limit, segment and protocol file.
// The whole file lives in memory as sections of lines. A write appends a line without
// looking for an existing key, and a read sees the last line written for a key; section
// and key names are case-sensitive. Files are code page 1251 with CR LF on disk (UTF-8
// files are read too) and UTF-8 in memory.

#include <memory>
#include <string>
#include <vector>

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
  // cannot be read throws EFileError.
  explicit TFastIni(const std::string& FileName, TIniOpen Mode = TIniOpen::Load);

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
  void LoadValues();
  int FindSection(const std::string& Section) const { return SectionNames.IndexOf(Section); }
  THashedStringList& AddSection(const std::string& Section);
  THashedStringList& SectionForWrite(const std::string& Section);

  TIniOpen Mode;
  THashedStringList SectionNames;                              // in file order
  std::vector<std::unique_ptr<THashedStringList>> SectionLines;  // parallel to the names
};
