/*
 * Keeps the ripple limit's display settings in range, turns them into command keywords and back,
 * and stores them as ini keys. Loaded display settings pass through the same setters as edits,
 * while the rows go through the base table, guided by TableKeys.
 */
#include "traces/RippleLimit.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string_view>

#include "core/AsciiText.h"
#include "core/Errors.h"
#include "core/IniFiles.h"

namespace {

constexpr TLimitTableColumn<TRippleLimit, TRippleBand> Columns[] = {
    {"RLimStimulusBeg", &TRippleBand::StimulusBeg, &TRippleLimit::SetStimulusBeg},
    {"RLimStimulusEnd", &TRippleBand::StimulusEnd, &TRippleLimit::SetStimulusEnd},
    {"RLimValue", &TRippleBand::Value, &TRippleLimit::SetValue},
};

// Indexed by TRippleValueDisplay.
constexpr const char* ShowValueKeywords[] = {"OFF", "ABS", "MAR"};

}  // namespace

const TLimitTableKeys<TRippleLimit, TRippleBand> TRippleLimit::TableKeys{"RLimCount", "RLimType", Columns};

void TRippleLimit::SetValue(int i, double x) {
  // The magnitude is taken before the comparison, so setting -0.5 on a band that holds 0.5 changes
  // nothing.
  if (TRippleBand* band = Find(i)) ChangeValue(band->Value, std::fabs(x));
}

std::string TRippleLimit::GetTypeText(int i) const {
  // Without this check a missing band would read as OFF, since GetType returns that for a bad
  // index.
  if (!Find(i)) return "";
  switch (GetType(i)) {
    case TRippleLimitType::Off: return TranslateTypeName("OFF");
    case TRippleLimitType::On: return TranslateTypeName("ON");
  }
  return "";
}

// The bound is the fixed 12, not the current count, so the selected band may not exist in the
// table.
void TRippleLimit::SetShowBand(int band) { Change(RLimShowBand, std::clamp(band, 0, MaxInsertedBands - 1)); }

std::string TRippleLimit::GetShowValueText() const {
  // Loading can store codes of 3 and above; the size check keeps them from indexing past the
  // keywords.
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

void TRippleLimit::SaveToIni(TCustomIniFile& ini, const std::string& section) const {
  // The defaults skipped here must match those in LoadFromIni, where an absent key resets its
  // setting.
  WriteIntegerIfNotDefault(&ini, section, "RLimShowValue", static_cast<int>(RLimShowValue), 0);
  WriteIntegerIfNotDefault(&ini, section, "RLimShowBand", RLimShowBand, 0);
  WriteBoolIfNotDefault(&ini, section, "RLimShow", RLimShow, false);
  SaveTable(ini, section);
}

void TRippleLimit::LoadFromIni(const TCustomIniFile& ini, const std::string& section) {
  // Only the low byte is kept: 258 loads as 2, Mar.
  SetShowValue(static_cast<TRippleValueDisplay>(ini.ReadInteger(section, "RLimShowValue", 0) & 0xFF));
  SetShowBand(ini.ReadInteger(section, "RLimShowBand", 0));
  SetShowLimit(ini.ReadBool(section, "RLimShow", false));
  LoadTable(ini, section);
}
