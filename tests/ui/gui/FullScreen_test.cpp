// "Full Screen" on the program's own pages: the key reaches the main window through the
// display properties and the model, which holds no widget of its own.

#include <gtest/gtest.h>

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

}  // namespace
