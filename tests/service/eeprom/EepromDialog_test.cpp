// The EEPROM dialog's backup buttons: their file dialogs inside the host's bracket, the
// backup window made for each operation, and the boxes that tell how it went.

#include "service/model/eeprom/EepromDialog.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/FileIO.h"
#include "service/model/eeprom/EepromBackup.h"
#include "tests/service/eeprom/EepromBench.h"
#include "tests/support/RecordingKeyServices.h"

namespace {

using namespace EepromMap;

// Clicks the dialog's save and load buttons and checks what the user would meet: the file dialog,
// the host calls around it, the progress window and the message box. Each test queues the file
// dialog's answer and the expected box first, because the click runs the whole operation before it
// returns. The progress window here shows nothing; it counts itself in and out of an int owned by
// the fixture, so a test can see that no window was left behind.
class TCountingBackupWindow : public IEepromProgress {
 public:
  explicit TCountingBackupWindow(int& alive) : Alive(alive) { ++Alive; }
  ~TCountingBackupWindow() override { --Alive; }
  void SetLabel(const std::string& text) override { Label = text; }
  void SetPosition(int) override {}
  void Pump() override {}
  int& Alive;
  std::string Label;
};

class EepromDialogBackup : public EepromBenchTest {
 protected:
  void SetUp() override {
    EepromBenchTest::SetUp();
    Dialog.FormCreate();
  }
  std::string File(const std::string& name) const { return Bench.Dir.Path(name); }
  std::string PageText() const { return "AfterFileDialog " + std::to_string(static_cast<int>(PageId::bbService)); }

  TRecordingFileDialogs Dialogs;
  // Windows counts those alive now, WindowsMade those ever made: (1, 0) means one was made and is
  // gone again. Both stand before Dialog, whose factory changes them, so they outlive it.
  int Windows = 0;
  int WindowsMade = 0;
  TEEPROMModel Dialog{{&Dialogs, BeforeFileDialogOf(Bench.Host), AfterFileDialogOf(Bench.Host), [this] {
                         ++WindowsMade;
                         return std::make_unique<TCountingBackupWindow>(Windows);
                       }}};
};

TEST_F(EepromDialogBackup, SaveAsksInTheBackupFolderAndAFailureIsTold) {
  Dialogs.Expect({TFileDialogKind::Save, EepromBackupFilter, Serial, GetBackupFolder(false), File("k.bin")});
  Dialog.btSaveBackupClick();
  const TFileDialogRequest& request = Dialogs.Requests.at(0);
  EXPECT_EQ(request.DefaultExt, "bin");
  EXPECT_TRUE(request.OverwritePrompt && request.HideReadOnly && request.EnableSizing && request.NoPlacesBar);
  // Saving makes the Backup folder if it is missing; opening the load dialog does not, as the next
  // test shows.
  EXPECT_TRUE(std::filesystem::is_directory(GetBackupFolder(false)));
  EXPECT_EQ(Bench.Host.Calls, (std::vector<std::string>{"BeforeFileDialog", PageText()}));
  EXPECT_EQ(ReadFileBytes(File("k.bin"))->size(), AreaSize);
  EXPECT_EQ(std::tuple(WindowsMade, Windows), std::tuple(1, 0));
  EXPECT_TRUE(Bench.Notifier.Boxes.empty());

  // Cancelled: nothing; the serial typed gives the default name.
  Dialog.SetSerial(" 42 ");
  Dialogs.Expect({TFileDialogKind::Save, "", "00000042", "", std::nullopt});
  Dialog.btSaveBackupClick();
  // Still 1: the window is made only once a file has been chosen.
  EXPECT_EQ(WindowsMade, 1);

  // Without a session: the error box, no file.
  Bench.Scanner->CloseSession();
  Dialogs.Expect({TFileDialogKind::Save, "", "", "", File("none.bin")});
  Bench.Notifier.Expect({"EEPROM Backup Error. Backup file not saved.", TBoxButtons::OK, BoxOK, "Error"});
  Dialog.btSaveBackupClick();
  EXPECT_FALSE(std::filesystem::exists(File("none.bin")));
  EXPECT_EQ(Windows, 0);
}

TEST_F(EepromDialogBackup, LoadTellsSuccessFailureAndRefusalApart) {
  TBytes good = Area;
  ScrambleBackup(good, Serial);
  SaveFileBytes(File("good.bin"), std::string(good.begin(), good.end()));
  SaveFileBytes(File("short.bin"), std::string(100000, '\0'));
  TBytes other = MakeCalibratedArea(31);
  ScrambleBackup(other, Serial);
  SaveFileBytes(File("other.bin"), std::string(other.begin(), other.end()));

  // The open dialog does not make the Backup folder.
  Dialogs.Expect(
      {TFileDialogKind::Open, EepromBackupFilter, Serial + ".bin", GetBackupFolder(false), File("good.bin")});
  Bench.Notifier.Expect({"Factory Calibration Data is successfully written to EEPROM.\nRestart the Analyzer.",
                         TBoxButtons::OK, BoxOK, "Success"});
  // Starts as true, so the check fails if the hook never runs. The look must happen while the
  // dialog is open, because the restore that follows takes a snapshot and makes the folder itself.
  bool folderMade = true;
  Dialogs.During = [&] { folderMade = std::filesystem::exists(GetBackupFolder(false)); };
  Dialog.btLoadBackupClick();
  Dialogs.During = nullptr;
  EXPECT_FALSE(folderMade);
  EXPECT_EQ(Bench.Notifier.Boxes.back().Icon, TMessageIcon::Information);
  EXPECT_EQ(StoredArea(), Area);

  // A piece that does not take: the area differs from the file's, so the read-back sees it.
  Dialogs.Expect({TFileDialogKind::Open, "", "", "", File("other.bin")});
  Bench.Notifier.Expect(
      {"EEPROM write Error. Factory Calibration Data is probably lost.", TBoxButtons::OK, BoxOK, "Error"});
  Bench.Fake->DropEepromWrite(40);
  Dialog.btLoadBackupClick();

  Dialogs.Expect({TFileDialogKind::Open, "", "", "", File("short.bin")});
  Bench.Notifier.Expect(
      {"Backup file is incomplete (100000 of 163776 bytes). Nothing written.", TBoxButtons::OK, BoxOK, "Error"});
  Dialog.btLoadBackupClick();

  Dialogs.Expect({TFileDialogKind::Open, "", "", "", std::nullopt});
  Dialog.btLoadBackupClick();

  Bench.Scanner->CloseSession();
  Dialogs.Expect({TFileDialogKind::Open, "", "", "", File("good.bin")});
  Bench.Notifier.Expect({"No instrument is connected. Nothing written.", TBoxButtons::OK, BoxOK, "Error"});
  Dialog.btLoadBackupClick();
  // Four loads got a file and each made a window, even the two that were refused; the cancelled
  // dialog made none.
  EXPECT_EQ(std::tuple(WindowsMade, Windows), std::tuple(4, 0));
  // Five dialogs with two host calls each: the cancelled one is bracketed like the others.
  EXPECT_EQ(Bench.Host.Calls.size(), 10u);
}

}  // namespace
