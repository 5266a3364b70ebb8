// Markers on the graph panel, on the recording canvas: symbols and ticks of the shown
// markers, the rectangles written into the marker objects, the readout blocks in their
// layouts, and the extra readouts (PlotRect 58, 44, 491, 227).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "display/model/MarkerProperties.h"
#include "engine/ranges/ScanRange.h"
#include "tests/display/model/SubViewFixture.h"
#include "traces/Channel.h"
#include "traces/Format.h"
#include "traces/Marker.h"
#include "traces/Trace.h"

// The model only stores these rectangles; comparing and printing them is the tests' need.
static bool operator==(const TScreenRect& a, const TScreenRect& b) {
  return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}
[[maybe_unused]] static std::ostream& operator<<(std::ostream& os, const TScreenRect& r) {
  return os << "(" << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom << ")";
}

namespace {

class SubViewMarkersTest : public SubViewTest {
 protected:
  void SetUp() override {
    SubViewTest::SetUp();
    N = Channel->Range->GetScanPointCount();
    for (int i = 0; i < 3; ++i) SetData(Trace(i), [](int) { return -5.0; });
  }
  template <class F>
  void SetData(TTrace* t, F value) {
    t->DisplayData.resize(static_cast<std::size_t>(N));
    for (int i = 0; i < N; ++i) t->DisplayData[static_cast<std::size_t>(i)] = TComplex(value(i));
  }
  TMarker* Marker(int trace, int i) { return Trace(trace)->Markers->Marker(i); }
  void EnableMarkers(int trace, std::initializer_list<int> markers) {
    for (const int i : markers) {
      Marker(trace, i)->Enabled = true;
      Marker(trace, i)->Position = 0.1 + 0.1 * i;
    }
  }
  void Entries(int n) {
    Panel->Traces.resize(static_cast<std::size_t>(n));
    Panel->ValidateEntries();
  }
  void Repaint() {
    Canvas.Clear();
    Panel->InvalidateGraticule();
    Panel->Paint(Canvas);
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const TCanvasRecord& r : Canvas.RecordsOf(TCanvasOp::TextOut)) texts.push_back(r.Text);
    return texts;
  }
  bool HasText(const std::string& text) const {
    const auto texts = Texts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
  // The text drawn right after the label `label`: an extra readout's value.
  std::string ValueAfter(const std::string& label) const {
    const auto texts = Texts();
    const auto it = std::find(texts.begin(), texts.end(), label);
    return it != texts.end() && it + 1 != texts.end() ? *(it + 1) : "<none>";
  }
  // Open triangles 11 pixels high: the marker symbols.
  std::vector<TCanvasRecord> Symbols() const {
    std::vector<TCanvasRecord> symbols;
    for (const TCanvasRecord& r : Canvas.RecordsOf(TCanvasOp::Polyline))
      if (r.Points.size() == 4 && std::abs(r.Points[1].Y - r.Points[0].Y) == 11) symbols.push_back(r);
    return symbols;
  }
  // Solid triangles of n = 5 (the bandwidth marks).
  int BandwidthTriangles() const {
    int n = 0;
    for (const TCanvasRecord& r : Canvas.RecordsOf(TCanvasOp::Polyline)) n += r.Points.size() == 11 ? 1 : 0;
    return n;
  }
  std::string Stimulus(const TTrace* t, double x) const {
    return FormatEngPadded(TMarkerProperties::DefaultStimulusPrecision, true, true, true, x) + t->GetAxisUnitText();
  }
  int N = 0;
};

TEST_F(SubViewMarkersTest, ShownRunSymbolsLabelsAndRectangles) {
  Entries(1);
  TTrace* t = Trace(0);
  EnableMarkers(0, {0, 1, 2, 4});  // 1, 2, 3 and 5; 4 off ends the run
  Repaint();
  EXPECT_EQ(Symbols().size(), 3u);
  for (const char* label : {"1", "2", "3"}) EXPECT_TRUE(HasText(label)) << label;
  EXPECT_FALSE(HasText("5"));
  // The active marker (1 of the active trace) sits above its point, the others below.
  const auto symbols = Symbols();
  EXPECT_EQ(symbols[0].Points[1].Y, symbols[0].Points[0].Y - 11);
  EXPECT_EQ(symbols[1].Points[1].Y, symbols[1].Points[0].Y + 11);
  const int L = Panel->LineHeight;
  const TRect& axis = Panel->AxisRect;
  const auto column = [&](const TMarker* m) {
    return axis.Left + RoundedPixelCoordinate(m->Position * (axis.Right - axis.Left));
  };
  const auto row = [&](const TMarker* m) { return Panel->ValueToYClamped(t, t->GetDataAt(m->GetStimulus()).Re); };
  const TMarker* first = Marker(0, 0);
  const TMarker* second = Marker(0, 1);
  int o = column(first), y = row(first);
  EXPECT_EQ(first->SymbolRect(), (TScreenRect{o - 5, y - L - 11, o + 5, y}));
  EXPECT_EQ(first->AxisHandleRect(), (TScreenRect{o - 7, axis.Top, o + 7, axis.Bottom}));
  o = column(second);
  y = row(second);
  EXPECT_EQ(second->SymbolRect(), (TScreenRect{o - 5, y, o + 5, y + L + 11}));
  // Readout lines one under the other from the readout origin.
  const TPoint origin = Panel->GetReadoutOrigin(t);
  const int stimulusLeft = origin.X + Panel->TextWidthOf("1") + Panel->TextWidthOf("  ");
  const std::string stimulus =
      FormatEngPadded(TMarkerProperties::DefaultStimulusPrecision, false, true, true, first->GetX()) +
      t->GetAxisUnitText();
  EXPECT_EQ(first->StimulusRect(),
            (TScreenRect{stimulusLeft, origin.Y, stimulusLeft + Panel->TextWidthOf(stimulus), origin.Y + L}));
  EXPECT_EQ(first->ReadoutRect(),
            (TScreenRect{origin.X, origin.Y,
                         first->StimulusRect().Right + Panel->TextWidthOf(" ") + Panel->TextWidthOf(first->GetYText()),
                         origin.Y + L}));
  EXPECT_EQ(second->ReadoutRect().Top, origin.Y + L + 1);
  EXPECT_EQ(Marker(0, 2)->ReadoutRect().Top, origin.Y + 2 * (L + 1));
  // A marker not drawn keeps what it had.
  EXPECT_EQ(Marker(0, 4)->ReadoutRect(), TScreenRect{});
  EXPECT_EQ(Marker(0, 4)->SymbolRect(), TScreenRect{});
  // The active marker's label in inverse video.
  const auto texts = Canvas.RecordsOf(TCanvasOp::TextOut);
  const auto label = std::find_if(texts.begin(), texts.end(), [&](const TCanvasRecord& r) {
    return r.Text == "1" && r.Brush.Style == TBrushStyle::Solid;
  });
  ASSERT_NE(label, texts.end());
  EXPECT_EQ(label->Brush.Color, ColorToRGB(Display->TraceColor[0]));
  EXPECT_EQ(label->Font.Color, ColorToRGB(Display->BkgndColor));

  // With the reference marker on: relative labels in the readout, plain ones on the curve.
  Marker(0, TMarkers::ReferenceMarker)->Enabled = true;
  Marker(0, TMarkers::ReferenceMarker)->Position = 0.05;
  Repaint();
  EXPECT_EQ(Symbols().size(), 4u);
  EXPECT_TRUE(HasText("R"));
  EXPECT_TRUE(HasText("^1"));
  const auto lines = Texts();
  for (const char* prefix : {"^2 ", "^3 ", " R "})
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; }))
        << prefix;
}

TEST_F(SubViewMarkersTest, ReadoutOrigin) {
  Trace(0)->MarkerXPos = 0.5;
  Trace(0)->MarkerYPos = 1;
  EXPECT_EQ(Panel->GetReadoutOrigin(Trace(0)), (TPoint{186, 211}));
  Trace(0)->MarkerXPos = 1;
  Trace(0)->MarkerYPos = 0;
  Panel->PlotRect = {58, 44, 200, 60};  // narrower than 185 and lower than 20
  EXPECT_EQ(Panel->GetReadoutOrigin(Trace(0)), (TPoint{62, 48}));
}

TEST_F(SubViewMarkersTest, ReadoutLayouts) {
  Entries(2);
  EnableMarkers(0, {0});
  EnableMarkers(1, {0});
  for (int i = 0; i < 2; ++i) Trace(i)->Markers->Statistics = true;
  Channel->MarkerActiveOnly = false;
  Channel->MarkerAlign = TMarkerAlign::Hor;
  Repaint();
  const TPoint o = Panel->GetReadoutOrigin(Trace(0));
  const TMarker* a = Marker(0, 0);
  const TMarker* b = Marker(1, 0);
  const int L = Panel->LineHeight;
  EXPECT_EQ(a->ReadoutRect().Left, o.X);
  // The second block at the first's right + 2, on the same top, without label and stimulus.
  EXPECT_EQ(b->ReadoutRect().Left, a->ReadoutRect().Right + 2);
  EXPECT_EQ(b->ReadoutRect().Top, o.Y);
  EXPECT_EQ(b->StimulusRect().Left, b->StimulusRect().Right);
  EXPECT_EQ(b->ReadoutRect().Right, b->ReadoutRect().Left + Panel->TextWidthOf(" " + b->GetYText()));
  // The statistics row under the lower block, side by side.
  const TScreenRect& statsA = Trace(0)->Markers->ReadoutRects[2];
  const TScreenRect& statsB = Trace(1)->Markers->ReadoutRects[2];
  EXPECT_EQ(statsA.Left, o.X);
  EXPECT_EQ(statsA.Top, o.Y + L + 1 + 4);
  EXPECT_EQ(statsA.Bottom, statsA.Top + 3 * L);
  EXPECT_EQ(statsB.Left, statsA.Right + 8);
  EXPECT_EQ(statsB.Top, statsA.Top);

  // VERT: every block and its extras one under the other.
  Channel->MarkerAlign = TMarkerAlign::Vert;
  Repaint();
  EXPECT_EQ(b->ReadoutRect().Left, o.X);
  EXPECT_EQ(b->ReadoutRect().Top, statsA.Bottom + 4);
  EXPECT_EQ(statsB.Top, b->ReadoutRect().Top + L + 1 + 4);

  // Active only: the other trace's rectangles stay as they were.
  Channel->MarkerActiveOnly = true;
  Marker(1, 0)->ReadoutRect() = {1, 2, 3, 4};
  Trace(1)->Markers->ReadoutRects[2] = {5, 6, 7, 8};
  Repaint();
  EXPECT_EQ(Marker(1, 0)->ReadoutRect(), (TScreenRect{1, 2, 3, 4}));
  EXPECT_EQ(Trace(1)->Markers->ReadoutRects[2], (TScreenRect{5, 6, 7, 8}));
  EXPECT_EQ(a->ReadoutRect().Top, o.Y);
}

TEST_F(SubViewMarkersTest, MemoryOnlyTraceShowsMarkersOnlyWithMemoryValues) {
  Entries(1);
  TTrace* t = Trace(0);
  EnableMarkers(0, {0});
  t->Markers->Statistics = true;
  t->TraceDisplay = TTraceDisplay::Memory;
  Repaint();
  EXPECT_TRUE(Symbols().empty());
  EXPECT_EQ(Marker(0, 0)->ReadoutRect(), TScreenRect{});
  t->DisplayMemory = t->DisplayData;
  t->Markers->MemoryValue = true;
  Repaint();
  EXPECT_EQ(Symbols().size(), 1u);
  EXPECT_NE(Marker(0, 0)->ReadoutRect(), TScreenRect{});
  EXPECT_EQ(Marker(0, 0)->ReadoutRect().Right,
            Marker(0, 0)->StimulusRect().Right + Panel->TextWidthOf(" " + Marker(0, 0)->GetMemoryYText()));
  // Extras never for a memory-only trace.
  EXPECT_EQ(t->Markers->ReadoutRects[2], TScreenRect{});
}

TEST_F(SubViewMarkersTest, TargetLines) {
  Entries(1);
  EnableMarkers(0, {0});
  TMarker* m = Marker(0, 0);
  m->TargetLine = true;
  m->TargetValue = 10;  // one division above the reference at the middle
  Repaint();
  const int y = Panel->ValueToY(Trace(0), 10);
  const auto lines = Canvas.RecordsOf(TCanvasOp::Line);
  const auto dotted = std::find_if(lines.begin(), lines.end(), [](const TCanvasRecord& r) { return r.Pen.Style == TPenStyle::Dot; });
  ASSERT_NE(dotted, lines.end());
  EXPECT_EQ(dotted->Rect, (TRect{Panel->PlotRect.Left, y, Panel->PlotRect.Right, y}));
  const TColor dimmed = ScaleColor(ColorToRGB(Display->TraceColor[0]), 0.5);
  EXPECT_EQ(dotted->Pen.Color, dimmed);
  EXPECT_EQ(m->TargetLineRect(), (TScreenRect{Panel->PlotRect.Left, y - 3, Panel->PlotRect.Right, y + 3}));
  // Outside the scale: no line, the rectangle stays.
  m->TargetValue = 1000;
  Repaint();
  for (const TCanvasRecord& r : Canvas.RecordsOf(TCanvasOp::Line)) EXPECT_NE(r.Pen.Style, TPenStyle::Dot);
  EXPECT_EQ(m->TargetLineRect(), (TScreenRect{Panel->PlotRect.Left, y - 3, Panel->PlotRect.Right, y + 3}));
}

TEST_F(SubViewMarkersTest, SearchRangeGateHandlesAndDragOutline) {
  Entries(1);
  TTrace* t = Trace(0);
  TMarkers& markers = *t->Markers;
  markers.SearchRange = true;
  markers.SearchMin = 1e9;
  markers.SearchMax = 5e9;  // beyond the axis: limited to its stop
  Repaint();
  const int x1 = Panel->ValueToX(t, 1e9), x2 = Panel->ValueToX(t, t->AxisStop);
  const int B = Panel->PlotRect.Bottom;
  EXPECT_EQ(markers.ReadoutRects[0], (TScreenRect{x1 - 3, B - 9, x1 + 3, B}));
  EXPECT_EQ(markers.ReadoutRects[1], (TScreenRect{x2 - 3, B - 9, x2 + 3, B}));
  const auto dottedLines = [&] {
    int n = 0;
    for (const TCanvasRecord& r : Canvas.RecordsOf(TCanvasOp::Line)) n += r.Pen.Style == TPenStyle::Dot ? 1 : 0;
    return n;
  };
  EXPECT_EQ(dottedLines(), 0);
  // Dragging a bound shows the lines.
  Panel->ButtonDown = true;
  Panel->HitState = 15;
  Repaint();
  EXPECT_EQ(dottedLines(), 2);
  Panel->ButtonDown = false;
  markers.SearchRangeLines = true;
  Repaint();
  EXPECT_EQ(dottedLines(), 2);
  EXPECT_EQ(markers.ReadoutRects[0].Top, Panel->PlotRect.Top);

  // Readout drag: a dotted outline moved with the mouse.
  markers.SearchRange = false;
  EnableMarkers(0, {0});
  Panel->ButtonDown = true;
  Panel->HitState = 1;
  Panel->DragStartX = 100;
  Panel->DragStartY = 100;
  Panel->MouseX = 110;
  Panel->MouseY = 95;
  Repaint();
  const TScreenRect r = Marker(0, 0)->ReadoutRect();
  const auto polylines = Canvas.RecordsOf(TCanvasOp::Polyline);
  const auto outline = std::find_if(polylines.begin(), polylines.end(), [](const TCanvasRecord& p) { return p.Pen.Style == TPenStyle::Dot; });
  ASSERT_NE(outline, polylines.end());
  EXPECT_EQ(outline->Points.front(), (TPoint{r.Left + 10, r.Top - 5}));
  EXPECT_EQ(outline->Points[2], (TPoint{r.Right + 10, r.Bottom + 1 - 5}));
  Panel->ButtonDown = false;

  // Gate handles: a band-pass gate's pennants point into the gate, a notch's out of it.
  t->Transform = true;
  t->Gating = true;
  t->AxisStart = t->TransformStart = -1e-9;
  t->AxisStop = t->TransformStop = 9e-9;
  t->GatingStart = 1e-9;
  t->GatingStop = 20e-9;  // limited to the transform stop
  for (const TGatingType type : {TGatingType::BandPass, TGatingType::Notch}) {
    t->GatingType = type;
    Repaint();
    std::vector<TCanvasRecord> flags;
    for (const TCanvasRecord& p : Canvas.RecordsOf(TCanvasOp::Polyline))
      if (p.Points.size() == 4 && p.Points[1].Y == p.Points[0].Y - 10) flags.push_back(p);
    ASSERT_EQ(flags.size(), 3u);
    const int pennant = type == TGatingType::Notch ? -5 : 5;
    EXPECT_EQ(flags[0].Points[2].X - flags[0].Points[0].X, pennant);
    EXPECT_EQ(flags[1].Points[2].X - flags[1].Points[0].X, -pennant);
    const TPoint stop = flags[1].Points[0];
    EXPECT_EQ(stop.X, Panel->ValueToX(t, 9e-9));
    EXPECT_EQ(t->GateHandleRects[1], (TScreenRect{stop.X - 3, stop.Y - 10, stop.X + 3, stop.Y}));
  }
}

TEST_F(SubViewMarkersTest, BandwidthFoundAndNotFound) {
  Entries(1);
  TTrace* t = Trace(0);
  t->Markers->BandwidthSearch = true;
  Repaint();  // flat data: no edges
  EXPECT_EQ(BandwidthTriangles(), 0);
  for (const char* label : {"BW : ", "cent : ", "low : ", "high : "}) EXPECT_EQ(ValueAfter(label), Stimulus(t, 0)) << label;
  EXPECT_EQ(ValueAfter("Q : "), FormatEngPadded(TMarkerPropertiesBase::DefaultResponsePrecision, true, true, true, 0));
  // A peak in the middle falling 0.5 per point: the -3 edges lie 6 points either side.
  SetData(t, [&](int i) { return -0.5 * std::abs(i - N / 2); });
  Repaint();
  EXPECT_EQ(BandwidthTriangles(), 3);
  EXPECT_NE(ValueAfter("BW : "), Stimulus(t, 0));
  const TScreenRect block = t->Markers->ReadoutRects[3];
  EXPECT_EQ(block.Bottom - block.Top, 6 * Panel->LineHeight);
  // Labels right-aligned on the widest one's column.
  const auto texts = Canvas.RecordsOf(TCanvasOp::TextOut);
  for (const TCanvasRecord& r : texts) {
    if (r.Text == "BW : ") {
      EXPECT_EQ(r.Rect.Left + Canvas.TextWidth("BW : "), block.Left + Panel->TextWidthOf("cent : "));
    }
  }
  // MARK with the active marker off: nothing.
  t->Markers->BandwidthRef = TBandwidthRef::Mark;
  t->Markers->ReadoutRects[3] = {};
  Repaint();
  EXPECT_FALSE(HasText("BW : "));
  EXPECT_EQ(t->Markers->ReadoutRects[3], TScreenRect{});
}

TEST_F(SubViewMarkersTest, RFFilterRangesInStoredOrderBothLanguages) {
  Entries(1);
  TTrace* t = Trace(0);
  EnableMarkers(0, {0, 1, 2, 3, 4});
  TMarkers& markers = *t->Markers;
  markers.RFFilterStats = true;
  markers.StopbandStart = 4;
  markers.StopbandStop = 2;
  ASSERT_TRUE(markers.IsStopbandValid());
  Repaint();
  const double width = Marker(0, 4)->GetStimulus() - Marker(0, 2)->GetStimulus();
  EXPECT_GT(width, 0);
  EXPECT_EQ(ValueAfter("5-3 : "), Stimulus(t, width));
  EXPECT_EQ(ValueAfter("1-2 : "), Stimulus(t, Marker(0, 1)->GetStimulus() - Marker(0, 0)->GetStimulus()));
  for (const char* label : {"loss : ", "p-p : ", "rej : "}) EXPECT_TRUE(HasText(label)) << label;
  // Without a valid stopband, its lines are left out.
  markers.StopbandStop = 4;
  Repaint();
  EXPECT_FALSE(HasText("rej : "));
  EXPECT_FALSE(HasText("5-5 : "));

  markers.StopbandStop = 2;
  markers.Flatness = true;
  markers.Statistics = true;
  markers.BandwidthSearch = true;
  LangModule->UsesEnglish = 0;
  Repaint();
  for (const char* label : {"потер : ", "п-п : ", "загр : ", "сред : ", "ст.отк : ", "П : ", "цент : ", "ниж : ",
                            "верх : ", "Q : ", "пот : ", "усил : ", "наклон : ", "неравн : "})
    EXPECT_TRUE(HasText(label)) << label;
}

TEST_F(SubViewMarkersTest, NothingMeasuredYet) {
  // Before the first sweep: no data behind the markers and their analyses.
  for (const TFormatType format : {TFormatType::LogMag, TFormatType::SmithRX}) {
    Entries(1);
    TTrace* t = Trace(0);
    t->SetFormatType(format);
    Panel->ValidateEntries();
    t->DisplayData.clear();
    EnableMarkers(0, {0, 1, 2, 3});
    TMarkers& markers = *t->Markers;
    markers.Statistics = markers.BandwidthSearch = markers.Flatness = markers.RFFilterStats = true;
    markers.SearchRange = true;
    Marker(0, 0)->TargetLine = true;
    Repaint();
    EXPECT_FALSE(Symbols().empty());
    EXPECT_NE(Marker(0, 0)->ReadoutRect(), TScreenRect{});
  }
}

}  // namespace
