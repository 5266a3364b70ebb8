// Factory test 7 with a scripted spur search on fake time: eight hours of runs, counts at
// the limit, a wall clock set back, "Exit" early and late, a run that did not search; the
// evaluation over texts of any kind; and a short run through the real search on the bench.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "controls/model/TableGrid.h"
#include "core/AppContext.h"
#include "service/model/SpurSearch.h"
#include "service/model/factory/FactoryReport.h"
#include "service/model/factory/FactoryTest7.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeWallClock.h"
#include "tests/support/ServiceBench/ServiceBench.h"

namespace {

// Each run takes its time (plus the window's 20 ms start) on the fake clock; `Script`
// may change the outcome of run n (1 the first) and add findings.
class TScriptedSpurSearch : public ISpurSearchRuns {
 public:
  explicit TScriptedSpurSearch(FakeClock& clock) : Clock(clock) {}
  struct TRun {
    TModalResult Result = TModalResult::OK;
    bool Searched = true;
    std::int64_t Ms = -1;  // how long, -1 the whole time
    int NewFindings = 0;
  };
  std::function<TRun(int run)> Script;

  TModalResult RunTimed(int milliseconds) override {
    ++Runs;
    Intervals.push_back(milliseconds);
    const TRun run = Script ? Script(Runs) : TRun{};
    Clock.AdvanceMs(run.Ms < 0 ? milliseconds + 20 : run.Ms);
    Findings += run.NewFindings;
    Searched = run.Searched;
    return run.Result;
  }
  void ClearFindings() override { Findings = 0; }
  int FindingCount() const override { return Findings; }
  bool LastRunSearched() const override { return Searched; }

  FakeClock& Clock;
  int Runs = 0;
  int Findings = 5;  // left from an earlier search
  bool Searched = false;
  std::vector<int> Intervals;
};

class FactoryTest7Runs : public ::testing::Test {
 protected:
  FactoryTest7Runs() {
    TAppContext::Instance().Attach<IClock>(&Clock);
    RegisterFactoryTest7(Report);
  }
  ~FactoryTest7Runs() override { TAppContext::Instance().Attach<IClock>(nullptr); }
  std::string Cell(int col) { return Report.Grid("gr7")->GetCell(col, 0); }
  std::string Protocol(int col, int row) { return Report.Protocol()->GetCell(col, row); }
  // The time and the spur count in the test's grid and in the protocol, and the verdict.
  void ExpectResult(const std::string& elapsed, const std::string& spurs, const std::string& verdict) {
    EXPECT_EQ(Cell(0), elapsed);
    EXPECT_EQ(Cell(1), spurs);
    EXPECT_EQ(Protocol(3, 20), elapsed);
    EXPECT_EQ(Protocol(3, 21), spurs);
    EXPECT_EQ(Protocol(4, 20), verdict);
  }

  FakeClock Clock;
  TFakeWallClock Wall{Clock};
  TScriptedSpurSearch Search{Clock};
  TFactoryReport Report{true};
};

TEST_F(FactoryTest7Runs, EightHoursWithThreeSpursPassWithFourFail) {
  for (int total : {3, 4}) {
    Search.Runs = 0;
    Search.Script = [total](int run) {
      TScriptedSpurSearch::TRun r;
      r.NewFindings = run <= total ? 1 : 0;
      return r;
    };
    MeasureFactoryTest7(Report, Search);
    // Runs start until eight hours have passed: 96 of five minutes and 20 ms.
    EXPECT_EQ(Search.Runs, 96) << total;
    SCOPED_TRACE(total);
    ExpectResult("8:00:01", std::to_string(total), total == 3 ? "Pass" : "Fail");
  }
  for (int ms : Search.Intervals) EXPECT_EQ(ms, 300'000);
}

TEST_F(FactoryTest7Runs, TheWallClockSetBackChangesNeitherRunsNorTimes) {
  std::vector<std::string> elapsed;
  Search.Script = [this, &elapsed](int run) {
    if (run == 3) Wall.Set({2024, 3, 31, 1, 0, 0});  // an hour back in the third run
    if (run > 1) elapsed.push_back(Cell(0));
    return TScriptedSpurSearch::TRun{};
  };
  MeasureFactoryTest7(Report, Search);
  EXPECT_EQ(Search.Runs, 96);
  ASSERT_GE(elapsed.size(), 3u);
  EXPECT_EQ(elapsed[0], "0:05:00");
  EXPECT_EQ(elapsed[1], "0:10:00");
  EXPECT_EQ(elapsed[2], "0:15:00");
  EXPECT_EQ(Cell(0), "8:00:01");
}

TEST_F(FactoryTest7Runs, ExitInTheThirdRunJudgesTheFirstTwo) {
  Search.Script = [](int run) {
    TScriptedSpurSearch::TRun r;
    if (run == 3) {
      r.Result = TModalResult::Cancel;
      r.Ms = 60'000;
    }
    return r;
  };
  MeasureFactoryTest7(Report, Search);
  EXPECT_EQ(Search.Runs, 3);
  ExpectResult("0:10:00", "0", "Fail");
}

TEST_F(FactoryTest7Runs, ExitInTheFirstRunLeavesNoResultOfAnEarlierTest) {
  MeasureFactoryTest7(Report, Search);
  ASSERT_EQ(Protocol(4, 20), "Pass");
  Search.Runs = 0;
  Search.Script = [](int) { return TScriptedSpurSearch::TRun{TModalResult::Cancel, true, 1000, 0}; };
  MeasureFactoryTest7(Report, Search);
  EXPECT_EQ(Search.Runs, 1);
  ExpectResult("", "", "");
}

TEST_F(FactoryTest7Runs, ARunThatDidNotSearchEndsTheTest) {
  Search.Script = [](int run) {
    TScriptedSpurSearch::TRun r;
    r.Searched = run != 2;
    return r;
  };
  MeasureFactoryTest7(Report, Search);
  EXPECT_EQ(Search.Runs, 2);
  // Judged on the run that searched, not the one that did not.
  EXPECT_EQ(Cell(0), "0:05:00");
  EXPECT_EQ(Protocol(4, 20), "Fail");
  // Not even the first: no result at all.
  Search.Runs = 0;
  Search.Script = [](int) { return TScriptedSpurSearch::TRun{TModalResult::OK, false, -1, 0}; };
  MeasureFactoryTest7(Report, Search);
  EXPECT_EQ(Search.Runs, 1);
  EXPECT_EQ(Cell(0), "");
  EXPECT_EQ(Protocol(4, 20), "");
}

TEST_F(FactoryTest7Runs, EvaluationReadsCellsOfAnyText) {
  const struct {
    const char* Elapsed;
    const char* Count;
    const char* Time;
    const char* Conclusion;
  } cases[] = {
      {"8:00", "3", "8:00:00", "Pass"},      {"8:00:00", "4", "8:00:00", "Fail"},
      {"7:59:59", "0", "7:59:59", "Fail"},   {"0:05", "0", "0:05:00", "Fail"},
      {"0:04:59", "0", "", ""},              {"abc", "0", "", ""},
      {"", "0", "", ""},                     {"9:30", "x", "", ""},
      {"9:30", "", "", ""},                  {"27:00:00", "2", "27:00:00", "Pass"},
      {"8:00", "3,0", "8:00:00", "Pass"},
  };
  TTableGridModel* g = Report.Grid("gr7");
  for (const auto& c : cases) {
    g->SetCell(0, 0, c.Elapsed);
    g->SetCell(1, 0, c.Count);
    EvaluateFactoryTest7(Report);
    EXPECT_EQ(Protocol(3, 20), c.Time) << c.Elapsed << " " << c.Count;
    EXPECT_EQ(Protocol(3, 21), *c.Time ? c.Count : "") << c.Elapsed << " " << c.Count;
    EXPECT_EQ(Protocol(4, 20), c.Conclusion) << c.Elapsed << " " << c.Count;
  }
}

// The real search in its timed runs on the bench, the test cut short by "Exit".
TEST(FactoryTest7Bench, RunsTheHighLevelSearchUntilExit) {
  TServiceBench bench;
  bench.Sweep(201, 1e9, 2e9, 10000, 1);
  bench.Connect();
  TNeedleTestModel search(&bench.Host);
  search.Seed = 5;
  search.edHLevel = "1000";
  search.AddFinding(1, 1e9);
  TFactoryReport report(true);
  RegisterFactoryTest7(report);
  // "Exit" in the second run, then "Stop Search": the window closes with Cancel. The
  // second run is under way once the table holds the first one's time; its search is
  // running once it has calibrated. Waiting for that, not for a time well into it, spares
  // the simulated sweeps between.
  TTimerId watch = 0;
  watch = bench.Loop.startTimer(1000, true, [&] {
    if (report.Grid("gr7")->GetCell(0, 0).empty() || !search.Searching()) return;
    bench.Loop.stopTimer(watch);
    search.btExitClick();
    search.btStopClick();
  });
  MeasureFactoryTest7(report, search);
  EXPECT_EQ(report.Grid("gr7")->GetCell(0, 0), "0:05:00");
  EXPECT_EQ(report.Grid("gr7")->GetCell(1, 0), "0");
  EXPECT_EQ(report.Protocol()->GetCell(4, 20), "Fail");
  EXPECT_EQ(search.FindingCount(), 0);
}

}  // namespace
