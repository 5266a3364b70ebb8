#pragma once
// Once a channel is prepared, every way out of a calibrator operation ends the
// measurement and puts the channel back; a guard on the stack makes that hold for the
// errors too. Dismissed when the operation hands the channel over to a running sweep, or
// when the program shut down under it and nothing may be touched any more.

#include "calibration/Calibrator.h"

class TMeasurementGuard {
 public:
  explicit TMeasurementGuard(TCalibrator& calibrator) : Calibrator(calibrator) {}
  ~TMeasurementGuard();
  TMeasurementGuard(const TMeasurementGuard&) = delete;
  TMeasurementGuard& operator=(const TMeasurementGuard&) = delete;

  void Dismiss() { Armed = false; }

 private:
  TCalibrator& Calibrator;
  bool Armed = true;
};
