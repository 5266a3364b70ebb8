// The factory protocol's entry points: a new report for the connected instrument and an
// opened one, with their boxes, and reports that cannot be read or written.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "core/AppContext.h"
#include "core/FileIO.h"
#include "tests/service/ReportRunChecks.h"
#include "tests/service/factory/FactoryFixture.h"
#include "tests/support/FakeLocalClock.h"
#include "tests/support/RecordingNotifier.h"

namespace {

// Runs NewReport and OpenReport without a real form and checks what is shown, asked and left on
// disk. The report's hooks are replaced: Shown records the order in which the main tab and the
// modal form come up, and DuringModal plays the operator between loading and saving. The recording
// notifier supplies the answers to the boxes. Report files lie in the fixture's temporary data
// root, so their bytes can be compared before and after.
class FactoryReportRun : public ::testing::Test {
 protected:
  void SetUp() override {
    TAppContext::Instance().Attach<IOperatorNotifier>(&Notifier);
    // Serial is read at each call, so a test switches the connected instrument by assigning the
    // member; an empty string means none is connected.
    Report.ReadSerialNumber = [this] { return Serial; };
    Report.TodayText = [] { return std::string("13.12.2026"); };
    Report.ShowMainTab = [this] { Shown.push_back("main tab"); };
    Report.RunModal = [this] {
      Shown.push_back("modal");
      // Several tests leave the hook unset, and calling an empty std::function would throw.
      if (DuringModal) DuringModal();
    };
  }
  std::string File(const std::string& name) const { return Fixture.ReportFile(name); }

  TRecordingNotifier Notifier;
  TFactoryFixture Fixture;
  // The reference binds to an object owned by Fixture, so Fixture must stay declared before it:
  // members are initialised in declaration order.
  TFactoryReport& Report = *Fixture.Report;
  std::string Serial = "AB12CD34";
  std::vector<std::string> Shown;
  // What the "operator" does while the form is up.
  std::function<void()> DuringModal;
};

TEST_F(FactoryReportRun, ANewReportClosedWithoutResultsReplacesTheOldOneByNothing) {
  const std::string path = File("AB12CD34.fct");
  WriteBytes(path, "[Report]\r\nS/N=AB12CD34\r\nCell[4][0]=Pass\r\n\r\n[9]\r\nCell[1][0]=0.001\r\n\r\n");
  Report.Grid("gr9")->SetCell(1, 0, "0.002");  // a result of the report before
  Report.SerialNumber = "old";
  Notifier.Expect({"Report file already exists. Continue ?", TBoxButtons::OKCancel, BoxOK, "Warning"});
  int headers = 0;
  Report.HeaderChanged = [&] {
    // The count proves that the hook ran exactly once, and the checks inside it that serial number
    // and date were both set by then.
    ++headers;
    EXPECT_EQ(Report.SerialNumber, "AB12CD34");
    EXPECT_EQ(Report.Date, "13.12.2026");
  };
  // Looks while the form is up, when the 0.002 left from the earlier report must already be
  // cleared.
  DuringModal = [this] { EXPECT_EQ(Report.Grid("gr9")->GetCell(1, 0), ""); };
  Report.NewReport();
  EXPECT_EQ(headers, 1);
  EXPECT_EQ(Shown, (std::vector<std::string>{"main tab", "modal"}));
  EXPECT_EQ(Report.ReportPath, path);
  // Nothing was entered, so closing leaves no file at all, not even the old one with its Pass.
  EXPECT_FALSE(std::filesystem::exists(path));

  // Answered Cancel: nothing shown, the file stays.
  WriteBytes(path, "kept");
  Shown.clear();
  Notifier.Expect({"Report file already exists. Continue ?", TBoxButtons::OKCancel, BoxCancel, "Warning"});
  Report.NewReport();
  EXPECT_TRUE(Shown.empty());
  EXPECT_EQ(ReadBytes(path), "kept");
}

TEST_F(FactoryReportRun, ANewReportKeepsWhatTheOperatorDidAndTheDateOfTheWallClock) {
  TFakeLocalClock clock;
  clock.Time = {2026, 3, 7, 23, 59, 0};
  TAppContext::Instance().Attach<ILocalClock>(&clock);
  // Without this hook the date comes from the attached local clock, here one minute before
  // midnight on 7 March.
  Report.TodayText = nullptr;
  DuringModal = [this] {
    Report.ToggleTest1();
    Report.Date = "08.03.2026";  // the operator edits the date
  };
  Report.NewReport();
  EXPECT_EQ(ReadBytes(File("AB12CD34.fct")), "[Report]\r\nS/N=AB12CD34\r\nDate=08.03.2026\r\nCell[4][0]=Pass\r\n\r\n");
  EXPECT_TRUE(Notifier.Boxes.empty());
  Notifier.Expect({"Report file already exists. Continue ?", TBoxButtons::OKCancel, BoxOK, "Warning"});
  // The new report takes its date from the clock again, not the 08.03.2026 typed into the previous
  // one.
  DuringModal = [this] { EXPECT_EQ(Report.Date, "07.03.2026"); };
  Report.NewReport();
}

TEST_F(FactoryReportRun, WithoutASerialNumberOnlyTheBoxShows) {
  Serial.clear();
  ExpectOnlyTheSerialBox(Notifier, Report, Shown);
}

TEST_F(FactoryReportRun, OpeningAnotherInstrumentsReportAsksAndCancelLeavesTheFile) {
  const std::string path = File("ZZ000001.fct");
  const std::string text = "[Report]\r\nS/N=ZZ000001\r\nDate=01.02.2026\r\n\r\n[9]\r\nCell[1][0]=0.004\r\nCell[1][1]=0.006\r\n\r\n";
  ExpectAnotherInstrumentsReportCancelled(Notifier, Report, Shown, path, text);

  // The report's own instrument, or none connected: no question; shown and saved anew.
  for (const char* serial : {"ZZ000001", ""}) {
    Serial = serial;
    Shown.clear();
    Report.OpenReport(path);
    EXPECT_EQ(Shown, (std::vector<std::string>{"main tab", "modal"}));
    EXPECT_EQ(Report.Date, "01.02.2026");
    // The file holds only the two measured cells; opening it derives the larger value 0.006, which
    // is above the limit 0.005 and therefore fails.
    EXPECT_EQ(Report.Protocol()->GetCell(3, 25), "0.006");
    EXPECT_EQ(Report.Protocol()->GetCell(4, 24), "Fail");
    // Derived cells are not written back, so saving gives the same bytes and the second pass
    // starts from the same file.
    EXPECT_EQ(ReadBytes(path), text);
  }
}

TEST_F(FactoryReportRun, AFileOfAnotherKindOrCutShortIsToldAndNeitherShownNorChanged) {
  // With no instrument connected the question about another instrument's report cannot come up and
  // mix with the boxes about the file.
  Serial.clear();
  // This text lacks the blank line that ends a section in the complete reports. The wrapper is
  // needed because a fatal assertion inside the helper would only leave the helper, not this test.
  ASSERT_NO_FATAL_FAILURE(ExpectFilesOfAnotherKindRefused(Notifier, Report, Shown, File("AB12CD34.fct"),
                                                          "[Report]\r\nS/N=AB12CD34\r\nCell[4][0]=Pass\r\n"));
}

TEST_F(FactoryReportRun, AReportThatCannotBeReadIsToldAndNeitherShownNorSaved) {
  const std::string path = File("AB12CD34.fct");
  const std::string text = "[Report]\r\nS/N=AB12CD34\r\nCell[4][0]=Pass\r\n\r\n";
  ASSERT_NO_FATAL_FAILURE(ExpectUnreadableReportTold(Notifier, Report, Shown, path, text));

  // A folder of that name likewise.
  const std::string folder = File("folder.fct");
  std::filesystem::create_directories(folder);
  Report.OpenReport(folder);
  EXPECT_TRUE(Shown.empty());
  // The first box came from the unreadable file above, the second belongs to the folder; the
  // assertion also guards the index below.
  ASSERT_EQ(Notifier.Boxes.size(), 2u);
  EXPECT_NE(Notifier.Boxes[1].Text.find(folder), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST_F(FactoryReportRun, AReportThatCannotBeWrittenIsToldWithItsPath) {
  const std::string path = File("AB12CD34.fct");
  WriteBytes(path, "[Report]\r\nS/N=AB12CD34\r\nCell[4][0]=Pass\r\n\r\n");
  // Saving fails at the rename, the step that would put the new content in place, so the old file
  // must survive whole.
  FailFileStep(TFileStep::Rename, ENOSPC);
  // The edit makes the content to be saved differ from the file; without it, unchanged bytes at
  // the end would prove nothing.
  DuringModal = [this] { Report.Grid("gr2")->SetCell(1, 0, "5.2"); };
  Report.OpenReport(path);
  EXPECT_EQ(Shown, (std::vector<std::string>{"main tab", "modal"}));
  ASSERT_EQ(Notifier.Boxes.size(), 1u);
  EXPECT_NE(Notifier.Boxes[0].Text.find(path), std::string::npos);
  EXPECT_EQ(ReadBytes(path), "[Report]\r\nS/N=AB12CD34\r\nCell[4][0]=Pass\r\n\r\n");
}

}  // namespace
