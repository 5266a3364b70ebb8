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

bool CalibratorMeasuring() {
  TMain* main = Main.get();
  return main && main->Calibrator && main->Calibrator->State == 1;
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

  const TCalibrationWaitProbe probe{CalibratorProgramShutDown, CalibratorMeasuring, CalibratorScannerActive};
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
      // Resolved again: the wait may have seen the calibrator replaced.
      ProgramCalibrator().Cancel();
      Raise(CommandError::ExecutionError);
    case TCalibrationWaitEnd::ShuttingDown:
      // The shutdown cancels the measurement itself and frees the channels.
      Raise(CommandError::ExecutionError);
  }
}
