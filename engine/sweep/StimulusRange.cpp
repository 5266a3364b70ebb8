/*
 * Holds the stimulus settings and keeps the list of measurement points in step with them. A setter
 * rounds and clamps its value, adjusts the settings tied to it, and reports whether the present
 * sweep type uses it. A used value rebuilds the points or refreshes one of their fields, then the
 * change handlers run; an unused one only sends a Setting notice. Between BeginUpdate and
 * EndUpdate the rebuilds are gathered as pending bits and done once at the outermost end.
 */
#include "engine/sweep/StimulusRange.h"

#include <algorithm>
#include <cmath>

#include "core/NumberText.h"
#include "core/Types.h"
#include "engine/link/Device.h"
#include "engine/power/PowerModule.h"
#include "engine/sweep/SweepGrid.h"

namespace {

constexpr double MaxDelay = 0.3;        // s
constexpr double MaxPowerSlope = 2.0;   // dB/GHz

}  // namespace

TStimulusPoint::TStimulusPoint(TStimulusRange* owner, double frequency) : TFObject(owner), Frequency(frequency) {}

// The device must be installed before a range is made, since its limits and defaults are read here
// without a check. The frequency and power sweeps start out covering the device's full range.
TStimulusRange::TStimulusRange(TObject* owner)
    : TFContainer(owner),
      FrequencyStart(Device->MinFrequency),
      FrequencyStop(Device->GetMaxFrequency()),
      FixedFrequency(Device->MinFrequency),
      PowerStart(Device->GetMinPower()),
      PowerStop(Device->MaxPower),
      FixedPower(Device->DefaultPower),
      IFBW(Device->DefaultIFBW),
      Segments(DefaultSegment()) {}

// The first list is built without notifying anyone, and rebuilds requested until then are dropped
// because the list already reflects them.
void TStimulusRange::AfterConstruction() {
  TFContainer::AfterConstruction();
  BuildPoints();
  PendingRebuilds = 0;
}

// Runs while the constructor is still initialising members, so it may read the device but no field
// of the range. The segment has two points, both at the minimum frequency.
TSegmentRow TStimulusRange::DefaultSegment() const {
  return {2, Device->MinFrequency, Device->MinFrequency, Device->DefaultPower, Device->DefaultIFBW, 0.0};
}

double TStimulusRange::GetMaxFrequency() const {
  const double model = Device->GetMaxFrequency();
  // A power calibration can raise the limit above the device's own maximum but cannot lower it.
  return PowerModule ? std::max(model, PowerModule->MaxCalFrequency) : model;
}

// --- Change protocol ---------------------------------------------------------------------

void TStimulusRange::BeginUpdate() { ++UpdateCount; }

void TStimulusRange::EndUpdate() {
  // An unmatched end would leave the counter negative and every later change held back.
  if (UpdateCount <= 0) return;
  // Only the outermost end goes on; inner ends of nested updates just count down.
  if (--UpdateCount > 0) return;
  // The points are brought up to date before anyone is told, so handlers read a list that matches
  // the settings.
  FlushPendingUpdates();
  if (CollectedFlags != 0) {
    // The flags are copied and cleared first: a handler may open and close an update of its own,
    // and would otherwise report the same flags again.
    const TRangeChangeFlags flags = CollectedFlags;
    CollectedFlags = 0;
    Changed(flags);
  }
}

void TStimulusRange::FlushPendingUpdates() {
  if (PendingRebuilds == 0) return;
  if (PendingRebuilds & PendingRebuild::Points) {
    // A new list carries fresh powers, bandwidths and delays: the other rebuilds are moot.
    BuildPoints();
    CollectedFlags |= RangeChange::Points;
  } else {
    if (PendingRebuilds & PendingRebuild::Powers) {
      UpdatePointPowers();
      CollectedFlags |= RangeChange::Powers;
    }
    if (PendingRebuilds & PendingRebuild::IFBWs) {
      UpdatePointIFBWs();
      // Bandwidth and delay share one flag, so changing both in one update still reports a single
      // kind of change.
      CollectedFlags |= RangeChange::IFBWDelays;
    }
    if (PendingRebuilds & PendingRebuild::Delays) {
      UpdatePointDelays();
      CollectedFlags |= RangeChange::IFBWDelays;
    }
  }
  PendingRebuilds = 0;
}

// `used` tells whether the changed value shapes the present sweep. If not, the points stay as they
// are and the value takes effect when the sweep type that uses it is selected.
void TStimulusRange::FrequencyChanged(bool used) {
  if (!used) return NotifyChange(RangeChange::Setting);
  // The bit is set before the update check, so that a held-back rebuild is remembered for
  // EndUpdate.
  PendingRebuilds |= PendingRebuild::Points;
  if (UpdateCount > 0) return;
  BuildPoints();
  // Clears every bit, not just Points, because the new list already carries current powers,
  // bandwidths and delays.
  PendingRebuilds = 0;
  NotifyChange(RangeChange::Points);
}

// Shared path of the settings that alter one field of the existing points. `pending` is the bit to
// remember during an update, `update` the refresh to run at once outside of one, and `flags` what
// is then reported.
void TStimulusRange::PointSettingChanged(bool used, unsigned char pending, void (TStimulusRange::*update)(),
                                         TRangeChangeFlags flags) {
  if (!used) return NotifyChange(RangeChange::Setting);
  PendingRebuilds |= pending;
  if (UpdateCount > 0) return;
  (this->*update)();
  // Only this setting's bit is cleared; a refresh still due for another field stays pending.
  PendingRebuilds &= static_cast<unsigned char>(~pending);
  NotifyChange(flags);
}

void TStimulusRange::PowerChanged(bool used) {
  PointSettingChanged(used, PendingRebuild::Powers, &TStimulusRange::UpdatePointPowers, RangeChange::Powers);
}

void TStimulusRange::IFBWChanged(bool used) {
  PointSettingChanged(used, PendingRebuild::IFBWs, &TStimulusRange::UpdatePointIFBWs, RangeChange::IFBWDelays);
}

void TStimulusRange::DelayChanged(bool used) {
  PointSettingChanged(used, PendingRebuild::Delays, &TStimulusRange::UpdatePointDelays, RangeChange::IFBWDelays);
}

void TStimulusRange::NotifyChange(TRangeChangeFlags flags) {
  if (UpdateCount == 0) return Changed(flags);
  // During an update the Immediate flags are still delivered at once; the rest are added together
  // and go out as one change from EndUpdate.
  const TRangeChangeFlags immediate = flags & RangeChange::Immediate;
  if (immediate != 0) Changed(immediate);
  CollectedFlags |= static_cast<TRangeChangeFlags>(flags & ~RangeChange::Immediate);
}

void TStimulusRange::Changed(TRangeChangeFlags flags) {
  if (OnChangeFlags) OnChangeFlags(this, flags);
  if (OnChange) OnChange(this);
  // The estimate walks all points, so it is renewed only for changes that carry a Recomputed flag.
  if (flags & RangeChange::Recomputed) SweepTime = EstimateSweepTime();
}

// Gives null when the child is not a stimulus point, and the loops over the children skip it.
TStimulusPoint* TStimulusRange::PointAt(int i) const { return dynamic_cast<TStimulusPoint*>(Child(i)); }

// Child i receives the planned value of point i, so the children must stand in plan order. Going
// through them in order also lets the segment lookup use its last result instead of searching.
void TStimulusRange::UpdatePointField(double TStimulusPoint::*field, double (TStimulusRange::*planned)(int) const) {
  for (int i = 0; i < Count(); ++i)
    if (TStimulusPoint* point = PointAt(i)) point->*field = (this->*planned)(i);
}

void TStimulusRange::UpdatePointPowers() {
  UpdatePointField(&TStimulusPoint::Power, &TStimulusRange::GetPointPower);
}

void TStimulusRange::UpdatePointIFBWs() {
  UpdatePointField(&TStimulusPoint::IFBW, &TStimulusRange::GetPointIFBW);
}

void TStimulusRange::UpdatePointDelays() {
  UpdatePointField(&TStimulusPoint::Delay, &TStimulusRange::GetPointDelay);
}

double TStimulusRange::EstimateSweepTime() const {
  const double pointTime = Device->PointTime;
  double total = 0;
  // Each point adds a share inversely proportional to its bandwidth, the device's time per point
  // and its own delay. At 1000 Hz the first share is 1.187 ms. The sum is in seconds.
  for (int i = 0; i < Count(); ++i)
    if (const TStimulusPoint* point = PointAt(i)) total += 1.187 / point->IFBW + pointTime + point->Delay;
  return total;
}

// --- Frequency and point setters ---------------------------------------------------------

void TStimulusRange::SetSweepType(TSweepType type) {
  if (type > TSweepType::Power || type == SweepType) return;
  SweepType = type;
  // The type decides where every frequency comes from, so the whole list is rebuilt whatever the
  // new type is.
  FrequencyChanged(true);
}

void TStimulusRange::SetPoints(int points) {
  // The device's maximum is applied last and therefore wins over the lower bound of 2.
  const int value = std::min(std::max(points, 2), Device->MaxPoints);
  if (value == Points) return;
  Points = value;
  // Segment sweeps take their count from the table, so there the new value is only stored.
  FrequencyChanged(!IsSegmentSweep());
}

void TStimulusRange::SetStartFrequency(double hz) {
  if (!std::isfinite(hz)) return;
  const double value = ClampTo(RoundToGrid(hz, 1), Device->MinFrequency, GetMaxFrequency());
  // Compared after rounding and clamping, so a request beyond a limit that is already set changes
  // nothing and sends no notice.
  if (std::fabs(FrequencyStart - value) <= 0.5) return;
  FrequencyStart = value;
  // The stop is pushed along so that it never falls below the start: with 1 to 3 GHz, a start of 5
  // GHz gives 5 to 5 GHz if the limit allows it.
  FrequencyStop = ClampTo(FrequencyStop, value, GetMaxFrequency());
  if (IsFrequencySweep()) CenterPriority = false;
  FrequencyChanged(IsFrequencySweep());
}

void TStimulusRange::SetStopFrequency(double hz) {
  if (!std::isfinite(hz)) return;
  const double value = ClampTo(RoundToGrid(hz, 1), Device->MinFrequency, GetMaxFrequency());
  if (std::fabs(FrequencyStop - value) <= 0.5) return;
  FrequencyStop = value;
  // The mirror case: a stop below the start pulls the start down with it.
  FrequencyStart = ClampTo(FrequencyStart, Device->MinFrequency, value);
  if (IsFrequencySweep()) CenterPriority = false;
  FrequencyChanged(IsFrequencySweep());
}

void TStimulusRange::SetCenterFrequency(double hz) {
  if (!std::isfinite(hz)) return;
  const double lo = Device->MinFrequency;
  const double hi = GetMaxFrequency();
  const double center = ClampTo(RoundToGrid(hz, 2), lo, hi);
  if (std::fabs(GetCenterFrequency() - center) <= 0.25) return;
  // The center is kept and the span gives way. With limits 0 and 10, center 8 and span 6, the room
  // above allows a span of 4, so the sweep runs from 6 to 10.
  const double span = std::max(0.0, std::min({GetFrequencySpan(), 2 * (center - lo), 2 * (hi - center)}));
  FrequencyStart = RoundToGrid(center - span / 2, 1);
  FrequencyStop = RoundToGrid(center + span / 2, 1);
  if (IsFrequencySweep()) CenterPriority = true;
  FrequencyChanged(IsFrequencySweep());
}

void TStimulusRange::SetFrequencySpan(double hz) {
  if (!std::isfinite(hz)) return;
  const double lo = Device->MinFrequency;
  const double hi = GetMaxFrequency();
  const double span = ClampTo(RoundToGrid(hz, 1), 0, hi - lo);
  if (std::fabs(GetFrequencySpan() - span) <= 0.5) return;
  // Here the span is kept and the center gives way. With limits 0 and 10, center 8 and span 6, the
  // center moves to 7 and the sweep runs from 4 to 10.
  const double center = ClampTo(GetCenterFrequency(), lo + span / 2, hi - span / 2);
  FrequencyStart = RoundToGrid(center - span / 2, 1);
  FrequencyStop = RoundToGrid(center + span / 2, 1);
  if (IsFrequencySweep()) CenterPriority = true;
  FrequencyChanged(IsFrequencySweep());
}

void TStimulusRange::SetFixedFrequency(double hz) {
  if (!std::isfinite(hz)) return;
  const double value = ClampTo(RoundToGrid(hz, 1), Device->MinFrequency, GetMaxFrequency());
  if (std::fabs(FixedFrequency - value) <= 0.5) return;
  FixedFrequency = value;
  // Every point of a power sweep sits at this frequency, so only there does the change rebuild the
  // list.
  FrequencyChanged(IsPowerSweep());
}

// --- Power, bandwidth and delay setters --------------------------------------------------

void TStimulusRange::SetPowerStart(double dbm) {
  if (!std::isfinite(dbm)) return;
  const double value = ClampTo(RoundToGrid(dbm, 20), Device->GetMinPower(), Device->MaxPower);
  if (SameValue(PowerStart, value)) return;
  PowerStart = value;
  PowerStop = std::min(Device->MaxPower, std::max(PowerStop, value));
  if (IsPowerSweep()) CenterPriority = false;
  // A power sweep keeps its point count and frequency here, so refreshing the powers is enough and
  // the list is not rebuilt.
  PowerChanged(IsPowerSweep());
}

void TStimulusRange::SetPowerStop(double dbm) {
  if (!std::isfinite(dbm)) return;
  const double value = ClampTo(RoundToGrid(dbm, 20), Device->GetMinPower(), Device->MaxPower);
  if (SameValue(PowerStop, value)) return;
  PowerStop = value;
  PowerStart = ClampTo(PowerStart, Device->GetMinPower(), value);
  if (IsPowerSweep()) CenterPriority = false;
  PowerChanged(IsPowerSweep());
}

void TStimulusRange::SetPowerCenter(double dbm) {
  if (!std::isfinite(dbm)) return;
  const double lo = Device->GetMinPower();
  const double hi = Device->MaxPower;
  const double center = ClampTo(RoundToGrid(dbm, 40), lo, hi);
  if (SameValue(GetPowerCenter(), center)) return;
  // As with the frequencies, the span shrinks to twice the distance to the nearer limit: center 5
  // dBm under a 10 dBm maximum leaves at most 10 dB.
  const double span = std::max(0.0, std::min({GetPowerSpan(), 2 * (center - lo), 2 * (hi - center)}));
  PowerStart = RoundToGrid(center - span / 2, 20);
  PowerStop = RoundToGrid(center + span / 2, 20);
  if (IsPowerSweep()) CenterPriority = true;
  PowerChanged(IsPowerSweep());
}

void TStimulusRange::SetPowerSpan(double db) {
  if (!std::isfinite(db)) return;
  const double lo = Device->GetMinPower();
  const double hi = Device->MaxPower;
  const double span = ClampTo(RoundToGrid(db, 20), 0, hi - lo);
  if (SameValue(GetPowerSpan(), span)) return;
  // The center moves just far enough for the requested span to fit between the power limits.
  const double center = ClampTo(GetPowerCenter(), lo + span / 2, hi - span / 2);
  PowerStart = RoundToGrid(center - span / 2, 20);
  PowerStop = RoundToGrid(center + span / 2, 20);
  if (IsPowerSweep()) CenterPriority = true;
  PowerChanged(IsPowerSweep());
}

void TStimulusRange::SetFixedPower(double dbm) {
  if (!std::isfinite(dbm)) return;
  const double value = ClampTo(RoundToGrid(dbm, 20), Device->GetMinPower(), Device->MaxPower);
  if (SameValue(FixedPower, value)) return;
  FixedPower = value;
  // Segment powers from the table hide the fixed power, so with ListPower on the change is stored
  // without touching the points.
  PowerChanged(IsFrequencySweep() || (IsSegmentSweep() && !ListPower));
}

void TStimulusRange::SetPowerSlope(double dbPerGHz) {
  if (!std::isfinite(dbPerGHz)) return;
  const double value = ClampTo(RoundToGrid(dbPerGHz, 10), -MaxPowerSlope, MaxPowerSlope);
  if (SameValue(PowerSlope, value)) return;
  PowerSlope = value;
  // Slope changes count as used in frequency and segment sweeps; in a power sweep they send only
  // the Setting notice.
  PowerChanged(IsFrequencySweep() || IsSegmentSweep());
}

void TStimulusRange::SetPowerSlopeEnable(bool enable) {
  if (PowerSlopeEnable == enable) return;
  PowerSlopeEnable = enable;
  PowerChanged(IsFrequencySweep() || IsSegmentSweep());
}

void TStimulusRange::SetIFBW(double hz) {
  if (!std::isfinite(hz)) return;
  const double value = RoundToNiceValue(ClampTo(hz, Device->MinIFBW, Device->MaxIFBW));
  if (SameValue(IFBW, value)) return;
  IFBW = value;
  // The common bandwidth reaches the points in every sweep except a segment sweep that lists its
  // own.
  IFBWChanged(!(IsSegmentSweep() && ListIFBW));
}

void TStimulusRange::SetDelay(double s) {
  if (!std::isfinite(s)) return;
  // Negative requests become 0 and long ones stop at MaxDelay.
  const double value = ClampTo(RoundToGrid(s, 200000), 0, MaxDelay);
  if (SameValue(Delay, value)) return;
  Delay = value;
  DelayChanged(!(IsSegmentSweep() && ListDelay));
}

void TStimulusRange::SetCenterPriority(bool value) {
  if (CenterPriority == value) return;
  CenterPriority = value;
  // The switch moves no point, so a Setting notice is enough and nothing is rebuilt.
  NotifyChange(RangeChange::Setting);
}
