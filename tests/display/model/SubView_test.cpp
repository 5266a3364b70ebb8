// The graph panel's layout, its value-to-pixel and pixel-to-value mappings, the drag
// values and the entry bookkeeping, on the 500 x 240 panel of the fixture.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "tests/display/model/SubViewFixture.h"

namespace {

TEST_F(SubViewTest, LayoutOfThreeEntriesWithTheScaleColumn) {
  EXPECT_EQ(Panel->LineHeight, 12);
  EXPECT_EQ(Panel->DigitWidth, 7);
  EXPECT_EQ(Panel->TitleRect, (TRect{0, 0, 500, 38}));
  EXPECT_EQ(Panel->ScaleRect, (TRect{0, 38, 50, 239}));
  EXPECT_EQ(Panel->LeftRefRect, (TRect{50, 38, 58, 239}));
  EXPECT_EQ(Panel->RightRefRect, (TRect{491, 38, 500, 239}));
  EXPECT_EQ(Panel->AxisRect, (TRect{58, 227, 491, 239}));
  EXPECT_EQ(Panel->PlotRect, (TRect{58, 44, 491, 227}));
}

TEST_F(SubViewTest, LayoutVariants) {
  Display->SetGraticuleStyle(0);
  Panel->LayoutRects(Canvas);
  EXPECT_EQ(Panel->ScaleRect, (TRect{0, 38, 0, 239}));
  EXPECT_EQ(Panel->PlotRect.Left, 8);

  Display->SetGraticuleStyle(1);
  Display->SetFrequencyLabel(false);
  Panel->LayoutRects(Canvas);
  EXPECT_EQ(Panel->AxisRect, (TRect{58, 233, 491, 239}));
  EXPECT_EQ(Panel->PlotRect.Bottom, 233);

  Display->SetFrequencyLabel(true);
  Channel->Range->SetFOMState(true);
  Panel->LayoutRects(Canvas);
  EXPECT_EQ(Panel->AxisRect.Top, 233);
}

TEST_F(SubViewTest, OnlySmithEntriesHaveNoScaleEntryNorColumn) {
  for (int i = 0; i < 3; ++i) Trace(i)->SetFormatType(TFormatType::SmithLog);
  Panel->ValidateEntries();
  EXPECT_EQ(Panel->ScaleEntry, -1);
  Panel->LayoutRects(Canvas);
  EXPECT_EQ(Panel->ScaleRect.Right, 0);
  EXPECT_EQ(Panel->AxisRect, (TRect{8, 233, 491, 239}));
}

TEST_F(SubViewTest, PanelSmallerThanItsMarginsGetsNormalizedRectangles) {
  Panel->Resize(10, 20);
  Panel->LayoutRects(Canvas);
  for (const TRect& r : {Panel->TitleRect, Panel->ScaleRect, Panel->LeftRefRect, Panel->RightRefRect, Panel->AxisRect,
                         Panel->PlotRect}) {
    EXPECT_GE(r.Right, r.Left);
    EXPECT_GE(r.Bottom, r.Top);
  }
}

TEST_F(SubViewTest, ValueToRow) {
  const TTrace* t = Trace(0);
  struct TCase {
    double Value;
    int Row;
    int Clamped;
  } cases[] = {{0, 135, 135}, {-7, 148, 148}, {23, 93, 93}, {60, 26, 44}, {-60, 244, 226}};
  for (const TCase& c : cases) {
    EXPECT_EQ(Panel->ValueToY(t, c.Value), c.Row) << c.Value;
    EXPECT_EQ(Panel->ValueToYClamped(t, c.Value), c.Clamped) << c.Value;
  }
  Trace(0)->SetRefPosition(0);
  EXPECT_EQ(Panel->ValueToY(t, 0), 226);
  Trace(0)->SetRefPosition(10);
  EXPECT_EQ(Panel->ValueToY(t, 0), 44);
}

TEST_F(SubViewTest, ValuesOffScaleSaturate) {
  const TTrace* t = Trace(0);
  constexpr double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(Panel->ValueToY(t, inf), -2147483647);
  EXPECT_EQ(Panel->ValueToY(t, -inf), 2147483647);
  EXPECT_EQ(Panel->ValueToY(t, 1e300), -2147483647);
  EXPECT_EQ(Panel->ValueToY(t, std::nan("")), 0);
  EXPECT_EQ(Panel->ValueToYClamped(t, std::nan("")), 44);
  // The smallest scale a format takes.
  Trace(0)->SetScaleDiv(1e-17);
  EXPECT_EQ(Panel->ValueToY(t, 1), -2147483647);
  EXPECT_EQ(Panel->ValueToX(t, inf), 2147483647);
  EXPECT_EQ(Panel->ValueToX(t, -1e300), -2147483647);
}

TEST_F(SubViewTest, ColumnsAndPixelsToStimulus) {
  const TTrace* t = Trace(0);
  EXPECT_EQ(Panel->ValueToX(t, 1e6), 58);
  EXPECT_EQ(Panel->ValueToX(t, 3e9), 490);
  EXPECT_DOUBLE_EQ(Panel->PixelToAxisValue(274, 0), 1.5005e9);
  EXPECT_DOUBLE_EQ(Panel->PixelToAxisValue(58, 0), 1e6);
  const double min = t->GetAxisMinLimit();
  // The start bound dragged from column 58 to screen x 1 reaches the minimum.
  Panel->DragStartX = 58;
  Panel->MouseX = 1 - Panel->ScreenX0;
  EXPECT_DOUBLE_EQ(Panel->PixelToAxisValue(58 + Panel->MouseX - 58, 0), min);
  EXPECT_DOUBLE_EQ(Panel->DragStartValue(), min);
  EXPECT_DOUBLE_EQ(min, 300e3);
}

TEST_F(SubViewTest, ScreenEdgeCases) {
  const TTrace* t = Trace(0);
  // A stop-bound drag from the last screen column: the axis maximum past the plot's edge.
  Panel->ScreenX0 = 1920 - 1 - 491;
  EXPECT_DOUBLE_EQ(Panel->PixelToAxisValue(492, 0), t->GetAxisMaxLimit());
  // A start-bound drag from the first screen column: den 0 gives the minimum.
  Panel->ScreenX0 = -57;
  EXPECT_DOUBLE_EQ(Panel->PixelToAxisValue(40, 0), t->GetAxisMinLimit());
  // A span drag from the first screen column but one leaves the span when dragged left.
  Panel->ScreenX0 = 1 - 300;
  Panel->DragStartX = 300;
  Panel->MouseX = 250;
  EXPECT_DOUBLE_EQ(Panel->DragSpanValue(), 3e9 - 1e6);
  // To the right screen edge the span widens to the whole range.
  Panel->ScreenX0 = 100;
  Panel->MouseX = 1920 - 100 - 1;
  EXPECT_NEAR(Panel->DragSpanValue(), t->GetAxisMaxLimit() - t->GetAxisMinLimit(), 1e6);
}

TEST_F(SubViewTest, LogarithmicColumnsToStimulus) {
  Channel->Range->SetSweepType(TSweepType::Log);
  ASSERT_EQ(Trace(0)->AxisKind, AxisKind::Log);
  // Column 274 is half way over the 432 columns: the geometric mean of the bounds.
  EXPECT_NEAR(Panel->PixelToAxisValue(274, 0), std::sqrt(1e6 * 3e9), 1);
  EXPECT_DOUBLE_EQ(Panel->PixelToAxisValue(490, 0), 3e9);
  EXPECT_EQ(Panel->ValueToX(Trace(0), std::sqrt(1e6 * 3e9)), 274);
}

TEST_F(SubViewTest, ZeroSpanAndNarrowStripsGiveTheStart) {
  Panel->AxisRect = {100, 227, 101, 239};
  EXPECT_DOUBLE_EQ(Panel->PixelToAxisValue(100, 0), 1e6);
  Panel->LayoutRects(Canvas);
  Channel->Range->SetStopFrequency(1e6);
  for (int x : {58, 200, 490}) EXPECT_DOUBLE_EQ(Panel->PixelToAxisValue(x, 0), 1e6);
}

TEST(RoundToPixelStep, LeadingOneTwoOrFive) {
  EXPECT_DOUBLE_EQ(RoundToPixelStep(25, 1234567), 1234560);
  EXPECT_DOUBLE_EQ(RoundToPixelStep(1234, 1000123456), 1000123000);
  EXPECT_DOUBLE_EQ(RoundToPixelStep(600, 12345), 12500);
  EXPECT_DOUBLE_EQ(RoundToPixelStep(0.0004, 1.23456), 1.23);
  EXPECT_DOUBLE_EQ(RoundToPixelStep(std::nan(""), 4.5678e-9), 4.57e-9);
}

TEST(GridStep, NiceStepsAndCenterDigits) {
  EXPECT_DOUBLE_EQ(NiceGridStep(7e6), 7.5e5);
  EXPECT_DOUBLE_EQ(NiceGridStep(1.3), 0.2);
  EXPECT_DOUBLE_EQ(NiceGridStep(250), 25);
  EXPECT_DOUBLE_EQ(NiceGridStep(3.6e9), 4e8);
  EXPECT_EQ(NiceGridStep(0), 0);
  EXPECT_EQ(NiceGridStep(-5), 0);
  EXPECT_EQ(NiceGridStep(std::numeric_limits<double>::infinity()), 0);
  EXPECT_EQ(CenterDigits(2.4e9, 1e4), 7);
  EXPECT_EQ(CenterDigits(1e9, 1e6), 5);
  EXPECT_EQ(CenterDigits(0, 1e6), 0);
  EXPECT_EQ(CenterDigits(1e9, 0), 0);
  EXPECT_EQ(CenterDigits(1e9, -1e6), 0);
  EXPECT_EQ(CenterDigits(std::nan(""), 1e6), 0);
}

TEST_F(SubViewTest, EntryBookkeeping) {
  EXPECT_EQ(Panel->ActiveEntry, 0);
  EXPECT_EQ(Panel->ScaleEntry, 0);
  // A Smith entry becomes active but does not take the scale.
  Trace(1)->SetFormatType(TFormatType::SmithLog);
  Panel->SetActiveEntry(1);
  EXPECT_EQ(Panel->ActiveEntry, 1);
  EXPECT_EQ(Panel->ScaleEntry, 0);
  Panel->SetActiveEntry(2);
  EXPECT_EQ(Panel->ScaleEntry, 2);
  // Refilled with fewer entries: out-of-range entries are mended.
  Panel->Traces.resize(2);
  Panel->ValidateEntries();
  EXPECT_EQ(Panel->ActiveEntry, 0);
  EXPECT_EQ(Panel->ScaleEntry, 0);
  Panel->ScaleEntry = 1;  // a Smith trace cannot scale
  Panel->ValidateEntries();
  EXPECT_EQ(Panel->ScaleEntry, 0);
  Panel->Traces.clear();
  Panel->ValidateEntries();
  EXPECT_EQ(Panel->ActiveEntry, -1);
  EXPECT_EQ(Panel->ScaleEntry, -1);
}

TEST_F(SubViewTest, EntryWalksVisitEachEntryOnceWrapping) {
  const auto walk = [&](bool after, int from) {
    std::vector<int> seen;
    int counter = 0;
    for (int e = after ? Panel->FirstEntryAfter(from, counter) : Panel->FirstEntryFrom(from, counter); e >= 0;
         e = Panel->NextEntry(e, counter))
      seen.push_back(e);
    return seen;
  };
  EXPECT_EQ(walk(false, 1), (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(walk(true, 1), (std::vector<int>{2, 0, 1}));
  EXPECT_EQ(walk(true, 2), (std::vector<int>{0, 1, 2}));
  Panel->Traces.clear();
  EXPECT_TRUE(walk(false, 0).empty());
}

TEST_F(SubViewTest, ClearAllHoverRepaintsOnlyWhenAFlagWasSet) {
  Panel->ClearAllHover();
  EXPECT_EQ(Owner.Repaints, 0);
  Panel->Traces[2].ItemHover[7] = true;
  Panel->ClearAllHover();
  EXPECT_EQ(Owner.Repaints, 1);
  EXPECT_FALSE(Panel->Traces[2].ItemHover[7]);
}

TEST_F(SubViewTest, TextWidthsCountCharactersAndTheUnderscore) {
  Panel->UnderscoreWidth = 3;
  EXPECT_EQ(Panel->TextWidthOf("Tr12"), 28);
  EXPECT_EQ(Panel->TextWidthOf("Гр1"), 21);
  EXPECT_EQ(Panel->TextWidthOf("1.000_k"), 6 * 7 + 3);
  std::string line = "Tr";
  int x = 14;
  EXPECT_EQ(Panel->AppendItem(line, " S21", x), 42);
  EXPECT_EQ(line, "Tr S21");
  // Flags: 2 right end at x, 1 centred; 8 bottom at y, 4 centred.
  TRecordingCanvas c(7, 12);
  Panel->DrawText(c, 100, 2 | 4, "abc", 50);
  Panel->DrawText(c, 100, 1 | 8, "abc", 50);
  Panel->DrawText(c, 100, 0, "abc", 50);
  const auto texts = c.RecordsOf(TCanvasOp::TextOut);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0].Rect.Left, 79);
  EXPECT_EQ(texts[0].Rect.Top, 44);
  EXPECT_EQ(texts[1].Rect.Left, 90);
  EXPECT_EQ(texts[1].Rect.Top, 38);
  EXPECT_EQ(texts[2].Rect.Left, 100);
}

TEST_F(SubViewTest, TrianglesAreSolid) {
  TRecordingCanvas c;
  c.Pen.Color = RGBColor(255, 0, 0);
  // Apex (50, 20) pointing right, columns 50 - i covering rows 20 - i .. 20 + i.
  Panel->DrawHTriangle(c, true, 50, 6, 20);
  Panel->DrawVTriangle(c, false, 100, 5, 20);
  for (int i = 0; i <= 6; ++i)
    for (int y = 20 - i; y <= 20 + i; ++y) EXPECT_TRUE(c.PixelAt(50 - i, y).has_value()) << i << "," << y;
  EXPECT_FALSE(c.PixelAt(51, 20).has_value());
  EXPECT_FALSE(c.PixelAt(50, 21).has_value());
  // Pointing up: row 20 + i covers the columns 100 - i .. 100 + i.
  for (int i = 0; i <= 5; ++i)
    for (int x = 100 - i; x <= 100 + i; ++x) EXPECT_TRUE(c.PixelAt(x, 20 + i).has_value()) << i << "," << x;
}

// The handles and the open triangle, pixel for pixel on the replay: every stroke ends
// one pixel short of its end point, so the T's bar reaches 5 pixels left of the staff and
// 4 right, and the triangle's outline closes because it returns to its first point.
TEST_F(SubViewTest, HandleAndOpenTriangleShapes) {
  using TPixels = std::set<std::pair<int, int>>;
  const auto column = [](TPixels& p, int x, int y0, int y1) {
    for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y) p.insert({x, y});
  };
  const auto row = [](TPixels& p, int y, int x0, int x1) {
    for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x) p.insert({x, y});
  };
  const auto diagonal = [](TPixels& p, int x, int y, int dx, int dy, int n) {
    for (int i = 0; i < n; ++i) p.insert({x + i * dx, y + i * dy});
  };
  struct TCase {
    const char* Name;
    std::function<void(TSubView&, TCanvas&)> Draw;
    TPixels Expected;
  };
  std::vector<TCase> cases;
  {  // A T at (20, 20): staff rows 11 to 20, bar on row 10 from 15 to 24.
    TPixels p;
    column(p, 20, 11, 20);
    row(p, 10, 15, 24);
    cases.push_back({"centre handle", [](TSubView& v, TCanvas& c) { v.DrawCenterHandle(c, 20, 20); }, p});
  }
  for (bool left : {true, false}) {
    // Staff, the pennant's top from the staff out 5 pixels, its slope back to row 15.
    const int d = left ? -1 : 1;
    TPixels p;
    column(p, 20, 11, 20);
    row(p, 10, 20, 20 + 5 * d);
    diagonal(p, 20 + 4 * d, 11, -d, 1, 4);
    cases.push_back({left ? "flag handle left" : "flag handle right",
                     [left](TSubView& v, TCanvas& c) { v.DrawFlagHandle(c, left, 20, 20); }, p});
  }
  for (bool up : {true, false}) {
    // Apex (20, 20), base 8 wide 4 rows away: two diagonals and the base row.
    const int d = up ? -1 : 1;
    TPixels p;
    diagonal(p, 20, 20, -1, d, 4);
    row(p, 20 + 4 * d, 16, 24);
    diagonal(p, 24, 20 + 4 * d, -1, -d, 4);
    cases.push_back({up ? "open triangle up" : "open triangle down",
                     [up](TSubView& v, TCanvas& c) { v.DrawOpenTriangle(c, up, 20, 4, 8, 20); }, p});
  }
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRecordingCanvas canvas;
    canvas.Pen = TPen{RGBColor(255, 255, 255), 1, TPenStyle::Solid};
    c.Draw(*Panel, canvas);
    const TBitmap picture = canvas.Replay(40, 40, RGBColor(0, 0, 0));
    TPixels inked;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x)
        if (picture.Pixel(x, y) != RGBColor(0, 0, 0)) inked.insert({x, y});
    EXPECT_EQ(inked, c.Expected);
  }
  // Height and base apart: a taller triangle keeps its base 2 x (b div 2) + 1 wide and
  // two edge pixels on each row between apex and base.
  TRecordingCanvas canvas;
  Panel->DrawOpenTriangle(canvas, true, 20, 6, 9, 30);
  for (int y = 25; y <= 29; ++y) {
    int n = 0;
    for (int x = 0; x < 40; ++x) n += canvas.PixelAt(x, y).has_value();
    EXPECT_EQ(n, 2) << y;
  }
  for (int x = 16; x <= 24; ++x) EXPECT_TRUE(canvas.PixelAt(x, 24).has_value()) << x;
  EXPECT_FALSE(canvas.PixelAt(15, 24).has_value());
  EXPECT_FALSE(canvas.PixelAt(25, 24).has_value());
  EXPECT_FALSE(canvas.PixelAt(20, 23).has_value());
  EXPECT_FALSE(canvas.PixelAt(20, 26).has_value());  // hollow
  EXPECT_TRUE(canvas.PixelAt(20, 30).has_value());
}

TEST_F(SubViewTest, ClippedPolylineFollowsTheBorderRows) {
  TRecordingCanvas c;
  Panel->DrawClippedPolyline(c, {{100, 20}, {110, 300}});
  const auto lines = c.RecordsOf(TCanvasOp::Line);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].Rect, (TRect{100, 44, 101, 44}));
  EXPECT_EQ(lines[1].Rect, (TRect{101, 44, 107, 226}));
  EXPECT_EQ(lines[2].Rect, (TRect{107, 226, 110, 226}));
  EXPECT_TRUE(c.RecordsOf(TCanvasOp::Polyline).empty());

  // Wholly above: one line along the top row from the first to the last column.
  c.Clear();
  Panel->DrawClippedPolyline(c, {{60, 0}, {70, 10}, {80, -5}, {490, 1}});
  ASSERT_EQ(c.Records().size(), 1u);
  EXPECT_EQ(c.Records()[0].Rect, (TRect{60, 44, 490, 44}));

  // Inside, leaving below and coming back: polyline, exit, run along the bottom, entry.
  c.Clear();
  Panel->DrawClippedPolyline(c, {{60, 100}, {70, 120}, {80, 400}, {90, 400}, {100, 100}, {110, 110}});
  const auto& log = c.Records();
  ASSERT_GE(log.size(), 5u);
  EXPECT_EQ(log[0].Op, TCanvasOp::Polyline);
  EXPECT_EQ(log[0].Points, (std::vector<TPoint>{{60, 100}, {70, 120}}));
  EXPECT_EQ(log[1].Rect, (TRect{70, 120, 74, 226}));  // 70 + 10 x 106 / 280, rounded
  EXPECT_EQ(log.back().Op, TCanvasOp::Polyline);
  EXPECT_EQ(log.back().Points, (std::vector<TPoint>{{100, 100}, {110, 110}}));

  // One point inside makes no polyline.
  c.Clear();
  Panel->DrawClippedPolyline(c, {{60, 100}});
  EXPECT_TRUE(c.Records().empty());
}

}  // namespace
