/*
 * Measures and paints the marker table from the live channels, traces and markers. Counting and
 * painting both walk ForEachEnabledMarker, so the box has room for exactly the lines drawn,
 * provided the markers stay the same between the two. The line height comes from the canvas's
 * current font, so the table font has to be set before anything is measured.
 */
#include "display/model/MarkerTablePaint.h"

#include <algorithm>
#include <string>

#include "core/Lang.h"
#include "core/NumberText.h"
#include "display/model/DisplayProperties.h"
#include "display/model/MarkerProperties.h"
#include "display/model/ShownChannels.h"
#include "traces/Channel.h"
#include "traces/Marker.h"
#include "traces/Trace.h"

namespace {

// Visits every enabled marker of the shown channels with its channel and trace index.
template <class Visit>
void ForEachEnabledMarker(Visit&& visit) {
  // With nothing in the slot there are no lines, and the table is an empty box.
  if (!ShownChannels) return;
  const int channels = ShownChannels->ShownChannelCount();
  for (int c = 0; c < channels; ++c) {
    const TChannel* channel = ShownChannels->ShownChannel(c);
    // A window without a channel is skipped but keeps its index, so the channel numbers still
    // follow the window order.
    if (!channel) continue;
    for (int t = 0; t < channel->Count(); ++t) {
      const TTrace* trace = channel->Trace(t);
      for (int k = 0; k < TMarkers::MarkerCount; ++k) {
        const TMarker* marker = trace->Markers->Marker(k);
        if (marker->Enabled) visit(c, t, *trace, *marker);
      }
    }
  }
}

void SetTableFont(TCanvas& canvas, int fontHeight) {
  canvas.Font.Name = MarkerTableFontName;
  canvas.Font.Height = fontHeight;
  canvas.Font.Bold = false;
}

int LineHeight(TCanvas& canvas) { return canvas.TextExtent("1").Height; }

TColor Shown(TColor color, bool invert) { return invert ? ComplementColor(color) : ColorToRGB(color); }

}  // namespace

TMarkerTablePrefixes MarkerTablePrefixesNow() {
  return UsesEnglish() ? TMarkerTablePrefixes{"Ch", "Tr"} : TMarkerTablePrefixes{"Кан", "Гр"};
}

int MarkerTableLineCount() {
  int lines = 0;
  ForEachEnabledMarker([&](int, int, const TTrace&, const TMarker&) { ++lines; });
  return lines;
}

TSize MarkerTableBoxSize(TCanvas& canvas, int viewWidth, int viewHeight, int fontHeight) {
  SetTableFont(canvas, fontHeight);
  const int lines = MarkerTableLineCount();
  // Three lines of 11 pixels need 4 + 33 = 37; a view 200 high still gets a box of 200, so the
  // background covers it.
  return {viewWidth, std::max(MarkerTableMargin + lines * LineHeight(canvas), viewHeight)};
}

void PaintMarkerTable(TCanvas& canvas, int viewWidth, int viewHeight, const TMarkerTablePrefixes& prefixes,
                      int fontHeight) {
  // This call also sets the table font, on which the line height below and all the texts depend.
  const TSize box = MarkerTableBoxSize(canvas, viewWidth, viewHeight, fontHeight);
  const int h = LineHeight(canvas);
  // Stands in when no settings module is installed; only its default colours and scheme are read
  // here.
  const TDisplayProperties fallback(0);
  const TDisplayProperties& display = DisplayProperties ? *DisplayProperties : fallback;
  const bool invert = display.InvertColor;
  const TMarkerProperties* markerProperties = GetMarkerProperties();
  const int stimulusDigits =
      markerProperties ? markerProperties->StimulusPrecision : TMarkerProperties::DefaultStimulusPrecision;

  canvas.Brush.Style = TBrushStyle::Solid;
  canvas.Brush.Color = Shown(display.BkgndColor, invert);
  canvas.FillRect({0, 0, box.Width, box.Height});

  int y = MarkerTableMargin;
  std::string line;
  ForEachEnabledMarker([&](int c, int t, const TTrace& trace, const TMarker& marker) {
    canvas.Brush.Style = TBrushStyle::Clear;
    // The trace index picks the colour unchecked, so it must stay below TraceCount.
    canvas.Font.Color = Shown(display.TraceColor[static_cast<std::size_t>(t)], invert);

    line = prefixes.Channel + std::to_string(c + 1) + " " + prefixes.Trace + std::to_string(t + 1) + " " +
           trace.GetParameterText() + " " + (marker.IsReference() ? std::string("^") : std::to_string(marker.Index + 1));
    int x = MarkerTableMargin;
    canvas.TextOut(x, y, line);
    x += canvas.TextWidth(line);

    // Positive values get one blank more, keeping the digits of both signs in one column.
    const double stimulus = marker.GetX();
    // The stimulus precision applies to frequency and time axes only; other axes show 4 digits.
    const bool prefixed = trace.IsAxisFrequencyOrTime();
    line = stimulus >= 0 ? "  " : " ";
    line += FormatEngPadded(prefixed ? stimulusDigits : 4, false, prefixed, true, stimulus);
    line += trace.GetAxisUnitText();
    line += ' ';
    canvas.TextOut(x, y, line);
    // Each piece starts where the measured width of the one before ends.
    x += canvas.TextWidth(line);

    canvas.TextOut(x, y, marker.GetYText());
    y += h;
  });
}
