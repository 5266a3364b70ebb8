/*
 * Takes the meter and reference-receiver readings that the levelling procedures share, at one
 * step-attenuator setting and over the points of the active range. A measurement applies its
 * settings, waits, collects one value per point and puts the curve to the operator, whose answer
 * repeats it, ends it or lets it through. SensorPass is the point-by-point loop under the meter
 * measurement and hands the actual reading to a callback. Waits and readings may change the
 * channel underneath, so the range is looked up again after them and never kept across one.
 */
#include "service/model/levelling/LevellingSteps.h"

#include <cmath>

#include "engine/power/PowerMeter.h"
#include "engine/ranges/MeasParam.h"
#include "engine/ranges/ScanRange.h"
#include "engine/sweep/ServiceSettings.h"
#include "platform/OperatorNotifier.h"
#include "service/model/Service.h"
#include "service/model/ServiceHost.h"
#include "service/model/levelling/LevellingFrame.h"
#include "service/model/levelling/LevellingMath.h"
#include "service/model/levelling/LevellingTexts.h"
#include "traces/Channel.h"
#include "traces/Trace.h"

namespace {

// IF bandwidth in Hz while the meter is read. Receiver sweeps take theirs from SetIFBWForStep
// instead.
constexpr double PowerAtStepIFBW = 30000;

// What the caller does after the plausibility check: measure again, stop, or go on.
enum class TCurveVerdict { Again, Stop, Accept };

// Answers other than Retry and Abort count as acceptance. Abort also sets the modal result, so the
// window learns of it as well as the calling measurement.
TCurveVerdict StepsJudgeCurve(ILevellingFrame& frame, const std::vector<double>& values, const char* title,
                              double adjacent, double ripple) {
  const int answer = frame.CheckCurve(values, title, adjacent, ripple);
  if (answer == BoxRetry) return TCurveVerdict::Again;
  if (answer == BoxAbort) {
    frame.SetModalResult(2);
    return TCurveVerdict::Stop;
  }
  return TCurveVerdict::Accept;
}

void StepsNotify(TScanRange& range) {
  bool redraw = false;
  range.NotifyPointsUpdated(redraw);
}

}  // namespace

TScanRange* LevellingActiveRange(ILevellingFrame& frame) {
  TChannel* channel = frame.Host().ActiveChannel();
  return channel ? channel->Range : nullptr;
}

// Gives 0 for a missing point or a port outside 0 and 1, which keeps the array index in range.
double LevellingPortFrequency(const TScanRange& range, int port, int i) {
  const TScanPoint* point = range.ScanPoint(i);
  if (!point || (port != 0 && port != 1)) return 0;
  return point->PortFrequency[static_cast<std::size_t>(port)];
}

void ShowRatioAt(TScanRange& range, int port, int i, const TComplex& x) { TService::ShowComplex(range, port, i, x); }

void ShowLevelAt(TScanRange& range, int port, int i, double level) { TService::ShowLevel(range, port, i, level); }

// The reading is stored before the notification, so what redraws on it finds the new value.
void ShowSensorAt(TScanRange& range, int port, int i, double watts) {
  range.SetPowerSensorReading(port, i, watts);
  StepsNotify(range);
}

void SetPowerMeasureSwitches(TServiceSettings& settings) {
  settings.SetAttControl(true);
  settings.SetStepMeander(false);
  settings.SetStepRamp(false);
  settings.SetDACMeander(false);
  settings.SetDACRamp(false);
  settings.SetDDSSweep(false);
}

// The count is set first so that both traces can exist when they are fetched. The result is null
// when the channel gives no second trace, so callers must check it.
TTrace* ShowSensorAndReceiver(TChannel& channel, int port) {
  channel.SetTraceCount(2);
  if (TTrace* sensor = channel.Trace(0)) {
    sensor->SetParameter(MeasParam::PowerSensor);
    sensor->SetSPort(port);
    sensor->SetRefValue(-30);
  }
  TTrace* receiver = channel.Trace(1);
  if (receiver) {
    receiver->SetParameter(port == 0 ? MeasParam::R1 : MeasParam::R2);
    receiver->SetRefValue(-30);
  }
  return receiver;
}

// On failure dbm keeps its former value. The finite check stops a NaN or infinity from reaching
// the tables and the curve check.
bool ReadMeterDbm(ILevellingFrame& frame, double frequency, double& dbm) {
  double reading = 0;
  if (!frame.Meter().MeasureDBm(frequency, reading) || !std::isfinite(reading)) return false;
  dbm = reading;
  return true;
}

// A cancel seen between points ends the loop without counting as a failure, so the result can be
// true with only part of the points read. Callers must ask LevellingStopped before they rely on
// it.
bool SensorPass(ILevellingFrame& frame, int port, int n,
                const std::function<bool(int i, double frequency, double& watts)>& read) {
  bool failed = false;
  TScanRange* range = nullptr;
  for (int i = 0; i < n && !LevellingStopped(frame); ++i) {
    range = LevellingActiveRange(frame);
    // The callback fills arrays sized for n points, so a range that vanished or changed its point
    // count ends the pass before an index can go wrong.
    if (!range || range->Count() != n) {
      failed = true;
      break;
    }
    range->SetSinglePointMode(port, i);
    double watts = 0;
    if (!read(i, LevellingPortFrequency(*range, port, i), watts)) {
      failed = true;
      break;
    }
    // The callback may have let the channel change, so the range from before the reading is not
    // used again.
    if ((range = LevellingActiveRange(frame))) ShowSensorAt(*range, port, i, watts);
  }
  // Reached on success, cancel and failure alike; without it the range would stay parked on the
  // last point.
  if ((range = LevellingActiveRange(frame))) range->ClearSinglePointMode();
  return !failed;
}

// p is sized and zeroed anew on each attempt, so after a false result it may hold zeros or
// rejected readings and must not be used.
bool MeasurePowerAtStep(ILevellingFrame& frame, int step, std::vector<double>& p) {
  frame.SetMessage(PowerAtStepText(step));
  const int port = frame.Settings().PwrTunPort;
  for (;;) {
    TScanRange* range = LevellingActiveRange(frame);
    if (!range) return false;
    range->SetIFBW(PowerAtStepIFBW);
    frame.Settings().SetStepAtt(step);
    frame.Wait(1000);
    // The wait can replace the range, so both the pointer and the point count are taken after it.
    range = LevellingActiveRange(frame);
    if (!range) return false;
    const int n = range->Count();
    p.assign(static_cast<std::size_t>(n), 0.0);
    // The same reading goes two ways: dBm into p for the caller, watts back to SensorPass for the
    // trace.
    const bool read = SensorPass(frame, port, n, [&frame, &p](int i, double frequency, double& watts) {
      double dbm = 0;
      if (!ReadMeterDbm(frame, frequency, dbm)) return false;
      p[static_cast<std::size_t>(i)] = dbm;
      watts = SensorWattsFromDbm(dbm);
      return true;
    });
    // Cancel is tested before the read result, because a reading interrupted by it may also report
    // failure and would then show the error text.
    if (LevellingStopped(frame)) return false;
    if (!read) {
      frame.SetMessage(PowerMeasurementErrorText);
      return false;
    }
    switch (StepsJudgeCurve(frame, p, "Power", 1, 9)) {
      // Inside the switch, continue belongs to the outer loop, so a retry sets bandwidth and
      // attenuator and waits again.
      case TCurveVerdict::Again: continue;
      case TCurveVerdict::Stop: return false;
      case TCurveVerdict::Accept: return true;
    }
  }
}

// Unlike the meter path, one sweep covers the whole range and the values are then copied out. A
// sweep that reports false ends the measurement with r untouched on the first attempt.
bool MeasureRAtStep(ILevellingFrame& frame, int step, std::vector<double>& r) {
  frame.SetMessage(RAtStepText(step));
  const int port = frame.Settings().PwrTunPort;
  const TMeasParam parameter = port == 0 ? MeasParam::R1 : MeasParam::R2;
  for (;;) {
    frame.SetIFBWForStep(step);
    frame.Settings().SetStepAtt(step);
    frame.Wait(1000);
    if (!frame.SweepOnce()) return false;
    // Looked up only after the sweep, so the count and the values come from the same range.
    TScanRange* range = LevellingActiveRange(frame);
    if (!range) return false;
    const int n = range->Count();
    r.assign(static_cast<std::size_t>(n), 0.0);
    for (int i = 0; i < n; ++i) r[static_cast<std::size_t>(i)] = range->GetAbsoluteValue(parameter, port, i);
    switch (StepsJudgeCurve(frame, r, "R-Channel", 2, 16)) {
      case TCurveVerdict::Again: continue;
      case TCurveVerdict::Stop: return false;
      case TCurveVerdict::Accept: return true;
    }
  }
}

// Each attempt passes two checks, first the receiver curve inside MeasureRAtStep, then the power
// computed from it. For example R = 0.1 is -20 dB, and with K = 5 the power is -15 dBm. Retry at
// the second check sweeps again, since recomputing from the same R would give the same curve.
bool PowerFromR(ILevellingFrame& frame, int step, std::vector<double>& p, const std::vector<double>& k) {
  for (;;) {
    std::vector<double> r;
    if (!MeasureRAtStep(frame, step, r)) return false;
    p = PowerFromReceiver(r, k);
    switch (StepsJudgeCurve(frame, p, "Power", 1, 9)) {
      case TCurveVerdict::Again: continue;
      case TCurveVerdict::Stop: return false;
      case TCurveVerdict::Accept: return true;
    }
  }
}
