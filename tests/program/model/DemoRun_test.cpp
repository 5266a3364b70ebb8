// The console run of the engine on the demo instrument: the modules, the session's real
// threads and the demo table, on the fake clock.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/AppContext.h"
#include "engine/link/ScannerThreads.h"
#include "engine/sweep/Scanner.h"
#include "platform/base/DeviceLock.h"
#include "program/model/DemoRun.h"
#include "tests/support/SweepContext.h"

namespace {

// Only the folders, the loop, the clock and the notifier: the run installs its own modules.
class DemoRunTest : public ::testing::Test, protected TSweepContext {
 protected:
  // Every test starts from these options and changes only what its case needs before building a
  // run from them.
  void SetUp() override {
    Options.LockFolder = LockFolder();
    // Fake time runs far ahead of the threads; only a broken build waits this long.
    Options.PatienceMs = 600'000;
  }

  // Tells whether device number 0 is free by claiming it from a separate lock object: Held means
  // that no one else had it, so a run that kept its claim shows up as false.
  bool LockFree() const {
    TDeviceLock probe(Dir.Path("locks"));
    return probe.Claim(TScannerThreads::ClaimName + std::string("0")) == TLockClaim::Held;
  }

  TDemoOptions Options;
};

// Index of the point nearest `frequency`.
std::size_t Nearest(const TDemoSweep& sweep, double frequency) {
  // An empty sweep also gives 0, so the caller must know there is a point before using the index.
  // Of two points equally near, the strict comparison keeps the lower one. With 21 points over the
  // model's span, 1.5 GHz lies between point 9 at 1440.165 MHz and point 10 at 1600.15 MHz, and 9
  // is returned.
  std::size_t best = 0;
  for (std::size_t i = 1; i < sweep.size(); ++i) {
    if (std::abs(sweep[i].Frequency - frequency) < std::abs(sweep[best].Frequency - frequency)) best = i;
  }
  return best;
}

// The cases share one fixture, loop and clock, so each run must also leave things clean enough for
// the next to start.
TEST_F(DemoRunTest, MeasuresTheAskedSweepsOfTheDemoBandPassOverTheModelsSpan) {
  struct {
    int Sweeps;
    int Points;
  } cases[] = {{1, 2}, {2, 21}, {3, 201}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Sweeps) + " sweeps of " + std::to_string(c.Points) + " points");
    // Attached again in each pass, before the run is built, so the checks on messages below don't
    // depend on what the previous run did to the shared context.
    TAppContext::Instance().Attach<IOperatorNotifier>(&Notifier);
    Options.Sweeps = c.Sweeps;
    Options.Points = c.Points;
    TDemoRun run(Loop, Clock, Options);
    std::vector<TDemoSweep> sweeps;
    int readies = 0;
    run.OnReady = [&] { ++readies; };
    run.OnSweep = [&](int number, const TDemoSweep& sweep) {
      // Checked in each sweep's callback, so it catches both a sweep delivered before readiness
      // and a second readiness between sweeps.
      EXPECT_EQ(readies, 1);
      // Numbers count from 1: the first sweep arrives while the list is still empty.
      EXPECT_EQ(number, static_cast<int>(sweeps.size()) + 1);
      sweeps.push_back(sweep);
    };
    std::string error;
    ASSERT_TRUE(run.Run(error)) << error;
    EXPECT_EQ(run.SweepsDone(), c.Sweeps);
    ASSERT_EQ(static_cast<int>(sweeps.size()), c.Sweeps);

    for (const TDemoSweep& sweep : sweeps) {
      ASSERT_EQ(static_cast<int>(sweep.size()), c.Points);
      // N points make N - 1 intervals, both ends included: 2 points give one step of 3199.7 MHz,
      // 21 points steps of 159.985 MHz.
      const double step = (3.2e9 - 3e5) / (c.Points - 1);
      for (std::size_t i = 0; i < sweep.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(sweep[i].Frequency, 3e5 + step * static_cast<double>(i), 1.0);
        for (const TComplex& s : {sweep[i].S11, sweep[i].S21}) {
          ASSERT_TRUE(std::isfinite(s.Re) && std::isfinite(s.Im));
          // A passive device, measured with a little noise.
          EXPECT_LT(s.Abs(), 1.01);
        }
      }
      // With 2 points the one nearest 1.5 GHz is point 0 itself, so the comparisons below would
      // set it against itself and fail.
      if (c.Points < 21) continue;
      // The band-pass near 1.5 GHz lets through what it stops at the low end, and
      // reflects less there.
      const TDemoPoint& centre = sweep[Nearest(sweep, 1.5e9)];
      // These are amplitude decibels: 40 dB is a factor of 100, -3 dB about 0.71 of the incoming
      // wave, and 6 dB about half.
      EXPECT_GT(MagnitudeDb(centre.S21), MagnitudeDb(sweep[0].S21) + 40);
      EXPECT_GT(MagnitudeDb(centre.S21), -3);
      EXPECT_LT(MagnitudeDb(centre.S11), MagnitudeDb(sweep[0].S11) - 6);
    }
    // Each sweep is measured afresh: the noise differs.
    for (std::size_t k = 1; k < sweeps.size(); ++k) EXPECT_NE(sweeps[k][0].S21.Re, sweeps[k - 1][0].S21.Re);

    EXPECT_TRUE(Notifier.Messages.empty());
    EXPECT_TRUE(Notifier.Boxes.empty());
    EXPECT_EQ(Notifier.QuitRequests, 0);
    // Everything is taken down: the session released the instrument, the modules are gone.
    EXPECT_EQ(run.Range(), nullptr);
    EXPECT_FALSE(ScannerModule);
    EXPECT_TRUE(LockFree());
  }
}

// Both failures must end the run through the operator's message, well before the patience set in
// SetUp runs out on the fake clock.
TEST_F(DemoRunTest, StopsWaitingAtOnceWhenNoDeviceNumberCanBeClaimed) {
  const struct {
    const char* Name;
    bool FolderMissing;
    const char* Told;  // the start of the operator's message
  } cases[] = {
      {"a lock folder that does not exist", true, "Cannot claim a device number in the folder \""},
      {"every number held by other instances", false, "All instruments are in use by other instances of the program"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TAppContext::Instance().Attach<IOperatorNotifier>(&Notifier);
    // The notifier outlives a case, and exactly one message is expected from each.
    Notifier.Messages.clear();
    Options.LockFolder = c.FolderMissing ? Dir.Path("no such folder") : LockFolder();
    // Declared before the run and so destroyed after it: the numbers stay taken for as long as the
    // run exists.
    std::vector<std::unique_ptr<TDeviceLock>> held;
    // With the folder missing the condition is false from the start and nothing is claimed;
    // otherwise one lock object per number takes them all.
    for (int n = 0; !c.FolderMissing && n < TScannerThreads::DeviceNumbers; ++n) {
      held.push_back(std::make_unique<TDeviceLock>(LockFolder()));
      ASSERT_EQ(held.back()->Claim(TScannerThreads::ClaimName + std::to_string(n)), TLockClaim::Held);
    }
    TDemoRun run(Loop, Clock, Options);
    int sweeps = 0;
    run.OnSweep = [&](int, const TDemoSweep&) { ++sweeps; };
    std::string error;
    const std::int64_t start = Clock.NowMs();
    EXPECT_FALSE(run.Run(error));
    EXPECT_EQ(error, "The demo instrument did not come up");
    EXPECT_LT(Clock.NowMs() - start, Options.PatienceMs);
    ASSERT_EQ(Notifier.Messages.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the rest of the message, such as the folder's path, is left open.
    EXPECT_EQ(Notifier.Messages[0].rfind(c.Told, 0), 0u) << Notifier.Messages[0];
    EXPECT_EQ(sweeps, 0);
    EXPECT_FALSE(ScannerModule);
  }
}

TEST_F(DemoRunTest, StopsWhenTheProgramShutsDown) {
  TDemoRun run(Loop, Clock, Options);
  // Shutdown is requested from inside the run, once the instrument is ready, so Run has to notice
  // it while it still waits for sweeps.
  run.OnReady = [&] { Loop.requestShutdown(); };
  std::string error;
  EXPECT_FALSE(run.Run(error));
  EXPECT_EQ(error, "The program is shutting down");
  EXPECT_FALSE(ScannerModule);
}

TEST(DemoArguments, AcceptsTheOptionsWithinTheirBoundsOnly) {
  // Both bounds of each option are tried along with the values just outside them. An option takes
  // the next argument as its value whatever it is, so "--points" followed by "--sweeps" is a bad
  // number. In the invalid cases the two zeros are not compared.
  struct {
    std::vector<std::string> Arguments;
    bool Valid;
    int Sweeps;
    int Points;
    std::string Error;
  } cases[] = {
      {{}, true, 3, 201, ""},
      {{"--demo"}, true, 3, 201, ""},
      {{"--demo", "--sweeps", "5", "--points", "1601"}, true, 5, 1601, ""},
      {{"--points", "2", "--sweeps", "1000"}, true, 1000, 2, ""},
      {{"--points", "10001", "--sweeps", "1"}, true, 1, 10001, ""},
      {{"--sweeps", "0"}, false, 0, 0, "--sweeps needs a whole number from 1 to 1000"},
      {{"--sweeps", "1001"}, false, 0, 0, "--sweeps needs a whole number from 1 to 1000"},
      {{"--sweeps", "-3"}, false, 0, 0, "--sweeps needs a whole number from 1 to 1000"},
      {{"--sweeps", "2.5"}, false, 0, 0, "--sweeps needs a whole number from 1 to 1000"},
      {{"--sweeps", "5x"}, false, 0, 0, "--sweeps needs a whole number from 1 to 1000"},
      {{"--sweeps", ""}, false, 0, 0, "--sweeps needs a whole number from 1 to 1000"},
      {{"--sweeps", "99999999999999999999"}, false, 0, 0, "--sweeps needs a whole number from 1 to 1000"},
      {{"--sweeps"}, false, 0, 0, "--sweeps needs a whole number from 1 to 1000"},
      {{"--points", "1"}, false, 0, 0, "--points needs a whole number from 2 to 10001"},
      {{"--points", "10002"}, false, 0, 0, "--points needs a whole number from 2 to 10001"},
      {{"--points", "--sweeps", "4"}, false, 0, 0, "--points needs a whole number from 2 to 10001"},
      {{"--sweep", "4"}, false, 0, 0, "Unknown argument \"--sweep\""},
      {{"4"}, false, 0, 0, "Unknown argument \"4\""},
  };
  for (const auto& c : cases) {
    std::string joined;
    for (const std::string& a : c.Arguments) joined += "[" + a + "]";
    SCOPED_TRACE(joined);
    // Fresh for each case, so an option that isn't given must show its default, 3 sweeps or 201
    // points.
    TDemoOptions options;
    std::string error;
    ASSERT_EQ(ParseDemoArguments(c.Arguments, options, error), c.Valid);
    if (c.Valid) {
      EXPECT_EQ(options.Sweeps, c.Sweeps);
      EXPECT_EQ(options.Points, c.Points);
    } else {
      EXPECT_EQ(error, c.Error);
    }
  }
}

// The table's rows as their three columns of text.
std::vector<std::vector<std::string>> Rows(const std::string& table) {
  // Splitting on blanks drops the column widths, so the tests fix the texts and not the alignment.
  std::istringstream lines(table);
  std::string line;
  std::getline(lines, line);  // the heading
  std::vector<std::vector<std::string>> rows;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::vector<std::string> row;
    for (std::string word; words >> word;) row.push_back(word);
    rows.push_back(row);
  }
  return rows;
}

TEST(DemoTable, ShowsAboutTenRowsAlwaysEndingWithTheLastPoint) {
  // The expected rows are evenly spaced, with the last point added when the spacing misses it: 50
  // points go by 4 up to 48, then 49. For 201 points the spacing of 20 lands on 200, which must
  // not appear twice.
  struct {
    int Points;
    std::vector<int> Shown;
  } cases[] = {
      {201, {0, 20, 40, 60, 80, 100, 120, 140, 160, 180, 200}},
      {50, {0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 49}},
      {11, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {2, {0, 1}},
      {1, {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Points);
    // Point i at i MHz; S11 of 0.1 is -20 dB, S21 of 1 is 0 dB.
    TDemoSweep sweep;
    // S11 has no real part and S21 a negative one, so only a true magnitude gives these decibels.
    for (int i = 0; i < c.Points; ++i) sweep.push_back({i * 1e6, TComplex(0, 0.1), TComplex(-0.6, 0.8)});
    const auto rows = Rows(FormatSweepTable(sweep));
    ASSERT_EQ(rows.size(), c.Shown.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
      EXPECT_EQ(rows[r], (std::vector<std::string>{std::to_string(c.Shown[r]) + ".000", "-20.00", "0.00"}));
    }
  }
}

TEST(DemoTable, WritesFractionsWithAPointAndSilenceAsMinusInfinity) {
  // 1.234567 MHz rounds to 1.235, a magnitude of 0.5 is -6.02 dB, and a zero magnitude has no
  // finite logarithm.
  const TDemoSweep sweep{{1234567.0, TComplex(0.5, 0), TComplex(0, 0)}};
  EXPECT_EQ(Rows(FormatSweepTable(sweep)), (std::vector<std::vector<std::string>>{{"1.235", "-6.02", "-INF"}}));
}

}  // namespace
