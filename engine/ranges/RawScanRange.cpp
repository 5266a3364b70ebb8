/*
 * Answers the scheduler's questions about single points, holds the averaging and measurement
 * settings, and keeps the books at the end of a sweep. A setter that really changes something
 * stores the value and reports it with a flag; Changed acts on such flags by restarting the
 * average or switching the adjustment state. At each sweep end CountAveragedSweep has to run
 * before SweepFinished, which compares AverageCount with AverageFactor to decide whether the sweep
 * is complete.
 */
#include "engine/ranges/RawScanRange.h"

#include <algorithm>
#include <stdexcept>

#include "platform/base/Clock.h"

namespace {

constexpr std::int64_t NsPerSecond = 1'000'000'000;
constexpr int MaxAverageFactor = 999;

}  // namespace

TRawScanPoint::TRawScanPoint(TRawScanRange* owner, const TPortFrequencies& portFrequency, double frequency)
    : TStimulusPoint(owner, frequency), PortFrequency(portFrequency) {}

// The first sweep duration is measured from construction. CounterFrequency matches the nanosecond
// clock that LastSweepCounter is read from.
TRawScanRange::TRawScanRange(TObject* owner)
    : TStimulusRange(owner),
      LastAdjustTime(MonotonicClock().NowMs()),
      LastSweepCounter(MonotonicClock().NowNs()),
      CounterFrequency(NsPerSecond) {}

TRawScanPoint* TRawScanRange::RawPoint(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return static_cast<TRawScanPoint*>(Child(index));
}

void TRawScanRange::BeforeAdd(TFObject* child) {
  if (dynamic_cast<TRawScanPoint*>(child) == nullptr) throw std::invalid_argument("a scan range holds scan points only");
}

// --- What the scheduler reads -----------------------------------------------------------

namespace {

// The block getters return references, so their answer for a missing point must outlive the call.
const TSynthBlock ZeroBlock{};

}  // namespace

double TRawScanRange::GetScanPointFrequency(int point) const {
  const TRawScanPoint* p = RawPoint(point);
  return p ? p->Frequency : 0.0;
}

double TRawScanRange::GetScanPointDelay(int point) const {
  const TRawScanPoint* p = RawPoint(point);
  return p ? p->Delay : 0.0;
}

double TRawScanRange::GetScanPointIFBW(int point) const {
  const TRawScanPoint* p = RawPoint(point);
  return p ? p->IFBW : 0.0;
}

const TSynthBlock& TRawScanRange::GetSynthBlock(int point) const {
  const TRawScanPoint* p = RawPoint(point);
  return p ? p->SynthBlock : ZeroBlock;
}

const TSynthBlock& TRawScanRange::GetFOMSynthBlock(int point, int sourcePort, int receiverPort) const {
  const TRawScanPoint* p = RawPoint(point);
  if (!p || !ValidPort(sourcePort) || !ValidPort(receiverPort)) return ZeroBlock;
  return p->FOMSynthBlock[static_cast<std::size_t>(sourcePort)][static_cast<std::size_t>(receiverPort)];
}

TPowerCode TRawScanRange::GetPointPowerCode(int point, int port) const {
  const TRawScanPoint* p = RawPoint(point);
  if (!p || !ValidPort(port)) return {};
  return p->PowerCode[static_cast<std::size_t>(port)];
}

// --- Averaging and settings -------------------------------------------------------------

void TRawScanRange::SetAverageEnabled(bool value) {
  if (AverageEnabled == value) return;
  AverageEnabled = value;
  NotifyChange(RangeChange::Averaging);
}

void TRawScanRange::SetAverageFactor(int value) {
  // Clamped before the comparison, so asking for 5000 when the factor is already 999 reports no
  // change.
  value = std::clamp(value, 1, MaxAverageFactor);
  if (AverageFactor == value) return;
  AverageFactor = value;
  NotifyChange(RangeChange::Averaging);
}

void TRawScanRange::RestartAveraging() {
  // Reset by hand because the Setting flag is not among those that restart the average in Changed.
  AverageCount = 0;
  NotifyChange(RangeChange::Setting);
}

void TRawScanRange::CountAveragedSweep() {
  // The count stops at the factor. With a factor of 4 it stays at 4, and each new reading then
  // enters the running average with a weight of 1/5.
  if (AverageEnabled && AverageCount != AverageFactor) ++AverageCount;
}

void TRawScanRange::SetMeasureMask(TMeasureMask value) {
  if (MeasureMask == value) return;
  MeasureMask = value;
  NotifyChange(RangeChange::MeasureMask);
}

void TRawScanRange::SetTriggerMode(TTriggerMode value) {
  // Relies on Continuous being the highest mode; one added after it would be ignored here.
  if (value > TTriggerMode::Continuous || value == TriggerMode) return;
  TriggerMode = value;
  NotifyChange(RangeChange::Setting);
}

void TRawScanRange::SetSystemCorrection(bool value) {
  if (SystemCorrection == value) return;
  SystemCorrection = value;
  NotifyChange(RangeChange::Setting);
}

// --- The scheduler's calls --------------------------------------------------------------

void TRawScanRange::RequestRestart() {
  if (OnRestart) OnRestart(this);
}

void TRawScanRange::SweepFinished() {
  CheckFOMAdjust();
  // The adjustment check above runs on every sweep, the rest only once the average is full. With a
  // factor of 4 the first notification comes after the fourth sweep, then after each one.
  if (AverageEnabled && AverageCount != AverageFactor) return;
  if (OnSweepComplete) OnSweepComplete(this);
  const std::int64_t now = MonotonicClock().NowNs();
  const double seconds = static_cast<double>(now - LastSweepCounter) / static_cast<double>(CounterFrequency);
  // The newest duration counts for a tenth. From 0, steady sweeps of 1 s read 0.1, then 0.19.
  SweepDuration = (9 * SweepDuration + seconds) * 0.1;
  LastSweepCounter = now;
}

void TRawScanRange::Changed(TRangeChangeFlags flags) {
  constexpr TRangeChangeFlags restartsAverage = RangeChange::Averaging | RangeChange::MeasureMask |
                                                RangeChange::Points | RangeChange::Powers | RangeChange::IFBWDelays;
  // Done before the base class is called, so whatever it triggers already finds the count at 0.
  if (flags & restartsAverage) AverageCount = 0;
  if (flags & RangeChange::AdjustStart) Adjusting = true;
  TStimulusRange::Changed(flags);
  if (flags & RangeChange::AdjustDone) {
    // While the adjustment ran its value took part in the adjusted port's frequency; with
    // the value switched off the points must lose it again.
    const bool wasApplied = FOMState && !FOMAdjust && FOMAdjValue[FOMAdjPort] != 0;
    // Cleared before FrequencyChanged, since AdjustValueInUse counts the value as in use while
    // this is set.
    Adjusting = false;
    if (wasApplied) FrequencyChanged(true);
  }
}
