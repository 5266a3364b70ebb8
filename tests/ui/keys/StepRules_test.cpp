// The value keys' step rules: what a step of each rate proposes.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "ui/model/keys/StepRules.h"

namespace {

// Checks the step and truncation helpers against fixed numbers. The helpers are called while each
// table is being built, and the loop below it only compares the stored results, with the case's
// label traced on a failure. The first tests cover steps without limits and the conversion to int;
// the last repeats the idea with a low and a high limit passed in.
TEST(StepRules, EachRuleProposesWhatItsRateSays) {
  const struct {
    const char* Name;
    double Got, Want;
  } cases[] = {
      {"series up from 10", SeriesStep(10, 1, 2), 12.5},
      {"series down from 10", SeriesStep(10, -1, 2), 7.5},
      {"series: a page step is one step", SeriesStep(2, 10, 2), 2.5},
      {"series: rate 0 goes down", SeriesStep(2, 0, 2), 1.5},
      {"division up by a page", DivisionStep(0, 5, 10), 5},
      {"division down by a page", DivisionStep(0, 5, -10), -5},
      {"division at rate 0 goes up", DivisionStep(1, 2, 0), 3},
      {"rate", RateStep(3, 10), 13},
      {"doubled rate", RateStep(10, -1, 2), 8},
      {"time kind", KindStep(1e-9, 1, 4, false), 1.01e-9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The tolerance scales with the wanted value, so 1.01e-9 is held to about 1e-21. A wanted 0
    // would have to match exactly.
    EXPECT_NEAR(c.Got, c.Want, std::fabs(c.Want) * 1e-12);
  }
}

// In C++ a plain cast of NaN or an out-of-range double to int is undefined, so these results are
// fixed here.
TEST(StepRules, CommittedIntegersTruncateAndSaturate) {
  EXPECT_EQ(TruncatedValue(3.9), 3);
  EXPECT_EQ(TruncatedValue(-3.9), -3);
  EXPECT_EQ(TruncatedValue(1e30), INT_MAX);
  EXPECT_EQ(TruncatedValue(-1e30), INT_MIN);
  EXPECT_EQ(TruncatedValue(std::nan("")), 0);
}

}  // namespace

namespace {

// The clamped rules, on the limits of a 101-point sweep over 1 GHz (+-100 ns).
TEST(StepRules, ClampedRulesNeverLeaveTheirLimits) {
  // The span is 200 ns and one step is 0.2 ns, a thousandth of it: 99.9 + 0.2 would pass 100 and
  // stops there.
  const double lo = -100e-9, hi = 100e-9;
  const struct {
    const char* Name;
    double Got, Want;
  } cases[] = {
      {"time up by the span step", TimeLimitStep(-20e-9, 1, lo, hi), -19.8e-9},
      {"time to the upper limit", TimeLimitStep(99.9e-9, 1, lo, hi), 100e-9},
      {"time to the lower limit", TimeLimitStep(-99.9e-9, -10, lo, hi), -100e-9},
      {"limits rounded to 5 digits", TimeLimitStep(0, 1000, -1.234567e-7, 1.234567e-7), 1.2346e-7},
      {"span at the limit span", TimeSpanStep(200e-9, 1, lo, hi), 200e-9},
      {"span not below 0", TimeSpanStep(0.2e-9, -1, lo, hi), 0},
      {"span without a span step", TimeSpanStep(5e-9, 1, 0, 0), 0},
      {"rate within", ClampedRateStep(89, 5, -90, 90), 90},
      {"rate below", ClampedRateStep(-88, -5, -90, 90), -90},
      {"crossed limits keep the low one", ClampedRateStep(0, 1, 5, -5), 5},
      {"kind within", ClampedKindStep(10, 10, 4, -10, 10), 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The 1e-24 gives slack to the cases that want 0, where the relative part vanishes.
    EXPECT_NEAR(c.Got, c.Want, std::fabs(c.Want) * 1e-12 + 1e-24);
  }
}

}  // namespace
