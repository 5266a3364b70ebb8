// The limit line and ripple limit editors over a trace of a real scan range (1 to 3 GHz).

#include <QApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QTest>
#include <memory>

#include "core/AppContext.h"
#include "core/Lang.h"
#include "tests/support/BareTraceChannel.h"
#include "tests/support/RawRangeFixture.h"
#include "tests/support/gui/GuiTest.h"
#include "tests/ui/editors/TraceTableHarness.h"
#include "traces/LimitLine.h"
#include "traces/RippleLimit.h"
#include "ui/LimitEdit.h"

namespace {

// Counts the key presses the application delivers.
class TKeyCounter : public QObject {
 public:
  int Presses = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::KeyPress) ++Presses;
    // False lets the event go on to its receiver, so counting does not change what the key does.
    return false;
  }
};

// Tests put segments or bands straight into the harness's trace, show an editor on it, act by
// mouse and keys, then read the trace back. In the grid, row 0 is the header and row n is segment
// or band n - 1, so three segments put the empty row at 4.
class LimitEditsTest : public TraceTableHarness {
 protected:
  // A test that showed just one editor leaves the other pointer null, and deleting null does
  // nothing.
  void ReleaseEditors() override {
    delete Limit;
    delete Ripple;
  }
  void ShowLimit() {
    Limit = new TLimitEdit(&Host);
    Limit->ShowTable(Trace);
    Show(*Limit);
  }
  void ShowRipple() {
    Ripple = new TRippleLimitEdit(&Host);
    Ripple->ShowTable(Trace);
    Show(*Ripple);
  }
  TLimitLine& Line() { return *Trace->LimitLine; }
  TRippleLimit& Bands() { return *Trace->RippleLimit; }
  std::vector<std::string> Row(int row) const {
    std::vector<std::string> out;
    for (int c = 0; c < Frame->Grid()->ColCount(); ++c) out.push_back(Cell(c, row));
    return out;
  }

  TLimitEdit* Limit = nullptr;
  TRippleLimitEdit* Ripple = nullptr;
};

TEST_F(LimitEditsTest, AnEmptyLimitLineShowsItsHeaderAndRowOneWhichAddsASegment) {
  ShowLimit();
  EXPECT_EQ(Row(0), (std::vector<std::string>{"", "Type", "Begin Stimulus", "End Stimulus", "Begin Response",
                                              "End Response"}));
  EXPECT_EQ(Row(1), (std::vector<std::string>{"1", "", "", "", "", ""}));
  EXPECT_EQ(Limit->sgLimit()->RowCount(), 2);
  // Row 1 has no segment behind it yet: the double-click appends segment 0 and opens the editor on
  // its Begin Stimulus.
  DoubleClick(2, 1);
  ASSERT_EQ(Line().Count(), 1);
  EXPECT_EQ(Line().GetType(0), TLimitType::Off);
  EXPECT_EQ(Line().GetStimulusBeg(0), 0);
  EXPECT_EQ(Line().GetResponseEnd(0), 0);
  EXPECT_EQ(EditText(), "0");
  Enter("1.5G");
  EXPECT_EQ(Line().GetStimulusBeg(0), 1.5e9);
  Limit->ShowTable(Trace);
  // Only the beginning was typed, yet the end must read 1.5 GHz too rather than stay below it.
  EXPECT_EQ(Row(1), (std::vector<std::string>{"1", "OFF", "1.5_GHz", "1.5_GHz", "0_dB", "0_dB"}));
  EXPECT_EQ(Row(2), (std::vector<std::string>{"2", "", "", "", "", ""}));
  SaveGrabForPeople(Limit->grab().toImage(), "LimitEdit");
}

TEST_F(LimitEditsTest, TheEmptyRowOfAFullerTableAppendsACopyOfTheLastSegment) {
  for (int i = 0; i < 3; ++i) {
    // With i - 1 naming the last segment, the new one lands at index i, which the setters below
    // rely on. For i = 0 the argument is -1, on an empty line.
    Line().InsertSegment(i - 1);
    Line().SetStimulusEnd(i, (i + 1) * 1e9);
    Line().SetResponseBeg(i, -i);
  }
  ShowLimit();
  // Row 4 is the empty one and column 4 is Begin Response, so the editor opens on the copied -2,
  // set above for i = 2.
  DoubleClick(4, 4);
  ASSERT_EQ(Line().Count(), 4);
  EXPECT_EQ(Line().GetStimulusEnd(3), 3e9);
  EXPECT_EQ(Line().GetResponseBeg(3), -2);
  EXPECT_EQ(EditText(), "-2");
  Enter("-0.5");
  EXPECT_EQ(Line().GetResponseBeg(3), -0.5);  // responses unrounded, sign kept
}

TEST_F(LimitEditsTest, TheTypeListOffersTheTranslatedTypesAndSetsTheChoice) {
  Line().InsertSegment(0);
  Line().SetType(0, TLimitType::Min);
  ShowLimit();
  DoubleClick(1, 1);
  TInplacedListBox* list = List();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->item(0)->text().toStdString(), " OFF  ");
  EXPECT_EQ(list->item(2)->text().toStdString(), " MAX  ");
  // List rows stand in the order OFF, MIN, MAX, so Min is preselected as row 1 and picking row 2
  // must store Max.
  EXPECT_EQ(list->currentRow(), 1);
  list->setCurrentRow(2);
  QTest::keyClick(list, Qt::Key_Return);
  Flush();
  EXPECT_EQ(Line().GetType(0), TLimitType::Max);
}

// The second click of a double-click on the type cell opens the list under the mouse; the
// window then routes that double-click's event and its release to the list, which must
// stay open for the operator's choice rather than take the current type and close.
TEST_F(LimitEditsTest, ADoubleClickOnTheTypeCellLeavesItsListOpenForAChoice) {
  Line().InsertSegment(0);
  Line().SetType(0, TLimitType::Min);
  ShowLimit();
  QWidget* cells = Frame->Grid()->viewport();
  // The first click of the pair selects the cell (coming from another); its second opens.
  Click(2, 1);
  Click(1, 1);
  ASSERT_EQ(List(), nullptr);
  // A bare press, so that the list can be caught between the press that opens it and the
  // double-click event that follows.
  QTest::mousePress(cells, Qt::LeftButton, {}, Centre(1, 1));
  TInplacedListBox* list = List();
  ASSERT_NE(list, nullptr);
  const QPoint at = list->viewport()->mapFrom(cells, Centre(1, 1));
  QMouseEvent doubleClick(QEvent::MouseButtonDblClick, at, list->viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(list->viewport(), &doubleClick);
  QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
  Flush();
  // Comparing pointers proves that the same list survived, not that one closed and another opened.
  ASSERT_EQ(List(), list);
  EXPECT_TRUE(list->isVisible());
  EXPECT_EQ(Line().GetType(0), TLimitType::Min);
  // A click of its own on the list chooses.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(2)).center());
  Flush();
  EXPECT_EQ(Line().GetType(0), TLimitType::Max);
  EXPECT_EQ(List(), nullptr);
}

TEST_F(LimitEditsTest, AFullRippleTableOpensNothingAndTheTypedKeyDiesOut) {
  // Fills the table to its limit of 12 bands; with the header and the empty row that makes the 14
  // grid rows checked below, the empty one being row 13.
  for (int i = 0; i < TRippleLimit::MaxInsertedBands; ++i) Bands().InsertBand(i - 1);
  ShowRipple();
  EXPECT_EQ(Ripple->sgLimit()->RowCount(), 14);
  Ripple->FocusGrid();
  Ripple->sgLimit()->FocusCell(2, 13, false);
  TKeyCounter counter;
  qApp->installEventFilter(&counter);
  Type('3');
  // Several rounds of the loop, because a key posted again would arrive only in a later one.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  qApp->removeEventFilter(&counter);
  EXPECT_EQ(counter.Presses, 1);  // the operator's own key and nothing after it
  EXPECT_EQ(Bands().Count(), 12);
  EXPECT_EQ(Ripple->OpenEditor(), nullptr);
  DoubleClick(3, 13);
  EXPECT_EQ(Ripple->OpenEditor(), nullptr);
  EXPECT_EQ(Bands().Count(), 12);
}

TEST_F(LimitEditsTest, AnEmptyRippleTableAddsAnOffBandAndKeepsRipplesPositive) {
  ShowRipple();
  EXPECT_EQ(Row(0), (std::vector<std::string>{"", "Type", "Begin Stimulus", "End Stimulus", "Ripple Limit"}));
  EXPECT_EQ(Row(1), (std::vector<std::string>{"1", "", "", "", ""}));
  DoubleClick(3, 1);
  ASSERT_EQ(Bands().Count(), 1);
  EXPECT_EQ(Bands().GetType(0), TRippleLimitType::Off);
  EXPECT_EQ(EditText(), "0");
  Cancel();
  DoubleClick(4, 1);
  Enter("-0.75");
  // The minus sign is dropped: a typed -0.75 is kept as 0.75.
  EXPECT_EQ(Bands().GetValue(0), 0.75);
  Ripple->ShowTable(Trace);
  EXPECT_EQ(Cell(4, 1), "0.75_dB");
  // Its type list: OFF and ON.
  DoubleClick(1, 1);
  ASSERT_NE(List(), nullptr);
  EXPECT_EQ(List()->count(), 2);
  List()->setCurrentRow(1);
  QTest::keyClick(List(), Qt::Key_Return);
  Flush();
  EXPECT_EQ(Bands().GetType(0), TRippleLimitType::On);
  SaveGrabForPeople(Ripple->grab().toImage(), "RippleLimitEdit");
}

TEST_F(LimitEditsTest, WithTheTransformOnStimuliAreTimesWithinTheTimeLimits) {
  Trace->SetTransform(true);
  ASSERT_EQ(Trace->AxisKind, AxisKind::Time);
  const double top = Trace->GetAxisMaxLimit();
  Line().InsertSegment(0);
  // The end starts at the very top of the time axis, so the Up key below has no room and must
  // leave it unchanged.
  Line().SetStimulusEnd(0, top);
  ShowLimit();
  EXPECT_EQ(Cell(2, 1).back(), 's');
  EXPECT_EQ(Cell(3, 1).back(), 's');
  EXPECT_EQ(Cell(2, 1), Str_Mult(Line().GetStimulusBeg(0)) + "s");
  DoubleClick(3, 1);
  ASSERT_NE(Edit(), nullptr);
  EXPECT_FALSE(Edit()->BigValue);  // "*" is micro, not mega, for a time
  QTest::keyClick(Edit(), Qt::Key_Up);
  EXPECT_EQ(Line().GetStimulusEnd(0), top);
  Cancel();
  Trace->SetTransform(false);
  Limit->ShowTable(Trace);
  DoubleClick(2, 1);
  ASSERT_NE(Edit(), nullptr);
  EXPECT_TRUE(Edit()->BigValue);
  Cancel();
}

TEST_F(LimitEditsTest, ThroughTheInterfaceAlone) {
  Line().InsertSegment(0);
  Line().InsertSegment(0);
  // Built by hand rather than by ShowLimit so that the handler is in place before the table is
  // filled; filling must not count as a selection.
  Limit = new TLimitEdit(&Host);
  ILimitEdit& face = *Limit;
  int selects = 0, rowAtEvent = -1;
  face.OnSelect = [&](ILimitEdit* sender) {
    ++selects;
    // Read from inside the handler: the new selection has to be in place before the event is
    // raised.
    rowAtEvent = sender->GetSelectedRow();
  };
  face.ShowTable(Trace);
  Show(*Limit);
  Click(4, 2);
  // Grid cell (4, 2) comes back as row 1, column 3: the interface counts from 0 without the header
  // row and the number column.
  EXPECT_EQ(face.GetSelectedRow(), 1);
  EXPECT_EQ(face.GetSelectedColumn(), 3);
  EXPECT_EQ(selects, 1);
  EXPECT_EQ(rowAtEvent, 1);

  Ripple = new TRippleLimitEdit(&Host);
  IRippleLimitEdit& ripple = *Ripple;
  int rippleSelects = 0;
  ripple.OnSelect = [&](IRippleLimitEdit*) { ++rippleSelects; };
  ripple.ShowTable(Trace);
  // Qt does not show a child added to a parent that is already visible, so it is shown explicitly.
  Ripple->show();
  Show(*Ripple);
  Click(2, 1);
  EXPECT_EQ(ripple.GetSelectedRow(), 0);  // the empty row of an empty table
  EXPECT_EQ(ripple.GetSelectedColumn(), 1);
  EXPECT_EQ(rippleSelects, 1);
  EXPECT_EQ(selects, 1);
}

TEST_F(LimitEditsTest, AnEditorWhoseRowVanishedChangesNothing) {
  Line().InsertSegment(0);
  Line().InsertSegment(0);
  ShowLimit();
  DoubleClick(4, 2);
  ASSERT_NE(Edit(), nullptr);
  // Removes the segment under the open editor. Neither the step nor the typed 5 may fall on
  // segment 0, the one that remains.
  Line().DeleteSegment(1);
  QTest::keyClick(Edit(), Qt::Key_Up);
  Enter("5");
  EXPECT_EQ(Line().Count(), 1);
  EXPECT_EQ(Line().GetResponseBeg(0), 0);
  // The active trace changed meanwhile.
  DoubleClick(4, 1);
  // The segment still exists here, but the editor no longer shows its trace, so the 6 must not be
  // written either.
  Limit->ShowTable(nullptr);
  Enter("6");
  EXPECT_EQ(Line().GetResponseBeg(0), 0);
}

}  // namespace
