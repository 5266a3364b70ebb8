/*
 * Builds tables of correction values over a stimulus axis and looks up values between their
 * points. A sweep or a pair of vectors supplies the points, after which CheckOrder records which
 * way the stimuli run. The later steps depend on those flags: IsMonotone admits a lookup,
 * SearchIndex takes its direction from them, and FindSegment turns the stimulus into a fraction
 * with which the Interpolate methods blend two neighbouring points. Code that adds points or
 * changes a stimulus must therefore run CheckOrder again before the next lookup.
 */
#include "engine/ranges/CorrRange.h"

#include <algorithm>
#include <cmath>

#include "core/ComplexMath.h"

TSPoint::TSPoint(TSRange* owner, double stimulus) : TFObject(owner), Stimulus(stimulus) {}

namespace {
// The cast gives null for a point of another class, so each IsEqual tests the pointer before
// reading a field through it.
template <class T>
const T* SameClass(const TSPoint& other) {
  return dynamic_cast<const T*>(&other);
}
}  // namespace

bool TCorrPoint::IsEqual(const TSPoint& other) const {
  const auto* p = SameClass<TCorrPoint>(other);
  return p && Stimulus == p->Stimulus && Term1 == p->Term1 && Term2 == p->Term2 && Term3 == p->Term3;
}

bool TFOMCorrPoint::IsEqual(const TSPoint& other) const {
  const auto* p = SameClass<TFOMCorrPoint>(other);
  return p && Stimulus == p->Stimulus && Term1 == p->Term1 && Term2 == p->Term2 && Term3 == p->Term3 &&
         Term4 == p->Term4 && Factor1 == p->Factor1 && Factor2 == p->Factor2;
}

bool TRcvCorrPoint::IsEqual(const TSPoint& other) const {
  const auto* p = SameClass<TRcvCorrPoint>(other);
  return p && Stimulus == p->Stimulus && Value == p->Value;
}

bool TPowerCorrPoint::IsEqual(const TSPoint& other) const {
  const auto* p = SameClass<TPowerCorrPoint>(other);
  return p && Stimulus == p->Stimulus && Value == p->Value;
}

bool TFixtPoint::IsEqual(const TSPoint& other) const {
  const auto* p = SameClass<TFixtPoint>(other);
  return p && Stimulus == p->Stimulus && S11 == p->S11 && S21 == p->S21 && S12 == p->S12 && S22 == p->S22;
}

void AddInterpolationStatus(std::uint8_t& status, double fraction) {
  // Tested before the range check below, so that a fraction rounded to just above 1 still counts
  // as lying on a table point.
  if (fraction == 0.0 || SameValue(fraction, 1.0)) return;
  // Bits are only added, and 3 contains 1, so one lookup beyond an end keeps the status at 3
  // whatever follows.
  status |= (fraction < 0.0 || fraction > 1.0) ? 3 : 1;
}

// Equal neighbours set neither flag: 1, 2, 2, 3 is ascending, while 1, 3, 2 sets both flags and
// IsMonotone then rejects the range.
void TSRange::CheckOrder() {
  Descending = 0;
  Ascending = 0;
  const int n = Count();
  if (n == 0) return;
  for (int i = 1; i < n; ++i) {
    const double s = GetStimulus(i), previous = GetStimulus(i - 1);
    if (s < previous) Descending = 1;
    if (s > previous) Ascending = 1;
  }
  if (!Descending && !Ascending) Ascending = 1;
}

bool TSRange::IsMonotone() const { return Count() >= 2 && (Descending != 0) != (Ascending != 0); }

int TSRange::SearchIndex(double x) const {
  const int n = Count();
  if (n == 0) return 0;
  const bool descending = Descending && !Ascending;
  // "At or before the probed point" in the range's order; the index sought is the first
  // point for which it holds.
  auto atOrBefore = [&](int i) { return descending ? !(x < GetStimulus(i)) : x <= GetStimulus(i); };
  if (atOrBefore(0)) return 0;
  if (!atOrBefore(n - 1)) return n;

  // Shrinking steps bring i close, and the walk below settles it, because the truncated steps need
  // not land on the answer. With stimuli 0 to 8 and x = 6.5, i goes 4, 6, 7. Among equal stimuli
  // the walk down ends at the first.
  int i = (n - 1) / 2;
  for (int step = std::max(1, (n - 1) / 4); step > 0; step /= 2) {
    i += atOrBefore(i) ? -step : step;
    i = std::clamp(i, 0, n - 1);
  }
  if (atOrBefore(i)) {
    while (i > 0 && atOrBefore(i - 1)) --i;
  } else {
    while (i < n - 1 && !atOrBefore(i)) ++i;
  }
  return i;
}

int TSRange::FindSegment(double& x) const {
  const int n = Count();
  if (n < 2) return 0;
  // The clamp maps the outside answers 0 and n to the end segments, so the fraction leaves 0..1
  // there and the blend extrapolates. For stimuli 10, 20, 40, x = 25 gives segment 2 and 0.25,
  // while x = 50 gives segment 2 and 1.5.
  const int r = std::clamp(SearchIndex(x), 1, n - 1);
  const double s0 = GetStimulus(r - 1);
  const double d = GetStimulus(r) - s0;
  x = std::fabs(d) <= 1e-12 ? 0.0 : (x - s0) / d;
  return r;
}

int TSRange::FindSegment(double& x, int& near) const {
  const int n = Count();
  if (n < 2) return 0;
  const bool descending = Descending && !Ascending;
  // SearchIndex's answer is the first index where this holds (n where none does); it holds
  // from some index on, so an index where it holds and fails just before is that answer.
  auto atOrBefore = [&](int i) {
    if (i >= n) return true;
    return descending ? !(x < GetStimulus(i)) : x <= GetStimulus(i);
  };
  const auto isAnswer = [&](int i) { return i >= 0 && i <= n && atOrBefore(i) && (i == 0 || !atOrBefore(i - 1)); };
  int index = 0;
  if (isAnswer(near))
    index = near;
  else if (isAnswer(near + 1))
    index = near + 1;
  else
    index = SearchIndex(x);
  // Stored before the clamp: for an x below the first stimulus the answer is 0, and a stored 1
  // would fail both quick tests next time and cost a full search.
  near = index;
  const int r = std::clamp(index, 1, n - 1);
  const double s0 = GetStimulus(r - 1);
  const double d = GetStimulus(r) - s0;
  x = std::fabs(d) <= 1e-12 ? 0.0 : (x - s0) / d;
  return r;
}

void TSRange::FillFromSweep(const ISweepView& sweep, int port) {
  // Must precede the loop, which branches on it; in a power sweep the port is ignored.
  FrequencyFlag = sweep.IsPowerSweep() ? 0 : 1;
  const int n = sweep.GetPointCount();
  ReservePoints(n);
  for (int i = 0; i < n; ++i) {
    double stimulus = 0;
    if (!FrequencyFlag) {
      stimulus = sweep.GetPointPower(i);
    } else if (port >= 0) {
      stimulus = sweep.GetPortFrequency(i, port);
    } else {
      stimulus = sweep.GetPointFrequency(i);
    }
    CreatePoint(stimulus);
  }
  CheckOrder();
}

// Filling calls the virtual CreatePoint, which works here because the TSRangeOf base is already
// built; in TSRange's own constructor it would still be pure.
TCorrRange::TCorrRange(TCalType type, const ISweepView& sweep) : Type(type) { FillFromSweep(sweep); }

TFOMCorrRange::TFOMCorrRange(const ISweepView& sweep) { FillFromSweep(sweep); }

TRcvCorrRange::TRcvCorrRange(const ISweepView& sweep) { FillFromSweep(sweep); }

TPowerCorrRange::TPowerCorrRange(const ISweepView& sweep) { FillFromSweep(sweep); }

TFixtRange::TFixtRange(const ISweepView& sweep) { FillFromSweep(sweep); }

TOwned<TPowerCorrRange> TPowerCorrRange::CreateForPort(const ISweepView& sweep, int port) {
  auto range = MakeOwned<TPowerCorrRange>();
  // Without this test, port -1 would make FillFromSweep use the point frequencies. For other ports
  // the order flags stay 0, so Interpolate leaves its outputs alone.
  if (port == 0 || port == 1) {
    range->FillFromSweep(sweep, port);
  } else {
    range->FrequencyFlag = sweep.IsPowerSweep() ? 0 : 1;
  }
  return range;
}

TOwned<TPowerCorrRange> TPowerCorrRange::CreateFromData(const TDoubles& frequencies, const TDoubles& values) {
  auto range = MakeOwned<TPowerCorrRange>();
  range->FrequencyFlag = 1;
  if (frequencies.size() == values.size()) {
    range->ReservePoints(static_cast<int>(frequencies.size()));
    for (std::size_t i = 0; i < frequencies.size(); ++i)
      static_cast<TPowerCorrPoint*>(range->CreatePoint(frequencies[i]))->Value = values[i];
  }
  range->CheckOrder();
  return range;
}

namespace {
// A t outside 0..1 extrapolates: a = 1, b = 3, t = 1.5 gives 4.
double Lerp(double a, double b, double t) { return a + (b - a) * t; }
}  // namespace

void TCorrRange::Interpolate(double& x, TComplex& term1, TComplex& term2, TComplex& term3) const {
  BlendAround(x, [&](const TCorrPoint& a, const TCorrPoint& b, double t) {
    term1 = InterpolateComplex(a.Term1, b.Term1, t);
    term2 = InterpolateComplex(a.Term2, b.Term2, t);
    term3 = InterpolateComplex(a.Term3, b.Term3, t);
  });
}

void TCorrRange::Interpolate(double& x, int& near, TComplex& term1, TComplex& term2, TComplex& term3) const {
  BlendAround(x, near, [&](const TCorrPoint& a, const TCorrPoint& b, double t) {
    term1 = InterpolateComplex(a.Term1, b.Term1, t);
    term2 = InterpolateComplex(a.Term2, b.Term2, t);
    term3 = InterpolateComplex(a.Term3, b.Term3, t);
  });
}

void TFOMCorrRange::Interpolate(double& x, TComplex& term1, TComplex& term2, TComplex& term3, TComplex& term4,
                                double& factor1, double& factor2) const {
  BlendAround(x, [&](const TFOMCorrPoint& a, const TFOMCorrPoint& b, double t) {
    term1 = InterpolateComplex(a.Term1, b.Term1, t);
    term2 = InterpolateComplex(a.Term2, b.Term2, t);
    term3 = InterpolateComplex(a.Term3, b.Term3, t);
    term4 = InterpolateComplex(a.Term4, b.Term4, t);
    factor1 = Lerp(a.Factor1, b.Factor1, t);
    factor2 = Lerp(a.Factor2, b.Factor2, t);
  });
}

void TRcvCorrRange::Interpolate(double& x, double& value) const {
  BlendAround(x, [&](const TRcvCorrPoint& a, const TRcvCorrPoint& b, double t) {
    value = Lerp(a.Value, b.Value, t);
  });
}

void TPowerCorrRange::Interpolate(double& x, double& value) const {
  BlendAround(x, [&](const TPowerCorrPoint& a, const TPowerCorrPoint& b, double t) {
    value = Lerp(a.Value, b.Value, t);
  });
}
