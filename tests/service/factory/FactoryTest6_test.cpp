// Factory test 6: the settling time per column from the noise against the delays, the
// largest of them against 50 us.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/model/TableGrid.h"
#include "service/model/factory/FactoryReport.h"
#include "service/model/factory/FactoryTest6.h"
#include "engine/power/Synthez716.h"
#include "tests/support/ServiceBench/BenchCalibrator.h"
#include "tests/support/ServiceBench/InstrumentModel.h"
#include "tests/support/ServiceBench/ServiceBench.h"

namespace {

class FactorySettling : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterFactoryTest6(Report);
    Grid = Report.Grid("gr6");
  }
  // Every column 1..10 filled with a quiet 0.001 at every delay (settling 25).
  void FillQuiet() {
    for (int col = 1; col <= 10; ++col)
      for (int row = 0; row < 12; ++row) Grid->SetCell(col, row, "0.001");
  }
  void SetColumn(int col, const std::vector<std::string>& cells) {
    for (int row = 0; row < 12; ++row) Grid->SetCell(col, row, row < static_cast<int>(cells.size()) ? cells[row] : "");
  }
  std::string Result() const { return Report.Protocol()->GetCell(3, 19); }
  std::string Conclusion() const { return Report.Protocol()->GetCell(4, 18); }
  TFactoryReport Report{true};
  TTableGridModel* Grid = nullptr;
};

TEST_F(FactorySettling, TheLastDelayBeforeTheNoiseDoubles) {
  const struct {
    std::vector<std::string> Cells;  // rows 0..11: 90, 80, 70, 65, 60, 55, 50, 45, 40, 35, 30, 25 us
    const char* Settling;
  } cases[] = {
      {{"0.0015", "0.0016", "0.002", "0.0029", "0.0029", "0.002", "0.002", "0.002", "0.002", "0.002", "0.002", "0.0029"},
       "25"},
      {{"0.0015", "0.0016", "0.002", "0.002", "0.002", "0.002", "0.002", "0.003", "0.001", "0.001", "0.001", "0.001"},
       "50"},  // reaches twice the first at 45 us; the quiet rows after it do not count
      {{"0.0015", "0.0016", "0.002", "0.002", "0.002", "x", "0.002", "0.0031"}, "50"},  // 55 us skipped, 50 us kept
      {{"0.0015", "0.0016", "0.002", "0.002", "0.002", "", "0.0035"}, "60"},
      {{"0.0015", "0.003"}, "90"},
      {{"0.0015", "0.0029"}, "80"},  // empty rows below are skipped, not taken as settled
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Cells[0] + " .. " + c.Settling);
    FillQuiet();
    SetColumn(3, c.Cells);
    EvaluateFactoryTest6(Report);
    EXPECT_EQ(Grid->GetCell(3, 12), c.Settling);
    EXPECT_EQ(Grid->GetCell(4, 12), "25");
  }
}

TEST_F(FactorySettling, TheLargestSettlingTimeIsJudgedAgainst50) {
  FillQuiet();
  SetColumn(7, {"0.001", "0.001", "0.001", "0.001", "0.001", "0.001", "0.002"});  // 55
  EvaluateFactoryTest6(Report);
  EXPECT_EQ(FactoryTest6Result(Report), "55");
  EXPECT_EQ(Result(), "55");
  EXPECT_EQ(Conclusion(), Report.FailText);

  SetColumn(7, {"0.001", "0.001", "0.001", "0.001", "0.001", "0.001", "0.001", "0.002"});  // 50
  EvaluateFactoryTest6(Report);
  EXPECT_EQ(Result(), "50");
  EXPECT_EQ(Conclusion(), Report.PassText);
}

TEST_F(FactorySettling, AnEmptyFirstRowLeavesNoSettlingTimeAndNoConclusion) {
  FillQuiet();
  EvaluateFactoryTest6(Report);
  ASSERT_EQ(Conclusion(), Report.PassText);
  for (int col = 1; col <= 10; ++col) Grid->SetCell(col, 0, "");
  EvaluateFactoryTest6(Report);
  for (int col = 1; col <= 10; ++col) EXPECT_EQ(Grid->GetCell(col, 12), "") << col;
  EXPECT_EQ(FactoryTest6Result(Report), "");
  EXPECT_EQ(Result(), "");
  EXPECT_EQ(Conclusion(), "");

  // One column without its first row: shown, not judged.
  FillQuiet();
  Grid->SetCell(2, 0, "n/a");
  EvaluateFactoryTest6(Report);
  EXPECT_EQ(Grid->GetCell(2, 12), "");
  EXPECT_EQ(FactoryTest6Result(Report), "25");
  EXPECT_EQ(Result(), "");
  EXPECT_EQ(Conclusion(), "");
}

TEST_F(FactorySettling, ClearingTheSectionEvaluatesAgain) {
  FillQuiet();
  EvaluateFactoryTest6(Report);
  ASSERT_NE(Report.Section("6"), nullptr);
  Report.ClearResults();
  EXPECT_EQ(Grid->GetCell(1, 0), "");
  EXPECT_EQ(Grid->GetCell(0, 0), "90");
  EXPECT_EQ(Grid->GetCell(1, 12), "");
  EXPECT_EQ(Conclusion(), "");
}

// The settling run on the instrument model.
class FactorySettlingBench : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterFactoryTest6(Report);
    Report.Host = &Bench.Host;
    Model.SetLookup(Bench.Scanner->EmulationLookup());
    Model.Attach(*Bench.Fake);
    Model.Seed(7);
    Model.SetNoise(-60);
    Bench.Sweep(11, 1e9, 2e9, 1000, 2);
    Bench.Connect();
  }
  void TearDown() override {
    Bench.Host.BeforePreset = nullptr;
    Bench.Fake->SetRequestHook(nullptr);
    Bench.Fake->SetResponder(nullptr);
  }
  // The response calibrations in force at each preset: "S11", "S22", both or "".
  void WatchCorrectionsAtPresets() {
    Bench.Host.BeforePreset = [this] {
      const TScanRange& range = *Bench.Host.ActiveChannel()->Range;
      Corrected.push_back(std::string(range.HasPathCorrection(0) ? "S11" : "") +
                          (range.HasPathCorrection(3) ? "S22" : ""));
    };
  }
  TServiceBench Bench;
  TInstrumentModel Model{7};
  TFactoryReport Report{true};
  std::vector<std::string> Corrected;
};

TEST_F(FactorySettlingBench, ACancelledSweepPresetsAndEndsTheRun) {
  Bench.Host.CancelWaitAt(7);  // 80 us, the second centre
  MeasureFactoryTest6(Report);
  const TTableGridModel* g = Report.Grid("gr6");
  for (int col = 1; col <= 5; ++col) EXPECT_TRUE(g->GetIsNumber(col, 0)) << col;
  EXPECT_TRUE(g->GetIsNumber(1, 1));
  EXPECT_EQ(g->GetCell(2, 1), "");
  EXPECT_EQ(g->GetCell(6, 0), "");
  EXPECT_EQ(g->GetCell(1, 12), "80");  // evaluated with what was measured
  EXPECT_EQ(Bench.Host.Waits(), 7);
  EXPECT_EQ(Bench.Host.Calls, (std::vector<std::string>{"Preset", "Preset"}));
}

// The noise of the model's readings three times larger once a point settles for less than
// 42 us: every column of both ports is quiet down to 45 us and noisy from 40 us on. (The
// noise only doubling would put the 40 us row at twice the first give or take its scatter.)
TEST_F(FactorySettlingBench, TheSettlingTimeIsTheLastDelayAboveTheModelsKnee) {
  TBenchCalibrator cal(Bench);
  ASSERT_TRUE(Model.SetNoise(-75, -300, 42e-6, 3));
  ASSERT_TRUE(Model.SetTestObject({TTestObject::Open}));
  std::vector<double> settled;  // the model's settling time at each measurement
  Bench.Fake->SetResponder([this, &settled](const TCmdRequest& request) {
    if (settled.empty() || settled.back() != Model.SettlingSeconds()) settled.push_back(Model.SettlingSeconds());
    return Model.Respond(request);
  });
  WatchCorrectionsAtPresets();
  MeasureFactoryTest6(Report);
  const TTableGridModel* g = Report.Grid("gr6");
  for (int col = 1; col <= 10; ++col) {
    SCOPED_TRACE(col);
    for (int row = 0; row < 12; ++row) EXPECT_TRUE(g->GetIsNumber(col, row)) << row;
    EXPECT_EQ(g->GetCell(col, 12), "45");
  }
  EXPECT_EQ(Report.Protocol()->GetCell(3, 19), "45");
  EXPECT_EQ(Report.Protocol()->GetCell(4, 18), Report.PassText);
  EXPECT_EQ(Bench.Host.Waits(), 2 * (1 + 12 * 5));
  EXPECT_EQ(Bench.Host.Calls, (std::vector<std::string>{"Preset", "Preset", "Preset"}));
  // The delays reached the instrument, and the preset after the run put the default back.
  for (const double us : {90, 45, 40, 25}) {
    EXPECT_NE(std::find_if(settled.begin(), settled.end(), [us](double s) { return std::abs(s - us * 1e-6) < 1e-9; }),
              settled.end())
        << us;
  }
  EXPECT_EQ(Synt716->Delay2, 0.07);
  // Each port measured on its own response-open calibration.
  EXPECT_EQ(Corrected, (std::vector<std::string>{"", "S11", "S22"}));
}

// The operator cancelling the open standard's measurement of either port: the run ends
// there with the instrument preset, no response calibration applied and no cell written.
TEST_F(FactorySettlingBench, ACancelledCalibrationPresetsAndAppliesNothing) {
  TBenchCalibrator cal(Bench);
  ASSERT_TRUE(Model.SetTestObject({TTestObject::Open}));
  WatchCorrectionsAtPresets();
  const TTableGridModel* g = Report.Grid("gr6");
  for (const int port : {0, 1}) {
    SCOPED_TRACE(port);
    Bench.Host.Calls.clear();
    Corrected.clear();
    const int before = Bench.Host.Waits();
    Bench.Host.CancelWaitAt(port == 0 ? 1 : 62);  // port 2's calibration follows port 1's 60 sweeps
    MeasureFactoryTest6(Report);
    EXPECT_EQ(Bench.Host.Waits() - before, port == 0 ? 1 : 62);
    EXPECT_EQ(Bench.Host.Calls, std::vector<std::string>(port == 0 ? 2 : 3, "Preset"));
    EXPECT_EQ(g->GetCell(6, 0), "");
    EXPECT_EQ(g->GetCell(1, 0) != "", port == 1);
    const std::vector<std::string> expected =
        port == 0 ? std::vector<std::string>{"", ""} : std::vector<std::string>{"", "S11", ""};
    EXPECT_EQ(Corrected, expected);
  }
}

}  // namespace
