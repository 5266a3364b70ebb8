// What the graph panel paints on the recording canvas: the graticule and its label
// layers, the title lines, the curves and the sweep indicator, on the fixture's panel
// (PlotRect 58, 44, 491, 227; 10 divisions, scale 10, reference 0 at position 5).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/ranges/ScanRange.h"
#include "tests/display/model/SubViewFixture.h"
#include "traces/Format.h"
#include "traces/Trace.h"

namespace {

class SubViewPaintTest : public SubViewTest {
 protected:
  void Repaint() {
    Canvas.Clear();
    Panel->InvalidateGraticule();
    Panel->Paint(Canvas);
  }
  // Lines of the grid pen that run the plot's height, by column.
  TColor GridPen() const { return ScaleColor(ColorToRGB(Display->GridColor), 0.3); }
  std::vector<int> VerticalLines() const {
    std::vector<int> xs;
    for (const TCanvasRecord& r : Canvas.RecordsOf(TCanvasOp::Line))
      if (r.Pen.Color == GridPen() && r.Rect.Left == r.Rect.Right && r.Rect.Top == Panel->PlotRect.Top && r.Rect.Bottom == Panel->PlotRect.Bottom)
        xs.push_back(r.Rect.Left);
    return xs;
  }
  std::vector<int> HorizontalLines() const {
    std::vector<int> ys;
    for (const TCanvasRecord& r : Canvas.RecordsOf(TCanvasOp::Line))
      if (r.Pen.Color == GridPen() && r.Rect.Top == r.Rect.Bottom && r.Rect.Left == Panel->PlotRect.Left && r.Rect.Right == Panel->PlotRect.Right)
        ys.push_back(r.Rect.Top);
    return ys;
  }
  // The records drawn into the n-th layer copied (0 scale labels, 1 stimulus labels).
  TCanvasRecords Layer(int n) const {
    const auto layers = Canvas.RecordsOf(TCanvasOp::Layer);
    return static_cast<std::size_t>(n) < layers.size() ? *layers[static_cast<std::size_t>(n)].LayerRecords
                                                       : TCanvasRecords{};
  }
  void FillData(TTrace* t, double value) {
    const int n = Channel->Range->GetScanPointCount();
    t->DisplayData.assign(static_cast<std::size_t>(n), TComplex(value));
  }
  // Only the first trace on the panel.
  void OneEntry() {
    Panel->Traces.resize(1);
    Panel->ValidateEntries();
  }
};

TEST(LogGrid, LinesFromTheStopDownward) {
  const auto values = LogGridValues(1e4, 5e8);
  ASSERT_EQ(values.size(), 40u);
  EXPECT_DOUBLE_EQ(values.front(), 5e8);
  EXPECT_DOUBLE_EQ(values[5], 9e7);
  EXPECT_DOUBLE_EQ(values.back(), 2e4);
  const auto spec = LogGridValues(1e6, 3e9);
  EXPECT_EQ(spec.size(), 3u + 9 + 9 + 8);
  EXPECT_DOUBLE_EQ(spec.back(), 2e6);
  // A start at or below 0 would never end the walk: no lines then.
  EXPECT_TRUE(LogGridValues(0, 1e9).empty());
  EXPECT_TRUE(LogGridValues(-5, 1e9).empty());
  EXPECT_TRUE(LogGridValues(1e9, 1e6).empty());
  EXPECT_TRUE(LogGridValues(1, std::numeric_limits<double>::infinity()).empty());
  EXPECT_LE(LogGridValues(1e-300, 1e300).size(), 10000u);
}

TEST_F(SubViewPaintTest, LogarithmicGridOnTheRecorder) {
  // The model's lowest frequency is 300 kHz: 1 MHz to 3 GHz.
  Channel->Range->SetSweepType(TSweepType::Log);
  ASSERT_EQ(Trace(0)->AxisKind, AxisKind::Log);
  Repaint();
  const auto xs = VerticalLines();
  ASSERT_EQ(xs.size(), 29u);
  EXPECT_EQ(xs.front(), Panel->ValueToX(Trace(0), 3e9));
  EXPECT_EQ(xs.back(), Panel->ValueToX(Trace(0), 2e6));
  EXPECT_EQ(HorizontalLines().size(), 9u);
  // Stimulus labels from the right, never closer than eight digit widths, decades aside.
  const TCanvasRecords labels = Layer(1);
  ASSERT_FALSE(labels.empty());
  // The stop's own label would cross the right edge.
  EXPECT_EQ(labels.front().Text, FormatWithPrefix(false, false, true, 2e9));
  for (const TCanvasRecord& r : labels) {
    EXPECT_GE(r.Rect.Left, 0);
    EXPECT_LE(r.Rect.Left + 2 * (Panel->TextWidthOf(r.Text) / 2), Panel->AxisRect.Right - Panel->AxisRect.Left);
  }
}

TEST_F(SubViewPaintTest, GridRowsColumnsAndFrame) {
  Repaint();
  EXPECT_EQ(HorizontalLines(), (std::vector<int>{208, 190, 171, 153, 135, 117, 99, 80, 62}));
  // 1 MHz to 3 GHz: a span of 2.999 GHz has steps of 300 MHz.
  const auto xs = VerticalLines();
  ASSERT_EQ(xs.size(), 9u);
  EXPECT_EQ(xs.front(), Panel->ValueToX(Trace(0), 3e8));
  EXPECT_EQ(xs.back(), Panel->ValueToX(Trace(0), 2.7e9));
  const auto frames = Canvas.RecordsOf(TCanvasOp::FrameRect);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].Rect, Panel->PlotRect);
  EXPECT_EQ(frames[0].Brush.Color, ColorToRGB(Display->GridColor));
  // The grid pen: dimmed by 0.3, then inverted when asked.
  const TColor dimmed = ScaleColor(ColorToRGB(Display->GridColor), 0.3);
  EXPECT_EQ(Canvas.RecordsOf(TCanvasOp::Line)[0].Pen.Color, dimmed);
  Display->SetInvertColor(true);
  Repaint();
  EXPECT_EQ(Canvas.RecordsOf(TCanvasOp::Line)[0].Pen.Color,
            RGBColor(255 - GetRValue(dimmed), 255 - GetGValue(dimmed), 255 - GetBValue(dimmed)));
}

TEST_F(SubViewPaintTest, TenEqualPartsWithFrequencyLabelsOff) {
  Display->SetFrequencyLabel(false);
  Repaint();
  std::vector<int> expected;
  for (int i = 1; i <= 10; ++i) expected.push_back(static_cast<int>(58 + 432 * 0.1 * i + 0.5));
  EXPECT_EQ(VerticalLines(), expected);
  EXPECT_TRUE(Layer(1).empty());
}

TEST_F(SubViewPaintTest, ZeroSpanKeepsHorizontalGridAndScaleLabelsOnly) {
  Channel->Range->SetStopFrequency(1e6);
  ASSERT_DOUBLE_EQ(Trace(0)->AxisStart, Trace(0)->AxisStop);
  Repaint();
  EXPECT_TRUE(VerticalLines().empty());
  EXPECT_EQ(HorizontalLines().size(), 9u);
  EXPECT_EQ(Canvas.RecordsOf(TCanvasOp::Layer).size(), 1u);  // the scale labels only
  EXPECT_EQ(Layer(0).size(), 11u);
}

// Centre mode: a line at the centre and four tenths of the span on each side; labels from
// the centre outward, each kept 8 pixels from the last one drawn on its side. A 300-pixel
// panel (AxisRect 58 to 291) puts the lines at layer columns 116 -+ 23, 46, 70 and 93, so
// with four-character labels every other one fits.
TEST_F(SubViewPaintTest, CenterModeGridAndStimulusLabels) {
  struct TLabel {
    std::string Text;
    int Left;  // layer column
  };
  struct TCase {
    const char* Name;
    double Center, Span;
    std::vector<TLabel> Labels;
  } cases[] = {
      // Seven digits of centre against a tenth of the span: offsets from the centre.
      {"relative", 2.4e9, 1e4, {{"2.4G", 102}, {"-2k", 60}, {"-4k", 13}, {"+2k", 152}, {"+4k", 199}}},
      // Two digits: absolute values.
      {"absolute", 1.5e9, 2e9, {{"1.5G", 102}, {"1.1G", 56}, {"700M", 9}, {"1.9G", 148}, {"2.3G", 195}}},
  };
  Panel->Resize(300, 240);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Channel->Range->SetCenterFrequency(c.Center);
    Channel->Range->SetFrequencySpan(c.Span);
    ASSERT_TRUE(Channel->Range->CenterPriority);
    Repaint();
    ASSERT_EQ(Panel->AxisRect, (TRect{58, 227, 291, 239}));
    // Centre, then the pairs Center -+ i x q outward.
    EXPECT_EQ(VerticalLines(), (std::vector<int>{174, 151, 197, 128, 220, 104, 244, 81, 267}));
    const TCanvasRecords labels = Layer(1);
    ASSERT_EQ(labels.size(), c.Labels.size());
    for (std::size_t i = 0; i < labels.size(); ++i) {
      EXPECT_EQ(labels[i].Text, c.Labels[i].Text) << i;
      EXPECT_EQ(labels[i].Rect.Left, c.Labels[i].Left) << labels[i].Text;
      EXPECT_EQ(labels[i].Rect.Top, 0) << labels[i].Text;
      EXPECT_EQ(labels[i].Font.Color, ColorToRGB(Display->GridColor));
    }
  }
}

TEST_F(SubViewPaintTest, CenterDigitsOfTheScaleTrace) {
  Channel->Range->SetCenterFrequency(2.4e9);
  Channel->Range->SetFrequencySpan(1e4);
  EXPECT_EQ(Panel->CenterDigits(), 7);
}

TEST_F(SubViewPaintTest, LinearStimulusLabelsKeepEightPixelsApart) {
  Repaint();
  const TCanvasRecords labels = Layer(1);
  ASSERT_GE(labels.size(), 2u);
  for (std::size_t i = 1; i < labels.size(); ++i) {
    const int previousRight = labels[i - 1].Rect.Left + 2 * (Panel->TextWidthOf(labels[i - 1].Text) / 2);
    EXPECT_GT(labels[i].Rect.Left - previousRight, 8) << labels[i].Text;
  }
  EXPECT_GT(labels.front().Rect.Left, 0);  // layer coordinates
  EXPECT_EQ(labels.front().Font.Color, ColorToRGB(Display->GridColor));
}

TEST_F(SubViewPaintTest, StackedScaleLabelsOfThreeTraces) {
  Display->SetGraticuleStyle(2);
  Repaint();
  const TCanvasRecords labels = Layer(0);
  ASSERT_EQ(labels.size(), 15u);  // odd lines 1, 3, 5, 7, 9, three traces each
  // Line 1 (row 208) of the three traces, 12 pixels apart, centred on the row.
  for (int j = 0; j < 3; ++j) {
    const TCanvasRecord& r = labels[static_cast<std::size_t>(j) * 5];
    const int centre = 208 - 38 + j * 12 - 12;
    EXPECT_EQ(r.Rect.Top, centre - 6) << j;
    EXPECT_EQ(r.Rect.Left + static_cast<int>(r.Text.size()) * 7, 50) << r.Text;
    EXPECT_EQ(r.Font.Color, ColorToRGB(Display->TraceColor[static_cast<std::size_t>(j)]));
  }
  // With one rectangular trace it is the single style: every line labelled.
  OneEntry();
  Repaint();
  EXPECT_EQ(Layer(0).size(), 11u);
}

TEST_F(SubViewPaintTest, ReferenceOnAnEvenLineHasNoStackedLabel) {
  Display->SetGraticuleStyle(2);
  for (int i = 0; i < 3; ++i) Trace(i)->SetRefPosition(4);
  Repaint();
  for (const TCanvasRecord& r : Layer(0)) EXPECT_NE(r.Text, FormatEngSigned(4, false, false, 0)) << r.Text;
}

TEST_F(SubViewPaintTest, FineScaleOnALargeReferenceShowsOffsets) {
  OneEntry();
  Trace(0)->SetRefValue(50);
  Trace(0)->SetScaleDiv(0.001);
  Repaint();
  const TCanvasRecords labels = Layer(0);
  ASSERT_EQ(labels.size(), 11u);
  const TColor trace = ColorToRGB(Display->TraceColor[0]);
  for (int i = 0; i <= 10; ++i) {
    const TCanvasRecord& r = labels[static_cast<std::size_t>(i)];
    if (i == 5) {
      EXPECT_EQ(r.Text, FormatEngSigned(4, false, false, 50));
      EXPECT_EQ(r.Font.Color, trace);
    } else {
      EXPECT_EQ(r.Text, FormatEngSigned(4, true, false, (i - 5) * 0.001));
      EXPECT_EQ(r.Font.Color, ScaleColor(trace, 0.5));
    }
  }
}

TEST_F(SubViewPaintTest, ExactZeroOnTheScaleLabels) {
  OneEntry();
  Trace(0)->SetScaleDiv(0.1);
  Trace(0)->SetRefValue(0.3);
  Repaint();
  // Line 2 is 0.3 - 3 x 0.1, which is not exactly 0 in doubles.
  EXPECT_EQ(Layer(0)[2].Text, FormatEngSigned(4, false, false, 0.0));
}

TEST_F(SubViewPaintTest, TitleLinesOfTheActiveWindow) {
  Trace(1)->SetElectricalDelay(1e-9);
  Trace(1)->SetSmoothing(true);
  Channel->SetActiveTrace(1);
  Repaint();
  const auto texts = Canvas.RecordsOf(TCanvasOp::TextOut);
  // The active trace's prefix is opaque in the trace colour, its text in the background.
  const TColor colour1 = ColorToRGB(Display->TraceColor[1]);
  const auto opaque = std::find_if(texts.begin(), texts.end(), [](const TCanvasRecord& r) { return r.Brush.Style == TBrushStyle::Solid; });
  ASSERT_NE(opaque, texts.end());
  EXPECT_EQ(opaque->Text, "Tr2");
  EXPECT_EQ(opaque->Rect.Top, 12);
  EXPECT_EQ(opaque->Brush.Color, colour1);
  EXPECT_EQ(opaque->Font.Color, ColorToRGB(Display->BkgndColor));
  const TCanvasRecord& rest = *(opaque + 1);
  EXPECT_EQ(rest.Rect.Left, 21);
  EXPECT_EQ(rest.Text.find(" " + Trace(1)->GetParameterText()), 0u);
  EXPECT_NE(rest.Text.find("Del Smo]"), std::string::npos) << rest.Text;
  EXPECT_EQ(std::count(rest.Text.begin(), rest.Text.end(), '['), 1);
  // Item positions: after the blank, after the parameter.
  const TTraceDesc& d = Panel->Traces[1];
  EXPECT_EQ(d.ItemLeft[0], 28);
  EXPECT_EQ(d.ItemRight[0], 28 + Panel->TextWidthOf(Trace(1)->GetParameterText()));
  EXPECT_EQ(d.ItemRight[7], 21 + Panel->TextWidthOf(rest.Text) - 7);
  EXPECT_EQ(d.ItemLeft[7], d.ItemRight[7] - 3 * 7);

  // In an inactive window the same prefix is plain.
  Owner.IsActive = false;
  Repaint();
  for (const TCanvasRecord& r : Canvas.RecordsOf(TCanvasOp::TextOut)) EXPECT_EQ(r.Brush.Style, TBrushStyle::Clear);
  const auto lines = Canvas.RecordsOf(TCanvasOp::TextOut);
  EXPECT_EQ(lines[1].Text.rfind("Tr2 ", 0), 0u);
}

TEST_F(SubViewPaintTest, TitlePrefixIsFixedForTheRun) {
  Repaint();  // fixes the prefix in English
  LangModule->UsesEnglish = 0;
  Trace(0)->SetSmoothing(true);
  Owner.IsActive = false;
  Repaint();
  const auto texts = Canvas.RecordsOf(TCanvasOp::TextOut);
  EXPECT_EQ(texts[0].Text.rfind("Tr1 ", 0), 0u);
  EXPECT_NE(texts[0].Text.find("[Сгл]"), std::string::npos) << texts[0].Text;
}

TEST_F(SubViewPaintTest, DataAboveTheScaleRunsAlongTheTopRow) {
  OneEntry();
  FillData(Trace(0), 1000);
  Repaint();
  const TColor colour = ColorToRGB(Display->TraceColor[0]);
  std::vector<TCanvasRecord> curve;
  for (const TCanvasRecord& r : Canvas.Records())
    if (r.Op == TCanvasOp::Line && r.Pen.Color == colour) curve.push_back(r);
  const int T = Panel->PlotRect.Top;
  ASSERT_EQ(curve.size(), 1u);
  EXPECT_EQ(curve[0].Rect, (TRect{58, T, 490, T}));
}

// Curve rows are (B - 1) - (p + (v - r) / s) x (B - T - 1) / D rounded half away from
// zero. With 4 divisions of 206 rows (one entry: T = 20), v = r + s x m / 103 lands on row
// 226 - m / 2: every odd m is a half, and its neighbours one unit of last place away fall
// either side.
TEST_F(SubViewPaintTest, CurveRowsRoundHalvesAsTheFormula) {
  OneEntry();
  Owner.DivisionCount = 4;
  struct TCase {
    double Scale, Reference;
    int Position;
  } cases[] = {{10, 0, 0}, {1, 0, 2}, {3, -7.3, 1}, {0.001, 50, 4}, {49, 1e3, 0}, {1e-17, 1e-15, 3}};
  const int n = Channel->Range->GetScanPointCount();
  ASSERT_GE(n, 100);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Scale);
    Trace(0)->SetScaleDiv(c.Scale);
    Trace(0)->SetRefValue(c.Reference);
    Trace(0)->SetRefPosition(c.Position);
    const TFormat& f = Trace(0)->GetCurrentFormat();
    ASSERT_EQ(f.ScaleDiv, c.Scale);
    TComplexes& data = Trace(0)->DisplayData;
    data.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      const double v = f.ReferenceValue + f.ScaleDiv * (i / 3) / 103.0;
      data[static_cast<std::size_t>(i)] = TComplex(i % 3 == 0 ? v : std::nextafter(v, i % 3 == 1 ? -1e300 : 1e300));
    }
    Repaint();
    const double B = Panel->PlotRect.Bottom, T = Panel->PlotRect.Top;
    ASSERT_EQ(B - T - 1, 206);
    ASSERT_EQ(Panel->CurvePoints.size(), static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      const double v = data[static_cast<std::size_t>(i)].Re;
      const double row =
          std::round((B - 1) - (f.ReferencePosition + (v - f.ReferenceValue) / f.ScaleDiv) * (B - T - 1) / 4);
      EXPECT_EQ(Panel->CurvePoints[static_cast<std::size_t>(i)].Y, static_cast<int>(row)) << i << " " << v;
    }
  }
}

TEST_F(SubViewPaintTest, NonFiniteDataDrawsAlongTheBorderRows) {
  OneEntry();
  FillData(Trace(0), std::numeric_limits<double>::infinity());
  Trace(0)->DisplayData[3] = TComplex(std::nan(""));
  Trace(0)->DisplayData[7] = TComplex(-std::numeric_limits<double>::infinity());
  Repaint();
  const TBitmap picture = Canvas.Replay(500, 240, 0);
  const TColor colour = ColorToRGB(Display->TraceColor[0]);
  const int T = Panel->PlotRect.Top, B = Panel->PlotRect.Bottom;
  for (int y = T + 1; y < B - 1; ++y) {
    int inked = 0;
    for (int x = 59; x < 490; ++x) inked += picture.Pixel(x, y) == colour;
    EXPECT_LE(inked, 4) << y;  // only the crossings between the border rows
  }
  EXPECT_EQ(picture.Pixel(60, T), colour);
  EXPECT_EQ(picture.Pixel(Panel->ValueToX(Trace(0), Trace(0)->GetPointStimulus(7)), B - 1), colour);
}

TEST_F(SubViewPaintTest, MemoryBeforeDataEachWithItsNumber) {
  OneEntry();
  FillData(Trace(0), 0);
  Trace(0)->DisplayMemory.assign(Trace(0)->DisplayData.size(), TComplex(-20));
  Trace(0)->TraceDisplay = TTraceDisplay::DataAndMemory;
  Repaint();
  const TColor data = ColorToRGB(Display->TraceColor[0]), memory = ColorToRGB(Display->MemColor[0]);
  std::vector<std::pair<TCanvasOp, TColor>> order;
  for (const TCanvasRecord& r : Canvas.Records()) {
    if (r.Op == TCanvasOp::Polyline && r.Points.size() > 20) order.push_back({r.Op, r.Pen.Color});
    if (r.Op == TCanvasOp::TextOut && r.Text == "1") {
      order.push_back({r.Op, r.Font.Color});
      EXPECT_EQ(r.Rect.Left, 491);
    }
  }
  EXPECT_EQ(order, (std::vector<std::pair<TCanvasOp, TColor>>{
                       {TCanvasOp::Polyline, memory}, {TCanvasOp::TextOut, memory},
                       {TCanvasOp::Polyline, data}, {TCanvasOp::TextOut, data}}));
}

TEST_F(SubViewPaintTest, SweepIndicatorConditions) {
  OneEntry();
  FillData(Trace(0), 0);
  Trace(0)->LastPoint = 100;
  Trace(0)->NewPointsShown = 1;
  const IScanTarget* measured = Channel->Range;
  Panel->MeasuredRange = [&] { return measured; };
  const auto ticks = [&] {
    Repaint();
    const int B = 227;
    const int x = Panel->ValueToX(Trace(0), Trace(0)->GetPointStimulus(100));
    int n = 0;
    for (const TCanvasRecord& r : Canvas.RecordsOf(TCanvasOp::Polyline))
      if (r.Points == std::vector<TPoint>{{x - 2, B - 7}, {x, B - 3}, {x + 2, B - 8}}) ++n;
    return n;
  };
  Channel->Range->SweepTime = 2;
  EXPECT_EQ(ticks(), 1);
  Channel->Range->SweepTime = 1.5;
  EXPECT_EQ(ticks(), 0);
  Channel->Range->SetSinglePointMode(0, 100);
  EXPECT_EQ(ticks(), 1);
  Owner.Printing = true;
  EXPECT_EQ(ticks(), 0);
  Owner.Printing = false;
  measured = nullptr;
  EXPECT_EQ(ticks(), 0);
}

// Point order: column i is AL + i x (AR - AL) div (N - 1), whatever the stimulus. Seven
// points over AxisRect 58 to 491 give 58 + 72 i, the last one 491. One entry: the plot
// starts at row 20.
TEST_F(SubViewPaintTest, PointOrderColumns) {
  struct TCase {
    const char* Name;
    bool Segments;  // else a zero span
    int Row;        // of the value 0, on PlotRect (58, 20, 491, B)
    std::vector<int> GridColumns;
  } cases[] = {
      // The segment axis strip is 6 pixels high: B = 233, row 232 - 5 x 212 / 10.
      {"segment sweep by point order", true, 126, {101, 144, 188, 231, 274, 317, 360, 404, 447, 490}},
      // B = 227: row 226 - 5 x 206 / 10.
      {"zero span", false, 123, {}},
  };
  OneEntry();
  TScanRange* r = Channel->Range;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    r->BeginUpdate();
    if (c.Segments) {
      // 1 to 2 GHz in three points, then 2 to 3 GHz in four: the points are not evenly
      // spread over the stimulus.
      r->ResetSegmentTable();
      ASSERT_TRUE(r->InsertSegment(0));
      r->SetSegmentStop(0, 2e9);
      r->SetSegmentStart(0, 1e9);
      r->SetSegmentStop(1, 3e9);
      r->SetSegmentStart(1, 2e9);
      r->SetSegmentPoints(0, 3);
      r->SetSegmentPoints(1, 4);
      r->SetSweepType(TSweepType::Segment);
    } else {
      r->SetSweepType(TSweepType::Linear);
      r->SetPoints(7);
      r->SetStartFrequency(1e9);
      r->SetStopFrequency(1e9);
    }
    r->EndUpdate();
    ASSERT_EQ(r->GetScanPointCount(), 7);
    Owner.SegmentOrder = c.Segments;
    FillData(Trace(0), 0);
    Trace(0)->LastPoint = 4;
    Trace(0)->NewPointsShown = 1;
    r->SweepTime = 2;
    const IScanTarget* measured = r;
    Panel->MeasuredRange = [measured] { return measured; };
    Repaint();
    const auto polylines = Canvas.RecordsOf(TCanvasOp::Polyline);
    const auto curve = std::find_if(polylines.begin(), polylines.end(),
                                    [](const TCanvasRecord& p) { return p.Points.size() == 7; });
    ASSERT_NE(curve, polylines.end());
    std::vector<TPoint> expected;
    for (int x : {58, 130, 202, 274, 346, 418, 491}) expected.push_back({x, c.Row});
    EXPECT_EQ(curve->Points, expected);
    // The sweep indicator follows the same columns: point 4 at 346.
    const int B = Panel->PlotRect.Bottom;
    EXPECT_NE(std::find_if(polylines.begin(), polylines.end(),
                           [&](const TCanvasRecord& p) {
                             return p.Points == std::vector<TPoint>{{344, B - 7}, {346, B - 3}, {348, B - 8}};
                           }),
              polylines.end());
    // Ten equal parts, or no vertical lines at all for a zero span; no stimulus labels.
    EXPECT_EQ(VerticalLines(), c.GridColumns);
    EXPECT_EQ(Panel->AxisRect.Bottom - Panel->AxisRect.Top, c.Segments ? 6 : 12);
    EXPECT_TRUE(Layer(1).empty());
  }
}

// Entry k's hovered items are underlined on the title line's last row, 12 k + 11, from
// ItemLeft to ItemRight in the trace colour; the others are not.
TEST_F(SubViewPaintTest, HoveredTitleItemsAreUnderlined) {
  Trace(2)->SetSmoothing(true);
  struct TCase {
    int Entry, Item;
  } cases[] = {{0, 0}, {1, 1}, {1, 3}, {2, 2}, {2, 7}};
  const auto underlines = [&] {
    std::vector<TCanvasRecord> out;
    for (const TCanvasRecord& r : Canvas.RecordsOf(TCanvasOp::Line))
      if (r.Rect.Top < Panel->TitleRect.Bottom) out.push_back(r);
    return out;
  };
  Repaint();
  EXPECT_TRUE(underlines().empty());
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "entry " << c.Entry << " item " << c.Item);
    Panel->ClearAllHover();
    Panel->Traces[static_cast<std::size_t>(c.Entry)].ItemHover[static_cast<std::size_t>(c.Item)] = true;
    Repaint();
    const TTraceDesc& d = Panel->Traces[static_cast<std::size_t>(c.Entry)];
    const auto lines = underlines();
    ASSERT_EQ(lines.size(), 1u);
    const int y = 12 * c.Entry + 11;
    const auto item = static_cast<std::size_t>(c.Item);
    EXPECT_EQ(lines[0].Rect, (TRect{d.ItemLeft[item], y, d.ItemRight[item], y}));
    EXPECT_GT(d.ItemRight[item], d.ItemLeft[item]);
    const TColor colour = ColorToRGB(Display->TraceColor[static_cast<std::size_t>(c.Entry)]);
    EXPECT_EQ(lines[0].Pen, (TPen{colour, 1, TPenStyle::Solid}));
  }
  // The parameter of "Tr1 S11": after the prefix and a blank, three characters.
  EXPECT_EQ(Panel->Traces[0].ItemLeft[0], 28);
  EXPECT_EQ(Panel->Traces[0].ItemRight[0], 49);
}

// A trace made while the program speaks Russian: every word of its title line in Russian,
// widths counted in characters, the prefix fixed by the first title line of the run.
TEST_F(SubViewPaintTest, WholeRussianTitleLine) {
  Repaint();  // fixes the prefix in English
  LangModule->UsesEnglish = 0;
  Channel->SetTraceCount(4);
  TTrace* t = Trace(3);
  t->SetScaleDiv(10);
  t->SetRefValue(0);
  t->SetElectricalDelay(1e-9);
  t->SetSmoothing(true);
  t->TraceDisplay = TTraceDisplay::DataAndMemory;
  t->DataMath = TDataMath::Subt;
  Panel->Traces.clear();
  Panel->AddTrace(t);
  Panel->ValidateEntries();
  Owner.IsActive = false;
  Repaint();
  const auto texts = Canvas.RecordsOf(TCanvasOp::TextOut);
  ASSERT_FALSE(texts.empty());
  const std::string parameter = t->GetParameterText();
  EXPECT_EQ(texts[0].Text, "Tr4 " + parameter + " Ампл лог " + FormatEngSigned(4, false, true, 10) + "дБ/  " +
                               FormatEngSigned(4, false, true, 0) + "дБ [Д&П Д-П Здр Сгл]");
  EXPECT_EQ(texts[0].Rect.Left, 0);
  EXPECT_EQ(texts[0].Font.Color, ColorToRGB(Display->TraceColor[3]));
  const TTraceDesc& d = Panel->Traces[0];
  const int afterParameter = 28 + 7 * static_cast<int>(parameter.size());
  EXPECT_EQ(d.ItemRight[0], afterParameter);
  // "Ампл лог" is 8 characters (15 bytes).
  EXPECT_EQ(d.ItemLeft[1], afterParameter + 7);
  EXPECT_EQ(d.ItemRight[1], afterParameter + 7 + 8 * 7);
  // The flags end with " Сгл]": the smoothing item spans the blank's end to "]".
  EXPECT_EQ(d.ItemRight[7], Panel->TextWidthOf(texts[0].Text) - 7);
  EXPECT_EQ(d.ItemLeft[7], d.ItemRight[7] - 3 * 7);
}

TEST_F(SubViewPaintTest, EmptyPanelPaintsOnlyItsBackground) {
  Panel->Traces.clear();
  Panel->ValidateEntries();
  Repaint();
  ASSERT_EQ(Canvas.Records().size(), 1u);
  EXPECT_EQ(Canvas.Records()[0].Op, TCanvasOp::FillRect);
  EXPECT_EQ(Canvas.Records()[0].Rect, (TRect{0, 0, 500, 240}));
}

TEST_F(SubViewPaintTest, TinyPanelPaintsWithoutNegativeSizes) {
  FillData(Trace(0), 3);
  for (auto [w, h] : {std::pair{0, 0}, {5, 5}, {30, 12}}) {
    Panel->Resize(w, h);
    Repaint();
    for (const TCanvasRecord& r : Canvas.RecordsOf(TCanvasOp::Layer)) {
      EXPECT_GE(r.Rect.Right, r.Rect.Left);
      EXPECT_GE(r.Rect.Bottom, r.Rect.Top);
    }
  }
}

}  // namespace
