#pragma once
// The operator's sign that the program is busy with a long computation (the wait cursor
// of the GUI). The model only marks where such work begins and ends; the GUI installs the
// indicator that shows it.

#include "core/AppContext.h"

class IBusyIndicator {
 public:
  virtual ~IBusyIndicator() = default;
  // Calls nest: the sign shows from the first BeginBusy until the matching last EndBusy.
  virtual void BeginBusy() = 0;
  virtual void EndBusy() = 0;
};

inline constexpr TModuleRef<IBusyIndicator> BusyIndicator{};

// Shows the installed indicator for the lifetime of the scope, also when an exception
// leaves it. Without an indicator it does nothing.
class TBusyScope {
 public:
  TBusyScope() : Indicator(BusyIndicator.get()) {
    if (Indicator) Indicator->BeginBusy();
  }
  ~TBusyScope() {
    if (Indicator) Indicator->EndBusy();
  }
  TBusyScope(const TBusyScope&) = delete;
  TBusyScope& operator=(const TBusyScope&) = delete;

 private:
  // Kept, so that the end reaches the indicator the beginning reached.
  IBusyIndicator* Indicator;
};
