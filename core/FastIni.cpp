#include "core/FastIni.h"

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

// Splits at CR, LF or CR LF.
TStrings SplitLines(std::string_view text) {
  TStrings lines;
  while (!text.empty()) {
    const std::size_t end = text.find_first_of("\r\n");
    if (end == std::string_view::npos) {
      lines.emplace_back(text);
      break;
    }
    lines.emplace_back(text.substr(0, end));
    const std::size_t next = (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? end + 2 : end + 1;
    text.remove_prefix(next);
  }
  return lines;
}

}  // namespace

TFastIni::TFastIni(const std::string& FileName, TIniOpen OpenMode) : TCustomIniFile(FileName), Mode(OpenMode) {
  if (Mode == TIniOpen::Load) LoadValues();
}

void TFastIni::LoadValues() {
  std::optional<std::string> bytes;
  if (!FileNameText.empty()) bytes = ReadFileBytes(FileNameText);
  if (!bytes) {
    Clear();
    return;
  }
  SetStrings(SplitLines(DecodeFileText(*bytes)));
}

void TFastIni::Clear() {
  SectionNames.Clear();
  SectionLines.clear();
}

void TFastIni::Rename(const std::string& FileName, bool Reload) {
  FileNameText = FileName;
  if (Reload) LoadValues();
}

THashedStringList& TFastIni::AddSection(const std::string& Section) {
  SectionNames.Add(Section);
  SectionLines.push_back(std::make_unique<THashedStringList>());
  return *SectionLines.back();
}

THashedStringList& TFastIni::SectionForWrite(const std::string& Section) {
  const int index = FindSection(Section);
  return index >= 0 ? *SectionLines[static_cast<std::size_t>(index)] : AddSection(Section);
}

void TFastIni::SetStrings(const TStrings& Lines) {
  Clear();
  THashedStringList* current = nullptr;
  for (const std::string& raw : Lines) {
    const std::string_view line = TrimBlanks(raw);
    if (line.empty() || line[0] == ';') continue;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      current = &AddSection(std::string(TrimBlanks(line.substr(1, line.size() - 2))));
      continue;
    }
    if (!current) continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      current->Add(std::string(line));
    } else {
      std::string entry(TrimBlanks(line.substr(0, eq)));
      entry += '=';
      entry += TrimBlanks(line.substr(eq + 1));
      current->Add(std::move(entry));
    }
  }
}

TStrings TFastIni::GetStrings() const {
  TStrings lines;
  for (int i = 0; i < SectionNames.Count(); ++i) {
    lines.push_back("[" + SectionNames[i] + "]");
    for (const std::string& line : SectionLines[static_cast<std::size_t>(i)]->Items()) lines.push_back(line);
    lines.emplace_back();
  }
  return lines;
}

void TFastIni::UpdateFile() {
  if (FileNameText.empty()) return;
  if (SectionNames.Count() == 0) {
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
  const int section = FindSection(Section);
  if (section < 0) return Default;
  const THashedStringList& lines = *SectionLines[static_cast<std::size_t>(section)];
  const int line = lines.IndexOfName(Key);
  if (line < 0) return Default;
  return lines[line].substr(Key.size() + 1);
}

void TFastIni::WriteString(const std::string& Section, const std::string& Key, const std::string& Value) {
  SectionForWrite(Section).Add(Key + "=" + WithoutLineBreaks(Value));
}

void TFastIni::WriteRawString(const std::string& Section, const std::string& Line) {
  SectionForWrite(Section).Add(WithoutLineBreaks(Line));
}

bool TFastIni::ValueExists(const std::string& Section, const std::string& Key) const {
  const int section = FindSection(Section);
  return section >= 0 && SectionLines[static_cast<std::size_t>(section)]->IndexOfName(Key) >= 0;
}

void TFastIni::ReadSection(const std::string& Section, TStrings& Strings) const {
  Strings.clear();
  const int section = FindSection(Section);
  if (section < 0) return;
  for (const std::string& line : SectionLines[static_cast<std::size_t>(section)]->Items()) {
    std::string_view name;
    Strings.emplace_back(THashedStringList::NameOf(line, name) ? name : std::string_view());
  }
}

void TFastIni::ReadSections(TStrings& Strings) const { Strings = SectionNames.Items(); }

void TFastIni::ReadSectionValues(const std::string& Section, TStrings& Strings) const {
  Strings.clear();
  const int section = FindSection(Section);
  if (section >= 0) Strings = SectionLines[static_cast<std::size_t>(section)]->Items();
}

void TFastIni::EraseSection(const std::string& Section) {
  const int section = FindSection(Section);
  if (section < 0) return;
  SectionNames.Delete(section);
  SectionLines.erase(SectionLines.begin() + section);
}

void TFastIni::DeleteKey(const std::string& Section, const std::string& Key) {
  const int section = FindSection(Section);
  if (section < 0) return;
  THashedStringList& lines = *SectionLines[static_cast<std::size_t>(section)];
  const int line = lines.IndexOfName(Key);
  if (line >= 0) lines.Delete(line);
}
