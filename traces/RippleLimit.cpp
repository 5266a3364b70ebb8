#include "traces/RippleLimit.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string_view>

#include "core/Errors.h"
#include "core/FastIni.h"
#include "core/IniFiles.h"
#include "core/NumberText.h"

namespace {

std::size_t At(int i) { return static_cast<std::size_t>(i); }

// Indexed by TRippleValueDisplay.
constexpr const char* ShowValueKeywords[] = {"OFF", "ABS", "MAR"};

bool StartsWithIgnoringCase(std::string_view text, std::string_view keyword) {
  if (text.size() < keyword.size()) return false;
  for (std::size_t i = 0; i < keyword.size(); ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != keyword[i]) return false;
  }
  return true;
}

}  // namespace

void TRippleLimit::Changed() {
  if (OnChange) OnChange(this);
}

void TRippleLimit::Clear() {
  Types.clear();
  StimulusBeg.clear();
  StimulusEnd.clear();
  Values.clear();
  BandMin.clear();
  BandMax.clear();
  Changed();
}

void TRippleLimit::InsertBand(int i) {
  if (Count() >= MaxInsertedBands) return;
  if (IsEmpty()) {
    Resize(1);
  } else {
    if (i < 0) return;
    const int from = std::min(i, Count() - 1);
    InsertRowCopy(Types, from);
    InsertRowCopy(StimulusBeg, from);
    InsertRowCopy(StimulusEnd, from);
    InsertRowCopy(Values, from);
    InsertRowCopy(BandMin, from);
    InsertRowCopy(BandMax, from);
  }
  Changed();
}

void TRippleLimit::DeleteBand(int i) {
  if (!Contains(i)) return;
  EraseRow(Types, i);
  EraseRow(StimulusBeg, i);
  EraseRow(StimulusEnd, i);
  EraseRow(Values, i);
  EraseRow(BandMin, i);
  EraseRow(BandMax, i);
  Changed();
}

bool TRippleLimit::Resize(int n) {
  if (n == Count()) return false;
  const std::size_t size = At(n);
  Types.resize(size, TRippleLimitType::Off);
  StimulusBeg.resize(size, 0.0);
  StimulusEnd.resize(size, 0.0);
  Values.resize(size, 0.0);
  BandMin.resize(size, 0.0);
  BandMax.resize(size, 0.0);
  return true;
}

TRippleLimitType TRippleLimit::GetType(int i) const { return Contains(i) ? Types[At(i)] : TRippleLimitType::Off; }
double TRippleLimit::GetStimulusBeg(int i) const { return Contains(i) ? StimulusBeg[At(i)] : 0.0; }
double TRippleLimit::GetStimulusEnd(int i) const { return Contains(i) ? StimulusEnd[At(i)] : 0.0; }
double TRippleLimit::GetValue(int i) const { return Contains(i) ? Values[At(i)] : 0.0; }
double TRippleLimit::GetBandMax(int i) const { return Contains(i) ? BandMax[At(i)] : 0.0; }
double TRippleLimit::GetBandMin(int i) const { return Contains(i) ? BandMin[At(i)] : 0.0; }

void TRippleLimit::SetBandMax(int i, double x) {
  if (Contains(i)) BandMax[At(i)] = x;
}

void TRippleLimit::SetBandMin(int i, double x) {
  if (Contains(i)) BandMin[At(i)] = x;
}

void TRippleLimit::SetType(int i, TRippleLimitType type) {
  if (!Contains(i) || Types[At(i)] == type) return;
  Types[At(i)] = type;
  Changed();
}

void TRippleLimit::SetStimulusBeg(int i, double x) {
  if (!Contains(i)) return;
  const double r = RoundToDigits(6, x);
  if (!LimitValueDiffers(r, StimulusBeg[At(i)])) return;
  StimulusBeg[At(i)] = r;
  if (StimulusEnd[At(i)] < r) StimulusEnd[At(i)] = r;
  Changed();
}

void TRippleLimit::SetStimulusEnd(int i, double x) {
  if (!Contains(i)) return;
  const double r = RoundToDigits(6, x);
  if (!LimitValueDiffers(r, StimulusEnd[At(i)])) return;
  StimulusEnd[At(i)] = r;
  if (StimulusBeg[At(i)] > r) StimulusBeg[At(i)] = r;
  Changed();
}

void TRippleLimit::SetValue(int i, double x) {
  const double magnitude = std::fabs(x);
  if (!Contains(i) || !LimitValueDiffers(magnitude, Values[At(i)])) return;
  Values[At(i)] = magnitude;
  Changed();
}

std::string TRippleLimit::GetTypeText(int i) const {
  if (!Contains(i)) return "";
  switch (Types[At(i)]) {
    case TRippleLimitType::Off: return TranslateTypeName("OFF");
    case TRippleLimitType::On: return TranslateTypeName("ON");
  }
  return "";
}

void TRippleLimit::SetShowLimit(bool show) {
  if (RLimShow == show) return;
  RLimShow = show;
  Changed();
}

void TRippleLimit::SetShowBand(int band) {
  const int clamped = std::clamp(band, 0, MaxInsertedBands - 1);
  if (RLimShowBand == clamped) return;
  RLimShowBand = clamped;
  Changed();
}

void TRippleLimit::SetShowValue(TRippleValueDisplay value) {
  if (RLimShowValue == value) return;
  RLimShowValue = value;
  Changed();
}

std::string TRippleLimit::GetShowValueText() const {
  const auto code = static_cast<std::size_t>(RLimShowValue);
  return code < std::size(ShowValueKeywords) ? ShowValueKeywords[code] : "";
}

void TRippleLimit::SetShowValueText(const std::string& text) {
  for (std::size_t i = 0; i < std::size(ShowValueKeywords); ++i) {
    if (StartsWithIgnoringCase(text, ShowValueKeywords[i]))
      return SetShowValue(static_cast<TRippleValueDisplay>(i));
  }
  RaiseCommandError(220, "Parameter error");
}

void TRippleLimit::SaveTable(TCustomIniFile& ini, const std::string& section) const {
  if (IsEmpty()) return;
  ini.WriteInteger(section, "RLimCount", Count());
  for (int i = 0; i < Count(); ++i) {
    ini.WriteInteger(section, IndexedKey("RLimType", i), static_cast<int>(Types[At(i)]));
    ini.WriteFloat(section, IndexedKey("RLimStimulusBeg", i), StimulusBeg[At(i)]);
    ini.WriteFloat(section, IndexedKey("RLimStimulusEnd", i), StimulusEnd[At(i)]);
    ini.WriteFloat(section, IndexedKey("RLimValue", i), Values[At(i)]);
  }
}

void TRippleLimit::LoadTable(const TCustomIniFile& ini, const std::string& section) {
  const int n = ReadLimitTableCount(ini, section, "RLimCount");
  if (Resize(n)) Changed();
  // Each key read defaults to the band's current value, so a missing or unreadable key
  // leaves it; the setters round, order and notify as for an edit.
  for (int i = 0; i < n; ++i) {
    const int type = ini.ReadInteger(section, IndexedKey("RLimType", i), static_cast<int>(Types[At(i)]));
    SetType(i, static_cast<TRippleLimitType>(type & 0xFF));
    SetStimulusBeg(i, ini.ReadFloat(section, IndexedKey("RLimStimulusBeg", i), StimulusBeg[At(i)]));
    SetStimulusEnd(i, ini.ReadFloat(section, IndexedKey("RLimStimulusEnd", i), StimulusEnd[At(i)]));
    SetValue(i, ini.ReadFloat(section, IndexedKey("RLimValue", i), Values[At(i)]));
  }
}

void TRippleLimit::SaveToIni(TCustomIniFile& ini, const std::string& section) const {
  WriteIntegerIfNotDefault(&ini, section, "RLimShowValue", static_cast<int>(RLimShowValue), 0);
  WriteIntegerIfNotDefault(&ini, section, "RLimShowBand", RLimShowBand, 0);
  WriteBoolIfNotDefault(&ini, section, "RLimShow", RLimShow, false);
  SaveTable(ini, section);
}

void TRippleLimit::LoadFromIni(const TCustomIniFile& ini, const std::string& section) {
  SetShowValue(static_cast<TRippleValueDisplay>(ini.ReadInteger(section, "RLimShowValue", 0) & 0xFF));
  SetShowBand(ini.ReadInteger(section, "RLimShowBand", 0));
  SetShowLimit(ini.ReadBool(section, "RLimShow", false));
  LoadTable(ini, section);
}

void TRippleLimit::SaveToFile(const std::string& path) const {
  TFastIni ini(path, TIniOpen::Replace);
  SaveTable(ini, FileSection);
  ini.UpdateFile();
}

void TRippleLimit::LoadFromFile(const std::string& path) {
  const TFastIni ini(path);
  LoadTable(ini, FileSection);
}
