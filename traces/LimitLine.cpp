#include "traces/LimitLine.h"

#include <algorithm>

#include "core/FastIni.h"
#include "core/IniFiles.h"
#include "core/NumberText.h"

namespace {

std::size_t At(int i) { return static_cast<std::size_t>(i); }

}  // namespace

void TLimitLine::Changed() {
  if (OnChange) OnChange(this);
}

void TLimitLine::Clear() {
  Types.clear();
  StimulusBeg.clear();
  StimulusEnd.clear();
  ResponseBeg.clear();
  ResponseEnd.clear();
  Changed();
}

void TLimitLine::InsertSegment(int i) {
  if (IsEmpty()) {
    Resize(1);
  } else {
    if (i < 0) return;
    const int from = std::min(i, Count() - 1);
    InsertRowCopy(Types, from);
    InsertRowCopy(StimulusBeg, from);
    InsertRowCopy(StimulusEnd, from);
    InsertRowCopy(ResponseBeg, from);
    InsertRowCopy(ResponseEnd, from);
  }
  Changed();
}

void TLimitLine::DeleteSegment(int i) {
  if (!Contains(i)) return;
  EraseRow(Types, i);
  EraseRow(StimulusBeg, i);
  EraseRow(StimulusEnd, i);
  EraseRow(ResponseBeg, i);
  EraseRow(ResponseEnd, i);
  Changed();
}

bool TLimitLine::Resize(int n) {
  if (n == Count()) return false;
  const std::size_t size = At(n);
  Types.resize(size, TLimitType::Off);
  StimulusBeg.resize(size, 0.0);
  StimulusEnd.resize(size, 0.0);
  ResponseBeg.resize(size, 0.0);
  ResponseEnd.resize(size, 0.0);
  return true;
}

TLimitType TLimitLine::GetType(int i) const { return Contains(i) ? Types[At(i)] : TLimitType::Off; }
double TLimitLine::GetStimulusBeg(int i) const { return Contains(i) ? StimulusBeg[At(i)] : 0.0; }
double TLimitLine::GetStimulusEnd(int i) const { return Contains(i) ? StimulusEnd[At(i)] : 0.0; }
double TLimitLine::GetResponseBeg(int i) const { return Contains(i) ? ResponseBeg[At(i)] : 0.0; }
double TLimitLine::GetResponseEnd(int i) const { return Contains(i) ? ResponseEnd[At(i)] : 0.0; }

double TLimitLine::GetStimulusBegOfs(int i) const { return GetStimulusBeg(i) + StimulusOffset; }
double TLimitLine::GetStimulusEndOfs(int i) const { return GetStimulusEnd(i) + StimulusOffset; }
double TLimitLine::GetResponseBegOfs(int i) const { return GetResponseBeg(i) + ResponseOffset; }
double TLimitLine::GetResponseEndOfs(int i) const { return GetResponseEnd(i) + ResponseOffset; }

void TLimitLine::SetType(int i, TLimitType type) {
  if (!Contains(i) || Types[At(i)] == type) return;
  Types[At(i)] = type;
  Changed();
}

void TLimitLine::SetStimulusBeg(int i, double x) {
  if (!Contains(i)) return;
  const double r = RoundToDigits(6, x);
  if (!LimitValueDiffers(r, StimulusBeg[At(i)])) return;
  StimulusBeg[At(i)] = r;
  if (StimulusEnd[At(i)] < r) StimulusEnd[At(i)] = r;
  Changed();
}

void TLimitLine::SetStimulusEnd(int i, double x) {
  if (!Contains(i)) return;
  const double r = RoundToDigits(6, x);
  if (!LimitValueDiffers(r, StimulusEnd[At(i)])) return;
  StimulusEnd[At(i)] = r;
  if (StimulusBeg[At(i)] > r) StimulusBeg[At(i)] = r;
  Changed();
}

void TLimitLine::SetResponseBeg(int i, double x) {
  if (!Contains(i) || !LimitValueDiffers(x, ResponseBeg[At(i)])) return;
  ResponseBeg[At(i)] = x;
  Changed();
}

void TLimitLine::SetResponseEnd(int i, double x) {
  if (!Contains(i) || !LimitValueDiffers(x, ResponseEnd[At(i)])) return;
  ResponseEnd[At(i)] = x;
  Changed();
}

std::string TLimitLine::GetTypeText(int i) const {
  if (!Contains(i)) return "";
  switch (Types[At(i)]) {
    case TLimitType::Off: return TranslateTypeName("OFF");
    case TLimitType::Min: return TranslateTypeName("MIN");
    case TLimitType::Max: return TranslateTypeName("MAX");
  }
  return "";
}

void TLimitLine::SetStimulusOffset(double x) {
  if (!LimitValueDiffers(x, StimulusOffset)) return;
  StimulusOffset = x;
  Changed();
}

void TLimitLine::SetResponseOffset(double x) {
  if (!LimitValueDiffers(x, ResponseOffset)) return;
  ResponseOffset = x;
  Changed();
}

void TLimitLine::SetShowLimit(bool show) {
  if (ShowLimit == show) return;
  ShowLimit = show;
  Changed();
}

void TLimitLine::SaveTable(TCustomIniFile& ini, const std::string& section) const {
  if (IsEmpty()) return;
  ini.WriteInteger(section, "LimitCount", Count());
  for (int i = 0; i < Count(); ++i) {
    ini.WriteInteger(section, IndexedKey("LimitType", i), static_cast<int>(Types[At(i)]));
    ini.WriteFloat(section, IndexedKey("LimitStimulusBeg", i), StimulusBeg[At(i)]);
    ini.WriteFloat(section, IndexedKey("LimitStimulusEnd", i), StimulusEnd[At(i)]);
    ini.WriteFloat(section, IndexedKey("LimitResponseBeg", i), ResponseBeg[At(i)]);
    ini.WriteFloat(section, IndexedKey("LimitResponseEnd", i), ResponseEnd[At(i)]);
  }
}

void TLimitLine::LoadTable(const TCustomIniFile& ini, const std::string& section) {
  const int n = ReadLimitTableCount(ini, section, "LimitCount");
  if (Resize(n)) Changed();
  // Each key read defaults to the row's current value, so a missing or unreadable key
  // leaves it; the setters round, order and notify as for an edit.
  for (int i = 0; i < n; ++i) {
    const int type = ini.ReadInteger(section, IndexedKey("LimitType", i), static_cast<int>(Types[At(i)]));
    SetType(i, static_cast<TLimitType>(type & 0xFF));
    SetStimulusBeg(i, ini.ReadFloat(section, IndexedKey("LimitStimulusBeg", i), StimulusBeg[At(i)]));
    SetStimulusEnd(i, ini.ReadFloat(section, IndexedKey("LimitStimulusEnd", i), StimulusEnd[At(i)]));
    SetResponseBeg(i, ini.ReadFloat(section, IndexedKey("LimitResponseBeg", i), ResponseBeg[At(i)]));
    SetResponseEnd(i, ini.ReadFloat(section, IndexedKey("LimitResponseEnd", i), ResponseEnd[At(i)]));
  }
}

void TLimitLine::SaveToIni(TCustomIniFile& ini, const std::string& section) const {
  WriteBoolIfNotDefault(&ini, section, "ShowLimit", ShowLimit, false);
  WriteFloatIfNotDefault(&ini, section, "StimulusOffset", StimulusOffset, 0);
  WriteFloatIfNotDefault(&ini, section, "ResponseOffset", ResponseOffset, 0);
  SaveTable(ini, section);
}

void TLimitLine::LoadFromIni(const TCustomIniFile& ini, const std::string& section) {
  SetShowLimit(ini.ReadBool(section, "ShowLimit", false));
  SetStimulusOffset(ini.ReadFloat(section, "StimulusOffset", 0));
  SetResponseOffset(ini.ReadFloat(section, "ResponseOffset", 0));
  LoadTable(ini, section);
}

void TLimitLine::SaveToFile(const std::string& path) const {
  TFastIni ini(path, TIniOpen::Replace);
  SaveTable(ini, FileSection);
  ini.UpdateFile();
}

void TLimitLine::LoadFromFile(const std::string& path) {
  const TFastIni ini(path);
  LoadTable(ini, FileSection);
}
