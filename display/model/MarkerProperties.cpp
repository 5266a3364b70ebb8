/*
 * Holds the marker readout digits and the table switch in range and moves them to and from an ini
 * section. Each setter ends in Store, and loading goes through the setters, so file values are
 * clamped and announced like typed ones.
 */
#include "display/model/MarkerProperties.h"

#include <algorithm>

#include "core/IniFiles.h"

template <class T>
void TMarkerProperties::Store(T& field, T value) {
  // The comparison sees the clamped value: 20 asked for while 13 is stored fires nothing.
  if (field == value) return;
  field = value;
  // The field is written first, so a listener reads the new value.
  if (OnChange) OnChange(this);
}

void TMarkerProperties::SetStimulusPrecision(int value) { Store(StimulusPrecision, std::clamp(value, 5, 13)); }
void TMarkerProperties::SetResponsePrecision(int value) { Store(ResponsePrecision, std::clamp(value, 3, 8)); }
void TMarkerProperties::SetMarkerTable(bool value) { Store(MarkerTable, value); }

void TMarkerProperties::SaveToIni(TCustomIniFile* ini, const std::string& section) const {
  WriteIntegerIfNotDefault(ini, section, "StimulusPrecision", StimulusPrecision, DefaultStimulusPrecision);
  WriteIntegerIfNotDefault(ini, section, "ResponsePrecision", ResponsePrecision, DefaultResponsePrecision);
  WriteBoolIfNotDefault(ini, section, "MarkerTable", MarkerTable, false);
}

void TMarkerProperties::LoadFromIni(const TCustomIniFile* ini, const std::string& section) {
  SetStimulusPrecision(ini->ReadInteger(section, "StimulusPrecision", DefaultStimulusPrecision));
  SetResponsePrecision(ini->ReadInteger(section, "ResponsePrecision", DefaultResponsePrecision));
  SetMarkerTable(ini->ReadBool(section, "MarkerTable", false));
}
