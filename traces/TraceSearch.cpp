#include "traces/Trace.h"

bool TTrace::ExecuteMarkerSearch(TMarker*, double, double) { return false; }
