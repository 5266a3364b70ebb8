#pragma once
// The ini-text store behind every settings, state, kit, limit, segment and protocol file.
// The whole file lives in memory as sections of lines. A write appends a line without
// looking for an existing key, and a read sees the last line written for a key; section
// and key names are case-sensitive. Files are code page 1251 with CR LF on disk (UTF-8
// files are read too) and UTF-8 in memory.

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/FileIO.h"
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
  // As Replace, but nothing written replaces the file by an empty one: for a file whose
  // absence means something else than all its defaults.
  ReplaceEvenEmpty,
};

class TFastIni : public TCustomIniFile {
 public:
  // An empty file name gives a store in memory only, which never touches a file. A
  // missing file, or a path naming a folder, gives an empty store; a file that exists but
  // cannot be read throws EFileError, and so does one that is no regular file or is larger
  // than MaxBytes (the bound of the file's kind, core/FileLimits.h), also on a reload.
  explicit TFastIni(const std::string& FileName, TIniOpen Mode = TIniOpen::Load,
                    std::uint64_t MaxBytes = MaxSettingsFileBytes);

  bool SectionExists(std::string_view Section) const override;
  std::string ReadString(std::string_view Section, std::string_view Key,
                         const std::string& Default) const override;
  // Appends Key=Value to the section (created at the end when absent). A CR or LF in the
  // value is stored as a blank, so one value can never become several lines.
  void WriteString(std::string_view Section, std::string_view Key, std::string_view Value) override;
  // Appends a line as it stands (CR and LF stored as blanks): the rows of a table.
  void WriteRawString(std::string_view Section, std::string_view Line) override;
  void ReadSection(std::string_view Section, TStrings& Strings) const override;
  void ReadSections(TStrings& Strings) const override;
  void ReadSectionValues(std::string_view Section, TStrings& Strings) const override;
  void EraseSection(std::string_view Section) override;
  void DeleteKey(std::string_view Section, std::string_view Key) override;
  // Writes the store to its file through the safe save (code page 1251, CR LF). An empty
  // store writes nothing; opened for replacement it deletes the file instead, or with
  // ReplaceEvenEmpty writes an empty file. Throws EFileError, leaving the store and the
  // old file as they were.
  void UpdateFile() override;
  bool ValueExists(std::string_view Section, std::string_view Key) const override;
  bool FindValue(std::string_view Section, std::string_view Key, std::string_view& Value) const override;
  bool ForEachSectionValue(std::string_view Section,
                           const std::function<bool(std::string_view Line)>& visit) const override;

  // The size of the loaded file whose bytes the store holds: 0 when it read none, and once
  // a clearing or a compaction let them go.
  std::size_t LoadedFileBytes() const { return Text.FileBytes(); }
  // Whether the last load found a file at its name, an empty one included: the read's own
  // answer, for a caller to whom a missing file is no empty one.
  bool FileFound() const { return Found; }
  // Whether that file held nothing but blanks (spaces, tabs, line ends), an empty one and
  // one of a UTF-8 mark before them included: what a saver writes for an empty table.
  bool FileBlank() const { return Blank; }
  // Whether that file's last line that is not blank lacks its line end
  // (TextEndsInsideALine).
  bool FileCutInALine() const { return CutInALine; }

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
  // The text of every line. A loaded file's lines stay where the file's bytes lie (a line
  // as stored, with a "\n" after it, is never longer than it was in the file with its line
  // break, so each is moved down in place and a section's lines stay one run of text);
  // lines written later, and lines a code page turned longer, go into blocks that never
  // move. So a store holds its file's size once, a loaded line costs nothing more until a
  // lookup in its section, and a save streams the lines out without a copy of the whole.
  class TLineText {
   public:
    // Room for n bytes that stays where it is for the store's life.
    char* Take(std::size_t n);
    // A copy of the pieces, one after the other.
    std::string_view Keep(std::string_view a, std::string_view b = {}, std::string_view c = {});
    // Holds a loaded file's bytes; its lines are then stored inside them.
    TByteBuffer& Adopt(TByteBuffer bytes);
    std::size_t FileBytes() const { return File.Size(); }
    void Clear();

    std::size_t LiveBytes = 0;  // of the lines the sections hold
    std::size_t DeadBytes = 0;  // of lines erased or deleted, until a compaction

   private:
    struct TFree {
      void operator()(char* p) const;
    };
    TByteBuffer File;
    std::vector<std::unique_ptr<char, TFree>> Blocks;
    char* Free = nullptr;
    std::size_t Left = 0;
    std::size_t NextBlock = 1024;
  };

  // A section costs its name and one pointer until its first line: files of many empty
  // or repeated headers stay in proportion to their size.
  struct TSection {
    std::string Name;
    std::unique_ptr<THashedStringList> Lines;  // null while the section has no line
  };
  // Builds the store from the lines that `forEach(visit)` hands to visit, in one pass.
  // With fileEnd the lines lie in the adopted file, which ends there, and are stored where
  // they lie.
  template <class ForEachLine>
  void Build(const ForEachLine& forEach, int encoding, const char* fileEnd);
  void LoadValues();
  int FindSection(std::string_view Section) const;
  TSection& AddSection(std::string Section);
  THashedStringList& LinesForWrite(std::string_view Section);
  const THashedStringList* LinesOf(std::string_view Section) const;
  void SectionsChanged() {
    SectionIndexValid = false;
    LastFound = -1;
  }
  void Add(THashedStringList& lines, std::string_view line);
  // Counts removed lines and, once they outweigh the live ones, copies the live lines
  // into fresh blocks, so that a store erased and rewritten over and over keeps its size.
  void Dropped(std::size_t bytes);
  void Compact();

  TIniOpen Mode;
  std::uint64_t MaxFileBytes;
  bool Found = false;
  bool Blank = false;
  bool CutInALine = false;
  TLineText Text;
  std::vector<TSection> Sections;  // in file order, repeated names included
  // The last section of each name; built at the first lookup.
  mutable TStringHash SectionIndex;
  mutable bool SectionIndexValid = false;
  // The section the last lookup found: writers write one section many times in a row.
  mutable int LastFound = -1;
};

// The store of a table or kit file that a caller asked for by name, to whom a missing file
// is no empty one (a client's load, the operator's): read once, and judged by that read.
// Throws EFileMissing when the read found nothing at the path (no file, a folder, the empty
// name), and EFileError as the constructor does. Throws EFileRefused when the file holds no
// `section`, the one its kind writes (so a file of another kind never reads as an empty
// table), when that section holds no line (every saver writes one at least, so the file
// was cut after the header), and when the file ends inside a line (FileCutInALine).
// A table's saver writes an empty table (or a default one) as an empty file: with
// `TNamedEmpty::IsEmptyTable` a file of nothing but blanks (FileBlank) loads as that table;
// any other text without the section, a comment line or a single word included, is refused.
enum class TNamedEmpty { Refused, IsEmptyTable };
std::unique_ptr<TFastIni> LoadNamedFile(const std::string& path, std::uint64_t maxBytes, std::string_view section,
                                        TNamedEmpty empty = TNamedEmpty::Refused);

// Refuses a file asked for by name whose content a load cannot take whole: EFileRefused
// with "Cannot read file "<path>": <reason>" in the interface language.
[[noreturn]] void RefuseNamedFile(const std::string& path, const std::string& reason);
// The refusal of a file asked for by name that ends inside a line (FileCutInALine). It
// names the other cause of such a file too: a last line written by hand without its line
// end, which a line end after it mends.
[[noreturn]] void RefuseFileCutInALine(const std::string& path);
// That reason alone, in the interface language, for a reader that words its refusals
// itself.
std::string CutInALineReason();

// Whether the text's last line that is not blank lacks its line end: CR LF or LF; or CR
// in a text of several lines that end in CR throughout (an old tool's), since elsewhere a
// lone CR may be what a cut between CR and LF left. The program ends every line it writes
// with CR LF, and a copy cut anywhere but right after a line end leaves a last line
// without it. Blanks after the last line end count for nothing, and a blank text is no
// cut one.
bool TextEndsInsideALine(std::string_view text);
