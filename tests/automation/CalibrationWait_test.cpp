// The acquisition's wait on a manual loop: what it looks at before the first pause, and
// which end it reports when several hold at once.

#include "automation/CalibrationWait.h"

#include <gtest/gtest.h>

#include "tests/support/FakeClock.h"
#include "tests/support/ManualEventLoop.h"

namespace {

struct TModel {
  bool Down = false;
  bool Measuring = true;
  bool Active = true;
  TCalibrationWaitProbe Probe() {
    return {[this] { return Down; }, [this] { return Measuring; }, [this] { return Active; }};
  }
};

TEST(CalibrationWaitTest, AnIdleCalibratorEndsTheWaitBeforeAnyEventRuns) {
  FakeClock clock;
  ManualEventLoop loop(clock);
  TModel model;
  model.Measuring = false;
  bool ran = false;
  loop.post([&ran] { ran = true; });
  EXPECT_EQ(WaitForCalibrator(loop, model.Probe()), TCalibrationWaitEnd::Idle);
  EXPECT_FALSE(ran);
}

TEST(CalibrationWaitTest, EventsRunUntilAnEndHoldsAndTheGravestEndIsReported) {
  struct Case {
    bool Down, Measuring, Active, RequestShutdown;
    TCalibrationWaitEnd End;
  };
  const Case cases[] = {
      {false, false, true, false, TCalibrationWaitEnd::Idle},
      {false, true, false, false, TCalibrationWaitEnd::ScannerInactive},
      // The main window cancels the measurement when the link drops.
      {false, false, false, false, TCalibrationWaitEnd::ScannerInactive},
      {true, false, false, false, TCalibrationWaitEnd::ShuttingDown},
      {true, true, true, false, TCalibrationWaitEnd::ShuttingDown},
      {false, true, true, true, TCalibrationWaitEnd::ShuttingDown},
      {false, false, true, true, TCalibrationWaitEnd::ShuttingDown},
  };
  for (const Case& c : cases) {
    FakeClock clock;
    ManualEventLoop loop(clock);
    TModel model;
    int ticks = 0;
    // Other work keeps coming while the sweep runs; the change arrives with the fifth.
    loop.startTimer(10, true, [&] {
      if (++ticks < 5) return;
      model.Down = c.Down;
      model.Measuring = c.Measuring;
      model.Active = c.Active;
      if (c.RequestShutdown) loop.requestShutdown();
    });
    EXPECT_EQ(WaitForCalibrator(loop, model.Probe()), c.End)
        << c.Down << c.Measuring << c.Active << c.RequestShutdown;
    EXPECT_EQ(ticks, 5);
  }
}

}  // namespace
