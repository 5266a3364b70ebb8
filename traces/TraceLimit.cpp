#include "traces/Trace.h"

void TTrace::RunLimitTest() {
  LimitLine->ClearFailPoints();
  LimitLine->UpdateFail();
}
