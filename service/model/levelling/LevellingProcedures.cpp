/*
 * Runs the test-level calibration and the two compression measurements, driving one point at a
 * time in single-point mode. The calibration fills a port's step, DAC and power tables; the
 * reference-receiver run replays them, repeats the points 18 steps higher and stores the meter
 * levels; the test-receiver run uses both sets of the opposite port. The procedures therefore
 * build on each other in that order. Each loop tests the modal result before a point, and once a
 * run has changed the channel it ends through the shared clean-up.
 */
#include "service/model/levelling/LevellingProcedures.h"

#include <cstddef>
#include <string>
#include <vector>

#include "engine/link/Device.h"
#include "engine/power/PowerMeter.h"
#include "engine/ranges/MeasParam.h"
#include "engine/ranges/ScanRange.h"
#include "engine/sweep/ServiceSettings.h"
#include "service/model/ServiceHost.h"
#include "service/model/levelling/LevellingAdjust.h"
#include "service/model/levelling/LevellingFrame.h"
#include "service/model/levelling/LevellingMath.h"
#include "service/model/levelling/LevellingSteps.h"
#include "service/model/levelling/LevellingTables.h"
#include "service/model/levelling/LevellingTexts.h"
#include "traces/Channel.h"
#include "traces/Marker.h"
#include "traces/Trace.h"

namespace {

constexpr int ServicePlanType = 8;
constexpr double CompressionIFBW = 100;
// In dB, to either side of the target; AdjustLevel fails a point that ends outside it.
constexpr double TestLevelTolerance = 0.01;

std::size_t At(int i) { return static_cast<std::size_t>(i); }

void SetExtendedRange(bool on) {
  if (Device) Device->ExtendedRange = on ? 1 : 0;
}

// What every levelling and compression run leaves behind, however it ended.
void ProcCleanUp(ILevellingFrame& frame) {
  if (TScanRange* range = LevellingActiveRange(frame)) {
    range->SetTriggerMode(TTriggerMode::Hold);
    range->ClearSinglePointMode();
    range->StoreSuppressed = false;
    range->SetSystemCorrection(true);
  }
  SetExtendedRange(false);
}

// How a run ends unless it was cancelled: the error shown, or the frame closed with OK.
// The clean-up follows either way.
void ProcFinish(ILevellingFrame& frame, bool cancelled, bool failed, const std::string& errorText) {
  if (!cancelled) {
    // A failure leaves the modal result at 0, which keeps the window open with the error. Callers
    // must work out `cancelled` beforehand, because the result 1 set here also makes
    // LevellingStopped true.
    if (failed)
      frame.SetMessage(errorText);
    else
      frame.SetModalResult(1);
  }
  ProcCleanUp(frame);
}

// The start of a compression run: its message, the preset, the attenuator under the
// program's control and the system correction off.
void ProcStartCompression(ILevellingFrame& frame, const std::string& message) {
  frame.SetMessage(message);
  frame.Host().Preset();
  frame.Settings().SetAttControl(true);
  if (TScanRange* range = LevellingActiveRange(frame)) range->SetSystemCorrection(false);
}

// A receiver trace with its active marker on the maximum, following the data.
void ProcShowReceiver(TTrace& trace, TMeasParam parameter) {
  trace.SetParameter(parameter);
  trace.SetScaleDiv(0.1);
  trace.SetRefValue(0);
  trace.SetRefPosition(1);
  if (TMarkers* markers = trace.Markers.get()) {
    if (TMarker* marker = markers->Marker(markers->ActiveMarkerIndex)) {
      marker->SetEnabled(true);
      marker->SetSearchType(TMarkerSearchType::Maximum);
      marker->SetTracking(true);
    }
  }
}

// The service plan over the extended range at the compression bandwidth; the number of
// points, or 0 without a range.
int ProcCompressionPlan(ILevellingFrame& frame) {
  TScanRange* range = LevellingActiveRange(frame);
  if (!range) return 0;
  const double limit = frame.FreqLimit();
  SetExtendedRange(true);
  frame.BuildSegmentPlan(*range, ServicePlanType, limit);
  range->SetIFBW(CompressionIFBW);
  // Counted after the plan is built, since the plan decides the points; callers compare this
  // number with the size of their tables.
  return range->Count();
}

// Drives `port` with the tabled settings at point i (`extraSteps` above the tabled
// attenuator setting, clamped by the setter), measures only that point, and lets the
// first point settle.
void ProcDrivePoint(ILevellingFrame& frame, const TLevellingTables& tables, int port, int i, int extraSteps) {
  // Reads the tables without a check, so the caller must first make sure that they hold `port` for
  // the whole plan.
  TServiceSettings& settings = frame.Settings();
  const std::size_t p = static_cast<std::size_t>(port);
  // A tabled setting of 5 with 18 extra steps asks for 23. The sum is formed in double, so it
  // cannot overflow an int before the cast limits it.
  settings.SetStepAtt(SaturatingCast<int>(static_cast<double>(tables.TLStepSettings[p][At(i)]) + extraSteps));
  // The DAC code is the same with and without extra steps, so the drop between the two passes
  // comes from the attenuator alone.
  settings.SetDACCode(tables.TLDacCodes[p][At(i)]);
  if (TScanRange* range = LevellingActiveRange(frame)) range->SetSinglePointMode(port, i);
  if (i == 0) frame.Wait(1000);
}

// The trace's value at point i with the replies stored meanwhile.
double ProcReceiverAt(ILevellingFrame& frame, int i) {
  TScanRange* range = LevellingActiveRange(frame);
  if (range) range->StoreSuppressed = false;
  const double value = frame.WaitTracePoint(i);
  // The range is looked up again because the active one may have changed during the wait.
  // Suppressing the store again keeps later replies from replacing the result drawn at this point.
  if ((range = LevellingActiveRange(frame))) range->StoreSuppressed = true;
  return value;
}

// The reference pass: the port at its test-level settings, the receiver trace at each point.
std::vector<double> ProcReferencePass(ILevellingFrame& frame, const TLevellingTables& tables, int port, int n) {
  // The list has n entries even when the run is stopped early; the points not reached stay 0, so
  // callers must test for a stop before they rely on it.
  std::vector<double> levels(At(n), 0.0);
  for (int i = 0; i < n && !LevellingStopped(frame); ++i) {
    ProcDrivePoint(frame, tables, port, i, 0);
    levels[At(i)] = frame.WaitTracePoint(i);
  }
  return levels;
}

}  // namespace

void CalibrateTestLevelStep(ILevellingFrame& frame, TLevellingTables& tables) {
  TServiceSettings& settings = frame.Settings();
  const int port = settings.PwrTunPort;
  const double testLevel = settings.TestLevel;
  frame.SetMessage(CalibratingTestLevelText(testLevel));
  frame.Host().Preset();
  settings.SetAttControl(true);

  bool failed = false;
  TChannel* channel = frame.Host().ActiveChannel();
  if (channel && channel->Range) {
    channel->SetTraceCount(2);
    const TMeasParam parameter = port == 0 ? MeasParam::S11 : MeasParam::S22;
    // The two traces share one complex value per point: the real part shows the attenuator
    // setting, the imaginary part the change in dB made by the DAC.
    if (TTrace* real = channel->Trace(0)) {
      real->SetParameter(parameter);
      real->SetFormatType(TFormatType::Real);
      real->SetScaleDiv(6);
      real->SetRefValue(0);
      real->SetRefPosition(0);
    }
    if (TTrace* imag = channel->Trace(1)) {
      imag->SetParameter(parameter);
      imag->SetFormatType(TFormatType::Imag);
      imag->SetRefValue(0);
      imag->SetScaleDiv(0.2);
      imag->SetRefPosition(1);
    }
    TScanRange& range = *channel->Range;
    // The points are filled by ShowRatioAt below, so measured replies must not be stored over
    // them.
    range.StoreSuppressed = true;
    range.SetSystemCorrection(false);
    const double limit = frame.FreqLimit();
    SetExtendedRange(true);
    frame.BuildSegmentPlan(range, ServicePlanType, limit);
    frame.Host().SetTraceLayout(1);
    frame.Host().SetShowSegmBaseOrder(true);

    const int n = range.Count();
    // The loop writes by index, so the tables need their full size first.
    tables.SizeTestLevel(port, n);
    TServiceLevelControl control(settings, frame.Meter(), [&frame] { return LevellingStopped(frame); });
    const std::size_t p = static_cast<std::size_t>(port);
    for (int i = 0; i < n && !LevellingStopped(frame) && !failed; ++i) {
      TScanRange* now = LevellingActiveRange(frame);
      // The plan may change while a reading waits. With another point count, index i would no
      // longer match the tables, so the run fails.
      if (!now || now->Count() != n) {
        failed = true;
        break;
      }
      now->SetSinglePointMode(port, i);
      double level = testLevel, delta = 0;
      // DacGain is passed by reference, so the gain learned at one point is the starting value for
      // the next. On failure `level` still holds the target; the row is written all the same, but
      // the tables are emptied after the loop.
      if (!AdjustLevel(control, DacGain, level, delta, TestLevelTolerance, LevellingPortFrequency(*now, port, i))) {
        failed = true;
      }
      tables.TLStepSettings[p][At(i)] = settings.StepAtt;
      tables.TLDacCodes[p][At(i)] = settings.DACCode;
      tables.TLPowers[p][At(i)] = level;
      if ((now = LevellingActiveRange(frame))) ShowRatioAt(*now, port, i, TComplex(settings.StepAtt, delta));
    }
  } else {
    failed = true;
  }

  const bool cancelled = LevellingStopped(frame);
  // Half-filled tables must not pass for a calibration: the compression runs take an empty table
  // as missing. A cancel during AdjustLevel also sets `failed`, but ProcFinish looks at
  // `cancelled` first and shows no error.
  if (cancelled || failed) tables.EmptyTestLevel(port);
  ProcFinish(frame, cancelled, failed, TestLevelErrorText(testLevel));
}

void MeasureRCompressionStep(ILevellingFrame& frame, TLevellingTables& tables) {
  TServiceSettings& settings = frame.Settings();
  const int port = settings.PwrTunPort;
  const std::size_t p = static_cast<std::size_t>(port);
  // Checked before the preset, so a missing calibration leaves the channel as it was.
  if (tables.TLStepSettings[p].empty()) {
    frame.SetMessage(TestLevelMissingText(port));
    return;
  }
  ProcStartCompression(frame, RCompressionText(settings.TestLevel));
  if (TTrace* trace = frame.Host().ActiveTrace()) ProcShowReceiver(*trace, port == 0 ? MeasParam::R1 : MeasParam::R2);
  const int n = ProcCompressionPlan(frame);
  // Tables made on another plan are as good as none.
  if (!tables.HasTestLevel(port, n)) {
    frame.SetMessage(TestLevelMissingText(port));
    ProcCleanUp(frame);
    return;
  }
  tables.SizeRCompression(port, n);

  bool failed = false;
  tables.RCompRefLevels[p] = ProcReferencePass(frame, tables, port, n);
  // Only now, because the reference pass reads the trace's own measured values and needs the
  // replies stored.
  if (TScanRange* range = LevellingActiveRange(frame)) range->StoreSuppressed = true;
  // Every point is measured even after a failing one, so the trace shows them all.
  for (int j = 0; j < n && !LevellingStopped(frame); ++j) {
    ProcDrivePoint(frame, tables, port, j, CompressionStepOffset);
    double meter = 0;
    TScanRange* range = LevellingActiveRange(frame);
    if (range && ReadMeterDbm(frame, LevellingPortFrequency(*range, port, j), meter)) {
      tables.RCompMeterLevels[p][At(j)] = meter;
    } else {
      // The receiver is still read and the point drawn, but the run can no longer succeed.
      failed = true;
    }
    const double r = ProcReceiverAt(frame, j);
    const double meterDrop = MeterDrop(tables.TLPowers[p][At(j)], tables.RCompMeterLevels[p][At(j)]);
    const double receiverDrop = ReceiverDrop(tables.RCompRefLevels[p][At(j)], r);
    // Both drops are tested, because their difference alone would hide a fault common to both: two
    // drops of 5 dB would give a compression of 0.
    if (!DropInWindow(meterDrop) || !DropInWindow(receiverDrop)) failed = true;
    if ((range = LevellingActiveRange(frame))) ShowLevelAt(*range, port, j, CompressionValue(meterDrop, receiverDrop));
  }

  const bool cancelled = LevellingStopped(frame);
  if (cancelled || failed) tables.EmptyRCompression(port);
  ProcFinish(frame, cancelled, failed, RCompressionErrorText);
}

void MeasureTCompressionStep(ILevellingFrame& frame, const TLevellingTables& tables) {
  TServiceSettings& settings = frame.Settings();
  // Ports are 0 and 1, so this is the opposite one: with PwrTunPort 0 the source is port 1 and
  // receiver A is shown.
  const int source = 1 - settings.PwrTunPort;
  const std::size_t q = static_cast<std::size_t>(source);
  if (tables.RCompMeterLevels[q].empty()) {
    frame.SetMessage(RCompressionMissingText(source));
    return;
  }
  ProcStartCompression(frame, TCompressionText(settings.TestLevel));
  if (TTrace* trace = frame.Host().ActiveTrace()) {
    trace->SetSPort(source);
    ProcShowReceiver(*trace, source == 0 ? MeasParam::B : MeasParam::A);
  }
  const int n = ProcCompressionPlan(frame);
  // The source port's results must be whole for this plan.
  if (!tables.HasRCompression(source, n) || !tables.HasTestLevel(source, n)) {
    frame.SetMessage(RCompressionMissingText(source));
    ProcCleanUp(frame);
    return;
  }

  const std::vector<double> t0 = ProcReferencePass(frame, tables, source, n);
  if (TScanRange* range = LevellingActiveRange(frame)) range->StoreSuppressed = true;
  bool failed = false;
  for (int j = 0; j < n && !LevellingStopped(frame) && !failed; ++j) {
    ProcDrivePoint(frame, tables, source, j, CompressionStepOffset);
    const double receiverDrop = ReceiverDrop(t0[At(j)], ProcReceiverAt(frame, j));
    // Unlike the reference-receiver run, this one stops at the first drop outside the window and
    // leaves that point undrawn.
    if (!DropInWindow(receiverDrop)) {
      failed = true;
      break;
    }
    // The meter is not read here. The source port is driven with the same tabled settings plus 18
    // steps as in its own reference-receiver run, so the levels stored then are used again.
    const double meterDrop = MeterDrop(tables.TLPowers[q][At(j)], tables.RCompMeterLevels[q][At(j)]);
    if (TScanRange* range = LevellingActiveRange(frame))
      ShowLevelAt(*range, source, j, CompressionValue(meterDrop, receiverDrop));
  }

  // No table needs emptying after a failure, because the reference levels are local and the tables
  // are only read.
  ProcFinish(frame, LevellingStopped(frame), failed, TCompressionErrorText);
}
