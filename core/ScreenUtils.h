#pragma once
// Small operations the windows share: the sixteen panel layouts of the graph area and of
// one channel window, colour conversions for printing and dimmed drawing, and the version
// text of an executable.

#include <array>
#include <cstdint>
#include <string>

// An RGB colour: red in the lowest byte, then green, then blue. System colours are
// resolved to their RGB values before they reach these functions.
using TColor = std::uint32_t;

constexpr TColor RGBColor(int red, int green, int blue) {
  return static_cast<TColor>((red & 0xFF) | (green & 0xFF) << 8 | (blue & 0xFF) << 16);
}
constexpr int GetRValue(TColor c) { return static_cast<int>(c & 0xFF); }
constexpr int GetGValue(TColor c) { return static_cast<int>(c >> 8 & 0xFF); }
constexpr int GetBValue(TColor c) { return static_cast<int>(c >> 16 & 0xFF); }

// System colours: the flag bit with an index in the low byte. Controls store them as they
// were set and resolve them only when they paint.
inline constexpr TColor SystemColorFlag = 0x80000000u;
inline constexpr TColor clWindow = SystemColorFlag | 5;
inline constexpr TColor clWindowText = SystemColorFlag | 8;
inline constexpr TColor clBtnFace = SystemColorFlag | 15;
inline constexpr TColor clBtnShadow = SystemColorFlag | 16;
inline constexpr TColor clBtnHighlight = SystemColorFlag | 20;
inline constexpr TColor cl3DDkShadow = SystemColorFlag | 21;
inline constexpr TColor cl3DLight = SystemColorFlag | 22;
inline constexpr TColor clInfoBk = SystemColorFlag | 24;

// The RGB value of any colour: system colours through the one fixed classic scheme
// (unknown indexes give black), plain colours with every bit above blue dropped.
TColor ColorToRGB(TColor Color);

// A rectangle from (Left, Top) up to, not including, (Right, Bottom).
struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  friend bool operator==(const TRect&, const TRect&) = default;
};

inline constexpr int MaxLayoutPanels = 16;
using TPanelRects = std::array<TRect, MaxLayoutPanels>;

// Panels of layout 0..15; 0 for any other layout.
int LayoutPanelCount(int Layout);

// Writes the first LayoutPanelCount(Layout) rectangles of the layout inside Bounds (a
// client rectangle at 0, 0), numbered row by row; the last row and column take the
// remainder. Nothing is written for an unknown layout.
void LayoutPanelRects(int Layout, TPanelRects& Rects, const TRect& Bounds);

// Each of red, green and blue times Factor, truncated and limited to 0..255.
TColor ScaleColor(TColor Color, double Factor);
// The grey of the same mean brightness.
TColor ColorToGray(TColor Color);
// Black for a mean brightness below 128, else white.
TColor ColorToBlackWhite(TColor Color);

// The four-number file version of FileName. Only the running program carries one: it
// reports the build's version and an empty Lang; any other file gives false.
bool GetFileVersionText(const std::string& FileName, std::string& Version, std::string& Lang);
