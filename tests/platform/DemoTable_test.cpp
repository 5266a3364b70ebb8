/*
 * Checks how the demo table is read from a text resource and how it answers for a frequency. Each
 * test installs a text in the application context, loads it with a lowest and highest frequency,
 * and queries the result. The usable lines are spread evenly over that span, and ValuesAt picks
 * columns 1-4 for half 0 or 5-8 for half 1. Install has to come before Load, which finds the text
 * by its resource name.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/AppContext.h"
#include "core/ResourceFile.h"
#include "platform/DemoTable.h"

namespace {

// A resource table holding one text under the demo table's name.
class DemoTableTest : public ::testing::Test {
 protected:
  // Text is assigned first because Entry takes the address and size of its bytes. Both are
  // members, so that address stays good while the test body runs, until the next Install.
  void Install(std::string text) {
    Text = std::move(text);
    Entry = {TDemoTable::ResourceName, reinterpret_cast<const unsigned char*>(Text.data()), Text.size()};
    TAppContext::Instance().Install(std::make_unique<TResourceTable>(&Entry, 1));
  }
  std::string Text;
  TResourceEntry Entry{};
};

// Three lines whose eight columns differ, so a wrong column or line shows.
const char* const ThreeLines =
    "+1.00000000000E+0 +2.00000000000E+0 +3.00000000000E+0 +4.00000000000E+0 "
    "+5.00000000000E+0 +6.00000000000E+0 +7.00000000000E+0 +8.00000000000E+0\n"
    "+1.10000000000E+1 +1.20000000000E+1 +1.30000000000E+1 +1.40000000000E+1 "
    "+1.50000000000E+1 +1.60000000000E+1 +1.70000000000E+1 +1.80000000000E+1\n"
    "-1.00000000000E+0 -2.00000000000E+0 -3.00000000000E+0 -4.00000000000E+0 "
    "-5.00000000000E+0 -6.00000000000E+0 -7.00000000000E+0 -8.00000000000E+0\n";

TEST_F(DemoTableTest, KeepsOnlyLinesOfEightNumbersAndSpreadsThemOverTheSpan) {
  Install(
      "1 2 3 4 5 6 7\n"            // too few
      "1 2 3 4 5 6 7 8 9\n"        // too many
      "some words\n"
      "1 2 3 4 5 6 7 8\n"
      "\r\n\r\n"
      "1,5 2 3 4 5 6 7 8\r\n"      // a comma is a decimal mark
      "9 9 9 9 9 9 9 9 trailing\n"  // the list ends at the words
      "2 2 2 2 2 2 2 2\n");
  const TDemoTable table = TDemoTable::Load(TDemoTable::ResourceName, 1e6, 4e6);
  // Stops the test here on a wrong count, before the loop indexes four lines. Four kept lines
  // leave three gaps, so the step is (4e6 - 1e6) / 3 = 1e6.
  ASSERT_EQ(table.Lines(), 4u);
  const std::vector<double> expected = {1e6, 2e6, 3e6, 4e6};
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_DOUBLE_EQ(table.Frequency(i), expected[i]) << i;
  EXPECT_EQ(table.ValuesAt(2e6, 0)[0], 1.5);
  // Half 1, index 3 is the eighth column, here of the third kept line, the one with trailing
  // words.
  EXPECT_EQ(table.ValuesAt(3e6, 1)[3], 9.0);
}

TEST_F(DemoTableTest, SingleLineSitsAtTheLowestFrequencyAndAnswersEverywhere) {
  Install("1 2 3 4 5 6 7 8\n");
  const TDemoTable table = TDemoTable::Load(TDemoTable::ResourceName, 3e5, 3.2e9);
  ASSERT_EQ(table.Lines(), 1u);
  EXPECT_EQ(table.Frequency(0), 3e5);
  // With one line there is no neighbour to interpolate with, so frequencies below, on and far
  // above it give the same values.
  for (double f : {0.0, 3e5, 1e9, 1e12}) {
    EXPECT_EQ(table.ValuesAt(f, 0), (std::array<double, 4>{1, 2, 3, 4})) << f;
    EXPECT_EQ(table.ValuesAt(f, 1), (std::array<double, 4>{5, 6, 7, 8})) << f;
  }
}

TEST_F(DemoTableTest, NoUsableLinesGiveAnEmptyTableThatAnswersZeros) {
  for (const char* text : {"", "1 2 3\n", "x\ny\n"}) {
    Install(text);
    const TDemoTable table = TDemoTable::Load(TDemoTable::ResourceName, 3e5, 3.2e9);
    EXPECT_TRUE(table.Empty()) << text;
    EXPECT_EQ(table.ValuesAt(1e9, 1), (std::array<double, 4>{})) << text;
  }
  // With no resource installed at all, Load must still return an empty table rather than fail.
  TAppContext::Instance().Reset();
  EXPECT_TRUE(TDemoTable::Load(TDemoTable::ResourceName, 3e5, 3.2e9).Empty());
}

TEST_F(DemoTableTest, InterpolatesBetweenNeighbouringLinesAndHoldsTheEndsOutside) {
  Install(ThreeLines);
  // Lines at 100, 200 and 300 Hz.
  const TDemoTable table = TDemoTable::Load(TDemoTable::ResourceName, 100, 300);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double Frequency;
    int Half;
    std::array<double, 4> Expected;
  };
  // At 150 Hz, midway, the first column gives (1 + 11) / 2 = 6. At 125 Hz, a quarter of the way,
  // half 1 gives 5 + 0.25 x (15 - 5) = 7.5. Not-a-number compares false with everything, so it
  // needs a defined answer: the first line.
  const Case cases[] = {
      {100, 0, {1, 2, 3, 4}},      {200, 0, {11, 12, 13, 14}},     {300, 0, {-1, -2, -3, -4}},
      {150, 0, {6, 7, 8, 9}},      {250, 1, {5, 5, 5, 5}},         {125, 1, {7.5, 8.5, 9.5, 10.5}},
      {50, 0, {1, 2, 3, 4}},       {-1e9, 1, {5, 6, 7, 8}},        {301, 0, {-1, -2, -3, -4}},
      {1e12, 1, {-5, -6, -7, -8}}, {nan, 1, {5, 6, 7, 8}},         {200, 1, {15, 16, 17, 18}},
  };
  for (const Case& c : cases) {
    const std::array<double, 4> got = table.ValuesAt(c.Frequency, c.Half);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], c.Expected[k], 1e-12) << c.Frequency << " half " << c.Half;
  }
}

TEST_F(DemoTableTest, ASpanOfZeroStillAnswersWithoutDividingByZero) {
  Install(ThreeLines);
  // All three lines share one frequency, so an interpolation weight would be 0 / 0. Just
  // finiteness is required; which line answers is left open.
  const TDemoTable table = TDemoTable::Load(TDemoTable::ResourceName, 1e9, 1e9);
  const std::array<double, 4> got = table.ValuesAt(1e9, 0);
  for (double v : got) EXPECT_TRUE(std::isfinite(v));
}

}  // namespace
