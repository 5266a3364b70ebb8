// The string grid widget on the offscreen platform: its keys, mouse, focus events and
// scrolling, and the QPainter canvas's clip.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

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
    Grid.OnMove = [this](QObject*) { ++Moves; };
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
  int Moves = 0;
};

// A key walk reports each move it makes and never a click: a click is the mouse's.
TEST_F(GridWidget, ArrowPageAndHomeEndKeysMoveTheCursorAsTheClassLibraryGridDoes) {
  struct TStep {
    Qt::Key Key;
    Qt::KeyboardModifiers Mods;
    int Col, Row;
    bool Moved;
  } steps[] = {
      {Qt::Key_Down, Qt::NoModifier, 1, 2, true},
      {Qt::Key_Right, Qt::NoModifier, 2, 2, true},
      {Qt::Key_Up, Qt::NoModifier, 2, 1, true},
      {Qt::Key_Up, Qt::NoModifier, 2, 1, false},  // never onto the fixed row
      {Qt::Key_PageUp, Qt::NoModifier, 2, 1, false},
      {Qt::Key_End, Qt::NoModifier, 5, 1, true},
      {Qt::Key_Right, Qt::NoModifier, 5, 1, false},
      {Qt::Key_Home, Qt::NoModifier, 1, 1, true},
      {Qt::Key_Left, Qt::NoModifier, 1, 1, false},
      {Qt::Key_End, Qt::ControlModifier, 5, 29, true},
      {Qt::Key_Down, Qt::NoModifier, 5, 29, false},
      {Qt::Key_Home, Qt::ControlModifier, 1, 1, true},
  };
  for (const TStep& s : steps) {
    const int before = Moves;
    QTest::keyClick(&Grid, s.Key, s.Mods);
    EXPECT_EQ(Grid.Col(), s.Col) << s.Key;
    EXPECT_EQ(Grid.Row(), s.Row) << s.Key;
    EXPECT_EQ(Moves - before, s.Moved ? 1 : 0) << s.Key;
  }
  const int page = Grid.VisibleRowCount();
  QTest::keyClick(&Grid, Qt::Key_PageDown);
  EXPECT_EQ(Grid.Row(), 1 + page);
  EXPECT_GE(Grid.TopRow(), 2);  // scrolled to keep the cursor in view
  EXPECT_EQ(Grid.verticalScrollBar()->value(), Grid.TopRow() - 1);
  QTest::keyClick(&Grid, Qt::Key_PageUp);
  EXPECT_EQ(Grid.Row(), 1);
  EXPECT_EQ(Grid.TopRow(), 1);
  EXPECT_EQ(Clicks, 0);
}

// Wheel steps move the cursor a row a notch, as moves, not clicks.
TEST_F(GridWidget, WheelStepsMoveTheCursorAndReportMovesOnly) {
  const auto wheel = [this](int delta) {
    QWheelEvent e(CellCentre(2, 2), Grid.viewport()->mapToGlobal(CellCentre(2, 2)), {}, {0, delta}, Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Grid.viewport(), &e);
  };
  wheel(-360);
  EXPECT_EQ(Grid.Row(), 4);
  wheel(120);
  EXPECT_EQ(Grid.Row(), 3);
  wheel(60);  // less than a notch
  EXPECT_EQ(Grid.Row(), 3);
  wheel(1200);
  EXPECT_EQ(Grid.Row(), 1);
  wheel(120);  // nowhere to go
  EXPECT_EQ(Moves, 3);
  EXPECT_EQ(Clicks, 0);
}

// Tab moves the focus on unless goTabs makes it walk the cells, row after row, stopping
// at either end.
TEST_F(GridWidget, TabWalksTheCellsWithGoTabsAndMovesTheFocusOnWithout) {
  QWidget next(&Grid);
  next.setFocusPolicy(Qt::StrongFocus);
  next.show();
  Grid.setFocus();
  QTest::keyClick(&Grid, Qt::Key_Tab);
  EXPECT_FALSE(Grid.hasFocus());
  EXPECT_EQ(Moves, 0);

  Grid.SetOptions(Grid.Options() | goTabs);
  Grid.setFocus();
  ASSERT_TRUE(Grid.hasFocus());
  Grid.FocusCell(4, 1, false);
  struct TStep {
    Qt::Key Key;
    int Col, Row;
  } steps[] = {{Qt::Key_Tab, 5, 1},     {Qt::Key_Tab, 1, 2},     {Qt::Key_Backtab, 5, 1},
               {Qt::Key_Backtab, 4, 1}, {Qt::Key_Backtab, 3, 1}};
  for (const TStep& s : steps) {
    QTest::keyClick(&Grid, s.Key);
    EXPECT_EQ(Grid.Col(), s.Col) << s.Key;
    EXPECT_EQ(Grid.Row(), s.Row) << s.Key;
    EXPECT_TRUE(Grid.hasFocus());
  }
  Grid.FocusCell(1, 1, false);
  QTest::keyClick(&Grid, Qt::Key_Backtab);
  Grid.FocusCell(5, 29, false);
  QTest::keyClick(&Grid, Qt::Key_Tab);
  EXPECT_EQ(Grid.Col(), 5);
  EXPECT_EQ(Grid.Row(), 29);
  EXPECT_TRUE(Grid.hasFocus());
  EXPECT_EQ(Moves, 5);
  EXPECT_EQ(Clicks, 0);
}

// A widget over the cells that holds the keyboard (a cell's editor) keeps the keys and
// wheel steps it does not use: the cursor stays under it.
TEST_F(GridWidget, KeysAndWheelStepsAnOpenCellEditorLeavesAloneStayWithIt) {
  std::string typed;
  Grid.OnKeyPress = [&](QObject*, char& key) { typed += key; };
  Grid.SetOptions(Grid.Options() | goTabs);  // Tab stays in the grid, as the table editors have it
  QWidget editor(Grid.viewport());  // takes the keyboard and uses no key
  editor.setFocusPolicy(Qt::StrongFocus);
  editor.show();
  editor.setFocus();
  ASSERT_TRUE(editor.hasFocus());
  for (Qt::Key key : {Qt::Key_Down, Qt::Key_PageDown, Qt::Key_End, Qt::Key_Tab, Qt::Key_Return, Qt::Key_5})
    QTest::keyClick(&editor, key);
  QWheelEvent wheel(CellCentre(2, 2), Grid.viewport()->mapToGlobal(CellCentre(2, 2)), {}, {0, -120}, Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(Grid.viewport(), &wheel);
  EXPECT_EQ(Grid.Col(), 1);
  EXPECT_EQ(Grid.Row(), 1);
  EXPECT_EQ(Moves, 0);
  EXPECT_EQ(typed, "");
  EXPECT_TRUE(editor.hasFocus());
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

// The pixels of `widget` its own paint leaves alone: rendered over a colour the grid never
// uses, without the window's background first.
int UnpaintedPixels(QWidget& widget) {
  QImage image(widget.size(), QImage::Format_RGB32);
  image.fill(Qt::magenta);
  widget.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
  int unpainted = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) unpainted += image.pixelColor(x, y) == QColor(Qt::magenta) ? 1 : 0;
  return unpainted;
}

// A grid grown while hidden to hold its whole table loses its bars only once shown, by the
// scroll area's queued call: the room the bars leave is the cells' too, and is painted,
// never left with what the screen showed there before (the table pages at full screen
// showed a strip of the graph that stood there).
TEST_F(GridWidget, TheRoomOfBarsTakenAwayIsPainted) {
  ASSERT_TRUE(Grid.horizontalScrollBar()->isVisible());
  ASSERT_TRUE(Grid.verticalScrollBar()->isVisible());
  Grid.hide();
  Grid.resize(800, 700);
  Grid.show();
  QApplication::processEvents();
  ASSERT_FALSE(Grid.horizontalScrollBar()->isVisible());
  ASSERT_FALSE(Grid.verticalScrollBar()->isVisible());
  QWidget& cells = *Grid.viewport();
  ASSERT_EQ(cells.size(), Grid.size());
  EXPECT_EQ(UnpaintedPixels(cells), 0);
}

// The room the cells were told of lags behind the viewport (a bar taken away by a path no
// resize event reported): the paint still covers the whole viewport, and the room follows
// it once the loop comes round.
TEST_F(GridWidget, APaintCoversTheWholeViewportWhenTheCellsRoomLagsBehindIt) {
  Grid.resize(800, 700);
  QApplication::processEvents();
  QWidget& cells = *Grid.viewport();
  ASSERT_FALSE(Grid.horizontalScrollBar()->isVisible());
  const QSize room = cells.size();
  Grid.SetClientSize(room.width(), room.height() - 17);
  ASSERT_EQ(Grid.ClientHeight(), room.height() - 17);
  EXPECT_EQ(UnpaintedPixels(cells), 0);
  QApplication::processEvents();
  EXPECT_EQ(Grid.ClientHeight(), room.height());
  EXPECT_EQ(Grid.ClientWidth(), room.width());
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
