// Timed runs of the spur search on fake time: the end by the stop timer, "Exit" idle and
// during a search, a cancelled preparation, a threshold that is no number, start clicks
// during a search, and a shutdown.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "service/model/SpurSearch.h"
#include "tests/support/ServiceBench/ServiceBench.h"

namespace {

class SpurSearchTimed : public ::testing::Test {
 protected:
  void SetUp() override {
    Bench.Sweep(201, 1e9, 2e9, 10000, 1);
    Bench.Connect();
    Model.Seed = 99;
    // Short sweeps keep the five minutes cheap: the preparation's sweep is set again below.
    Model.edHLevel = "1000";
  }
  // `work` at `ms` of fake time from now.
  void At(std::int64_t ms, std::function<void()> work) { Bench.Loop.startTimer(ms, false, std::move(work)); }
  double Seconds() const { return static_cast<double>(Bench.Clock.NowNs() - StartNs) / 1e9; }
  void Start() { StartNs = Bench.Clock.NowNs(); }

  TServiceBench Bench;
  TNeedleTestModel Model{&Bench.Host};
  std::int64_t StartNs = 0;
};

TEST_F(SpurSearchTimed, TheStopTimerEndsTheRunWithOK) {
  Start();
  EXPECT_EQ(Model.RunTimed(300'000), TModalResult::OK);
  EXPECT_TRUE(Model.LastRunSearched());
  EXPECT_TRUE(Model.StopRequested);
  EXPECT_FALSE(Model.Searching());
  // The stop timer starts with the run's 20 ms start; the loop's last sweep is not waited for.
  EXPECT_GE(Seconds(), 300.02);
  EXPECT_LT(Seconds(), 301);
  EXPECT_EQ(Bench.View->Channel->Range->TriggerMode, TTriggerMode::Continuous);
  EXPECT_EQ(Bench.Host.Calls, std::vector<std::string>{}) << "no preset in a timed run";
  // A second run: the same again.
  Start();
  EXPECT_EQ(Model.RunTimed(1000), TModalResult::OK);
  EXPECT_LT(Seconds(), 2);
}

TEST_F(SpurSearchTimed, ExitIdleCancelsExitDuringASearchWaitsForItsEnd) {
  // Idle after a cancelled preparation: "Exit" closes at once with Cancel.
  Bench.Host.CancelWaitAt(1);
  At(1000, [this] { Model.btExitClick(); });
  Start();
  EXPECT_EQ(Model.RunTimed(300'000), TModalResult::Cancel);
  EXPECT_FALSE(Model.LastRunSearched());
  EXPECT_LT(Seconds(), 1.1);

  // During a search: nothing until "Stop Search" ends the loop, then Cancel.
  bool searchingAtExit = false;
  At(1000, [&] {
    searchingAtExit = Model.Searching();
    Model.btExitClick();
  });
  At(5000, [this] { Model.btStopClick(); });
  Start();
  EXPECT_EQ(Model.RunTimed(300'000), TModalResult::Cancel);
  EXPECT_TRUE(searchingAtExit);
  EXPECT_GE(Seconds(), 5);
  EXPECT_LT(Seconds(), 6);

  // During a search that the stop timer ends: OK.
  At(1000, [this] { Model.btExitClick(); });
  Start();
  EXPECT_EQ(Model.RunTimed(10'000), TModalResult::OK);
  EXPECT_GE(Seconds(), 10);
}

TEST_F(SpurSearchTimed, ACancelledCalibrationEndsOKButDidNotSearch) {
  Bench.Host.CancelWaitAt(2);  // port 2's thru
  Model.AddFinding(0.5, 1e9);
  Start();
  EXPECT_EQ(Model.RunTimed(300'000), TModalResult::OK);
  EXPECT_FALSE(Model.LastRunSearched());
  EXPECT_EQ(Model.FindingCount(), 1);
  EXPECT_GE(Seconds(), 300);
  EXPECT_TRUE(Model.StopRequested);
}

TEST_F(SpurSearchTimed, AThresholdThatIsNoNumberIsToldAndNothingSearches) {
  Model.edHLevel = "0,01 dB";
  EXPECT_EQ(Model.RunTimed(2000), TModalResult::OK);
  EXPECT_FALSE(Model.LastRunSearched());
  ASSERT_EQ(Bench.Notifier.Messages.size(), 1u);
  // A comma decimal is a number.
  Model.edHLevel = "1000,5";
  EXPECT_EQ(Model.RunTimed(2000), TModalResult::OK);
  EXPECT_TRUE(Model.LastRunSearched());
  EXPECT_EQ(Bench.Notifier.Messages.size(), 1u);
}

TEST_F(SpurSearchTimed, StartClicksDuringASearchAreIgnored) {
  int searching = 0;
  At(1000, [&] {
    searching += Model.Searching() ? 1 : 0;
    Model.btHLStartClick();
    Model.btLLStartClick();
  });
  EXPECT_EQ(Model.RunTimed(3000), TModalResult::OK);
  EXPECT_EQ(searching, 1);
  EXPECT_EQ(Bench.Host.Calls, std::vector<std::string>{});
}

TEST_F(SpurSearchTimed, AShutdownEndsTheRunAtOnceWithoutEvaluating) {
  Model.edHLevel = "-1";  // every point of every sweep would be a finding
  int found = -1;
  At(1000, [&] {
    found = Model.FindingCount();
    Bench.Loop.requestShutdown();
  });
  Start();
  EXPECT_EQ(Model.RunTimed(300'000), TModalResult::Cancel);
  EXPECT_LT(Seconds(), 1.1);
  EXPECT_EQ(Model.FindingCount(), found);
  EXPECT_TRUE(Model.StopRequested);
  EXPECT_FALSE(Model.Searching());
}

}  // namespace
