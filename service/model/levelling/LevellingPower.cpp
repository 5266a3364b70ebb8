// The power minimum and the port power measurement.

#include <cmath>
#include <vector>

#include "engine/power/PowerMeter.h"
#include "engine/ranges/MeasParam.h"
#include "engine/ranges/ScanRange.h"
#include "engine/sweep/ServiceSettings.h"
#include "service/model/ServiceHost.h"
#include "service/model/levelling/LevellingAdjust.h"
#include "service/model/levelling/LevellingFrame.h"
#include "service/model/levelling/LevellingMath.h"
#include "service/model/levelling/LevellingProcedures.h"
#include "service/model/levelling/LevellingSteps.h"
#include "service/model/levelling/LevellingTexts.h"
#include "traces/Channel.h"
#include "traces/Marker.h"
#include "traces/Trace.h"

namespace {

constexpr int PowerMinimumPoints = 51;

// The minimum's measurements; false when one of them failed or was cancelled.
bool PowerMinimumMeasure(ILevellingFrame& frame, std::vector<double>& minimum) {
  TServiceSettings& settings = frame.Settings();
  TServiceLevelControl control(settings, frame.Meter(), [&frame] { return LevellingStopped(frame); });
  control.SetDACCodeRel(0);
  const int step = StepForSensorFloor(frame.GetSensorMinLevel());
  std::vector<double> p, r;
  if (!MeasurePowerAtStep(frame, step, p)) return false;
  if (!MeasureRAtStep(frame, step, r)) return false;
  const std::vector<double> k = MeterReceiverOffsets(p, r);
  // The lowest DAC level at the highest attenuator setting.
  settings.SetDACCode(0);
  return PowerFromR(frame, settings.StepCount - 1, minimum, k);
}

}  // namespace

void MeasurePowerMinimumStep(ILevellingFrame& frame) {
  TServiceSettings& settings = frame.Settings();
  const int port = settings.PwrTunPort;
  frame.Host().Preset();
  SetPowerMeasureSwitches(settings);
  bool ok = false;
  TChannel* channel = frame.Host().ActiveChannel();
  if (channel && channel->Range) {
    channel->Range->SetSystemCorrection(false);
    channel->Range->SetPoints(PowerMinimumPoints);
    if (TTrace* receiver = ShowSensorAndReceiver(*channel, port)) {
      channel->SetActiveTrace(1);
      if (TMarkers* markers = receiver->Markers.get()) {
        if (TMarker* marker = markers->Marker(markers->ActiveMarkerIndex)) {
          marker->SetEnabled(true);
          marker->SetSearchType(TMarkerSearchType::Maximum);
          marker->SetTracking(true);
        }
      }
    }
    std::vector<double> minimum;
    ok = PowerMinimumMeasure(frame, minimum) && !LevellingStopped(frame);
    TScanRange* range = LevellingActiveRange(frame);
    if (ok && range && range->Count() == static_cast<int>(minimum.size())) {
      range->StoreSuppressed = true;
      for (int i = 0; i < range->Count(); ++i) ShowLevelAt(*range, port, i, minimum[static_cast<std::size_t>(i)]);
    } else {
      ok = false;
    }
  }
  // Whatever the end, no override stays behind: a factory test that fails here goes on
  // with a plain channel.
  if (TScanRange* range = LevellingActiveRange(frame)) {
    range->SetTriggerMode(TTriggerMode::Hold);
    range->StoreSuppressed = false;
    range->SetSystemCorrection(true);
  }
  settings.SetAttControl(false);
  if (ok) frame.SetModalResult(1);
}

void MeasurePortPowerStep(ILevellingFrame& frame) {
  // The channel keeps its settings; only the active trace shows the port's power.
  const int port = frame.Settings().PwrTunPort;
  if (TTrace* trace = frame.Host().ActiveTrace()) {
    trace->SetSPort(port);
    trace->SetParameter(MeasParam::PowerSensor);
    trace->SetFormatType(TFormatType::LogMag);
  }
  frame.SetMessage(PortPowerProgressText);
  const TScanRange* range = LevellingActiveRange(frame);
  const int n = range ? range->Count() : 0;
  const bool read = SensorPass(frame, port, n, [&frame](int, double frequency, double& watts) {
    return frame.Meter().MeasureWatts(frequency, watts) && std::isfinite(watts);
  });
  if (LevellingStopped(frame)) return;
  // A half-measured trace is no result: the window shows the error until "Cancel".
  if (!read) {
    frame.SetMessage(PowerMeasurementErrorText);
    return;
  }
  frame.SetModalResult(1);
}
