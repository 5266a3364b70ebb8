// The data export keys and the table of every file key: the Touchstone type, format and
// port keys, the Touchstone and CSV files written from the active channel and trace, and
// each row of the file-key table through the one procedure on a recording dialog.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/DataFolders.h"
#include "core/FileIO.h"
#include "core/Lang.h"
#include "engine/ranges/MeasParam.h"
#include "engine/ranges/ScanRange.h"
#include "tests/support/FakeBottomPanelEditors.h"
#include "tests/support/TempDir.h"
#include "tests/ui/keys/FileRequestChecks.h"
#include "tests/ui/keys/KeyFixture.h"
#include "ui/model/keys/FileKeyTable.h"

namespace {

namespace fs = std::filesystem;

// Clicks the export keys and runs the rows of the file-key table, then checks what was asked,
// written and told. The recording dialog answers with the path in Services.FileDialogs.Answer and
// keeps each request, so a test sets the answer, clicks, and reads the file back from that path.
// SweepOnce gives the active range measured points before a file is saved, and DataLines turns a
// Touchstone file into rows of numbers to compare with the range. The notifier collects the
// messages and boxes, which tests clear before a click whose report they count. The fake editors
// belong to the fixture and are lent to the model between SetUp and TearDown.
class ExportKeysTest : public KeysTest {
 protected:
  void SetUp() override {
    KeysTest::SetUp();
    Model->LimitEdit1 = &Limits;
    Model->RippleLimitEdit1 = &Ripples;
    Model->LossCompenEdit1 = &Losses;
  }
  // Takes back what was lent before the base tears down: the editors are members of this fixture,
  // and the model must not keep pointers to them.
  void TearDown() override {
    // Detached here as well, because a test left by an exception between attaching and detaching
    // would leave a pointer to its own local TFileFaults.
    TAppContext::Instance().Attach<TFileFaults>(nullptr);
    Model->LimitEdit1 = nullptr;
    Model->RippleLimitEdit1 = nullptr;
    Model->LossCompenEdit1 = nullptr;
    KeysTest::TearDown();
  }
  // A short sweep of channel 1, measured once.
  void SweepOnce() {
    Model->ActiveScanRange()->SetPoints(11);
    // The qualified name is needed: plain Trace here is the fixture's function for the active
    // trace, not the log that holds this message.
    ASSERT_TRUE(PumpUntil([this] { return MainModelTest::Trace.Has("First sweep of channel 1"); }));
  }
  // The lines after the option line, each split into numbers.
  static std::vector<std::vector<double>> DataLines(const std::string& path, std::string* options = nullptr) {
    std::istringstream in(ReadBytes(path));
    std::vector<std::vector<double>> lines;
    bool data = false;
    for (std::string line; std::getline(in, line);) {
      // getline removes only the line feed, so the carriage return of a CRLF line end would
      // otherwise stay at the end of the option line handed back.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!data) {
        // True only for a line whose first character is '#'. Lines before it are skipped, and the
        // option line itself gives no row.
        data = line.rfind('#', 0) == 0;
        if (data && options) *options = line;
        continue;
      }
      std::istringstream numbers(line);
      // Reads a dot as the decimal point whatever the global locale is.
      numbers.imbue(std::locale::classic());
      std::vector<double> row;
      // Reading stops at the first text that is no number, so a comment line among the data would
      // give a short or empty row and fail the callers' size checks.
      for (double x; numbers >> x;) row.push_back(x);
      lines.push_back(row);
    }
    return lines;
  }

  TFakeLimitEdit Limits;
  TFakeRippleLimitEdit Ripples;
  TFakeLossCompenEdit Losses;
};

TEST_F(ExportKeysTest, TypeFormatAndPortKeysGoByPositionAndBack) {
  Keys.SetTopmost(PageId::bbTouchType, true);
  Click(KeyId::btTouchTypeS1P);
  EXPECT_EQ(Model->TouchType, 0);
  EXPECT_TRUE(Keys.Checked(KeyId::btTouchTypeS1P));
  EXPECT_TRUE(Keys.Enabled(KeyId::btS1PPort));
  EXPECT_EQ(Keys.TopmostPage(), PageId::bbSaveAsS2P);
  Click(KeyId::btTouchTypeS2P);
  EXPECT_EQ(Model->TouchType, 1);
  EXPECT_FALSE(Keys.Enabled(KeyId::btS1PPort));

  const KeyId formats[] = {KeyId::btTouchFormatRI, KeyId::btTouchFormatMA, KeyId::btTouchFormatDB};
  // Counting down from 2 makes the second and third clicks change the format, and the position is
  // also the value expected in TouchFormat: RI 0, MA 1, DB 2.
  for (int position : {2, 1, 0}) {
    Keys.SetTopmost(PageId::bbS2PFormat, true);
    Click(formats[position]);
    EXPECT_EQ(Model->TouchFormat, position);
    EXPECT_TRUE(Keys.Checked(formats[position]));
    EXPECT_EQ(Keys.TopmostPage(), PageId::bbSaveAsS2P);
  }

  // The port is stored from zero and shown from one: the first click gives 1 with the caption "2",
  // the second goes back to 0 with "1".
  Click(KeyId::btS1PPort);
  EXPECT_EQ(Model->S1PPort, 1);
  EXPECT_EQ(Keys.SubCaption(KeyId::btS1PPort), "2");
  Click(KeyId::btS1PPort);
  EXPECT_EQ(Model->S1PPort, 0);
  EXPECT_EQ(Keys.SubCaption(KeyId::btS1PPort), "1");
}

TEST_F(ExportKeysTest, SaveFileWritesTheChosenOnePortOfTheActiveChannel) {
  SweepOnce();
  Model->SetTouchType(0);
  // Port index 1 with the one-port type must write S22, which the rows are compared with below.
  Model->SetS1PPort(1);
  const std::string path = Dir.Path("Фильтр.s1p");
  Services.FileDialogs.Answer = path;
  Click(KeyId::btSaveS2PFile);
  ASSERT_EQ(Services.FileDialogs.Requests.size(), 1u);
  ExpectFileRequest(Services.FileDialogs.Requests[0], TFileDialogKind::Save,
                    "1-Port Touchstone files (*.s1p)|*.s1p|All files (*.*)|*.*", "s1p", "", GetFixtureSimFolder(false));
  // Called with false, the function only names the folder, so a folder found here was made by the
  // key.
  EXPECT_TRUE(fs::is_directory(GetFixtureSimFolder(false)));
  EXPECT_EQ(Keys.TopmostPage(), PageId::bbSaveAsS2P);

  std::string options;
  const auto lines = DataLines(path, &options);
  const TScanRange& range = *Model->ActiveScanRange();
  // Compares only the start of the line, leaving the reference value after R open.
  EXPECT_EQ(options.rfind("# Hz S RI R ", 0), 0u) << options;
  ASSERT_EQ(static_cast<int>(lines.size()), range.Count());
  // The demo's ports differ, so the port shows in the numbers.
  bool portsDiffer = false;
  for (int j = 0; j < range.Count(); ++j) {
    const TComplex s11 = *range.GetSParameter(MeasParam::S11, j);
    const TComplex s22 = *range.GetSParameter(MeasParam::S22, j);
    portsDiffer = portsDiffer || std::abs(s11.Re - s22.Re) + std::abs(s11.Im - s22.Im) > 1e-6;
  }
  // Without a difference above 1e-6 somewhere in the sweep, a file wrongly holding S11 could pass
  // the comparison with S22.
  ASSERT_TRUE(portsDiffer);
  for (int j = 0; j < range.Count(); ++j) {
    ASSERT_EQ(lines[static_cast<std::size_t>(j)].size(), 3u) << "one port: frequency and one pair";
    const TComplex s22 = *range.GetSParameter(MeasParam::S22, j);
    const auto& row = lines[static_cast<std::size_t>(j)];
    // The tolerance grows with the value to allow for digits lost in text: 1e-8 at 0 and 2e-8 at
    // 1, well under the 1e-6 by which the ports must differ.
    EXPECT_NEAR(row[1], s22.Re, 1e-8 * (1 + std::abs(s22.Re))) << j;
    EXPECT_NEAR(row[2], s22.Im, 1e-8 * (1 + std::abs(s22.Im))) << j;
  }

  // Two-port: the other filter, all four parameters.
  Model->SetTouchType(1);
  Services.FileDialogs.Answer = Dir.Path("all.s2p");
  Click(KeyId::btSaveS2PFile);
  EXPECT_EQ(Services.FileDialogs.Requests.back().Filter, "2-Port Touchstone files (*.s2p)|*.s2p|All files (*.*)|*.*");
  EXPECT_EQ(Services.FileDialogs.Requests.back().DefaultExt, "s2p");
  const auto four = DataLines(Dir.Path("all.s2p"));
  ASSERT_FALSE(four.empty());
  // Nine numbers are the frequency and four pairs: 1 + 4 * 2.
  EXPECT_EQ(four[0].size(), 9u);
}

TEST_F(ExportKeysTest, SaveTraceDataWritesALinePerPoint) {
  SweepOnce();
  Services.FileDialogs.Answer = Dir.Path("trace.csv");
  Click(KeyId::btSaveTrace);
  ASSERT_EQ(Services.FileDialogs.Requests.size(), 1u);
  ExpectFileRequest(Services.FileDialogs.Requests[0], TFileDialogKind::Save, "CSV files (*.csv)|*.csv|All files (*.*)|*.*",
                    "csv", "Trace01", GetCsvFolder(false));
  EXPECT_TRUE(fs::is_directory(GetCsvFolder(false)));
  EXPECT_EQ(Keys.TopmostPage(), PageId::bbState);
  const std::string text = ReadBytes(Dir.Path("trace.csv"));
  std::size_t lines = 0;
  // Counts line ends, not lines, stepping two characters past each find. A last line without its
  // CRLF would be missing from the count.
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++lines;
  EXPECT_EQ(lines, Trace().DisplayData.size());
  // Ties the count to the 11 points SweepOnce set; the check above alone would also pass with no
  // data and an empty file.
  EXPECT_EQ(lines, 11u);
}

// Only the source ports the traces need are swept: the file's other columns are zeros,
// and the key tells the operator which, once, in the interface's language.
TEST_F(ExportKeysTest, AnExportWithUnmeasuredColumnsSaysWhichOnes) {
  Channel().SetTraceCount(2);
  Channel().Trace(0)->SetParameter(MeasParam::S11);
  Channel().Trace(1)->SetParameter(MeasParam::S21);
  SweepOnce();
  const TScanRange& range = *Model->ActiveScanRange();
  // S11 and S21 are both driven from the first port, so only port index 0 is swept. The cases
  // below rest on this, and the test stops if it does not hold.
  ASSERT_NE(range.GetPortPasses(0), 0u);
  ASSERT_EQ(range.GetPortPasses(1), 0u);
  const struct {
    bool English;
    std::uint8_t Type;
    int Port2;
    // The full list of messages expected from one click; empty where the file needs only measured
    // data, as the S11 file does.
    std::vector<std::string> Told;
  } cases[] = {
      {true, 1, 0, {"Not measured, written as zeros: S12, S22"}},
      {false, 1, 0, {"Не измерены, записаны нулями: S12, S22"}},
      {true, 0, 1, {"Not measured, written as zeros: S22"}},
      {true, 0, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Told.empty() ? "S11 file" : c.Told[0]);
    Lang->UsesEnglish = c.English;
    Model->SetTouchType(c.Type);
    Model->SetS1PPort(c.Port2);
    // The whole list is compared after each click, so a message left from the case before would
    // count as a second one.
    Notifier.Messages.clear();
    Notifier.Boxes.clear();
    const std::string path = Dir.Path(c.Type == 1 ? "part.s2p" : "part.s1p");
    Services.FileDialogs.Answer = path;
    Click(KeyId::btSaveS2PFile);
    EXPECT_EQ(Notifier.Messages, c.Told);
    EXPECT_TRUE(Notifier.Boxes.empty());
    // The file is whole all the same, its unmeasured columns zero.
    const auto lines = DataLines(path);
    ASSERT_EQ(static_cast<int>(lines.size()), range.Count());
    if (c.Type == 1) {
      ASSERT_EQ(lines[0].size(), 9u);
      // Index 0 is the frequency, 1 to 4 are S11 and S21, and 5 to 8 are the pairs of S12 and S22,
      // whose source port was not swept.
      for (const auto& row : lines)
        for (std::size_t k = 5; k < 9; ++k) EXPECT_EQ(row[k], 0.0);
    }
  }

  // Every parameter measured by a complete sweep: nothing to say.
  Channel().SetTraceCount(4);
  // The loop index doubles as the parameter number, so the four traces cover S11, S21, S12 and S22
  // and need both source ports.
  for (int t = 0; t < 4; ++t) Channel().Trace(t)->SetParameter(t);
  ASSERT_NE(range.GetPortPasses(1), 0u);
  // The second port is counted as swept as soon as the traces ask for it, but its data come only
  // with a sweep, so the export has to wait for them.
  ASSERT_TRUE(PumpUntil([&] { return range.HoldsCurrentData(MeasParam::S22); }));
  Model->SetTouchType(1);
  Notifier.Messages.clear();
  Services.FileDialogs.Answer = Dir.Path("all.s2p");
  Click(KeyId::btSaveS2PFile);
  EXPECT_TRUE(Notifier.Messages.empty());
}

// Values a sweep measured stay in the points when a later sweep leaves their port out: the
// file writes them as zeros marked as not measured, and says so, until a sweep of the
// port or a recalled state brings data of the current sweep again.
TEST_F(ExportKeysTest, ColumnsLeftFromAnEarlierSweepAreWrittenAsUnmeasured) {
  TScanRange& range = *Model->ActiveScanRange();
  range.SetPoints(11);
  Channel().SetTraceCount(2);
  Channel().Trace(0)->SetParameter(MeasParam::S11);
  Channel().Trace(1)->SetParameter(MeasParam::S22);
  ASSERT_TRUE(PumpUntil([&] { return range.HoldsCurrentData(MeasParam::S22); }));
  Model->SetSaveType(3);
  // Saved while S11 and S22 both hold data of the current sweep; the recall at the end of the test
  // depends on this.
  ASSERT_TRUE(Model->SaveStateFile("both", false));

  Channel().SetTraceCount(1);
  // With the S22 trace gone, waits until a sweep without the second port has made the S22 values
  // outdated.
  ASSERT_TRUE(PumpUntil([&] { return !range.HoldsCurrentData(MeasParam::S22); }));
  range.SetPortExtensionsEnabled(true);
  range.SetPortExtension(0, 1e-10);
  range.SetPortExtension(1, 1e-10);
  double stale = 0;
  for (int j = 0; j < range.Count(); ++j) stale = std::max(stale, range.GetSParameter(MeasParam::S22, j)->Abs());
  // If the points were already zero, the zeros in the file would not show that the export left old
  // values out.
  ASSERT_GT(stale, 0.1) << "the points still hold the earlier sweep's S22";

  Model->SetTouchType(1);
  Lang->UsesEnglish = true;
  // Saves under the given name and returns the fourth line of the file, which holds the column
  // titles: each getline overwrites the one before. The messages are cleared first, so those found
  // afterwards belong to this save.
  const auto save = [&](const std::string& name) {
    Notifier.Messages.clear();
    Services.FileDialogs.Answer = Dir.Path(name);
    Click(KeyId::btSaveS2PFile);
    std::istringstream in(ReadBytes(Dir.Path(name)));
    std::string titles;
    for (int k = 0; k < 4; ++k) std::getline(in, titles);
    return titles;
  };
  std::string titles = save("stale.s2p");
  EXPECT_EQ(Notifier.Messages, std::vector<std::string>{"Not measured, written as zeros: S12, S22"});
  EXPECT_NE(titles.find("S11: Re/Im (Pxt)"), std::string::npos) << titles;
  EXPECT_NE(titles.find("S21: Re/Im (Pxt)"), std::string::npos) << titles;
  EXPECT_NE(titles.find("S12: Re/Im (not measured)"), std::string::npos) << titles;
  EXPECT_NE(titles.find("S22: Re/Im (not measured)"), std::string::npos) << titles;
  for (const auto& row : DataLines(Dir.Path("stale.s2p"))) {
    ASSERT_EQ(row.size(), 9u);
    // The measured S11 must survive, so that a file of nothing but zeros does not pass.
    EXPECT_NE(row[1], 0.0);
    for (std::size_t k = 5; k < 9; ++k) EXPECT_EQ(row[k], 0.0);
  }

  // A recalled state shows its data, all four parameters of it, and the file holds them.
  ASSERT_TRUE(Model->RecallStateFile("both"));
  // Looked up again after the recall, so that the checks follow the range that is active now and
  // not the one the test started with.
  TScanRange& recalled = *Model->ActiveScanRange();
  // In Hold no new sweep replaces the recalled points between the save and the comparison.
  ASSERT_EQ(recalled.TriggerMode, TTriggerMode::Hold);
  save("recalled.s2p");
  // No message means that S12 and S22 also count as held, though the last sweep before the recall
  // left them out.
  EXPECT_TRUE(Notifier.Messages.empty());
  const auto lines = DataLines(Dir.Path("recalled.s2p"));
  ASSERT_EQ(static_cast<int>(lines.size()), recalled.Count());
  for (int j = 0; j < recalled.Count(); ++j) {
    const auto& row = lines[static_cast<std::size_t>(j)];
    for (TMeasParam param : {MeasParam::S11, MeasParam::S21, MeasParam::S12, MeasParam::S22}) {
      const TComplex value = *recalled.GetSParameter(param, j);
      // Finds the real part of a parameter's pair behind the frequency: S11 is 0 and gives column
      // 1, S22 is 3 and gives 7, with the imaginary part in the next column.
      const std::size_t at = 1 + 2 * static_cast<std::size_t>(param);
      EXPECT_NEAR(row[at], value.Re, 1e-8 * (1 + std::abs(value.Re))) << j << " " << param;
      // Checked apart from the comparison, which zeros would pass if the range held zeros too.
      EXPECT_NE(row[at], 0.0);
    }
  }
}

TEST_F(ExportKeysTest, AFailedWriteReachesTheOperatorAndKeepsTheOldFile) {
  SweepOnce();
  struct TCase {
    KeyId Key;
    const char* File;
  };
  for (const TCase& c : {TCase{KeyId::btSaveTrace, "old.csv"}, TCase{KeyId::btSaveS2PFile, "old.s2p"}}) {
    SCOPED_TRACE(c.File);
    const std::string path = Dir.Path(c.File);
    WriteBytes(path, "old content");
    TFileFaults faults;
    // Only the Rename step fails; 0 lets the other steps run. The old file can then survive only
    // if the new content was not written straight over it.
    faults.Inject = [](TFileStep step, const std::string&) { return step == TFileStep::Rename ? ENOSPC : 0; };
    TAppContext::Instance().Attach<TFileFaults>(&faults);
    Notifier.Messages.clear();
    Notifier.Boxes.clear();
    Services.FileDialogs.Answer = path;
    // The failure has to end as text at the notifier; an exception that got out of here would end
    // the test.
    RunKeyAction([&] { Click(c.Key); });
    // The injector is local to this round and has to be detached before it goes out of scope.
    TAppContext::Instance().Attach<TFileFaults>(nullptr);
    // Messages and boxes are counted together: the operator must be told exactly once, by either
    // way.
    std::vector<std::string> told = Notifier.Messages;
    for (const auto& box : Notifier.Boxes) told.push_back(box.Text);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(path), std::string::npos) << told[0];
    EXPECT_NE(told[0].find(std::strerror(ENOSPC)), std::string::npos) << told[0];
    EXPECT_EQ(ReadBytes(path), "old content");
  }
}

// The rows as the operator's keys must offer them, written out here once more.
struct TExpectedRow {
  TFileKeyRow Row;
  TFileDialogKind Kind;
  const char* Filter;
  const char* Ext;
  const char* Name;
  // Called with false it gives the path and makes nothing, so the checks can ask for it without
  // changing what they look at.
  std::string (*Folder)(bool);
  // Whether the folder must exist while the dialog is open, starting from an empty data root: true
  // in the save rows, false in the open rows.
  bool Created;
  PageId Page;
  // The editor that must have the focus after the dialog. Null marks a row whose page events must
  // stay attached while the dialog is open.
  TFakeBottomPanelEditor* Editor;
};

TEST_F(ExportKeysTest, EveryFileKeyRowRunsTheProcedureOnConfirmAndOnCancel) {
  using K = TFileDialogKind;
  const char* f2 = "2-Port Touchstone files (*.s2p)|*.s2p|All files (*.*)|*.*";
  const char* fixture = "2-Port Touchstone files (*.s2p *.ts)|*.s2p;*.ts|All files (*.*)|*.*";
  const char* f4 = "Limit Line files (*.lim)|*.lim|All files (*.*)|*.*";
  const char* f5 = "Ripple Limit files (*.rlm)|*.rlm|All files (*.*)|*.*";
  const char* f6 = "Loss Compensation Table (*.lct)|*.lct|All files (*.*)|*.*";
  const std::vector<TExpectedRow> rows = {
      {TFileKeyRow::SaveS2PFile, K::Save, f2, "s2p", "", GetFixtureSimFolder, true, PageId::bbSaveAsS2P, nullptr},
      {TFileKeyRow::SaveTrace, K::Save, "CSV files (*.csv)|*.csv|All files (*.*)|*.*", "csv", "Trace01", GetCsvFolder,
       true, PageId::bbState, nullptr},
      {TFileKeyRow::LimitSave, K::Save, f4, "lim", "", GetLimitFolder, true, PageId::bbLimitEdit, &Limits},
      {TFileKeyRow::LimitLoad, K::Open, f4, "", "", GetLimitFolder, false, PageId::bbLimitEdit, &Limits},
      {TFileKeyRow::RippleLimitSave, K::Save, f5, "rlm", "", GetLimitFolder, true, PageId::bbRippleLimitEdit,
       &Ripples},
      {TFileKeyRow::RippleLimitLoad, K::Open, f5, "", "", GetLimitFolder, false, PageId::bbRippleLimitEdit, &Ripples},
      {TFileKeyRow::LossCompenSave, K::Save, f6, "lct", "", GetCalKitFolder, true, PageId::bbLossCompenEdit, &Losses},
      {TFileKeyRow::LossCompenLoad, K::Open, f6, "", "", GetCalKitFolder, false, PageId::bbLossCompenEdit, &Losses},
      // The fixture files open where the Touchstone files are saved, the folder made first.
      {TFileKeyRow::DeembPortFile, K::Open, fixture, "", "", GetFixtureSimFolder, false, PageId::bbDeEmbedding, nullptr},
      {TFileKeyRow::EmbPortFile, K::Open, fixture, "", "", GetFixtureSimFolder, false, PageId::bbEmbedding, nullptr},
      {TFileKeyRow::AdapterApplySave, K::Save, f2, "s2p", "", GetFixtureSimFolder, true, PageId::bbAdapterMeasure,
       nullptr},
      {TFileKeyRow::VMCSave, K::Save, f2, "s2p", "CalMixer", GetFixtureSimFolder, true,
       PageId::bbMixerCharacterization, nullptr},
      {TFileKeyRow::OpenPerfReport, K::Open, "Performance Test Files (*.prf)|*.prf|All files (*.*)|*.*", "", "",
       GetPerformanceTestFolder, false, PageId::bbPerfTest, nullptr},
      {TFileKeyRow::OpenFactoryTest, K::Open, "Factory Test Files (*.fct)|*.fct|All files (*.*)|*.*", "", "",
       GetPerformanceTestFolder, false, PageId::bbFactoryTest, nullptr},
  };
  // A row added to the table but not listed here fails at this point instead of going untested.
  ASSERT_EQ(static_cast<int>(rows.size()), FileKeyRowCount);

  // Throw is a confirmed dialog whose action then fails, so it shares the answer of Confirm and
  // differs only in what the action does.
  enum class TEnd { Confirm, Cancel, Throw };
  for (const TExpectedRow& row : rows) {
    for (TEnd end : {TEnd::Confirm, TEnd::Cancel, TEnd::Throw}) {
      // Packs row and end into one number: 31 is row 3 with Cancel, which is 1.
      SCOPED_TRACE(static_cast<int>(row.Row) * 10 + static_cast<int>(end));
      // Several rows share a folder. One left by an earlier save would make an open row start
      // there instead of in the data root, and would break its folder check.
      fs::remove_all(GetDataRoot());
      Services.FileDialogs.Requests.clear();
      // An empty answer is the cancel. The chosen path need not exist, as the action below only
      // records it.
      Services.FileDialogs.Answer = end == TEnd::Cancel ? std::nullopt : std::optional<std::string>("/chosen/Файл");
      // Starts on another page, so that finding row.Page on top afterwards shows that the
      // procedure brought it there.
      Keys.SetTopmost(PageId::bbMain, true);
      if (row.Editor) row.Editor->Focused = false;
      bool attachedDuring = true;
      bool folderDuring = false;
      // Runs while the dialog is open. An editor row's page events are detached only for that
      // time, and the folder has to be there before the action runs, so neither could be checked
      // after the return.
      Services.FileDialogs.During = [&] {
        attachedDuring = Context->PageEventsAttached(row.Page);
        folderDuring = fs::is_directory(row.Folder(false));
      };
      std::vector<std::string> paths;
      const auto action = [&](KeyContext&, const std::string& path) {
        // Recorded before the throw, so a Throw round also shows that the action ran once with the
        // chosen path.
        paths.push_back(path);
        if (end == TEnd::Throw) throw std::runtime_error("action failed");
      };
      bool confirmed = false;
      if (end == TEnd::Throw) {
        // The exception must pass through to the caller. Nothing is returned then, so confirmed
        // stays false, as the check below expects.
        EXPECT_THROW(RunFileKeyRow(*Context, row.Row, action), std::runtime_error);
      } else {
        confirmed = RunFileKeyRow(*Context, row.Row, action);
      }

      ASSERT_EQ(Services.FileDialogs.Requests.size(), 1u);
      const TFileDialogRequest& request = Services.FileDialogs.Requests[0];
      // A save starts in its folder, made first; an open whose folder is missing (the data
      // root is fresh here) starts in the data folder and makes nothing.
      ExpectFileRequest(request, row.Kind, row.Filter, row.Ext, row.Name,
                        row.Kind == K::Save ? row.Folder(false) : GetDataRoot());
      EXPECT_EQ(request.OverwritePrompt, row.Kind == K::Save);
      EXPECT_EQ(folderDuring, row.Created);
      EXPECT_EQ(confirmed, end == TEnd::Confirm);
      EXPECT_EQ(paths, end == TEnd::Cancel ? std::vector<std::string>{} : std::vector<std::string>{"/chosen/Файл"});
      // The same page is expected after all three ends, a cancel and a failed action included.
      EXPECT_EQ(Keys.TopmostPage(), row.Page);
      EXPECT_EQ(attachedDuring, row.Editor == nullptr);
      // Must hold after a throw too; otherwise an editor's page would stay without its events once
      // an action had failed.
      EXPECT_TRUE(Context->PageEventsAttached(row.Page));
      if (row.Editor) {
        EXPECT_TRUE(row.Editor->Focused);
      }
    }
  }
}

TEST_F(ExportKeysTest, EveryFileKeyFindsItsRow) {
  for (int r = 0; r < FileKeyRowCount; ++r) {
    const TFileKeyRow row = static_cast<TFileKeyRow>(r);
    for (KeyId key : FileKeyRowInfo(row).Keys) {
      // NoKey marks an unused place in a row's key list and belongs to no row.
      if (key == NoKey) continue;
      // Checks the lookup against the table in reverse: a key listed in two rows would fail for
      // one of them.
      EXPECT_EQ(FileKeyRowOf(key), row);
      EXPECT_EQ(TSoftKeyLookup::PageOf(key), FileKeyRowInfo(row).Page);
    }
  }
  // Two fixed answers that do not come from the table: a known file key finds its row, and a key
  // outside the table gives no row rather than a default one.
  EXPECT_EQ(FileKeyRowOf(KeyId::btDeembPort2File), TFileKeyRow::DeembPortFile);
  EXPECT_EQ(FileKeyRowOf(KeyId::btSaveState01), std::nullopt);
}

}  // namespace
