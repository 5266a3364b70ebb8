#include <gtest/gtest.h>

#include "core/AppContext.h"
#include "platform/TonePlayer.h"
#include "tests/support/FakeClock.h"
#include "tests/support/ManualEventLoop.h"

namespace {

// ALSA's "null" device takes any tone and discards it, so no sound card is needed. The
// loop runs on a fake clock: a pump moves it straight to the next timer.
class TonePlayerTest : public ::testing::Test {
 protected:
  void SetUp() override { TAppContext::Instance().Attach<IEventLoop>(&Loop); }
  // Handles the loop's timers over `ms` of fake time.
  void RunFor(std::int64_t ms) { Loop.pumpUntil([] { return false; }, ms); }

  FakeClock Clock;
  ManualEventLoop Loop{Clock};
};

TEST_F(TonePlayerTest, ReturnsWithTheDeviceOpenAndTheLoopClosesIt) {
  TAlsaTonePlayer player("null");
  EXPECT_EQ(player.DeviceName(), "null");
  player.PlayTone(1976, 200);
  ASSERT_TRUE(player.DeviceOpen());
  RunFor(200);
  EXPECT_TRUE(player.DeviceOpen());
  RunFor(TAlsaTonePlayer::CloseMarginMs + 1);
  EXPECT_FALSE(player.DeviceOpen());
}

TEST_F(TonePlayerTest, NewToneReplacesThePlayingOne) {
  TAlsaTonePlayer player("null");
  player.PlayTone(980, 3);
  RunFor(2);
  player.PlayTone(1976, 200);
  ASSERT_TRUE(player.DeviceOpen());
  // The first tone's closing time passes: its timer went with it.
  RunFor(3 + TAlsaTonePlayer::CloseMarginMs);
  EXPECT_TRUE(player.DeviceOpen());
  RunFor(200);
  EXPECT_FALSE(player.DeviceOpen());
}

TEST_F(TonePlayerTest, NoDeviceOrNoToneIsSilence) {
  TAlsaTonePlayer missing("kvezo_no_such_device");
  missing.PlayTone(1976, 200);
  EXPECT_FALSE(missing.DeviceOpen());
  RunFor(1000);

  TAlsaTonePlayer player("null");
  for (auto [hz, ms] : {std::pair{1976, 0}, std::pair{0, 200}, std::pair{-5, 10}, std::pair{24000, 10}}) {
    player.PlayTone(hz, ms);
    EXPECT_FALSE(player.DeviceOpen()) << hz << " " << ms;
  }
}

TEST_F(TonePlayerTest, WithoutALoopTheDeviceStaysOpenUntilTheNextToneOrTheEnd) {
  TAppContext::Instance().Reset();
  TAlsaTonePlayer player("null");
  player.PlayTone(980, 3);
  EXPECT_TRUE(player.DeviceOpen());
  player.PlayTone(1976, 0);
  EXPECT_FALSE(player.DeviceOpen());
}

// A player freed with its closing timer pending leaves no timer behind.
TEST_F(TonePlayerTest, DestroyedPlayerStopsItsTimer) {
  {
    TAlsaTonePlayer player("null");
    player.PlayTone(1976, 200);
  }
  RunFor(1000);
}

}  // namespace
