#pragma once
// A calibrator over real channels of the sweep harness: the main channel and room for a
// second, each over 11 points, answered with the tagged readings unless a test scripts
// its own.

#include <gtest/gtest.h>

#include <functional>

#include "calibration/Calibrator.h"
#include "core/Errors.h"
#include "core/FastIni.h"
#include "tests/support/CalSweepHarness.h"

class CalibratorBench : public ::testing::Test, public TCalSweepHarness {
 protected:
  static constexpr int Points = 11;

  void SetUp() override { Channel = AddChannel(View); }

  void TearDown() override {
    Calibrator.Cancel();
    Channel2.Reset();
    Shutdown();
  }

  // A channel with its own window, enabled, over 1..2 GHz unless asked otherwise.
  TOwned<TChannel> AddChannel(TPlainView& view, double start = 1e9, double stop = 2e9) {
    TOwned<TChannel> channel = MakeChannel(view, Points, start, stop);
    channel->SetEnabled(true);
    return channel;
  }

  void Open() {
    Scanner->OpenSession();
    ASSERT_TRUE(PumpUntil([&] { return Scanner->Active != 0; }));
    ASSERT_TRUE(PumpUntil([&] { return Scanner->CycleCount >= 2; }));
  }

  bool WaitIdle() {
    return PumpUntil([&] { return Calibrator.State == 0; });
  }

  static TStrings SaveText(TChannel& channel, int saveType = 1) {
    TFastIni ini("");
    channel.SaveToIni(&ini, "Channel0", saveType);
    return ini.GetStrings();
  }

  static int ErrorCode(const std::function<void()>& call) {
    try {
      call();
    } catch (const ECommandError& e) {
      return e.Code;
    }
    return 0;
  }

  TPlainView View2;
  TOwned<TChannel> Channel2;
  TCalibrator Calibrator;
};
