/*
 * Computes figures from a trace's displayed data: extremes, statistics, flatness and filter
 * figures over a stretch of the axis, and the result lists of the search functions. The range
 * computations first check that the data and the scan range agree in length, then combine
 * interpolated values at the ends with the points between them. ExecuteFunction picks a search
 * function by the text in FunctionType. Each search function clears FunctionResults before it
 * works over the function domain or, when that is switched off, the whole axis.
 */
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/AsciiText.h"
#include "core/NumberText.h"
#include "engine/ranges/ScanRange.h"
#include "traces/Marker.h"
#include "traces/Trace.h"

// Looks at the real part only and gives 0 for an empty trace. A NaN in the first point stays the
// result, since no comparison with it is true, while a later NaN is passed over.
double TTrace::GetDataMax() const {
  if (DisplayData.empty()) return 0;
  double max = DisplayData.front().Re;
  for (const TComplex& v : DisplayData)
    if (v.Re > max) max = v.Re;
  return max;
}

double TTrace::GetDataMin() const {
  if (DisplayData.empty()) return 0;
  double min = DisplayData.front().Re;
  for (const TComplex& v : DisplayData)
    if (v.Re < min) min = v.Re;
  return min;
}

TComplex TTrace::GetDataMaxMagnitude() const {
  if (DisplayData.empty()) return {};
  const TComplex* max = &DisplayData.front();
  double largest = max->Abs();
  for (const TComplex& v : DisplayData) {
    const double magnitude = v.Abs();
    // The strict comparison keeps the first of several equally large points.
    if (magnitude > largest) {
      largest = magnitude;
      max = &v;
    }
  }
  return *max;
}

// Assigns the fields directly, so unlike the setters below it does not notify the channel.
void TTrace::CopyFunctionDomain(const TTrace& source) {
  FunctionDomainStart = source.FunctionDomainStart;
  FunctionDomainStop = source.FunctionDomainStop;
  FunctionDomainState = source.FunctionDomainState;
}

namespace {
// Interpolation needs two points, and point indices fit the stimulus values only while the data
// and the range have the same length.
bool Covered(const TTrace& trace) {
  const std::size_t n = trace.DisplayData.size();
  return n >= 2 && trace.Range && n == static_cast<std::size_t>(trace.Range->GetPointCount());
}

double PointValue(const TTrace& trace, int i) { return trace.GetPointReadout(i).Re; }
double ValueAt(const TTrace& trace, double x) { return trace.GetDataReadoutAt(x).Re; }

// The points inside [start, stop]: a point lying exactly at the stop counts.
struct TPointSpan {
  int First, End;
};
TPointSpan PointsOf(const TTrace& trace, double start, double stop) {
  // The nudge scales with stop because a fixed 1e-15 would be lost in rounding: near 1e9
  // neighbouring doubles lie about 1.2e-7 apart, while the scaled nudge is 1e-6. End is exclusive.
  return {trace.FindPointIndex(start), trace.FindPointIndex(stop + std::abs(stop) * 1e-15)};
}

// The extremes of the values at both ends and of the points inside.
void Extremes(const TTrace& trace, double start, double stop, double& low, double& high) {
  // Starting from the ends gives both outputs a value even when no point lies inside.
  low = std::min(ValueAt(trace, start), ValueAt(trace, stop));
  high = std::max(ValueAt(trace, start), ValueAt(trace, stop));
  const TPointSpan span = PointsOf(trace, start, stop);
  for (int i = span.First; i < span.End; ++i) {
    const double v = PointValue(trace, i);
    low = std::min(low, v);
    high = std::max(high, v);
  }
}

constexpr double StepFraction = 0.000001;

// Checked before a stored int is cast to TMarkerPolarity, because the setters accept any number.
bool IsPolarityCode(int code) { return code >= 0 && code <= 2; }

}  // namespace

bool TTrace::GetStatistics(double start, double stop, double& mean, double& deviation, double& peakToPeak) const {
  mean = deviation = peakToPeak = 0;
  if (!Covered(*this) || !IntersectRange(start, stop, AxisStart, AxisStop)) return false;
  const double vs = ValueAt(*this, start), ve = ValueAt(*this, stop);
  const TPointSpan span = PointsOf(*this, start, stop);
  // With no point inside, the two ends are the only samples, and the n - 1 divisor of the
  // deviation is 1. Ends of 1 and 3 give mean 2, peak-to-peak 2 and deviation sqrt(2).
  if (span.First >= span.End) {
    mean = (vs + ve) / 2;
    peakToPeak = std::abs(ve - vs);
    deviation = std::sqrt((vs - mean) * (vs - mean) + (ve - mean) * (ve - mean));
    return true;
  }
  // The range's first and last points share a sample with the interpolated ends.
  std::vector<double> samples{(vs + PointValue(*this, span.First)) / 2, (ve + PointValue(*this, span.End - 1)) / 2};
  // The first and last points are already blended in. With First 3 and End 7 this adds points 4
  // and 5, four samples in all; a single inside point is blended with both ends and adds nothing
  // here.
  for (int i = span.First + 1; i < span.End - 1; ++i) samples.push_back(PointValue(*this, i));
  double sum = 0;
  for (double v : samples) sum += v;
  mean = sum / static_cast<double>(samples.size());
  double squares = 0;
  for (double v : samples) squares += (v - mean) * (v - mean);
  // There are at least two samples, so the divisor is never zero.
  deviation = std::sqrt(squares / static_cast<double>(samples.size() - 1));
  double low = 0, high = 0;
  // Taken from the unblended values, since averaging would shrink a peak: an end of 0 beside a
  // point of 10 makes a sample of 5.
  Extremes(*this, start, stop, low, high);
  peakToPeak = high - low;
  return true;
}

bool TTrace::GetFlatness(double start, double stop, double& gain, double& slope, double& flatness) const {
  gain = slope = flatness = 0;
  if (!Covered(*this) || !IntersectRange(start, stop, AxisStart, AxisStop)) return false;
  gain = ValueAt(*this, start);
  // This is the whole rise from start to stop, not a rise per unit; the loop below divides it by
  // the width.
  slope = ValueAt(*this, stop) - gain;
  // A range of no width has no line through its ends: it is flat by definition.
  if (stop == start) return true;
  double low = 0, high = 0;
  const TPointSpan span = PointsOf(*this, start, stop);
  for (int i = span.First; i < span.End; ++i) {
    // Distance from the straight line through both ends. With gain 2 and slope 4 over 0..10, a
    // value of 5 at 5 lies 1 above the line. The ends themselves deviate by 0, which is why low
    // and high start there.
    const double d = PointValue(*this, i) - (gain + (GetPointStimulus(i) - start) * slope / (stop - start));
    low = std::min(low, d);
    high = std::max(high, d);
  }
  flatness = high - low;
  return true;
}

bool TTrace::GetRFFilterStats(double passStart, double passStop, bool stopband, double stopStart, double stopStop,
                              double& loss, double& peakToPeak, double& rejection) const {
  loss = peakToPeak = rejection = 0;
  if (!Covered(*this) || !IntersectRange(passStart, passStop, AxisStart, AxisStop)) return false;
  if (stopband && (std::isnan(stopStart) || std::isnan(stopStop))) return false;
  double low = 0, high = 0;
  Extremes(*this, passStart, passStop, low, high);
  loss = low;
  peakToPeak = high - low;
  if (stopband) {
    // Not clipped to the axis: ends beyond it read the extrapolated trace.
    double stopLow = 0, stopHigh = 0;
    Extremes(*this, stopStart, stopStop, stopLow, stopHigh);
    // A passband low of -1 and a stopband high of -40 give a rejection of -39.
    rejection = stopHigh - loss;
  }
  return true;
}

namespace {
// The search function's settings change what the channel shows, not the trace's data: a
// value that differs from the stored one (doubles by SameValue) is stored and the channel
// told.
template <class T>
void StoreFunctionSetting(TTrace& trace, T& field, const T& value) {
  if constexpr (std::is_same_v<T, double>) {
    if (SameValue(value, field)) return;
  } else {
    if (value == field) return;
  }
  // Stored before the notification, so a channel that reads the setting back sees the new value.
  field = value;
  trace.NotifyChannel(&trace);
}
}  // namespace

void TTrace::SetFunctionDomainStart(double x) { StoreFunctionSetting(*this, FunctionDomainStart, x); }

void TTrace::SetFunctionDomainStop(double x) { StoreFunctionSetting(*this, FunctionDomainStop, x); }

void TTrace::SetFunctionDomainState(bool on) { StoreFunctionSetting(*this, FunctionDomainState, on); }

void TTrace::SetFunctionPeakExcursion(double x) { StoreFunctionSetting(*this, FunctionPeakExcursion, x); }

void TTrace::SetFunctionPeakPolarity(int polarity) { StoreFunctionSetting(*this, FunctionPeakPolarity, polarity); }

void TTrace::SetFunctionTarget(double x) { StoreFunctionSetting(*this, FunctionTarget, x); }

void TTrace::SetFunctionTargetTransition(int transition) {
  StoreFunctionSetting(*this, FunctionTargetTransition, transition);
}

void TTrace::SetFunctionType(const std::string& type) { StoreFunctionSetting(*this, FunctionType, type); }

namespace {
struct TDomain {
  double Start, Stop;
};
TDomain DomainOf(const TTrace& trace) {
  if (trace.FunctionDomainState) return {trace.FunctionDomainStart, trace.FunctionDomainStop};
  return {trace.AxisStart, trace.AxisStop};
}
}  // namespace

void TTrace::ExecuteFunction() {
  using TRun = void (TTrace::*)();
  static constexpr std::pair<std::string_view, TRun> functions[] = {
      {"PTP", &TTrace::FunctionPTP},   {"STDEV", &TTrace::FunctionSTDEV}, {"MEAN", &TTrace::FunctionMEAN},
      {"MAX", &TTrace::FunctionMAX},   {"MIN", &TTrace::FunctionMIN},     {"PEAK", &TTrace::FunctionPEAK},
      {"APE", &TTrace::FunctionAPE},   {"ATAR", &TTrace::FunctionATAR},
  };
  // No keyword begins another, so the table's order does not matter. A text that matches none runs
  // nothing and leaves FunctionResults as it was.
  for (const auto& [keyword, run] : functions) {
    if (StartsWithIgnoringCase(FunctionType, keyword)) {
      (this->*run)();
      return;
    }
  }
}

namespace {
struct TStatistics {
  double Mean = 0, Deviation = 0, PeakToPeak = 0;
};

// One statistic of the function's domain as the only result (X 0); none when the domain
// gives no statistics.
void StatisticResult(TTrace& trace, double TStatistics::*pick) {
  // Cleared first, so a domain without statistics leaves an empty list rather than the previous
  // result.
  trace.FunctionResults.clear();
  const TDomain d = DomainOf(trace);
  TStatistics s;
  if (trace.GetStatistics(d.Start, d.Stop, s.Mean, s.Deviation, s.PeakToPeak))
    trace.FunctionResults.emplace_back(s.*pick, 0);
}

// The domain's maximum or minimum as the only result (value, X); none when there is none.
void ExtremeResult(TTrace& trace, bool maximum) {
  trace.FunctionResults.clear();
  const TDomain d = DomainOf(trace);
  double x = 0, value = 0;
  if (trace.SearchMaxMin(maximum, x, d.Start, d.Stop, value)) trace.FunctionResults.emplace_back(value, x);
}
}  // namespace

void TTrace::FunctionPTP() { StatisticResult(*this, &TStatistics::PeakToPeak); }
void TTrace::FunctionSTDEV() { StatisticResult(*this, &TStatistics::Deviation); }
void TTrace::FunctionMEAN() { StatisticResult(*this, &TStatistics::Mean); }
void TTrace::FunctionMAX() { ExtremeResult(*this, true); }
void TTrace::FunctionMIN() { ExtremeResult(*this, false); }

void TTrace::FunctionAPE() {
  FunctionResults.clear();
  if (!IsPolarityCode(FunctionPeakPolarity)) return;
  const TDomain d = DomainOf(*this);
  const double excursion = FunctionPeakExcursion;
  const auto polarity = static_cast<TMarkerPolarity>(FunctionPeakPolarity);
  auto append = [&](int k) {
    FunctionResults.emplace_back(DisplayData[static_cast<std::size_t>(k)].Re, GetPointStimulus(k));
  };
  // Each found peak lies right of the previous one; a search that does not move on ends
  // the list rather than repeating it.
  int last = -1;
  if (polarity != TMarkerPolarity::Both) {
    const bool maxima = polarity == TMarkerPolarity::Pos;
    double f = 0;
    int k = 0;
    // The search starts at f and moves it to the peak it finds. Starting last at -1 lets point 0
    // count as a peak.
    while (FindPeakRight(maxima, d.Start, d.Stop, f, excursion, k) && k > last) {
      append(k);
      last = k;
      // Steps just past the peak so that the next search does not find it again.
      f += StepFraction;
    }
    return;
  }
  double fromMax = 0, fromMin = 0;
  for (;;) {
    int kMax = 0, kMin = 0;
    const bool foundMax = FindPeakRight(true, d.Start, d.Stop, fromMax, excursion, kMax);
    const bool foundMin = FindPeakRight(false, d.Start, d.Stop, fromMin, excursion, kMin);
    if (!foundMax && !foundMin) break;
    // Takes whichever peak comes first along the axis; on a tie the minimum wins.
    const bool takeMin = foundMin && (!foundMax || fromMin <= fromMax);
    const int k = takeMin ? kMin : kMax;
    if (k <= last) break;
    append(k);
    last = k;
    // Both searches restart just after the peak taken, so the farther one is found again next
    // round. With a maximum at 0.2 and a minimum at 0.3, the maximum is listed first and the
    // minimum follows.
    fromMax = fromMin = (takeMin ? fromMin : fromMax) + StepFraction;
  }
}

void TTrace::FunctionPEAK() {
  FunctionAPE();
  if (FunctionResults.empty()) return;
  // The sign turns the search for the lowest peak into one for the highest: for Neg, peaks of -3
  // and -8 compare as 3 and 8, and -8 wins. Pos and Both take the highest value.
  const double s = FunctionPeakPolarity == static_cast<int>(TMarkerPolarity::Neg) ? -1 : 1;
  TComplex best = FunctionResults.front();
  for (const TComplex& r : FunctionResults)
    if (s * r.Re > s * best.Re) best = r;
  // best is a copy, so it survives the replacement of the list it came from.
  FunctionResults.assign(1, best);
}

void TTrace::FunctionATAR() {
  FunctionResults.clear();
  if (!IsPolarityCode(FunctionTargetTransition)) return;
  const TDomain d = DomainOf(*this);
  const auto transition = static_cast<TMarkerPolarity>(FunctionTargetTransition);
  // A millionth of the axis width: an axis of 0..1000 steps by 0.001.
  const double step = (AxisStop - AxisStart) * StepFraction;
  double x = d.Start;
  while (FindTargetRight(transition, x, d.Start, d.Stop, FunctionTarget)) {
    FunctionResults.emplace_back(FunctionTarget, x);
    // On an axis of no width the step is nothing: one crossing is all there is.
    const double next = x + step;
    // Also ends the loop when the step is too small to change x in rounding, which would otherwise
    // find the same crossing forever.
    if (!(next > x)) break;
    x = next;
  }
}
