// The value keys' step rules: what a step of each rate proposes.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "ui/model/keys/StepRules.h"

namespace {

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
    EXPECT_NEAR(c.Got, c.Want, std::fabs(c.Want) * 1e-12);
  }
}

TEST(StepRules, CommittedIntegersTruncateAndSaturate) {
  EXPECT_EQ(TruncatedValue(3.9), 3);
  EXPECT_EQ(TruncatedValue(-3.9), -3);
  EXPECT_EQ(TruncatedValue(1e30), INT_MAX);
  EXPECT_EQ(TruncatedValue(-1e30), INT_MIN);
  EXPECT_EQ(TruncatedValue(std::nan("")), 0);
}

}  // namespace
