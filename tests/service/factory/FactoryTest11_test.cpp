// Factory tests 11 to 15: the function tables of tests 13 and 14 on fixture grids, and the
// limits of all five.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "controls/model/TableGrid.h"
#include "service/model/factory/FactoryReport.h"
#include "service/model/factory/FactoryTest11.h"

namespace {

// Judges power tests 11 to 15 from cells typed into their grids, without a bench. FillNominal
// writes a set of values that passes everything and evaluates it; the tests then change a few
// cells and look at what the protocol makes of them. Set only writes text, so
// EvaluateFactoryTests11to15 must run again before a conclusion or summary is read. The error
// functions of tests 13 and 14 are also called directly, where the expected number can be checked
// more finely than in the rounded protocol text.
constexpr double PowerTestM = 1e-7;
// With PowerTestM these shape the nominal DAC amplitude M·x² + K·x + 1. At x = 0 it is 1, or 0 dB;
// at x = 800 it is 0.064 + 0.8 + 1 = 1.864, about 5.41 dB.
constexpr double PowerTestK = 1e-3;

class FactoryPowerTests : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterFactoryTests11to15(Report);
    FillNominal();
  }
  TTableGridModel& Grid(const char* name) { return *Report.Grid(name); }
  void Set(const char* grid, int col, int row, const std::string& text) { Grid(grid).SetCell(col, row, text); }
  // Values every test passes with: the attenuator ideal, the +2 dB step even, the DAC on a
  // parabola, both ports measured.
  void FillNominal() {
    for (int port = 0; port < 2; ++port) {
      Set("gr11", 1, port, "-1");
      Set("gr11", 2, port, "2");
      Set("gr11", 3, port, "1.5");
      Set("gr12", 1, port, "0.01");
      Set("gr12", 2, port, "0.05");
      Set("gr15", 1, port, "-60");
      Set("gr13a", port, 0, "480");
      for (int row = 0; row < 9; ++row) {
        // The setting comes from the fixed column 0. Power 10 - a then falls exactly as much as
        // the setting rises, which makes the attenuator error 0.
        const double a = Grid("gr13").GetValues(0, row);
        for (int i = 0; i < 4; ++i) {
          // Each port takes eight columns of gr13: four powers, then four steps. Port 1 has
          // columns 1 to 8 and port 2 columns 9 to 16.
          Set("gr13", 8 * port + 1 + i, row, PerfValueText(10 - a));
          Set("gr13", 8 * port + 5 + i, row, "2");
        }
        const int x = 100 * row;
        // Codes run from 1024 to 1824, while the parabola is taken over the offset from the first
        // code.
        Set("gr14", 5 * port, row, std::to_string(1024 + x));
        for (int i = 1; i <= 4; ++i)
          Set("gr14", 5 * port + i, row, PerfValueText(20 * std::log10(PowerTestM * x * x + PowerTestK * x + 1)));
      }
    }
    EvaluateFactoryTests11to15(Report);
  }
  std::string Row(int row) const { return Report.Protocol()->GetCell(3, row); }
  // Test numbers count from 1 and the row table from 0.
  std::string Conclusion(int test) const { return Report.Protocol()->GetCell(4, FactoryProtocolRow[test - 1]); }
  TFactoryReport Report{true};
};

TEST_F(FactoryPowerTests, NominalValuesPassEveryTest) {
  for (int test = 11; test <= 15; ++test) EXPECT_EQ(Conclusion(test), Report.PassText) << test;
  EXPECT_EQ(Row(31), "-1");
  EXPECT_EQ(Row(38), "0");
  EXPECT_EQ(Row(39), "0");
  EXPECT_EQ(Row(41), "0");
  EXPECT_EQ(Row(43), "-60");
  // Row 2 of this grid holds the summary of both ports, not a measurement.
  EXPECT_EQ(Grid("gr11").GetCell(3, 2), "1.5");
  EXPECT_EQ(Grid("gr15").GetCell(1, 2), "-60");
}

TEST_F(FactoryPowerTests, AttenuatorErrorIsTheLargestMissedStepWithItsSign) {
  EXPECT_DOUBLE_EQ(AttenuatorError(Grid("gr13")), 0);
  // At setting 7 (row 5) port 2's power at 1000 MHz falls 0.55 dB short of the 2 dB step;
  // the row after then falls 0.55 dB too far.
  Set("gr13", 10, 5, PerfValueText(10 - 7 + 0.55));
  // Power goes from 5 to 3.55 dB, so a 2 dB step gives only 1.45 and the error is +0.55. The next
  // step misses by the same size with the other sign, and the first one's sign is kept.
  EXPECT_NEAR(AttenuatorError(Grid("gr13")), 0.55, 1e-12);
  EvaluateFactoryTests11to15(Report);
  EXPECT_EQ(Row(38), "0.55");
  EXPECT_EQ(Conclusion(13), Report.FailText);
  Set("gr13", 10, 5, PerfValueText(10 - 7 - 0.5));
  EXPECT_NEAR(AttenuatorError(Grid("gr13")), -0.5, 1e-12);
  EvaluateFactoryTests11to15(Report);
  EXPECT_EQ(Row(38), "-0.5");
  // The judgement goes by size: -0.5 still passes where 0.55 failed.
  EXPECT_EQ(Conclusion(13), Report.PassText);
}

TEST_F(FactoryPowerTests, InterpolationPredictsAStepFromItsNeighbours) {
  TTableGridModel& g = Grid("gr13");
  // Steps of column 5 rising 0.01 dB per dB of attenuation: the line predicts them all.
  for (int row = 0; row < 9; ++row) Set("gr13", 5, row, PerfValueText(2 + 0.01 * g.GetValues(0, row)));
  // Row 8 has no row after it to draw a line through, so its step 2.2 is compared directly with
  // 2.15 of row 7.
  EXPECT_NEAR(DacSlopeInterpolationError(g), 0.05, 1e-9);  // row 8 (20 dB) against row 7 (15 dB) alone
  // The last three arguments are the row before, the row judged and the row after.
  EXPECT_NEAR(InterpolationError(g, 5, 1, 2, 3), 0, 1e-12);
  Set("gr13", 5, 4, "2.1");  // setting 5 predicted 2.05 from settings 3 and 7
  EXPECT_NEAR(InterpolationError(g, 5, 3, 4, 5), 0.05, 1e-12);
  // Equal attenuations at r1 and r2: row r against row r1 alone.
  Set("gr13", 0, 5, "3");
  // Rows 3 and 5 now share setting 3, and a line through them would divide by zero. The error
  // falls back to |2.03 - 2.1| = 0.07.
  EXPECT_NEAR(InterpolationError(g, 5, 3, 4, 5), std::fabs(2.03 - 2.1), 1e-12);
}

TEST_F(FactoryPowerTests, TheDacFitOfAParabolaLeavesNoError) {
  TTableGridModel& g = Grid("gr14");
  for (int i = 1; i <= 4; ++i) EXPECT_NEAR(DacFitError(g, 0, i), 0, 1e-9) << i;
  EXPECT_NEAR(PolynomialError(g), 0, 1e-9);
  // Row 6 is not one of the points that define the parabola (first, middle and last code), so the
  // curve stays put and the whole 0.03 dB appears as error.
  Set("gr14", 7, 6, PerfValueText(g.GetValues(7, 6) + 0.03));
  EXPECT_NEAR(PolynomialError(g), 0.03, 1e-6);
  EvaluateFactoryTests11to15(Report);
  EXPECT_EQ(Row(41), "0.03");
  EXPECT_EQ(Conclusion(14), Report.FailText);
}

TEST_F(FactoryPowerTests, AnUndefinedFitGivesNoConclusion) {
  const struct {
    const char* Name;
    int Col, Row;
    const char* Text;
  } cases[] = {
      {"codes that do not spread", 0, 4, "1024"},     // X1 = 0
      {"middle code at the last", 5, 4, "1824"},       // X1 = X2
      {"a model amplitude below 0", 9, 4, "-60"},      // the parabola turns below zero
      {"port 2 at 3200 MHz empty", 9, 3, ""},          // column 9 counts for completeness
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Restores the grid so that each case fails by its own cell, and the assertion below shows
    // there was a conclusion to lose.
    FillNominal();
    ASSERT_EQ(Conclusion(14), Report.PassText);
    Set("gr14", c.Col, c.Row, c.Text);
    EvaluateFactoryTests11to15(Report);
    EXPECT_EQ(Row(41), "");
    EXPECT_EQ(Conclusion(14), "");
  }
}

TEST_F(FactoryPowerTests, EachTestMeetsItsLimits) {
  // Each case changes one port only, so one port beyond its limit fails the test. Values on a
  // limit pass: -56 passes in gr15 and -55.99 does not.
  const struct {
    const char* Grid;
    int Col, Row;
    const char* Text;
    int Test;
    bool Pass;
  } cases[] = {
      {"gr11", 1, 1, "0.1", 11, false}, {"gr11", 1, 0, "0", 11, true},      {"gr11", 2, 0, "3.01", 11, false},
      {"gr11", 3, 1, "2", 11, true},    {"gr15", 1, 0, "-56.01", 15, true}, {"gr15", 1, 1, "-55.99", 15, false},
      {"gr15", 1, 0, "-56", 15, true},  {"gr12", 2, 1, "0.121", 12, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Grid) + " " + c.Text);
    FillNominal();
    Set(c.Grid, c.Col, c.Row, c.Text);
    EvaluateFactoryTests11to15(Report);
    EXPECT_EQ(Conclusion(c.Test), c.Pass ? Report.PassText : Report.FailText);
  }
}

TEST_F(FactoryPowerTests, ReceiverCompressionJudgesEveryPort) {
  const struct {
    const char *Port1, *Port2, *Shown;
    bool Pass;
  } cases[] = {
      {"-0.07", "0.052", "-0.07", false},  // the larger magnitude shown, the other port judged too
      {"-0.07", "0.03", "-0.07", true},
      {"-0.06", "0.02", "-0.06", true},
      {"0.05", "-0.01", "0.05", true},
  };
  // Row 2 and the protocol show the port of larger size, but judging that value alone would pass
  // the first case: -0.07 is accepted and 0.052 is not.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Port1) + " " + c.Port2);
    Set("gr12", 1, 0, c.Port1);
    Set("gr12", 1, 1, c.Port2);
    EvaluateFactoryTests11to15(Report);
    EXPECT_EQ(Grid("gr12").GetCell(1, 2), c.Shown);
    EXPECT_EQ(Row(35), c.Shown);
    EXPECT_EQ(Conclusion(12), c.Pass ? Report.PassText : Report.FailText);
  }
}

TEST_F(FactoryPowerTests, OnePortOnlyShowsButDoesNotJudge) {
  for (const char* grid : {"gr11", "gr12", "gr15"}) Set(grid, 1, 1, "");
  // Column 9 is the first power of port 2, so this one gap leaves test 13 incomplete.
  Set("gr13", 9, 0, "");
  EvaluateFactoryTests11to15(Report);
  EXPECT_EQ(Grid("gr11").GetCell(1, 2), "-1");
  EXPECT_EQ(Grid("gr15").GetCell(1, 2), "-60");
  // Test 14 is left out because its grid is still full.
  for (int test = 11; test <= 13; ++test) EXPECT_EQ(Conclusion(test), "") << test;
  EXPECT_EQ(Conclusion(15), "");
  for (const int row : {31, 32, 33, 35, 36, 38, 39, 43}) EXPECT_EQ(Row(row), "") << row;

  // Cleared: nothing judged, the fixed cells stay.
  Report.ClearResults();
  // Clearing keeps the attenuator settings of column 0; the evaluation reads them as numbers.
  EXPECT_EQ(Grid("gr13").GetCell(0, 8), "20");
  EXPECT_EQ(Grid("gr11").GetCell(1, 2), "");
  for (int test = 11; test <= 15; ++test) EXPECT_EQ(Conclusion(test), "") << test;
}

}  // namespace
