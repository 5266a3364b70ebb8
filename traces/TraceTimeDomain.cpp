#include "traces/Trace.h"

void TTrace::ApplyTimeDomain() { TimeData = WorkData; }
