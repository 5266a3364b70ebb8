#include "automation/CalibratorRun.h"

#include "automation/CalibrationWait.h"
#include "automation/CommandErrors.h"
#include "automation/CorrectionModel.h"
#include "calibration/Calibrator.h"
#include "engine/sweep/Scanner.h"
#include "platform/base/EventLoop.h"
#include "ui/model/Main.h"

namespace {

bool CalibratorScannerActive() {
  TScannerModule* module = ScannerModule.get();
  return module && module->Scanner && module->Scanner->Active != 0;
}

// The main window is gone or going: nothing it owns may be touched any more.
bool CalibratorProgramShutDown() {
  TMain* main = Main.get();
  return !EventLoop || EventLoop->shuttingDown() || !main || main->ShutdownDone() || !main->Calibrator;
}

}  // namespace

void RunCalibratorMeasurement(const std::function<void(TCalibrator&)>& start) {
  TCalibrator& calibrator = ProgramCalibrator();
  if (!EventLoop || !CalibratorScannerActive()) Raise(CommandError::ExecutionError);
  const std::shared_ptr<const TCalMeasurement> before = calibrator.Measurement;
  start(calibrator);
  // The record of what was started: only it is kept across the wait.
  const std::shared_ptr<const TCalMeasurement> measurement =
      calibrator.Measurement != before ? calibrator.Measurement : nullptr;

  // Its own measurement, not the calibrator's: a measurement another client or the operator
  // starts after it ends this one, and this call is answered then, not at the other's end.
  const auto measuring = [measurement] { return measurement && measurement->End == TMeasurementEnd::Running; };
  const TCalibrationWaitProbe probe{CalibratorProgramShutDown, measuring, CalibratorScannerActive};
  switch (WaitForCalibrator(*EventLoop, probe)) {
    case TCalibrationWaitEnd::Idle:
      // Answered as the measurement ended: only one whose sweep was measured succeeds.
      if (!measurement) Raise(CommandError::ExecutionError);
      switch (measurement->End) {
        case TMeasurementEnd::Measured:
          return;
        case TMeasurementEnd::StartedAnew:
          Raise(CommandError::SweepStartedAnew);
        default:
          Raise(CommandError::MeasurementEnded);
      }
    case TCalibrationWaitEnd::ScannerInactive:
      // Resolved again: the wait may have seen the calibrator replaced. Only its own
      // measurement is cancelled: the one running, if any, is it.
      if (measuring()) ProgramCalibrator().Cancel();
      Raise(CommandError::ExecutionError);
    case TCalibrationWaitEnd::ShuttingDown:
      // The shutdown cancels the measurement itself and frees the channels.
      Raise(CommandError::ExecutionError);
  }
}
