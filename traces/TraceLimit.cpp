/*
 * Tests the displayed points against the limit line; the :: avoids recursion.
 */
#include "traces/TracePoints.h"

void TTrace::RunLimitTest() { ::RunLimitTest(*LimitLine, TTracePoints(*this)); }
