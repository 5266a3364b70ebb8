/*
 * Finds the calibration data, the calibrator and the port for a call, and raises 200 where the
 * data or the calibrator is not there.
 */
#include "automation/CorrectionModel.h"

#include "automation/CommandErrors.h"
#include "automation/ModelAccess.h"
#include "calibration/CalData.h"
#include "calibration/Calibrator.h"
#include "traces/Channel.h"
#include "ui/model/Main.h"

TCalData& NodeCalData(const TNode& node) {
  TChannel& channel = NodeMeasuredChannel(node);
  if (!channel.CalData) Raise(CommandError::ExecutionError);
  return CalDataOf(*channel.CalData);
}

TCalibrator& ProgramCalibrator() {
  TMain& main = MainModel();
  // Both tests are needed: a calibrator that still exists is refused too once the shutdown is
  // done.
  if (!main.Calibrator || main.ShutdownDone()) Raise(CommandError::ExecutionError);
  return *main.Calibrator;
}

int CalMethodPort(const TCalData& data, int otherwise) {
  switch (data.CalMethod) {
    case TCalType::ResponseThru:
    // These two kinds use the transmission port, the one-port kinds below the reflection port.
    case TCalType::OnePathTwoPort:
      return data.PortTrans;
    case TCalType::ResponseOpen:
    case TCalType::ResponseShort:
    case TCalType::FullOnePort:
      return data.PortRefl;
    default:
      return otherwise;
  }
}
