#include "core/FastIni.h"

#include <malloc.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>

#include "core/FileIO.h"
#include "core/FloatText.h"
#include "core/HugePages.h"
#include "core/Lang.h"
#include "core/TextCodec.h"

namespace {

// How a file's bytes become text: as they are (ASCII or UTF-8), UTF-8 after its mark with
// malformed bytes repaired, or code page 1251. Decided for the whole file, applied a line
// at a time: every byte that splits, trims or classifies a line is ASCII in all three.
enum TEncoding : int { AsIs, RepairedUtf8, CodePage };

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
// A save hands the file out in pieces of about this size.
constexpr std::size_t PieceBytes = 1 << 20;
// Blocks of written lines grow to this size; a line of a quarter of it or more gets a
// block of its own.
constexpr std::size_t MaxBlockBytes = 2 * HugePageBytes;

constexpr std::uint64_t Ones = 0x0101010101010101ULL;
constexpr std::uint64_t Highs = 0x8080808080808080ULL;

// The bytes of the word equal to c, marked by their high bit (the lowest mark is exact).
std::uint64_t BytesEqual(std::uint64_t word, char c) {
  const std::uint64_t x = word ^ (Ones * static_cast<unsigned char>(c));
  return (x - Ones) & ~x & Highs;
}

// The first CR or LF at or after p, or end; eight bytes a step.
const char* FindLineBreak(const char* p, const char* end) {
  while (end - p >= 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, sizeof word);
    const std::uint64_t marks = BytesEqual(word, '\r') | BytesEqual(word, '\n');
    if (marks) return p + __builtin_ctzll(marks) / 8;
    p += 8;
  }
  while (p != end && *p != '\r' && *p != '\n') ++p;
  return p;
}

// Whether the text goes to the file as it stands: ASCII without CR or LF.
bool IsPlainLine(std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  for (; end - p >= 8; p += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, sizeof word);
    if ((word & Highs) | BytesEqual(word, '\r') | BytesEqual(word, '\n')) return false;
  }
  for (; p != end; ++p)
    if (static_cast<unsigned char>(*p) >= 0x80 || *p == '\r' || *p == '\n') return false;
  return true;
}

// Hands every line to visit, split at CR, LF or CR LF, without copying the text. The line
// break is passed over before visit runs, so visit may write over the line and its break.
template <class Visit>
void ForEachLine(std::string_view text, const Visit& visit) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p != end) {
    const char* const stop = FindLineBreak(p, end);
    const char* const next = stop == end ? end : stop + ((*stop == '\r' && stop + 1 != end && stop[1] == '\n') ? 2 : 1);
    visit(std::string_view(p, static_cast<std::size_t>(stop - p)));
    p = next;
  }
}

enum class TLineKind { Skip, Header, Line };

}  // namespace

bool TextEndsInsideALine(std::string_view text) {
  const std::size_t last = text.find_last_not_of(" \t\r\n");
  if (last == std::string_view::npos) return false;
  // Nothing but blanks and line ends follows the last line's text. A cut leaves no LF
  // after it that the line did not have; a lone CR may be the first half of a CR LF, so it
  // ends the line only where the lines before end in CR alone too.
  const std::string_view rest = text.substr(last + 1);
  if (rest.find('\n') != std::string_view::npos) return false;
  if (rest.find('\r') == std::string_view::npos) return true;
  return text.find('\n') != std::string_view::npos || text.substr(0, last).find('\r') == std::string_view::npos;
}

namespace {

// What a file line is to the store: Body is the section name of a header or the trimmed
// text of a line.
TLineKind Classify(std::string_view raw, std::string_view& body) {
  const std::string_view line = TrimBlanks(raw);
  if (line.empty() || line[0] == ';') return TLineKind::Skip;
  if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
    body = TrimBlanks(line.substr(1, line.size() - 2));
    return TLineKind::Header;
  }
  body = line;
  return TLineKind::Line;
}

// Whether a piece of a line needs decoding to become text.
bool NeedsDecoding(std::string_view piece, int encoding) {
  if (encoding == AsIs || AsciiPrefixLength(piece) == piece.size()) return false;
  return encoding == CodePage || !IsValidUtf8(piece);
}

void AppendDecoded(std::string& out, std::string_view piece, int encoding) {
  if (encoding == CodePage) AppendCp1251AsUtf8(out, piece);
  else if (encoding == RepairedUtf8) out += RepairUtf8(piece);
  else out += piece;
}

std::string Decoded(std::string_view piece, int encoding) {
  std::string out;
  AppendDecoded(out, piece, encoding);
  return out;
}

// Appends a line to a file piece: code page 1251, a CR or LF as a blank (names come from
// code, but a line break in one must not split it), then CR LF.
void AppendFileLine(std::string& out, std::string_view line, std::string& scratch) {
  if (IsPlainLine(line)) {
    out += line;
  } else {
    scratch.assign(line);
    for (char& c : scratch)
      if (c == '\r' || c == '\n') c = ' ';
    AppendUtf8AsCp1251(out, scratch);
  }
  out += "\r\n";
}

}  // namespace

// --- Line text

void TFastIni::TLineText::TFree::operator()(char* p) const {
  // A block offered as huge pages takes the offer back as it goes (core/HugePages.h); on
  // any other block that covers whole huge pages it changes nothing.
  if (p) WithdrawHugePages(p, malloc_usable_size(p));
  std::free(p);
}

char* TFastIni::TLineText::Take(std::size_t n) {
  if (n <= Left) {
    char* p = Free;
    Free += n;
    Left -= n;
    return p;
  }
  const auto allocate = [this](std::size_t size) {
    // The largest blocks on huge-page bounds, offered as huge pages: a large store is
    // written once, straight through.
    const bool huge = size >= MaxBlockBytes;
    const std::size_t rounded = huge ? (size + HugePageBytes - 1) / HugePageBytes * HugePageBytes : size;
    char* p = static_cast<char*>(huge ? std::aligned_alloc(HugePageBytes, rounded) : std::malloc(rounded));
    if (!p) throw std::bad_alloc();
    Blocks.emplace_back(p);
    if (huge) OfferHugePages(p, rounded);
    return p;
  };
  if (n >= MaxBlockBytes / 4) return allocate(n);  // a long line in a block of its own
  const std::size_t size = std::max(n, NextBlock);
  NextBlock = std::min(NextBlock * 2, MaxBlockBytes);
  char* const block = allocate(size);
  Free = block + n;
  Left = size - n;
  return block;
}

std::string_view TFastIni::TLineText::Keep(std::string_view a, std::string_view b, std::string_view c) {
  const std::size_t n = a.size() + b.size() + c.size();
  if (n == 0) return {};
  char* p = Take(n);
  std::memcpy(p, a.data(), a.size());
  if (!b.empty()) std::memcpy(p + a.size(), b.data(), b.size());
  if (!c.empty()) std::memcpy(p + a.size() + b.size(), c.data(), c.size());
  return {p, n};
}

TByteBuffer& TFastIni::TLineText::Adopt(TByteBuffer bytes) {
  File = std::move(bytes);
  return File;
}

void TFastIni::TLineText::Clear() { *this = TLineText(); }

// --- Store

TFastIni::TFastIni(const std::string& FileName, TIniOpen OpenMode, std::uint64_t MaxBytes)
    : TCustomIniFile(FileName), Mode(OpenMode), MaxFileBytes(MaxBytes) {
  if (Mode == TIniOpen::Load) LoadValues();
}

void TFastIni::LoadValues() {
  std::optional<TByteBuffer> bytes;
  if (!FileNameText.empty()) bytes = ReadFileBuffer(FileNameText, MaxFileBytes);
  Clear();
  Found = bytes.has_value();
  if (!bytes) return;
  std::string_view text = Text.Adopt(std::move(*bytes)).View();
  int encoding = AsIs;
  if (text.substr(0, ByteOrderMark.size()) == ByteOrderMark) {
    text.remove_prefix(ByteOrderMark.size());
    encoding = RepairedUtf8;
  } else if (!IsValidUtf8(text)) {
    encoding = CodePage;
  }
  // Looked at before the lines are moved; the first other byte ends the look.
  Blank = text.find_first_not_of(" \t\r\n") == std::string_view::npos;
  CutInALine = TextEndsInsideALine(text);
  Build([text](const auto& visit) { ForEachLine(text, visit); }, encoding, text.data() + text.size());
}

void TFastIni::Clear() {
  Blank = false;
  CutInALine = false;
  Sections.clear();
  Text.Clear();
  SectionsChanged();
}

void TFastIni::Rename(const std::string& FileName, bool Reload) {
  FileNameText = FileName;
  if (Reload) LoadValues();
}

int TFastIni::FindSection(std::string_view Section) const {
  if (LastFound >= 0 && Sections[static_cast<std::size_t>(LastFound)].Name == Section) return LastFound;
  const auto nameAt = [this](int i) { return std::string_view(Sections[static_cast<std::size_t>(i)].Name); };
  if (!SectionIndexValid) {
    SectionIndex.Clear();
    for (std::size_t i = 0; i < Sections.size(); ++i) SectionIndex.Add(Sections[i].Name, static_cast<int>(i), nameAt);
    SectionIndexValid = true;
  }
  const int found = SectionIndex.ValueOf(Section, nameAt);
  LastFound = found;
  return found;
}

TFastIni::TSection& TFastIni::AddSection(std::string Section) {
  Sections.push_back({std::move(Section), nullptr});
  // The new section is the last of its name, just what a rebuild of the index would say.
  if (SectionIndexValid) {
    SectionIndex.Add(Sections.back().Name, static_cast<int>(Sections.size() - 1),
                     [this](int i) { return std::string_view(Sections[static_cast<std::size_t>(i)].Name); });
  }
  LastFound = -1;
  return Sections.back();
}

THashedStringList& TFastIni::LinesForWrite(std::string_view Section) {
  const int index = FindSection(Section);
  TSection& section = index >= 0 ? Sections[static_cast<std::size_t>(index)] : AddSection(std::string(Section));
  if (!section.Lines) section.Lines = std::make_unique<THashedStringList>();
  return *section.Lines;
}

const THashedStringList* TFastIni::LinesOf(std::string_view Section) const {
  const int index = FindSection(Section);
  return index >= 0 ? Sections[static_cast<std::size_t>(index)].Lines.get() : nullptr;
}

void TFastIni::Add(THashedStringList& lines, std::string_view line) {
  lines.Add(line);
  Text.LiveBytes += line.size();
}

template <class ForEachLine>
void TFastIni::Build(const ForEachLine& forEach, int encoding, const char* fileEnd) {
  // In place, lines are moved down to `to`, which never passes the line being read: each
  // is stored followed by "\n" where its own bytes and its line break were, so a section's
  // lines stay one run of text that the section's list keeps whole.
  char* to = nullptr;
  forEach([&](std::string_view raw) {
    if (fileEnd && !to) to = const_cast<char*>(raw.data());
    std::string_view body;
    switch (Classify(raw, body)) {
      case TLineKind::Header:
        AddSection(NeedsDecoding(body, encoding) ? Decoded(body, encoding) : std::string(body));
        break;
      case TLineKind::Line: {
        if (Sections.empty()) break;  // before any section
        if (!Sections.back().Lines) Sections.back().Lines = std::make_unique<THashedStringList>();
        THashedStringList& lines = *Sections.back().Lines;
        // Stored as key "=" value, both trimmed; a line without "=" as it stands.
        const std::size_t eq = body.find('=');
        const std::string_view key = eq == std::string_view::npos ? body : TrimBlanks(body.substr(0, eq));
        const std::string_view value = eq == std::string_view::npos ? std::string_view() : TrimBlanks(body.substr(eq + 1));
        const std::string_view equals = eq == std::string_view::npos ? std::string_view() : std::string_view("=");
        const std::size_t stored = key.size() + equals.size() + value.size();
        if (NeedsDecoding(body, encoding)) {
          Add(lines, Text.Keep(Decoded(key, encoding), equals, Decoded(value, encoding)));
        } else if (fileEnd && (raw.data() + raw.size() != fileEnd || stored < raw.size())) {
          // Each piece moves down or stays: `to` is at or before the key, the key ends at or
          // before the "=", and the value starts after it. The "\n" lands at the latest on
          // the line's own break, or on a trimmed blank of the file's last line.
          char* const start = to;
          std::memmove(to, key.data(), key.size());
          to += key.size();
          if (!equals.empty()) {
            *to++ = '=';
            std::memmove(to, value.data(), value.size());
            to += value.size();
          }
          *to++ = '\n';
          const std::string_view line(start, stored);
          if (lines.ExtendRun(line)) Text.LiveBytes += line.size();
          else Add(lines, line);
        } else {
          Add(lines, Text.Keep(key, equals, value));
        }
        break;
      }
      case TLineKind::Skip:
        break;
    }
  });
}

void TFastIni::SetStrings(const TStrings& Lines) {
  Clear();
  Build([&Lines](const auto& visit) {
    for (const std::string& line : Lines) visit(line);
  }, AsIs, nullptr);
}

TStrings TFastIni::GetStrings() const {
  TStrings lines;
  for (const TSection& section : Sections) {
    lines.push_back("[" + section.Name + "]");
    if (section.Lines) {
      section.Lines->ForEach([&lines](std::string_view line) {
        lines.emplace_back(line);
        return true;
      });
    }
    lines.emplace_back();
  }
  return lines;
}

void TFastIni::UpdateFile() {
  if (FileNameText.empty()) return;
  if (Sections.empty()) {
    if (Mode == TIniOpen::Replace) DeleteFileIfExists(FileNameText);
    if (Mode == TIniOpen::ReplaceEvenEmpty) SaveFileBytes(FileNameText, {});
    return;
  }
  // Per section its header, its lines and one empty line, handed out a piece at a time.
  std::string piece;
  std::string scratch;
  piece.reserve(PieceBytes + 4096);
  std::size_t section = 0;
  std::size_t place = 0;  // of the next line in the section's list; 0 also before its header
  bool headerDone = false;
  SaveFilePieces(FileNameText, [&]() -> std::string_view {
    piece.clear();
    while (section < Sections.size() && piece.size() < PieceBytes) {
      const TSection& s = Sections[section];
      if (!headerDone) {
        scratch.assign("[").append(s.Name).append("]");
        std::string header;
        header.swap(scratch);
        AppendFileLine(piece, header, scratch);
        headerDone = true;
      }
      std::string_view line;
      bool more = s.Lines != nullptr;
      while (more && piece.size() < PieceBytes) {
        more = s.Lines->Next(place, line);
        if (more) AppendFileLine(piece, line, scratch);
      }
      if (more) break;
      piece += "\r\n";
      ++section;
      place = 0;
      headerDone = false;
    }
    return piece;
  });
}

bool TFastIni::SectionExists(std::string_view Section) const { return FindSection(Section) >= 0; }

bool TFastIni::FindValue(std::string_view Section, std::string_view Key, std::string_view& Value) const {
  const THashedStringList* lines = LinesOf(Section);
  std::string_view line;
  if (!lines || !lines->FindName(Key, line)) return false;
  Value = line.substr(Key.size() + 1);
  return true;
}

std::string TFastIni::ReadString(std::string_view Section, std::string_view Key, const std::string& Default) const {
  std::string_view value;
  return FindValue(Section, Key, value) ? std::string(value) : Default;
}

void TFastIni::WriteString(std::string_view Section, std::string_view Key, std::string_view Value) {
  THashedStringList& lines = LinesForWrite(Section);
  const std::string_view line = Text.Keep(Key, "=", Value);
  // A line break in the value becomes a blank, so one value can never become several lines.
  char* value = const_cast<char*>(line.data()) + Key.size() + 1;
  for (std::size_t i = 0; i < Value.size(); ++i)
    if (value[i] == '\r' || value[i] == '\n') value[i] = ' ';
  Add(lines, line);
}

void TFastIni::WriteRawString(std::string_view Section, std::string_view Line) {
  THashedStringList& lines = LinesForWrite(Section);
  const std::string_view line = Text.Keep(Line);
  char* text = const_cast<char*>(line.data());
  for (std::size_t i = 0; i < line.size(); ++i)
    if (text[i] == '\r' || text[i] == '\n') text[i] = ' ';
  Add(lines, line);
}

bool TFastIni::ValueExists(std::string_view Section, std::string_view Key) const {
  const THashedStringList* lines = LinesOf(Section);
  std::string_view line;
  return lines && lines->FindName(Key, line);
}

void TFastIni::ReadSection(std::string_view Section, TStrings& Strings) const {
  Strings.clear();
  const THashedStringList* lines = LinesOf(Section);
  if (!lines) return;
  Strings.reserve(static_cast<std::size_t>(lines->Count()));
  lines->ForEach([&Strings](std::string_view line) {
    std::string_view name;
    Strings.emplace_back(THashedStringList::NameOf(line, name) ? name : std::string_view());
    return true;
  });
}

void TFastIni::ReadSections(TStrings& Strings) const {
  Strings.clear();
  Strings.reserve(Sections.size());
  for (const TSection& section : Sections) Strings.push_back(section.Name);
}

void TFastIni::ReadSectionValues(std::string_view Section, TStrings& Strings) const {
  Strings.clear();
  const THashedStringList* lines = LinesOf(Section);
  if (!lines) return;
  Strings.reserve(static_cast<std::size_t>(lines->Count()));
  lines->ForEach([&Strings](std::string_view line) {
    Strings.emplace_back(line);
    return true;
  });
}

bool TFastIni::ForEachSectionValue(std::string_view Section,
                                   const std::function<bool(std::string_view Line)>& visit) const {
  const int index = FindSection(Section);
  if (index < 0) return false;
  if (const THashedStringList* lines = Sections[static_cast<std::size_t>(index)].Lines.get()) lines->ForEach(visit);
  return true;
}

void TFastIni::EraseSection(std::string_view Section) {
  const int section = FindSection(Section);
  if (section < 0) return;
  std::size_t bytes = 0;
  if (const THashedStringList* lines = Sections[static_cast<std::size_t>(section)].Lines.get()) {
    lines->ForEach([&bytes](std::string_view line) {
      bytes += line.size();
      return true;
    });
  }
  Sections.erase(Sections.begin() + section);
  SectionsChanged();
  Dropped(bytes);
}

void TFastIni::DeleteKey(std::string_view Section, std::string_view Key) {
  const int section = FindSection(Section);
  if (section < 0) return;
  THashedStringList* lines = Sections[static_cast<std::size_t>(section)].Lines.get();
  const int line = lines ? lines->IndexOfName(Key) : -1;
  if (line < 0) return;
  const std::size_t bytes = (*lines)[line].size();
  lines->Delete(line);
  Dropped(bytes);
}

void TFastIni::Dropped(std::size_t bytes) {
  Text.LiveBytes -= bytes;
  Text.DeadBytes += bytes;
  if (Text.DeadBytes > 64 * 1024 && Text.DeadBytes > Text.LiveBytes) Compact();
}

void TFastIni::Compact() {
  TLineText fresh;
  for (TSection& section : Sections) {
    if (!section.Lines) continue;
    section.Lines->MoveText([&fresh](std::string_view text) { return fresh.Keep(text); });
  }
  fresh.LiveBytes = Text.LiveBytes;
  Text = std::move(fresh);
}

void RefuseNamedFile(const std::string& path, const std::string& reason) {
  throw EFileRefused(std::string(LangText("Cannot read file", "Не удалось прочитать файл")) + " " +
                         QuotedUserText(path) + ": " + reason,
                     path, EINVAL);
}

std::string CutInALineReason() {
  return LangText("it ends inside a line: the file was cut short, or its last line has no line end",
                  "он обрывается посреди строки: файл обрезан, или его последняя строка не завершена концом строки");
}

void RefuseFileCutInALine(const std::string& path) { RefuseNamedFile(path, CutInALineReason()); }

std::unique_ptr<TFastIni> LoadNamedFile(const std::string& path, std::uint64_t maxBytes, std::string_view section,
                                        TNamedEmpty empty) {
  auto ini = std::make_unique<TFastIni>(path, TIniOpen::Load, maxBytes);
  if (!ini->FileFound()) ThrowFileMissing(path);
  if (empty == TNamedEmpty::IsEmptyTable && ini->FileBlank()) return ini;
  const std::string header = "[" + std::string(section) + "]";
  bool holdsALine = false;
  const bool found = ini->ForEachSectionValue(section, [&holdsALine](std::string_view) {
    holdsALine = true;
    return false;
  });
  if (!found)
    RefuseNamedFile(path, std::string(LangText("it holds no section", "в нём нет раздела")) + " " + header);
  if (ini->FileCutInALine()) RefuseFileCutInALine(path);
  if (!holdsALine) {
    RefuseNamedFile(path, std::string(LangText("it ends after its header", "он кончается после заголовка")) + " " +
                              header + LangText(": the file was cut short", ": файл обрезан"));
  }
  return ini;
}
