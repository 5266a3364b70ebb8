// "Full Screen" on the program's own pages: the key reaches the main window through the
// display properties and the model, which holds no widget of its own. When the window
// comes back from the change of its frame, the keyboard is on the page on screen.

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <functional>
#include <ostream>

#include "display/model/DisplayProperties.h"
#include "tests/support/gui/ProgramFixture.h"
#include "ui/MainForm.h"
#include "controls/KvzButton.h"
#include "ui/SoftKeyTree.h"
#include "ui/model/Main.h"

namespace {

TEST_F(ProgramTest, FullScreenKeySetsAndClearsTheFramelessWindow) {
  Start();
  ASSERT_TRUE(PumpUntil([this] { return Trace.Has("Ready"); }));
  TSoftKeyTree& tree = *MainForm->Tree;
  tree.SetTopmost(PageId::bbDisplayOptions, true);
  for (int press = 0; press < 2; ++press) {
    SCOPED_TRACE(press);
    const bool before = DisplayProperties->FullScreen;
    QTest::mouseClick(tree.Key(KeyId::btFullScreen), Qt::LeftButton);
    EXPECT_EQ(DisplayProperties->FullScreen, !before);
    EXPECT_EQ(MainForm->windowFlags().testFlag(Qt::FramelessWindowHint), !before);
  }
}

// Full screen off brings the window back to where the operator had it, inside the work
// area; a window that was full screen from the start gets the work area with room left
// for the title bar a window manager adds.
TEST_F(ProgramTest, FullScreenOffBringsTheEarlierWindowBackInsideTheScreen) {
  Start();
  ASSERT_TRUE(PumpUntil([this] { return Trace.Has("Ready"); }));
  TSoftKeyTree& tree = *MainForm->Tree;
  tree.SetTopmost(PageId::bbDisplayOptions, true);
  const auto press = [&tree] { QTest::mouseClick(tree.Key(KeyId::btFullScreen), Qt::LeftButton); };
  const QScreen* screen = MainForm->screen();
  ASSERT_NE(screen, nullptr);
  const QRect work = screen->availableGeometry();
  if (!DisplayProperties->FullScreen) press();
  ASSERT_TRUE(DisplayProperties->FullScreen);
  EXPECT_EQ(MainForm->geometry(), screen->geometry());

  press();
  EXPECT_TRUE(work.contains(MainForm->frameGeometry()));
  EXPECT_LT(MainForm->geometry().height(), work.height()) << "room for a title bar";
  EXPECT_TRUE(MainForm->isVisible());

  const QRect earlier(60, 40, 640, 480);
  MainForm->setGeometry(earlier);
  press();
  EXPECT_EQ(MainForm->geometry(), screen->geometry());
  press();
  EXPECT_EQ(MainForm->geometry(), earlier);
  EXPECT_FALSE(MainForm->windowFlags().testFlag(Qt::FramelessWindowHint));
}

enum class TToggle { Enter, Click };
const char* NameOf(TToggle way) { return way == TToggle::Enter ? "Enter" : "Click"; }
void PrintTo(TToggle way, std::ostream* out) { *out << NameOf(way); }

class FullScreenKeyboardTest : public ProgramTest, public ::testing::WithParamInterface<TToggle> {
 protected:
  void Pump() {
    Loop.pumpUntil([] { return false; }, 0);
    QApplication::processEvents();
  }
  // As the window system delivers a key: to the widget the window gives the keyboard.
  void Press(Qt::Key key) {
    QTest::keyClick(MainForm->focusWidget(), key);
    Pump();
  }
  void Press(Qt::Key key, int times) {
    for (int n = 0; n < times; ++n) Press(key);
  }
};

// The operator's walk by keyboard from the start to "Full Screen", then the key pressed
// three times (off, the first change after the start; on; off again), each time by Enter or
// by a click. The window comes back as a window manager brings it: framed, on an 800x600
// screen a client area 576 high, where the "Display" page underneath no longer shows the
// key it had selected; then the window system gives it the focus again. It is the active
// window, the keyboard on the shown page's title key; Down, Down and Enter walk and press
// the keys of that page, and nothing else changes.
TEST_P(FullScreenKeyboardTest, AfterFullScreenChangesTheKeysActOnThePageOnScreen) {
  Start();
  ASSERT_TRUE(PumpUntil([this] { return Trace.Has("Ready"); }));
  TSoftKeyTree& tree = *MainForm->Tree;
  MainForm->windowHandle()->requestActivate();
  Pump();
  ASSERT_EQ(QApplication::activeWindow(), MainForm.get());
  ASSERT_TRUE(DisplayProperties->FullScreen) << "the offscreen screen is 800 wide";
  Press(Qt::Key_Home);
  Press(Qt::Key_PageUp, 3);
  Press(Qt::Key_Down, 5);
  Press(Qt::Key_Right);
  Press(Qt::Key_PageUp, 3);
  Press(Qt::Key_Down, 9);
  Press(Qt::Key_Right);
  Press(Qt::Key_PageUp, 3);
  ASSERT_EQ(tree.TopmostPage(), PageId::bbDisplayOptions);
  ASSERT_TRUE(tree.Selected(KeyId::btFullScreen));
  ASSERT_TRUE(tree.Selected(KeyId::btDisplayOptions));
  const int layout = Main->ChannelLayout;
  QWidget* title = tree.Page(PageId::bbDisplayOptions)->TopButton;

  for (const bool on : {false, true, false}) {
    SCOPED_TRACE(on ? "full screen on" : "full screen off");
    if (GetParam() == TToggle::Click) {
      QTest::mouseClick(tree.Key(KeyId::btFullScreen), Qt::LeftButton);
      Pump();
    } else {
      Press(Qt::Key_Return);
    }
    ASSERT_EQ(DisplayProperties->FullScreen, on);
    ASSERT_EQ(MainForm->windowFlags().testFlag(Qt::FramelessWindowHint), on);
    if (!on) MainForm->setGeometry(0, 24, 800, 576);
    Pump();
    MainForm->windowHandle()->requestActivate();
    Pump();
    EXPECT_EQ(QApplication::activeWindow(), MainForm.get());
    EXPECT_EQ(MainForm->focusWidget(), title);
    EXPECT_TRUE(title->hasFocus());

    Press(Qt::Key_Down, 2);
    EXPECT_EQ(tree.TopmostPage(), PageId::bbDisplayOptions);
    EXPECT_TRUE(tree.Selected(KeyId::btLines));
    Press(Qt::Key_Return);
    EXPECT_EQ(tree.TopmostPage(), PageId::bbLines);
    EXPECT_TRUE(Main->DisplayUpdate);
    EXPECT_EQ(Main->ChannelLayout, layout);
    EXPECT_EQ(DisplayProperties->FullScreen, on);
    // Back to "Full Screen" for the next change.
    Press(Qt::Key_Escape);
    Press(Qt::Key_Up, 2);
    ASSERT_EQ(tree.TopmostPage(), PageId::bbDisplayOptions);
    ASSERT_TRUE(tree.Selected(KeyId::btFullScreen));
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, FullScreenKeyboardTest, ::testing::Values(TToggle::Enter, TToggle::Click),
                         [](const ::testing::TestParamInfo<TToggle>& way) { return std::string(NameOf(way.param)); });

// The keyboard left on the title key of a page underneath, as a re-show once left it on
// "Display" below "Display Properties": its keys are not pressed, its pages do not open,
// and the keyboard goes to the page on screen, where the next Down walks.
TEST_F(ProgramTest, AKeyPressAimedAtAPageThatIsNotShownDoesNothing) {
  Start();
  ASSERT_TRUE(PumpUntil([this] { return Trace.Has("Ready"); }));
  const auto Pump = [this] {
    Loop.pumpUntil([] { return false; }, 0);
    QApplication::processEvents();
  };
  TSoftKeyTree& tree = *MainForm->Tree;
  QApplication::setActiveWindow(MainForm.get());
  tree.SetTopmost(PageId::bbDisplayOptions, true);
  tree.SetSelected(KeyId::btFullScreen, true);
  const int layout = Main->ChannelLayout;
  const bool fullScreen = DisplayProperties->FullScreen;
  QWidget* hidden = tree.Page(PageId::bbDisplay)->TopButton;
  QWidget* shown = tree.Page(PageId::bbDisplayOptions)->TopButton;
  const struct {
    KeyId Selected;
    Qt::Key Press;
  } presses[] = {{KeyId::btDisplayUpdate, Qt::Key_Return}, {KeyId::btShowTitle, Qt::Key_Space},
                 {KeyId::btChanLayout, Qt::Key_Right},     {KeyId::btEditTitle, Qt::Key_Return},
                 {KeyId::btDisplayUpdate, Qt::Key_Down},   {KeyId::btDisplayUpdate, Qt::Key_Escape},
                 {KeyId::btDisplayUpdate, Qt::Key_Home}};
  for (const auto& press : presses) {
    SCOPED_TRACE(static_cast<int>(press.Selected));
    SCOPED_TRACE(press.Press);
    tree.SetSelected(press.Selected, true);
    hidden->setFocus(Qt::ActiveWindowFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), hidden);
    QTest::keyClick(hidden, press.Press);
    Pump();
    EXPECT_EQ(tree.TopmostPage(), PageId::bbDisplayOptions);
    EXPECT_TRUE(tree.Selected(press.Selected));
    EXPECT_TRUE(tree.Selected(KeyId::btFullScreen));
    EXPECT_TRUE(Main->DisplayUpdate);
    EXPECT_EQ(Main->ChannelLayout, layout);
    EXPECT_EQ(DisplayProperties->FullScreen, fullScreen);
    EXPECT_EQ(QApplication::focusWidget(), shown);
  }
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  EXPECT_TRUE(tree.Selected(KeyId::btColor));
}

// While the window or its left frame is disabled (a power sensor's zeroing, its readings)
// the keyboard cannot stay where it was; once they are enabled again it is on the page on
// screen, also when a table editor of the left frame held it.
TEST_F(ProgramTest, AfterTheWindowOrItsLeftFrameWasDisabledTheKeyboardIsOnThePageOnScreen) {
  Start();
  ASSERT_TRUE(PumpUntil([this] { return Trace.Has("Ready"); }));
  const auto Pump = [this] {
    Loop.pumpUntil([] { return false; }, 0);
    QApplication::processEvents();
  };
  TSoftKeyTree& tree = *MainForm->Tree;
  QApplication::setActiveWindow(MainForm.get());
  struct TWay {
    const char* Name;
    PageId Page;
    KeyId Selected;
    KeyId Next;
    std::function<void(bool)> Enable;
  } ways[] = {{"window", PageId::bbDisplayOptions, KeyId::btFullScreen, KeyId::btColor,
               [](bool on) { Main->SetWindowEnabled(on); }},
              {"left frame", PageId::bbSegmEdit, KeyId::btSegmAdd, KeyId::btSegmDelete,
               [](bool on) { Main->SetLeftFrameEnabled(on); }}};
  for (const TWay& way : ways) {
    SCOPED_TRACE(way.Name);
    tree.SetSelected(way.Selected, true);
    tree.SetTopmost(way.Page, true);
    Pump();
    QWidget* holder = QApplication::focusWidget();
    ASSERT_NE(holder, nullptr);
    // The segment table takes the keyboard when its page shows it.
    EXPECT_EQ(MainForm->pnLeftFrame->isAncestorOf(holder), way.Page == PageId::bbSegmEdit);
    way.Enable(false);
    Pump();
    way.Enable(true);
    Pump();
    EXPECT_EQ(QApplication::focusWidget(), tree.Page(way.Page)->TopButton);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_TRUE(tree.Selected(way.Next));
    EXPECT_EQ(tree.TopmostPage(), way.Page);
  }
}

}  // namespace
