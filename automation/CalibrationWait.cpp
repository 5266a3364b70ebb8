#include "automation/CalibrationWait.h"

#include "platform/base/EventLoop.h"
#include "platform/base/OwnStack.h"

TCalibrationWaitEnd WaitForCalibrator(IEventLoop& loop, const TCalibrationWaitProbe& probe) {
  auto down = [&] { return loop.shuttingDown() || probe.ShuttingDown(); };
  auto ended = [&] { return down() || !probe.Measuring() || !probe.ScannerActive(); };
  for (;;) {
    // The program's loop sleeps until events come; only a loop that has nothing left to
    // wait for at all (a test's manual loop) returns early, and is simply asked again.
    const TPumpResult result = ParkUntil(loop, ended, NoTimeout);
    if (result == TPumpResult::ShuttingDown || down()) return TCalibrationWaitEnd::ShuttingDown;
    if (!probe.ScannerActive()) return TCalibrationWaitEnd::ScannerInactive;
    if (!probe.Measuring()) return TCalibrationWaitEnd::Idle;
  }
}
