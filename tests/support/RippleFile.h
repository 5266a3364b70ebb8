#pragma once
// A ripple file of `bands` ON bands, longer than the editor's keys can make it (a file may
// bring more bands than InsertBand allows), as another program or an older file holds it.

#include <string>

#include "core/FastIni.h"
#include "core/IniFiles.h"
#include "traces/RippleLimit.h"

inline void WriteRippleFile(const std::string& path, int bands) {
  TFastIni ini(path, TIniOpen::Replace);
  const std::string section = TRippleLimit::FileSection;
  ini.WriteInteger(section, "RLimCount", bands);
  for (int i = 0; i < bands; ++i) {
    ini.WriteInteger(section, IndexedKey("RLimType", i), 1);
    ini.WriteFloat(section, IndexedKey("RLimStimulusBeg", i), 1e6 + 1e3 * i);
    ini.WriteFloat(section, IndexedKey("RLimStimulusEnd", i), 1e6 + 1e3 * i + 500);
    ini.WriteFloat(section, IndexedKey("RLimValue", i), 0.25 + 0.125 * (i % 4));
  }
  ini.UpdateFile();
}
