#pragma once
// A calibrator measurement started by a remote call: refused at once while the link is
// down, then the call stays open until the calibrator is idle again (CalibrationWait.h),
// serving the event loop meanwhile. Success also when the calibrator gave the
// measurement up; a link that went down during the wait cancels it and fails the call
// with 200 "Execution error"; a shutdown fails it without touching the model.

#include <functional>

class TCalibrator;

// `start` begins the measurement on the program's calibrator; whatever it resolved is
// stale once this returns.
void RunCalibratorMeasurement(const std::function<void(TCalibrator&)>& start);
