#pragma once
// One graph panel of a channel window: a list of the channel's traces on one graticule.
// The panel lays its client area out in six rectangles, maps values to pixels and back,
// and paints itself on whatever canvas its host widget (or a test) hands to Paint; it has
// no Qt of its own. The layout and the two label pictures are cached between paints and
// rebuilt when the graticule is invalidated.

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Types.h"
#include "display/model/Cursors.h"
#include "platform/Canvas.h"

class TChannel;
class TScanRange;
class IScanTarget;
class TTrace;
class TMarker;
class TInplacedEdit;
class TDisplayProperties;
class TSubView;
struct TEditRequest;

// The label of a marker on the curve: its 1-based number, "R" for the reference marker.
std::string GetMarkerLabel(const TTrace* trace, int marker);

// One entry of a panel's trace list with the pixel extents of its title-line items:
// 0 parameter, 1 format name, 2 scale, 3 reference value, 4 unused, 5 gating flag,
// 6 conversion flag, 7 smoothing flag.
struct TTraceDesc {
  static constexpr int ItemCount = 8;
  TTrace* Trace = nullptr;  // not owned
  std::array<int, ItemCount> ItemLeft{};
  std::array<int, ItemCount> ItemRight{};
  std::array<bool, ItemCount> ItemHover{};
};

// What a panel needs of the channel window that owns it.
class ISubViewOwner {
 public:
  virtual int Divisions() const = 0;
  // The window is the main window's active channel window.
  virtual bool Active() const = 0;
  // A print or image capture is being drawn.
  virtual bool PrintMode() const = 0;
  // A segment sweep is shown by point order rather than by frequency.
  virtual bool ShowSegmBaseOrder() const = 0;
  // Panels showing a failing trace draw the large fail sign.
  virtual bool ShowFailSign() const = 0;
  virtual void RepaintPanel(TSubView& panel) = 0;

 protected:
  ~ISubViewOwner() = default;
};

// Right := max(Right, Left), Bottom := max(Bottom, Top).
void NormalizeRect(TRect& r);

// The grid step of a span: 6.3 to 10 intervals of a round value; 0 for a span that is not
// positive and finite.
double NiceGridStep(double span);

// The significant digits the centre needs next to a tenth of the span; 0 when either is 0
// or the span is not positive and finite.
int CenterDigits(double center, double span);

// A dragged value rounded to the pixel step's leading 1, 2 or 5; steps below 0.001 round
// to 3 significant digits.
double RoundToPixelStep(double step, double value);

// The values of the logarithmic grid lines from the stop downward; none unless
// 0 < start < stop, both finite.
std::vector<double> LogGridValues(double start, double stop);

// A double pixel coordinate as an int, truncated, saturated at +-2147483647, NaN as 0.
// Inline: the curves convert every point.
inline int PixelCoordinate(double x) {
  if (x >= -2147483647.0 && x <= 2147483647.0) return static_cast<int>(x);
  return x > 0 ? 2147483647 : (x < 0 ? -2147483647 : 0);
}

// PixelCoordinate of x rounded half away from zero, without a call into the maths library.
inline int RoundedPixelCoordinate(double x) {
  if (!(x > -4e9 && x < 4e9)) return PixelCoordinate(x);
  // Exact: the integer part of a double below 2^53 and the difference to it.
  long long whole = static_cast<long long>(x);
  const double fraction = x - static_cast<double>(whole);
  if (fraction >= 0.5)
    ++whole;
  else if (fraction <= -0.5)
    --whole;
  return static_cast<int>(std::clamp(whole, -2147483647LL, 2147483647LL));
}

class TSubView {
 public:
  TSubView(ISubViewOwner* view, TChannel* channel);
  ~TSubView();
  TSubView(const TSubView&) = delete;
  TSubView& operator=(const TSubView&) = delete;

  ISubViewOwner* View;
  TChannel* Channel;
  TScanRange* Range;
  std::vector<TTraceDesc> Traces;
  int ActiveEntry = 0;
  int ScaleEntry = 0;
  TRect TitleRect;
  TRect ScaleRect;
  TRect LeftRefRect;
  TRect RightRefRect;
  TRect AxisRect;
  TRect PlotRect;
  std::uint8_t HitState = 0;
  bool ButtonDown = false;
  int HitTrace = 0;
  std::uint32_t HitItem = 0;
  int MouseX = 0;
  int MouseY = 0;
  int DragStartX = 0;
  int DragStartY = 0;
  int LineHeight = 11;
  int DigitWidth = 7;
  int UnderscoreWidth = 7;
  TInplacedEdit* Editor = nullptr;
  std::uint32_t EditorClosedTick = 0;
  TMarker* EditedMarker = nullptr;
  bool SkipMarkerSet = false;
  bool GraticuleInvalid = true;
  // The rectangular curves' pixels; during a paint the traces on one axis share the
  // columns, so only DrawRectCurve writes them.
  std::vector<TPoint> CurvePoints;
  std::unique_ptr<TCanvasLayer> ScaleBitmap;
  std::unique_ptr<TCanvasLayer> AxisBitmap;

  // Given by the host widget: the panel's client size, whether it has a parent, the
  // screen x of its client origin (X0) and the screen width (SW).
  int Width = 0;
  int Height = 0;
  bool Parented = true;
  int ScreenX0 = 0;
  int ScreenWidth = 1;
  // The range the scanner measures now (the sweep indicator follows it); by default the
  // scanner module's, tests put their own.
  std::function<const IScanTarget*()> MeasuredRange;

  // Trace list.
  void AddTrace(TTrace* trace);
  TTrace* GetTrace(int entry) const { return Traces[static_cast<std::size_t>(entry)].Trace; }
  int EntryCount() const { return static_cast<int>(Traces.size()); }
  void ValidateEntries();
  void SetActiveEntry(int entry);
  // Visit every entry once from `entry` (or the one after it), wrapping at the end:
  //   for (int e = FirstEntryFrom(a, n); e >= 0; e = NextEntry(e, n))
  // -1 when the list is empty or every entry was visited.
  int FirstEntryFrom(int entry, int& counter) const;
  int FirstEntryAfter(int entry, int& counter) const;
  int NextEntry(int entry, int& counter) const;
  void ClearAllHover();

  // Mouse. The cursor the host widget shows over the panel.
  TCursor Cursor = crDefault;
  void SetHitState(std::uint8_t state);
  // The hover hit test at a point: HitState, HitTrace, HitItem and the title hovers.
  void HoverHitTest(int x, int y);
  // The host widget's mouse, in client pixels. The channel window sees presses itself.
  void MouseDown(bool left, int x, int y);
  void MouseMove(int x, int y);
  void MouseUp(int x, int y);
  void DblClick();
  // Asked by a double click on nothing grabbable: the main window maximises or restores.
  std::function<void()> OnCycleMaximize;
  // The colour of a pixel of the last painted picture, nothing when none is known: the
  // host widget answers from its image, tests from a recording canvas.
  std::function<std::optional<TColor>(int x, int y)> PixelSource;
  // The entry whose trace's data colour covers most of the 5 x 5 square around a point;
  // -1 for none.
  int PickCurve(int x, int y) const;
  // Title-line lists and editors of the active entry, and the marker stimulus editor.
  void ShowParameterList();
  void ShowFormatList();
  void EditScale();
  void EditRefValue();
  void EditActiveMarker();
  // The marker editor closed.
  void EditorClosed();
  bool EditorOpen = false;
  // What the panel's open editor acts on: the trace of a title-line editor (its scale or
  // reference value), the marker of the stimulus editor; nothing while none is open.
  const TTrace* EditedTrace = nullptr;
  bool EditingMarker = false;
  // An open edit applies only to what it was opened on: a title-line editor goes with its
  // trace (removed, or no more in this panel), the marker stimulus editor also when its
  // marker is switched off or another marker or trace is made active. Such an editor is
  // cancelled, never applied; called whenever the channel's layout is brought up to date.
  void DropEditorOfLostTarget();
  // A title-line editor requested, bound to its trace.
  void RequestTitleEdit(TEditRequest& r, const TTrace* trace);
  // The trace is still one of the channel's: closures outliving a press or an editor
  // check it before use.
  bool TraceAlive(const TTrace* trace) const;
  // The trace of an entry, or none when the entry is not in the list (any more).
  TTrace* EntryTrace(int entry) const;
  // The trace made active keeps this panel's entries with their title item places,
  // though the relayout the activation causes refills them.
  void ActivateKeepingEntries(TTrace* trace);

  // Repaint control.
  void InvalidateGraticule();
  void Resize(int width, int height);

  // The panel's font: the graph font of the display properties.
  TFont PanelFont() const;
  void LayoutRects(TCanvas& canvas);

  // Mappings.
  int ValueToY(const TTrace* trace, double value) const;
  int ValueToYClamped(const TTrace* trace, double value) const;
  int ValueToX(const TTrace* trace, double stimulus) const;
  double PixelToAxisValue(int x, int offset) const;
  double DragStartValue() const;
  double DragStopValue() const;
  double DragCenterValue() const;
  double DragSpanValue() const;
  int CenterDigits() const;

  // Texts.
  int TextWidthOf(const std::string& text) const;
  int AppendItem(std::string& line, const std::string& item, int& x) const;
  void DrawText(TCanvas& canvas, int x, unsigned flags, const std::string& text, int y) const;

  // Shapes, in the canvas's current pen and brush.
  void DrawHTriangle(TCanvas& canvas, bool right, int x, int n, int y) const;
  void DrawVTriangle(TCanvas& canvas, bool down, int x, int n, int y) const;
  void DrawOpenTriangle(TCanvas& canvas, bool up, int x, int h, int b, int y) const;
  void DrawCenterHandle(TCanvas& canvas, int x, int y) const;
  void DrawFlagHandle(TCanvas& canvas, bool left, int x, int y) const;
  void DrawCircle(TCanvas& canvas, int x, int y, int r) const;

  // Curves clipped to the top and bottom rows of the plot area.
  void DrawClippedPolyline(TCanvas& canvas, const std::vector<TPoint>& points);

  // The whole panel; the layout and the label layers only when the graticule is invalid.
  void Paint(TCanvas& canvas);
  void BuildScaleLabels(TCanvas& canvas);
  void BuildScaleLabelsSingle(TCanvas& layer);
  void BuildScaleLabelsAll(TCanvas& layer);
  void BuildStackedScaleLabels(TCanvas& layer, int count, int slot, const TTrace* trace);
  void BuildAxisLabels(TCanvas& canvas);
  void DrawHorizontalGrid(TCanvas& canvas);
  void DrawVerticalGrid(TCanvas& canvas);
  void DrawPlotFrame(TCanvas& canvas);
  void DrawTitleLines(TCanvas& canvas);
  void DrawTraces(TCanvas& canvas);
  void DrawReferenceMarks(TCanvas& canvas, const TTrace* trace);
  void DrawRectCurve(TCanvas& canvas, const TTrace* trace);
  void DrawSweepIndicator(TCanvas& canvas, const TTrace* trace);

  // A colour of the display properties as drawn: RGB, inverted while InvertColor is on.
  static TColor DisplayColor(TColor color);

  // Smith and polar charts: the chart circle inscribed in the plot area.
  struct TChartGeometry {
    int R = 0, Cx = 0, Cy = 0;
  };
  TChartGeometry ChartGeometry() const;
  // A chart value's pixel: each coordinate rounded and clamped to the chart's square.
  TPoint ChartPoint(const TTrace* trace, TComplex z) const;
  void DrawChartTrace(TCanvas& canvas, const TTrace* trace);
  void DrawSmithGrid(TCanvas& canvas, int cx, int cy, bool admittance, double fullScale, int R);
  void DrawPolarGrid(TCanvas& canvas, int cx, int cy, double fullScale, int R);
  // The parts of a segment and of a circle inside the circle (cx, cy) of radius r or c.
  void DrawLineInCircle(TCanvas& canvas, int x1, int y1, int x2, int y2, int cx, int cy, int r) const;
  void DrawCircleInCircle(TCanvas& canvas, int a, int b, int f, int cx, int cy, int c) const;

  // Markers and readouts. The rectangles of what is drawn go to the marker objects.
  void DrawTargetLines(TCanvas& canvas);
  void DrawTraceTargetLines(TCanvas& canvas, TTrace* trace);
  void DrawMarkers(TCanvas& canvas);
  void DrawMarkerSymbols(TCanvas& canvas, TTrace* trace);
  TPoint GetReadoutOrigin(const TTrace* trace) const;
  // Each readout returns the origin for the next block.
  TPoint DrawMarkerReadout(TCanvas& canvas, int entry, bool noStimulus, TPoint origin);
  TPoint DrawStatisticsReadout(TCanvas& canvas, TTrace* trace, TPoint origin);
  TPoint DrawBandwidthReadout(TCanvas& canvas, TTrace* trace, TPoint origin);
  TPoint DrawFlatnessReadout(TCanvas& canvas, TTrace* trace, TPoint origin);
  TPoint DrawRFFilterReadout(TCanvas& canvas, TTrace* trace, TPoint origin);
  void DrawDragOutline(TCanvas& canvas, const TTrace* trace, int right, int bottom, int left, int top);

  // Limit and ripple tests.
  void DrawHatchedSegment(TCanvas& canvas, int x1, int y1, bool up, int y2, int x2);
  void DrawFailPoint(TCanvas& canvas, const TTrace* trace, int point) const;
  void DrawLimitLine(TCanvas& canvas, const TTrace* trace);
  void DrawRippleLimit(TCanvas& canvas, const TTrace* trace);
  void DrawTestStatus(TCanvas& canvas);
  void DrawPointTime(TCanvas& canvas);
  // While a stimulus bound, centre or span is dragged: the value the release applies, in a
  // small box beside the mouse.
  void DrawDragHint(TCanvas& canvas);

 private:
  // The stimulus axis has no value grid: ten equal parts, no stimulus labels.
  bool EqualPartsAxis() const;
  // The curve's columns follow the point index rather than the stimulus.
  bool PointOrderAxis(const TTrace* trace) const;
  bool CenterMode(const TTrace* trace) const;
  // Rows of the horizontal grid lines and scale labels, line i of D.
  int GridRow(int i) const;
  bool RelativeLabels(const TTrace* trace) const;
  void DrawTrace(TCanvas& canvas, const TTrace* trace);

  TTrace* ScaleTrace() const;
  int DragValueColumn(int mark) const;
  double DragValueAt(int mark) const;
  // Sizes CurvePoints to n and sets their columns, unless the last trace drawn in this
  // paint left them for the same axis: the traces of a channel mostly share one, and the
  // curves only rewrite the rows.
  void CurveColumns(const TTrace* trace, int n);
  std::vector<TPoint> Run;  // polyline pieces of the clipped curve, reused
  std::vector<TPoint> ChartPoints;  // the chart curves' pixels, reused

  // What the columns of CurvePoints were last computed for.
  struct TColumnKey {
    bool PointOrder = false;
    bool Log = false;
    bool Transform = false;
    double TransformStart = 0, TransformStop = 0;
    double Start = 0, Stop = 0;
    int Left = 0, Right = 0, Count = 0;
    friend bool operator==(const TColumnKey&, const TColumnKey&) = default;
  };
  TColumnKey ColumnKey;
  bool ColumnsValid = false;
  bool SharingColumns = false;  // while DrawTraces runs
  // Expires with the panel: editor closures that outlive it see that.
  std::shared_ptr<int> LifeToken = std::make_shared<int>(0);
};
