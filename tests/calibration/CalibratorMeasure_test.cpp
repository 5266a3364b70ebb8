// Measuring standards with the calibrator: where each sweep goes, what the channel looks
// like while it runs and afterwards, and every way a measurement can end.

#include <gtest/gtest.h>

#include "tests/calibration/CalibratorFixture.h"

namespace {

class CalibratorMeasureTest : public CalibratorBench {};

TEST_F(CalibratorMeasureTest, Smoke) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Calibrator.MeasureStandard(Channel.get(), 0, 0, -1, false, false);
  EXPECT_EQ(Calibrator.State, 1);
  ASSERT_TRUE(WaitIdle());
  const TComplexes& open = Data(*Channel).OpenData[0];
  ASSERT_EQ(open.size(), static_cast<std::size_t>(Points));
  for (int i = 0; i < Points; ++i) {
    const TFakeReadings r = TaggedReadings(i, 0);
    EXPECT_NEAR((open[i] - r.A / r.R).Abs(), 0, 1e-6) << i;
  }
  EXPECT_EQ(Beeper.Completions, 1);
}

}  // namespace
