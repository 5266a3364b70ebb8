// The key bindings on the program's own pages: a click of a real key runs its handler, a
// handler's command error shows nothing, any other failure one message box, a value key's
// editor commits only finite numbers, and a title key runs its page's handler before it
// goes back while every other title key only goes back.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTest>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "controls/KvzButton.h"
#include "controls/KvzEditButton.h"
#include "core/Errors.h"
#include "platform/OnScreenKeyboard.h"
#include "tests/support/RecordingServiceProcedures.h"
#include "tests/support/gui/ProgramFixture.h"
#include "traces/Trace.h"
#include "ui/KeyBinder.h"
#include "ui/MainForm.h"
#include "ui/SoftKeyTree.h"
#include "ui/model/Main.h"
#include "ui/model/ServiceForms.h"

namespace {

int Commits = 0;

void RaiseCommand(KeyContext&, KeyId) { RaiseCommandError(208, "Invalid measurement parameter specifier"); }
void RaiseOther(KeyContext&, KeyId) { throw std::runtime_error("the handler failed"); }
double GetOne(KeyContext&, KeyId) { return 1; }
void CountCommit(KeyContext&, KeyId, double) { ++Commits; }

int TitleClicks = 0;
void CountTitleClick(KeyContext&, PageId) { ++TitleClicks; }

TEST_F(ProgramTest, ClickingS22MeasuresS22AndShowsTheMainPage) {
  Start();
  ASSERT_TRUE(PumpUntil([this] { return Trace.Has("Ready"); }));
  TSoftKeyTree& tree = *MainForm->Tree;
  ASSERT_TRUE(tree.Enabled(KeyId::btS22));
  tree.SetTopmost(PageId::bbMeas, true);
  QTest::mouseClick(tree.Key(KeyId::btS22), Qt::LeftButton);
  ASSERT_NE(Main->ActiveTrace(), nullptr);
  EXPECT_EQ(Main->ActiveTrace()->Parameter, 3);
  EXPECT_EQ(tree.TopmostPage(), PageId::bbMain);
  EXPECT_TRUE(Notifier.Boxes.empty());
}

TEST_F(ProgramTest, AHandlersCommandErrorIsSilentAndOtherFailuresAreShownOnce) {
  Start();
  ASSERT_TRUE(PumpUntil([this] { return Trace.Has("Ready"); }));
  TSoftKeyTree& tree = *MainForm->Tree;
  TKeyBindings bindings;
  bindings.BindClick(KeyId::btAutoScale, RaiseCommand);
  bindings.BindClick(KeyId::btAutoRef, RaiseOther);
  bindings.BindValue(KeyId::btRefValue, {GetOne, CountCommit});
  {
    TKeyBinder binder(*Main, tree, TServiceMode::None, std::move(bindings));
    tree.SetTopmost(PageId::bbScale, true);
    QTest::mouseClick(tree.Key(KeyId::btAutoScale), Qt::LeftButton);
    EXPECT_TRUE(Notifier.Boxes.empty());
    QTest::mouseClick(tree.Key(KeyId::btAutoRef), Qt::LeftButton);
    ASSERT_EQ(Notifier.Boxes.size(), 1u);
    EXPECT_EQ(Notifier.Boxes[0].Text, "the handler failed");

    auto* edit = dynamic_cast<TKvzEditButton*>(tree.Key(KeyId::btRefValue));
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(edit->OnSetValue);
    EXPECT_FALSE(edit->OnIncrement);  // no step bound: no spin button
    Commits = 0;
    edit->OnSetValue(std::numeric_limits<double>::quiet_NaN());
    edit->OnSetValue(-std::numeric_limits<double>::infinity());
    EXPECT_EQ(Commits, 0);
    edit->OnSetValue(2);
    EXPECT_EQ(Commits, 1);
  }
  // The binder gone, its closures are gone too.
  EXPECT_FALSE(tree.Key(KeyId::btAutoRef)->OnClick);
  EXPECT_FALSE(dynamic_cast<TKvzEditButton*>(tree.Key(KeyId::btRefValue))->OnSetValue);
  EXPECT_EQ(Notifier.Boxes.size(), 1u);
}

// "On-Screen Keyboard" on a desktop without the configured program says why nothing
// shows; with the program it starts and stops it and says nothing.
TEST_F(ProgramTest, TheKeyboardKeySaysWhenThereIsNoKeyboardProgram) {
  const std::string keyboard = Dir.Path("fake-osk");
  WriteBytes(keyboard, "#!/bin/sh\nexec sleep 600\n");
  ::chmod(keyboard.c_str(), 0755);
  const std::string missing = Dir.Path("no-such-osk");
  WriteBytes(Dir.Path("settings.ini"), "[Kvezo]\r\nDemoMode=Yes\r\nOnScreenKeyboard=" + missing + "\r\n");
  Start();
  ASSERT_TRUE(PumpUntil([this] { return Trace.Has("Ready"); }));
  TSoftKeyTree& tree = *MainForm->Tree;
  tree.SetTopmost(PageId::bbEditTitleLabel, true);
  QTest::mouseClick(tree.Key(KeyId::btEditTitleOSK), Qt::LeftButton);
  ASSERT_EQ(Notifier.Boxes.size(), 1u);
  EXPECT_EQ(Notifier.Boxes[0].Text,
            "Нет экранной клавиатуры: программа " + missing + " не установлена или не запускается");
  EXPECT_EQ(Notifier.Boxes[0].Icon, TMessageIcon::Error);

  // Pressed again, it says so again.
  QTest::mouseClick(tree.Key(KeyId::btEditTitleOSK), Qt::LeftButton);
  EXPECT_EQ(Notifier.Boxes.size(), 2u);

  TAppContext::Instance().Install(std::make_unique<TOnScreenKeyboard>(keyboard));
  QTest::mouseClick(tree.Key(KeyId::btEditTitleOSK), Qt::LeftButton);
  ASSERT_TRUE(OnScreenKeyboard && OnScreenKeyboard->IsRunning());
  QTest::mouseClick(tree.Key(KeyId::btEditTitleOSK), Qt::LeftButton);
  EXPECT_FALSE(OnScreenKeyboard->IsRunning());
  EXPECT_EQ(Notifier.Boxes.size(), 2u);
}

TEST_F(ProgramTest, TheAdapterMeasureTitleKeyStopsTheMeasurementAndOtherTitleKeysOnlyGoBack) {
  Start();
  ASSERT_TRUE(PumpUntil([this] { return Trace.Has("Ready"); }));
  TSoftKeyTree& tree = *MainForm->Tree;
  TRecordingServiceProcedures procedures;
  MainForm->Binder->Context().ServiceForms.Procedures = &procedures;

  // A click on the title key, as the operator's mouse gives it.
  tree.SetTopmost(PageId::bbAdapterMeasure, true);
  QTest::mouseClick(tree.Page(PageId::bbAdapterMeasure)->TopButton, Qt::LeftButton);
  EXPECT_EQ(procedures.Calls, std::vector<std::string>{"StopAdapterMeasure"});
  EXPECT_EQ(tree.TopmostPage(), PageId::bbService);

  // The keyboard's press of the title key takes the same way.
  procedures.Calls.clear();
  tree.SetTopmost(PageId::bbAdapterMeasure, true);
  ASSERT_TRUE(Main->PressSoftKeyAt(0));
  EXPECT_EQ(procedures.Calls, std::vector<std::string>{"StopAdapterMeasure"});
  EXPECT_EQ(tree.TopmostPage(), PageId::bbService);

  // Esc on the title key goes back without the title key's click.
  procedures.Calls.clear();
  tree.SetTopmost(PageId::bbAdapterMeasure, true);
  QTest::keyClick(tree.Page(PageId::bbAdapterMeasure)->TopButton, Qt::Key_Escape);
  EXPECT_TRUE(procedures.Calls.empty());
  EXPECT_EQ(tree.TopmostPage(), PageId::bbService);

  // Every other page's title key takes it to its parent page and starts nothing; the
  // root page has none and stays.
  procedures.Calls.clear();
  for (int p = 0; p < PageCount; ++p) {
    const PageId page = static_cast<PageId>(p);
    if (page == PageId::bbAdapterMeasure) continue;
    SCOPED_TRACE(PageInfo(page).Name);
    const PageId parent = SoftPageTable[static_cast<std::size_t>(p)].Parent;
    tree.SetTopmost(page, true);
    QTest::mouseClick(tree.Page(page)->TopButton, Qt::LeftButton);
    EXPECT_EQ(tree.TopmostPage(), parent == NoPage ? page : parent);
  }
  EXPECT_TRUE(procedures.Calls.empty());
  EXPECT_TRUE(Notifier.Boxes.empty());
  MainForm->Binder->Context().ServiceForms.Procedures = nullptr;
}

TEST_F(ProgramTest, ATitleKeysHandlerLeavesWithItsBinder) {
  Start();
  ASSERT_TRUE(PumpUntil([this] { return Trace.Has("Ready"); }));
  TSoftKeyTree& tree = *MainForm->Tree;
  TitleClicks = 0;
  {
    TKeyBindings bindings;
    bindings.BindTitleClick(PageId::bbScale, CountTitleClick);
    TKeyBinder binder(*Main, tree, TServiceMode::None, std::move(bindings));
    tree.SetTopmost(PageId::bbScale, true);
    QTest::mouseClick(tree.Page(PageId::bbScale)->TopButton, Qt::LeftButton);
    EXPECT_EQ(TitleClicks, 1);
  }
  EXPECT_FALSE(tree.Page(PageId::bbScale)->TopButton->OnClick);
  tree.SetTopmost(PageId::bbScale, true);
  QTest::mouseClick(tree.Page(PageId::bbScale)->TopButton, Qt::LeftButton);
  EXPECT_EQ(TitleClicks, 1);
  EXPECT_EQ(tree.TopmostPage(), SoftPageTable[static_cast<std::size_t>(PageId::bbScale)].Parent);
}

}  // namespace
