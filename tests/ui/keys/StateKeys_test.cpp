// The "Save/Recall" keys over the main window's model on the demo instrument: the save
// type by keyword and by key, the numbered states and their pages' refreshes, the file
// dialogs of the states, the deletion of state files, the channel registers, the preset's
// confirmation and the EEPROM form.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/DataFolders.h"
#include "core/Errors.h"
#include "core/FileIO.h"
#include "core/Lang.h"
#include "core/ResourceFile.h"
#include "display/model/View.h"
#include "engine/ranges/ScanRange.h"
#include "tests/support/TempDir.h"
#include "tests/ui/keys/FileRequestChecks.h"
#include "tests/ui/keys/KeyFixture.h"
#include "traces/ChannelStore.h"
#include "ui/model/keys/FileKeyTable.h"
#include "ui/model/keys/StateKeys.h"
#include "ui/model/keys/StimulusKeys.h"

namespace {

namespace fs = std::filesystem;

// The fake keys, with every check mark set on record.
class TCheckRecordingKeys : public TFakeSoftKeys {
 public:
  void SetChecked(KeyId key, bool value) override {
    if (value) CheckedKeys.push_back(key);
    TFakeSoftKeys::SetChecked(key, value);
  }
  std::vector<KeyId> CheckedKeys;
};

class StateKeysTest : public KeysTest {
 protected:
  // The keys are there from the form's creation on.
  void BeforeFormCreate() override { Frame.SoftKeys = &Recorded; }
  void SetUp() override {
    KeysTest::SetUp();
    Frame.SoftKeys = &Recorded;
    Context = std::make_unique<KeyContext>(*Model, Recorded, TServiceMode::Full);
    Context->Bindings = &Bindings;
    Services.PlugInto(*Context);
  }
  void Show(PageId page) { Bindings.Show(*Context, page); }
  // Russian, with the one caption these keys translate.
  static void SpeakRussian(bool russian) {
    if (russian) Lang->LoadTable("\"Предупреждение\"=\"Warning\"\r\n");
    Lang->UsesEnglish = russian ? 0 : 1;
  }
  static std::string StateFile(const std::string& name) { return GetStateFolder(false) + name; }
  static void PutStateFiles(const std::vector<std::string>& names) {
    for (const std::string& name : names) SaveFileBytes(GetStateFolder(true) + name, "[NWA State]\r\nChannelLayout=2\r\n");
  }
  // The keys of a page that are checked (or enabled), in screen order.
  std::vector<KeyId> KeysOf(PageId page, bool (ISoftKeys::*state)(KeyId) const) const {
    std::vector<KeyId> keys;
    for (int n = 0; n < Recorded.GetButtonCount(page); ++n) {
      const KeyId key = Recorded.GetButton(page, n);
      if ((Recorded.*state)(key)) keys.push_back(key);
    }
    return keys;
  }

  TCheckRecordingKeys Recorded;
};

TEST_F(StateKeysTest, TheSaveTypeByKeywordChecksOneKeyAndRefusesOtherTexts) {
  // At start the type is 1, "State & Cal", and so is the key.
  EXPECT_EQ(Model->SaveType, 1);
  EXPECT_EQ(KeysOf(PageId::bbSaveType, &ISoftKeys::Checked), std::vector<KeyId>{KeyId::btSaveTypeStateCal});
  EXPECT_EQ(Model->GetSaveTypeText(), "CST");

  struct TCase {
    const char* Text;
    int Type;
    const char* Word;
    KeyId Key;
  };
  const TCase cases[] = {{"stat", 0, "STAT", KeyId::btSaveTypeState},
                         {"Cst2", 1, "CST", KeyId::btSaveTypeStateCal},
                         {"dSt", 2, "DST", KeyId::btSaveTypeStateTrace},
                         {"CDSTA", 3, "CDST", KeyId::btSaveTypeAll},
                         {"STATE", 0, "STAT", KeyId::btSaveTypeState}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    Recorded.CheckedKeys.clear();
    Model->SetSaveTypeText(c.Text);
    EXPECT_EQ(Model->SaveType, c.Type);
    EXPECT_EQ(Model->GetSaveTypeText(), c.Word);
    EXPECT_EQ(Recorded.CheckedKeys, std::vector<KeyId>{c.Key});
  }
  // The same type again checks nothing.
  Recorded.CheckedKeys.clear();
  Model->SetSaveTypeText("stat");
  EXPECT_TRUE(Recorded.CheckedKeys.empty());

  for (const char* text : {"", " CST", "CDS", "ST", "XSTAT"}) {
    SCOPED_TRACE(text);
    try {
      Model->SetSaveTypeText(text);
      ADD_FAILURE() << "accepted";
    } catch (const ECommandError& e) {
      EXPECT_EQ(e.Code, 205);
      EXPECT_STREQ(e.what(), "Invalid save type specifier");
    }
    EXPECT_EQ(Model->SaveType, 0);
  }
  for (int type : {4, 255, -1}) {
    Model->SetSaveType(type);
    EXPECT_EQ(Model->SaveType, 0);
  }
  EXPECT_TRUE(Recorded.CheckedKeys.empty());
}

TEST_F(StateKeysTest, TheSaveTypeKeysSetTheirPositionAndGoBack) {
  const KeyId keys[] = {KeyId::btSaveTypeState, KeyId::btSaveTypeStateCal, KeyId::btSaveTypeStateTrace,
                        KeyId::btSaveTypeAll};
  for (int position = 3; position >= 0; --position) {
    Recorded.SetTopmost(PageId::bbSaveType, true);
    Click(keys[position]);
    EXPECT_EQ(Model->SaveType, position);
    EXPECT_EQ(Recorded.TopmostPage(), PageId::bbState);
  }
}

TEST_F(StateKeysTest, ThePagesShowWhichStateFilesExist) {
  ASSERT_FALSE(fs::exists(GetStateFolder(false)));
  // No folder: both delete keys off, and the folder is not made by looking.
  Show(PageId::bbState);
  EXPECT_FALSE(Recorded.Enabled(KeyId::btDeleteStateFile));
  EXPECT_FALSE(Recorded.Enabled(KeyId::btDeleteAllStateFiles));
  EXPECT_FALSE(fs::exists(GetStateFolder(false)));
  // A folder named like a state file is no state file.
  fs::create_directories(StateFile("x.sta"));
  Show(PageId::bbState);
  EXPECT_FALSE(Recorded.Enabled(KeyId::btDeleteAllStateFiles));

  PutStateFiles({"State07.sta", "Autorecall.sta", "old.STA"});
  Show(PageId::bbSaveSelect);
  EXPECT_EQ(KeysOf(PageId::bbSaveSelect, &ISoftKeys::Checked),
            (std::vector<KeyId>{KeyId::btSaveState07, KeyId::btSaveStateAuto}));
  Show(PageId::bbRecallSelect);
  EXPECT_EQ(KeysOf(PageId::bbRecallSelect, &ISoftKeys::Enabled),
            (std::vector<KeyId>{KeyId::btRecallState7, KeyId::btRecallStateAuto, KeyId::btRecallStateFile}));
  Show(PageId::bbState);
  EXPECT_TRUE(Recorded.Enabled(KeyId::btDeleteStateFile));
  EXPECT_TRUE(Recorded.Enabled(KeyId::btDeleteAllStateFiles));

  // Only "old.STA" left: the delete keys still see it.
  fs::remove(StateFile("State07.sta"));
  fs::remove(StateFile("Autorecall.sta"));
  Show(PageId::bbState);
  EXPECT_TRUE(Recorded.Enabled(KeyId::btDeleteAllStateFiles));

  // The register pages share the save page's refresh and keep their own keys.
  Recorded.SetChecked(KeyId::btSaveChannelB, true);
  Show(PageId::bbSaveChannel);
  EXPECT_TRUE(Recorded.Checked(KeyId::btSaveChannelB));
  EXPECT_TRUE(KeysOf(PageId::bbSaveSelect, &ISoftKeys::Checked).empty());
}

TEST_F(StateKeysTest, DeleteAllAsksAndRemovesEveryStateFileButFolders) {
  PutStateFiles({"State07.sta", "Autorecall.sta", "old.STA"});
  fs::create_directories(StateFile("x.sta"));
  SaveFileBytes(StateFile("notes.txt"), "kept");

  Notifier.Answers.push_back(TAnswer::No);
  Click(KeyId::btDeleteAllStateFiles);
  ASSERT_EQ(Notifier.Questions.size(), 1u);
  EXPECT_EQ(Notifier.Questions[0].Caption, "Warning");
  EXPECT_EQ(Notifier.Questions[0].Text, "Delete All State Files ?");
  EXPECT_EQ(Notifier.Questions[0].Icon, TMessageIcon::Warning);
  EXPECT_EQ(Notifier.Questions[0].Default, TAnswer::No);
  EXPECT_TRUE(fs::exists(StateFile("State07.sta")));
  EXPECT_TRUE(fs::exists(StateFile("old.STA")));

  Notifier.Answers.push_back(TAnswer::Yes);
  Click(KeyId::btDeleteAllStateFiles);
  for (const char* name : {"State07.sta", "Autorecall.sta", "old.STA"}) EXPECT_FALSE(fs::exists(StateFile(name))) << name;
  EXPECT_TRUE(fs::is_directory(StateFile("x.sta")));
  EXPECT_TRUE(fs::exists(StateFile("notes.txt")));
  EXPECT_FALSE(Recorded.Enabled(KeyId::btDeleteStateFile));
  EXPECT_FALSE(Recorded.Enabled(KeyId::btDeleteAllStateFiles));
  Show(PageId::bbRecallSelect);
  EXPECT_EQ(KeysOf(PageId::bbRecallSelect, &ISoftKeys::Enabled), std::vector<KeyId>{KeyId::btRecallStateFile});

  // In Russian.
  SpeakRussian(true);
  Click(KeyId::btDeleteAllStateFiles);
  EXPECT_EQ(Notifier.Questions.back().Caption, "Предупреждение");
  EXPECT_EQ(Notifier.Questions.back().Text, "Удалить все файлы состояния ?");
}

TEST_F(StateKeysTest, DeleteOneFileAsksWithItsPathInEitherLanguage) {
  PutStateFiles({"State07.sta", "Состояние.sta"});
  struct TCase {
    bool English;
    const char* File;
    TAnswer Answer;
    const char* Title;
    const char* Caption;
    const char* Text;
  };
  const TCase cases[] = {
      {true, "State07.sta", TAnswer::No, "Delete State File", "Warning", "Delete State File\n"},
      {true, "State07.sta", TAnswer::Yes, "Delete State File", "Warning", "Delete State File\n"},
      {false, "Состояние.sta", TAnswer::Yes, "Удалить файл состояния", "Предупреждение", "Удалить файл состояния\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    SpeakRussian(!c.English);
    Services.FileDialogs.Requests.clear();
    Notifier.Questions.clear();
    Services.FileDialogs.Answer = StateFile(c.File);
    Notifier.Answers.push_back(c.Answer);
    Click(KeyId::btDeleteStateFile);
    ASSERT_EQ(Services.FileDialogs.Requests.size(), 1u);
    const TFileDialogRequest& request = Services.FileDialogs.Requests[0];
    EXPECT_EQ(request.Kind, TFileDialogKind::Open);
    EXPECT_EQ(request.Title, c.Title);
    EXPECT_EQ(request.Filter, "State files (*.sta)|*.sta|All files (*.*)|*.*");
    EXPECT_EQ(request.InitialDir, GetStateFolder(false));
    ASSERT_EQ(Notifier.Questions.size(), 1u);
    EXPECT_EQ(Notifier.Questions[0].Caption, c.Caption);
    EXPECT_EQ(Notifier.Questions[0].Text, c.Text + StateFile(c.File) + " ?");
    EXPECT_EQ(Notifier.Questions[0].Icon, TMessageIcon::Warning);
    EXPECT_EQ(Notifier.Questions[0].Default, TAnswer::No);
    EXPECT_EQ(fs::exists(StateFile(c.File)), c.Answer == TAnswer::No);
    EXPECT_EQ(Recorded.TopmostPage(), PageId::bbState);
  }
  // Nothing left: the keys go off. A file that is gone by now, or a cancelled dialog,
  // asks nothing.
  EXPECT_FALSE(Recorded.Enabled(KeyId::btDeleteStateFile));
  Notifier.Questions.clear();
  Click(KeyId::btDeleteStateFile);
  Services.FileDialogs.Answer.reset();
  Click(KeyId::btDeleteStateFile);
  EXPECT_TRUE(Notifier.Questions.empty());
}

TEST_F(StateKeysTest, NumberedSavesAskBeforeReplacingAndFileSavesLeaveThatToTheDialog) {
  Recorded.SetTopmost(PageId::bbSaveSelect, true);
  Model->SetChannelLayout(2);
  Click(KeyId::btSaveState04);
  EXPECT_TRUE(Notifier.Questions.empty());
  ASSERT_TRUE(fs::is_regular_file(StateFile("State04.sta")));
  EXPECT_TRUE(Recorded.Checked(KeyId::btSaveState04));
  const std::string first = ReadBytes(StateFile("State04.sta"));

  Model->SetChannelLayout(5);
  Notifier.Answers.push_back(TAnswer::No);
  Click(KeyId::btSaveState04);
  ASSERT_EQ(Notifier.Questions.size(), 1u);
  EXPECT_EQ(Notifier.Questions[0].Caption, "Save State");
  EXPECT_EQ(Notifier.Questions[0].Text, "State04 already exists.\nDo you want to replace it ?");
  EXPECT_EQ(ReadBytes(StateFile("State04.sta")), first);
  EXPECT_EQ(Recorded.TopmostPage(), PageId::bbSaveSelect);

  // "File...": the dialog's own overwrite question, none of the model's.
  Services.FileDialogs.Answer = StateFile("State04.sta");
  Click(KeyId::btSaveStateFile);
  EXPECT_EQ(Notifier.Questions.size(), 1u);
  EXPECT_NE(ReadBytes(StateFile("State04.sta")), first);
  ASSERT_EQ(Services.FileDialogs.Requests.size(), 1u);
  const TFileDialogRequest& request = Services.FileDialogs.Requests[0];
  ExpectFileRequest(request, TFileDialogKind::Save, "State files (*.sta)|*.sta|All files (*.*)|*.*", "sta", "",
                    GetStateFolder(false));
  EXPECT_TRUE(request.OverwritePrompt);
  EXPECT_EQ(Recorded.TopmostPage(), PageId::bbState);

  // The numbered recall brings layout 5 back and shows "Save/Recall".
  Model->SetChannelLayout(0);
  Recorded.SetTopmost(PageId::bbRecallSelect, true);
  Click(KeyId::btRecallState4);
  EXPECT_EQ(Model->ChannelLayout, 5);
  EXPECT_EQ(Recorded.TopmostPage(), PageId::bbState);
}

TEST_F(StateKeysTest, FileRecallUsesTheChosenPathAndMakesNoFolder) {
  TTempDir elsewhere;
  const std::string path = elsewhere.Path("Настройка.sta");
  SaveFileBytes(path, "[NWA State]\r\nChannelLayout=3\r\n");
  Services.FileDialogs.Answer = path;
  Click(KeyId::btRecallStateFile);
  EXPECT_EQ(Model->ChannelLayout, 3);
  ASSERT_EQ(Services.FileDialogs.Requests.size(), 1u);
  EXPECT_EQ(Services.FileDialogs.Requests[0].Kind, TFileDialogKind::Open);
  EXPECT_EQ(Services.FileDialogs.Requests[0].Filter, StateFileFilter);
  EXPECT_FALSE(fs::exists(GetStateFolder(false)));
  EXPECT_EQ(Recorded.TopmostPage(), PageId::bbState);
  // Cancelled: nothing read.
  Model->SetChannelLayout(0);
  Services.FileDialogs.Answer.reset();
  Click(KeyId::btRecallStateFile);
  EXPECT_EQ(Model->ChannelLayout, 0);
}

// A file that is there whenever anything looks but gone when the read opens it: the keys
// refuse from the read's own answer, and nothing of the set-up changes.
// The texts of the boxes the operator was shown.
std::vector<std::string> BoxTexts(const TRecordingNotifier& notifier) {
  std::vector<std::string> texts;
  for (const auto& box : notifier.Boxes) texts.push_back(box.Text);
  return texts;
}

TEST_F(StateKeysTest, AFileGoneAtTheReadIsRefusedByBothRecalls) {
  TScanRange& range = *Model->GetChannel(0)->Range;
  PutStateFiles({"State03.sta"});
  Model->SetChannelLayout(5);
  range.SetPoints(401);
  TFileFaults faults;
  const std::string path = StateFile("State03.sta");
  faults.Inject = [path](TFileStep step, const std::string& at) {
    return step == TFileStep::Open && at == path ? ENOENT : 0;
  };
  TAppContext::Instance().Attach<TFileFaults>(&faults);
  Recorded.SetTopmost(PageId::bbRecallSelect, true);
  Show(PageId::bbRecallSelect);
  ASSERT_TRUE(Recorded.Enabled(KeyId::btRecallState3));
  Notifier.Boxes.clear();
  Click(KeyId::btRecallState3);
  EXPECT_EQ(Notifier.Boxes.size(), 1u);
  EXPECT_EQ(Recorded.TopmostPage(), PageId::bbRecallSelect);
  Services.FileDialogs.Answer = path;
  Click(KeyId::btRecallStateFile);
  EXPECT_EQ(Notifier.Boxes.size(), 2u);
  TAppContext::Instance().Attach<TFileFaults>(nullptr);
  EXPECT_EQ(Model->ChannelLayout, 5);
  EXPECT_EQ(range.Count(), 401);
  EXPECT_TRUE(fs::exists(path));
}

// A state file that holds no state (a CSV file saved under a state's name): both recalls
// refuse it with the reason and change nothing; the numbered page stays.
TEST_F(StateKeysTest, ARecallOfAFileWithoutAStateIsRefusedByBothRecalls) {
  TScanRange& range = *Model->GetChannel(0)->Range;
  SaveFileBytes(GetStateFolder(true) + "State03.sta", "Frequency,S11\r\n1e9,0.5\r\n");
  Model->SetChannelLayout(5);
  range.SetPoints(401);
  const std::string reason = "\": it holds no state section ([NWA State] or [Channel<n>])";
  Recorded.SetTopmost(PageId::bbRecallSelect, true);
  Show(PageId::bbRecallSelect);
  Notifier.Boxes.clear();
  Click(KeyId::btRecallState3);
  EXPECT_EQ(BoxTexts(Notifier), std::vector<std::string>{"Cannot read file \"" + StateFile("State03.sta") + reason});
  EXPECT_EQ(Notifier.Boxes[0].Caption, "Load Refused");
  EXPECT_EQ(Notifier.Boxes[0].Icon, TMessageIcon::Warning);
  EXPECT_EQ(Recorded.TopmostPage(), PageId::bbRecallSelect);
  Services.FileDialogs.Answer = StateFile("State03.sta");
  Click(KeyId::btRecallStateFile);
  EXPECT_EQ(Notifier.Boxes.size(), 2u);
  EXPECT_EQ(Model->ChannelLayout, 5);
  EXPECT_EQ(range.Count(), 401);
}

// A file gone between the page or the dialog and the click (deleted from a shell or by a
// client) is refused and told in the operator's language: nothing of the set-up changes.
// The numbered page then stays, its key off.
TEST_F(StateKeysTest, ARecallOfAVanishedFileChangesNothingAndSaysSo) {
  TScanRange& range = *Model->GetChannel(0)->Range;
  for (const bool russian : {false, true}) {
    SCOPED_TRACE(russian);
    SpeakRussian(russian);
    const std::string words = russian ? "Не удалось прочитать файл \"" : "Cannot read file \"";
    const std::string reason = std::string("\": ") + std::strerror(ENOENT);
    PutStateFiles({"State03.sta", "gone.sta"});
    Model->SetChannelLayout(5);
    range.SetPoints(401);

    Recorded.SetTopmost(PageId::bbRecallSelect, true);
    Show(PageId::bbRecallSelect);
    ASSERT_TRUE(Recorded.Enabled(KeyId::btRecallState3));
    fs::remove(StateFile("State03.sta"));
    Notifier.Boxes.clear();
    Click(KeyId::btRecallState3);
    EXPECT_EQ(BoxTexts(Notifier), std::vector<std::string>{words + StateFile("State03.sta") + reason});
    EXPECT_EQ(Model->ChannelLayout, 5);
    EXPECT_EQ(range.Count(), 401);
    EXPECT_EQ(Recorded.TopmostPage(), PageId::bbRecallSelect);
    EXPECT_FALSE(Recorded.Enabled(KeyId::btRecallState3));

    // "File...": the dialog chose it, then it went.
    Services.FileDialogs.Answer = StateFile("gone.sta");
    fs::remove(StateFile("gone.sta"));
    Notifier.Boxes.clear();
    Click(KeyId::btRecallStateFile);
    EXPECT_EQ(BoxTexts(Notifier), std::vector<std::string>{words + StateFile("gone.sta") + reason});
    EXPECT_EQ(Model->ChannelLayout, 5);
    EXPECT_EQ(range.Count(), 401);
    EXPECT_EQ(Recorded.TopmostPage(), PageId::bbState);
    EXPECT_FALSE(fs::exists(StateFile("gone.sta")));
  }
  SpeakRussian(false);
  Notifier.Boxes.clear();

  // A file there, empty or not, is recalled as before.
  PutStateFiles({"State03.sta"});
  Recorded.SetTopmost(PageId::bbRecallSelect, true);
  Show(PageId::bbRecallSelect);
  Click(KeyId::btRecallState3);
  EXPECT_EQ(Model->ChannelLayout, 2);
  EXPECT_EQ(Recorded.TopmostPage(), PageId::bbState);
  SaveFileBytes(StateFile("State03.sta"), "");
  Click(KeyId::btRecallState3);
  EXPECT_EQ(Model->ChannelLayout, 0);
  EXPECT_EQ(range.Count(), 201);
  EXPECT_TRUE(Notifier.Boxes.empty());
}

TEST_F(StateKeysTest, TheRegistersStoreAndRecallTheActiveChannelOnly) {
  ASSERT_TRUE(PumpUntil([] { return ChannelStore->OnChange != nullptr; }));
  Model->SetChannelLayout(1);
  Click(KeyId::btSaveTypeStateTrace);
  TScanRange& first = *Model->GetChannel(0)->Range;
  TScanRange& second = *Model->GetChannel(1)->Range;
  first.SetPoints(51);
  Recorded.SetTopmost(PageId::bbSaveChannel, true);
  Click(KeyId::btSaveChannelC);
  ASSERT_TRUE(ChannelStore->IsOccupied(2));
  EXPECT_FALSE(ChannelStore->IsOccupied(0));
  EXPECT_EQ(ChannelStore->Registers[2]->ReadInteger("Channel", "SaveType", -1), 2);
  EXPECT_TRUE(Recorded.Checked(KeyId::btSaveChannelC));
  EXPECT_TRUE(Recorded.Enabled(KeyId::btRecallChannelC));
  EXPECT_FALSE(Recorded.Enabled(KeyId::btRecallChannelA));
  EXPECT_EQ(Recorded.TopmostPage(), PageId::bbSaveChannel);

  first.SetPoints(101);
  second.SetPoints(21);
  Recorded.SetTopmost(PageId::bbRecallChannel, true);
  Click(KeyId::btRecallChannelC);
  EXPECT_EQ(first.Points, 51);
  EXPECT_EQ(second.Points, 21);
  EXPECT_EQ(Recorded.TopmostPage(), PageId::bbState);
  // An empty register recalls nothing.
  Click(KeyId::btRecallChannelA);
  EXPECT_EQ(first.Points, 51);

  Click(KeyId::btClearChannels);
  EXPECT_FALSE(ChannelStore->IsOccupied(2));
  EXPECT_FALSE(Recorded.Checked(KeyId::btSaveChannelC));
  EXPECT_FALSE(Recorded.Enabled(KeyId::btRecallChannelC));
}

TEST_F(StateKeysTest, PresetOnlyOnOKAndBothKeysGoToTheMainPage) {
  Model->SetChannelLayout(4);
  Recorded.SetTopmost(PageId::bbPreset, true);
  Click(KeyId::btPresetCancel);
  EXPECT_EQ(Model->ChannelLayout, 4);
  EXPECT_EQ(Recorded.TopmostPage(), PageId::bbMain);
  Recorded.SetTopmost(PageId::bbPreset, true);
  Click(KeyId::btResetOK);
  EXPECT_EQ(Model->ChannelLayout, 0);
  EXPECT_EQ(Recorded.TopmostPage(), PageId::bbMain);
}

TEST_F(StateKeysTest, TheEEPROMFormOpensOnceAndTheProgramsEndMeanwhileIsSafe) {
  Click(KeyId::btEEPROM);
  EXPECT_EQ(Services.EEPROMForm.Shown, 1);
  Services.EEPROMForm.During = [this] { Model->Shutdown(); };
  Click(KeyId::btEEPROM);
  EXPECT_EQ(Services.EEPROMForm.Shown, 2);
  EXPECT_TRUE(Model->ShutdownDone());
  // Once the program has ended, the key opens nothing.
  Click(KeyId::btEEPROM);
  EXPECT_EQ(Services.EEPROMForm.Shown, 2);
}

// Every kind of file dialog the keys open shows its type filter in the interface's
// language, from the program's own table: descriptions translated, patterns as they stand.
TEST_F(StateKeysTest, EveryFileDialogsFilterIsInTheInterfacesLanguage) {
  const std::vector<std::pair<std::string, std::string>> russian = {
      {"State files (*.sta)", "Состояния (*.sta)"},
      {"Segment files (*.seg)", "Файлы сегментов (*.seg)"},
      {"1-Port Touchstone files (*.s1p)", "Файлы Touchstone, 1 порт (*.s1p)"},
      {"2-Port Touchstone files (*.s2p)", "Файлы Touchstone, 2 порта (*.s2p)"},
      {"2-Port Touchstone files (*.s2p *.ts)", "Файлы Touchstone, 2 порта (*.s2p *.ts)"},
      {"CSV files (*.csv)", "Файлы CSV (*.csv)"},
      {"Limit Line files (*.lim)", "Линии допуска (*.lim)"},
      {"Ripple Limit files (*.rlm)", "Допуски неравн. (*.rlm)"},
      {"Loss Compensation Table (*.lct)", "Таблица компенсации потерь (*.lct)"},
      {"Performance Test Files (*.prf)", "Проверка характ. (*.prf)"},
      {"Factory Test Files (*.fct)", "Завод. испытания (*.fct)"},
      {"All files (*.*)", "Все файлы (*.*)"},
  };
  std::vector<TFileKeyRequest> requests = {
      SaveOrOpenRequest(TFileDialogKind::Save, StateFileFilter, "sta", GetStateFolder, PageId::bbState),
      SaveOrOpenRequest(TFileDialogKind::Open, SegmentFileFilter, "seg", GetSegmentFolder, PageId::bbSegmEdit),
      FileKeyRequestFor(TFileKeyRow::SaveS2PFile, 0),
  };
  for (int row = 0; row < FileKeyRowCount; ++row) requests.push_back(FileKeyRequestFor(static_cast<TFileKeyRow>(row)));
  Lang->LoadTable(TResourceFile("ENGLISH").Bytes());
  for (bool inRussian : {false, true}) {
    Lang->UsesEnglish = inRussian ? 0 : 1;
    for (const TFileKeyRequest& request : requests) {
      SCOPED_TRACE(request.Filter + (inRussian ? " in Russian" : " in English"));
      std::string expected = request.Filter;
      if (inRussian) {
        for (const auto& [english, translation] : russian) {
          const std::size_t at = expected.find(english + "|");
          if (at != std::string::npos) expected.replace(at, english.size(), translation);
        }
        EXPECT_EQ(expected.find("files"), std::string::npos) << "a description the test does not know";
      }
      EXPECT_EQ(FileDialogRequestFor(request).Filter, expected);
    }
  }
  Lang->UsesEnglish = 1;
}

// With a fresh data folder a save dialog starts in its folder, made for it; an open dialog
// whose folder is not there starts in the data folder itself, never in the program's
// working folder, and makes nothing.
TEST_F(StateKeysTest, AFreshDataFolderSavesStartInTheirFolderAndRecallsInTheDataFolder) {
  fs::remove_all(GetStateFolder(false));
  Services.FileDialogs.Answer.reset();
  Click(KeyId::btRecallStateFile);
  ASSERT_EQ(Services.FileDialogs.Requests.size(), 1u);
  EXPECT_EQ(Services.FileDialogs.Requests[0].InitialDir, GetDataRoot());
  EXPECT_FALSE(fs::exists(GetStateFolder(false)));

  Click(KeyId::btSaveStateFile);
  ASSERT_EQ(Services.FileDialogs.Requests.size(), 2u);
  EXPECT_EQ(Services.FileDialogs.Requests[1].InitialDir, GetStateFolder(false));
  EXPECT_TRUE(fs::is_directory(GetStateFolder(false)));

  // Once the folder is there, the recall starts in it.
  Click(KeyId::btRecallStateFile);
  ASSERT_EQ(Services.FileDialogs.Requests.size(), 3u);
  EXPECT_EQ(Services.FileDialogs.Requests[2].InitialDir, GetStateFolder(false));
}

}  // namespace
