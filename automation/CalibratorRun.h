#pragma once
// A calibrator measurement started by a remote call: refused at once while the link is
// down, then the call parks until the calibrator is idle again (CalibrationWait.h), and
// is answered as its measurement ended, as a waited sweep is: success only when its sweep
// was measured and stored; one started anew before that (the channel changed, another
// client's trigger source, a preset) fails with 200 "...the sweep was started anew...", one
// given up otherwise (another measurement, a cancel) with 200 "...the measurement was ended
// before...". A link that went down during the wait cancels it and fails the call with 200
// "Execution error"; a shutdown fails it without touching the model.

#include <functional>

class TCalibrator;

// `start` begins the measurement on the program's calibrator; whatever it resolved is
// stale once this returns.
void RunCalibratorMeasurement(const std::function<void(TCalibrator&)>& start);
