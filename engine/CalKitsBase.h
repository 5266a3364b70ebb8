#pragma once
// The calibration-kit store as the measurement engine and the traces see it: only the
// system reference impedance. The store itself (its kits, the active kit, saving) lives
// with the calibration code and fills this slot of the application context.

#include "core/AppContext.h"
#include "core/FObject.h"

// A TObject so that it can be the Sender of its own change events.
class TCalKitsDMBase : public TObject {
 public:
  static constexpr double DefaultSystemZ0 = 50.0;

  // Ohms. Read at every use and never cached, so a change takes effect at the next use.
  // Only the store changes it.
  double SystemZ0 = DefaultSystemZ0;
};

inline constexpr TModuleRef<TCalKitsDMBase> CalKitsDM{};

// The system impedance of the installed store; the default when there is none.
inline double GetSystemZ0() { return CalKitsDM ? CalKitsDM->SystemZ0 : TCalKitsDMBase::DefaultSystemZ0; }
