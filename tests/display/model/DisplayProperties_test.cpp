/*
 * Checks the display settings: their defaults, the clamping and change notice of the setters, and
 * the way to Interface.dat and back. Tests of plain behaviour construct the module directly, while
 * those that need the file write it first and go through Create, which loads it. Save writes only
 * settings that differ from their defaults and removes the file when none does, so the tests
 * compare whole file texts or the file's absence. The fixture's Changes counts OnChange calls and
 * is reset by a test before the stretch it measures.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>

#include "core/AppContext.h"
#include "core/DataFolders.h"
#include "core/FastIni.h"
#include "core/FileIO.h"
#include "display/model/DisplayProperties.h"
#include "tests/support/RecordingNotifier.h"
#include "tests/support/TempDir.h"

namespace {

class DisplayPropertiesTest : public ::testing::Test {
 protected:
  // Points the data root at the temporary folder before anything asks for a path, so each file
  // these tests read or write lies in there.
  void SetUp() override { SetDataRoot(Dir.Root.string()); }

  std::string FilePath() const { return GetSystemFolder(false) + "Interface.dat"; }
  // The folder is made on demand because it does not exist at first and some tests remove it
  // again.
  void WriteFile(const std::string& text) {
    std::filesystem::create_directories(GetSystemFolder(false));
    WriteBytes(FilePath(), text);
  }
  // The module as the program creates it: constructed, then its file loaded.
  std::unique_ptr<TDisplayProperties> Create(int screenWidth = 1024) {
    auto p = std::make_unique<TDisplayProperties>(screenWidth);
    // Hooked up before the load, so that changes made while reading the file are counted as well.
    p->OnChange = [this](TObject*) { ++Changes; };
    p->DataModuleCreate();
    return p;
  }

  TTempDir Dir;
  int Changes = 0;
};

TEST_F(DisplayPropertiesTest, DefaultsAndColourTables) {
  TDisplayProperties p(1024);
  EXPECT_FALSE(p.InvertColor);
  EXPECT_TRUE(p.MainMenu);
  EXPECT_FALSE(p.FullScreen);
  EXPECT_TRUE(p.FrequencyLabel);
  EXPECT_EQ(p.BkgndColor, 0u);
  EXPECT_EQ(p.GridColor, 0xA4A0A0u);
  EXPECT_EQ(p.MenuBarColor, 0xC8D4D8u);
  EXPECT_EQ(p.MenuBarFontColor, 0u);
  EXPECT_EQ(p.GraticuleStyle, 1);
  for (int size : {p.ChanFontSize, p.ChanStateFontSize, p.StatusFontSize, p.BtnFontSize}) EXPECT_EQ(size, 11);
  const TColor trace[16] = {0x00FFFF, 0xFFFF00, 0xFF33FF, 0x00FF00, 0x99CC99, 0x3366FF, 0x9999FF, 0xFFCCCC,
                            0xCC66CC, 0xFF6633, 0x3333FF, 0x33CCFF, 0xFF9933, 0x99FF00, 0x0099FF, 0xFF3399};
  // Each memory colour is its trace colour with every channel halved and rounded down: 0xFF33FF
  // gives 0x7F197F, since 0xFF / 2 = 0x7F and 0x33 / 2 = 0x19.
  const TColor memory[16] = {0x007F7F, 0x7F7F00, 0x7F197F, 0x007F00, 0x4C664C, 0x19337F, 0x4C4C7F, 0x7F6666,
                             0x663366, 0x7F3319, 0x19197F, 0x19667F, 0x7F4C19, 0x4C7F00, 0x004C7F, 0x7F194C};
  for (int i = 0; i < 16; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(p.TraceColor[static_cast<std::size_t>(i)], trace[i]);
    EXPECT_EQ(p.MemColor[static_cast<std::size_t>(i)], memory[i]);
  }
  // The full-screen default follows the screen width given at creation.
  EXPECT_TRUE(TDisplayProperties(800).FullScreen);
  // The limit is inclusive: 800 is the widest screen that starts full screen.
  EXPECT_FALSE(TDisplayProperties(801).FullScreen);
}

TEST_F(DisplayPropertiesTest, SettersClampAndFireOnlyOnChange) {
  TDisplayProperties p(1024);
  p.OnChange = [this](TObject* sender) {
    ++Changes;
    EXPECT_NE(sender, nullptr);
  };
  struct Case {
    void (TDisplayProperties::*set)(int);
    int TDisplayProperties::*field;
    int low, high;
  };
  // Each setter gets three values: far above the range, just below it and further below it. For
  // the trace width 100 gives 3, 0 gives 1, and -4 gives 1 again, which is no change, so two
  // notices are expected and not three.
  for (const Case& c : {Case{&TDisplayProperties::SetTraceWidth, &TDisplayProperties::TraceWidth, 1, 3},
                        Case{&TDisplayProperties::SetMemWidth, &TDisplayProperties::MemWidth, 1, 3},
                        Case{&TDisplayProperties::SetChanFontSize, &TDisplayProperties::ChanFontSize, 10, 13},
                        Case{&TDisplayProperties::SetChanStateFontSize, &TDisplayProperties::ChanStateFontSize, 10, 13},
                        Case{&TDisplayProperties::SetStatusFontSize, &TDisplayProperties::StatusFontSize, 10, 13},
                        Case{&TDisplayProperties::SetBtnFontSize, &TDisplayProperties::BtnFontSize, 10, 13}}) {
    Changes = 0;
    (p.*c.set)(100);
    EXPECT_EQ(p.*c.field, c.high);
    (p.*c.set)(c.low - 1);
    EXPECT_EQ(p.*c.field, c.low);
    (p.*c.set)(c.low - 5);  // clamps to the stored value: no change
    EXPECT_EQ(Changes, 2);
  }
  // Writing back the value already held must stay silent, for colours, styles and switches alike.
  Changes = 0;
  p.SetTraceColor(15, p.TraceColor[15]);
  p.SetGridStyle(0);
  p.SetInvertColor(false);
  EXPECT_EQ(Changes, 0);
  p.SetGridStyle(9);  // outside the four styles: kept as given
  p.SetMemColor(3, 0x123456);
  EXPECT_EQ(p.GridStyle, 9);
  EXPECT_EQ(p.MemColor[3], 0x123456u);
  EXPECT_EQ(Changes, 2);
}

// Each row is a file text and the settings expected after loading it. Keys that are missing or
// stand in another section leave the default, and numbers out of range are clamped as by the
// setter. The negative colour is taken as 32 unsigned bits: 4294967296 - 2147483643 = 2147483653,
// which is 0x80000005.
TEST_F(DisplayPropertiesTest, FileValuesGoThroughTheSetters) {
  struct Case {
    const char* file;
    int traceWidth, btnFontSize, chanFontSize, gridStyle;
    bool frequencyLabel;
    TColor bkgnd;
  } cases[] = {
      {"[Interface]\r\nTraceWidth=0\r\nBtnFontSize=14\r\n", 1, 13, 11, 0, true, 0},
      {"[Interface]\r\nTraceWidth=7\r\nChanFontSize=8\r\n", 3, 11, 10, 0, true, 0},
      // Not numbers: the defaults. Styles outside 0..3 and any colour are taken as given.
      {"[Interface]\r\nTraceWidth=wide\r\nBtnFontSize=\r\nGridStyle=7\r\nBkgndColor=-2147483643\r\n", 1, 11, 11, 7,
       true, 0x80000005u},
      // The label switch is an integer: any non-zero value is on.
      {"[Interface]\r\nFrequencyLabel=2\r\n", 1, 11, 11, 0, true, 0},
      {"[Interface]\r\nFrequencyLabel=0\r\n", 1, 11, 11, 0, false, 0},
      {"[Other]\r\nTraceWidth=3\r\n", 1, 11, 11, 0, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    WriteFile(c.file);
    auto p = Create();
    EXPECT_EQ(p->TraceWidth, c.traceWidth);
    EXPECT_EQ(p->BtnFontSize, c.btnFontSize);
    EXPECT_EQ(p->ChanFontSize, c.chanFontSize);
    EXPECT_EQ(p->GridStyle, c.gridStyle);
    EXPECT_EQ(p->FrequencyLabel, c.frequencyLabel);
    EXPECT_EQ(p->BkgndColor, c.bkgnd);
  }
}

// The width 0 is clamped to 1, which is the default, so its key disappears on saving. The font
// size 14 becomes 13, differs from the default 11 and stays.
TEST_F(DisplayPropertiesTest, ClampedValuesAreSavedClamped) {
  WriteFile("[Interface]\r\nTraceWidth=0\r\nBtnFontSize=14\r\n");
  auto p = Create();
  p->Save();
  EXPECT_EQ(ReadBytes(FilePath()), "[Interface]\r\nBtnFontSize=13\r\n\r\n");
}

// The setters are called out of file order on purpose: the order of the keys comes from Save, not
// from the calls. Colours are written as decimal numbers, 0xFF as 255, with the index in the key.
TEST_F(DisplayPropertiesTest, SaveWritesChangedKeysInFileOrderWithColourPairs) {
  TDisplayProperties p(1024);
  p.SetMemColor(1, 7);
  p.SetTraceColor(1, 5);
  p.SetTraceColor(0, 3);
  p.SetFrequencyLabel(false);
  p.SetGraticuleStyle(2);
  p.SetGridStyle(3);
  p.SetMainMenu(false);
  p.SetFullScreen(true);
  p.SetMenuBarFontColor(0xFF);
  p.Save();
  EXPECT_EQ(ReadBytes(FilePath()),
            "[Interface]\r\nFullScreen=1\r\nMainMenu=0\r\nMenuBarFontColor=255\r\nGridStyle=3\r\n"
            "GraticuleStyle=2\r\nFrequencyLabel=0\r\nTraceColor[0]=3\r\nTraceColor[1]=5\r\nMemColor[1]=7\r\n\r\n");
  // And back: a second module reads the same settings.
  auto again = Create();
  EXPECT_TRUE(again->FullScreen);
  EXPECT_FALSE(again->MainMenu);
  EXPECT_EQ(again->MenuBarFontColor, 0xFFu);
  EXPECT_EQ(again->GraticuleStyle, 2);
  EXPECT_FALSE(again->FrequencyLabel);
  EXPECT_EQ(again->TraceColor[1], 5u);
  EXPECT_EQ(again->MemColor[1], 7u);
  // An index without a key in the file keeps its entry of the default table.
  EXPECT_EQ(again->MemColor[0], TDisplayProperties::DefaultMemColor[0]);
}

TEST_F(DisplayPropertiesTest, FullScreenIsWrittenOnlyAgainstTheScreensDefault) {
  struct Case {
    int screen;
    bool fullScreen;
    const char* file;  // null: no file
  } cases[] = {
      {640, false, "[Interface]\r\nFullScreen=0\r\n\r\n"},
      {640, true, nullptr},
      {800, true, nullptr},
      {1280, true, "[Interface]\r\nFullScreen=1\r\n\r\n"},
      {1280, false, nullptr},
  };
  // Whether the key is written depends on the screen: at 640 the default is on, so only off is
  // stored, and at 1280 it is the reverse. Removing the folder in each pass also keeps one case's
  // file from being seen by the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    TDisplayProperties p(c.screen);
    p.SetFullScreen(c.fullScreen);
    p.Save();
    if (c.file) EXPECT_EQ(ReadBytes(FilePath()), c.file);
    else EXPECT_FALSE(std::filesystem::exists(FilePath()));
    // The file default is the screen's too: reading an empty file keeps that default.
    std::filesystem::remove_all(GetSystemFolder(false));
    EXPECT_EQ(Create(c.screen)->FullScreen, c.screen <= 800);
  }
}

TEST_F(DisplayPropertiesTest, AtTheDefaultsNoFileIsLeftAndMissingFileLeavesDefaults) {
  WriteFile("[Interface]\r\nGridStyle=2\r\n");
  auto p = Create();
  EXPECT_EQ(p->GridStyle, 2);
  // Back at the default there is nothing left to store, so saving must remove the file that was
  // there.
  p->SetGridStyle(0);
  p->Save();
  EXPECT_FALSE(std::filesystem::exists(FilePath()));

  // Creation without a file neither changes a setting nor makes the folder.
  std::filesystem::remove_all(GetSystemFolder(false));
  // Cleared because the setter above has already counted a change.
  Changes = 0;
  auto fresh = Create();
  EXPECT_EQ(Changes, 0);
  EXPECT_FALSE(std::filesystem::exists(GetSystemFolder(false)));
}

TEST_F(DisplayPropertiesTest, ResetToDefaultsFiresOncePerChangedSetting) {
  TDisplayProperties p(640);
  p.SetTraceColor(6, 0x010203);
  p.SetGridStyle(2);
  p.SetFullScreen(true);  // the default on this screen: no change
  // Hooked up only after the setters, so the count holds the reset alone: the trace colour and the
  // grid style, two in all.
  p.OnChange = [this](TObject*) { ++Changes; };
  p.ResetToDefaults();
  EXPECT_EQ(Changes, 2);
  EXPECT_EQ(p.TraceColor[6], 0x9999FFu);
  EXPECT_EQ(p.GridStyle, 0);
  EXPECT_TRUE(p.FullScreen);
}

// A text starting with INV or NORM in either case sets the switch, whatever follows. Others leave
// it as it was: XINV has the word in the wrong place and IN is too short. Reading gives back the
// short form in capitals.
TEST_F(DisplayPropertiesTest, ImageText) {
  TDisplayProperties p(1024);
  struct Case {
    const char* text;
    bool before, after;
  } cases[] = {
      {"invert", false, true}, {"INV", false, true},  {"Normal", true, false}, {"norm", true, false},
      {"XINV", false, false},  {"XINV", true, true},  {"", true, true},        {"IN", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    p.SetInvertColor(c.before);
    p.SetImageText(c.text);
    EXPECT_EQ(p.InvertColor, c.after);
    EXPECT_EQ(p.GetImageText(), c.after ? "INV" : "NORM");
  }
}

TEST_F(DisplayPropertiesTest, FailedSaveKeepsTheOldFileAndIsReported) {
  WriteFile("[Interface]\r\nGridStyle=2\r\n");
  auto p = Create();
  p->SetGridStyle(3);
  // The context owns the notifier; the pointer it returns serves to read the messages.
  auto* notifier = TAppContext::Instance().Install<IOperatorNotifier>(std::make_unique<TRecordingNotifier>());
  // Lets one step of the save fail at a time, the others reporting 0 for success. Style 3 is still
  // unsaved after the first failure, so the second round has something to write again. Either way
  // the old text must survive and one message must name the file.
  for (TFileStep failing : {TFileStep::Write, TFileStep::Rename}) {
    auto faults = std::make_unique<TFileFaults>();
    faults->Inject = [failing](TFileStep step, const std::string&) { return step == failing ? ENOSPC : 0; };
    TAppContext::Instance().Install(std::move(faults));
    notifier->Messages.clear();
    EXPECT_NO_THROW(p->Save());
    EXPECT_EQ(ReadBytes(FilePath()), "[Interface]\r\nGridStyle=2\r\n");
    ASSERT_EQ(notifier->Messages.size(), 1u);
    EXPECT_NE(notifier->Messages[0].find("Interface.dat"), std::string::npos);
  }
  // At the defaults the file goes; a failed removal keeps it too.
  p->SetGridStyle(0);
  // Replaces the faults of the loop, so that now only the removal fails.
  auto faults = std::make_unique<TFileFaults>();
  faults->Inject = [](TFileStep step, const std::string&) { return step == TFileStep::Remove ? EACCES : 0; };
  TAppContext::Instance().Install(std::move(faults));
  notifier->Messages.clear();
  p->Save();
  EXPECT_TRUE(std::filesystem::exists(FilePath()));
  EXPECT_EQ(notifier->Messages.size(), 1u);
}

}  // namespace
