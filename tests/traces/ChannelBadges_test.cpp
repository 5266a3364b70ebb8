// The footer badges of a channel whose calibration was measured on another sweep: the
// status bits tell when the correction is interpolated between or extrapolated beyond the
// calibrated frequencies.

#include <gtest/gtest.h>

#include "engine/ranges/CorrRange.h"
#include "tests/support/ChannelFixture.h"
#include "tests/support/LinearSweep.h"

namespace {

TEST_F(ChannelTest, CorrectionBadgeTellsInterpolationAndExtrapolation) {
  struct Case {
    double Start, Stop;
    int Points;
    std::uint8_t State, Status;
  };
  const Case cases[] = {
      {1e9, 3e9, 3, 0, 0},    // the calibrated sweep
      {1e9, 3e9, 5, 0, 1},    // points between the calibrated ones
      {1e9, 2e9, 2, 0, 0},    // a part of the calibrated points
      // An extrapolated point counts as interpolated too.
      {0.5e9, 0.9e9, 2, 0, 3},  // below the calibrated points
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Start) + " - " + std::to_string(c.Stop) + ", " + std::to_string(c.Points));
    Channel = MakeOwned<TChannel>(&View, Scanner.get());
    TScanRange& range = *Channel->Range;
    range.SetSystemCorrection(false);
    SweepLinear(range, 1e9, 3e9, 3);
    range.SetCorrRange(0, MakeOwned<TCorrRange>(TCalType::FullOnePort, range.SweepView()));
    ASSERT_EQ(Channel->GetCorrectionState(), 0);
    SweepLinear(range, c.Start, c.Stop, c.Points);
    EXPECT_EQ(Channel->GetCorrectionState(), c.State);
    // The badge asks before any sweep built the interpolated copy, and builds none.
    EXPECT_FALSE(range.InterpCorrRange[0]);
    EXPECT_EQ(Channel->GetCorrectionStatus(), c.Status);
    EXPECT_FALSE(range.InterpCorrRange[0]);
    // Once a sweep needs the copy, its status is the same.
    ASSERT_NE(range.GetInterpolatedCorrRange(0, 0), nullptr);
    EXPECT_EQ(range.InterpCorrRange[0]->InterpolationStatus, c.Status);
    EXPECT_EQ(Channel->GetCorrectionStatus(), c.Status);
  }
}

}  // namespace
