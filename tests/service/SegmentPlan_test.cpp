// The service segment plans on the bench's range: the nine grid types give the points the
// engine's calibration grid gives, and the last segment ends at the caller's limit or the
// range's maximum.

#include <gtest/gtest.h>

#include <memory>

#include "engine/link/Device.h"
#include "engine/power/EepromTables.h"
#include "service/model/Service.h"
#include "tests/support/ServiceBench/ServiceBench.h"

namespace {

// Checks segment plans by building one on the bench channel's range and reading its segments and
// points back. Plan raises the device's ExtendedRange flag only around BuildSegmentPlan, so a test
// that needs the extended maximum has to raise the flag itself. Each plan starts from a fresh
// preset, which keeps one type's segments from counting towards the next.
class SegmentPlanTest : public ::testing::Test {
 protected:
  TScanRange& Range() { return *Bench.View->Channel->Range; }
  // As the procedures build it: a preset channel, the extended range around the plan.
  void Plan(int type, double limit, bool extended) {
    Bench.Host.Preset();
    Device->ExtendedRange = extended ? 1 : 0;
    TService::BuildSegmentPlan(Range(), type, limit);
    Device->ExtendedRange = 0;
  }

  TServiceBench Bench;
};

TEST_F(SegmentPlanTest, EveryTypeGivesTheCalibrationGridsPoints) {
  Device->ExtendedRange = 1;
  const double top = Device->GetMaxFrequency();
  Device->ExtendedRange = 0;
  // Keeps the two limits below distinct; with an equal top the second pass would only repeat the
  // first.
  ASSERT_GT(top, 3.2e9);
  for (int type = 1; type <= 9; ++type) {
    for (double limit : {3.2e9, top}) {
      SCOPED_TRACE("type " + std::to_string(type) + " to " + std::to_string(limit));
      Plan(type, limit, true);
      TDoubles grid;
      ASSERT_TRUE(BuildFrequencyGrid(type, grid, limit));
      EXPECT_EQ(Range().SweepType, TSweepType::Segment);
      EXPECT_EQ(Range().GetSegmentCount(), static_cast<int>(GridSegments(type).size()));
      // Stops the test on a mismatch, because the loop below indexes the grid with the range's
      // point numbers.
      ASSERT_EQ(Range().GetPointCount(), static_cast<int>(grid.size()));
      for (int i = 0; i < Range().GetPointCount(); ++i) {
        ASSERT_NEAR(Range().GetPointFrequency(i), grid[static_cast<std::size_t>(i)], 1.0) << i;
      }
      EXPECT_NEAR(Range().GetPointFrequency(Range().GetPointCount() - 1), limit, 1.0);
    }
  }
}

TEST_F(SegmentPlanTest, TypeEightToTheCalibrationTopHasElevenSegmentsOf247Points) {
  Plan(8, 3.2e9, true);
  ASSERT_EQ(Range().GetSegmentCount(), 11);
  EXPECT_EQ(Range().GetPointCount(), 247);
  // The last of eleven segments, index 10, takes 64 of the 247 points.
  EXPECT_EQ(Range().GetSegmentPoints(10), 64);
  EXPECT_DOUBLE_EQ(Range().GetSegmentStart(10), 2200e6);
  EXPECT_DOUBLE_EQ(Range().GetSegmentStop(10), 3200e6);
  Plan(9, 3.2e9, true);
  EXPECT_EQ(Range().GetPointCount(), 487);
}

TEST_F(SegmentPlanTest, WithoutTheExtendedRangeTheLastSegmentStopsAtTheMaximum) {
  const double maximum = Device->GetMaxFrequency();
  // The limit lies 1 GHz above what the device allows with the flag down, so the maximum has to
  // win.
  Plan(8, maximum + 1e9, false);
  EXPECT_DOUBLE_EQ(Range().GetSegmentStop(Range().GetSegmentCount() - 1), maximum);
  EXPECT_DOUBLE_EQ(Range().GetPointFrequency(Range().GetPointCount() - 1), maximum);
}

TEST_F(SegmentPlanTest, AnotherTypeOnlySelectsTheSegmentSweep) {
  // 0 and 10 are the nearest values outside the valid types 1 to 9.
  for (int type : {0, 10, -1}) {
    Plan(type, 3.2e9, true);
    EXPECT_EQ(Range().SweepType, TSweepType::Segment);
    EXPECT_EQ(Range().GetSegmentCount(), 1);
  }
}

}  // namespace
