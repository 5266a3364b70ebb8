// The marker searches: extremes, peaks, target crossings, bandwidth and notch. Every
// search reads the first readout number of the displayed points and fails rather than
// read past the data when the data do not cover the range's points.

#include <algorithm>
#include <cmath>

#include "core/NumberText.h"
#include "engine/ranges/ScanRange.h"
#include "traces/Marker.h"
#include "traces/Trace.h"

namespace {
// Keeps a repeated left or right search off the point it stands on.
constexpr double StepFraction = 0.000001;

// Between a plan change and the next recalculation the display data may be shorter than
// the range; then there is nothing to search.
bool Searchable(const TTrace& trace) {
  const std::size_t n = trace.DisplayData.size();
  return n >= 2 && trace.Range && n == static_cast<std::size_t>(trace.Range->GetPointCount());
}

// Narrows lo and hi in place to the part that lies on the axis. The searches pass their own
// by-value copies, so their callers' limits stay as they were.
bool Clip(const TTrace& trace, double& lo, double& hi) {
  return Searchable(trace) && IntersectRange(lo, hi, trace.AxisStart, trace.AxisStop);
}

double PointValue(const TTrace& trace, int i) { return trace.GetPointReadout(i).Re; }
double ValueAt(const TTrace& trace, double x) { return trace.GetDataReadoutAt(x).Re; }

// The point whose X lies nearest to x.
int NearestPoint(const TTrace& trace, double x) {
  const int n = static_cast<int>(trace.DisplayData.size());
  // FindPointIndex gives the first point at or above x, or n past the end, so the result is
  // clamped and then compared with its left neighbour. With points at 10 and 20, x = 14 starts at
  // index 1 and returns 0, as 4 is less than 6; the tie at 15 stays with index 1.
  const int i = std::clamp(trace.FindPointIndex(x), 0, n - 1);
  if (i > 0 && std::abs(x - trace.GetPointStimulus(i - 1)) < std::abs(trace.GetPointStimulus(i) - x)) return i - 1;
  return i;
}

bool Rises(TMarkerPolarity transition) {
  return transition == TMarkerPolarity::Pos || transition == TMarkerPolarity::Both;
}
bool Falls(TMarkerPolarity transition) {
  return transition == TMarkerPolarity::Neg || transition == TMarkerPolarity::Both;
}
bool KnownPolarity(TMarkerPolarity polarity) { return Rises(polarity) || Falls(polarity); }

// The crossing of the target on the straight line between two samples.
double Crossing(double xa, double va, double xb, double vb, double target) {
  // Equal values would divide by zero, so the middle stands for the crossing. Otherwise the step
  // is proportional: from -3 at X 10 to 1 at X 20, target -1 gives 10 + 2 / 4 * 10 = 15.
  if (SameValue(vb, va)) return (xa + xb) / 2;
  return xa + (target - va) / (vb - va) * (xb - xa);
}

// The nearer of two results by axis fraction; `second` wins ties.
bool PickNearer(bool foundFirst, double first, bool foundSecond, double second, double start, double& fraction) {
  if (foundFirst && foundSecond)
    fraction = std::abs(first - start) < std::abs(second - start) ? first : second;
  else if (foundFirst)
    fraction = first;
  else if (foundSecond)
    fraction = second;
  return foundFirst || foundSecond;
}
}  // namespace

bool TTrace::SearchMaxMin(bool max, double& x, double lo, double hi, double& value) const {
  if (!Clip(*this, lo, hi)) return false;
  // The sign turns a search for the minimum into one for the maximum of the negated values, so one
  // comparison serves both.
  const double s = max ? 1 : -1;
  double bestX = lo, best = ValueAt(*this, lo);
  // Either end may fall between points, so both are read by interpolation and compete with the
  // samples. The comparison is strict: among equal values lo wins, then hi, then the leftmost
  // point.
  if (const double v = ValueAt(*this, hi); s * v > s * best) {
    bestX = hi;
    best = v;
  }
  const int end = FindPointIndex(hi);
  for (int i = FindPointIndex(lo); i < end; ++i) {
    if (const double v = PointValue(*this, i); s * v > s * best) {
      bestX = GetPointStimulus(i);
      best = v;
    }
  }
  x = bestX;
  value = best;
  return true;
}

bool TTrace::SearchMaxMinFraction(bool max, double& fraction, double lo, double hi) const {
  double x = 0, value = 0;
  if (!SearchMaxMin(max, x, lo, hi, value)) return false;
  fraction = AxisValueToFraction(x);
  return true;
}

// Walks right until the values, multiplied by s, have risen and then fall; s = 1 seeks a maximum,
// -1 a minimum. Values 0, 2, 5, 3 from start 1 give index 2, and a flat top gives its last point.
// Without an extreme the walk ends at n - 1, which FindPeakRight takes as nothing found.
int TTrace::SeekExtremumRight(int start, int s) const {
  const int n = static_cast<int>(DisplayData.size());
  auto u = [&](int i) { return s * PointValue(*this, i); };
  int i = std::clamp(start, 1, n - 1);
  bool rising = u(i) > u(i - 1);
  for (; i < n - 1; ++i) {
    if (rising && u(i) > u(i + 1)) break;
    if (!rising && u(i + 1) > u(i)) rising = true;
  }
  return i;
}

// The mirror image: a flat top gives its first point, and index 0 means to FindPeakLeft that no
// extreme was met.
int TTrace::SeekExtremumLeft(int start, int s) const {
  const int n = static_cast<int>(DisplayData.size());
  auto u = [&](int i) { return s * PointValue(*this, i); };
  int i = std::clamp(start, 0, n - 2);
  bool rising = u(i) > u(i + 1);
  for (; i > 0; --i) {
    if (rising && u(i) > u(i - 1)) break;
    if (!rising && u(i - 1) > u(i)) rising = true;
  }
  return i;
}

namespace {
// A local extreme standing out by more than the excursion from the nearest opposite
// extremes on both sides, wherever in the data they lie.
template <class Trace, class SeekLeft, class SeekRight>
bool IsPeak(const Trace& trace, int k, int s, double excursion, SeekLeft seekLeft, SeekRight seekRight) {
  // The callers keep k off both ends of the data, so k - 1 and k + 1 exist. Seeking with -s finds
  // the opposite extremes, or the end of the data where there is none. A maximum of 5 between
  // minima of 1 and 4 fails an excursion of 3: the drop of 4 exceeds it, the drop of 1 does not.
  const double v = PointValue(trace, k);
  const int left = seekLeft(k - 1, -s);
  const int right = seekRight(k + 1, -s);
  return std::abs(v - PointValue(trace, left)) > excursion && std::abs(v - PointValue(trace, right)) > excursion;
}
}  // namespace

bool TTrace::FindPeakRight(bool maxima, double lo, double hi, double& fraction, double excursion, int& index) const {
  // NaN has to be refused explicitly, since comparisons let it through: std::max(lo, NaN) gives
  // lo, and the search would start from there.
  if (std::isnan(fraction) || std::isnan(excursion) || !Clip(*this, lo, hi)) return false;
  const int s = maxima ? 1 : -1;
  const int n = static_cast<int>(DisplayData.size());
  auto left = [this](int i, int t) { return SeekExtremumLeft(i, t); };
  auto right = [this](int i, int t) { return SeekExtremumRight(i, t); };
  int k = SeekExtremumRight(FindPointIndex(std::max(lo, AxisFractionToValue(fraction))), s);
  // The first point at or above hi, at most the last one, is a bound that is not reported itself,
  // so a k that is tested has a neighbour on both sides.
  const int limit = std::min(n - 1, FindPointIndex(hi));
  while (k < limit) {
    if (IsPeak(*this, k, s, excursion, left, right)) {
      index = k;
      fraction = AxisValueToFraction(GetPointStimulus(k));
      return true;
    }
    k = SeekExtremumRight(k + 1, s);
  }
  return false;
}

bool TTrace::FindPeakLeft(bool maxima, double lo, double hi, double& fraction, double excursion, int& index) const {
  if (std::isnan(fraction) || std::isnan(excursion) || !Clip(*this, lo, hi)) return false;
  const int s = maxima ? 1 : -1;
  auto left = [this](int i, int t) { return SeekExtremumLeft(i, t); };
  auto right = [this](int i, int t) { return SeekExtremumRight(i, t); };
  // The - 1 goes to the last point below the start, so a marker exactly on a peak does not find it
  // again. The seek clamps a start of -1 to 0.
  int k = SeekExtremumLeft(FindPointIndex(std::min(AxisFractionToValue(fraction), hi)) - 1, s);
  const int limit = FindPointIndex(lo);
  while (k > limit) {
    if (IsPeak(*this, k, s, excursion, left, right)) {
      index = k;
      fraction = AxisValueToFraction(GetPointStimulus(k));
      return true;
    }
    k = SeekExtremumLeft(k - 1, s);
  }
  return false;
}

namespace {
using TFindPeak = bool (TTrace::*)(bool, double, double, double&, double, int&) const;

// The peak, the valley or, when the polarity asks for both, the nearer of them that `find`
// reaches from the marker's place in its own direction.
bool SearchPeakOneWay(const TTrace& trace, TFindPeak find, const TMarker& marker, double lo, double hi,
                      double& fraction) {
  if (!KnownPolarity(marker.PeakPolarity)) return false;
  const double start = fraction;
  // Each search moves its own copy of the start, so a peak that is found does not shift the search
  // for the valley.
  double peak = start, valley = start;
  int index = 0;
  const bool foundPeak = Rises(marker.PeakPolarity) && (trace.*find)(true, lo, hi, peak, marker.PeakExcursion, index);
  const bool foundValley =
      Falls(marker.PeakPolarity) && (trace.*find)(false, lo, hi, valley, marker.PeakExcursion, index);
  return PickNearer(foundPeak, peak, foundValley, valley, start, fraction);
}
}  // namespace

bool TTrace::SearchPeakRight(const TMarker& marker, double lo, double hi, double& fraction) const {
  return SearchPeakOneWay(*this, &TTrace::FindPeakRight, marker, lo, hi, fraction);
}

bool TTrace::SearchPeakLeft(const TMarker& marker, double lo, double hi, double& fraction) const {
  return SearchPeakOneWay(*this, &TTrace::FindPeakLeft, marker, lo, hi, fraction);
}

bool TTrace::SearchNearestPeak(const TMarker& marker, double lo, double hi, double& fraction) const {
  const double start = fraction;
  double left = start, right = start;
  const bool foundLeft = SearchPeakLeft(marker, lo, hi, left);
  const bool foundRight = SearchPeakRight(marker, lo, hi, right);
  return PickNearer(foundLeft, left, foundRight, right, start, fraction);
}

bool TTrace::SearchHighestPeak(const TMarker& marker, double lo, double hi, double& fraction) const {
  if (!KnownPolarity(marker.PeakPolarity)) return false;
  // With both polarities the larger magnitude wins, so a valley at -8 beats a peak at 5.
  auto better = [&](double v, double best) {
    switch (marker.PeakPolarity) {
      case TMarkerPolarity::Pos: return v > best;
      case TMarkerPolarity::Neg: return v < best;
      default: return std::abs(v) > std::abs(best);
    }
  };
  bool found = false;
  // The walk begins at fraction 0, the left end of the axis, whatever the marker's position.
  double best = 0, bestFraction = 0, next = 0;
  while (SearchPeakRight(marker, lo, hi, next)) {
    const double v = PointValue(*this, NearestPoint(*this, AxisFractionToValue(next)));
    if (!found || better(v, best)) {
      best = v;
      bestFraction = next;
    }
    // Every step must move right, or a rounding quirk of the axis would loop forever.
    if (found && !(next > fraction)) break;
    // During the walk fraction holds the last peak visited, for the test above; the best one
    // replaces it at the end. With no peak at all it keeps the caller's value.
    found = true;
    fraction = next;
    next += StepFraction;
  }
  if (found) fraction = bestFraction;
  return found;
}

bool TTrace::FindTargetRight(TMarkerPolarity transition, double& x, double lo, double hi, double target) const {
  if (!KnownPolarity(transition) || std::isnan(x) || std::isnan(target) || !Clip(*this, lo, hi)) return false;
  const int n = static_cast<int>(DisplayData.size());
  double xa = std::max(x, lo), va = ValueAt(*this, xa);
  const int end = FindPointIndex(hi);
  for (int i = FindPointIndex(xa); i <= end && i < n; ++i) {
    const double xb = i < end ? GetPointStimulus(i) : hi;
    const double vb = i < end ? PointValue(*this, i) : ValueAt(*this, hi);
    // The start of an interval may equal the target but its end may not, so a rise through -1, 0,
    // 1 with target 0 is reported once, at the middle point. For the same reason a start on the
    // crossing itself can find that crossing.
    if ((Rises(transition) && va <= target && target < vb) || (Falls(transition) && va >= target && target > vb)) {
      x = Crossing(xa, va, xb, vb, target);
      return true;
    }
    xa = xb;
    va = vb;
  }
  return false;
}

bool TTrace::FindTargetLeft(TMarkerPolarity transition, double& x, double lo, double hi, double target) const {
  if (!KnownPolarity(transition) || std::isnan(x) || std::isnan(target) || !Clip(*this, lo, hi)) return false;
  double xa = std::min(x, hi), va = ValueAt(*this, xa);
  // With lo at the axis start FindPointIndex gives 0 and end is -1; that index stands for lo
  // itself and is not read as a point.
  const int end = FindPointIndex(lo) - 1;
  for (int i = FindPointIndex(xa) - 1; i >= end; --i) {
    const double xb = i > end ? GetPointStimulus(i) : lo;
    const double vb = i > end ? PointValue(*this, i) : ValueAt(*this, lo);
    // Directions keep their left-to-right meaning although the walk runs backwards: b is the left
    // end of the interval, and a rise has its lower value there.
    if ((Rises(transition) && vb < target && target <= va) || (Falls(transition) && vb > target && target >= va)) {
      x = Crossing(xb, vb, xa, va, target);
      return true;
    }
    xa = xb;
    va = vb;
  }
  return false;
}

bool TTrace::SearchTargetLeft(const TMarker& marker, double lo, double hi, double& fraction) const {
  double x = AxisFractionToValue(fraction);
  if (!FindTargetLeft(marker.TargetTrans, x, lo, hi, marker.TargetValue)) return false;
  fraction = AxisValueToFraction(x);
  return true;
}

bool TTrace::SearchTargetRight(const TMarker& marker, double lo, double hi, double& fraction) const {
  double x = AxisFractionToValue(fraction);
  if (!FindTargetRight(marker.TargetTrans, x, lo, hi, marker.TargetValue)) return false;
  fraction = AxisValueToFraction(x);
  return true;
}

bool TTrace::SearchNearestTarget(const TMarker& marker, double lo, double hi, double& fraction) const {
  const double start = fraction;
  double left = start, right = start;
  const bool foundLeft = SearchTargetLeft(marker, lo, hi, left);
  const bool foundRight = SearchTargetRight(marker, lo, hi, right);
  return PickNearer(foundLeft, left, foundRight, right, start, fraction);
}

// Runs the search the marker is set to and moves the marker only on success. The limits are X
// values, while position and result are axis fractions.
bool TTrace::ExecuteMarkerSearch(TMarker* marker, double lo, double hi) {
  double fraction = marker->Position;
  bool found = false;
  switch (marker->MarkerSearch) {
    case TMarkerSearchType::Maximum: found = SearchMaxMinFraction(true, fraction, lo, hi); break;
    case TMarkerSearchType::Minimum: found = SearchMaxMinFraction(false, fraction, lo, hi); break;
    case TMarkerSearchType::HighestPeak: found = SearchHighestPeak(*marker, lo, hi, fraction); break;
    case TMarkerSearchType::PeakLeft:
      fraction -= StepFraction;
      found = SearchPeakLeft(*marker, lo, hi, fraction);
      break;
    case TMarkerSearchType::PeakRight:
      fraction += StepFraction;
      found = SearchPeakRight(*marker, lo, hi, fraction);
      break;
    case TMarkerSearchType::NearestPeak: found = SearchNearestPeak(*marker, lo, hi, fraction); break;
    case TMarkerSearchType::NearestTarget: found = SearchNearestTarget(*marker, lo, hi, fraction); break;
    case TMarkerSearchType::TargetLeft:
      fraction -= StepFraction;
      found = SearchTargetLeft(*marker, lo, hi, fraction);
      break;
    case TMarkerSearchType::TargetRight:
      fraction += StepFraction;
      found = SearchTargetRight(*marker, lo, hi, fraction);
      break;
    // Any other search type counts as success and leaves the marker where it is.
    default: return true;
  }
  if (found) marker->SetPosition(fraction);
  return found;
}

bool TTrace::SearchBandwidth(double x, double level, double& high, double& low, double& value) const {
  value = ValueAt(*this, x);
  // The sign of level does not matter: from a value of -1, both 3 and -3 put the target at -4.
  const double target = value - std::abs(level);
  double right = x, left = x;
  // The edges are the nearest fall on the right and the nearest rise on the left. They are written
  // when both exist, while value is set even on failure.
  if (!FindTargetRight(TMarkerPolarity::Neg, right, AxisStart, AxisStop, target)) return false;
  if (!FindTargetLeft(TMarkerPolarity::Pos, left, AxisStart, AxisStop, target)) return false;
  high = right;
  low = left;
  return true;
}

// Looks for a dip to the left of x and turns to the right only when that side lacks either edge.
// On the left the dip's right edge comes first, as the rise nearest to x, then its left edge; on
// the right the fall comes first and then the rise.
bool TTrace::SearchNotch(double x, double level, double& high, double& low, double& value) const {
  value = ValueAt(*this, x);
  const double target = value - std::abs(level);
  const double step = (AxisStop - AxisStart) * StepFraction;
  double right = x;
  if (FindTargetLeft(TMarkerPolarity::Pos, right, AxisStart, AxisStop, target)) {
    // The second search starts a millionth of the axis width further on, off the edge just found.
    double left = right - step;
    if (FindTargetLeft(TMarkerPolarity::Neg, left, AxisStart, AxisStop, target)) {
      high = right;
      low = left;
      return true;
    }
  }
  double left = x;
  if (!FindTargetRight(TMarkerPolarity::Neg, left, AxisStart, AxisStop, target)) return false;
  right = left + step;
  if (!FindTargetRight(TMarkerPolarity::Pos, right, AxisStart, AxisStop, target)) return false;
  high = right;
  low = left;
  return true;
}
