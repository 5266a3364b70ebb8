#pragma once
// The warning tone that the limit and ripple tests, the marker searches and a failed
// calibration step sound, and the completion tone of a calibration step. The beeper
// settings module of the operator interface implements it (and decides whether each tone
// is enabled); the model only asks for the beep.

#include "core/AppContext.h"

class IWarningBeeper {
 public:
  virtual ~IWarningBeeper() = default;
  virtual void BeepWarning() = 0;
  virtual void BeepComplete() = 0;
};

inline constexpr TModuleRef<IWarningBeeper> WarningBeeper{};

// Through the installed beeper; silent when none is installed.
inline void BeepWarning() {
  if (WarningBeeper) WarningBeeper->BeepWarning();
}

inline void BeepComplete() {
  if (WarningBeeper) WarningBeeper->BeepComplete();
}
