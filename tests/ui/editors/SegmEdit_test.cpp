// The segment table editor over a real range of the test model.

#include <climits>
#include <vector>

#include "core/AppContext.h"
#include "core/Lang.h"
#include "tests/support/RangeFixture.h"
#include "tests/support/gui/GuiTest.h"
#include "tests/ui/editors/EditorHarness.h"
#include "ui/SegmEdit.h"

namespace {

// Holds a range in segment sweep and one editor over it. Each test loads segments into the range,
// shows them, drives the grid and reads the range back. Columns 0 to 3 are the row number, start
// or centre, stop or span, and points; listed columns follow from 4 on.
class SegmEditTest : public EditorHarness {
 protected:
  void SetUp() override {
    EditorHarness::SetUp();
    InstallModel();
    TAppContext::Instance().Install(std::make_unique<TPowerModule>());
    Scanner = MakeOwned<TFakeScanner>();
    Range = CreateFObject<TPlainRange>(Scanner.get());
    TAppContext::Instance().Install(std::make_unique<TLang>())->UsesEnglish = 1;
    Range->SetSweepType(TSweepType::Segment);
    Editor = new TSegmEdit(&Host);
    Show(*Editor);
  }
  // Segments as (points, start, stop) in sweep order.
  void MakeTable(const std::vector<TSegmentBounds>& rows) {
    LoadSegmentTable(*Range, rows);
    Editor->ShowTable(Range);
  }
  std::vector<std::string> Header() const {
    std::vector<std::string> out;
    for (int c = 1; c < Editor->sgSegm()->ColCount(); ++c) out.push_back(Cell(c, 0));
    return out;
  }
  // A step of the cell's editor by a key, committed as the key is released.
  void Step(int col, int row, Qt::Key key) {
    // Leaves the editor open, so callers read the range first and cancel afterwards. A failed
    // ASSERT here leaves only this helper, not the calling test.
    DoubleClick(col, row);
    ASSERT_NE(Edit(), nullptr);
    QTest::keyClick(Edit(), key);
  }

  TOwned<TFakeScanner> Scanner;
  TPlainRange* Range = nullptr;
  TSegmEdit* Editor = nullptr;
};

TEST_F(SegmEditTest, ListedColumnsFollowTheFourFixedOnesInTheirOrder) {
  MakeTable({{11, 1e9, 2e9}});
  struct TCase {
    bool IFBW, Power, Delay, Centre;
    std::vector<std::string> Header;
  } cases[] = {
      {false, false, false, false, {"Start", "Stop", "Points"}},
      {false, false, true, false, {"Start", "Stop", "Points", "Delay"}},
      {false, true, true, false, {"Start", "Stop", "Points", "Power", "Delay"}},
      {true, true, true, true, {"Center", "Span", "Points", "IFBW", "Power", "Delay"}},
  };
  for (const TCase& c : cases) {
    // Every case sets all four flags, so nothing carries over from the one before; after the loop
    // the last case's layout, with centre and span, still stands.
    Range->SetListIFBW(c.IFBW);
    Range->SetListPower(c.Power);
    Range->SetListDelay(c.Delay);
    Range->SetSegmCenterPriority(c.Centre);
    Editor->ShowTable(Range);
    EXPECT_EQ(Header(), c.Header);
    EXPECT_EQ(Editor->sgSegm()->RowCount(), 2);
    for (int col = 4; col < Editor->sgSegm()->ColCount(); ++col) EXPECT_EQ(Editor->sgSegm()->ColWidths(col), 110);
  }
  EXPECT_EQ(Cell(0, 1), "1");
  // The segment from 1 to 2 GHz shown as centre and span: 1.5 GHz and 1 GHz.
  EXPECT_EQ(Cell(1, 1), "1.5_GHz");
  EXPECT_EQ(Cell(2, 1), "1_GHz");
  EXPECT_EQ(Cell(3, 1), "11");
  EXPECT_EQ(Cell(5, 1), Str_Mult(Range->GetSegmentPower(0)) + "dBm");
  EXPECT_EQ(Cell(6, 1), Str_Mult(Range->GetSegmentDelay(0)) + "s");
  EXPECT_EQ(Editor->lbPointsTotalName->text().toStdString(), "Total Points: ");
  EXPECT_EQ(Editor->lbPointsTotal->text().toStdString(), "11 ");
  SaveGrabForPeople(Editor->grab().toImage(), "SegmEdit");
  // Power and delay listed without IF bandwidth: column 4 edits the power.
  Range->SetListIFBW(false);
  Range->SetSegmCenterPriority(false);
  Editor->ShowTable(Range);
  Range->SetSegmentPower(0, -10.3);
  DoubleClick(4, 1);
  EXPECT_EQ(EditText(), StrMult13(Range->GetSegmentPower(0)));
  Cancel();
  // No range: the header and an empty grid.
  Editor->ShowTable(nullptr);
  EXPECT_EQ(Editor->sgSegm()->RowCount(), 2);
  EXPECT_EQ(Cell(0, 1), "");
  DoubleClick(1, 1);
  EXPECT_EQ(Edit(), nullptr);
}

TEST_F(SegmEditTest, PointsStepOntoMultiplesAndStayWithinTheSegmentsShare) {
  MakeTable({{23, 1e9, 2e9}, {5, 2e9, 3e9}});
  struct TCase {
    Qt::Key Key;
    int Expected;
  } cases[] = {{Qt::Key_PageUp, 30}, {Qt::Key_PageDown, 10}, {Qt::Key_Up, 24}, {Qt::Key_Down, 22}};
  // From 23 a page step gives 30 or 10, as if counted from 20, while Up and Down move by one. The
  // count is put back to 23 each time so that the cases do not build on each other.
  for (const TCase& c : cases) {
    Range->SetSegmentPoints(0, 23);
    Step(3, 1, c.Key);
    EXPECT_EQ(Range->GetSegmentPoints(0), c.Expected) << c.Key;
    Cancel();
  }
  const int most = Range->GetMaxSegmentPoints(0);
  Range->SetSegmentPoints(0, most);
  // At the maximum a step up must leave both the text and the stored count alone.
  Step(3, 1, Qt::Key_Up);
  EXPECT_EQ(EditText(), std::to_string(most));
  EXPECT_EQ(Range->GetSegmentPoints(0), most);
  Cancel();
  // A huge count saturates, then the range clamps.
  Range->SetSegmentPoints(0, 23);
  DoubleClick(3, 1);
  Enter("1e30");
  EXPECT_EQ(Range->GetSegmentPoints(0), most);
}

TEST_F(SegmEditTest, PowerDelayAndIFBWStepAsTheirColumnsSay) {
  MakeTable({{11, 1e9, 2e9}});
  Range->SetListIFBW(true);
  Range->SetListPower(true);
  Range->SetListDelay(true);
  Editor->ShowTable(Range);
  Range->SetSegmentPower(0, -10.3);
  Step(5, 1, Qt::Key_Up);
  // The result is not -9.3: the step of 1 lands on a whole value, here -9. The delay below
  // likewise goes from 0.23 ms to 0.3 ms rather than 0.33 ms.
  EXPECT_EQ(Range->GetSegmentPower(0), -9);
  Cancel();
  Range->SetSegmentDelay(0, 0.23e-3);
  Step(6, 1, Qt::Key_Up);
  EXPECT_NEAR(Range->GetSegmentDelay(0), 0.3e-3, 1e-15);
  Cancel();
  Range->SetSegmentIFBW(0, 1000);
  const double before = Range->GetSegmentIFBW(0);
  Step(4, 1, Qt::Key_Down);
  EXPECT_LT(Range->GetSegmentIFBW(0), before);
  Cancel();
  EXPECT_EQ(Editor->OptionalColumn(4).BigValue, true);
  EXPECT_EQ(Editor->OptionalColumn(5).BigValue, false);
  EXPECT_EQ(Editor->OptionalColumn(6).DelayedIncrement, false);
}

TEST_F(SegmEditTest, AStartStepStopsAtThePreviousSegmentsStop) {
  MakeTable({{11, 1e9, 2e9}, {11, 2.001e9, 3e9}});
  // The gap between the segments is 1 MHz; a page down from 2.001 GHz has to end at 2 GHz, not
  // overlap the first segment.
  Step(1, 2, Qt::Key_PageDown);
  EXPECT_EQ(Range->GetSegmentStart(1), 2e9);
  Cancel();
  // Spans step within the room between the neighbours.
  Range->SetSegmCenterPriority(true);
  Editor->ShowTable(Range);
  Step(2, 1, Qt::Key_Up);
  EXPECT_GT(Range->GetSegmentSpan(0), 1e9 - 1);
  // With the centre at 1.5 GHz, a stop of 2.001 GHz means a span of 1.002 GHz, the room there is
  // on that side.
  EXPECT_LE(Range->GetSegmentStop(0), 2.001e9);
  Cancel();
}

TEST_F(SegmEditTest, KeysAndSecondClicksOpenTheEditorOnTheRowItKeepsTo) {
  MakeTable({{11, 1e9, 2e9}, {21, 2e9, 3e9}});
  Editor->FocusGrid();
  // Grid row 2 is segment 1; the typed 5 replaces its 21 points instead of being added to them.
  Editor->sgSegm()->FocusCell(3, 2, false);
  Type('5');
  EXPECT_EQ(EditText(), "5");
  Commit();
  EXPECT_EQ(Range->GetSegmentPoints(1), 5);
  Editor->FocusGrid();
  // A first click on another cell only selects it; the second on the same cell opens the editor.
  Click(3, 1);
  EXPECT_EQ(Edit(), nullptr);
  Click(3, 1);
  ASSERT_NE(Edit(), nullptr);
  EXPECT_EQ(EditText(), "11");
  EXPECT_EQ(Editor->GetSelectedSegment(), 0);
  EXPECT_EQ(Editor->GetSelectedColumn(), 2);
  Cancel();
  // The segment goes while its editor is open: nothing is committed anywhere.
  Editor->sgSegm()->FocusCell(3, 2, false);
  DoubleClick(3, 2);
  ASSERT_NE(Edit(), nullptr);
  // Segment 0 is what remains, and its 11 points must survive the 7 typed for the deleted one.
  Range->DeleteSegment(1);
  Enter("7");
  EXPECT_EQ(Range->GetSegmentCount(), 1);
  EXPECT_EQ(Range->GetSegmentPoints(0), 11);
}

}  // namespace
