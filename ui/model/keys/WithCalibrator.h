#pragma once
// The calibration keys reach their calibrator in one way: the test's (KeyContext::Calibrator)
// or else the main window's, always with the active channel and its calibration data.

#include "calibration/CalData.h"
#include "calibration/Calibrator.h"
#include "ui/model/Main.h"
#include "ui/model/keys/KeyContext.h"

// Runs `step(calibrator, channel, data)`; nothing without an active channel, its
// calibration data or a calibrator.
template <class Step>
void WithCalibrator(KeyContext& context, Step step) {
  TChannel* channel = context.ActiveChannel();
  const TCalData* data = context.Main.ActiveCalData();
  if (!channel || !data) return;
  if (context.Calibrator) {
    step(*context.Calibrator, channel, *data);
  } else if (TCalibrator* calibrator = context.Main.Calibrator.get()) {
    step(*calibrator, channel, *data);
  }
}
