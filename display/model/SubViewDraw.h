#pragma once
// What the graph panel's painting files share: the display properties in force and the
// colour rules they draw with.

#include <algorithm>
#include <cstddef>

#include "display/model/DisplayProperties.h"
#include "traces/Trace.h"

namespace SubViewDraw {

// Fixed colours of the test status and the service readout, outside the display colours.
inline constexpr TColor clRed = RGBColor(255, 0, 0);
inline constexpr TColor clSilver = RGBColor(192, 192, 192);
inline constexpr TColor clYellow = RGBColor(255, 255, 0);

// Defaults stand in when no display module is installed (tools, early start-up).
inline const TDisplayProperties& Props() {
  static const TDisplayProperties fallback(0);
  return DisplayProperties ? *DisplayProperties : fallback;
}

inline TColor Inverted(TColor c) { return RGBColor(255 - GetRValue(c), 255 - GetGValue(c), 255 - GetBValue(c)); }

inline TColor InvertIfSet(TColor rgb) { return Props().InvertColor ? Inverted(rgb) : rgb; }

inline std::size_t ColourIndex(const TTrace* t) {
  return static_cast<std::size_t>(std::clamp(t->Index, 0, TDisplayProperties::TraceCount - 1));
}

inline bool IsRectangular(const TTrace* t) { return t->GetChartKind() == TChartKind::Rectangular; }

// The trace's data colour as drawn, dimmed after the inversion (limit lines) or before it
// (target and search-range lines).
inline TColor TraceColour(const TTrace* t) {
  return InvertIfSet(ColorToRGB(Props().TraceColor[ColourIndex(t)]));
}
inline TColor MemColour(const TTrace* t) { return InvertIfSet(ColorToRGB(Props().MemColor[ColourIndex(t)])); }
inline TColor DimmedThenInverted(const TTrace* t, double f) {
  return InvertIfSet(ScaleColor(ColorToRGB(Props().TraceColor[ColourIndex(t)]), f));
}
inline TColor InvertedThenDimmed(const TTrace* t, double f) { return ScaleColor(TraceColour(t), f); }

}  // namespace SubViewDraw
