// The table grid widget offscreen: Qt's mouse, keys and clipboard reach the model.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QScrollBar>
#include <QTest>

#include "controls/TableGrid.h"
#include "tests/support/gui/GuiTest.h"

namespace {

struct TableGridWidget : ::testing::Test {
  TTableGrid Grid;
  void SetUp() override {
    Grid.BeginUpdate();
    Grid.SetColCount(3);
    Grid.SetRowCount(12);
    Grid.SetGutterKind(gkNumber);
    Grid.SetHeaderLine(2);
    const char* titles[] = {"Port 1\\S11", "Port 1\\S21", "Port 2\\S12"};
    for (int c = 0; c < 3; ++c) {
      Grid.Columns[c].SetTitle(titles[c]);
      Grid.Columns[c].SetWidth(70);
    }
    Grid.EndUpdate();
    Grid.resize(260, 180);
    Grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Grid));
  }
  QPoint At(int col, int row) {
    const TRect r = Grid.CellRectToClient(Grid.GetCellRect(col, row));
    return {r.Left + 6, r.Top + 6};
  }
};

TEST_F(TableGridWidget, ClickTypeEnterAndCopy) {
  std::vector<std::string> assigned;
  Grid.OnCellAssignment = [&](int, int, std::string& s) { assigned.push_back(s); };
  QTest::mouseMove(Grid.viewport(), At(1, 2));
  QTest::mouseClick(Grid.viewport(), Qt::LeftButton, {}, At(1, 2));
  EXPECT_EQ(Grid.Col(), 1);
  EXPECT_EQ(Grid.Row(), 2);
  EXPECT_TRUE(Grid.hasFocus());
  QTest::keyClicks(&Grid, "1,5");
  QTest::keyClick(&Grid, Qt::Key_Return);
  EXPECT_EQ(assigned, (std::vector<std::string>{"1,5"}));
  EXPECT_DOUBLE_EQ(Grid.GetValues(1, 2), 1.5);
  EXPECT_EQ(Grid.Row(), 3);

  Grid.SetCol(1);
  Grid.SetRow(2);
  QTest::keyClick(&Grid, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "1,5\r\n");

  // Scroll bars show only when the content overflows.
  EXPECT_GT(Grid.MaxVertOffset(), 0);
  EXPECT_EQ(Grid.verticalScrollBar()->maximum(), Grid.MaxVertOffset());
  SaveGrabForPeople(Grid.grab().toImage(), "TableGrid");
}

TEST_F(TableGridWidget, DisabledGridIgnoresKeysAndEscapeGoesOn) {
  Grid.setFocus();
  Grid.SetEnabled(false);
  QTest::keyClick(&Grid, Qt::Key_Down);
  EXPECT_EQ(Grid.Row(), 0);
  Grid.SetEnabled(true);
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(&Grid, &esc);
  EXPECT_FALSE(esc.isAccepted());
}

}  // namespace
