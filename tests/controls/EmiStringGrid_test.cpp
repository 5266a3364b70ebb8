// The string grid widget on the offscreen platform: its keys, mouse, focus events and
// scrolling, and the QPainter canvas's clip.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTest>

#include "controls/EmiStringGrid.h"
#include "controls/QPainterCanvas.h"
#include "tests/support/gui/GuiTest.h"

namespace {

class GridWidget : public ::testing::Test {
 protected:
  void SetUp() override {
    Grid.resize(300, 120);
    Grid.SetColCount(6);
    Grid.SetRowCount(30);
    Grid.SetDefaultRowHeight(17);
    const int widths[] = {30, 100, 100, 100, 100, 100};
    for (int c = 0; c < 6; ++c) Grid.SetColWidths(c, widths[c]);
    for (int r = 1; r < 30; ++r) Grid.SetCells(0, r, std::to_string(r));
    Grid.OnClick = [this](TEmiGridModel*) { ++Clicks; };
    Grid.show();
    Grid.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Grid));
    Grid.setFocus();
  }
  QPoint CellCentre(int col, int row) const {
    const QRect r = Grid.CellRectInWidget(col, row);
    return r.center() - Grid.viewport()->pos();
  }

  TEmiStringGrid Grid;
  int Clicks = 0;
};

TEST_F(GridWidget, ArrowPageAndHomeEndKeysMoveTheCursorAsTheClassLibraryGridDoes) {
  struct TStep {
    Qt::Key Key;
    Qt::KeyboardModifiers Mods;
    int Col, Row;
  } steps[] = {
      {Qt::Key_Down, Qt::NoModifier, 1, 2},
      {Qt::Key_Right, Qt::NoModifier, 2, 2},
      {Qt::Key_Up, Qt::NoModifier, 2, 1},
      {Qt::Key_Up, Qt::NoModifier, 2, 1},  // never onto the fixed row
      {Qt::Key_End, Qt::NoModifier, 5, 1},
      {Qt::Key_Home, Qt::NoModifier, 1, 1},
      {Qt::Key_Left, Qt::NoModifier, 1, 1},
      {Qt::Key_End, Qt::ControlModifier, 5, 29},
      {Qt::Key_Home, Qt::ControlModifier, 1, 1},
  };
  for (const TStep& s : steps) {
    QTest::keyClick(&Grid, s.Key, s.Mods);
    EXPECT_EQ(Grid.Col(), s.Col) << s.Key;
    EXPECT_EQ(Grid.Row(), s.Row) << s.Key;
  }
  const int page = Grid.VisibleRowCount();
  QTest::keyClick(&Grid, Qt::Key_PageDown);
  EXPECT_EQ(Grid.Row(), 1 + page);
  EXPECT_GE(Grid.TopRow(), 2);  // scrolled to keep the cursor in view
  EXPECT_EQ(Grid.verticalScrollBar()->value(), Grid.TopRow() - 1);
  QTest::keyClick(&Grid, Qt::Key_PageUp);
  EXPECT_EQ(Grid.Row(), 1);
  EXPECT_EQ(Grid.TopRow(), 1);
  EXPECT_GT(Clicks, 0);
}

TEST_F(GridWidget, MouseSelectsDataCellsAndReportsClicksAndDoubleClicks) {
  int doubles = 0;
  Grid.OnDblClick = [&](QObject*) { ++doubles; };
  QTest::mouseClick(Grid.viewport(), Qt::LeftButton, {}, CellCentre(2, 3));
  EXPECT_EQ(Grid.Col(), 2);
  EXPECT_EQ(Grid.Row(), 3);
  EXPECT_EQ(Clicks, 1);
  QTest::mouseClick(Grid.viewport(), Qt::LeftButton, {}, CellCentre(2, 3));
  EXPECT_EQ(Clicks, 2);  // the same cell again is a click too
  QTest::mouseClick(Grid.viewport(), Qt::LeftButton, {}, CellCentre(0, 5));
  EXPECT_EQ(Grid.Row(), 3);  // fixed cells are not selected
  EXPECT_EQ(Clicks, 2);
  QTest::mouseDClick(Grid.viewport(), Qt::LeftButton, {}, CellCentre(1, 2));
  EXPECT_EQ(doubles, 1);
  EXPECT_EQ(Grid.Row(), 2);
}

TEST_F(GridWidget, TypedCharactersReachTheKeyHandlerAndFocusIsReported) {
  std::string typed;
  Grid.OnKeyPress = [&](QObject*, char& key) { typed += key; };
  QTest::keyClicks(&Grid, "7-,");
  QTest::keyClick(&Grid, Qt::Key_Return);
  EXPECT_EQ(typed, "7-,\r");
  int enters = 0, exits = 0;
  Grid.OnEnter = [&](QObject*) { ++enters; };
  Grid.OnExit = [&](QObject*) { ++exits; };
  QWidget other(&Grid);
  other.setFocusPolicy(Qt::StrongFocus);
  other.show();
  other.setFocus();
  EXPECT_EQ(exits, 1);
  EXPECT_FALSE(Grid.GridFocused());
  Grid.setFocus();
  EXPECT_EQ(enters, 1);
  EXPECT_TRUE(Grid.GridFocused());
}

TEST_F(GridWidget, FixedCellsStayWhileTheRestScrolls) {
  Grid.FocusCell(5, 20, false);
  EXPECT_GT(Grid.LeftCol(), 1);
  EXPECT_GT(Grid.TopRow(), 1);
  EXPECT_EQ(Grid.CellRect(0, 20).Left, 0);
  EXPECT_EQ(Grid.CellRect(5, 0).Top, 0);
  // Moving the scroll bar moves the first row in view.
  Grid.verticalScrollBar()->setValue(0);
  EXPECT_EQ(Grid.TopRow(), 1);
  const QImage image = Grid.grab().toImage();
  SaveGrabForPeople(image, "EmiStringGrid");
}

TEST(QPainterCanvasClip, DrawingKeepsToTheClipUntilItIsCleared) {
  QImage image(40, 20, QImage::Format_RGB32);
  image.fill(Qt::black);
  {
    QPainter painter(&image);
    TQPainterCanvas c(painter);
    c.SetOrigin(5, 0);
    c.SetClipRect({0, 0, 10, 10});  // device 5..15
    c.Brush.Color = RGBColor(255, 0, 0);
    c.FillRect({-5, 0, 30, 10});
    c.ClearClipRect();
    c.Brush.Color = RGBColor(0, 255, 0);
    c.FillRect({-5, 12, 30, 13});
  }
  EXPECT_EQ(PixelOf(image, 4, 5), RGBColor(0, 0, 0));
  EXPECT_EQ(PixelOf(image, 5, 5), RGBColor(255, 0, 0));
  EXPECT_EQ(PixelOf(image, 14, 9), RGBColor(255, 0, 0));
  EXPECT_EQ(PixelOf(image, 15, 5), RGBColor(0, 0, 0));
  EXPECT_EQ(PixelOf(image, 0, 12), RGBColor(0, 255, 0));
  EXPECT_EQ(PixelOf(image, 34, 12), RGBColor(0, 255, 0));
}

TEST(QPainterCanvasClip, TheClipNarrowsThePaintersOwn) {
  QImage image(20, 10, QImage::Format_RGB32);
  image.fill(Qt::black);
  {
    QPainter painter(&image);
    painter.setClipRect(0, 0, 10, 10);
    TQPainterCanvas c(painter);
    c.SetClipRect({5, 0, 20, 10});
    c.Brush.Color = RGBColor(255, 255, 255);
    c.FillRect({0, 0, 20, 10});
    c.ClearClipRect();  // back to the painter's own clip, not to none
    c.Brush.Color = RGBColor(0, 0, 255);
    c.FillRect({0, 9, 20, 10});
  }
  EXPECT_EQ(PixelOf(image, 4, 0), RGBColor(0, 0, 0));
  EXPECT_EQ(PixelOf(image, 5, 0), RGBColor(255, 255, 255));
  EXPECT_EQ(PixelOf(image, 10, 0), RGBColor(0, 0, 0));
  EXPECT_EQ(PixelOf(image, 9, 9), RGBColor(0, 0, 255));
  EXPECT_EQ(PixelOf(image, 12, 9), RGBColor(0, 0, 0));
}

}  // namespace
