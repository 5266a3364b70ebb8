// The table grid widget offscreen: Qt's mouse, keys and clipboard reach the model.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyleHints>
#include <QTest>

#include "controls/TableGrid.h"
#include "core/AppContext.h"
#include "tests/support/ManualEventLoop.h"
#include "tests/support/gui/GuiTest.h"

namespace {

// A shown grid of three columns and twelve rows under two header lines. With the 20 pixel gutter
// the columns need 20 + 3 * 70 = 230 of the 260 pixels, so they fit, while the rows overflow the
// height and bring up the vertical bar.
struct TableGridWidget : ::testing::Test {
  TTableGrid Grid;
  void SetUp() override {
    // The shape is set up between BeginUpdate and EndUpdate, and the widget is sized and shown
    // afterwards, so the first layout on screen is that of the finished table.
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
  // A point 6 pixels inside a cell, in viewport coordinates. Mouse events are sent to the
  // viewport, as a scroll area receives them there; keys go to the grid itself.
  QPoint At(int col, int row) {
    const TRect r = Grid.CellRectToClient(Grid.GetCellRect(col, row));
    return {r.Left + 6, r.Top + 6};
  }
  // A pixel of the viewport as the screen shows it now.
  TColor Pixel(int x, int y) {
    // The grab covers the whole grid with its frame, so the viewport point has to be shifted
    // first. Grabbing renders anew, which shows the present state without waiting for a paint
    // event.
    const QPoint p = Grid.viewport()->mapTo(&Grid, QPoint(x, y));
    return PixelOf(Grid.grab().toImage(), p.x(), p.y());
  }
};

TEST_F(TableGridWidget, ClickTypeEnterAndCopy) {
  std::vector<std::string> assigned;
  // Gets the text by reference when an edit is committed. The single entry expected below shows
  // that it does not run for each key.
  Grid.OnCellAssignment = [&](int, int, std::string& s) { assigned.push_back(s); };
  QTest::mouseMove(Grid.viewport(), At(1, 2));
  QTest::mouseClick(Grid.viewport(), Qt::LeftButton, {}, At(1, 2));
  EXPECT_EQ(Grid.Col(), 1);
  EXPECT_EQ(Grid.Row(), 2);
  EXPECT_TRUE(Grid.hasFocus());
  QTest::keyClicks(&Grid, "1,5");
  QTest::keyClick(&Grid, Qt::Key_Return);
  EXPECT_EQ(assigned, (std::vector<std::string>{"1,5"}));
  // The comma is read as the decimal sign for the value, while the cell keeps the text as typed.
  EXPECT_DOUBLE_EQ(Grid.GetValues(1, 2), 1.5);
  // Enter commits and then moves one row down, from 2 to 3.
  EXPECT_EQ(Grid.Row(), 3);

  // Enter has left the cell, so the selection goes back to it before copying.
  Grid.SetCol(1);
  Grid.SetRow(2);
  QTest::keyClick(&Grid, Qt::Key_C, Qt::ControlModifier);
  // Even a single cell is copied as a whole line ending in CR LF.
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
  // The selection starts in row 0, and the Down key has not moved it.
  EXPECT_EQ(Grid.Row(), 0);
  Grid.SetEnabled(true);
  // Built by hand because the accepted flag has to be read afterwards. A key event starts out
  // accepted, so the grid must ignore it explicitly for the parent window to see Escape.
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(&Grid, &esc);
  EXPECT_FALSE(esc.isAccepted());
}


TEST_F(TableGridWidget, CaretBlinksOnlyWhileACellIsEdited) {
  static FakeClock clock;  // outlives the loop, which the context keeps until the test ends
  // Replaces the context's event loop before the first click, so the caret's blink runs on the
  // test's clock and not on real time.
  auto* loop = TAppContext::Instance().Install<IEventLoop>(std::make_unique<ManualEventLoop>(clock));
  // Qt's flash time covers one full cycle, shown and hidden, so the caret toggles after half of
  // it.
  const int half = QGuiApplication::styleHints()->cursorFlashTime() / 2;
  // A flash time of 0 means no blinking at all; the waits would then have no length and prove
  // nothing.
  ASSERT_GT(half, 0);
  // The condition stays false, so pumpUntil runs for the full span instead of returning early.
  const auto wait = [&](int ms) { loop->pumpUntil([] { return false; }, ms); };
  QTest::mouseClick(Grid.viewport(), Qt::LeftButton, {}, At(1, 2));
  ASSERT_TRUE(Grid.hasFocus());
  EXPECT_FALSE(Grid.CaretVisible());
  // Three halves are an odd number of toggles: a blink wrongly running from the hidden state would
  // end up visible here.
  wait(3 * half);
  EXPECT_FALSE(Grid.CaretVisible());

  QTest::keyClicks(&Grid, "7");
  ASSERT_TRUE(Grid.CaretVisible());
  const TPoint caret = Grid.CaretPos();
  const TRect cell = Grid.CellRectToClient(Grid.GetCellRect(1, 2));
  // One typed character has pushed the caret to the right of the text's start, yet it is still
  // inside the cell.
  EXPECT_GT(caret.X, cell.Left + 4);
  EXPECT_LT(caret.X, cell.Right);
  // A few pixels below the caret's top, so the sample falls on its line and not on its end.
  const int y = caret.Y + 4;
  EXPECT_EQ(Pixel(caret.X, y), RGBColor(0, 0, 0));
  wait(half);
  EXPECT_FALSE(Grid.CaretVisible());
  // The same pixel falls back to the column's own colour, so the hidden phase really repaints and
  // does not merely clear a flag.
  EXPECT_EQ(Pixel(caret.X, y), ColorToRGB(Grid.Columns[1].Color()));
  wait(half);
  EXPECT_TRUE(Grid.CaretVisible());

  // A keystroke shows it at once and starts the blink afresh.
  wait(half);
  ASSERT_FALSE(Grid.CaretVisible());
  QTest::keyClicks(&Grid, "8");
  EXPECT_TRUE(Grid.CaretVisible());
  EXPECT_GT(Grid.CaretPos().X, caret.X);
  // Ten milliseconds short of a full half period after the keystroke, so the caret must still be
  // on.
  wait(half - 10);
  EXPECT_TRUE(Grid.CaretVisible());

  // Leaving the cell ends the edit and the blink with it.
  QTest::keyClick(&Grid, Qt::Key_Return);
  EXPECT_FALSE(Grid.CaretVisible());
  // Waiting on makes sure that no leftover timer brings the caret back once the edit is over.
  wait(3 * half);
  EXPECT_FALSE(Grid.CaretVisible());
  EXPECT_EQ(Grid.GetCell(1, 2), "78");
}

TEST_F(TableGridWidget, InheritedEventsFireAroundTheGridsOwnHandling) {
  std::vector<std::string> log;
  // Reads the selection at the moment a handler runs. The logged cell therefore tells whether the
  // grid had moved already when the event fired.
  const auto where = [&] { return " " + std::to_string(Grid.Col()) + "," + std::to_string(Grid.Row()); };
  Grid.OnColRowChanged = [&] { log.push_back("changed" + where()); };
  Grid.OnMouseDown = [&](QObject* s, Qt::MouseButton b, Qt::KeyboardModifiers, int, int) {
    EXPECT_EQ(s, &Grid);
    log.push_back(std::string(b == Qt::LeftButton ? "down" : "down other") + where());
  };
  Grid.OnMouseUp = [&](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { log.push_back("up"); };
  Grid.OnClick = [&](QObject*) { log.push_back("click"); };
  Grid.OnDblClick = [&](QObject*) { log.push_back("dblclick"); };
  Grid.OnMouseMove = [&](QObject*, Qt::MouseButtons, Qt::KeyboardModifiers, int, int) {
    // The cursor shape is read inside the handler, so the grid must have updated it before
    // calling.
    log.push_back(std::string("move ") + (Grid.Cursor() == TGridCursor::Right ? "gutter" : "other"));
  };
  Grid.OnKeyDown = [&](QObject*, int& key, Qt::KeyboardModifiers) {
    log.push_back("keydown" + where());
    // The key comes by reference. Setting it to 0 stops the grid's handling, and no OnKeyPress
    // follows.
    if (key == Qt::Key_Q) key = 0;  // swallowed: not typed
  };
  Grid.OnKeyUp = [&](QObject*, int&, Qt::KeyboardModifiers) { log.push_back("keyup"); };
  // The character comes by reference as well: the grid types whatever the handler leaves there,
  // and an empty string types nothing.
  Grid.OnKeyPress = [&](QObject*, std::string& chr) {
    log.push_back("keypress " + chr);
    if (chr == "a") chr = "b";
    if (chr == "z") chr.clear();
  };
  // Clears the log after comparing, so each step lists just its own events.
  const auto check = [&](const char* what, std::vector<std::string> expected) {
    EXPECT_EQ(log, expected) << what;
    log.clear();
  };

  QTest::mouseClick(Grid.viewport(), Qt::LeftButton, {}, At(1, 2));
  // The selection changes before OnMouseDown, and the click comes before the button is reported as
  // up.
  check("click", {"changed 1,2", "down 1,2", "click", "up"});
  // The sequence Qt delivers for a real double click: its second press arrives as a DblClick event
  // and not as another press.
  for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                  QEvent::MouseButtonRelease}) {
    const QPointF at = At(1, 2);
    // On release the button no longer counts as held, so the event's set of held buttons is empty.
    const bool held = type != QEvent::MouseButtonRelease;
    QMouseEvent e(type, at, Grid.viewport()->mapToGlobal(at), Qt::LeftButton, held ? Qt::LeftButton : Qt::NoButton,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(Grid.viewport(), &e);
  }
  // The first press of a double click is an ordinary click; the second comes after OnDblClick.
  check("double click", {"changed 1,2", "down 1,2", "click", "up", "dblclick", "changed 1,2", "down 1,2", "up"});
  {
    // x = 5 lies within the 20 pixel gutter. The y of row 4 puts the point beside a data row and
    // not in the header.
    const QPointF at(5, At(0, 4).y());
    QMouseEvent move(QEvent::MouseMove, at, Grid.viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(Grid.viewport(), &move);
  }
  check("move", {"move gutter"});

  QTest::keyClick(&Grid, Qt::Key_Down);
  // The arrow key has moved the selection by the time OnKeyDown runs, so both entries name row 3.
  check("arrow", {"changed 1,3", "keydown 1,3", "keyup"});
  QTest::keyClicks(&Grid, "azq");
  check("typing", {"keydown 1,3", "keypress a", "keyup", "keydown 1,3", "keypress z", "keyup", "keydown 1,3", "keyup"});
  // "a" was replaced by "b", "z" was emptied and "q" was swallowed a stage earlier, so one letter
  // is left.
  EXPECT_EQ(Grid.GetCell(1, 3), "b");

  // A disabled grid fires only OnMouseDown for a press, and nothing for keys.
  Grid.SetEnabled(false);
  QTest::mouseClick(Grid.viewport(), Qt::LeftButton, {}, At(0, 0));
  // The press lands on cell 0,0 but the selection stays at 1,3, and no change is logged.
  check("disabled press", {"down 1,3", "click", "up"});
  QTest::keyClick(&Grid, Qt::Key_Up);
  check("disabled key", {});
}

TEST_F(TableGridWidget, HorizontalBarFollowsTheColumnsAndStepsByRows) {
  QScrollBar* bar = Grid.horizontalScrollBar();
  EXPECT_FALSE(bar->isVisible());
  Grid.BeginUpdate();
  for (int c = 0; c < 3; ++c) Grid.Columns[c].SetWidth(150);
  Grid.EndUpdate();
  ASSERT_TRUE(bar->isVisible());
  EXPECT_EQ(Grid.ClientWidth(), Grid.viewport()->width());
  // The content is the 20 pixel gutter plus 3 * 150 = 450 pixels of columns; what the viewport
  // cannot show is the way to scroll.
  EXPECT_EQ(Grid.MaxHorzOffset(), 20 + 450 - Grid.viewport()->width());
  EXPECT_EQ(bar->maximum(), Grid.MaxHorzOffset());
  struct Step {
    QAbstractSlider::SliderAction Action;
    int Offset;
  };
  // The actions build on one another: 0 + 18 = 18, a page of 90 gives 108, one step back 90, one
  // page back 0. Reordering them would change the expected offsets.
  for (const Step s : {Step{QAbstractSlider::SliderSingleStepAdd, 18}, Step{QAbstractSlider::SliderPageStepAdd, 108},
                       Step{QAbstractSlider::SliderSingleStepSub, 90}, Step{QAbstractSlider::SliderPageStepSub, 0}}) {
    bar->triggerAction(s.Action);
    EXPECT_EQ(Grid.HorzOffset(), s.Offset) << s.Action;
    EXPECT_EQ(bar->value(), s.Offset);
  }
  // The thumb sets the offset to the pixel, horizontally.
  bar->setSliderPosition(101);
  // 101 is no multiple of the 18 pixel step, so dragging does not snap to steps.
  EXPECT_EQ(Grid.HorzOffset(), 101);
  bar->setSliderPosition(100000);
  // A position far beyond the end stops at the maximum.
  EXPECT_EQ(Grid.HorzOffset(), Grid.MaxHorzOffset());

  // Narrow columns fit again: the bar goes and the offset returns to 0.
  Grid.BeginUpdate();
  // 20 + 3 * 50 = 170 pixels fit again.
  for (int c = 0; c < 3; ++c) Grid.Columns[c].SetWidth(50);
  Grid.EndUpdate();
  EXPECT_FALSE(bar->isVisible());
  EXPECT_EQ(Grid.HorzOffset(), 0);
}

// Grown from a size that needed both bars to one that holds the whole table: each bar's
// room would call for the other, yet both go.
TEST_F(TableGridWidget, BothBarsGoOnceTheGridHoldsTheWholeTable) {
  // Small enough for both bars, so the later growth starts from the hard case where each bar takes
  // room from the other.
  Grid.resize(100, 100);
  ASSERT_TRUE(Grid.horizontalScrollBar()->isVisible());
  ASSERT_TRUE(Grid.verticalScrollBar()->isVisible());
  // The frame lies outside the client area on both sides and has to be added to get the wanted
  // client size.
  const int frame = 2 * Grid.frameWidth();
  const int width = 20 + Grid.TotalWidth();
  const int height = (Grid.HeaderLine() + Grid.RowCount()) * Grid.DefRowHeight();
  Grid.resize(width + frame, height + frame);
  EXPECT_FALSE(Grid.horizontalScrollBar()->isVisible());
  EXPECT_FALSE(Grid.verticalScrollBar()->isVisible());
  // The client area is exactly the table, with no room held back for a bar that has gone.
  EXPECT_EQ(Grid.ClientWidth(), width);
  EXPECT_EQ(Grid.ClientHeight(), height);
  // One pixel short of the height: the vertical bar, and the room it takes calls for the
  // horizontal one.
  Grid.resize(width + frame, height + frame - 1);
  EXPECT_TRUE(Grid.verticalScrollBar()->isVisible());
  EXPECT_TRUE(Grid.horizontalScrollBar()->isVisible());
  Grid.resize(width + frame, height + frame);
  EXPECT_FALSE(Grid.verticalScrollBar()->isVisible());
  EXPECT_FALSE(Grid.horizontalScrollBar()->isVisible());
}

TEST_F(TableGridWidget, FitToWidthFillsTheViewportLeftBesideTheVerticalBar) {
  ASSERT_TRUE(Grid.verticalScrollBar()->isVisible());  // twelve rows overflow
  EXPECT_EQ(Grid.ClientWidth(), Grid.viewport()->width());
  Grid.BeginUpdate();
  for (int c = 0; c < 3; ++c) Grid.Columns[c].CanResize = true;
  Grid.SetFitToWidth(true);
  Grid.EndUpdate();
  // Gutter and columns add up to the viewport to the pixel, so no remainder of the division is
  // lost.
  EXPECT_EQ(20 + Grid.TotalWidth(), Grid.viewport()->width());
  EXPECT_FALSE(Grid.horizontalScrollBar()->isVisible());
  // Fewer rows: the vertical bar goes and the columns take its room.
  Grid.SetRowCount(2);
  EXPECT_FALSE(Grid.verticalScrollBar()->isVisible());
  // The fit is worked out again for the wider viewport without being switched on anew.
  EXPECT_EQ(20 + Grid.TotalWidth(), Grid.viewport()->width());
}

TEST_F(TableGridWidget, FontSetOnTheGridReachesEveryColumnButAParentsDoesNot) {
  QFont big(QStringLiteral("Kvezo Tahoma"));
  big.setPixelSize(15);
  Grid.setFont(big);
  EXPECT_EQ(Grid.Font().Name, "Kvezo Tahoma");
  EXPECT_EQ(Grid.Font().Height, 15);
  // Setting the font on the widget overwrites the font of each column.
  for (int c = 0; c < 3; ++c) EXPECT_EQ(Grid.Columns[c].Font(), Grid.Font()) << c;

  // A column's own font stays its own until the grid's font changes again.
  TFont bold = Grid.Font();
  bold.Bold = true;
  Grid.Columns[1].SetFont(bold);
  EXPECT_TRUE(Grid.Columns[1].Font().Bold);
  EXPECT_FALSE(Grid.Font().Bold);
  EXPECT_FALSE(Grid.Columns[0].Font().Bold);
  big.setPixelSize(12);
  Grid.setFont(big);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(Grid.Columns[c].Font().Height, 12) << c;
  // The new grid font has replaced the column's own one altogether, bold flag included.
  EXPECT_FALSE(Grid.Columns[1].Font().Bold);

  QWidget parent;
  auto* child = new TTableGrid(&parent);
  const TFont before = child->Font();
  QFont other(QStringLiteral("Kvezo Tahoma"));
  other.setPixelSize(20);
  // Qt normally hands a parent's font down to its children; the grid's model must not follow it.
  parent.setFont(other);
  EXPECT_EQ(child->Font(), before);
}

}  // namespace
