// What the graph panel finds under the mouse: the zones of the scale column, reference
// strips and axis strip, the title lines, and what the traces drew (markers, readouts,
// search and gate handles), which wins over the zones.

#include <gtest/gtest.h>

#include "tests/display/model/SubViewFixture.h"
#include "traces/Marker.h"

namespace {

// Probes the panel with single pixels and checks which hit state, cursor, trace and item it
// reports. The zone rectangles are written by hand, not taken from a paint, so the expected
// borders are plain pixel numbers. Each test adds the marker, handle or title rectangles it needs,
// then calls HitAt, which runs the hit test and returns the state. The other results stay on Panel
// and must be read before the next probe replaces them.
class SubViewHitTest : public SubViewTest {
 protected:
  // Neighbouring rectangles share an edge value, and the right or bottom edge is exclusive: column
  // 64 belongs to the plot, not to the left reference strip that ends there.
  void SetUp() override {
    SubViewTest::SetUp();
    Panel->TitleRect = {0, 0, 373, 28};
    Panel->ScaleRect = {0, 28, 56, 299};
    Panel->LeftRefRect = {56, 28, 64, 299};
    Panel->RightRefRect = {365, 28, 373, 299};
    Panel->PlotRect = {64, 28, 365, 299};
    Panel->AxisRect = {64, 299, 365, 311};
  }
  std::uint8_t HitAt(int x, int y) {
    Panel->HoverHitTest(x, y);
    return Panel->HitState;
  }
  TMarker* Marker(int trace, int i) { return Trace(trace)->Markers->Marker(i); }
};

TEST_F(SubViewHitTest, AxisStripZonesAndTheirCursors) {
  // Most points sit in pairs astride a zone border. Column 93 still answers 11 and 94 does not, so
  // the left zone ends 30 columns after 64, while the right one starts at 336, 29 columns before
  // 365. State 14 shows at 125 and 304, on both sides of the centre zone.
  struct TCase {
    int X;
    std::uint8_t State;
    TCursor Cursor;
  } cases[] = {{93, 11, crLeftBound}, {94, 0, crDefault},   {336, 12, crRightBound}, {335, 0, crDefault},
               {200, 13, crHCenter},  {199, 0, crDefault},  {125, 14, crHSpan},      {124, 0, crDefault},
               {304, 14, crHSpan},    {305, 0, crDefault},  {64, 11, crLeftBound},   {364, 12, crRightBound}};
  for (const TCase& c : cases) {
    EXPECT_EQ(HitAt(c.X, 305), c.State) << c.X;
    EXPECT_EQ(Panel->Cursor, c.Cursor) << c.X;
  }
  // The right edge is outside the strip.
  EXPECT_EQ(HitAt(365, 305), 0);
}

TEST_F(SubViewHitTest, ScaleColumnZones) {
  // The column runs from row 28 to 298. The top zone takes 30 rows (28 to 57), the bottom one 29
  // (270 to 298), and the reference zone fills the rows between.
  struct TCase {
    int Y;
    std::uint8_t State;
    TCursor Cursor;
  } cases[] = {{28, 6, crVScale}, {57, 6, crVScale}, {58, 7, crVReference}, {269, 7, crVReference},
               {270, 8, crVScale}, {298, 8, crVScale}};
  for (const TCase& c : cases) {
    EXPECT_EQ(HitAt(10, c.Y), c.State) << c.Y;
    EXPECT_EQ(Panel->Cursor, c.Cursor) << c.Y;
  }
}

TEST_F(SubViewHitTest, ReferenceStripAnswersWithin20RowsOfTheReferenceRow) {
  Trace(1)->SetRefPosition(9);
  const int y0 = Panel->ValueToY(Trace(0), 0);
  const int y1 = Panel->ValueToY(Trace(1), 0);
  // Each reference row answers over 41 rows, 20 on either side. The rows must be more than 41
  // apart, or y0 - 21 would fall in trace 1's band and not answer 0.
  ASSERT_GT(y0 - y1, 60);
  for (int x : {60, 370}) {
    EXPECT_EQ(HitAt(x, y0 + 20), 10) << x;
    EXPECT_EQ(Panel->HitTrace, 0);
    EXPECT_EQ(Panel->Cursor, crVPosition);
    EXPECT_EQ(HitAt(x, y0 - 20), 10) << x;
    EXPECT_EQ(HitAt(x, y0 + 21), 0) << x;
    EXPECT_EQ(HitAt(x, y0 - 21), 0) << x;
    EXPECT_EQ(HitAt(x, y1), 10) << x;
    EXPECT_EQ(Panel->HitTrace, 1);
  }
  // The scale entry's trace is tried first where two strips overlap.
  Trace(1)->SetRefPosition(5);
  Panel->ScaleEntry = 1;
  EXPECT_EQ(HitAt(60, y0), 10);
  EXPECT_EQ(Panel->HitTrace, 1);
}

TEST_F(SubViewHitTest, WhatTheTracesDrewWinsOverTheZonesFromTheActiveEntry) {
  // A marker of entries 1 and 2 at the same place in the axis strip's left bound zone.
  Channel->SetMarkersCoupled(false);
  for (int t : {1, 2}) {
    Marker(t, 3)->SetEnabled(true);
    Marker(t, 3)->AxisHandleRect() = {70, 300, 84, 310};
    Marker(t, 3)->SymbolRect() = {100, 100, 110, 110};
    Marker(t, 3)->ReadoutRect() = {200, 40, 300, 52};
    // Lies inside the readout rectangle, so column 230 is in both and must answer 2, while 210 is
    // in the readout alone and answers 1.
    Marker(t, 3)->StimulusRect() = {220, 40, 260, 52};
    Marker(t, 3)->TargetLineRect() = {64, 150, 365, 156};
  }
  Panel->ActiveEntry = 2;
  struct TCase {
    int X, Y;
    std::uint8_t State;
    TCursor Cursor;
  } cases[] = {{75, 305, 4, crSizeWE},  {105, 105, 3, crSizeWE}, {210, 45, 1, crHandPoint},
               {230, 45, 2, crHandPoint}, {150, 152, 0, crDefault}};
  for (const TCase& c : cases) {
    EXPECT_EQ(HitAt(c.X, c.Y), c.State) << c.X << "," << c.Y;
    EXPECT_EQ(Panel->Cursor, c.Cursor) << c.X << "," << c.Y;
    if (c.State != 0) {
      EXPECT_EQ(Panel->HitTrace, 2);
      EXPECT_EQ(Panel->HitItem, 3u);
    }
  }
  // The target line's rectangle was already set when this point answered 0 above; the rectangle
  // counts only once the flag is on.
  Marker(2, 3)->SetTargetLine(true);
  EXPECT_EQ(HitAt(150, 152), 5);
  EXPECT_EQ(Panel->Cursor, crSizeNS);

  // A disabled marker is not there; the next entry's is, wrapping from the last.
  Marker(2, 3)->SetEnabled(false);
  EXPECT_EQ(HitAt(75, 305), 4);
  EXPECT_EQ(Panel->HitTrace, 1);
  Marker(1, 3)->SetEnabled(false);
  // With both markers off, the same pixel falls through to the axis strip's left bound zone,
  // columns 64 to 93.
  EXPECT_EQ(HitAt(75, 305), 11);
}

TEST_F(SubViewHitTest, SearchGateAndReadoutBlocksAnswerOnlyWhileOn) {
  TMarkers& markers = *Trace(1)->Markers;
  markers.ReadoutRects[0] = {100, 60, 110, 70};
  markers.ReadoutRects[1] = {120, 60, 130, 70};
  markers.ReadoutRects[2] = {140, 60, 150, 70};
  markers.ReadoutRects[3] = {160, 60, 170, 70};
  markers.ReadoutRects[4] = {180, 60, 190, 70};
  markers.ReadoutRects[5] = {200, 60, 210, 70};
  Trace(1)->GateHandleRects = {TScreenRect{220, 60, 230, 70}, TScreenRect{240, 60, 250, 70},
                               TScreenRect{260, 60, 270, 70}};
  const int xs[] = {105, 125, 145, 165, 185, 205, 225, 245, 265};
  // The rectangles alone must not answer: every feature is still off, and this part of the plot
  // has no zone of its own.
  for (int x : xs) EXPECT_EQ(HitAt(x, 65), 0) << x;

  markers.SearchRange = true;
  markers.Statistics = true;
  markers.BandwidthSearch = true;
  markers.Flatness = true;
  markers.RFFilterStats = true;
  Trace(1)->Transform = true;
  // Transform alone does not bring up the gate handles; Gating must be on as well.
  EXPECT_EQ(HitAt(225, 65), 0) << "gating off";
  Trace(1)->Gating = true;
  const std::uint8_t states[] = {15, 16, 17, 17, 17, 17, 19, 20, 18};
  for (std::size_t i = 0; i < std::size(xs); ++i) {
    // Cleared before each probe so that a 1 left by the previous point cannot pass for a hit.
    Panel->HitTrace = 0;
    EXPECT_EQ(HitAt(xs[i], 65), states[i]) << xs[i];
    EXPECT_EQ(Panel->HitTrace, 1) << xs[i];
  }
}

TEST_F(SubViewHitTest, SmithPanelAnswersNoneOfTheRectangularZones) {
  // All three traces change format, so no rectangular one is left to supply the scale and
  // ScaleEntry becomes -1.
  for (int i = 0; i < 3; ++i) Trace(i)->SetFormatType(TFormatType::SmithLog);
  Panel->ValidateEntries();
  ASSERT_EQ(Panel->ScaleEntry, -1);
  TMarkers& markers = *Trace(0)->Markers;
  markers.SearchRange = true;
  markers.ReadoutRects[0] = {100, 60, 110, 70};
  // Search range and gating are switched on so that the zeros below come from the format, not from
  // features that are off.
  Trace(0)->Transform = Trace(0)->Gating = true;
  Trace(0)->GateHandleRects[0] = {120, 60, 130, 70};
  const int points[][2] = {{10, 40},  {10, 150}, {10, 290}, {60, 150}, {370, 150}, {70, 305},
                           {340, 305}, {210, 305}, {130, 305}, {105, 65}, {125, 65}};
  for (const auto& p : points) EXPECT_EQ(HitAt(p[0], p[1]), 0) << p[0] << "," << p[1];
}

TEST_F(SubViewHitTest, TitleHoverFlagsFollowTheItemAndClearOnLeaving) {
  Panel->TitleRect = {0, 0, 373, 28};  // three rows of 9
  Panel->Traces[1].ItemLeft = {0, 40, 90, 140, 0, 200, 0, 0};
  Panel->Traces[1].ItemRight = {35, 85, 135, 190, 0, 230, 0, 0};
  // A flag left on another entry, which moving onto entry 1 must clear.
  Panel->Traces[0].ItemHover[0] = true;
  const int repaints = Owner.Repaints;
  // Rows are 28 / 3 = 9 pixels high, so y = 12 is in row 1, and x = 100 lies between 90 and 135,
  // the edges of item 2.
  EXPECT_EQ(HitAt(100, 12), 9);
  EXPECT_EQ(Panel->Cursor, crHandPoint);
  EXPECT_EQ(Panel->HitTrace, 1);
  EXPECT_GT(Owner.Repaints, repaints);
  const std::array<bool, 8> item2{false, false, true, false, false, false, false, false};
  EXPECT_EQ(Panel->Traces[1].ItemHover, item2);
  EXPECT_EQ(Panel->Traces[0].ItemHover, (std::array<bool, 8>{}));
  // Edges are strict.
  HitAt(90, 12);
  EXPECT_EQ(Panel->Traces[1].ItemHover, (std::array<bool, 8>{}));
  // Hovers the item again so that leaving for the plot has a flag to clear.
  HitAt(100, 12);
  HitAt(100, 150);
  EXPECT_EQ(Panel->HitState, 0);
  EXPECT_EQ(Panel->Traces[1].ItemHover, (std::array<bool, 8>{}));
  // No title hit without an active entry.
  Panel->ActiveEntry = -1;
  EXPECT_NE(HitAt(100, 12), 9);
}

TEST_F(SubViewHitTest, TitleHoverAfterTheListGrewBeforeThePaint) {
  // The title height still fits the painted entries while the list is longer. For 1 and 13 it is
  // 10 pixels, and 10 / 13 is a row height of 0 in whole numbers. For 2 and 12 it is 20 / 12 = 1,
  // so y = 19 would give row 19 of 12. The reported entry must stay inside the list in both.
  struct TCase {
    int PaintedEntries;
    int Entries;
    int Y;
  } cases[] = {{1, 13, 0}, {1, 13, 9}, {2, 12, 19}, {2, 12, 10}};
  for (const TCase& c : cases) {
    Panel->TitleRect = {0, 0, 373, c.PaintedEntries * 10};
    // Cuts the list back to three entries, so each case grows it afresh; the added entries reuse
    // the three traces in turn.
    Panel->Traces.resize(3);
    while (Panel->EntryCount() < c.Entries) Panel->AddTrace(Trace(Panel->EntryCount() % 3));
    Panel->Traces.back().ItemRight.fill(400);
    EXPECT_EQ(HitAt(100, c.Y), 9);
    EXPECT_GE(Panel->HitTrace, 0);
    EXPECT_LT(Panel->HitTrace, c.Entries);
  }
}

// State 20 is the last with a cursor of its own; 255 is the largest value the 8-bit state can
// hold.
TEST(HitStateCursor, StatesPastTheTableShowTheDefault) {
  EXPECT_EQ(HitStateCursor(20), crSizeWE);
  EXPECT_EQ(HitStateCursor(21), crDefault);
  EXPECT_EQ(HitStateCursor(255), crDefault);
}

}  // namespace
