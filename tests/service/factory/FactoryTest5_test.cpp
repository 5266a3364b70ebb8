// Factory tests 5 and 8: the evaluation over grid texts, the time texts, the set-up of the
// tab, and two-hour temperature runs on the bench's temperature curve in fake time.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "controls/model/TableGrid.h"
#include "core/DataFolders.h"
#include "service/model/factory/FactoryReport.h"
#include "service/model/factory/FactoryTest5.h"
#include "service/model/factory/FactoryTests.h"
#include "tests/service/levelling/LevellingBench.h"
#include "tests/support/ServiceBench/InstrumentModel.h"
#include "tests/support/ServiceBench/ServiceBench.h"
#include "tests/support/TempDir.h"

namespace {

// Columns 1..3 of the rows given (temperature, drift 1, drift 2), then the evaluation.
void FillTemperatureRows(TFactoryReport& report, int test, const std::vector<std::vector<std::string>>& rows) {
  TTableGridModel* g = report.Grid(test == FactoryTest5Index ? "gr5" : "gr8");
  // Column 0 keeps its times. The derived columns 4 to 6 are left as they are on purpose of the
  // checks: only the evaluation below may remove what an earlier filling produced there.
  ClearGridCells(g, 1, 0, 3, FactoryTemperatureRows - 1);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      // Shifted by one because column 0 holds the times. A row with fewer texts leaves its other
      // cells empty.
      g->SetCell(static_cast<int>(c) + 1, static_cast<int>(r), rows[r][c]);
    }
  }
  EvaluateFactoryTemperature(report, test);
}

// Works on grid texts alone, without host or instrument. The report is the English one, so
// conclusions read "Pass" and "Fail".
class FactoryTemperatureEvaluation : public ::testing::Test {
 protected:
  void SetUp() override { RegisterFactoryTests58(Report); }
  TTableGridModel* G5() { return Report.Grid("gr5"); }
  std::string Protocol(int col, int row) { return Report.Protocol()->GetCell(col, row); }
  TFactoryReport Report{true};
};

TEST_F(FactoryTemperatureEvaluation, GridsHoldTheirTimesAndTitles) {
  const char* times[13] = {"0:00", "0:05", "0:10", "0:15", "0:20", "0:30", "0:40",
                           "0:50", "1:00", "1:15", "1:30", "1:45", "2:00"};
  for (const char* name : {"gr5", "gr8"}) {
    const TTableGridModel* g = Report.Grid(name);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->ColCount(), 7);
    EXPECT_EQ(g->RowCount(), 13);
    for (int r = 0; r < 13; ++r) EXPECT_EQ(g->GetCell(0, r), times[r]);
  }
  EXPECT_EQ(Report.Grid("gr5")->Columns[2].Title(), "Дрейф S11,;дБ");
  EXPECT_EQ(Report.Grid("gr8")->Columns[5].Title(), "Темп. стаб;S12, дБ/°");
}

TEST_F(FactoryTemperatureEvaluation, CoefficientsAreDriftPerDegreeJudgedOnTheLargest) {
  // A coefficient is the size of the drift divided by the size of the temperature change from the
  // row before: 0.02 dB over 0.5 degrees gives 0.04. Column 6 takes the larger of the two.
  // Comparing 12.5 with 9.5 shows that this goes by number, since as text "9.5" would come last.
  // Without a change of temperature there is nothing to divide by, so the cells stay empty and no
  // conclusion is drawn.
  const struct {
    const char* Name;
    std::vector<std::vector<std::string>> Rows;
    std::vector<std::string> Row1;  // columns 4, 5, 6 of row 1
    std::string Result;
    std::string Conclusion;
  } cases[] = {
      {"half a degree", {{"25"}, {"25.5", "0.01", "0.02"}}, {"0.02", "0.04", "0.04"}, "0.04", "Fail"},
      {"one degree", {{"25"}, {"26", "0.01", "0.02"}}, {"0.01", "0.02", "0.02"}, "0.02", "Pass"},
      {"a fall counts by size", {{"25"}, {"24", "0.01", "0.02"}}, {"0.01", "0.02", "0.02"}, "0.02", "Pass"},
      {"larger first column", {{"20"}, {"21", "12.5", "9.5"}}, {"12.5", "9.5", "12.5"}, "12.5", "Fail"},
      {"no change of temperature", {{"25"}, {"25", "0.01", "0.02"}}, {"", "", ""}, "", ""},
      {"row 0 alone", {{"25"}}, {"", "", ""}, "", ""},
      {"comma decimals, one drift", {{"25"}, {"25,5", "0,005", "x"}}, {"0.01", "", "0.01"}, "0.01", "Pass"},
  };
  for (const auto& c : cases) {
    FillTemperatureRows(Report, FactoryTest5Index, c.Rows);
    for (int col = 4; col <= 6; ++col) EXPECT_EQ(G5()->GetCell(col, 1), c.Row1[col - 4]) << c.Name << " " << col;
    EXPECT_EQ(Protocol(3, 17), c.Result) << c.Name;
    // Row 16 carries the conclusion of test 5 and row 17 its result; test 8 uses rows 22 and 23 in
    // the same way.
    EXPECT_EQ(Protocol(4, 16), c.Conclusion) << c.Name;
    EXPECT_EQ(FactoryTemperatureMaxima(Report, FactoryTest5Index).Result, c.Result) << c.Name;
  }
}

TEST_F(FactoryTemperatureEvaluation, AGapInTemperatureGivesNoCoefficientToTheRowAfterIt) {
  // Row 3 has a temperature, but its neighbour above has none, so it gets no coefficient. Row 4
  // can be computed again from row 3: 0.004 / 0.5 = 0.008.
  FillTemperatureRows(Report, FactoryTest8Index,
                      {{"25", "", ""}, {"25.5", "0.005", "0.004"}, {"", "0.003", "0.003"}, {"26.5", "0.001", "0.001"},
                       {"27", "0.004", "0.002"}});
  const TTableGridModel* g = Report.Grid("gr8");
  EXPECT_EQ(g->GetCell(6, 1), "0.01");
  EXPECT_EQ(g->GetCell(6, 2), "");
  // Without the gap it would be 0.001 / 26.5 = 0: a coefficient that always passes.
  EXPECT_EQ(g->GetCell(6, 3), "");
  EXPECT_EQ(g->GetCell(6, 4), "0.008");
  // First and Second are the maxima of the two drift columns over the rows: 0.005 / 0.5 = 0.01 and
  // 0.004 / 0.5 = 0.008. Result is the larger of them.
  const TFactoryTemperatureMaxima maxima = FactoryTemperatureMaxima(Report, FactoryTest8Index);
  EXPECT_EQ(maxima.First, "0.01");
  EXPECT_EQ(maxima.Second, "0.008");
  EXPECT_EQ(maxima.Result, "0.01");
  EXPECT_EQ(Protocol(3, 23), "0.01");
  EXPECT_EQ(Protocol(4, 22), "Pass");
  // Protocol rows of test 5 are untouched.
  EXPECT_EQ(Protocol(3, 17), "");
}

TEST_F(FactoryTemperatureEvaluation, ALoadedReportWithFewerRowsLeavesNoEarlierCoefficient) {
  TTempDir dir;
  // Sends the saved report into the temporary folder. The root is global, so it must be reset at
  // the end or later tests would look into a deleted folder.
  SetDataRoot(dir.Path("data"));
  FillTemperatureRows(Report, FactoryTest8Index, {{"25"}, {"25.5", "0.001", "0.001"}, {"26", "0.03", "0.03"}});
  ASSERT_EQ(Report.Grid("gr8")->GetCell(6, 2), "0.06");
  Report.SerialNumber = "AB123456";
  Report.ReportPath = "first";
  // The shorter set is the one that is saved.
  FillTemperatureRows(Report, FactoryTest8Index, {{"25"}, {"25.5", "0.001", "0.001"}});
  Report.SaveReport();
  // The third row is filled again before loading, so that its coefficient 0.06 is really there to
  // be removed. The file knows nothing of that row; loading must empty it and evaluate anew.
  FillTemperatureRows(Report, FactoryTest8Index, {{"25"}, {"25.5", "0.001", "0.001"}, {"26", "0.03", "0.03"}});
  Report.LoadReport();
  const TTableGridModel* g = Report.Grid("gr8");
  EXPECT_EQ(g->GetCell(1, 2), "");
  for (int c = 4; c <= 6; ++c) EXPECT_EQ(g->GetCell(c, 2), "") << c;
  // Only row 1 counts now: 0.001 / 0.5 = 0.002.
  EXPECT_EQ(Protocol(3, 23), "0.002");
  EXPECT_EQ(Protocol(4, 22), "Pass");
  ResetDataRoot();
}

TEST(FactoryTimeText, HoursAndMinutesWithOrWithoutSeconds) {
  // Hours may go past a day, as 27:03:09 = 97200 + 180 + 9 = 97389 seconds, while minutes and
  // seconds stop at 59. Blanks around the text are accepted. A single number, an empty part, a
  // sign, a fraction or a fourth part is refused.
  const struct {
    const char* Text;
    bool Ok;
    std::int64_t Seconds;
  } cases[] = {
      {"0:05", true, 300},      {"8:00", true, 28800},     {"2:00", true, 7200},  {"1:15", true, 4500},
      {"8:00:05", true, 28805}, {"27:03:09", true, 97389}, {" 0:10 ", true, 600}, {"", false, 0},
      {"abc", false, 0},        {"8", false, 0},           {"8:", false, 0},      {":05", false, 0},
      {"0:60", false, 0},       {"0:05:60", false, 0},     {"-1:00", false, 0},   {"1:00:00:00", false, 0},
      {"1.5:00", false, 0},
  };
  for (const auto& c : cases) {
    std::int64_t seconds = -7;
    EXPECT_EQ(ParseFactoryTime(c.Text, seconds), c.Ok) << c.Text;
    // After a refusal the test expects nothing of the output value.
    if (c.Ok) {
      EXPECT_EQ(seconds, c.Seconds) << c.Text;
    }
  }
  EXPECT_EQ(FactoryElapsedText(0), "0:00:00");
  EXPECT_EQ(FactoryElapsedText(28805), "8:00:05");
  EXPECT_EQ(FactoryElapsedText(97389), "27:03:09");
  // Text and parser must agree in both directions; 123456 seconds, for instance, is 34:17:36.
  for (std::int64_t s : {0LL, 59LL, 3600LL, 28799LL, 123456LL}) {
    std::int64_t back = -1;
    ASSERT_TRUE(ParseFactoryTime(FactoryElapsedText(s), back));
    EXPECT_EQ(back, s);
  }
}

// The temperature runs on the bench: the instrument's temperature steps by 0.25 degrees
// half-way between two rows' times, and the test object drifts with it.
class FactoryTemperatureBench : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterFactoryTests58(Report);
    Report.Host = &Host;
    // The model needs the scanner's lookup and must be attached to the fake device before Prepare
    // connects, so that the first requests already get its answers.
    Instrument.SetLookup(Bench.Scanner->EmulationLookup());
    Instrument.Attach(*Bench.Fake);
  }
  void TearDown() override {
    // Takes the model's hooks off the device first. Instrument is declared after Bench and so
    // destroyed before it, and a late request must not reach a model that is gone.
    Bench.Fake->SetRequestHook(nullptr);
    Bench.Fake->SetResponder(nullptr);
    Bench.Fake->SetTemperatureSource(nullptr);
  }
  // A short slow sweep (few sweeps in two hours) with the test's two parameters.
  void Prepare(int test, TTestObject::TKind object, double driftDbPerDegree) {
    ASSERT_TRUE(Instrument.SetTestObject({object}));
    // Stored before StartCurve, which hands it to the instrument, and kept for the restart of the
    // curve in a second run.
    Drift = driftDbPerDegree;
    StartCurve();
    Bench.Sweep(21, 1e9, 2e9, 10, 2);
    TChannel* channel = Bench.View->Channel;
    const bool five = test == FactoryTest5Index;
    channel->Trace(0)->SetParameter(five ? MeasParam::S11 : MeasParam::S21);
    channel->Trace(1)->SetParameter(five ? MeasParam::S22 : MeasParam::S12);
    Bench.Connect();
    // The instrument's first status reply, which the run's first row reads.
    Bench.Loop.pumpUntil([] { return false; }, 15'000);
    // Each row's fake time when its temperature was written.
    Report.Evaluated = [this, test](int evaluated) {
      // The callback reports evaluations of both tests, and only those of the prepared one tell of
      // a new row.
      if (evaluated != test) return;
      const TTableGridModel* g = Report.Grid(test == FactoryTest5Index ? "gr5" : "gr8");
      int filled = 0;
      while (filled < 13 && g->GetIsNumber(1, filled)) ++filled;
      // No temperature in row 0 means the run has just emptied the grid, so the times start
      // afresh. Otherwise a time is added only when more rows are filled than recorded; evaluating
      // the same rows again adds none.
      if (filled == 0) {
        RowTimes.clear();
      } else if (filled > static_cast<int>(RowTimes.size())) {
        RowTimes.push_back(Bench.Clock.NowMs());
      }
    };
  }
  // The temperature from 25 degrees again, once the instrument has told it.
  void StartCurve() {
    const double rows[13] = {0, 5, 10, 15, 20, 30, 40, 50, 60, 75, 90, 105, 120};
    // The times are captured by value, since the curve is asked long after this function has
    // returned.
    Instrument.SetTemperatureCurve(
        Bench.Clock,
        [rows](double seconds) {
          double t = 25;
          for (int i = 1; i < 13; ++i) {
            // Steps fall midway between rows, the first at 2.5 minutes and the last at 112.5. Row
            // r therefore reads 25 + 0.25·r degrees, up to 28 in row 12, even when its sweep ends
            // somewhat after its time.
            if (seconds >= (rows[i - 1] + rows[i]) / 2 * 60) t += 0.25;
          }
          return t;
        },
        Drift, 25);
    // On a restart the scanner still holds the last temperature of the previous run, so the loop
    // runs on until a new status can arrive. During Prepare the same wait comes after connecting.
    if (Bench.Scanner->Active) Bench.Loop.pumpUntil([] { return false; }, 15'000);
  }
  // The next wait is cancelled once `minutes` of fake time from now have passed.
  void CancelAfterMinutes(double minutes) {
    // The cancellation is armed when the timer fires, not now, because the number of waits until
    // then depends on the sweep time.
    Bench.Loop.startTimer(static_cast<std::int64_t>(minutes * 60'000), false, [this] { Bench.Host.CancelWaitAt(1); });
  }

  TServiceBench Bench;
  // Refers into Bench and so has to be declared after it.
  TFakeServiceHost& Host = Bench.Host;
  TInstrumentModel Instrument{5};
  TFactoryReport Report{true};
  std::vector<std::int64_t> RowTimes;
  double Drift = 0;
};

TEST_F(FactoryTemperatureBench, TwoHoursOfRowsAtTheirTimesAndARerunCancelledEarly) {
  Prepare(FactoryTest5Index, TTestObject::Short, 0.024);
  // Taken before the run, while rows are timed from the end of the first sweep; the 20 seconds
  // allowed below cover that sweep and the one a row waits for.
  const std::int64_t start = Bench.Clock.NowMs();
  MeasureFactoryTemperature(Report, FactoryTest5Index);
  const TTableGridModel* g = Report.Grid("gr5");
  ASSERT_EQ(RowTimes.size(), 13u);
  const int minutes[13] = {0, 5, 10, 15, 20, 30, 40, 50, 60, 75, 90, 105, 120};
  for (int r = 0; r < 13; ++r) {
    // After the row's time (from the end of the first sweep), within a sweep of it.
    EXPECT_GE(RowTimes[static_cast<std::size_t>(r)] - start, minutes[r] * 60'000) << r;
    EXPECT_LT(RowTimes[static_cast<std::size_t>(r)] - start, minutes[r] * 60'000 + 20'000) << r;
    EXPECT_EQ(g->GetCell(1, r), PerfValueText(25 + 0.25 * r)) << r;
  }
  // Row 0 has no earlier row to drift from.
  EXPECT_EQ(g->GetCell(2, 0), "");
  for (int r = 1; r < 13; ++r) {
    // Each row differs from the one before by 0.25 degrees, and 0.024 dB per degree makes that
    // 0.006 dB. Divided by 0.25 again it returns 0.024, which is over the limit.
    EXPECT_EQ(g->GetCell(2, r), "0.006") << r;
    EXPECT_EQ(g->GetCell(3, r), "0.006") << r;
    EXPECT_EQ(g->GetCell(6, r), "0.024") << r;
  }
  EXPECT_EQ(Report.Protocol()->GetCell(3, 17), "0.024");
  EXPECT_EQ(Report.Protocol()->GetCell(4, 16), "Fail");

  // The same again, cancelled between rows 2 and 3: nothing of the first run stays.
  StartCurve();
  // Twelve minutes lies between row 2 at 10 and row 3 at 15.
  CancelAfterMinutes(12);
  MeasureFactoryTemperature(Report, FactoryTest5Index);
  // The count is 3 and not 13 because the second run emptied the grid at its start, which cleared
  // the recorded times.
  EXPECT_EQ(RowTimes.size(), 3u);
  for (int r = 0; r < 3; ++r) EXPECT_TRUE(g->GetIsNumber(1, r)) << r;
  for (int r = 3; r < 13; ++r) {
    for (int c = 1; c <= 6; ++c) EXPECT_EQ(g->GetCell(c, r), "") << r << " " << c;
  }
  EXPECT_EQ(g->GetCell(6, 2), "0.024");
  // A cancelled run is still judged on the rows it has.
  EXPECT_EQ(Report.Protocol()->GetCell(4, 16), "Fail");
}

TEST_F(FactoryTemperatureBench, ARunCancelledAfterRowFourConcludesFromRowsOneToFour) {
  Prepare(FactoryTest8Index, TTestObject::Thru, 0.016);
  // Row 4 is due at 20 minutes and row 5 at 30, so the cancellation falls between them.
  CancelAfterMinutes(25);
  MeasureFactoryTemperature(Report, FactoryTest8Index);
  const TTableGridModel* g = Report.Grid("gr8");
  // A drift of 0.016 dB per degree gives 0.004 dB per row and comes back as 0.016, which passes.
  for (int r = 1; r <= 4; ++r) EXPECT_EQ(g->GetCell(6, r), "0.016") << r;
  for (int r = 5; r < 13; ++r) EXPECT_EQ(g->GetCell(1, r), "") << r;
  EXPECT_EQ(Report.Protocol()->GetCell(3, 23), "0.016");
  EXPECT_EQ(Report.Protocol()->GetCell(4, 22), "Pass");
  const TFactoryTemperatureMaxima maxima = FactoryTemperatureMaxima(Report, FactoryTest8Index);
  EXPECT_EQ(maxima.First, "0.016");
  EXPECT_EQ(maxima.Second, "0.016");
  // Both traces are left normalised to their memories.
  EXPECT_EQ(Bench.View->Channel->Trace(0)->DataMath, TDataMath::Div);
  EXPECT_EQ(Bench.View->Channel->Trace(1)->DataMath, TDataMath::Div);
}

TEST_F(FactoryTemperatureBench, ACancelledFirstWaitChangesNothing) {
  Prepare(FactoryTest5Index, TTestObject::Short, 0.024);
  // Earlier results that have to survive: 0.01 dB over one degree gives the 0.01 checked below.
  // The run may empty the grid only after its first wait has completed.
  FillTemperatureRows(Report, FactoryTest5Index, {{"25"}, {"26", "0.01", "0.01"}});
  Bench.Host.CancelWaitAt(1);
  MeasureFactoryTemperature(Report, FactoryTest5Index);
  EXPECT_EQ(Report.Grid("gr5")->GetCell(6, 1), "0.01");
  EXPECT_EQ(Bench.Host.Waits(), 1);
}

TEST_F(FactoryTemperatureBench, TheTabSetsUpTheFactorySweepAndBothTraces) {
  // Both tabs are shown on the same bench, so the second must replace the parameters the first has
  // set.
  for (int test : {FactoryTest5Index, FactoryTest8Index}) {
    FactoryTemperatureShow(Report, test);
    TChannel* channel = Bench.View->Channel;
    EXPECT_EQ(channel->Range->SweepType, TSweepType::Segment);
    EXPECT_DOUBLE_EQ(channel->Range->IFBW, 100);
    // Ends the test here instead of reading through a null trace below.
    ASSERT_NE(channel->Trace(1), nullptr);
    const bool five = test == FactoryTest5Index;
    EXPECT_EQ(channel->Trace(0)->Parameter, five ? MeasParam::S11 : MeasParam::S21);
    EXPECT_EQ(channel->Trace(1)->Parameter, five ? MeasParam::S22 : MeasParam::S12);
    for (int t = 0; t < 2; ++t) EXPECT_DOUBLE_EQ(channel->Trace(t)->GetCurrentFormat().ScaleDiv, 0.01);
    EXPECT_TRUE(Service->AttControl);
  }
  // One preset for each tab shown, and no other call to the host.
  EXPECT_EQ(Bench.Host.Calls, (std::vector<std::string>{"Preset", "Preset"}));
}

}  // namespace
