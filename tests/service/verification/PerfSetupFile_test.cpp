// Test setup files: one page's section saved into a file that holds others, and recalled.

#include <gtest/gtest.h>

#include <filesystem>

#include "controls/model/TableGrid.h"
#include "core/DataFolders.h"
#include "core/Lang.h"
#include "service/model/verification/PerfSetupFile.h"
#include "tests/support/RecordingKeyServices.h"
#include "tests/support/RecordingNotifier.h"
#include "tests/support/TempDir.h"

namespace {

// Checks that one named section of a setup file can be saved from and recalled into a block of
// grid cells, first by path, then through the file dialogs. Before each test the fixture moves the
// data root into a temporary folder and attaches the language and a recording notifier to the
// application context; afterwards it resets the root. Column2 gives the block the tests share,
// column 2 from row 0 to row 8 of Grid, so cells in other columns must stay untouched. The dialog
// tests also read the recorded boxes to see what the operator was told.
class PerfSetupFile : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDataRoot(Dir.Path("data"));
    // English is set because the tests below compare parts of the message texts.
    Language.UsesEnglish = 1;
    TAppContext::Instance().Attach<TLang>(&Language);
    TAppContext::Instance().Attach<IOperatorNotifier>(&Notifier);
    Grid.SetColCount(4);
    Grid.SetRowCount(9);
  }
  void TearDown() override { ResetDataRoot(); }
  TPerfBlocks Column2() { return {{&Grid, 2, 0, 2, 8}}; }

  TTempDir Dir;
  TLang Language;
  TRecordingNotifier Notifier;
  TTableGridModel Grid;
};

// The neighbours hold a decimal comma and bytes that are not UTF-8, so reading and rewriting them
// as numbers or converted text would change the file.
const std::string Other1 = "[7.5.7(1)d]\r\nCell[3][3]=20.01\r\nCell[3][4]=40,02\r\n\r\n";
const std::string Other2 = "[7.5.9d]\r\nCell[0][0]=\xED\xEE\xEC\r\n\r\n";

TEST_F(PerfSetupFile, SavingASectionKeepsTheOthersByteForByte) {
  const std::string path = Dir.Path("bench.dat");
  WriteBytes(path, Other1 + "[7.5.8d]\r\nCell[2][0]=old\r\nCell[2][5]=old\r\n\r\n" + Other2);
  Grid.SetCell(2, 1, "19.98");
  Grid.SetCell(2, 7, "59.9");
  SavePerfSetupFile(path, "7.5.8d", Column2());
  // The section is replaced whole, not merged: the old rows 0 and 5 are gone. It also moves from
  // the middle to the end, after the sections that are kept.
  EXPECT_EQ(ReadBytes(path), Other1 + Other2 + "[7.5.8d]\r\nCell[2][1]=19.98\r\nCell[2][7]=59.9\r\n\r\n");

  // A section saved empty goes; so does a file left with nothing.
  Grid.SetCell(2, 1, "");
  Grid.SetCell(2, 7, "");
  SavePerfSetupFile(path, "7.5.8d", Column2());
  EXPECT_EQ(ReadBytes(path), Other1 + Other2);
  const std::string alone = Dir.Path("alone.dat");
  WriteBytes(alone, "[7.5.8d]\r\nCell[2][0]=old\r\n\r\n");
  SavePerfSetupFile(alone, "7.5.8d", Column2());
  EXPECT_EQ(ReadBytes(alone), "");
}

TEST_F(PerfSetupFile, RecallReadsOnlyAFileThatHasTheSection) {
  const std::string path = Dir.Path("bench.dat");
  WriteBytes(path, Other1 + "[7.5.8d]\r\nCell[2][3]=40.1\r\n\r\n");
  Grid.SetCell(2, 0, "typed");
  Grid.SetCell(1, 0, "other column");
  EXPECT_TRUE(RecallPerfSetupFile(path, "7.5.8d", Column2()));
  // The file holds only row 3, so the recall must empty the rest of the block, including the typed
  // cell.
  EXPECT_EQ(Grid.GetCell(2, 0), "");
  EXPECT_EQ(Grid.GetCell(2, 3), "40.1");
  EXPECT_EQ(Grid.GetCell(1, 0), "other column");

  Grid.SetCell(2, 0, "typed");
  EXPECT_FALSE(RecallPerfSetupFile(path, "7.5.9sd", {{&Grid, 2, 0, 2, 8}}));
  EXPECT_FALSE(RecallPerfSetupFile(Dir.Path("missing.dat"), "7.5.8d", Column2()));
  // Neither failed recall may clear the block: the section has to be found before any cell is
  // touched.
  EXPECT_EQ(Grid.GetCell(2, 0), "typed");
}

// Chosen in the dialog, a file the page cannot take whole is refused and told with its
// name and why, and changes nothing: neither the page nor the file.
TEST_F(PerfSetupFile, ARecallByTheDialogRefusesWhatItCannotTakeWholeAndSaysWhy) {
  // Why is a fragment looked for in the message. The cut case ends in "=4" with no line end, so
  // the value may be the start of a longer number and the whole file is refused. The random bytes
  // need an explicit length of 7 because they contain a zero.
  const struct {
    const char* Name;
    std::string Bytes;
    const char* Why;  // empty: taken
  } cases[] = {
      {"whole", Other1 + "[7.5.8d]\r\nCell[2][3]=40.1\r\n\r\n", ""},
      {"another page's", Other1 + Other2, "it holds no section [7.5.8d]"},
      {"another kind", "[NWA State]\r\nChannels=1\r\n", "it holds no section [7.5.8d]"},
      {"cut in a line", "[7.5.8d]\r\nCell[2][3]=40.1\r\nCell[2][4]=4", "line"},
      {"random bytes", std::string("\x9c\x01\xffz\x00q\x7f", 7), "it holds no section [7.5.8d]"},
      {"empty", "", "it holds no section [7.5.8d]"},
  };
  // True also creates the folder, which the writes below need.
  const std::string folder = GetPerformanceTestFolder(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = folder + "bench.dat";
    WriteBytes(path, c.Bytes);
    // Cleared for each case, so that the count of one below belongs to this case alone.
    Notifier.Boxes.clear();
    // A marker in a row none of the files fills: it must survive a refusal.
    Grid.SetCell(2, 0, "typed");
    TRecordingFileDialogs dialogs;
    dialogs.Answer = path;
    const bool taken = *c.Why == 0;
    EXPECT_EQ(RecallPerfSetup(dialogs, "7.5.8d", Column2()), taken);
    // Recalling must leave the file as it was, whether taken or refused.
    EXPECT_EQ(ReadBytes(path), c.Bytes);
    if (taken) {
      EXPECT_TRUE(Notifier.Boxes.empty());
      EXPECT_EQ(Grid.GetCell(2, 3), "40.1");
      continue;
    }
    EXPECT_EQ(Grid.GetCell(2, 0), "typed");
    ASSERT_EQ(Notifier.Boxes.size(), 1u);
    EXPECT_NE(Notifier.Boxes[0].Text.find("bench.dat"), std::string::npos) << Notifier.Boxes[0].Text;
    EXPECT_NE(Notifier.Boxes[0].Text.find(c.Why), std::string::npos) << Notifier.Boxes[0].Text;
  }
  // A file gone before the read: told too.
  TRecordingFileDialogs dialogs;
  dialogs.Answer = folder + "gone.dat";
  Notifier.Boxes.clear();
  EXPECT_FALSE(RecallPerfSetup(dialogs, "7.5.8d", Column2()));
  EXPECT_EQ(Notifier.Boxes.size(), 1u);
}

TEST_F(PerfSetupFile, TheDialogsOpenInThePerformanceTestFolder) {
  TRecordingFileDialogs dialogs;
  // False only gives the path, so the check that no folder was made stays meaningful.
  const std::string folder = GetPerformanceTestFolder(false);
  // Recalling makes no folder; cancelled, nothing happens.
  EXPECT_FALSE(RecallPerfSetup(dialogs, "7.5.8d", Column2()));
  EXPECT_FALSE(std::filesystem::exists(folder));
  ASSERT_EQ(dialogs.Requests.size(), 1u);
  EXPECT_EQ(dialogs.Requests[0].Kind, TFileDialogKind::Open);
  EXPECT_EQ(dialogs.Requests[0].Filter, "Test Setup Data Files (*.dat)|*.dat|All files (*.*)|*.*");
  EXPECT_EQ(dialogs.Requests[0].InitialDir, folder);

  Grid.SetCell(2, 2, "20.5");
  dialogs.Answer = folder + "bench.dat";
  // The folder did not exist a moment ago, so this save has to create it before writing.
  EXPECT_TRUE(SavePerfSetup(dialogs, "7.5.8d", Column2()));
  EXPECT_EQ(dialogs.Requests[1].Kind, TFileDialogKind::Save);
  EXPECT_EQ(dialogs.Requests[1].DefaultExt, "dat");
  EXPECT_EQ(ReadBytes(folder + "bench.dat"), "[7.5.8d]\r\nCell[2][2]=20.5\r\n\r\n");

  // A file that cannot be written is told with its path.
  dialogs.Answer = folder + "no/such/folder/bench.dat";
  EXPECT_FALSE(SavePerfSetup(dialogs, "7.5.8d", Column2()));
  // Exactly one box also shows that the cancelled recall and the successful save told nothing.
  ASSERT_EQ(Notifier.Boxes.size(), 1u);
  EXPECT_NE(Notifier.Boxes[0].Text.find("no/such/folder/bench.dat"), std::string::npos) << Notifier.Boxes[0].Text;
}

}  // namespace
