#pragma once
// Everything a kit keeps in its file, as text: two kits with equal texts hold equal
// labels, slots and standards.

#include <string>

#include "calibration/CalKit.h"
#include "core/FastIni.h"

inline std::string KitText(const TCalKit& kit) {
  TFastIni ini("");
  kit.SaveToIni(&ini);
  std::string text;
  for (const std::string& line : ini.GetStrings()) text += line + "\n";
  return text;
}
