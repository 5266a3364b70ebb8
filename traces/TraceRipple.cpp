/*
 * Tests the displayed points against the ripple limit; the :: avoids recursion.
 */
#include "traces/TracePoints.h"

void TTrace::RunRippleTest() { ::RunRippleTest(*RippleLimit, TTracePoints(*this)); }
