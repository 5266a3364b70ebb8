// The splash on the manual loop: it closes 20 s after it is made without a Ready, 10 ms
// after the main window's Ready otherwise, and frees itself, leaving no hook behind.

#include <gtest/gtest.h>

#include <QPointer>

#include <memory>

#include "core/AppContext.h"
#include "tests/support/FakeClock.h"
#include "tests/support/ManualEventLoop.h"
#include "ui/Intro.h"
#include "ui/model/Main.h"

namespace {

class SplashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TAppContext& context = TAppContext::Instance();
    context.Attach<IEventLoop>(&Loop);
    context.Attach<IClock>(&Clock);
    Model = context.Install(std::make_unique<TMain>());
    Start = Clock.NowMs();
    Splash = new TIntro;
    context.Attach<TIntro>(Splash.data());
  }
  void TearDown() override {
    delete Splash.data();
    TAppContext::Instance().Reset();
  }
  // Runs the loop until `ms` after the splash was made.
  void RunUntil(std::int64_t ms) { Loop.pumpUntil([] { return false; }, Start + ms - Clock.NowMs()); }

  FakeClock Clock;
  ManualEventLoop Loop{Clock};
  TMain* Model = nullptr;
  QPointer<TIntro> Splash;
  std::int64_t Start = 0;
};

TEST_F(SplashTest, WithoutReadyItClosesAfterTwentySeconds) {
  ASSERT_TRUE(Splash->isVisible());
  EXPECT_EQ(Splash->size(), QSize(800, 600));
  EXPECT_TRUE(Splash->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(Model->OnReady);
  RunUntil(19'999);
  ASSERT_TRUE(Splash);
  EXPECT_TRUE(Splash->isVisible());
  RunUntil(20'000);
  EXPECT_FALSE(Splash);
  EXPECT_FALSE(Intro);
  EXPECT_FALSE(Model->OnReady);
}

TEST_F(SplashTest, ReadyClosesItTenMillisecondsLater) {
  RunUntil(3'000);
  Model->ScannerReady(nullptr);
  EXPECT_EQ(Splash->TimerInterval(), TIntro::ReadyCloseMs);
  RunUntil(3'009);
  ASSERT_TRUE(Splash);
  EXPECT_TRUE(Splash->isVisible());
  RunUntil(3'010);
  EXPECT_FALSE(Splash);
  // The hook went with it: a later Ready reaches nothing.
  EXPECT_FALSE(Model->OnReady);
  Model->ScannerReady(nullptr);
}

TEST_F(SplashTest, HidingClearsTheHook) {
  Splash->hide();
  EXPECT_FALSE(Model->OnReady);
  Splash->show();
  EXPECT_TRUE(Model->OnReady);
}

}  // namespace
