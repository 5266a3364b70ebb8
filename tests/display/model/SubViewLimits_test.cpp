// Limit lines, ripple bands, failed points, the test status with its fail sign and the
// time per point, on the recording canvas (PlotRect 58, 44, 491, 227).

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/ranges/ScanRange.h"
#include "engine/sweep/ServiceSettings.h"
#include "tests/display/model/SubViewFixture.h"
#include "traces/Format.h"
#include "traces/Trace.h"

namespace {

constexpr TColor Red = RGBColor(255, 0, 0);
constexpr TColor Silver = RGBColor(192, 192, 192);
constexpr TColor Yellow = RGBColor(255, 255, 0);

// The 30-point bold font measures 20 x 40 pixels a character.
class TSignCanvas : public TFixedPitchCanvas {
 public:
  TSize TextExtent(std::string_view text) override {
    // Only the sign's font matches, so the other text keeps the fixed pitch and the layout does
    // not move. "FAIL" measures 80 x 40 here.
    if (Font.Bold && Font.Height == 40) return {20 * CharacterCount(text), 40};
    return TFixedPitchCanvas::TextExtent(text);
  }
};

// Paints the panel and reads the result back from the canvas records. The helpers tell the parts
// of the drawing apart by shape and colour alone: short vertical lines are hatch ticks, red fills
// are failed points.
class SubViewLimitsTest : public SubViewTest {
 protected:
  void SetUp() override {
    SubViewTest::SetUp();
    N = Channel->Range->GetScanPointCount();
    for (int i = 0; i < 3; ++i) {
      // A flat curve at -5, half a division below the reference, so the expected row of a failed
      // point is the same at whichever index it lies.
      Trace(i)->DisplayData.assign(static_cast<std::size_t>(N), TComplex(-5.0));
    }
  }
  void Repaint(TCanvas& canvas) {
    Panel->InvalidateGraticule();
    Panel->Paint(canvas);
  }
  void Repaint() {
    // The canvas keeps adding records, so without this the helpers would also count the previous
    // paint. The overload taking a canvas does not clear it; its callers do that themselves.
    Canvas.Clear();
    Repaint(Canvas);
  }
  // Vertical lines of at most 7 rows: the hatch ticks, as (x, from row, to row).
  std::vector<TRect> Ticks() const {
    std::vector<TRect> ticks;
    for (const TCanvasRecord& r : Canvas.RecordsOf(TCanvasOp::Line))
      if (r.Rect.Left == r.Rect.Right && std::abs(r.Rect.Bottom - r.Rect.Top) <= 7) ticks.push_back(r.Rect);
    return ticks;
  }
  std::vector<int> TickColumns() const {
    std::vector<int> xs;
    for (const TRect& t : Ticks()) xs.push_back(t.Left);
    // Sorted so that the comparison does not depend on the order in which the ticks were drawn.
    std::sort(xs.begin(), xs.end());
    return xs;
  }
  std::vector<TRect> RedSquares() const {
    std::vector<TRect> squares;
    for (const TCanvasRecord& r : Canvas.RecordsOf(TCanvasOp::FillRect))
      if (r.Brush.Color == Red) squares.push_back(r.Rect);
    return squares;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const TCanvasRecord& r : Canvas.RecordsOf(TCanvasOp::TextOut)) texts.push_back(r.Text);
    return texts;
  }
  // A limit line's or a ripple limit's failed points, as its test leaves them.
  template <class TLimit>
  void Fail(TLimit& limit, std::initializer_list<int> points) {
    // Replaces the earlier list, then updates the verdict from the new one. An empty list
    // therefore makes a pass.
    limit.ClearFailPoints();
    for (const int p : points) limit.AddFailPoint(p);
    limit.UpdateFail();
  }
  int N = 0;
};

TEST_F(SubViewLimitsTest, HatchTicks) {
  struct TCase {
    TRect Segment;
    bool Up;
    std::vector<int> Columns;
  };
  // Ticks stand on both ends with equal steps of at least 7 between. 28 pixels give four steps of
  // 7; 20 pixels have room for only two, which become 10 each. The third segment falls 40 rows
  // over 10 columns, about 76 degrees, and gets none.
  const TCase cases[] = {
      {{100, 100, 128, 100}, true, {100, 107, 114, 121, 128}},
      {{100, 100, 120, 100}, false, {100, 110, 120}},  // both ends and one in the middle
      {{100, 60, 110, 100}, true, {}},                 // steeper than 72 degrees
      {{100, 60, 100, 120}, true, {}},                 // vertical
  };
  for (const TCase& c : cases) {
    Canvas.Clear();
    // The argument order is first column, first row, direction, second row, second column: the
    // second point comes row first.
    Panel->DrawHatchedSegment(Canvas, c.Segment.Left, c.Segment.Top, c.Up, c.Segment.Bottom, c.Segment.Right);
    EXPECT_EQ(TickColumns(), c.Columns) << c.Segment.Left << "," << c.Segment.Top;
    // The sign carries the direction: rows grow downwards, so an upward tick ends 7 rows above its
    // start.
    for (const TRect& t : Ticks()) EXPECT_EQ(t.Bottom - t.Top, c.Up ? -7 : 7);
  }
  Canvas.Clear();
  // 30 rows over 10 columns is about 71.6 degrees, so this segment still gets ticks.
  Panel->DrawHatchedSegment(Canvas, 100, 60, true, 90, 110);  // just under 72 degrees
  EXPECT_FALSE(Ticks().empty());
}

TEST_F(SubViewLimitsTest, OffScaleSegmentsRunAlongTheBorderWithClampedTicks) {
  const int T = Panel->PlotRect.Top, B = Panel->PlotRect.Bottom;
  // Both ends lie 4 rows above the plot. A downward tick from there would run from T - 4 to T + 3,
  // and only the part from T on is left.
  Panel->DrawHatchedSegment(Canvas, 100, T - 4, false, T - 4, 200);
  ASSERT_FALSE(Ticks().empty());
  for (const TRect& t : Ticks()) {
    EXPECT_EQ(t.Top, T);
    EXPECT_EQ(t.Bottom, T + 3);
  }
  // Rows saturated at the int limits: billions of pixels long, yet only the ticks near
  // the plot are worked out, all inside it.
  Canvas.Clear();
  // The row difference does not fit an int. The slope is 2, about 63 degrees, so steepness does
  // not rule the ticks out.
  Panel->DrawHatchedSegment(Canvas, 0, INT_MAX, true, -INT_MAX, INT_MAX);
  // At one tick every 7 columns the whole length would take some 300 million records.
  EXPECT_LT(Canvas.Records().size(), 1000u);
  for (const TRect& t : Ticks()) {
    EXPECT_GE(std::min(t.Top, t.Bottom), T);
    // The bottom of the plot rectangle is exclusive, so the last row a tick may reach is B - 1.
    EXPECT_LE(std::max(t.Top, t.Bottom), B - 1);
  }
}

TEST_F(SubViewLimitsTest, LimitLineInvertedThenDimmed) {
  // Leaves only the entry of trace 0, so that every tick found belongs to its limit line.
  Panel->Traces.resize(1);
  TTrace* t = Trace(0);
  TLimitLine& limit = *t->LimitLine;
  limit.InsertSegment(0);
  limit.SetType(0, TLimitType::Max);
  limit.SetStimulusEnd(0, 2e9);
  limit.SetStimulusBeg(0, 1e9);
  limit.SetResponseBeg(0, 20);
  limit.SetResponseEnd(0, 20);
  limit.SetShowLimit(true);
  Display->SetInvertColor(true);
  Repaint();
  const int y = Panel->ValueToY(t, 20);
  const auto ticks = Ticks();
  ASSERT_GE(ticks.size(), 3u);
  for (const TRect& tick : ticks) {
    EXPECT_EQ(tick.Top, y);
    EXPECT_EQ(tick.Bottom, y - 7);  // a MAX segment fails above
  }
  const TColor c = ColorToRGB(Display->TraceColor[0]);
  // The order matters: a channel of 55 inverts to 200 and is then halved to 100, while halving
  // first would give about 228.
  const TColor expected = ScaleColor(RGBColor(255 - GetRValue(c), 255 - GetGValue(c), 255 - GetBValue(c)), 0.5);
  for (const TCanvasRecord& r : Canvas.RecordsOf(TCanvasOp::Line))
    if (r.Rect.Left == ticks[0].Left && r.Rect.Top == y) {
      EXPECT_EQ(r.Pen.Color, expected);
    }
  // Hidden: no line; OFF segments never.
  limit.SetShowLimit(false);
  Repaint();
  EXPECT_TRUE(Ticks().empty());
}

TEST_F(SubViewLimitsTest, FailedPointsWithTheLineHidden) {
  Panel->Traces.resize(1);
  TTrace* t = Trace(0);
  t->LimitTest = true;
  // A list left from a longer sweep: indexes at and past the data are skipped.
  Fail(*t->LimitLine, {5, N, N + 100, -1});
  Repaint();
  const int x = Panel->ValueToX(t, t->GetPointStimulus(5)), y = Panel->ValueToYClamped(t, -5);
  // Only index 5 leaves a mark, 3 x 3 pixels centred on the point: right and bottom are exclusive,
  // hence + 2 against - 1. The line was never switched on, so marks and status depend on the test
  // alone.
  EXPECT_EQ(RedSquares(), (std::vector<TRect>{{x - 1, y - 1, x + 2, y + 2}}));
  const auto texts = Texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Tr1: Fail"), texts.end());
  // On a chart at the chart position.
  t->SetFormatType(TFormatType::PolarLin);
  // The division belongs to the format, so it is set again for the one just selected.
  t->SetScaleDiv(10);
  t->DisplayData[5] = TComplex(5, 5);
  Panel->ValidateEntries();
  Repaint();
  const TPoint p = Panel->ChartPoint(t, t->DisplayData[5]);
  EXPECT_EQ(RedSquares(), (std::vector<TRect>{{p.X - 1, p.Y - 1, p.X + 2, p.Y + 2}}));
  // The limit test off: nothing.
  t->LimitTest = false;
  Repaint();
  EXPECT_TRUE(RedSquares().empty());
}

TEST_F(SubViewLimitsTest, RippleBandAroundTheMeasuredMiddle) {
  Panel->Traces.resize(1);
  TTrace* t = Trace(0);
  TRippleLimit& ripple = *t->RippleLimit;
  ripple.InsertBand(0);
  ripple.SetType(0, TRippleLimitType::On);
  ripple.SetStimulusEnd(0, 2e9);
  ripple.SetStimulusBeg(0, 1e9);
  ripple.SetValue(0, 4);
  ripple.SetShowLimit(true);
  t->RippleLimitTest = true;
  // The extremes are written after the band's settings, because changing settings reruns the test
  // and would replace them.
  ripple.SetBandMax(0, 5);
  ripple.SetBandMin(0, -15);  // middle -5: the band from -7 to -3
  Fail(ripple, {7});
  t->LimitTest = true;
  // The limit test is on but passes, so a red square below can only come from the ripple's list.
  Fail(*t->LimitLine, {});
  Repaint();
  const int upper = Panel->ValueToY(t, -3), lower = Panel->ValueToY(t, -7);
  int up = 0, down = 0;
  for (const TRect& tick : Ticks()) {
    up += tick.Top == upper && tick.Bottom == upper - 7 ? 1 : 0;
    down += tick.Top == lower && tick.Bottom == lower + 7 ? 1 : 0;
  }
  // Upper ticks point up from -3 and lower ones down from -7, equally many since both edges span
  // the same columns. The sum shows that no tick lies anywhere else.
  EXPECT_GT(up, 2);
  EXPECT_EQ(up, down);
  EXPECT_EQ(up + down, static_cast<int>(Ticks().size()));
  // The ripple's failed points in red while the limit test passes.
  EXPECT_EQ(RedSquares().size(), 1u);
  // The ripple test off: no band, no marks.
  t->RippleLimitTest = false;
  Repaint();
  EXPECT_TRUE(Ticks().empty());
  EXPECT_TRUE(RedSquares().empty());
}

TEST_F(SubViewLimitsTest, StatusLinesAndFailSign) {
  TTrace* t = Trace(2);
  t->LimitTest = true;
  Fail(*t->LimitLine, {3});
  TRippleLimit& ripple = *t->RippleLimit;
  ripple.InsertBand(0);
  ripple.InsertBand(0);
  t->RippleLimitTest = true;
  ripple.SetBandMax(1, -2);
  ripple.SetBandMin(1, -3.5);
  Fail(ripple, {});
  Repaint();
  // Returns an empty record when trace 3 has no status line, so the comparison fails on the text
  // instead of reading past the records.
  const auto status = [&] {
    for (const TCanvasRecord& r : Canvas.RecordsOf(TCanvasOp::TextOut))
      if (r.Text.rfind("Tr3:", 0) == 0) return r;
    return TCanvasRecord{};
  };
  TCanvasRecord line = status();
  EXPECT_EQ(line.Text, "Tr3: Fail Ripl3: Pass");
  EXPECT_EQ(line.Rect.Left, Panel->PlotRect.Right - Panel->DigitWidth * static_cast<int>(line.Text.size()));
  EXPECT_EQ(line.Rect.Top, Panel->PlotRect.Top);
  EXPECT_EQ(line.Font.Color, ColorToRGB(Display->TraceColor[2]));
  ripple.SetShowValue(TRippleValueDisplay::Abs);
  // Bands count from 0 here and from 1 on the screen, so 1 is shown as B2. Its value is the spread
  // of the extremes, -2 - (-3.5) = 1.5.
  ripple.SetShowBand(1);
  // The settings rerun the test: the extremes it found, then.
  ripple.SetBandMax(1, -2);
  ripple.SetBandMin(1, -3.5);
  Fail(ripple, {});
  Fail(*t->LimitLine, {3});
  Repaint();
  EXPECT_EQ(status().Text, "Tr3: Fail Ripl3: Pass B2" +
                               FormatEngPadded(TMarkerPropertiesBase::DefaultResponsePrecision, true,
                                               t->IsValuePrefixed(), true, 1.5) +
                               t->GetValueUnitText());
  ripple.SetShowBand(5);  // beyond the bands: 0
  Fail(ripple, {});
  Fail(*t->LimitLine, {3});
  Repaint();
  EXPECT_EQ(status().Text, "Tr3: Fail Ripl3: Pass B6" +
                               FormatEngPadded(TMarkerPropertiesBase::DefaultResponsePrecision, true,
                                               t->IsValuePrefixed(), true, 0) +
                               t->GetValueUnitText());

  // The fail sign only when the window asks for it.
  const auto silverFrames = [](const TRecordingCanvas& canvas) {
    std::vector<TRect> frames;
    for (const TCanvasRecord& r : canvas.RecordsOf(TCanvasOp::FrameRect))
      if (r.Brush.Color == Silver) frames.push_back(r.Rect);
    return frames;
  };
  TSignCanvas sign;
  Repaint(sign);
  EXPECT_TRUE(silverFrames(sign).empty());
  Owner.FailSign = true;
  sign.Clear();
  Repaint(sign);
  // The frame is 120 x 50 around the 80 x 40 text: 20 pixels more on each side, 5 above and below,
  // centred in the plot.
  EXPECT_EQ(silverFrames(sign), (std::vector<TRect>{{214, 110, 334, 160}}));
  const auto texts = sign.RecordsOf(TCanvasOp::DrawText);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].Text, "FAIL");
  EXPECT_EQ(texts[0].Font.Color, Red);
  EXPECT_TRUE(texts[0].Font.Bold);
  // The font is back for what follows.
  for (const TCanvasRecord& r : sign.RecordsOf(TCanvasOp::TextOut)) EXPECT_FALSE(r.Font.Bold) << r.Text;
  // A pass draws no sign.
  Fail(*t->LimitLine, {});
  sign.Clear();
  Repaint(sign);
  EXPECT_TRUE(silverFrames(sign).empty());
}

TEST_F(SubViewLimitsTest, RussianStatusFixedForTheRun) {
  // In a fresh process: the texts are fixed at the first status drawn.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The threadsafe style starts the test program anew for this test, so no status drawn by an
  // earlier test has fixed the texts, and the language switch stays in the child. The child exits
  // with 0 only if the Russian status and sign were drawn and the status stayed Russian after the
  // switch to English.
  EXPECT_EXIT(
      {
        LangModule->UsesEnglish = 0;
        TTrace* t = Trace(2);
        t->LimitTest = true;
        Fail(*t->LimitLine, {3});
        t->RippleLimitTest = true;
        Owner.FailSign = true;
        TSignCanvas canvas;
        Repaint(canvas);
        const auto texts = canvas.RecordsOf(TCanvasOp::TextOut);
        const bool status = std::any_of(texts.begin(), texts.end(),
                                        [](const TCanvasRecord& r) { return r.Text == "Гр3: Брак Пулс3: Год"; });
        const auto signs = canvas.RecordsOf(TCanvasOp::DrawText);
        const bool sign = signs.size() == 1 && signs[0].Text == "БРАК";
        LangModule->UsesEnglish = 1;
        canvas.Clear();
        Repaint(canvas);
        const auto again = canvas.RecordsOf(TCanvasOp::TextOut);
        const bool kept = std::any_of(again.begin(), again.end(),
                                      [](const TCanvasRecord& r) { return r.Text == "Гр3: Брак Пулс3: Год"; });
        std::exit(status && sign && kept ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(SubViewLimitsTest, PointTime) {
  // The context takes ownership; the raw pointer is kept to switch the option on later.
  auto* service = TAppContext::Instance().Install(std::make_unique<TServiceSettings>());
  Channel->Range->SweepDuration = 0.5;
  Repaint();
  // The empty check comes first, as back() on an empty list is undefined.
  EXPECT_TRUE(Canvas.RecordsOf(TCanvasOp::TextOut).empty() ||
              Canvas.RecordsOf(TCanvasOp::TextOut).back().Text.rfind("Time/Point", 0) != 0);
  service->PointTimings = true;
  // The time shown is the sweep duration divided by the number of points.
  const std::string text = "Time/Point :" + FormatEngPadded(3, true, true, true, 0.5 / N) + "s";
  for (const bool invert : {false, true}) {
    Display->SetInvertColor(invert);
    Repaint();
    // The last record of the whole paint, so the text lies on top of everything else. Its colour
    // must be the same yellow in both passes: inversion does not touch it.
    const TCanvasRecord& last = Canvas.Records().back();
    EXPECT_EQ(last.Op, TCanvasOp::TextOut);
    EXPECT_EQ(last.Text, text);
    EXPECT_EQ(last.Rect.Left, Panel->PlotRect.Right - 150);
    EXPECT_EQ(last.Rect.Top, Panel->PlotRect.Bottom - 20);
    EXPECT_EQ(last.Font.Color, Yellow);
  }
}

}  // namespace
