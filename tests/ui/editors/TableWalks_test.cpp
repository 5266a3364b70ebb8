// The four table editors walked from the keyboard and the wheel as an operator walks them:
// moves open nothing and change nothing, Enter opens the current cell's editor on its
// value, Escape leaves the row as it was, and a type changes only by a pick in its list;
// the keys typed on for a cell edit the program took away walk nowhere.

#include <QApplication>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "calibration/CalData.h"
#include "calibration/LossCompen.h"
#include "core/AppContext.h"
#include "core/Lang.h"
#include "tests/support/BareTraceChannel.h"
#include "tests/support/ManualEventLoop.h"
#include "tests/support/RawRangeFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/gui/WindowSystemKeys.h"
#include "tests/ui/editors/TraceTableHarness.h"
#include "traces/LimitLine.h"
#include "traces/RippleLimit.h"
#include "ui/LimitEdit.h"
#include "ui/LossCompenEdit.h"
#include "ui/SegmEdit.h"

namespace {

enum class TKind { Segments, Limits, Ripples, Losses };

std::string Exact(double x) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", x);
  return text;
}

class TableWalksTest : public TraceTableHarness {
 protected:
  void ReleaseEditors() override { delete Editor; }

  // The editor of the kind over a table of three rows of distinct values and types.
  void ShowFilled(TKind kind) {
    Kind = kind;
    switch (kind) {
      case TKind::Segments: {
        Range->SetListIFBW(true);
        Range->SetListPower(true);
        Range->SetListDelay(true);
        Range->SetSweepType(TSweepType::Segment);
        LoadSegmentTable(*Range, {{11, 1e9, 1.5e9}, {21, 1.5e9, 2e9}, {31, 2.25e9, 3e9}});
        for (int i = 0; i < 3; ++i) {
          Range->SetSegmentIFBW(i, 1000.0 * (i + 1));
          Range->SetSegmentPower(i, -(i + 1.0));
          Range->SetSegmentDelay(i, 0.001 * (i + 1));
        }
        break;
      }
      case TKind::Limits: {
        TLimitLine& line = *Trace->LimitLine;
        const TLimitType types[] = {TLimitType::Max, TLimitType::Min, TLimitType::Off};
        for (int i = 0; i < 3; ++i) {
          line.InsertSegment(i - 1);
          line.SetType(i, types[i]);
          line.SetStimulusEnd(i, (i + 2) * 1e9);
          line.SetStimulusBeg(i, (i + 1) * 1e9);
          line.SetResponseBeg(i, -1.0 - i);
          line.SetResponseEnd(i, -2.5 - i);
        }
        break;
      }
      case TKind::Ripples: {
        TRippleLimit& bands = *Trace->RippleLimit;
        const TRippleLimitType types[] = {TRippleLimitType::On, TRippleLimitType::Off, TRippleLimitType::On};
        for (int i = 0; i < 3; ++i) {
          bands.InsertBand(i - 1);
          bands.SetType(i, types[i]);
          bands.SetStimulusEnd(i, (i + 2) * 1e9);
          bands.SetStimulusBeg(i, (i + 1) * 1e9);
          bands.SetValue(i, 0.25 * (i + 1));
        }
        break;
      }
      case TKind::Losses: {
        TLossCompen& table = *Data.LossCompen[0];
        table.Assign({1e9, 2e9, 1.5e9}, {0.5, -1.25, 3});
        break;
      }
    }
    Show(MakeEditor());
  }
  // The editor of the kind over its table as it stands (empty when nothing filled it).
  void ShowEmpty(TKind kind) {
    Kind = kind;
    Show(MakeEditor());
  }
  TBottomPanelFrame& MakeEditor() {
    switch (Kind) {
      case TKind::Segments: {
        auto* e = new TSegmEdit(&Host);
        e->ShowTable(Range);
        Editor = e;
        break;
      }
      case TKind::Limits: {
        auto* e = new TLimitEdit(&Host);
        e->ShowTable(Trace);
        e->OnSelect = [this](ILimitEdit* sender) { Selected.push_back(sender->GetSelectedRow()); };
        Editor = e;
        break;
      }
      case TKind::Ripples: {
        auto* e = new TRippleLimitEdit(&Host);
        e->ShowTable(Trace);
        e->OnSelect = [this](IRippleLimitEdit* sender) { Selected.push_back(sender->GetSelectedRow()); };
        Editor = e;
        break;
      }
      case TKind::Losses: {
        auto* e = new TLossCompenEdit(&Host);
        e->ShowTable(&Data);
        e->OnCellSelect = [this](ILossCompenEdit* sender) { Selected.push_back(sender->GetSelectedRow()); };
        Editor = e;
        break;
      }
    }
    Editor->show();  // the host may be shown already, and a new child is not shown with it
    return *Editor;
  }

  int Rows() const {
    switch (Kind) {
      case TKind::Segments: return Range->GetSegmentCount();
      case TKind::Limits: return Trace->LimitLine->Count();
      case TKind::Ripples: return Trace->RippleLimit->Count();
      case TKind::Losses: return Data.LossCompen[0]->Count();
    }
    return 0;
  }
  // The type column's choice of a row; -1 for the tables without types.
  int Type(int row) const {
    if (Kind == TKind::Limits) return static_cast<int>(Trace->LimitLine->GetType(row));
    if (Kind == TKind::Ripples) return static_cast<int>(Trace->RippleLimit->GetType(row));
    return -1;
  }
  // The value a number column shows for a table row.
  double Value(int col, int row) const {
    switch (Kind) {
      case TKind::Segments: {
        const double values[] = {Range->GetSegmentStart(row), Range->GetSegmentStop(row),
                                 static_cast<double>(Range->GetSegmentPoints(row)), Range->GetSegmentIFBW(row),
                                 Range->GetSegmentPower(row), Range->GetSegmentDelay(row)};
        return values[col - 1];
      }
      case TKind::Limits: {
        const TLimitLine& l = *Trace->LimitLine;
        const double values[] = {l.GetStimulusBeg(row), l.GetStimulusEnd(row), l.GetResponseBeg(row),
                                 l.GetResponseEnd(row)};
        return values[col - 2];
      }
      case TKind::Ripples: {
        const TRippleLimit& r = *Trace->RippleLimit;
        const double values[] = {r.GetStimulusBeg(row), r.GetStimulusEnd(row), r.GetValue(row)};
        return values[col - 2];
      }
      case TKind::Losses:
        return col == 1 ? Data.LossCompen[0]->GetFrequency(row) : Data.LossCompen[0]->GetLoss(row);
    }
    return 0;
  }
  bool TypeColumn(int col) const { return col == 1 && (Kind == TKind::Limits || Kind == TKind::Ripples); }
  // Every row's type and values, exactly.
  std::vector<std::string> Snapshot() const {
    std::vector<std::string> out;
    const int columns = Frame->Grid()->ColCount();
    for (int row = 0; row < Rows(); ++row) {
      std::string line = "type " + std::to_string(Type(row));
      for (int col = 1; col < columns; ++col)
        if (!TypeColumn(col)) line += " " + Exact(Value(col, row));
      out.push_back(line);
    }
    return out;
  }

  TEmiStringGrid& Grid() const { return *Frame->Grid(); }
  void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), key, mods);
    Flush();
  }
  void Wheel(int notches) {
    const QPoint at = Centre(Grid().Col(), Grid().Row());
    QWheelEvent e(at, Grid().viewport()->mapToGlobal(at), {}, {0, 120 * notches}, Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(Grid().viewport(), &e);
    Flush();
  }
  // The cursor to a cell by the keys alone, from the first cell.
  void WalkTo(int col, int row) {
    Key(Qt::Key_Home, Qt::ControlModifier);
    for (int c = Grid().FixedCols(); c < col; ++c) Key(Qt::Key_Right);
    for (int r = Grid().FixedRows(); r < row; ++r) Key(Qt::Key_Down);
    ASSERT_EQ(Grid().Col(), col);
    ASSERT_EQ(Grid().Row(), row);
  }
  bool EditorOpen() const { return Frame->OpenEditor() && !Frame->OpenEditor()->isHidden(); }

  TCalData Data;
  TKind Kind = TKind::Segments;
  TBottomPanelFrame* Editor = nullptr;
  std::vector<int> Selected;  // the row each selection report gave
};

const TKind AllKinds[] = {TKind::Segments, TKind::Limits, TKind::Ripples, TKind::Losses};
const char* Name(TKind kind) {
  const char* names[] = {"segments", "limits", "ripple", "losses"};
  return names[static_cast<int>(kind)];
}

// Arrows over every column of every row, PageUp/PageDown, Home/End, Tab and wheel steps:
// the cursor goes where each move sends it, nothing opens, no row's values or type change
// and the keyboard stays in the grid. The walk (PageUp three times, then Down) is
// among them.
TEST_F(TableWalksTest, MovesOnlyOpenNothingAndChangeNoRow) {
  for (TKind kind : AllKinds) {
    SCOPED_TRACE(Name(kind));
    ShowFilled(kind);
    Frame->FocusGrid();
    const std::vector<std::string> before = Snapshot();
    ASSERT_EQ(before.size(), 3u);
    const int lastCol = Grid().ColCount() - 1, lastRow = Grid().RowCount() - 1;
    const auto still = [&](const char* what) {
      EXPECT_FALSE(EditorOpen()) << what;
      EXPECT_EQ(QApplication::focusWidget(), &Grid()) << what;
      EXPECT_EQ(Snapshot(), before) << what;
    };
    for (Qt::Key key : {Qt::Key_PageUp, Qt::Key_PageUp, Qt::Key_PageUp, Qt::Key_Down}) {
      Key(key);
      still("PageUp x3, Down");
    }
    EXPECT_EQ(Grid().Row(), 2);
    Key(Qt::Key_Home, Qt::ControlModifier);
    for (int row = 1; row <= lastRow; ++row) {
      Key(Qt::Key_Home);
      for (int col = 1; col < lastCol; ++col) {
        Key(Qt::Key_Right);
        still("Right");
      }
      EXPECT_EQ(Grid().Col(), lastCol);
      Key(Qt::Key_Right);
      for (int col = lastCol; col > 1; --col) {
        Key(Qt::Key_Left);
        still("Left");
      }
      Key(Qt::Key_Left);
      EXPECT_EQ(Grid().Col(), 1);
      if (row < lastRow) Key(Qt::Key_Down);
      still("Down");
    }
    struct TMove {
      Qt::Key Key;
      Qt::KeyboardModifiers Mods;
      int Col, Row;
    } moves[] = {{Qt::Key_Up, Qt::NoModifier, 1, lastRow - 1},
                 {Qt::Key_PageUp, Qt::NoModifier, 1, 1},
                 {Qt::Key_Up, Qt::NoModifier, 1, 1},
                 {Qt::Key_PageDown, Qt::NoModifier, 1, lastRow},
                 {Qt::Key_Down, Qt::NoModifier, 1, lastRow},
                 {Qt::Key_End, Qt::NoModifier, lastCol, lastRow},
                 {Qt::Key_Home, Qt::NoModifier, 1, lastRow},
                 {Qt::Key_Home, Qt::ControlModifier, 1, 1},
                 {Qt::Key_End, Qt::ControlModifier, lastCol, lastRow},
                 {Qt::Key_Tab, Qt::NoModifier, lastCol, lastRow},
                 {Qt::Key_Backtab, Qt::NoModifier, lastCol - 1, lastRow},
                 {Qt::Key_Home, Qt::ControlModifier, 1, 1},
                 {Qt::Key_Backtab, Qt::NoModifier, 1, 1},
                 {Qt::Key_Tab, Qt::NoModifier, 2, 1}};
    for (const TMove& m : moves) {
      Key(m.Key, m.Mods);
      EXPECT_EQ(Grid().Col(), m.Col) << m.Key;
      EXPECT_EQ(Grid().Row(), m.Row) << m.Key;
      still("move");
    }
    // Tab over the whole table, row after row, and back.
    Key(Qt::Key_Home, Qt::ControlModifier);
    const int cells = lastCol * lastRow;
    for (int i = 1; i < cells; ++i) Key(Qt::Key_Tab);
    EXPECT_EQ(Grid().Col(), lastCol);
    EXPECT_EQ(Grid().Row(), lastRow);
    for (int i = 1; i < cells; ++i) Key(Qt::Key_Backtab);
    EXPECT_EQ(Grid().Col(), 1);
    EXPECT_EQ(Grid().Row(), 1);
    still("Tab");
    for (int notches : {-1, -1, -5, 1, 3, 1}) {
      Wheel(notches);
      still("wheel");
    }
    EXPECT_EQ(Grid().Row(), 1);
    Wheel(-2);
    EXPECT_EQ(Grid().Row(), 3);
    still("wheel");
    delete Editor;
    Editor = nullptr;
  }
}

// The tables with a "Delete" key hear of every move, so that the key follows the row the
// cursor is on, the empty last row (where nothing can be deleted) included.
TEST_F(TableWalksTest, MovesReportTheRowTheDeleteKeyFollows) {
  for (TKind kind : {TKind::Limits, TKind::Ripples, TKind::Losses}) {
    SCOPED_TRACE(Name(kind));
    ShowFilled(kind);
    Frame->FocusGrid();
    Selected.clear();
    Key(Qt::Key_End, Qt::ControlModifier);
    Wheel(2);
    Key(Qt::Key_Tab);
    Key(Qt::Key_Home, Qt::ControlModifier);
    Key(Qt::Key_PageUp);  // stays: no report
    EXPECT_EQ(Selected, (std::vector<int>{3, 1, 2, 0}));
    EXPECT_FALSE(EditorOpen());
    delete Editor;
    Editor = nullptr;
  }
}

// Enter on every cell opens that cell's editor on the value it shows, or its type list on
// its type; Escape closes it, the keyboard back in the grid, and the row as it was.
TEST_F(TableWalksTest, EnterOpensTheCurrentCellOnItsValueAndEscapeLeavesTheRow) {
  for (TKind kind : AllKinds) {
    SCOPED_TRACE(Name(kind));
    ShowFilled(kind);
    Frame->FocusGrid();
    const std::vector<std::string> before = Snapshot();
    for (int row = 1; row <= 3; ++row) {
      for (int col = 1; col < Grid().ColCount(); ++col) {
        SCOPED_TRACE("cell " + std::to_string(col) + "," + std::to_string(row));
        WalkTo(col, row);
        Key(Qt::Key_Return);
        ASSERT_TRUE(EditorOpen());
        if (TypeColumn(col)) {
          ASSERT_NE(List(), nullptr);
          EXPECT_EQ(List()->currentRow(), Type(row - 1));
          EXPECT_EQ(QApplication::focusWidget(), List());
        } else {
          ASSERT_NE(Edit(), nullptr);
          double shown = 0;
          ASSERT_TRUE(Edit()->DecodeString(shown)) << EditText();
          EXPECT_NEAR(shown, Value(col, row - 1), 1e-9 * std::max(1.0, std::abs(Value(col, row - 1))));
          EXPECT_EQ(QApplication::focusWidget(), Edit());
        }
        Key(Qt::Key_Escape);
        EXPECT_FALSE(EditorOpen());
        EXPECT_EQ(QApplication::focusWidget(), &Grid());
        EXPECT_EQ(Snapshot(), before);
        EXPECT_EQ(Grid().Col(), col);
        EXPECT_EQ(Grid().Row(), row);
      }
    }
    delete Editor;
    Editor = nullptr;
  }
}

// A type changes by a pick in its opened list and by nothing else: the keys that walk the
// list, and those it leaves alone (PageUp at its top), choose nothing and reach no other
// cell; Enter picks, and the keyboard is back in the grid, where the next Enter opens
// the list again.
TEST_F(TableWalksTest, ATypeChangesOnlyByAPickInItsOpenedList) {
  for (TKind kind : {TKind::Limits, TKind::Ripples}) {
    SCOPED_TRACE(Name(kind));
    ShowFilled(kind);
    Frame->FocusGrid();
    WalkTo(1, 2);
    const std::vector<std::string> before = Snapshot();
    const int type = Type(1);
    Key(Qt::Key_Return);
    TInplacedListBox* list = List();
    ASSERT_NE(list, nullptr);
    for (Qt::Key key : {Qt::Key_PageUp, Qt::Key_PageUp, Qt::Key_PageUp, Qt::Key_Down, Qt::Key_Up, Qt::Key_End,
                        Qt::Key_Home, Qt::Key_Tab, Qt::Key_Left, Qt::Key_Right}) {
      Key(key);
      ASSERT_EQ(List(), list) << key;
      EXPECT_EQ(QApplication::focusWidget(), list) << key;
    }
    Wheel(-1);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(Grid().Col(), 1);
    EXPECT_EQ(Grid().Row(), 2);
    // Pick the type after the current one.
    Key(Qt::Key_Home);
    for (int i = 0; i < type + 1; ++i) Key(Qt::Key_Down);
    const int picked = list->currentRow();
    ASSERT_NE(picked, type);
    Key(Qt::Key_Return);
    EXPECT_EQ(Type(1), picked);
    EXPECT_FALSE(EditorOpen());
    EXPECT_EQ(QApplication::focusWidget(), &Grid());
    Key(Qt::Key_Return);
    ASSERT_NE(List(), nullptr);
    EXPECT_EQ(List()->currentRow(), picked);
    Key(Qt::Key_Escape);
    EXPECT_EQ(Type(1), picked);
    // The other rows kept theirs.
    EXPECT_EQ(Snapshot()[0], before[0]);
    EXPECT_EQ(Snapshot()[2], before[2]);
    delete Editor;
    Editor = nullptr;
  }
}

// Enter on the empty last row of an empty limit or ripple table appends one row of type OFF
// with zeros and opens the cell's editor on it; only a pick in the list changes the type.
// On the next empty row, a number cell's editor opens on a copy of the row above, and the
// prefix that ends the number commits it and leaves the keyboard in the grid.
TEST_F(TableWalksTest, EnterOnTheEmptyRowAppendsAnOffRow) {
  for (TKind kind : {TKind::Limits, TKind::Ripples}) {
    SCOPED_TRACE(Name(kind));
    ShowEmpty(kind);
    Frame->FocusGrid();
    for (Qt::Key key : {Qt::Key_PageUp, Qt::Key_PageUp, Qt::Key_PageUp, Qt::Key_Down, Qt::Key_Tab, Qt::Key_Home})
      Key(key);
    EXPECT_EQ(Rows(), 0);
    Key(Qt::Key_Return);
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(Type(0), 0);  // OFF
    ASSERT_NE(List(), nullptr);
    EXPECT_EQ(List()->currentRow(), 0);
    Key(Qt::Key_Escape);
    EXPECT_EQ(Type(0), 0);
    EXPECT_EQ(Snapshot()[0], kind == TKind::Limits ? "type 0 0 0 0 0" : "type 0 0 0 0");
    // Its list picks the second type.
    Key(Qt::Key_Return);
    Key(Qt::Key_Down);
    Key(Qt::Key_Return);
    EXPECT_EQ(Type(0), 1);
    EXPECT_EQ(QApplication::focusWidget(), &Grid());
    // The next empty row, from its stimulus cell: a copy of the row above.
    if (Kind == TKind::Limits)
      static_cast<TLimitEdit*>(Editor)->ShowTable(Trace);
    else
      static_cast<TRippleLimitEdit*>(Editor)->ShowTable(Trace);
    WalkTo(2, 2);
    Key(Qt::Key_Return);
    ASSERT_EQ(Rows(), 2);
    ASSERT_NE(Edit(), nullptr);
    EXPECT_EQ(EditText(), "0");
    QTest::keyClicks(Edit(), "2G");
    EXPECT_EQ(Value(2, 1), 2e9);
    EXPECT_EQ(QApplication::focusWidget(), &Grid());
    EXPECT_FALSE(EditorOpen());
    EXPECT_EQ(Type(1), 1);
    delete Editor;
    Editor = nullptr;
  }
}

// The operator's edit of the empty last row adds its row, and the main window's refill of
// the grid then brings the scroll bar beside the cells: the cell under the editor stays
// where it was, and so does the edit, neither applied nor cancelled, until the operator's
// Enter applies it to its row. Rows the program gives the table instead (a client's
// table, a load) take the edit away: it is cancelled, nothing is written, and the Enter
// the operator meant for it opens no cell.
TEST_F(TableWalksTest, RowsThatBringTheScrollBarLeaveTheCellEditToTheOperator) {
  ShowFilled(TKind::Limits);
  TLimitLine& line = *Trace->LimitLine;
  auto* limits = static_cast<TLimitEdit*>(Editor);
  const auto refill = [&] {
    limits->ShowTable(Trace);
    Flush();
  };
  const auto scrolls = [&] { return Grid().verticalScrollBar()->isVisible(); };
  // As many rows as the grid shows without its scroll bar.
  while (!scrolls()) {
    line.InsertSegment(line.Count() - 1);
    refill();
  }
  line.DeleteSegment(line.Count() - 1);
  refill();
  ASSERT_FALSE(scrolls());
  {
    SCOPED_TRACE("the operator's own row");
    const int rows = line.Count();
    Frame->FocusGrid();
    WalkTo(2, rows + 1);
    EditorHarness::Type('7');
    const QPointer<TInplacedEdit> editor = Edit();
    ASSERT_TRUE(editor);
    ASSERT_EQ(editor->text(), "7");
    ASSERT_EQ(line.Count(), rows + 1);
    const QRect place = editor->geometry();
    const double before = Value(2, rows);
    refill();
    ASSERT_TRUE(scrolls());
    ASSERT_TRUE(editor && !editor->Ended());
    EXPECT_EQ(QApplication::focusWidget(), editor.data());
    EXPECT_EQ(editor->text(), "7");
    EXPECT_EQ(editor->geometry(), place);
    EXPECT_EQ(Value(2, rows), before);
    Commit();
    EXPECT_EQ(Value(2, rows), 7);
  }
  {
    SCOPED_TRACE("rows the program gives");
    WalkTo(2, 1);
    EditorHarness::Type('5');
    const QPointer<TInplacedEdit> editor = Edit();
    ASSERT_TRUE(editor);
    const double before = Value(2, 0);
    const int rows = line.Count();
    for (int i = 0; i < 10; ++i) line.InsertSegment(line.Count() - 1);
    refill();
    EXPECT_TRUE(!editor || editor->Ended());
    EXPECT_FALSE(EditorOpen());
    EXPECT_EQ(QApplication::focusWidget(), &Grid());
    Key(Qt::Key_Return);
    EXPECT_FALSE(EditorOpen());
    EXPECT_EQ(Value(2, 0), before);
    EXPECT_EQ(line.Count(), rows + 10);
  }
  delete Editor;
  Editor = nullptr;
}

// The spin arrow of a cell's editor steps as Up and Down do there: a click on its upper or
// lower half steps the value one way, a held press steps again on the loop's repeat, and
// the editor stays open with the keyboard throughout (the grid under the arrow takes the
// keyboard on a click, and must not take it from the editor).
TEST_F(TableWalksTest, ACellEditorsSpinArrowStepsAndLeavesItOpen) {
  FakeClock clock;
  auto* loop = TAppContext::Instance().Install<IEventLoop>(std::make_unique<ManualEventLoop>(clock));
  const struct {
    TKind Kind;
    int Col;
  } cells[] = {{TKind::Segments, 3}, {TKind::Limits, 4}, {TKind::Ripples, 4}, {TKind::Losses, 2}};
  for (const auto& cell : cells) {
    SCOPED_TRACE(Name(cell.Kind));
    ShowFilled(cell.Kind);
    Frame->FocusGrid();
    WalkTo(cell.Col, 2);
    Key(Qt::Key_Return);
    const QPointer<TInplacedEdit> editor = Edit();
    ASSERT_TRUE(editor);
    TLbSpeedButton* spin = editor->SpinButton();
    ASSERT_TRUE(spin && spin->isVisible());
    const QPoint upper(spin->width() / 2, 1), lower(spin->width() / 2, spin->height() - 2);
    const auto shown = [&editor] {
      double value = 0;
      EXPECT_TRUE(editor && editor->DecodeString(value));
      return value;
    };
    const auto open = [&] { return editor && Edit() == editor && QApplication::focusWidget() == editor.data(); };
    const auto value = [&] { return Value(cell.Col, 1); };

    const auto click = [&](const QPoint& at, int sign) {
      const double before = value();
      QTest::mouseClick(spin, Qt::LeftButton, {}, at);
      Flush();
      ASSERT_TRUE(open());
      EXPECT_GT(sign * (value() - before), 0);
      EXPECT_DOUBLE_EQ(shown(), value());
    };
    click(upper, +1);
    click(lower, -1);
    ASSERT_TRUE(open());

    const double held = value();
    QTest::mousePress(spin, Qt::LeftButton, {}, upper);
    const double pressed = shown();
    EXPECT_GT(pressed, held);
    loop->pumpUntil([] { return false; }, FirstRepeatMs + RepeatMs / 2);
    ASSERT_TRUE(open());
    EXPECT_GT(shown(), pressed);
    QTest::mouseRelease(spin, Qt::LeftButton, {}, upper);
    Flush();
    ASSERT_TRUE(open());
    EXPECT_DOUBLE_EQ(value(), shown());
    Cancel();
    delete Editor;
    Editor = nullptr;
  }
}

// A client's write that leaves every row as it was (the table saved, emptied and read
// back from the file) keeps the cell edit the operator has open: it applies where it was
// opened. A write that changes another row takes the edit away: nothing is written.
TEST_F(TableWalksTest, AWriteThatLeavesTheRowsAsTheyWereKeepsTheCellEdit) {
  TTempDir dir;
  const std::string file = dir.Path("table");
  for (TKind kind : AllKinds) {
    SCOPED_TRACE(Name(kind));
    ShowFilled(kind);
    // The table as a client or a file puts it back: the same rows, written anew.
    const auto writeBack = [&] {
      switch (kind) {
        case TKind::Segments:
          Range->SaveSegmentTableToFile(file);
          Range->ResetSegmentTable();
          Range->LoadSegmentTableFromFile(file);
          break;
        case TKind::Limits:
          Trace->LimitLine->SaveToFile(file);
          Trace->LimitLine->Clear();
          Trace->LimitLine->LoadFromFile(file);
          break;
        case TKind::Ripples:
          Trace->RippleLimit->SaveToFile(file);
          Trace->RippleLimit->Clear();
          Trace->RippleLimit->LoadFromFile(file);
          break;
        case TKind::Losses:
          Data.LossCompen[0]->SaveToFile(file);
          Data.LossCompen[0]->ClearTable();
          Data.LossCompen[0]->LoadFromFile(file);
          break;
      }
    };
    // Another row's value, as a client writes it.
    const auto changeAnotherRow = [&] {
      switch (kind) {
        case TKind::Segments: Range->SetSegmentPower(2, -7); break;
        case TKind::Limits: Trace->LimitLine->SetResponseEnd(2, 9); break;
        case TKind::Ripples: Trace->RippleLimit->SetValue(2, 9); break;
        case TKind::Losses: Data.LossCompen[0]->SetLoss(2, 9); break;
      }
    };
    // A value column of the first row, and the value 7 means there once typed.
    const int col = kind == TKind::Segments ? 5 : kind == TKind::Losses ? 2 : 4;
    const double seven = kind == TKind::Ripples || kind == TKind::Limits || kind == TKind::Losses ? 7 : -7;
    Frame->FocusGrid();
    for (const bool same : {true, false}) {
      SCOPED_TRACE(same ? "the same rows" : "another row changed");
      WalkTo(col, 1);
      EditorHarness::Type(kind == TKind::Segments ? '-' : '7');
      if (kind == TKind::Segments) QTest::keyClicks(Edit(), "7");
      const QPointer<TInplacedEdit> editor = Edit();
      ASSERT_TRUE(editor);
      const double before = Value(col, 0);
      if (same) {
        writeBack();
        ASSERT_EQ(Rows(), 3);
      } else {
        changeAnotherRow();
      }
      // The main window's refill of the shown table.
      switch (kind) {
        case TKind::Segments: static_cast<TSegmEdit*>(Editor)->ShowTable(Range); break;
        case TKind::Limits: static_cast<TLimitEdit*>(Editor)->ShowTable(Trace); break;
        case TKind::Ripples: static_cast<TRippleLimitEdit*>(Editor)->ShowTable(Trace); break;
        case TKind::Losses: static_cast<TLossCompenEdit*>(Editor)->ShowTable(&Data); break;
      }
      Flush();
      EXPECT_EQ(editor && !editor->Ended(), same);
      if (same) {
        Commit();
        EXPECT_EQ(Value(col, 0), seven);
      } else {
        EXPECT_FALSE(EditorOpen());
        EXPECT_EQ(Value(col, 0), before);
        // The operator's next keys come once the cancel could be seen.
        Clock.AdvanceMs(THoldAfterCancel::HoldMs + 100);
      }
    }
    delete Editor;
    Editor = nullptr;
  }
}

}  // namespace

namespace {

// How a key goes down, as the window system delivers it: pressed and let go, kept down, a
// repeat of a key kept down (the window system's release and press), let go.
enum class TStroke { Click, Down, Repeat, Up };
struct TKeyAt {
  int Key;
  std::int64_t At;  // ms after the screen showed the cancel
  TStroke Stroke = TStroke::Click;
};

// What the operator typed for a cell edit the program cancelled lands nowhere: a client's
// write of another row, or the trace going to the time domain under a limit cell (its
// column's unit), cancels the edit; every key pressed before the screen showed that, or
// within the wait after it (by the key's own stamp), and the repeats of a key kept down
// through it, do nothing: no cell opens, no row changes, the keyboard stays in the grid.
// The same keys pressed just past the wait act as always.
TEST_F(TableWalksTest, KeysOnTheirWayToACancelledCellEditActNowhere) {
  constexpr std::int64_t Hold = THoldAfterCancel::HoldMs;
  constexpr std::uint64_t WindowClock = 987654;
  const auto past = Hold + 100;
  std::vector<TEditCancelNotice> notices;
  SetEditCancelNotice([&](const QWidget*, TEditCancelNotice notice) { notices.push_back(notice); });
  const struct {
    const char* Name;
    TKind Kind;
    bool UnitChange;          // the trace to the time domain rather than a client's write
    std::int64_t ShowsAfter;  // ms from the cancel until the screen shows it
    std::vector<TKeyAt> Keys;
    bool Held;
    std::string Opened = "<none>";  // the cell editor the keys left open, and its text
    bool Written = false;           // 5 written into the cell the edit was on
    bool Left = false;              // the keyboard left the grid
  } cases[] = {
      {"a digit on its way", TKind::Losses, false, 0, {{Qt::Key_5, 30}}, true},
      {"a digit and Return on their way", TKind::Losses, false, 0, {{Qt::Key_5, 30}, {Qt::Key_Return, 150}}, true},
      {"Escape on its way", TKind::Losses, false, 0, {{Qt::Key_Escape, 200}}, true},
      {"a digit and Return as the wait ends", TKind::Limits, false, 0, {{Qt::Key_5, Hold - 50}, {Qt::Key_Return, Hold}},
       true},
      {"a digit pressed before a cancel the screen shows 1.5 s later", TKind::Losses, false, 1500,
       {{Qt::Key_5, -1200}, {Qt::Key_Return, -1100}}, true},
      {"a digit and Return within the wait after a cancel shown 1.5 s late", TKind::Losses, false, 1500,
       {{Qt::Key_5, Hold - 100}, {Qt::Key_Return, Hold}}, true},
      {"Return kept down through the wait", TKind::Losses, false, 0,
       {{Qt::Key_Return, 100, TStroke::Down},
        {Qt::Key_Return, 600, TStroke::Repeat},
        {Qt::Key_Return, past, TStroke::Repeat},
        {Qt::Key_Return, 3000, TStroke::Repeat},
        {Qt::Key_Return, 3050, TStroke::Up}},
       true},
      {"Return on its way after a change of the column's unit", TKind::Limits, true, 0, {{Qt::Key_Return, 100}},
       true},
      {"a digit just past the wait", TKind::Losses, false, 0, {{Qt::Key_5, past}}, false, "5"},
      {"a digit and Return just past the wait", TKind::Losses, false, 0,
       {{Qt::Key_5, past}, {Qt::Key_Return, past + 50}}, false, "<none>", true},
      {"Escape just past the wait", TKind::Losses, false, 0, {{Qt::Key_Escape, past}}, false, "<none>", false, true},
      {"a digit and Return just past the wait after a cancel shown 1.5 s late", TKind::Losses, false, 1500,
       {{Qt::Key_5, past}, {Qt::Key_Return, past + 50}}, false, "<none>", true},
      {"Return pressed anew after one kept down through the wait", TKind::Losses, false, 0,
       {{Qt::Key_Return, 100, TStroke::Down},
        {Qt::Key_Return, 600, TStroke::Repeat},
        {Qt::Key_Return, 3050, TStroke::Up},
        {Qt::Key_Return, 3100}},
       false, "1.25"},
      {"Return just past the wait after a change of the column's unit", TKind::Limits, true, 0,
       {{Qt::Key_Return, past}}, false, "1G"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    notices.clear();
    Trace->SetTransform(false);
    ShowFilled(c.Kind);
    bool left = false;
    Frame->OnLeaveGrid = [&] { left = true; };
    Frame->FocusGrid();
    // Row 1's value column: the loss, or the limit's Begin Stimulus.
    const int col = 2;
    const auto send = [&](QEvent::Type type, int key, std::int64_t at, bool repeat) {
      QString text;
      if (key >= Qt::Key_0 && key <= Qt::Key_9) text = QString(QChar(static_cast<char>(key)));
      if (key == Qt::Key_Return) text = "\r";
      if (key == Qt::Key_Escape) text = "\x1b";
      SendWindowSystemKey(Host.windowHandle(), type, key, Qt::NoModifier, text,
                          WindowClock + static_cast<std::uint64_t>(at), repeat);
    };
    WalkTo(col, 1);
    send(QEvent::KeyPress, Qt::Key_7, Clock.NowMs(), false);
    send(QEvent::KeyRelease, Qt::Key_7, Clock.NowMs(), false);
    ASSERT_EQ(EditText(), "7");
    notices.clear();
    Clock.AdvanceMs(40);
    if (c.UnitChange) {
      Trace->SetTransform(true);
    } else if (c.Kind == TKind::Losses) {
      Data.LossCompen[0]->SetLoss(2, 1.25);
      Data.LossCompen[0]->SetLoss(0, 1.25);
    } else {
      Trace->LimitLine->SetResponseEnd(2, 9);
    }
    // The main window's refill of the shown table.
    if (c.Kind == TKind::Losses) {
      static_cast<TLossCompenEdit*>(Editor)->ShowTable(&Data);
    } else {
      ASSERT_TRUE(Frame->NeedsRefill());
      static_cast<TLimitEdit*>(Editor)->ShowTable(Trace);
    }
    EXPECT_FALSE(EditorOpen());
    ASSERT_EQ(notices, std::vector<TEditCancelNotice>{TEditCancelNotice::Cancelled});
    const std::int64_t cancel = Clock.NowMs();
    const std::vector<std::string> rows = Snapshot();
    // The screen shows the cancel once the loop comes round and the window is painted.
    Clock.AdvanceMs(c.ShowsAfter);
    QCoreApplication::processEvents();
    Host.repaint();
    const std::int64_t shown = cancel + c.ShowsAfter;
    for (const TKeyAt& key : c.Keys) {
      const std::int64_t at = shown + key.At;
      if (at > Clock.NowMs()) Clock.AdvanceToNs(at * 1'000'000);
      if (key.Stroke == TStroke::Repeat) send(QEvent::KeyRelease, key.Key, at, true);
      if (key.Stroke != TStroke::Up) send(QEvent::KeyPress, key.Key, at, key.Stroke == TStroke::Repeat);
      if (key.Stroke == TStroke::Click || key.Stroke == TStroke::Up) send(QEvent::KeyRelease, key.Key, at, false);
      Flush();
    }
    EXPECT_EQ(EditText(), c.Opened);
    EXPECT_EQ(left, c.Left);
    std::vector<std::string> expected = rows;
    if (c.Written) {
      EXPECT_EQ(Value(col, 0), 5);
      expected = Snapshot();
    }
    EXPECT_EQ(Snapshot(), expected);
    EXPECT_EQ(notices.back(), c.Held ? TEditCancelNotice::KeyHeld : TEditCancelNotice::None);
    Cancel();
    Clock.AdvanceMs(10000);
    Frame->OnLeaveGrid = nullptr;
    delete Editor;
    Editor = nullptr;
  }
  Trace->SetTransform(false);
  SetEditCancelNotice(nullptr);
}

}  // namespace
