// The raw range's keys in a channel's section of a state file, after the sweep plan's.

#include "core/IniFiles.h"
#include "engine/ranges/RawScanRange.h"

// Each setting is compared with its default, and the file need only hold those that differ, so a
// missing key stands for the default. The defaults here and in LoadFromIni must therefore agree
// pair by pair: an AverageFactor of 10 counts as unchanged here and comes back as 10 only because
// the reader falls back to 10 too.
void TRawScanRange::SaveToIni(TCustomIniFile* ini, const std::string& section) const {
  TStimulusRange::SaveToIni(ini, section);
  WriteBoolIfNotDefault(ini, section, "AverageEnabled", AverageEnabled, false);
  WriteIntegerIfNotDefault(ini, section, "AverageFactor", AverageFactor, 10);
  WriteIntegerIfNotDefault(ini, section, "TriggerMode", static_cast<int>(TriggerMode), 2);
  WriteBoolIfNotDefault(ini, section, "FOMState", FOMState, false);
  WriteBoolIfNotDefault(ini, section, "FOMAdjust", FOMAdjust, false);
  WriteIntegerIfNotDefault(ini, section, "FOMAdjPort", FOMAdjPort, 0);
  // The key text is part of the file format and must match, letter for letter, the one LoadFromIni
  // reads, though the setter's name is spelled differently.
  WriteBoolIfNotDefault(ini, section, "FOMAdjContinuos", FOMAdjContinuos, false);
  WriteIntegerIfNotDefault(ini, section, "FOMAdjPeriod", FOMAdjPeriod, 1);
  WriteBoolIfNotDefault(ini, section, "SystemCorrection", SystemCorrection, true);
  for (int port = 0; port < 2; ++port) {
    WriteFloatIfNotDefault(ini, section, IndexedKey("FOMOffset", port), FOMOffset[port], 0.0);
    WriteIntegerIfNotDefault(ini, section, IndexedKey("FOMMultiplier", port), FOMMultiplier[port], 1);
    WriteIntegerIfNotDefault(ini, section, IndexedKey("FOMDivider", port), FOMDivider[port], 1);
    WriteFloatIfNotDefault(ini, section, IndexedKey("FOMAdjValue", port), FOMAdjValue[port], 0.0);
  }
}

void TRawScanRange::LoadFromIni(TCustomIniFile* ini, const std::string& section) {
  // The base class's plan and the setters below all run inside one BeginUpdate and EndUpdate pair,
  // so the restore counts as a single update.
  BeginUpdate();
  TStimulusRange::LoadFromIni(ini, section);
  SetAverageEnabled(ini->ReadBool(section, "AverageEnabled", false));
  SetAverageFactor(ini->ReadInteger(section, "AverageFactor", 10));
  // A mode beyond the known ones (a damaged file) keeps the current one.
  const int mode = ini->ReadInteger(section, "TriggerMode", 2);
  // The range test comes before the cast, so no integer outside 0 to Continuous is turned into an
  // enum value.
  if (mode >= 0 && mode <= static_cast<int>(TTriggerMode::Continuous)) SetTriggerMode(static_cast<TTriggerMode>(mode));
  SetFOMState(ini->ReadBool(section, "FOMState", false));
  SetFOMAdjust(ini->ReadBool(section, "FOMAdjust", false));
  // Saved as an integer but read as a switch, so the port index can only come back as 0 or 1.
  SetFOMAdjPort(ini->ReadBool(section, "FOMAdjPort", false) ? 1 : 0);
  SetFOMAdjContinuous(ini->ReadBool(section, "FOMAdjContinuos", false));
  SetFOMAdjPeriod(ini->ReadInteger(section, "FOMAdjPeriod", 1));
  SetSystemCorrection(ini->ReadBool(section, "SystemCorrection", true));
  for (int port = 0; port < 2; ++port) {
    SetFOMMultiplier(port, ini->ReadInteger(section, IndexedKey("FOMMultiplier", port), 1));
    SetFOMDivider(port, ini->ReadInteger(section, IndexedKey("FOMDivider", port), 1));
    SetFOMOffset(port, ini->ReadFloat(section, IndexedKey("FOMOffset", port), 0.0));
    // The value an adjustment is finding survives the restore of the settings around it.
    if (!Adjusting) SetFOMAdjValue(port, ini->ReadFloat(section, IndexedKey("FOMAdjValue", port), 0.0));
  }
  EndUpdate();
}
