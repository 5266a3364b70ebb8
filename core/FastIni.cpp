#include "core/FastIni.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/FileIO.h"
#include "core/FloatText.h"
#include "core/TextCodec.h"

namespace {

std::string WithoutLineBreaks(std::string text) {
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return text;
}

// Hands every line to visit, split at CR, LF or CR LF, without copying the text.
template <class Visit>
void ForEachLine(std::string_view text, const Visit& visit) {
  while (!text.empty()) {
    const std::size_t end = text.find_first_of("\r\n");
    if (end == std::string_view::npos) {
      visit(text);
      break;
    }
    visit(text.substr(0, end));
    const std::size_t next = (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? end + 2 : end + 1;
    text.remove_prefix(next);
  }
}

enum class TLineKind { Skip, Header, Line };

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

// A line as stored: key and value trimmed around the first "=".
std::string StoredLine(std::string_view line) {
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::string(line);
  std::string entry(TrimBlanks(line.substr(0, eq)));
  entry += '=';
  entry += TrimBlanks(line.substr(eq + 1));
  return entry;
}

}  // namespace

TFastIni::TFastIni(const std::string& FileName, TIniOpen OpenMode, std::uint64_t MaxBytes)
    : TCustomIniFile(FileName), Mode(OpenMode), MaxFileBytes(MaxBytes) {
  if (Mode == TIniOpen::Load) LoadValues();
}

void TFastIni::LoadValues() {
  std::optional<std::string> bytes;
  if (!FileNameText.empty()) bytes = ReadFileBytes(FileNameText, MaxFileBytes);
  if (!bytes) {
    Clear();
    return;
  }
  const std::string text = DecodeFileText(*bytes);
  bytes.reset();
  Build([&text](const auto& visit) { ForEachLine(text, visit); });
}

void TFastIni::Clear() {
  Sections.clear();
  SectionsChanged();
}

void TFastIni::Rename(const std::string& FileName, bool Reload) {
  FileNameText = FileName;
  if (Reload) LoadValues();
}

int TFastIni::FindSection(std::string_view Section) const {
  const auto nameAt = [this](int i) { return std::string_view(Sections[static_cast<std::size_t>(i)].Name); };
  if (!SectionIndexValid) {
    SectionIndex.Clear();
    for (std::size_t i = 0; i < Sections.size(); ++i) SectionIndex.Add(Sections[i].Name, static_cast<int>(i), nameAt);
    SectionIndexValid = true;
  }
  return SectionIndex.ValueOf(Section, nameAt);
}

TFastIni::TSection& TFastIni::AddSection(std::string Section) {
  Sections.push_back({std::move(Section), nullptr});
  // The new section is the last of its name, just what a rebuild of the index would say.
  if (SectionIndexValid) {
    SectionIndex.Add(Sections.back().Name, static_cast<int>(Sections.size() - 1),
                     [this](int i) { return std::string_view(Sections[static_cast<std::size_t>(i)].Name); });
  }
  return Sections.back();
}

THashedStringList& TFastIni::LinesForWrite(const std::string& Section) {
  const int index = FindSection(Section);
  TSection& section = index >= 0 ? Sections[static_cast<std::size_t>(index)] : AddSection(Section);
  if (!section.Lines) section.Lines = std::make_unique<THashedStringList>();
  return *section.Lines;
}

const THashedStringList* TFastIni::LinesOf(std::string_view Section) const {
  const int index = FindSection(Section);
  return index >= 0 ? Sections[static_cast<std::size_t>(index)].Lines.get() : nullptr;
}

template <class ForEachLine>
void TFastIni::Build(const ForEachLine& forEach) {
  Clear();
  std::vector<std::uint32_t> lineCounts;  // per section
  forEach([&lineCounts](std::string_view raw) {
    std::string_view body;
    const TLineKind kind = Classify(raw, body);
    if (kind == TLineKind::Header) lineCounts.push_back(0);
    if (kind == TLineKind::Line && !lineCounts.empty()) ++lineCounts.back();
  });
  Sections.reserve(lineCounts.size());
  forEach([this, &lineCounts](std::string_view raw) {
    std::string_view body;
    switch (Classify(raw, body)) {
      case TLineKind::Header:
        AddSection(std::string(body));
        break;
      case TLineKind::Line:
        if (Sections.empty()) break;  // before any section
        if (!Sections.back().Lines) {
          Sections.back().Lines = std::make_unique<THashedStringList>();
          Sections.back().Lines->Reserve(lineCounts[Sections.size() - 1]);
        }
        Sections.back().Lines->Add(StoredLine(body));
        break;
      case TLineKind::Skip:
        break;
    }
  });
}

void TFastIni::SetStrings(const TStrings& Lines) {
  Build([&Lines](const auto& visit) {
    for (const std::string& line : Lines) visit(line);
  });
}

TStrings TFastIni::GetStrings() const {
  TStrings lines;
  for (const TSection& section : Sections) {
    lines.push_back("[" + section.Name + "]");
    if (section.Lines)
      for (const std::string& line : section.Lines->Items()) lines.push_back(line);
    lines.emplace_back();
  }
  return lines;
}

void TFastIni::UpdateFile() {
  if (FileNameText.empty()) return;
  if (Sections.empty()) {
    if (Mode == TIniOpen::Replace) DeleteFileIfExists(FileNameText);
    return;
  }
  std::string text;
  for (const std::string& line : GetStrings()) {
    // Section and key names come from code, but a line break in one must not split it.
    text += WithoutLineBreaks(line);
    text += "\r\n";
  }
  SaveFileBytes(FileNameText, Utf8ToCp1251(text));
}

bool TFastIni::SectionExists(const std::string& Section) const { return FindSection(Section) >= 0; }

std::string TFastIni::ReadString(const std::string& Section, const std::string& Key,
                                 const std::string& Default) const {
  const THashedStringList* lines = LinesOf(Section);
  const int line = lines ? lines->IndexOfName(Key) : -1;
  if (line < 0) return Default;
  return (*lines)[line].substr(Key.size() + 1);
}

void TFastIni::WriteString(const std::string& Section, const std::string& Key, const std::string& Value) {
  LinesForWrite(Section).Add(Key + "=" + WithoutLineBreaks(Value));
}

void TFastIni::WriteRawString(const std::string& Section, const std::string& Line) {
  LinesForWrite(Section).Add(WithoutLineBreaks(Line));
}

bool TFastIni::ValueExists(const std::string& Section, const std::string& Key) const {
  const THashedStringList* lines = LinesOf(Section);
  return lines && lines->IndexOfName(Key) >= 0;
}

void TFastIni::ReadSection(const std::string& Section, TStrings& Strings) const {
  Strings.clear();
  const THashedStringList* lines = LinesOf(Section);
  if (!lines) return;
  for (const std::string& line : lines->Items()) {
    std::string_view name;
    Strings.emplace_back(THashedStringList::NameOf(line, name) ? name : std::string_view());
  }
}

void TFastIni::ReadSections(TStrings& Strings) const {
  Strings.clear();
  Strings.reserve(Sections.size());
  for (const TSection& section : Sections) Strings.push_back(section.Name);
}

void TFastIni::ReadSectionValues(const std::string& Section, TStrings& Strings) const {
  Strings.clear();
  if (const THashedStringList* lines = LinesOf(Section)) Strings = lines->Items();
}

void TFastIni::EraseSection(const std::string& Section) {
  const int section = FindSection(Section);
  if (section < 0) return;
  Sections.erase(Sections.begin() + section);
  SectionsChanged();
}

void TFastIni::DeleteKey(const std::string& Section, const std::string& Key) {
  const int section = FindSection(Section);
  if (section < 0) return;
  THashedStringList* lines = Sections[static_cast<std::size_t>(section)].Lines.get();
  const int line = lines ? lines->IndexOfName(Key) : -1;
  if (line >= 0) lines->Delete(line);
}
