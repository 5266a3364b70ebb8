/*
 * Corrects the floating-point environment at start-up and matches a lone command-line argument
 * against two access codes; the two functions share no state, and anything but an exact match
 * leaves both modes off.
 */
#include "program/model/ProgramEntry.h"

#include <cfenv>

bool SetFloatingPointEnvironment() {
  bool already = std::fegetround() == FE_TONEAREST;
  if (!already) std::fesetround(FE_TONEAREST);
  // glibc: the exceptions whose traps are enabled; none may be.
  const int trapped = fegetexcept();
  if (trapped != 0) {
    fedisableexcept(FE_ALL_EXCEPT);
    already = false;
  }
  return already;
}

TServiceModes ParseServiceModes(const std::vector<std::string>& arguments) {
  TServiceModes modes;
  if (arguments.size() != 1) return modes;
  modes.Full = arguments[0] == FullServiceCode;
  modes.Reduced = arguments[0] == ReducedServiceCode;
  return modes;
}
