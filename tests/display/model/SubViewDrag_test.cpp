// Drags on the graph panel: each zone's value moves through the trace and marker setters
// while the button is down, the stimulus bounds and readout blocks on release.

#include <gtest/gtest.h>

#include <cmath>

#include "core/NumberText.h"
#include "tests/display/model/SubViewFixture.h"
#include "traces/Format.h"
#include "traces/Marker.h"

namespace {

// Drives the panel's mouse handlers directly over zones of known size, so that each expected value
// can be worked out from pixels. HitState tells which zone a press has grabbed.
class SubViewDragTest : public SubViewTest {
 protected:
  // The rectangles are set after the base set-up and hold as long as a test does not paint.
  // Handles that belong to markers or traces are placed by the tests that grab them.
  void SetUp() override {
    SubViewTest::SetUp();
    Panel->TitleRect = {0, 0, 349, 28};
    Panel->ScaleRect = {0, 28, 56, 280};
    Panel->LeftRefRect = {56, 28, 64, 280};
    Panel->RightRefRect = {349, 28, 357, 280};
    Panel->PlotRect = {64, 28, 349, 280};  // 285 x 252
    Panel->AxisRect = {64, 280, 349, 292};
  }
  // Press at the start, move one pixel at a time to the end, no release.
  void DragBy(int x, int y, int dx, int dy) {
    // The button stays down, so a test can look at the state in mid-drag and must release before
    // its next press. The longer side sets the number of steps and the shorter one is cut to whole
    // pixels: for (30, 40) the first of 40 moves goes to (0, 1) from the start, and the last lands
    // exactly on (30, 40).
    Panel->MouseDown(true, x, y);
    const int steps = std::max(std::abs(dx), std::abs(dy));
    for (int i = 1; i <= steps; ++i) Panel->MouseMove(x + dx * i / steps, y + dy * i / steps);
  }
  const TFormat& Format(int t) { return Trace(t)->GetCurrentFormat(); }
  TMarker* Marker(int trace, int i) { return Trace(trace)->Markers->Marker(i); }
};

TEST_F(SubViewDragTest, ScaleZonesStepThroughTheSeries) {
  // Dragging away from the middle enlarges the division, dragging towards it shrinks it, and each
  // drag carries on from the value the last one left. The series here is 10, 12.5, 15, 20: seven
  // pixels go two steps from 10 to 15, three pixels one step back to 12.5, then six pixels two
  // steps to 20.
  DragBy(10, 270, 0, 7);  // bottom zone down
  EXPECT_EQ(Panel->HitState, 8);
  EXPECT_DOUBLE_EQ(Format(0).ScaleDiv, 15);
  Panel->MouseUp(10, 277);
  DragBy(10, 270, 0, -3);  // bottom zone up
  EXPECT_DOUBLE_EQ(Format(0).ScaleDiv, 12.5);
  Panel->MouseUp(10, 267);
  DragBy(10, 40, 0, -6);  // top zone up
  EXPECT_EQ(Panel->HitState, 6);
  EXPECT_DOUBLE_EQ(Format(0).ScaleDiv, 20);
  Panel->MouseUp(10, 34);
  DragBy(10, 40, 0, 3);  // top zone down
  EXPECT_DOUBLE_EQ(Format(0).ScaleDiv, 15);
}

TEST_F(SubViewDragTest, ReferenceValueMovesOneScaleDivisionPerDivisionDragged) {
  Trace(0)->SetScaleDiv(10);
  Trace(0)->SetRefValue(1.23456);
  // Only whole divisions count: 60 / 25 gives two, so 1.23456 + 2 * 10 = 21.23456, kept as 21.23.
  // The 26 rows upwards then make one division and take 10 off the rounded value.
  DragBy(10, 150, 0, 60);  // 25 rows a division
  EXPECT_EQ(Panel->HitState, 7);
  EXPECT_DOUBLE_EQ(Format(0).ReferenceValue, 21.23);
  Panel->MouseUp(10, 210);
  DragBy(10, 150, 0, -26);
  EXPECT_DOUBLE_EQ(Format(0).ReferenceValue, 11.23);
}

TEST_F(SubViewDragTest, ReferencePositionClampsAtTheEnds) {
  // A division is 25.2 rows high, so 26 rows are just over one. Seven of them downwards run past
  // position 0, and twelve upwards run past 10 even from the bottom.
  const int y0 = Panel->ValueToY(Trace(0), 0);
  DragBy(60, y0, 0, 26 * 7);
  EXPECT_EQ(Panel->HitState, 10);
  EXPECT_EQ(Format(0).ReferencePosition, 0);
  Panel->MouseUp(60, y0 + 26 * 7);
  // The row is asked for again because the first drag has moved the reference line away from y0.
  DragBy(60, Panel->ValueToY(Trace(0), 0), 0, -26 * 12);
  EXPECT_EQ(Format(0).ReferencePosition, 10);
}

TEST_F(SubViewDragTest, TargetLineFollowsTheRow) {
  Marker(0, 0)->SetEnabled(true);
  Marker(0, 0)->SetTargetLine(true);
  Marker(0, 0)->TargetLineRect() = {64, 100, 349, 106};
  // The plot covers ten divisions of 10, from 50 at the top to -50 at the bottom; a quarter of the
  // way down is 50 - 25 = 25.
  DragBy(150, 103, 0, 28 + 63 - 103);  // a quarter of 252 below the top
  EXPECT_EQ(Panel->HitState, 5);
  EXPECT_DOUBLE_EQ(Marker(0, 0)->TargetValue, 25);
}

TEST_F(SubViewDragTest, MarkerFollowsTheAxisFractionClamped) {
  Marker(0, 2)->SetEnabled(true);
  Marker(0, 2)->SymbolRect() = {100, 100, 110, 110};
  // Ends 57 pixels into a plot 285 wide, and 57 / 285 = 0.2. The press alone already has to make
  // this marker the active one of its trace.
  DragBy(105, 105, 64 + 57 - 105, 0);
  EXPECT_EQ(Panel->HitState, 3);
  EXPECT_EQ(Trace(0)->Markers->ActiveMarkerIndex, 2);
  EXPECT_DOUBLE_EQ(Marker(0, 2)->Position, 0.2);
  // Left of the plot's edge at 64 the fraction would be negative, so it is held at 0.
  Panel->MouseMove(20, 105);
  EXPECT_DOUBLE_EQ(Marker(0, 2)->Position, 0);
}

TEST_F(SubViewDragTest, SearchBoundsStayWithinTheAxis) {
  TMarkers& markers = *Trace(0)->Markers;
  markers.SetSearchRange(true);
  // Entry 1 is the handle of the upper bound, entry 0 that of the lower. Both drags end far
  // outside the plot, at x = 603 and x = -197, so the bounds must stop at the axis ends, rounded
  // to five digits.
  markers.ReadoutRects[1] = {200, 270, 206, 280};
  DragBy(203, 275, 400, 0);
  EXPECT_EQ(Panel->HitState, 16);
  EXPECT_DOUBLE_EQ(markers.SearchMax, RoundToDigits(5, Trace(0)->AxisFractionToValue(1)));
  Panel->MouseUp(603, 275);
  markers.ReadoutRects[0] = {100, 270, 106, 280};
  DragBy(103, 275, -300, 0);
  EXPECT_EQ(Panel->HitState, 15);
  EXPECT_DOUBLE_EQ(markers.SearchMin, RoundToDigits(5, Trace(0)->AxisFractionToValue(0)));
}

TEST_F(SubViewDragTest, GateHandlesSetSpanAndCenter) {
  TTrace* t = Trace(0);
  t->SetTransform(true);
  t->SetGating(true);
  t->SetGatingStart(-2e-9);
  t->SetGatingStop(4e-9);
  t->GateHandleRects = {TScreenRect{100, 270, 106, 280}, TScreenRect{300, 270, 306, 280},
                        TScreenRect{200, 270, 206, 280}};
  // Read before the drag, since the expected span is twice the distance from this centre to the
  // value under the cursor.
  const double center = t->GetGatingCenter();
  DragBy(103, 275, -10, 0);
  EXPECT_EQ(Panel->HitState, 19);
  // The cursor ends at x = 93, which is 29 of 285 pixels into the plot.
  const double v = t->AxisFractionToValue((93.0 - 64) / 285);
  EXPECT_NEAR(t->GatingStop - t->GatingStart, RoundToDigits(5, 2 * (center - v)), 1e-15);
  Panel->MouseUp(93, 275);
  DragBy(203, 275, 5, 0);
  EXPECT_EQ(Panel->HitState, 18);
  EXPECT_NEAR(t->GetGatingCenter(), RoundToDigits(5, t->AxisFractionToValue((208.0 - 64) / 285)), 1e-15);
}

TEST_F(SubViewDragTest, StimulusBoundIsSetOnReleaseWithTheDragValue) {
  const double start = Trace(0)->AxisStart;
  DragBy(70, 285, 40, 0);
  EXPECT_EQ(Panel->HitState, 11);
  EXPECT_EQ(Trace(0)->AxisStart, start);
  // Taken while the button is still down: the drag only holds this value as pending, and the axis
  // start takes it over on release.
  const double value = Panel->DragStartValue();
  EXPECT_NE(value, start);
  Panel->MouseUp(110, 285);
  EXPECT_DOUBLE_EQ(Trace(0)->AxisStart, value);
  EXPECT_FALSE(Panel->ButtonDown);
}

TEST_F(SubViewDragTest, ReadoutBlockMovesOnReleaseOnTheTraceTheAlignmentNames) {
  // The expected moves fit a travel of 100 by 200 pixels, the plot less 185 across and 20 down: 30
  // / 100 takes 0.2 to 0.5, and 40 / 200 takes 0.1 to 0.3.
  Panel->PlotRect = {64, 28, 349, 248};  // 285 x 220
  struct TCase {
    bool ActiveOnly;
    TMarkerAlign Align;
    // Index of the trace whose stored position changes. The block grabbed belongs to trace 1 every
    // time; only with alignment on and all traces' markers shown does the move go to trace 0.
    int Moved;
  } cases[] = {{true, TMarkerAlign::Vert, 1}, {false, TMarkerAlign::None, 1}, {false, TMarkerAlign::Vert, 0}};
  Channel->SetMarkersCoupled(false);
  Marker(1, 0)->SetEnabled(true);
  Marker(1, 0)->ReadoutRect() = {100, 40, 200, 52};
  for (const TCase& c : cases) {
    Channel->SetMarkerActiveOnly(c.ActiveOnly);
    Channel->SetMarkerAlign(c.Align);
    // Both traces start afresh in each case, because the case before has moved one of them.
    for (int t : {0, 1}) {
      Trace(t)->SetMarkerXPos(0.2);
      Trace(t)->SetMarkerYPos(0.1);
    }
    Trace(0)->Activate();
    // Starts from the other entry, so the check after the drag proves that the press made entry 1
    // active.
    Panel->ActiveEntry = 0;
    DragBy(150, 45, 30, 40);
    EXPECT_EQ(Panel->HitState, 1);
    EXPECT_EQ(Panel->ActiveEntry, 1);
    Panel->MouseUp(180, 85);
    EXPECT_DOUBLE_EQ(Trace(c.Moved)->MarkerXPos, 0.5);
    EXPECT_DOUBLE_EQ(Trace(c.Moved)->MarkerYPos, 0.3);
    EXPECT_DOUBLE_EQ(Trace(1 - c.Moved)->MarkerXPos, 0.2);
  }
}

TEST_F(SubViewDragTest, BadInputChangesNothing) {
  // A release without a press, a right button.
  Panel->MouseUp(150, 150);
  // The press falls on the bottom scale zone, where a left-button drag would change the division;
  // the move of 20 rows after it must leave the scale at 10.
  Panel->MouseDown(false, 10, 270);
  EXPECT_FALSE(Panel->ButtonDown);
  Panel->MouseMove(10, 290);
  EXPECT_DOUBLE_EQ(Format(0).ScaleDiv, 10);
  // A readout drag on a plot smaller than the readout's margins.
  Channel->SetMarkersCoupled(false);
  Marker(0, 0)->SetEnabled(true);
  Marker(0, 0)->ReadoutRect() = {100, 40, 200, 52};
  // 150 by 15 pixels, less than the margins of 185 and 20, so no travel is left to turn the drag
  // into a fraction.
  Panel->PlotRect = {64, 28, 214, 43};
  Trace(0)->SetMarkerXPos(0.2);
  DragBy(150, 45, 30, 40);
  Panel->MouseUp(180, 85);
  EXPECT_DOUBLE_EQ(Trace(0)->MarkerXPos, 0.2);
  // Zero-sized strips.
  Panel->PlotRect = Panel->AxisRect = {64, 28, 64, 28};
  // Lies over the press point, so a handle is there to grab although the plot has neither width
  // nor height to divide by.
  Marker(0, 0)->AxisHandleRect() = {60, 20, 70, 30};
  DragBy(64, 28, 50, 50);
  Panel->MouseUp(114, 78);
  // Entries gone while the button is down.
  Panel->PlotRect = {64, 28, 349, 248};
  Panel->MouseDown(true, 150, 45);
  // The press landed on the readout block, so a drag may be under way when its entry goes; the
  // move and the release must cope with an empty list.
  Panel->Traces.clear();
  Panel->ValidateEntries();
  Panel->MouseMove(170, 60);
  Panel->MouseUp(170, 60);
  EXPECT_DOUBLE_EQ(Trace(0)->MarkerXPos, 0.2);
  EXPECT_DOUBLE_EQ(Format(0).ScaleDiv, 10);
}

TEST_F(SubViewDragTest, DoubleClickMaximisesOnlyOnNothingGrabbable) {
  int calls = 0;
  Panel->OnCycleMaximize = [&] { ++calls; };
  Panel->MouseDown(true, 150, 150);
  Panel->MouseUp(150, 150);
  // A double click brings no coordinates and is judged by the press before it. The second round
  // repeats the same point with a marker symbol over it, so the count must stay at 1.
  Panel->DblClick();
  EXPECT_EQ(calls, 1);
  Marker(0, 0)->SetEnabled(true);
  Marker(0, 0)->SymbolRect() = {145, 145, 155, 155};
  Panel->MouseDown(true, 150, 150);
  Panel->MouseUp(150, 150);
  Panel->DblClick();
  EXPECT_EQ(calls, 1);
}

}  // namespace

namespace {

TEST_F(SubViewDragTest, DragHintShowsTheValueOfTheReleaseOnlyWhileABoundIsDragged) {
  Panel->Paint(Canvas);
  // Set again after painting, because the press point and the drag value rely on these exact
  // rectangles.
  Panel->TitleRect = {0, 0, 349, 28};
  Panel->ScaleRect = {0, 28, 56, 280};
  Panel->PlotRect = {64, 28, 349, 280};
  Panel->AxisRect = {64, 280, 349, 292};
  DragBy(70, 285, 40, 0);
  ASSERT_EQ(Panel->HitState, 11);
  const std::string text =
      FormatWithPrefix(false, false, true, Panel->DragStartValue());
  // Drops what the full paint recorded, so the one text and one frame counted below can come only
  // from the hint.
  Canvas.Clear();
  Panel->DrawDragHint(Canvas);
  const auto texts = Canvas.RecordsOf(TCanvasOp::TextOut);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].Text, text);
  // 12 pixels right of the cursor, which the drag left at 70 + 40 = 110.
  EXPECT_EQ(texts[0].Rect.Left, 122);
  EXPECT_EQ(Canvas.RecordsOf(TCanvasOp::FrameRect).size(), 1u);
  Panel->MouseUp(110, 285);

  Marker(0, 0)->SetEnabled(true);
  Marker(0, 0)->SymbolRect() = {100, 100, 110, 110};
  // A marker drag changes its value as it goes and leaves nothing pending for the release, so no
  // hint is drawn even with the button down.
  DragBy(105, 105, 10, 0);
  Canvas.Clear();
  Panel->DrawDragHint(Canvas);
  EXPECT_TRUE(Canvas.RecordsOf(TCanvasOp::TextOut).empty());
}

}  // namespace
