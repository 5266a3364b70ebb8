// What the program entry decides first: the service modes of the command line and the
// floating-point environment.

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <string>
#include <vector>

#include "program/model/ProgramEntry.h"

namespace {

TEST(ServiceModes, OnlyOneArgumentEqualToACodeByteForByte) {
  // The last case passes the length 14 to keep the zero byte after the 13 letters; without it the
  // string would end at that byte and equal the valid code.
  struct {
    std::vector<std::string> Arguments;
    bool Full;
    bool Reduced;
  } cases[] = {
      {{"ShowTechPanel"}, true, false},
      {{"QRT_Station"}, false, true},
      {{}, false, false},
      {{"ShowTechPanel "}, false, false},
      {{" ShowTechPanel"}, false, false},
      {{"showtechpanel"}, false, false},
      {{"SHOWTECHPANEL"}, false, false},
      {{"ShowTechPane"}, false, false},
      {{"ShowTechPanelX"}, false, false},
      {{"QRT_Station "}, false, false},
      {{"qrt_station"}, false, false},
      {{"QRT Station"}, false, false},
      {{"ShowTechPanel", "ShowTechPanel"}, false, false},
      {{"ShowTechPanel", "QRT_Station"}, false, false},
      {{"QRT_Station", "--console-demo"}, false, false},
      {{""}, false, false},
      {{std::string("ShowTechPanel\0", 14)}, false, false},
  };
  for (const auto& c : cases) {
    std::string joined;
    // The brackets make a trailing blank or an empty argument visible in a failure.
    for (const std::string& a : c.Arguments) joined += "[" + a + "]";
    SCOPED_TRACE(joined);
    const TServiceModes modes = ParseServiceModes(c.Arguments);
    EXPECT_EQ(modes.Full, c.Full);
    EXPECT_EQ(modes.Reduced, c.Reduced);
  }
}

// The result tells whether the environment was already right: true when nothing had to change,
// false when it was put right.
TEST(FloatingPointEnvironment, RoundsToNearestAndTrapsNothing) {
  ASSERT_EQ(std::fegetround(), FE_TONEAREST);
  EXPECT_TRUE(SetFloatingPointEnvironment());

  // Both settings are spoiled together, so one call must restore the two.
  std::fesetround(FE_UPWARD);
  feenableexcept(FE_DIVBYZERO | FE_INVALID);
  EXPECT_FALSE(SetFloatingPointEnvironment());
  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
  EXPECT_EQ(fegetexcept(), 0);
  // So a division by zero and an invalid operation give an infinity and a NaN.
  volatile double zero = 0.0;
  // The volatile operand makes the division happen at run time, where a trap left enabled would
  // end the test with SIGFPE.
  EXPECT_TRUE(std::isinf(1.0 / zero));
  EXPECT_TRUE(std::isnan(zero / zero));
  // A further call finds nothing to change, although the operations above have raised exception
  // flags.
  EXPECT_TRUE(SetFloatingPointEnvironment());
}

}  // namespace
