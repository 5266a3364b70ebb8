/*
 * Exercises the two beep switches, the tones behind them and the clearing of one section in the
 * shared set-up file. Each test gets a fresh module under a temporary data root, with a player
 * that notes tones and a callback that counts changes. State is written to an ini object and
 * recalled into a second module, while the set-up file is compared byte for byte, also when the
 * write fails.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/AppContext.h"
#include "core/DataFolders.h"
#include "core/FastIni.h"
#include "core/FileIO.h"
#include "platform/TonePlayer.h"
#include "tests/support/RecordingNotifier.h"
#include "tests/support/TempDir.h"
#include "traces/WarningBeeper.h"
#include "ui/model/MiscSetup.h"

namespace {

// Writes into a list owned by the fixture, because the player itself is handed over to the module
// and the test still needs to read the tones.
class TRecordingTonePlayer : public ITonePlayer {
 public:
  explicit TRecordingTonePlayer(std::vector<std::pair<int, int>>* tones) : Tones(tones) {}
  void PlayTone(int frequencyHz, int durationMs) override { Tones->emplace_back(frequencyHz, durationMs); }
  std::vector<std::pair<int, int>>* Tones;
};

class MiscSetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The data root comes first, so the system folder used by module and tests lies inside the
    // temporary folder.
    SetDataRoot(Dir.Root.string());
    Setup = std::make_unique<TMiscSetup>(std::make_unique<TRecordingTonePlayer>(&Tones));
    // Hooked up after construction, so Changes counts only what a test does.
    Setup->OnChange = [this](TObject* sender) {
      EXPECT_EQ(sender, Setup.get());
      ++Changes;
    };
  }
  std::string SetupPath() const { return GetSystemFolder(false) + "Setup.dat"; }

  TTempDir Dir;
  // Declared before Setup and so destroyed after it, because the player inside the module keeps a
  // pointer to this list.
  std::vector<std::pair<int, int>> Tones;
  std::unique_ptr<TMiscSetup> Setup;
  int Changes = 0;
};

using Tone = std::pair<int, int>;

// Only a switch that is off leaves a line, so two switches that are on give an empty section.
TEST_F(MiscSetupTest, StateKeysForEachCombinationOfTheSwitches) {
  struct Case {
    bool complete, warning;
    TStrings lines;
  } cases[] = {
      {true, true, {}},
      {false, true, {"BeepCompleteEnable=0"}},
      {true, false, {"BeepWarningEnable=0"}},
      {false, false, {"BeepCompleteEnable=0", "BeepWarningEnable=0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.complete << c.warning);
    Setup->SetBeepCompleteEnable(c.complete);
    Setup->SetBeepWarningEnable(c.warning);
    TFastIni state("");
    Setup->WriteState(&state, "NWA State");
    TStrings lines;
    state.ReadSectionValues("NWA State", lines);
    EXPECT_EQ(lines, c.lines);

    // Recalled into a module whose switches are the opposite: missing keys read as on.
    TMiscSetup recalled(nullptr);
    recalled.SetBeepCompleteEnable(!c.complete);
    recalled.SetBeepWarningEnable(!c.warning);
    int changes = 0;
    // Set after the two setters above, so the count of 2 comes from the recall alone. For {false,
    // true} one change is the line with 0 and the other is the missing warning key, read as on.
    recalled.OnChange = [&](TObject*) { ++changes; };
    recalled.ReadState(&state, "NWA State");
    EXPECT_EQ(recalled.BeepCompleteEnable, c.complete);
    EXPECT_EQ(recalled.BeepWarningEnable, c.warning);
    EXPECT_EQ(changes, 2);
  }
}

TEST_F(MiscSetupTest, SwitchesFireOnlyOnChange) {
  EXPECT_TRUE(Setup->BeepCompleteEnable);
  EXPECT_TRUE(Setup->BeepWarningEnable);
  Setup->SetBeepCompleteEnable(true);
  Setup->SetBeepWarningEnable(true);
  EXPECT_EQ(Changes, 0);
  Setup->SetBeepCompleteEnable(false);
  Setup->SetBeepCompleteEnable(false);
  Setup->SetBeepWarningEnable(false);
  // Three calls make two changes: the repeated false on the first switch fires nothing.
  EXPECT_EQ(Changes, 2);
}

TEST_F(MiscSetupTest, BeepsFollowTheirSwitchesAndTonesAlwaysSound) {
  // The free beep functions reach the module through the application context, so it has to be
  // attached before they are called.
  TAppContext::Instance().Attach<IWarningBeeper>(Setup.get());
  BeepWarning();
  BeepComplete();
  // The warning is 1976 Hz for 200 ms, the completion 980 Hz for 3 ms, in the order of the calls.
  EXPECT_EQ(Tones, (std::vector<Tone>{{1976, 200}, {980, 3}}));
  Tones.clear();
  Setup->SetBeepWarningEnable(false);
  Setup->SetBeepCompleteEnable(false);
  BeepWarning();
  BeepComplete();
  EXPECT_TRUE(Tones.empty());
  Setup->PlayWarningTone();
  Setup->PlayCompleteTone();
  EXPECT_EQ(Tones, (std::vector<Tone>{{1976, 200}, {980, 3}}));
  // Without a player the tones are silent, not a crash.
  TMiscSetup silent(nullptr);
  silent.PlayWarningTone();
  silent.BeepComplete();
}

TEST_F(MiscSetupTest, SaveSetupEmptiesOnlyItsOwnSection) {
  // "Setup.dat" as the other modules leave it (code page 1251), with keys in this module's
  // section between theirs.
  std::filesystem::create_directories(GetSystemFolder(false));
  const std::string meter = "[Power Meter Setup]\r\nGpibAddress=9\r\n\r\n";
  // The name holds bytes above 0x7F, so any recoding while the file is rewritten would break the
  // comparison.
  const std::string device = "[Device]\r\nName=\xDF\xF7\xE5\xE9\xEA\xE0\r\n\r\n";
  const std::string expected = meter + device;
  WriteBytes(SetupPath(), meter + "[MiscSetup]\r\nOld=1\r\n\r\n" + device);
  // Makes sure the file really starts out different, or a save that did nothing would pass.
  ASSERT_NE(ReadBytes(SetupPath()), expected);
  Setup->DataModuleCreate();
  Setup->SaveSetup();
  EXPECT_EQ(ReadBytes(SetupPath()), expected);

  // Only this module's section: the file goes rather than keeping the old keys.
  WriteBytes(SetupPath(), "[MiscSetup]\r\nOld=1\r\n");
  // With its only section emptied nothing is left to write, so the file is removed.
  Setup->SaveSetup();
  EXPECT_FALSE(std::filesystem::exists(SetupPath()));
  // No file and no folder: the folder is made, no file written.
  std::filesystem::remove_all(GetSystemFolder(false));
  Setup->SaveSetup();
  EXPECT_TRUE(std::filesystem::is_directory(GetSystemFolder(false)));
  EXPECT_FALSE(std::filesystem::exists(SetupPath()));
}

TEST_F(MiscSetupTest, FailedSaveKeepsTheFileAndIsReported) {
  std::filesystem::create_directories(GetSystemFolder(false));
  WriteBytes(SetupPath(), "[MiscSetup]\r\nOld=1\r\n[Device]\r\nName=A\r\n");
  auto* notifier = TAppContext::Instance().Install<IOperatorNotifier>(std::make_unique<TRecordingNotifier>());
  auto faults = std::make_unique<TFileFaults>();
  // Fails the write step alone, as a full disk would, and lets the other steps through.
  faults->Inject = [](TFileStep step, const std::string&) { return step == TFileStep::Write ? ENOSPC : 0; };
  TAppContext::Instance().Install(std::move(faults));
  EXPECT_NO_THROW(Setup->SaveSetup());
  EXPECT_EQ(ReadBytes(SetupPath()), "[MiscSetup]\r\nOld=1\r\n[Device]\r\nName=A\r\n");
  // The failure ends as one message to the operator and not as an exception, with the old content
  // still whole.
  EXPECT_EQ(notifier->Messages.size(), 1u);
}

}  // namespace
