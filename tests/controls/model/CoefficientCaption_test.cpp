// The display text of the model coefficients' captions: the catalogue's form in, the
// exponent and the unit's power raised out; anything else passes untouched.

#include <gtest/gtest.h>

#include "controls/model/CoefficientCaption.h"

namespace {

TEST(CoefficientCaption, TheEightCaptionsShowTheirExponentAndUnit) {
  const struct {
    const char* Caption;
    const char* Shown;
  } rows[] = {
      {"C0_10`be F", "C0·10⁻¹⁵ F"},          {"C1_10`cf F/Hz", "C1·10⁻²⁷ F/Hz"},
      {"C2_10`dg F/Hzc", "C2·10⁻³⁶ F/Hz²"},  {"C3_10`he F/Hzd", "C3·10⁻⁴⁵ F/Hz³"},
      {"L0_10`bc H", "L0·10⁻¹² H"},          {"L1_10`ch H/Hz", "L1·10⁻²⁴ H/Hz"},
      {"L2_10`dd H/Hzc", "L2·10⁻³³ H/Hz²"},  {"L3_10`hc H/Hzd", "L3·10⁻⁴² H/Hz³"},
  };
  for (const auto& r : rows) EXPECT_EQ(CoefficientCaptionText(r.Caption), r.Shown) << r.Caption;
}

TEST(CoefficientCaption, OtherTextComesBackAsItIs) {
  for (const char* text : {"", "Offset Z0", "Arb. Impedance", "21_`C", "_10`be F", "C0_10` F", "C0_10`be",
                           "C0_10`bx F", "C9_10`ba F/Hzc", "Hz_10`"}) {
    EXPECT_EQ(CoefficientCaptionText(text), text) << text;
  }
  // Only a power right after "Hz" is raised.
  EXPECT_EQ(CoefficientCaptionText("X_10`b Fc"), "X·10⁻¹ Fc");
}

}  // namespace
