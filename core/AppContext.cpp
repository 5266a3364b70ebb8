#include "core/AppContext.h"

TAppContext& TAppContext::Instance() {
  static TAppContext context;
  return context;
}

void TAppContext::Reset() {
  // A module's destructor may still reach the context, so pop one at a time.
  while (!Cleanups.empty()) {
    auto cleanup = std::move(Cleanups.back());
    Cleanups.pop_back();
    cleanup();
  }
  FullServiceMode = false;
  PowerSensorAbort = false;
  ProgramName = DefaultProgramName;
}
