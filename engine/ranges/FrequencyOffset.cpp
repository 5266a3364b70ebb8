// Frequency-offset mode: each port works at its own frequency, derived from the sweep
// frequency by a multiplier, a divider and an offset; and the automatic adjustment that
// finds the offset at which the converted signal peaks.

#include <algorithm>
#include <cmath>

#include "engine/link/Device.h"
#include "engine/ranges/RawScanRange.h"
#include "engine/sweep/SweepGrid.h"
#include "platform/base/Clock.h"

namespace {

constexpr int MaxMultiplier = 1000;
constexpr int MaxDivider = 1000;
constexpr double MaxAdjValue = 500000;  // Hz
constexpr int AdjustPoints = 33;
constexpr double AdjustStartIFBW = 30000;  // Hz
// IF bandwidth of the fine steps, by step; never below the operator's own.
constexpr double IFBWLadder[] = {30000, 3000, 300, 30};
constexpr int MaxFineSteps = 4;
// At most this many points on either side of the peak enter the fit.
constexpr int FitBefore = 6;
constexpr int FitAfter = 7;
constexpr int MinFitPoints = 4;

}  // namespace

// --- Setters and getters ------------------------------------------------------------------

void TRawScanRange::SetFOMState(bool value) {
  if (FOMState == value) return;
  FOMState = value;
  FrequencyChanged(true);
}

void TRawScanRange::SetFOMOffset(int port, double hz) {
  if (!ValidPort(port) || !std::isfinite(hz)) return;
  const double limit = GetMaxFrequency() - Device->MinFrequency;
  const double value = ClampTo(RoundToGrid(hz, 1), -limit, limit);
  if (std::fabs(FOMOffset[port] - value) <= 0.5) return;
  FOMOffset[port] = value;
  FrequencyChanged(FOMState);
  SelectAdjustPort();
}

void TRawScanRange::SetFOMMultiplier(int port, int value) {
  if (!ValidPort(port)) return;
  value = std::clamp(value, -MaxMultiplier, MaxMultiplier);
  if (FOMMultiplier[port] == value) return;
  FOMMultiplier[port] = value;
  FrequencyChanged(FOMState);
  SelectAdjustPort();
}

void TRawScanRange::SetFOMDivider(int port, int value) {
  if (!ValidPort(port)) return;
  value = std::clamp(value, 1, MaxDivider);
  if (FOMDivider[port] == value) return;
  FOMDivider[port] = value;
  FrequencyChanged(FOMState);
  SelectAdjustPort();
}

void TRawScanRange::SetFOMAdjust(bool value) {
  if (FOMAdjust == value) return;
  FOMAdjust = value;
  FrequencyChanged(FOMState);
}

void TRawScanRange::SetFOMAdjPort(int value) {
  if (value < 0) value = 1;
  if (value > 1) value = 0;
  if (FOMAdjPort == value) return;
  FOMAdjPort = value;
  FrequencyChanged(FOMState && AdjustValueInUse());
}

void TRawScanRange::SetFOMAdjValue(int port, double hz) {
  if (!ValidPort(port) || !std::isfinite(hz)) return;
  const double value = ClampTo(RoundToGrid(hz, 1), -MaxAdjValue, MaxAdjValue);
  if (std::fabs(FOMAdjValue[port] - value) <= 0.5) return;
  FOMAdjValue[port] = value;
  FrequencyChanged(FOMState && AdjustValueInUse());
}

void TRawScanRange::SetFOMAdjContinuous(bool value) {
  if (FOMAdjContinuos == value) return;
  FOMAdjContinuos = value;
  NotifyChange(RangeChange::Setting);
}

void TRawScanRange::SetFOMAdjPeriod(int value) {
  const auto code = static_cast<std::uint8_t>(value & 0xFF);
  if (FOMAdjPeriod == code) return;
  FOMAdjPeriod = code;
  NotifyChange(RangeChange::Setting);
}

double TRawScanRange::GetFOMOffset(int port) const { return ValidPort(port) ? FOMOffset[port] : 0.0; }
int TRawScanRange::GetFOMMultiplier(int port) const { return ValidPort(port) ? FOMMultiplier[port] : 1; }
int TRawScanRange::GetFOMDivider(int port) const { return ValidPort(port) ? FOMDivider[port] : 1; }
double TRawScanRange::GetFOMAdjValue(int port) const { return ValidPort(port) ? FOMAdjValue[port] : 0.0; }

std::int64_t TRawScanRange::AdjustPeriodMs(std::uint8_t code) {
  switch (code) {
    case 0: return 3000;
    case 2: return 30000;
    case 3: return 100000;
    default: return 10000;
  }
}

void TRawScanRange::SelectAdjustPort() {
  // A running adjustment changes the other port's conversion itself; it must keep the
  // port it adjusts.
  if (FOMAdjust || Adjusting || FOMAdjValue[0] != 0 || FOMAdjValue[1] != 0) return;
  auto converted = [this](int p) { return FOMMultiplier[p] != 1 || FOMDivider[p] != 1 || FOMOffset[p] != 0; };
  const bool first = converted(0);
  const bool second = converted(1);
  if (first != second) SetFOMAdjPort(first ? 0 : 1);
}

// --- Port frequencies ---------------------------------------------------------------------

double TRawScanRange::GetEffectiveOffset(int port) const {
  if (!ValidPort(port)) return 0;
  // The value being found takes part while the adjustment runs, so that its steps
  // converge whether or not the value is in use otherwise.
  if (port == FOMAdjPort && AdjustValueInUse()) return FOMOffset[port] + FOMAdjValue[port];
  return FOMOffset[port];
}

double TRawScanRange::GetPortFrequency(int port, double f) const {
  if (!ValidPort(port)) return f;
  return FOMMultiplier[port] * f / FOMDivider[port] + GetEffectiveOffset(port);
}

double TRawScanRange::GetPortFrequencyNoAdjust(int port, double f) const {
  if (!ValidPort(port)) return f;
  return FOMMultiplier[port] * f / FOMDivider[port] + FOMOffset[port];
}

bool TRawScanRange::IsPortStartInRange(int port) const {
  return IsFrequencyInRange(GetPortFrequency(port, GetStartFrequency()));
}

bool TRawScanRange::IsPortStopInRange(int port) const {
  return IsFrequencyInRange(GetPortFrequency(port, GetStopFrequency()));
}

double TRawScanRange::GetPortStartFrequency(int port) const {
  return ClampFrequency(GetPortFrequency(port, GetStartFrequency()));
}

double TRawScanRange::GetPortStopFrequency(int port) const {
  return ClampFrequency(GetPortFrequency(port, GetStopFrequency()));
}

double TRawScanRange::GetPortStartFrequencyNoAdjust(int port) const {
  return ClampFrequency(GetPortFrequencyNoAdjust(port, GetStartFrequency()));
}

double TRawScanRange::GetPortStopFrequencyNoAdjust(int port) const {
  return ClampFrequency(GetPortFrequencyNoAdjust(port, GetStopFrequency()));
}

double TRawScanRange::GetPortPointFrequency(int port, int point) const {
  return ClampFrequency(GetPortFrequency(port, GetPointFrequency(point)));
}

// --- The adjustment ---------------------------------------------------------------------

void TRawScanRange::CheckFOMAdjust() {
  if (Adjusting) {
    FOMAdjustStep();
    return;
  }
  if (!(FOMState && FOMAdjust && FOMAdjContinuos)) return;
  const std::int64_t now = MonotonicClock().NowMs();
  if (now - LastAdjustTime >= AdjustPeriodMs(FOMAdjPeriod)) {
    StartFOMAdjust();
    LastAdjustTime = now;
  }
}

void TRawScanRange::StartFOMAdjust() {
  if (!FOMState || Adjusting || !(MeasureMask & Measure::Transmission)) return;
  NotifyChange(RangeChange::AdjustStart);
  SavedIFBW = IFBW;
  AdjustStep = 0;
  SavedMeasureMask = MeasureMask;
  // Only the receiver that sees the converted signal is measured.
  SetMeasureMask((MeasureMask & (Measure::S12 | Measure::A2)) ? Measure::A2 : Measure::B1);
  BeginUpdate();
  SetSweepType(TSweepType::Linear);
  SetPoints(AdjustPoints);
  SetIFBW(AdjustStartIFBW);
  // The other port stays where it was at the centre of the sweep.
  const int other = 1 - FOMAdjPort;
  const double fixed = GetPortPointFrequency(other, Points / 2);
  SetFOMMultiplier(other, 0);
  SetFOMDivider(other, 1);
  SetFOMOffset(other, fixed);
  SetFrequencySpan((Points - 1) * IFBW);
  SetFOMAdjValue(FOMAdjPort, 0);
  EndUpdate();
  RestartAveraging();
  RequestRestart();
}

void TRawScanRange::FOMAdjustStep() {
  const int port = FOMAdjPort;
  const double value = FOMAdjValue[port];
  const double centre = GetCenterFrequency();
  if (AdjustStep == 0) {
    int index = 0;
    const double peak = FindPeak(index);
    SetFOMAdjValue(port, peak - centre + value);
    SetFrequencySpan(2 * IFBW);
    ++AdjustStep;
    RequestRestart();
    return;
  }
  SetFOMAdjValue(port, FindPeakCentre() - centre + value);
  if (AdjustStep < MaxFineSteps && IFBW > SavedIFBW) {
    SetIFBW(std::max(IFBWLadder[AdjustStep], SavedIFBW));
    SetFrequencySpan(2 * IFBW);
    ++AdjustStep;
    RequestRestart();
    return;
  }
  SetMeasureMask(SavedMeasureMask);
  NotifyChange(RangeChange::AdjustDone);
}

double TRawScanRange::PeakMagnitude(const TRawScanPoint& point) const {
  return (MeasureMask & Measure::A2) ? point.A[1] : point.B[0];
}

double TRawScanRange::FindPeak(int& index) const {
  const int n = std::min(Points, Count());
  index = 0;
  const TRawScanPoint* best = RawPoint(0);
  if (!best || n <= 0) return GetCenterFrequency();
  double bestMagnitude = PeakMagnitude(*best);
  for (int i = 1; i < n; ++i) {
    const TRawScanPoint* p = RawPoint(i);
    const double magnitude = PeakMagnitude(*p);
    if (magnitude > bestMagnitude) {
      bestMagnitude = magnitude;
      best = p;
      index = i;
    }
  }
  return best->Frequency;
}

double TRawScanRange::FindPeakCentre() const {
  int k = 0;
  const double peak = FindPeak(k);
  const int n = std::min(Points, Count());
  const int lo = std::max(k - FitBefore, 0);
  const int hi = std::min(k + FitAfter, n) - 1;
  if (hi - lo + 1 < MinFitPoints) return peak;

  // x in units of the window's half width keeps the sums of x^4 well scaled; y relative to
  // the peak makes a flat window fit exactly zero curvature.
  const double peakMagnitude = PeakMagnitude(*RawPoint(k));
  const double scale = std::max(std::fabs(RawPoint(lo)->Frequency - peak), std::fabs(RawPoint(hi)->Frequency - peak));
  if (!(scale > 0)) return peak;
  double s0 = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0, sy = 0, sxy = 0, sx2y = 0;
  for (int i = lo; i <= hi; ++i) {
    const TRawScanPoint* p = RawPoint(i);
    const double x = (p->Frequency - peak) / scale;
    const double y = PeakMagnitude(*p) - peakMagnitude;
    const double x2 = x * x;
    s0 += 1;
    s1 += x;
    s2 += x2;
    s3 += x2 * x;
    s4 += x2 * x2;
    sy += y;
    sxy += x * y;
    sx2y += x2 * y;
  }
  // Normal equations of y = a x^2 + b x + c:
  //   | s4 s3 s2 | |a|   |sx2y|
  //   | s3 s2 s1 | |b| = |sxy |
  //   | s2 s1 s0 | |c|   |sy  |
  auto det3 = [](double a11, double a12, double a13, double a21, double a22, double a23, double a31, double a32,
                 double a33) {
    return a11 * (a22 * a33 - a23 * a32) - a12 * (a21 * a33 - a23 * a31) + a13 * (a21 * a32 - a22 * a31);
  };
  const double d = det3(s4, s3, s2, s3, s2, s1, s2, s1, s0);
  const double da = det3(sx2y, s3, s2, sxy, s2, s1, sy, s1, s0);
  const double db = det3(s4, sx2y, s2, s3, sxy, s1, s2, sy, s0);
  if (d == 0) return peak;
  const double a = da / d;
  const double b = db / d;
  // Only a maximum is a centre: a flat or hollow fit keeps the peak found.
  if (!(a < 0)) return peak;
  const double vertex = peak - b / (2 * a) * scale;
  return std::isfinite(vertex) ? vertex : peak;
}
