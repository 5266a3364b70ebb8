// The about box's lines, the wait for a calibration step or a sweep, and the keyboard
// hint's timing, without widgets: the waits pump the manual loop on the fake clock as the
// dialog's modal run does, and end by their hook, by "Cancel" or by the program's end.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "calibration/Calibrator.h"
#include "engine/ranges/ScanRange.h"
#include "tests/support/FakeClock.h"
#include "tests/support/MainFixture.h"
#include "tests/support/ManualEventLoop.h"
#include "ui/model/AboutText.h"
#include "ui/model/OSKContext.h"
#include "ui/model/WaitingFor.h"

namespace {

TEST(AboutText, TheCompilersDateBecomesAnIsoDate) {
  const std::pair<std::string, std::string> dates[] = {
      {"Dec 13 2026", "2026-12-13"}, {"Jan  3 2027", "2027-01-03"}, {"Sep 30 1999", "1999-09-30"},
      {"Foo 13 2026", "Foo 13 2026"}, {"Dec 1x 2026", "Dec 1x 2026"}, {"", ""}, {"2026-12-13", "2026-12-13"}};
  for (const auto& [compiler, iso] : dates) EXPECT_EQ(IsoBuildDate(compiler), iso) << compiler;
  // The program's own: a date of the ISO form.
  const std::string built = ReadAboutInfo().BuildDate;
  ASSERT_EQ(built.size(), 10u) << built;
  for (std::size_t i = 0; i < built.size(); ++i) EXPECT_EQ(built[i] == '-', i == 4 || i == 7) << built;
}

TEST(AboutText, ValuesOnlyWithASessionInEitherLanguage) {
  TAboutInfo info;
  info.ProductTitle = "Kvezo 716";
  info.HasVersion = true;
  info.Version = "1.2.3";
  info.SerialNumber = "00042";
  info.HardwareRevision = "B";
  info.Temperature = 36.5;
  info.BuildDate = "2026-12-03";

  TAboutLines lines = AboutLines(info, true);
  // No invented contact: the build date and where the documentation is.
  EXPECT_EQ(lines.Web, "Build date: 2026-12-03");
  EXPECT_EQ(lines.Mail, "See README.md");
  EXPECT_EQ(AboutLines(info, false).Web, "Дата сборки: 2026-12-03");
  EXPECT_EQ(AboutLines(info, false).Mail, "См. README.md");
  EXPECT_EQ(lines.Str1, "Kvezo 716");
  EXPECT_EQ(lines.Str2, "Software Version: 1.2.3");
  EXPECT_EQ(lines.Str3, "Serial Number: ");
  EXPECT_EQ(lines.Str4, "Hardware Revision: ");
  EXPECT_EQ(lines.Str5, "Temperature: ");

  info.SessionActive = true;
  lines = AboutLines(info, true);
  EXPECT_EQ(lines.Str3, "Serial Number: 00042");
  EXPECT_EQ(lines.Str4, "Hardware Revision: B");
  EXPECT_EQ(lines.Str5, "Temperature: 37_`C ");

  lines = AboutLines(info, false);
  EXPECT_EQ(lines.Str2, "Версия программы: 1.2.3");
  EXPECT_EQ(lines.Str3, "Серийный номер: 00042");
  EXPECT_EQ(lines.Str4, "Версия аппаратуры: B");
  EXPECT_EQ(lines.Str5, "Температура: 37_`C ");

  info.HasVersion = false;
  EXPECT_EQ(AboutLines(info, true).Str2, "Software Version: ");

  // Rounded half away from zero; a reading out of reach saturates, NaN shows 0.
  const struct {
    double Celsius;
    std::string Text;
  } temperatures[] = {{-2.5, "-3"}, {40.5, "41"}, {0.49, "0"}, {std::nan(""), "0"},
                      {1e300, std::to_string(std::numeric_limits<long long>::max())}};
  for (const auto& t : temperatures) {
    info.Temperature = t.Celsius;
    EXPECT_EQ(AboutLines(info, true).Str5, "Temperature: " + t.Text + "_`C ") << t.Celsius;
  }
}

class WaitingForTest : public MainModelTest {
 protected:
  TScanRange& Range(int view) { return *Model->GetChannel(view)->Range; }
  // Runs `work` at the wait's first pump.
  void Soon(std::function<void()> work) { Loop.post(std::move(work)); }

  TWaitingFor Wait;
};

TEST_F(WaitingForTest, TheAboutInfoHasTheInstrumentOnlyWhileItsSessionIsUp) {
  TAboutInfo info = ReadAboutInfo();
  EXPECT_FALSE(info.SessionActive);
  EXPECT_TRUE(info.SerialNumber.empty());
  EXPECT_FALSE(info.ProductTitle.empty());
  ASSERT_TRUE(PumpUntilReady());
  info = ReadAboutInfo();
  EXPECT_TRUE(info.SessionActive);
  EXPECT_EQ(info.SerialNumber, Scanner->GetSerialNumber());
}

TEST_F(WaitingForTest, CalibrationWaitEndsAtTheFirstTickAfterTheCalibratorStops) {
  ASSERT_TRUE(Model->Calibrator);
  // Idle: the first tick ends it.
  std::int64_t start = Clock.NowMs();
  EXPECT_TRUE(Wait.WaitForCalibration());
  EXPECT_EQ(Clock.NowMs() - start, TWaitingFor::CalTimerMs);
  EXPECT_EQ(Wait.Label1(), "Calibration in Progress...");
  EXPECT_FALSE(Wait.CalTimerRunning());

  // Measuring until 50 ms: the tick at 60 ms ends it.
  Model->Calibrator->State = 1;
  start = Clock.NowMs();
  const TTimerId stop = Loop.startTimer(50, false, [this] { Model->Calibrator->State = 0; });
  EXPECT_TRUE(Wait.WaitForCalibration());
  EXPECT_EQ(Clock.NowMs() - start, 60);
  Loop.stopTimer(stop);

  // "Cancel" while it measures.
  Model->Calibrator->State = 1;
  Soon([this] { Wait.SetModalResult(TWaitingFor::mrCancel); });
  EXPECT_FALSE(Wait.WaitForCalibration());
  EXPECT_FALSE(Wait.CalTimerRunning());
  Model->Calibrator->State = 0;
}

TEST_F(WaitingForTest, MeasurementWaitRestartsOnceAndClearsItsHookHoweverItEnds) {
  TScanRange& first = Range(0);
  int restarts = 0;
  first.OnRestart = [&restarts, next = first.OnRestart](TObject* sender) {
    ++restarts;
    if (next) next(sender);
  };

  // The sweep completes.
  Soon([&first] {
    ASSERT_TRUE(first.OnSweepComplete);
    first.OnSweepComplete(&first);
  });
  EXPECT_TRUE(Wait.WaitForMeasurement());
  EXPECT_EQ(restarts, 1);
  EXPECT_EQ(Wait.Label1(), "Measurement in Progress...");
  EXPECT_FALSE(first.OnSweepComplete);

  // "Cancel".
  Soon([this] { Wait.SetModalResult(TWaitingFor::mrCancel); });
  EXPECT_FALSE(Wait.WaitForMeasurement());
  EXPECT_EQ(restarts, 2);
  EXPECT_FALSE(first.OnSweepComplete);

  // Another channel became active meanwhile: the hooked range is still the one cleared.
  Model->SetChannelLayout(5);
  Soon([this] {
    Model->SetActiveView(1);
    Wait.SetModalResult(TWaitingFor::mrCancel);
  });
  EXPECT_FALSE(Wait.WaitForMeasurement());
  EXPECT_EQ(Model->ActiveViewIndex, 1);
  EXPECT_FALSE(first.OnSweepComplete);
  EXPECT_FALSE(Range(1).OnSweepComplete);
}

TEST_F(WaitingForTest, TheProgramsEndEndsEitherWaitAsCancel) {
  Soon([this] { Loop.requestShutdown(); });
  EXPECT_FALSE(Wait.WaitForMeasurement());
  EXPECT_FALSE(Range(0).OnSweepComplete);
  Model->Calibrator->State = 1;
  EXPECT_FALSE(Wait.WaitForCalibration());
  EXPECT_FALSE(Wait.CalTimerRunning());
  Model->Calibrator->State = 0;
}

class OSKContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TAppContext& context = TAppContext::Instance();
    context.Attach<IEventLoop>(&Loop);
    context.Attach<IClock>(&Clock);
  }
  void TearDown() override { TAppContext::Instance().Reset(); }
  void RunUntilMs(std::int64_t ms) { Loop.pumpUntil([] { return false; }, ms - Clock.NowMs()); }

  FakeClock Clock;
  ManualEventLoop Loop{Clock};
};

TEST_F(OSKContextTest, TheHintHidesAtTheFirstTickMoreThanFiveSecondsAfterItsShow) {
  TOSKContext hint;
  RunUntilMs(1000);
  ASSERT_EQ(Clock.NowMs(), 1000);
  hint.FormShow();
  EXPECT_TRUE(hint.Showing());
  RunUntilMs(6000);
  EXPECT_TRUE(hint.Showing());
  EXPECT_TRUE(hint.TimerRunning());
  RunUntilMs(6100);
  EXPECT_FALSE(hint.Showing());
  EXPECT_FALSE(hint.TimerRunning());
  // Shown again, it counts from the new show.
  hint.FormShow();
  RunUntilMs(11100);
  EXPECT_TRUE(hint.Showing());
  RunUntilMs(11200);
  EXPECT_FALSE(hint.Showing());
}

}  // namespace
