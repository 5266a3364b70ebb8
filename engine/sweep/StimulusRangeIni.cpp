// The sweep plan's keys in a channel's section of a state file.

#include "core/IniFiles.h"
#include "engine/link/Device.h"
#include "engine/sweep/StimulusRange.h"

// Stores the scalar sweep settings and the segment table in one ini section, and restores them
// from there. Saving leaves out values equal to their defaults, and loading supplies the same
// default for an absent key, so a default must change on both sides together. Loading goes through
// the setters, which fit stored values to the present instrument.
void TStimulusRange::SaveToIni(TCustomIniFile* ini, const std::string& section) const {
  WriteIntegerIfNotDefault(ini, section, "SweepType", static_cast<int>(SweepType), 0);
  WriteIntegerIfNotDefault(ini, section, "Points", Points, 201);
  WriteBoolIfNotDefault(ini, section, "CenterPriority", CenterPriority, false);
  // Limits at the instrument's own extremes are not written, so a full-span plan loaded on another
  // model takes that model's full span.
  WriteFloatIfNotDefault(ini, section, "FrequencyStart", FrequencyStart, Device->MinFrequency);
  WriteFloatIfNotDefault(ini, section, "FrequencyStop", FrequencyStop, Device->GetMaxFrequency());
  WriteFloatIfNotDefault(ini, section, "FixedFrequency", FixedFrequency, Device->MinFrequency);
  WriteFloatIfNotDefault(ini, section, "PowerStart", PowerStart, Device->GetMinPower());
  WriteFloatIfNotDefault(ini, section, "PowerStop", PowerStop, Device->MaxPower);
  WriteFloatIfNotDefault(ini, section, "FixedPower", FixedPower, Device->DefaultPower);
  WriteFloatIfNotDefault(ini, section, "PowerSlope", PowerSlope, 0.0);
  WriteBoolIfNotDefault(ini, section, "PowerSlopeEnable", PowerSlopeEnable, false);
  WriteFloatIfNotDefault(ini, section, "IFBW", IFBW, Device->DefaultIFBW);
  WriteFloatIfNotDefault(ini, section, "Delay", Delay, 0.0);
  // A default table writes no SegmentCount; loading then reads 0 and resets the table to the
  // default.
  SaveSegmentsToIni(ini, section);
}

void TStimulusRange::LoadFromIni(TCustomIniFile* ini, const std::string& section) {
  BeginUpdate();
  // A type beyond the known ones (a damaged file) keeps the current type.
  const int type = ini->ReadInteger(section, "SweepType", 0);
  if (type >= 0 && type <= static_cast<int>(TSweepType::Power)) SetSweepType(static_cast<TSweepType>(type));
  SetPoints(ini->ReadInteger(section, "Points", 201));
  SetStartFrequency(ini->ReadFloat(section, "FrequencyStart", Device->MinFrequency));
  SetStopFrequency(ini->ReadFloat(section, "FrequencyStop", Device->GetMaxFrequency()));
  SetFixedFrequency(ini->ReadFloat(section, "FixedFrequency", Device->MinFrequency));
  SetPowerStart(ini->ReadFloat(section, "PowerStart", Device->GetMinPower()));
  SetPowerStop(ini->ReadFloat(section, "PowerStop", Device->MaxPower));
  SetFixedPower(ini->ReadFloat(section, "FixedPower", Device->DefaultPower));
  SetPowerSlope(ini->ReadFloat(section, "PowerSlope", 0.0));
  SetPowerSlopeEnable(ini->ReadBool(section, "PowerSlopeEnable", false));
  SetIFBW(ini->ReadFloat(section, "IFBW", Device->DefaultIFBW));
  SetDelay(ini->ReadFloat(section, "Delay", 0.0));
  // Applied after the limit setters so that the stored flag has the last word.
  SetCenterPriority(ini->ReadBool(section, "CenterPriority", false));
  // Comes after the sweep type is set, because the segment setters ask IsSegmentSweep() whether
  // their change needs a rebuild. Its own update bracket nests in this one.
  LoadSegmentsFromIni(ini, section);
  EndUpdate();
}
