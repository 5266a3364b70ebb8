#include "traces/LimitTables.h"

#include <cmath>

#include "core/IniFiles.h"
#include "core/Lang.h"
#include "core/NumberText.h"
#include "traces/WarningBeeper.h"

bool LimitValueDiffers(double newValue, double oldValue) {
  return std::fabs(newValue - oldValue) > std::fmin(std::fabs(newValue), std::fabs(oldValue)) * 1e-12;
}

int ReadLimitTableCount(const TCustomIniFile& ini, const std::string& section, const std::string& key) {
  const int count = ini.ReadInteger(section, key, 0);
  return count < 0 || count > MaxLimitTableRows ? 0 : count;
}

bool SetSpanBeg(double& beg, double& end, double x) {
  const double r = RoundToDigits(6, x);
  if (!LimitValueDiffers(r, beg)) return false;
  beg = r;
  if (end < r) end = r;
  return true;
}

bool SetSpanEnd(double& beg, double& end, double x) {
  const double r = RoundToDigits(6, x);
  if (!LimitValueDiffers(r, end)) return false;
  end = r;
  if (beg > r) beg = r;
  return true;
}

std::string TranslateTypeName(const char* english) {
  return Lang ? Lang->Translate(english) : std::string(english);
}

int TFailPointList::Get(int i) const {
  return i >= 0 && i < Count() ? Points[static_cast<std::size_t>(i)] : -1;
}

void TFailPointList::Update() {
  const bool failed = !Points.empty();
  const bool turnedToFail = failed && !Failed;
  Failed = failed;
  if (turnedToFail) BeepWarning();
}
