// Test setup files: one page's section saved into a file that holds others, and recalled.

#include <gtest/gtest.h>

#include <filesystem>

#include "controls/model/TableGrid.h"
#include "core/DataFolders.h"
#include "service/model/verification/PerfSetupFile.h"
#include "tests/support/RecordingKeyServices.h"
#include "tests/support/RecordingNotifier.h"
#include "tests/support/TempDir.h"

namespace {

class PerfSetupFile : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDataRoot(Dir.Path("data"));
    TAppContext::Instance().Attach<IOperatorNotifier>(&Notifier);
    Grid.SetColCount(4);
    Grid.SetRowCount(9);
  }
  void TearDown() override { ResetDataRoot(); }
  TPerfBlocks Column2() { return {{&Grid, 2, 0, 2, 8}}; }

  TTempDir Dir;
  TRecordingNotifier Notifier;
  TTableGridModel Grid;
};

const std::string Other1 = "[7.5.7(1)d]\r\nCell[3][3]=20.01\r\nCell[3][4]=40,02\r\n\r\n";
const std::string Other2 = "[7.5.9d]\r\nCell[0][0]=\xED\xEE\xEC\r\n\r\n";

TEST_F(PerfSetupFile, SavingASectionKeepsTheOthersByteForByte) {
  const std::string path = Dir.Path("bench.dat");
  WriteBytes(path, Other1 + "[7.5.8d]\r\nCell[2][0]=old\r\nCell[2][5]=old\r\n\r\n" + Other2);
  Grid.SetCell(2, 1, "19.98");
  Grid.SetCell(2, 7, "59.9");
  SavePerfSetupFile(path, "7.5.8d", Column2());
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
  EXPECT_EQ(Grid.GetCell(2, 0), "");
  EXPECT_EQ(Grid.GetCell(2, 3), "40.1");
  EXPECT_EQ(Grid.GetCell(1, 0), "other column");

  Grid.SetCell(2, 0, "typed");
  EXPECT_FALSE(RecallPerfSetupFile(path, "7.5.9sd", {{&Grid, 2, 0, 2, 8}}));
  EXPECT_FALSE(RecallPerfSetupFile(Dir.Path("missing.dat"), "7.5.8d", Column2()));
  EXPECT_EQ(Grid.GetCell(2, 0), "typed");
}

TEST_F(PerfSetupFile, TheDialogsOpenInThePerformanceTestFolder) {
  TRecordingFileDialogs dialogs;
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
  EXPECT_TRUE(SavePerfSetup(dialogs, "7.5.8d", Column2()));
  EXPECT_EQ(dialogs.Requests[1].Kind, TFileDialogKind::Save);
  EXPECT_EQ(dialogs.Requests[1].DefaultExt, "dat");
  EXPECT_EQ(ReadBytes(folder + "bench.dat"), "[7.5.8d]\r\nCell[2][2]=20.5\r\n\r\n");

  // A file that cannot be written is told with its path.
  dialogs.Answer = folder + "no/such/folder/bench.dat";
  EXPECT_FALSE(SavePerfSetup(dialogs, "7.5.8d", Column2()));
  ASSERT_EQ(Notifier.Boxes.size(), 1u);
  EXPECT_NE(Notifier.Boxes[0].Text.find("no/such/folder/bench.dat"), std::string::npos) << Notifier.Boxes[0].Text;
}

}  // namespace
