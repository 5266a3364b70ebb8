// The verification protocol's entry points: new and opened reports with their boxes, and
// the return from a calibration on the main window.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "core/FileIO.h"
#include "tests/service/ReportRunChecks.h"
#include "tests/service/verification/PerfFixture.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeLocalClock.h"
#include "tests/support/ManualEventLoop.h"
#include "tests/support/RecordingNotifier.h"
#include "tests/support/ServiceBench/FakeServiceHost.h"

namespace {

class PerfReportRun : public ::testing::Test {
 protected:
  // The callbacks must be in place before a test calls an entry point. The serial number is read
  // when it is asked for, so a test can swap the instrument by assigning Serial between two calls.
  void SetUp() override {
    TAppContext::Instance().Attach<IOperatorNotifier>(&Notifier);
    TAppContext::Instance().Attach<IEventLoop>(&Loop);
    Report.ReadSerialNumber = [this] { return Serial; };
    Report.TodayText = [] { return std::string("13.12.2026"); };
    Report.ShowMainTabs = [this] { Shown.push_back("main tabs"); };
    Report.RunModal = [this](const TPerfPageName& page) {
      // The page name is part of the record: a plain "modal " with nothing after it means that the
      // form opened without a particular page being asked for.
      Shown.push_back("modal " + page);
      if (DuringModal) DuringModal();
    };
    Report.CloseModal = [this] { Shown.push_back("close"); };
  }
  std::string File(const std::string& name) const { return Fixture.ReportFile(name); }

  // The loop outlives the report, which stops its pending reopening when it goes.
  TRecordingNotifier Notifier;
  // The clock comes before the loop that is built on it, and the fixture before the reference
  // bound to its report. Members are built in this order, so moving them would bind to objects
  // that do not exist yet.
  FakeClock Clock;
  ManualEventLoop Loop{Clock};
  TPerfFixture Fixture;
  TPerfReport& Report = *Fixture.Report;
  std::string Serial = "AB12CD34";
  std::vector<std::string> Shown;
  // What the "operator" does while the form is up.
  std::function<void()> DuringModal = [this] { Report.CycleInspection(0); };
};

// Numbers 1, 2 and 4 are taken, so the gap at 3 is used and not the number after the highest.
TEST_F(PerfReportRun, NewReportTakesTheFirstFreeNumberAndFillsBothPages) {
  for (const char* n : {"1", "2", "4"}) WriteBytes(File(std::string("AB12CD34-") + n + ".prf"), "x");
  Report.SetConclusion(7, true);  // a result of the report before
  DuringModal = [this] {
    // Checked while the form is up, since the old results must be gone before the operator sees
    // it. Item 7 has its conclusion in row 14 of the primary grid.
    EXPECT_EQ(Report.PrimaryGrid()->GetCell(scConclusion, 14), "");
    Report.CycleInspection(0);
  };
  Report.NewReport();
  EXPECT_EQ(Shown, (std::vector<std::string>{"main tabs", "modal "}));
  EXPECT_EQ(Report.ReportPath, File("AB12CD34-3.prf"));
  for (const TPerfMainPage& page : Report.Pages) {
    EXPECT_EQ(page.Serial, "AB12CD34");
    EXPECT_EQ(page.Date, "13.12.2026");
    for (const std::string& adapter : page.Adapters) EXPECT_EQ(adapter, "B12C34");
  }
  EXPECT_EQ(ReadBytes(File("AB12CD34-3.prf")),
            "[Report]\r\nPrimary=1\r\nS/N=AB12CD34\r\nDate=13.12.2026\r\nAdapter1=B12C34\r\nAdapter2=B12C34\r\n"
            "Adapter3=B12C34\r\nAdapter4=B12C34\r\nAdapter5=B12C34\r\nAdapter6=B12C34\r\nCell[4][0]=1\r\n\r\n");
  EXPECT_TRUE(Notifier.Boxes.empty());

  // Serials of another length carry no adapter numbers; QX7A2B09's do.
  Serial = "K290002";
  Report.NewReport();
  EXPECT_EQ(Report.ReportPath, File("K290002-1.prf"));
  EXPECT_EQ(Report.Pages[PeriodicPage].Adapters[5], "");
  Serial = "QX7A2B09";
  Report.NewReport();
  EXPECT_EQ(Report.Pages[PrimaryPage].Adapters[0], "X7A209");
}

TEST_F(PerfReportRun, TheDateComesFromTheWallClock) {
  TFakeLocalClock clock;
  clock.Time = {2026, 3, 7, 23, 59, 0};
  TAppContext::Instance().Attach<ILocalClock>(&clock);
  // With no date callback set, the report falls back on the local clock attached to the
  // application context and writes day, month and year with leading zeros.
  Report.TodayText = nullptr;
  Report.NewReport();
  EXPECT_EQ(Report.Pages[PrimaryPage].Date, "07.03.2026");
}

// Numbers run from 1 to 99. With none free the last one is offered for overwriting. Cancel must
// leave the files alone and show nothing, and OK replaces number 99.
TEST_F(PerfReportRun, WithEveryNumberTakenItAsksBeforeOverwritingTheLast) {
  for (int n = 1; n <= 99; ++n) WriteBytes(File("AB12CD34-" + std::to_string(n) + ".prf"), "old " + std::to_string(n));
  Notifier.Expect({"Report file already exists. Continue ?", TBoxButtons::OKCancel, BoxCancel, "Warning"});
  Report.NewReport();
  EXPECT_TRUE(Shown.empty());
  EXPECT_EQ(ReadBytes(File("AB12CD34-99.prf")), "old 99");
  EXPECT_EQ(ReadBytes(File("AB12CD34-1.prf")), "old 1");

  Notifier.Expect({"Report file already exists. Continue ?", TBoxButtons::OKCancel, BoxOK, "Warning"});
  Report.NewReport();
  EXPECT_EQ(Report.ReportPath, File("AB12CD34-99.prf"));
  EXPECT_NE(ReadBytes(File("AB12CD34-99.prf")).find("Cell[4][0]=1"), std::string::npos);
}

TEST_F(PerfReportRun, WithoutASerialNumberOnlyTheBoxShows) {
  Serial.clear();
  ExpectOnlyTheSerialBox(Notifier, Report, Shown);
}

TEST_F(PerfReportRun, OpeningAnotherInstrumentsReportAsksAndCancelLeavesTheFile) {
  const std::string path = File("ZZ000001-2.prf");
  const std::string text = "[Report]\r\nPrimary=0\r\nS/N=ZZ000001\r\nDate=01.02.2026\r\nCell[4][2]=0\r\n\r\n";
  ExpectAnotherInstrumentsReportCancelled(Notifier, Report, Shown, path, text);

  // The report's own instrument, or none connected: no question; the report is shown and
  // saved at the close.
  for (const char* serial : {"ZZ000001", ""}) {
    Serial = serial;
    Shown.clear();
    // Nobody touches the form here, so the Fail checked below comes from the file's Cell[4][2]=0
    // and not from an action during the showing.
    DuringModal = nullptr;
    Report.OpenReport(path);
    EXPECT_EQ(Shown, (std::vector<std::string>{"main tabs", "modal "}));
    EXPECT_FALSE(Report.Primary());
    EXPECT_EQ(Report.Pages[PrimaryPage].Date, "01.02.2026");
    EXPECT_EQ(Report.PeriodGrid()->GetCell(scConclusion, 2), "Fail");
  }
}

TEST_F(PerfReportRun, AReportThatCannotBeReadIsToldAndNeitherShownNorSaved) {
  const std::string path = File("AB12CD34-1.prf");
  const std::string text = "[Report]\r\nPrimary=1\r\nS/N=AB12CD34\r\nCell[4][0]=1\r\n\r\n";
  // A fatal failure inside a helper ends just the helper; the wrapper makes it end the test too.
  ASSERT_NO_FATAL_FAILURE(ExpectUnreadableReportTold(Notifier, Report, Shown, path, text));
}

TEST_F(PerfReportRun, AFileOfAnotherKindOrCutShortIsToldAndNeitherShownNorChanged) {
  // With no instrument connected the question about another instrument's report stays away, so the
  // boxes seen concern the file itself.
  Serial.clear();
  ASSERT_NO_FATAL_FAILURE(ExpectFilesOfAnotherKindRefused(
      Notifier, Report, Shown, File("AB12CD34-1.prf"), "[Report]\r\nPrimary=1\r\nS/N=AB12CD34\r\nCell[4][0]=1\r\n"));
}

TEST_F(PerfReportRun, AReportThatCannotBeWrittenIsToldAndTheFormStillCloses) {
  Report.ReportPath = Fixture.Dir.Path("data/PerformanceTest");
  // A folder under the report's name is a path that exists but cannot be read as a file.
  std::filesystem::create_directories(Report.ReportPath + "/x.prf");
  Report.ReportPath += "/x.prf";
  // Matches the S/N written below, so the question about another instrument does not add to the
  // boxes counted.
  Serial = "ZZ000001";
  Report.OpenReport(Report.ReportPath);  // a folder: told, not shown
  EXPECT_TRUE(Shown.empty());
  ASSERT_EQ(Notifier.Boxes.size(), 1u);
  EXPECT_NE(Notifier.Boxes[0].Text.find(Report.ReportPath), std::string::npos);

  // Shown, then the save fails: told with the path, and the form closed all the same.
  std::filesystem::remove(Report.ReportPath);
  WriteBytes(Report.ReportPath, "[Report]\r\nS/N=ZZ000001\r\n");
  // Breaks the save at its rename step, so the file under the real name must still hold its old
  // contents.
  FailFileStep(TFileStep::Rename, ENOSPC);
  Report.OpenReport(Report.ReportPath);
  EXPECT_EQ(Shown, (std::vector<std::string>{"main tabs", "modal "}));
  ASSERT_EQ(Notifier.Boxes.size(), 2u);
  EXPECT_NE(Notifier.Boxes[1].Text.find(Report.ReportPath), std::string::npos);
  EXPECT_EQ(ReadBytes(Report.ReportPath), "[Report]\r\nS/N=ZZ000001\r\n");
}

// The hand-off begins inside the first showing: a cell is typed, then the report is told to wait
// for a calibration page. CloseModal merely records here, and the form counts as closed when the
// callback returns.
class PerfHandOff : public PerfReportRun {
 protected:
  void SetUp() override {
    PerfReportRun::SetUp();
    Report.Host = &Host;
    Report.Loop = &Loop;
    // The first showing sends the operator to calibrate; the second types a cell.
    DuringModal = [this] {
      if (++Showings == 1) {
        Report.Grid(TPerfGrid::T7511)->SetCell(0, 0, "0.0005");
        Report.ReturnFromCalibration(TCalibrationPage::Full2Port, "ts757a");
      } else {
        Report.Grid(TPerfGrid::T7511)->SetCell(1, 0, "0.0007");
      }
    };
  }
  std::string Saved() const { return ReadBytes(File("AB12CD34-1.prf")); }

  TFakeServiceHost Host{Loop};
  int Showings = 0;
};

TEST_F(PerfHandOff, TheFormClosesForTheCalibrationAndReopensOnItsPageAfterTheHide) {
  Report.NewReport();
  EXPECT_EQ(Shown, (std::vector<std::string>{"main tabs", "modal ", "close"}));
  EXPECT_EQ(Host.Calls, (std::vector<std::string>{"ShowCalibrationPage", "SetCalibrationReturn 1"}));
  // The cell typed before leaving is already on disk, so the work survives even if the operator
  // does not come back.
  EXPECT_NE(Saved().find("Cell[0][0]=0.0005"), std::string::npos);
  EXPECT_TRUE(Report.AwaitingReturn());

  // The hide handler only posts: the form comes back once the hide event has returned.
  Host.HideCalibrationPage(TCalibrationPage::Full2Port);
  EXPECT_EQ(Showings, 1);
  EXPECT_EQ(Host.Calls.back(), "SetCalibrationReturn 1 clear");
  Loop.pumpUntil([this] { return Showings == 2; }, 1000);
  EXPECT_EQ(Showings, 2);
  EXPECT_EQ(Shown.back(), "modal ts757a");
  EXPECT_NE(Saved().find("Cell[1][0]=0.0007"), std::string::npos);
  EXPECT_FALSE(Report.AwaitingReturn());

  // The handler is gone: a second hide does nothing.
  Host.HideCalibrationPage(TCalibrationPage::Full2Port);
  // The condition cannot become true, so the loop is pumped for the whole time and a stray
  // reopening would have its chance to run.
  Loop.pumpUntil([] { return false; }, 1000);
  EXPECT_EQ(Showings, 2);
}

TEST_F(PerfHandOff, AShutdownMeanwhileReopensNothing) {
  Report.NewReport();
  Host.HideCalibrationPage(TCalibrationPage::Full2Port);
  // The reopening is already posted at this point, so the shutdown has to stop a queued task and
  // not just prevent a new one.
  Loop.requestShutdown();
  Loop.pumpUntil([] { return false; }, 1000);
  EXPECT_EQ(Showings, 1);
  // Shut down before the hide: nothing is even posted.
  TPerfReport other(true);
  other.Host = &Host;
  other.Loop = &Loop;
  int shown = 0;
  other.RunModal = [&shown](const TPerfPageName&) { ++shown; };
  // The loop is already shut down when this second report starts waiting. The hide still ends the
  // wait but must lead to no showing.
  other.ReturnFromCalibration(TCalibrationPage::Full1Port, "ts759");
  Host.HideCalibrationPage(TCalibrationPage::Full1Port);
  EXPECT_FALSE(other.AwaitingReturn());
  EXPECT_EQ(shown, 0);
}

TEST_F(PerfHandOff, AFormThatGoesWhileAwayLeavesNoHandlerBehind) {
  auto away = std::make_unique<TPerfReport>(true);
  away->Host = &Host;
  away->Loop = &Loop;
  away->ReturnFromCalibration(TCalibrationPage::OnePath2Port, "ts757b");
  // Destroying the waiting report has to take its handler off the host. Otherwise the hide below
  // would call into a freed object, so that last call is itself the check.
  away.reset();
  EXPECT_EQ(Host.Calls.back(), "SetCalibrationReturn 2 clear");
  Host.HideCalibrationPage(TCalibrationPage::OnePath2Port);
}

}  // namespace
