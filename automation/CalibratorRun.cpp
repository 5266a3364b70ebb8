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
  start(calibrator);

  const TCalibrationWaitProbe probe{CalibratorProgramShutDown, CalibratorMeasuring, CalibratorScannerActive};
  switch (WaitForCalibrator(*EventLoop, probe)) {
    case TCalibrationWaitEnd::Idle:
      return;
    case TCalibrationWaitEnd::ScannerInactive:
      // Resolved again: the wait may have seen the calibrator replaced.
      ProgramCalibrator().Cancel();
      Raise(CommandError::ExecutionError);
    case TCalibrationWaitEnd::ShuttingDown:
      // The shutdown cancels the measurement itself and frees the channels.
      Raise(CommandError::ExecutionError);
  }
}
