// Statistics, flatness, filter statistics and the analysis functions on small traces whose
// displayed values are written directly.

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "tests/traces/TraceFixture.h"

namespace {

// Points 100 MHz apart, within every model's range.
constexpr double G = 1e8;
// Comparisons with NaN are false, so a check that only asks whether start is above stop would let
// it through.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

class TraceAnalysisTest : public TraceTest {
 protected:
  // A trace over points at 1, 2, ... x G showing the given values.
  TTrace* TraceOf(const std::vector<double>& values) { return TraceShowing(values, G); }

  // A measurement over an X range with three results, on a trace of its own values.
  struct TRangeCase {
    const char* name;
    // Only points to the values, so the vectors have to outlive the table of cases.
    const std::vector<double>* values;
    double start, stop;
    bool ok;
    double first, second, third;  // the results, in the order the measurement gives them
  };
  using TRangeMeasure = bool (TTrace::*)(double, double, double&, double&, double&) const;
  // Each case: the success and the three results, which start at -1 so that one left
  // unset shows.
  void ExpectRangeResults(std::span<const TRangeCase> cases, TRangeMeasure measure) {
    for (const TRangeCase& c : cases) {
      SCOPED_TRACE(c.name);
      // Each case gets a trace of its own, so nothing carries over from the one before.
      TTrace* t = TraceOf(*c.values);
      double first = -1, second = -1, third = -1;
      EXPECT_EQ((t->*measure)(c.start, c.stop, first, second, third), c.ok);
      // Results are checked after a failure too: a failing measurement has to set all three to 0,
      // not leave them at -1.
      EXPECT_NEAR(first, c.first, 1e-12);
      EXPECT_NEAR(second, c.second, 1e-12);
      EXPECT_NEAR(third, c.third, 1e-12);
    }
  }
};

TEST_F(TraceAnalysisTest, StatisticsMergeTheRangeEndsWithTheirNearestPoints) {
  // From 1.5 G to 3.5 G the interpolated ends are 3 and 2, and the points inside are 4 and 1. Each
  // end is averaged with its nearest point, giving 3.5 and 1.5: mean 2.5, deviation sqrt(2) with a
  // divisor of n - 1. The peak to peak uses the unmerged values, 4 - 1 = 3.
  const std::vector<double> mixed = {2, 4, 1, 3, 5};
  // From 1.5 G to 4.5 G the merged samples are 1.75, 3 and 4.25, hence the deviation of 1.25,
  // while the peak to peak is 4.5 - 1.5 = 3. A range wider than the axis gives the same results as
  // the whole axis.
  const std::vector<double> line = {1, 2, 3, 4, 5};
  // Results: mean, deviation, peak to peak.
  const TRangeCase cases[] = {
      {"two merged samples", &mixed, 1.5 * G, 3.5 * G, true, 2.5, std::sqrt(2.0), 3},
      {"merged ends and an inner point", &line, 1.5 * G, 4.5 * G, true, 3, 1.25, 3},
      {"whole axis", &line, G, 5 * G, true, 3, std::sqrt(2.5), 4},
      {"no point inside", &mixed, 1.2 * G, 1.8 * G, true, 3, 1.2 / std::sqrt(2.0), 1.2},
      {"a single X", &mixed, 1.5 * G, 1.5 * G, true, 3, 0, 0},
      {"a range wider than the axis", &line, 0, 9 * G, true, 3, std::sqrt(2.5), 4},
      {"reversed", &line, 4 * G, 2 * G, false, 0, 0, 0},
      {"off the axis", &line, 6 * G, 7 * G, false, 0, 0, 0},
      {"NaN bound", &line, NaN, 2 * G, false, 0, 0, 0},
  };
  ExpectRangeResults(cases, &TTrace::GetStatistics);
}

TEST_F(TraceAnalysisTest, FlatnessMeasuresDeviationsFromTheLineThroughTheEnds) {
  // The gain is the value at the start, and the slope is the rise over the whole range, not per
  // hertz: from -3 to 5 it is 8. Between 1.5 G and 3.5 G the interpolated ends are -2 and 2, so
  // the slope is 4.
  const std::vector<double> line = {-3, -1, 1, 3, 5};
  // The second point lies 0.3 above the line -3, -1, 1, 3, 5 and the fourth 0.1 below it, so the
  // flatness is 0.3 + 0.1 = 0.4. Up to 3 G only the first of them counts, and the ends, with
  // deviation 0, supply the minimum.
  const std::vector<double> bent = {-3, -0.7, 1, 2.9, 5};
  // Results: gain, slope, flatness.
  const TRangeCase cases[] = {
      {"a straight line", &line, G, 5 * G, true, -3, 8, 0},
      {"a straight line, part of it", &line, 1.5 * G, 3.5 * G, true, -2, 4, 0},
      {"one point above, one below", &bent, G, 5 * G, true, -3, 8, 0.4},
      {"only above: the ends count as zero", &bent, G, 3 * G, true, -3, 4, 0.3},
      {"no width", &bent, 2 * G, 2 * G, true, -0.7, 0, 0},
      {"reversed", &line, 4 * G, 2 * G, false, 0, 0, 0},
  };
  ExpectRangeResults(cases, &TTrace::GetFlatness);
}

TEST_F(TraceAnalysisTest, FilterStatisticsTakeTheWorstPassbandLevelAndTheHighestStopbandLevel) {
  // The passband from 2 G to 4 G has a lowest level of -1 and a highest of 0, so the loss is -1
  // and the peak to peak 1. The rejection is the highest stopband level minus the loss: at 4.5 G
  // the trace reads -6.25, and -6.25 + 1 = -5.25. Below the passband the highest level is -15.5 at
  // 1.5 G, giving -14.5.
  const std::vector<double> filter = {-30, -1, 0, -0.5, -12};
  struct Case {
    const char* name;
    double passStart, passStop;
    // When false, the stopband limits are not used and the rejection is 0. When true, a NaN limit
    // fails the whole measurement, passband results included.
    bool stopband;
    double stopStart, stopStop;
    bool ok;
    double loss, peakToPeak, rejection;
  } cases[] = {
      {"stopband off", 2 * G, 4 * G, false, 0, 0, true, -1, 1, 0},
      {"stopband beyond the axis is extrapolated", 2 * G, 4 * G, true, 4.5 * G, 6 * G, true, -1, 1, -5.25},
      {"stopband below the passband", 2 * G, 4 * G, true, 0.5 * G, 1.5 * G, true, -1, 1, -14.5},
      {"reversed stopband: only its ends", 2 * G, 4 * G, true, 5 * G, 4.5 * G, true, -1, 1, -5.25},
      {"interpolated passband ends", 1.5 * G, 3 * G, false, 0, 0, true, -15.5, 15.5, 0},
      {"reversed passband", 4 * G, 2 * G, true, 4.5 * G, 6 * G, false, 0, 0, 0},
      {"NaN stopband", 2 * G, 4 * G, true, NaN, 6 * G, false, 0, 0, 0},
  };
  TTrace* t = TraceOf(filter);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Start at 1 so that a result left unset differs from each expected value of 0.
    double loss = 1, peakToPeak = 1, rejection = 1;
    EXPECT_EQ(t->GetRFFilterStats(c.passStart, c.passStop, c.stopband, c.stopStart, c.stopStop, loss, peakToPeak, rejection), c.ok);
    EXPECT_NEAR(loss, c.loss, 1e-12);
    EXPECT_NEAR(peakToPeak, c.peakToPeak, 1e-12);
    EXPECT_NEAR(rejection, c.rejection, 1e-12);
  }
}

TEST_F(TraceAnalysisTest, AnalysesFailWhenTheDataDoNotCoverTheRange) {
  Replan(G, 5 * G, 5);
  // The axis has five points but only three values are shown. The analyses then fail and zero
  // their results instead of working on the part that is there.
  TTrace* t = Shown(NewTrace(), {1, 2, 3});
  double a = 1, b = 1, c = 1;
  EXPECT_FALSE(t->GetStatistics(G, 5 * G, a, b, c));
  EXPECT_EQ(a + b + c, 0);
  a = b = c = 1;
  EXPECT_FALSE(t->GetFlatness(G, 5 * G, a, b, c));
  EXPECT_EQ(a + b + c, 0);
  a = b = c = 1;
  EXPECT_FALSE(t->GetRFFilterStats(G, 5 * G, true, G, 5 * G, a, b, c));
  EXPECT_EQ(a + b + c, 0);
  t->FunctionType = "MAX";
  t->ExecuteFunction();
  // The function has no success flag, so its failure shows as an empty result list.
  EXPECT_TRUE(t->FunctionResults.empty());
}

TEST_F(TraceAnalysisTest, FunctionSettersNotifyOnlyOnChangeAndValidateNothing) {
  TTrace* t = TraceOf({0, 0});
  // The cases run in order on one trace and depend on it: the tolerance case needs the start
  // stored just before, and the repeated state needs the first one. The transition is already 2
  // before its case runs.
  struct Case {
    const char* name;
    std::function<void()> set;
    std::function<bool()> stored;
    bool notifies;
  } cases[] = {
      {"start", [&] { t->SetFunctionDomainStart(2e8); }, [&] { return t->FunctionDomainStart == 2e8; }, true},
      {"start within the tolerance", [&] { t->SetFunctionDomainStart(2e8 * (1 + 1e-13)); }, [&] { return t->FunctionDomainStart == 2e8; }, false},
      {"stop", [&] { t->SetFunctionDomainStop(-1); }, [&] { return t->FunctionDomainStop == -1; }, true},
      {"state", [&] { t->SetFunctionDomainState(true); }, [&] { return t->FunctionDomainState; }, true},
      {"state again", [&] { t->SetFunctionDomainState(true); }, [&] { return t->FunctionDomainState; }, false},
      {"excursion", [&] { t->SetFunctionPeakExcursion(-5); }, [&] { return t->FunctionPeakExcursion == -5; }, true},
      {"unknown polarity code", [&] { t->SetFunctionPeakPolarity(9); }, [&] { return t->FunctionPeakPolarity == 9; }, true},
      {"target", [&] { t->SetFunctionTarget(1.5); }, [&] { return t->FunctionTarget == 1.5; }, true},
      {"same transition", [&] { t->SetFunctionTargetTransition(2); }, [&] { return t->FunctionTargetTransition == 2; }, false},
      {"unknown type", [&] { t->SetFunctionType("xyz"); }, [&] { return t->FunctionType == "xyz"; }, true},
      {"type differing in case", [&] { t->SetFunctionType("XYZ"); }, [&] { return t->FunctionType == "XYZ"; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Channel->Changes.clear();
    // A single made-up result stands in the list, so a setter that cleared it would be noticed.
    t->FunctionResults.assign(1, TComplex(7.0));
    c.set();
    EXPECT_TRUE(c.stored());
    EXPECT_EQ(Channel->Changes, c.notifies ? std::vector<TObject*>{t} : std::vector<TObject*>{});
    EXPECT_EQ(t->FunctionResults.size(), 1u);  // nothing reruns by itself
  }
}

// The X of an expected result is given in units of G, which makes it the point's number counted
// from 1: the 9 at index 4 is expected as {9, 5}. Results that have no position, such as a mean,
// carry 0.
struct FunctionCase {
  const char* name;
  std::string type;
  int polarity;
  std::vector<TComplex> results;  // (value, X / G)
};

TEST_F(TraceAnalysisTest, FunctionsOverTheWholeAxisOrTheDomain) {
  // Peaks of 5, 9 and 2; valleys of 0 (between 5 and 9) and -7.
  TTrace* t = TraceOf({0, 5, 0, 0, 9, 0, 0, -7, 0, 2, 0});
  // The smallest peak, 2, still stands out by more than this excursion from the zeros beside it.
  // The eleven values sum to 9 and their squares to 159, which gives the mean 9/11 and the
  // variance (159 - 81/11) / 10 = 1668/110.
  t->FunctionPeakExcursion = 1;
  // Polarity 0 takes maxima, 1 minima and 2 both. Type names match by their leading keyword,
  // whatever the case. The valley between 5 and 9 is two zeros wide, at 3 G and 4 G, and is
  // reported at 4 G.
  const FunctionCase cases[] = {
      {"MAX", "MAX", 0, {{9, 5}}},
      {"MIN in lower case", "min", 0, {{-7, 8}}},
      {"PTP", "PTP", 0, {{16, 0}}},
      {"MEAN", "Mean", 0, {{9.0 / 11, 0}}},
      {"APE, maxima", "APE", 0, {{5, 2}, {9, 5}, {2, 10}}},
      {"APE, minima", "APE", 1, {{0, 4}, {-7, 8}}},
      {"APE, both in increasing X", "APE", 2, {{5, 2}, {0, 4}, {9, 5}, {-7, 8}, {2, 10}}},
      {"APE, unknown polarity", "APE", 3, {}},
      {"PEAK is not APE", "PEAK", 0, {{9, 5}}},
      {"PEAK, NEG: the lowest valley", "peak", 1, {{-7, 8}}},
      {"PEAK, BOTH: the highest value", "PEAK", 2, {{9, 5}}},
      {"a prefix is enough", "STDEVIATION", 0, {{std::sqrt(1668.0 / 110), 0}}},
      {"no keyword keeps the results", "NONE", 0, {{42, 42}}},
      {"a keyword inside the type is no prefix", "XMAX", 0, {{42, 42}}},
  };
  for (const FunctionCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A recognisable old result separates two outcomes: an unknown type leaves it in place, while
    // an unknown polarity replaces it with an empty list.
    t->FunctionResults.assign(1, TComplex(42, 42 * G));
    t->FunctionType = c.type;
    t->FunctionPeakPolarity = c.polarity;
    t->ExecuteFunction();
    ASSERT_EQ(t->FunctionResults.size(), c.results.size());
    for (std::size_t i = 0; i < c.results.size(); ++i) {
      EXPECT_NEAR(t->FunctionResults[i].Re, c.results[i].Re, 1e-12) << i;
      EXPECT_NEAR(t->FunctionResults[i].Im, c.results[i].Im * G, 1e-3) << i;
    }
  }

  // The domain restricts every function; a reversed domain empties every result.
  t->FunctionDomainState = true;
  t->FunctionDomainStart = 4.5 * G;
  t->FunctionDomainStop = 11 * G;
  t->FunctionType = "APE";
  t->FunctionPeakPolarity = 0;
  t->ExecuteFunction();
  // The peak at 2 G lies before the domain, which leaves those at 5 G and 10 G.
  ASSERT_EQ(t->FunctionResults.size(), 2u);
  EXPECT_NEAR(t->FunctionResults[0].Im, 5 * G, 1e-3);
  // The start now lies above the stop. The old result set in each pass must disappear, so an empty
  // list cannot be one left from the pass before.
  t->FunctionDomainStart = 9 * G;
  t->FunctionDomainStop = 3 * G;
  for (const char* type : {"PTP", "STDEV", "MEAN", "MAX", "MIN", "PEAK", "APE", "ATAR"}) {
    SCOPED_TRACE(type);
    t->FunctionResults.assign(1, TComplex(42.0));
    t->FunctionType = type;
    t->ExecuteFunction();
    EXPECT_TRUE(t->FunctionResults.empty());
  }
}

TEST_F(TraceAnalysisTest, AllTargetsFindEveryCrossingOfASampledSine) {
  constexpr int points = 37;
  Replan(G, 3e9, points);
  TTrace* t = NewTrace();
  std::vector<double> values;
  // Three full periods over 36 steps. The phase runs from 0.3 to 6 pi + 0.3 and crosses zero at
  // pi, 2 pi and so on up to 6 pi: three times falling and three times rising. The offset of 0.3
  // keeps the samples off zero, so each crossing lies between two points.
  for (int i = 0; i < points; ++i) values.push_back(std::sin(0.3 + 6 * std::numbers::pi * i / (points - 1)));
  Shown(t, values);
  t->FunctionType = "ATAR";
  t->FunctionTarget = 0;
  struct Case {
    const char* name;
    int transition;
    std::size_t count;
  } cases[] = {{"BOTH", 2, 6}, {"POS", 0, 3}, {"NEG", 1, 3}, {"unknown", 5, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    t->FunctionTargetTransition = c.transition;
    t->ExecuteFunction();
    // Stops here on a wrong count, since the loop below indexes the results up to the expected
    // number.
    ASSERT_EQ(t->FunctionResults.size(), c.count);
    for (std::size_t k = 0; k < c.count; ++k) {
      // The value reported is the target itself and not an interpolated one, so it can be compared
      // exactly.
      EXPECT_EQ(t->FunctionResults[k].Re, 0);
      if (k > 0) {
        EXPECT_GT(t->FunctionResults[k].Im, t->FunctionResults[k - 1].Im);
      }
      // Every crossing lies between two points of opposite sign.
      const double x = t->FunctionResults[k].Im;
      // Gives the first point at or above the crossing, so points i - 1 and i enclose it. An index
      // of 0 would have no point before it, hence the assertion that follows.
      const int i = t->FindPointIndex(x);
      ASSERT_GT(i, 0);
      EXPECT_LE(values[static_cast<std::size_t>(i - 1)] * values[static_cast<std::size_t>(i)], 0);
    }
  }
}

}  // namespace

namespace {

// A segment sweep keeps the linear point count of its range apart from the points it
// sweeps: the analyses and the extremum search follow the points swept.
TEST_F(TraceAnalysisTest, ASegmentSweepIsCoveredByItsOwnPoints) {
  Replan(G, 5 * G, 5);
  TScanRange& range = *Range;
  range.SetSweepType(TSweepType::Segment);
  // Each segment is a single point, with start equal to stop, at 1, 2 and 3 times G. The
  // insertions in the first two passes bring the one existing segment to three.
  for (int i = 0; i < 3; ++i) {
    range.SetSegmentStart(i, (i + 1) * G);
    range.SetSegmentStop(i, (i + 1) * G);
    if (i < 2) range.InsertSegment(i);
    range.SetSegmentPoints(i, 1);
  }
  ASSERT_EQ(range.GetPointCount(), 3);
  // Makes sure the two counts really differ; if they were equal, the checks below would pass
  // whichever of them the analyses used.
  ASSERT_NE(range.Points, 3);
  TTrace* t = NewTrace();
  t->StimulusChanged();
  Shown(t, {1, 2, 6});
  double mean = 0, deviation = 0, peakToPeak = 0;
  // Three values cover the three points swept. Measured against the five points of the linear
  // sweep they would be too few, and the call would fail.
  EXPECT_TRUE(t->GetStatistics(range.GetAxisStart(), range.GetAxisStop(), mean, deviation, peakToPeak));
  EXPECT_NEAR(peakToPeak, 5, 1e-12);
  EXPECT_DOUBLE_EQ(t->GetDataMax(), 6);
}

}  // namespace
