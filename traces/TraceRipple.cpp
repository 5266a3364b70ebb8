#include "traces/Trace.h"

void TTrace::RunRippleTest() {
  RippleLimit->ClearFailPoints();
  RippleLimit->UpdateFail();
}
