#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KvezoResources.h"
#include "calibration/CalKitsDM.h"
#include "core/AppContext.h"
#include "core/DataFolders.h"
#include "core/Errors.h"
#include "core/FileIO.h"
#include "core/ResourceFile.h"
#include "platform/StartupFiles.h"
#include "tests/calibration/CalKitText.h"
#include "tests/support/CommandErrorCheck.h"
#include "tests/support/TempDir.h"
#include "tests/support/RecordingNotifier.h"

namespace {

namespace fs = std::filesystem;

class CalKitsDMTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDataRoot(Dir.Root.string());
    ForgetRefusedStartupFiles();
    TAppContext::Instance().Install(std::make_unique<TResourceTable>(KvezoResources()));
    TAppContext::Instance().Attach<IOperatorNotifier>(&Notifier);
  }

  // A store started on the data root as it is now, its events counted.
  TCalKitsDM& Start() {
    TAppContext::Instance().Attach<TCalKitsDMBase>(nullptr);
    Store = std::make_unique<TCalKitsDM>();
    TAppContext::Instance().Attach<TCalKitsDMBase>(Store.get());
    Store->DataModuleCreate();
    Store->OnChange = [this](TObject* sender) {
      ++Events;
      EXPECT_EQ(sender, Store.get());
    };
    Events = 0;
    return *Store;
  }
  void WriteCalKitFile(const std::string& name, const std::string& text) {
    fs::create_directories(Dir.Path("CalKit"));
    WriteBytes(Dir.Path("CalKit/" + name), text);
  }
  std::string KitPath(int index) const { return Dir.Path("CalKit/" + TCalKitsDM::CalKitName(index) + ".ckd"); }
  void InjectFaults(std::function<int(TFileStep, const std::string&)> inject) {
    auto faults = std::make_unique<TFileFaults>();
    faults->Inject = std::move(inject);
    TAppContext::Instance().Install(std::move(faults));
  }

  static void ExpectRefused(const std::function<void()>& call) { ExpectCommandError(call, 222, "Data out of range"); }

  TTempDir Dir;
  TRecordingNotifier Notifier;
  std::unique_ptr<TCalKitsDM> Store;
  int Events = 0;
};

TEST_F(CalKitsDMTest, KitFileNamesHaveTwoDigits) {
  EXPECT_EQ(TCalKitsDM::CalKitName(0), "CalKit01");
  EXPECT_EQ(TCalKitsDM::CalKitName(8), "CalKit09");
  EXPECT_EQ(TCalKitsDM::CalKitName(9), "CalKit10");
  EXPECT_EQ(TCalKitsDM::CalKitName(10), "CalKit11");
  EXPECT_EQ(TCalKitsDM::CalKitFilePath(4, false), Dir.Path("CalKit/CalKit05.ckd"));
  EXPECT_FALSE(fs::exists(Dir.Path("CalKit")));
  TCalKitsDM::CalKitFilePath(4, true);
  EXPECT_TRUE(fs::is_directory(Dir.Path("CalKit")));
}

TEST_F(CalKitsDMTest, SelectingAKitTakesSystemZ0FromItsFirstStandard) {
  TCalKitsDM& store = Start();
  // A user kit whose first standard is a thru of 60 ohms.
  TCalKit* user = store.GetKit(7);
  user->AddStd()->SetStdType(stThru);
  user->GetStd(0)->SetArbImpedance(60);
  Events = 0;

  struct Step {
    int index;
    double z0;
  };
  const Step steps[] = {{4, 75}, {7, 60}, {9, 60}, {0, 50}, {10, 50}, {7, 60}};
  for (const Step& step : steps) {
    store.SetActiveKitIndex(step.index);
    EXPECT_EQ(store.ActiveKitIndex, step.index);
    EXPECT_EQ(store.SystemZ0, step.z0) << step.index;
    EXPECT_EQ(Events, 1) << step.index;
    Events = 0;
  }
  store.SetActiveKitIndex(7);
  EXPECT_EQ(Events, 0);

  for (int bad : {-1, 11}) {
    ExpectRefused([&] { store.SetActiveKitIndex(bad); });
    ExpectRefused([&] { store.GetKit(bad); });
    ExpectRefused([&] { store.RestoreFactoryKit(bad); });
  }
  EXPECT_EQ(store.ActiveKitIndex, 7);
  EXPECT_EQ(Events, 0);

  // The engine sees the store's impedance through the base slot.
  EXPECT_EQ(GetSystemZ0(), 60.0);
  EXPECT_EQ(GetCalKitStore(), &store);
}

TEST_F(CalKitsDMTest, SystemZ0ChangesBeyondTheToleranceOnly) {
  TCalKitsDM& store = Start();
  store.SetSystemZ0(50 * (1 + 1e-13));
  EXPECT_EQ(Events, 0);
  store.SetSystemZ0(50 * (1 + 1e-11));
  EXPECT_EQ(Events, 1);
  for (double bad : {std::nan(""), 1.0 / 0.0, -1.0 / 0.0}) store.SetSystemZ0(bad);
  EXPECT_EQ(Events, 1);
  // Finite values are taken without a range test.
  store.SetSystemZ0(-3);
  EXPECT_EQ(store.SystemZ0, -3.0);
  EXPECT_EQ(Events, 2);
}

TEST_F(CalKitsDMTest, EveryKitChangeReachesTheStoreOnce) {
  TCalKitsDM& store = Start();
  TCalKit* kit = store.GetKit(2);
  const std::vector<std::function<void()>> edits = {
      [&] { kit->AddStd(); },
      [&] { kit->SetLabel("Edited"); },
      [&] { kit->GetStd(0)->SetOffsetDelay(1e-12); },
      [&] { kit->GetStd(4)->SetStdType(stOpen); },
      [&] { kit->SetSelectedStd(3); },
      [&] { kit->AssignSelectedStd(1); },
      [&] { kit->DeleteSelectedStd(); },
  };
  for (std::size_t i = 0; i < edits.size(); ++i) {
    Events = 0;
    edits[i]();
    EXPECT_EQ(Events, 1) << "edit " << i;
  }
  EXPECT_TRUE(kit->Modified);
}

TEST_F(CalKitsDMTest, SelectionAndImpedanceSurviveARestartUnlessTheFirstKitIsActive) {
  TCalKitsDM& store = Start();
  store.SetActiveKitIndex(2);
  store.SetSystemZ0(62.5);
  store.SaveKits();
  EXPECT_EQ(ReadBytes(Dir.Path("CalKit/CalKits.dat")), "[CalKits]\r\nActiveKitIndex=2\r\nSystemZ0=62.5\r\n\r\n");

  TCalKitsDM& second = Start();
  EXPECT_EQ(second.ActiveKitIndex, 2);
  EXPECT_EQ(second.SystemZ0, 62.5);

  // With the first kit active the settings file goes, and so do index and impedance.
  second.SetActiveKitIndex(0);
  second.SetSystemZ0(75);
  second.SaveKits();
  EXPECT_FALSE(fs::exists(Dir.Path("CalKit/CalKits.dat")));
  TCalKitsDM& third = Start();
  EXPECT_EQ(third.ActiveKitIndex, 0);
  EXPECT_EQ(third.SystemZ0, 50.0);
}

TEST_F(CalKitsDMTest, SettingsFileValuesThatNameNothingAreIgnored) {
  struct Case {
    const char* text;
    int index;
    double z0;
    int events;
  };
  const Case cases[] = {
      {"[CalKits]\r\nActiveKitIndex=42\r\nSystemZ0=nan\r\n", 0, 50, 0},
      {"[CalKits]\r\nActiveKitIndex=-1\r\nSystemZ0=inf\r\n", 0, 50, 0},
      {"[CalKits]\r\nActiveKitIndex=0\r\nSystemZ0=50.0000000000001\r\n", 0, 50, 0},
      {"[CalKits]\r\nActiveKitIndex=10\r\n", 10, 50, 1},
      {"[CalKits]\r\nActiveKitIndex=11\r\nSystemZ0=75,5\r\n", 0, 75.5, 1},
      // The start-up read does not take the impedance from the active kit (75 ohms).
      {"[CalKits]\r\nActiveKitIndex=4\r\nSystemZ0=50\r\n", 4, 50, 1},
  };
  for (const Case& c : cases) {
    WriteCalKitFile("CalKits.dat", c.text);
    // The event of the start-up read goes to a handler installed before it.
    auto store = std::make_unique<TCalKitsDM>();
    int events = 0;
    store->OnChange = [&](TObject*) { ++events; };
    store->DataModuleCreate();
    EXPECT_EQ(store->ActiveKitIndex, c.index) << c.text;
    EXPECT_EQ(store->SystemZ0, c.z0) << c.text;
    EXPECT_EQ(events, c.events) << c.text;
  }
  EXPECT_EQ(Notifier.Messages.size(), 0u);
}

TEST_F(CalKitsDMTest, RestoringAnEditedFactoryKitGivesAFreshOneWithoutAFile) {
  TCalKitsDM& store = Start();
  const std::string fresh = KitText(*store.GetKit(0));
  TCalKit* kit = store.GetKit(0);
  kit->GetStd(1)->SetC0(1e-13);
  kit->SetLabel("Mine");
  kit->AddStd();
  store.SaveKits();
  ASSERT_TRUE(fs::exists(KitPath(0)));

  // Kit files win over the factory kits at start-up, and are written back every time.
  TCalKitsDM& second = Start();
  TCalKit* reread = second.GetKit(0);
  EXPECT_EQ(reread->Label, "Mine");
  EXPECT_TRUE(reread->Modified);
  fs::remove(KitPath(0));
  second.SaveKits();
  EXPECT_TRUE(fs::exists(KitPath(0)));

  second.RestoreActiveKit();
  EXPECT_FALSE(reread->Modified);
  EXPECT_EQ(KitText(*reread), fresh);
  EXPECT_FALSE(fs::exists(KitPath(0)));
  EXPECT_EQ(second.GetKit(0), reread);  // the slot keeps its kit object
  EXPECT_GE(Events, 1);

  // Slots without a factory kit restore to an empty kit.
  TCalKit* user = second.GetKit(8);
  user->AddStd();
  second.RestoreFactoryKit(8);
  EXPECT_EQ(user->GetStdCount(), 0);
  EXPECT_EQ(user->Label, "Empty");
  EXPECT_FALSE(user->Modified);
}

TEST_F(CalKitsDMTest, RestoreNeedsNoWritableDataRootAndReportsAFileThatStays) {
  TCalKitsDM& store = Start();
  const std::string fresh = KitText(*store.GetKit(3));
  store.GetKit(3)->SetLabel("Edited");
  store.SaveKits();
  const std::string saved = ReadBytes(KitPath(3));

  // Nothing can be written or deleted: the kit still gets its factory contents, and the
  // file that could not be deleted is reported.
  InjectFaults([](TFileStep step, const std::string&) { return step == TFileStep::Read ? 0 : EROFS; });
  try {
    store.RestoreFactoryKit(3);
    ADD_FAILURE() << "no report";
  } catch (const EFileError& e) {
    EXPECT_EQ(e.Path, KitPath(3));
  }
  EXPECT_EQ(KitText(*store.GetKit(3)), fresh);
  EXPECT_FALSE(store.GetKit(3)->Modified);
  EXPECT_EQ(ReadBytes(KitPath(3)), saved);
}

TEST_F(CalKitsDMTest, AFailedKitSaveDoesNotStopTheOthers) {
  TCalKitsDM& store = Start();
  for (int k : {1, 2, 3}) store.GetKit(k)->SetLabel("First " + std::to_string(k));
  store.SetActiveKitIndex(5);
  store.SaveKits();

  for (int k : {1, 2, 3}) store.GetKit(k)->SetLabel("Second " + std::to_string(k));
  store.SetActiveKitIndex(6);
  // As the change wrote it.
  const std::string old2 = ReadBytes(KitPath(2));
  const std::string failing = KitPath(2);
  InjectFaults([failing](TFileStep step, const std::string& path) {
    return step == TFileStep::Write && path.find("CalKit03.ckd") != std::string::npos ? ENOSPC : 0;
  });
  try {
    store.SaveKits();
    ADD_FAILURE() << "no report";
  } catch (const EFileError& e) {
    EXPECT_EQ(e.Path, failing);
    EXPECT_NE(std::string(e.what()).find(failing), std::string::npos);
  }
  EXPECT_EQ(ReadBytes(KitPath(2)), old2);
  EXPECT_NE(ReadBytes(KitPath(1)).find("Label=Second 1"), std::string::npos);
  EXPECT_NE(ReadBytes(KitPath(3)).find("Label=Second 3"), std::string::npos);
  EXPECT_NE(ReadBytes(Dir.Path("CalKit/CalKits.dat")).find("ActiveKitIndex=6"), std::string::npos);
  EXPECT_FALSE(fs::exists(KitPath(0)));

  // Every failure is named in the one report.
  InjectFaults([](TFileStep step, const std::string&) { return step == TFileStep::Write ? EIO : 0; });
  try {
    store.SaveKits();
    ADD_FAILURE() << "no report";
  } catch (const EFileError& e) {
    const std::string text = e.what();
    for (const char* name : {"CalKits.dat", "CalKit02.ckd", "CalKit03.ckd", "CalKit04.ckd"})
      EXPECT_NE(text.find(name), std::string::npos) << name;
  }
}

TEST_F(CalKitsDMTest, AnUnreadableKitFileIsReportedAndLeftAsItIs) {
  // A whole kit of no standard: its label and all seven assignments.
  const std::string userFile =
      "[CalKit]\r\nLabel=Precious\r\nOpen[0]=0\r\nOpen[1]=0\r\nShort[0]=0\r\nShort[1]=0\r\nLoad[0]=0\r\n"
      "Load[1]=0\r\nThru=0\r\n";
  WriteCalKitFile("CalKit02.ckd", userFile);
  WriteCalKitFile("CalKit09.ckd", userFile);
  InjectFaults([](TFileStep step, const std::string& path) {
    return step == TFileStep::Read && path.find("CalKit02.ckd") != std::string::npos ? EACCES : 0;
  });
  TCalKitsDM& store = Start();
  ASSERT_EQ(Notifier.Messages.size(), 1u);
  EXPECT_NE(Notifier.Messages[0].find("CalKit02.ckd"), std::string::npos);
  EXPECT_EQ(store.GetKit(1)->Label, "05RK20B-150");
  EXPECT_FALSE(store.GetKit(1)->Modified);
  EXPECT_EQ(store.GetKit(8)->Label, "Precious");

  store.SaveKits();
  EXPECT_EQ(ReadBytes(Dir.Path("CalKit/CalKit02.ckd")), userFile);
  EXPECT_NE(ReadBytes(Dir.Path("CalKit/CalKit09.ckd")), userFile);  // read, so written back
}

// A kit or settings file that is not whole would read as a kit with fewer standards (or
// none) or as other settings, and the shutdown save would make that for good. Each is
// refused at start with one notice naming it, its slot as with no file, and it stays
// byte for byte through the shutdown save.
TEST_F(CalKitsDMTest, FilesNotWholeAreRefusedAtStartAndOutliveTheShutdownSave) {
  // A saved user kit, to cut copies of.
  std::string saved;
  {
    TCalKitsDM& store = Start();
    store.GetKit(0)->SetLabel("Mine");
    store.SaveKits();
    saved = ReadBytes(KitPath(0));
    fs::remove(KitPath(0));
  }
  const std::size_t afterLabel = saved.find("\r\n", saved.find("Label=")) + 2;
  const std::size_t afterLastL0 = saved.find("\r\n", saved.find("\r\nL0=", saved.rfind("[STD")) + 2) + 2;
  struct Case {
    const char* what;
    std::string file;
    std::string text;
  };
  const Case cases[] = {
      {"a kit cut after its label line", "CalKit01.ckd", saved.substr(0, afterLabel)},
      {"a kit cut inside its last line", "CalKit01.ckd", saved.substr(0, saved.size() - 5)},
      {"a kit cut after L0 in its last standard", "CalKit01.ckd", saved.substr(0, afterLastL0)},
      {"a kit of another kind", "CalKit01.ckd", "[Limit]\r\nCount=0\r\n"},
      {"settings cut inside a line", "CalKits.dat", "[CalKits]\r\nActiveKitIndex=4\r\nSystemZ0=6"},
      {"settings cut after the header", "CalKits.dat", "[CalKits]\r\n"},
      {"settings of another kind", "CalKits.dat", "[Other]\r\nActiveKitIndex=4\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Dir.Path("CalKit"));
    WriteCalKitFile(c.file, c.text);
    ForgetRefusedStartupFiles();
    Notifier.Notices.clear();
    TCalKitsDM& store = Start();
    ASSERT_EQ(Notifier.Notices.size(), 1u);
    EXPECT_NE(Notifier.Notices[0].find(c.file), std::string::npos) << Notifier.Notices[0];
    EXPECT_EQ(store.GetKit(0)->Label, "85032B/E");  // the factory kit
    EXPECT_EQ(store.ActiveKitIndex, 0);
    store.SaveKits();
    EXPECT_EQ(ReadBytes(Dir.Path("CalKit/" + c.file)), c.text);
    EXPECT_FALSE(fs::exists(Dir.Path("CalKit/" + c.file + ".refused")));
  }
}

// Written on purpose, a refused file's slot first keeps the old file beside it, under a
// name no earlier refused file holds; a slot not written keeps its file where it is.
TEST_F(CalKitsDMTest, ARefusedFileIsKeptBesideItselfWhenItsSlotIsWrittenOnPurpose) {
  const std::string cut = "[CalKit]\r\nLabel=Mine\r\n";
  const std::string cutSettings = "[CalKits]\r\nActiveKitIndex=4\r\nSystemZ0=6";
  struct Case {
    const char* what;
    std::string file;
    std::string text;
    std::function<void(TCalKitsDM&)> write;
    bool fileAfter;  // the slot has a file of its own afterwards
  };
  const Case cases[] = {
      {"a kit edited", "CalKit01.ckd", cut, [](TCalKitsDM& s) { s.GetKit(0)->SetLabel("New"); }, true},
      {"a kit restored", "CalKit01.ckd", cut, [](TCalKitsDM& s) { s.RestoreFactoryKit(0); }, false},
      {"another kit chosen", "CalKits.dat", cutSettings, [](TCalKitsDM& s) { s.SetActiveKitIndex(3); }, true},
      {"an impedance chosen", "CalKits.dat", cutSettings, [](TCalKitsDM& s) { s.SetSystemZ0(75); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Dir.Path("CalKit"));
    const std::string path = Dir.Path("CalKit/" + c.file);
    // A file refused at an earlier start, kept already, and the file refused now.
    WriteCalKitFile(c.file + ".refused", "earlier");
    WriteCalKitFile(c.file, c.text);
    ForgetRefusedStartupFiles();
    TCalKitsDM& store = Start();
    c.write(store);
    store.SaveKits();
    EXPECT_EQ(ReadBytes(path + ".refused"), "earlier");
    EXPECT_EQ(ReadBytes(path + ".refused.2"), c.text);
    EXPECT_EQ(fs::exists(path), c.fileAfter);
    if (c.fileAfter) {
      EXPECT_NE(ReadBytes(path), c.text);
    }
    // Kept once: the next save writes the slot as any other.
    store.SaveKits();
    EXPECT_FALSE(fs::exists(path + ".refused.3"));
  }
}

// Every change of what a kit's file holds, and every choice of a kit or an impedance, is
// written at the change. One that cannot be written is refused with the reason
// (ESaveRefused, which the keys show as "Save Refused" and a client gets as its error),
// and the store stays as before the call: the kit, its selection, the file, no event.
TEST_F(CalKitsDMTest, AChangeIsWrittenAtOnceAndOneThatCannotBeIsRefusedAndUndone) {
  const std::string wholeKit = "[CalKit]\r\nLabel=Loaded\r\nOpen[0]=0\r\nOpen[1]=0\r\nShort[0]=0\r\nShort[1]=0\r\n"
                               "Load[0]=0\r\nLoad[1]=0\r\nThru=0\r\n";
  struct Case {
    const char* what;
    std::function<void(TCalKitsDM&)> change;
    const char* file;  // the file the change writes
    int selected = 1;  // kit 3's standard selected before the change
    int active = 0;    // the kit chosen before the change
  };
  const std::vector<Case> cases = {
      {"a label", [](TCalKitsDM& s) { s.GetKit(2)->SetLabel("Edited"); }, "CalKit03.ckd"},
      {"a standard's C0", [](TCalKitsDM& s) { s.GetKit(2)->GetStd(1)->SetC0(7e-15); }, "CalKit03.ckd"},
      {"a standard added", [](TCalKitsDM& s) { s.GetKit(2)->AddStd(); }, "CalKit03.ckd"},
      {"a standard deleted", [](TCalKitsDM& s) { s.GetKit(2)->DeleteSelectedStd(); }, "CalKit03.ckd", 2},
      {"a standard's kind",
       [](TCalKitsDM& s) {
         TCalStd* std = s.GetKit(2)->GetStd(1);
         std->SetStdType(std->StdType == stOpen ? stShort : stOpen);
       },
       "CalKit03.ckd"},
      // The slot's first file, though it holds the factory kit's contents.
      {"its open assigned where it serves", [](TCalKitsDM& s) { s.GetKit(2)->AssignSelectedStd(0); }, "CalKit03.ckd"},
      {"a kit loaded", [this](TCalKitsDM& s) { s.GetKit(2)->LoadFromNamedFile(Dir.Path("whole.ckd")); },
       "CalKit03.ckd"},
      {"a kit chosen", [](TCalKitsDM& s) { s.SetActiveKitIndex(3); }, "CalKits.dat"},
      {"an impedance chosen", [](TCalKitsDM& s) { s.SetSystemZ0(62.5); }, "CalKits.dat", 1, 5},
  };
  for (const bool writable : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (writable ? "" : ", the folder read-only"));
      fs::remove_all(Dir.Path("CalKit"));
      WriteBytes(Dir.Path("whole.ckd"), wholeKit);
      TAppContext::Instance().Attach<TFileFaults>(nullptr);
      TCalKitsDM& store = Start();
      store.GetKit(2)->SetSelectedStd(c.selected);
      store.SetActiveKitIndex(c.active);
      const double z0 = store.SystemZ0;
      Events = 0;
      const std::string path = Dir.Path(std::string("CalKit/") + c.file);
      const std::string fileBefore = fs::exists(path) ? ReadBytes(path) : "none";
      if (writable) {
        c.change(store);
        EXPECT_TRUE(fs::exists(path));
        EXPECT_GE(Events, 1);
        continue;
      }
      const std::string kitBefore = KitText(*store.GetKit(2));
      TFileFaults faults;
      faults.Inject = [](TFileStep step, const std::string& at) {
        return step == TFileStep::Write && at.find("/CalKit/") != std::string::npos ? EACCES : 0;
      };
      TAppContext::Instance().Attach<TFileFaults>(&faults);
      try {
        c.change(store);
        ADD_FAILURE() << "not refused";
      } catch (const ESaveRefused& e) {
        EXPECT_EQ(e.Path, path);
        EXPECT_NE(std::string(e.what()).find("\"" + path + "\": Permission denied"), std::string::npos)
            << e.what();
      }
      TAppContext::Instance().Attach<TFileFaults>(nullptr);
      EXPECT_EQ(KitText(*store.GetKit(2)), kitBefore);
      EXPECT_FALSE(store.GetKit(2)->Modified);
      EXPECT_EQ(store.GetKit(2)->SelectedStd, c.selected);
      EXPECT_EQ(store.ActiveKitIndex, c.active);
      EXPECT_EQ(store.SystemZ0, z0);
      EXPECT_EQ(fs::exists(path) ? ReadBytes(path) : "none", fileBefore);
      EXPECT_EQ(Events, 0);
      // The store goes on: the next change that can be written is.
      store.GetKit(2)->SetLabel("Later");
      EXPECT_NE(ReadBytes(KitPath(2)).find("Label=Later"), std::string::npos);
    }
  }
}

}  // namespace
