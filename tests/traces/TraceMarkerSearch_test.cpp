// Marker searches on tiny traces whose displayed values are written directly, so every
// expected X follows from the values by hand.

#include <cmath>
#include <limits>
#include <span>
#include <vector>

#include "tests/traces/TraceFixture.h"
#include "traces/Marker.h"

namespace {

// Points 100 MHz apart, within every model's range.
constexpr double G = 1e8;
// Ordered comparisons with NaN are false, so a NaN bound or target tests that a search reports
// failure rather than stopping at an arbitrary point.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Tests describe searches by X in units of G, while a marker stores its place as a fraction of the
// axis. MarkerAt and MarkerX convert between the two, so the case tables can be read directly
// against the point values.
class MarkerSearchTest : public TraceTest {
 protected:
  // A trace over points at 1, 2, ... x G showing the given values.
  TTrace* TraceOf(const std::vector<double>& values) { return TraceShowing(values, G); }
  // The trace's first marker, switched on and standing at X.
  static TMarker* MarkerAt(TTrace* t, double x) {
    TMarker* m = t->Markers->Marker(0);
    m->SetEnabled(true);
    m->SetPosition(t->AxisValueToFraction(x));
    return m;
  }
  // The trip through the fraction and back can round, which is why marker positions are compared
  // with a tolerance and not exactly.
  static double MarkerX(TTrace* t, const TMarker* m) { return t->AxisFractionToValue(m->Position); }

  // A search from a marker on a trace of its own values over the whole axis.
  struct TSearchCase {
    const char* name;
    // Not owned: the vector has to outlive the case, so the tests keep their value lists as locals
    // beside the table.
    const std::vector<double>* values;
    TMarkerSearchType type;
    TMarkerPolarity polarity;  // of the peaks, or of the target's transition
    double level;              // the peak excursion, or the target value
    double start;              // X of the marker before the search
    bool found;
    double x;  // where the marker ends
  };
  // Each case: the marker stands at its start and takes the search, with the polarity and
  // the level in the marker's fields given; the result and where the marker ends.
  void ExpectSearches(std::span<const TSearchCase> cases, TMarkerPolarity TMarker::*polarity,
                      double TMarker::*level) {
    for (const TSearchCase& c : cases) {
      SCOPED_TRACE(c.name);
      TTrace* t = TraceOf(*c.values);
      TMarker* m = MarkerAt(t, c.start);
      m->MarkerSearch = c.type;
      // The fields are passed as member pointers so that one loop serves both peak searches
      // (polarity and excursion) and target searches (transition and value).
      m->*polarity = c.polarity;
      m->*level = c.level;
      EXPECT_EQ(t->ExecuteMarkerSearch(m, t->AxisStart, t->AxisStop), c.found);
      // Checked for failed searches too: those cases give x equal to start, which proves that a
      // failure leaves the marker where it stood.
      EXPECT_NEAR(MarkerX(t, m), c.x, 1e-3);
    }
  }
};

// The range ends take part as interpolated candidates. With 1, 3, 3, 2 at 1 to 4 G, the value at
// 1.5 G is (1 + 3) / 2 = 2, equal to the point at 4 G, and the lower bound wins the tie. At 3.5 G
// it is (3 + 2) / 2 = 2.5. A range wider than the axis is cut to it, so 0 to 9 G finds its minimum
// at 1 G.
TEST_F(MarkerSearchTest, MaximumAndMinimumPreferTheBoundsThenTheLeftmostPoint) {
  TTrace* t = TraceOf({1, 3, 3, 2});
  struct Case {
    const char* name;
    bool max;
    double lo, hi;
    bool found;
    double x, value;
  } cases[] = {
      {"max over the axis, left of two equal points", true, 1 * G, 4 * G, true, 2 * G, 3},
      {"max, an interpolated bound wins", true, 2.5 * G, 4 * G, true, 2.5 * G, 3},
      {"min, lo beats the equal hi", false, 1.5 * G, 4 * G, true, 1.5 * G, 2},
      {"min over a range wider than the axis", false, 0, 9 * G, true, 1 * G, 1},
      {"max at a single X", true, 3.5 * G, 3.5 * G, true, 3.5 * G, 2.5},
      {"reversed range", true, 3 * G, 2 * G, false, 0, 0},
      {"range off the axis", true, 5 * G, 6 * G, false, 0, 0},
      {"NaN bound", false, NaN, 4 * G, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double x = 0, value = 0;
    ASSERT_EQ(t->SearchMaxMin(c.max, x, c.lo, c.hi, value), c.found);
    // Exact comparison is possible because the X found is a point's X or the bound passed in, with
    // no conversion through an axis fraction. Failed cases expect the initial zeros.
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(value, c.value);
  }
}

TEST_F(MarkerSearchTest, MarkerSearchesMoveTheMarkerOrLeaveIt) {
  // The excursion must be exceeded, not just met: this bump of 4 is a peak for 3.99 but not for 4.
  const std::vector<double> bump = {0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0};
  const std::vector<double> flat(11, 0.0);
  const std::vector<double> twoPeaks = {0, 5, 0, 0, 0, 0, 0, 6, 0, 0, 0};
  // A peak needs a fall on both sides. The last point has nothing to its right, so its 5 does not
  // count from whichever side the search comes.
  const std::vector<double> lastPoint = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5};
  // The peak is at 4 G and the valley at 8 G, so a marker at 6 G is 2 G from each and the tie goes
  // to the right.
  const std::vector<double> peakThenValley = {0, 0, 0, 5, 0, 0, 0, -5, 0, 0, 0};
  const std::vector<double> valleyFirst = {0, 0, 0, 0, -5, 0, 5, 0, 0, 0, 0};
  // Extremes are 5 at 2 G, 9 at 5 G, -7 at 8 G and 2 at 10 G. Highest with NEG picks the -7, while
  // BOTH compares magnitudes and picks the 9.
  const std::vector<double> three = {0, 5, 0, 0, 9, 0, 0, -7, 0, 2, 0};
  using T = TMarkerSearchType;
  using P = TMarkerPolarity;
  // The last rows also fix how out-of-list values behave: an unknown polarity fails the search,
  // but an unknown search type reports success without moving the marker.
  const TSearchCase cases[] = {
      {"bump above the excursion", &bump, T::HighestPeak, P::Pos, 3.99, 1 * G, true, 6 * G},
      {"bump equal to the excursion", &bump, T::HighestPeak, P::Pos, 4, 1 * G, false, 1 * G},
      {"flat trace has no peak", &flat, T::HighestPeak, P::Pos, 0, 3 * G, false, 3 * G},
      {"highest of two", &twoPeaks, T::HighestPeak, P::Pos, 3, 1 * G, true, 8 * G},
      {"peak right from a peak finds the next", &twoPeaks, T::PeakRight, P::Pos, 3, 2 * G, true, 8 * G},
      {"peak left from a peak finds the previous", &twoPeaks, T::PeakLeft, P::Pos, 3, 8 * G, true, 2 * G},
      {"peak left from the first peak fails", &twoPeaks, T::PeakLeft, P::Pos, 3, 2 * G, false, 2 * G},
      {"nearest peak is the one under the marker", &twoPeaks, T::NearestPeak, P::Pos, 3, 2 * G, true, 2 * G},
      {"nearest peak, the nearer side", &twoPeaks, T::NearestPeak, P::Pos, 3, 6 * G, true, 8 * G},
      {"peak on the last point is never found", &lastPoint, T::PeakRight, P::Pos, 1, 1 * G, false, 1 * G},
      {"nor the highest", &lastPoint, T::HighestPeak, P::Pos, 1, 1 * G, false, 1 * G},
      {"nor leftward from the end", &lastPoint, T::NearestPeak, P::Pos, 1, 11 * G, false, 11 * G},
      {"NEG finds the valley", &peakThenValley, T::PeakRight, P::Neg, 3, 1 * G, true, 8 * G},
      {"BOTH, the peak is nearer", &peakThenValley, T::PeakRight, P::Both, 3, 1 * G, true, 4 * G},
      {"BOTH, the valley is nearer", &valleyFirst, T::PeakRight, P::Both, 3, 1 * G, true, 5 * G},
      {"BOTH, equally near: the right one", &peakThenValley, T::NearestPeak, P::Both, 3, 6 * G, true, 8 * G},
      {"highest NEG is the lowest valley", &three, T::HighestPeak, P::Neg, 1, 1 * G, true, 8 * G},
      {"highest BOTH by magnitude", &three, T::HighestPeak, P::Both, 1, 1 * G, true, 5 * G},
      {"unknown polarity finds nothing", &twoPeaks, T::HighestPeak, static_cast<P>(7), 3, 1 * G, false, 1 * G},
      {"unknown search type keeps the marker", &twoPeaks, static_cast<T>(9), P::Pos, 3, 3 * G, true, 3 * G},
      {"maximum ignores the marker", &twoPeaks, T::Maximum, P::Pos, 3, 3 * G, true, 8 * G},
      {"minimum", &three, T::Minimum, P::Pos, 3, 3 * G, true, 8 * G},
  };
  ExpectSearches(cases, &TMarker::PeakPolarity, &TMarker::PeakExcursion);
}

// The range limits where a peak may stand, not which points measure its height. At 8.5 G the trace
// has only fallen from 6 to 3, a drop equal to the excursion and so not enough; the zero at 9 G,
// outside the range, is what makes the peak count.
TEST_F(MarkerSearchTest, PeaksOutsideTheSearchRangeAreNotFoundButTheirValleysCount) {
  TTrace* t = TraceOf({0, 5, 0, 0, 9, 0, 0, 6, 0, 0, 0});
  TMarker* m = MarkerAt(t, 1 * G);
  m->MarkerSearch = TMarkerSearchType::HighestPeak;
  m->PeakExcursion = 3;
  // The range excludes the 9 and reaches the 6's point but not the next.
  EXPECT_TRUE(t->ExecuteMarkerSearch(m, 6.5 * G, 8.5 * G));
  EXPECT_NEAR(MarkerX(t, m), 8 * G, 1e-3);
  // Between 2.5 G and 4.5 G there are only zeros at the points; the rise toward the 9 at the upper
  // bound is not a peak.
  EXPECT_FALSE(t->ExecuteMarkerSearch(m, 2.5 * G, 4.5 * G));
}

// A transition is judged with X increasing, whichever way the search runs. On the zigzag the
// target 2 is crossed upward at 1.5 and 3.5 G and downward at 2.5 and 4.5 G, so a leftward POS
// search from 4 G stops at 3.5 G. Crossings are interpolated: falling from 4 at 2 G to 0 at 3 G,
// the trace reaches 1 at 2.75 G.
TEST_F(MarkerSearchTest, TargetSearchesFollowTheTransitionAsXIncreases) {
  const std::vector<double> rising = {0, 1, 2, 3, 4};
  const std::vector<double> zigzag = {0, 4, 0, 4, 0};
  using T = TMarkerSearchType;
  using P = TMarkerPolarity;
  const TSearchCase cases[] = {
      {"through the target at a point, rightward", &rising, T::TargetRight, P::Pos, 2, 1 * G, true, 3 * G},
      {"through the target at a point, leftward", &rising, T::TargetLeft, P::Pos, 2, 5 * G, true, 3 * G},
      {"NEG on a rising trace", &rising, T::TargetRight, P::Neg, 2, 1 * G, false, 1 * G},
      {"POS skips a falling crossing", &zigzag, T::TargetRight, P::Pos, 2, 2 * G, true, 3.5 * G},
      {"NEG takes it", &zigzag, T::TargetRight, P::Neg, 2, 2 * G, true, 2.5 * G},
      {"BOTH the first", &zigzag, T::TargetRight, P::Both, 1, 2 * G, true, 2.75 * G},
      {"leftward POS is still a rise", &zigzag, T::TargetLeft, P::Pos, 2, 4 * G, true, 3.5 * G},
      {"leftward NEG", &zigzag, T::TargetLeft, P::Neg, 2, 4 * G, true, 2.5 * G},
      {"nearest, the nearer side", &zigzag, T::NearestTarget, P::Both, 1, 3 * G, true, 3.25 * G},
      {"nearest, equal sides: the right one", &zigzag, T::NearestTarget, P::Both, 2, 3 * G, true, 3.5 * G},
      {"a target never reached", &zigzag, T::NearestTarget, P::Both, 5, 3 * G, false, 3 * G},
      {"NaN target", &zigzag, T::NearestTarget, P::Both, NaN, 3 * G, false, 3 * G},
      {"unknown transition", &zigzag, T::TargetRight, static_cast<P>(3), 2, 1 * G, false, 1 * G},
  };
  ExpectSearches(cases, &TMarker::TargetTrans, &TMarker::TargetValue);
}

TEST_F(MarkerSearchTest, SearchesOnEveryKindOfAxisReadPointXs) {
  struct Case {
    const char* name;
    TSweepType type;
    bool transform;
  } cases[] = {
      {"linear", TSweepType::Linear, false},
      {"logarithmic", TSweepType::Log, false},
      {"power", TSweepType::Power, false},
      {"time", TSweepType::Linear, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Replan(1e8, 3 * G, 5);
    Range->SetSweepType(c.type);
    TTrace* t = NewTrace();
    if (c.transform) t->SetTransform(true);
    // Makes sure the transform setting really took effect, otherwise the time case would silently
    // repeat the linear one.
    ASSERT_EQ(t->Transform, c.transform);
    Shown(t, {0, 4, 0, 1, 0});
    // Expected positions come from the trace's own point Xs, since the spacing and the unit differ
    // between the axes.
    const double x1 = t->GetPointStimulus(1), x2 = t->GetPointStimulus(2), x3 = t->GetPointStimulus(3);
    ASSERT_LT(x1, x3);

    double x = 0, value = 0;
    ASSERT_TRUE(t->SearchMaxMin(true, x, t->AxisStart, t->AxisStop, value));
    EXPECT_EQ(x, x1);
    TMarker* m = MarkerAt(t, t->AxisStart);
    m->MarkerSearch = TMarkerSearchType::TargetRight;
    m->TargetTrans = TMarkerPolarity::Pos;
    m->TargetValue = 0.5;
    // Starting on the peak at x1 puts the rise from 0 to 4 behind the marker. The fall after it
    // also crosses 0.5 but is not a POS transition, so the next match is the rise from x2 to x3.
    m->SetPosition(t->AxisValueToFraction(x1));
    ASSERT_TRUE(t->ExecuteMarkerSearch(m, t->AxisStart, t->AxisStop));
    // Half of the rise from 0 to 1 lies midway in X, on the logarithmic axis as well. The
    // tolerance scales with the point spacing because a fixed one that suits frequencies would be
    // far too wide for times.
    EXPECT_NEAR(t->AxisFractionToValue(m->Position), (x2 + x3) / 2, std::abs(x3 - x2) * 1e-9);
    m->MarkerSearch = TMarkerSearchType::PeakRight;
    m->PeakExcursion = 0.5;
    // The marker now stands between x2 and x3, so the next peak to the right is the small one of
    // height 1, which exceeds the excursion of 0.5.
    ASSERT_TRUE(t->ExecuteMarkerSearch(m, t->AxisStart, t->AxisStop));
    EXPECT_NEAR(t->AxisFractionToValue(m->Position), x3, std::abs(x3 - x2) * 1e-9);
  }
}

// The level is a drop from the trace's value at x, not from its maximum. From 5.5 G the triangle
// reads 4.5, so a level of 1 looks for 3.5 and finds it at 4.5 G and 7.5 G. For a notch the edges
// are where the dip passes the same drop: 3 below 0 on the way to -6 lies half a step from the
// bottom.
TEST_F(MarkerSearchTest, BandwidthAndNotchEdgesAreTheInterpolatedCrossings) {
  const std::vector<double> triangle = {0, 1, 2, 3, 4, 5, 4, 3, 2, 1, 0};
  const std::vector<double> shoulder = {0, 1, 2, 3, 4, 5, 5, 5, 5, 5, 5};
  const std::vector<double> dipRight = {0, 0, 0, 0, -6, 0, 0, 0, 0, 0, 0};
  // Both dips are deeper than 3, so this case shows which side is searched first.
  const std::vector<double> dipLeft = {0, 0, 0, -6, 0, 0, 0, 0, -4, 0, 0};
  struct Case {
    const char* name;
    const std::vector<double>* values;
    bool notch;
    double x, level;
    bool found;
    double low, high, value;
  } cases[] = {
      {"band-pass, crossings at points", &triangle, false, 6 * G, 3, true, 3 * G, 9 * G, 5},
      {"band-pass, the level's sign is ignored", &triangle, false, 6 * G, -2.5, true, 3.5 * G, 8.5 * G, 5},
      {"band-pass from off the maximum", &triangle, false, 5.5 * G, 1, true, 4.5 * G, 7.5 * G, 4.5},
      {"one side never falls", &shoulder, false, 6 * G, 3, false, 0, 0, 5},
      {"a dip right of the reference", &dipRight, true, 2 * G, 3, true, 4.5 * G, 5.5 * G, 0},
      {"a dip left of the reference is taken first", &dipLeft, true, 6 * G, 3, true, 3.5 * G, 4.5 * G, 0},
      {"no dip deep enough", &dipRight, true, 2 * G, 7, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTrace* t = TraceOf(*c.values);
    // Starting value at -1 shows that the reference value is written even when the search fails,
    // as the failing cases expect 5 and 0.
    double high = 0, low = 0, value = -1;
    const bool found = c.notch ? t->SearchNotch(c.x, c.level, high, low, value) : t->SearchBandwidth(c.x, c.level, high, low, value);
    ASSERT_EQ(found, c.found);
    EXPECT_EQ(value, c.value);
    if (!found) continue;
    EXPECT_NEAR(low, c.low, 1e-3);
    EXPECT_NEAR(high, c.high, 1e-3);
  }
}

// The displayed data must have a value for every sweep point and there must be at least two
// points. Otherwise each search here reports failure, even where part of the range has data.
TEST_F(MarkerSearchTest, DataNotCoveringTheRangeFailsEverySearch) {
  struct Case {
    const char* name;
    int points;
    std::size_t shown;
  } cases[] = {{"one point", 1, 1}, {"shorter data", 5, 3}, {"no data", 5, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Replan(1 * G, 5 * G, c.points);
    TTrace* t = NewTrace();
    // Written after the trace is made so that its length can disagree with the number of points in
    // the sweep.
    t->DisplayData.assign(c.shown, TComplex(1.0));
    double x = 0, value = 0, high = 0, low = 0;
    EXPECT_FALSE(t->SearchMaxMin(true, x, 0, 9 * G, value));
    EXPECT_FALSE(t->SearchBandwidth(3 * G, 1, high, low, value));
    EXPECT_FALSE(t->SearchNotch(3 * G, 1, high, low, value));
    TMarker* m = t->Markers->Marker(0);
    m->SetPosition(0.5);
    for (TMarkerSearchType type : {TMarkerSearchType::Maximum, TMarkerSearchType::HighestPeak, TMarkerSearchType::PeakRight,
                                   TMarkerSearchType::PeakLeft, TMarkerSearchType::NearestTarget}) {
      m->MarkerSearch = type;
      EXPECT_FALSE(t->ExecuteMarkerSearch(m, 0, 9 * G));
      // Exact, because a failed search must not write the position at all.
      EXPECT_EQ(m->Position, 0.5);
    }
  }
}

}  // namespace
