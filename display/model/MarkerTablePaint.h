#pragma once
// The marker table's picture: one line per enabled marker of every trace of the shown
// channels, in the trace's colour, on the graph background, in a box at least as high as
// the view it scrolls in.

#include <string>

#include "platform/Canvas.h"

inline constexpr const char* MarkerTableFontName = "Kvezo Lucida";
// The design height; the display settings' graph font size replaces it.
inline constexpr int MarkerTableFontHeight = 11;
// Left edge of every line and top of the first.
inline constexpr int MarkerTableMargin = 4;

// The channel and trace prefixes of the lines, in the interface language of the moment.
struct TMarkerTablePrefixes {
  std::string Channel;
  std::string Trace;
};
TMarkerTablePrefixes MarkerTablePrefixesNow();

// Enabled markers of all traces of the shown channels.
int MarkerTableLineCount();

// The box: as wide as the view, 4 + lines x line height high but never below the view.
// Sets the canvas font to the table's, `fontHeight` pixels high, before measuring.
TSize MarkerTableBoxSize(TCanvas& canvas, int viewWidth, int viewHeight, int fontHeight = MarkerTableFontHeight);

// Paints the box of MarkerTableBoxSize at the canvas origin.
void PaintMarkerTable(TCanvas& canvas, int viewWidth, int viewHeight, const TMarkerTablePrefixes& prefixes,
                      int fontHeight = MarkerTableFontHeight);
