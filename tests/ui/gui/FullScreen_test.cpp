// "Full Screen" on the program's own pages: the key reaches the main window through the
// display properties and the model, which holds no widget of its own.

#include <gtest/gtest.h>

#include <QScreen>
#include <QTest>

#include "display/model/DisplayProperties.h"
#include "tests/support/gui/ProgramFixture.h"
#include "ui/MainForm.h"
#include "controls/KvzButton.h"
#include "ui/SoftKeyTree.h"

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

}  // namespace
