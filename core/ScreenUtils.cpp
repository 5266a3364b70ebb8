/*
 * Cuts a client area into panel rectangles, converts colours and answers the version query for the
 * running executable. One shape table gives both the panel count and the rectangles, so the two
 * agree, and both treat layout 5 apart. Nothing is kept between calls.
 */
#include "core/ScreenUtils.h"

#include <algorithm>
#include <filesystem>

#include "KvezoVersion.h"
#include "core/Types.h"

namespace {

struct TLayoutShape {
  int Rows;
  int Columns;
};

// Layout 5 (one panel across the top, two below) is the one irregular layout.
constexpr int IrregularLayout = 5;

// Indexed by layout number, rows first. Entry 5 only holds the place so that later layouts keep
// their index.
constexpr TLayoutShape LayoutShapes[MaxLayoutPanels] = {
    {1, 1}, {2, 1}, {1, 2}, {3, 1}, {1, 3}, {2, 2}, {4, 1}, {2, 2},
    {3, 2}, {2, 3}, {4, 2}, {2, 4}, {3, 3}, {4, 3}, {3, 4}, {4, 4},
};

// Cell boundary `index` of `count` equal cells over `extent`; the last cell ends at the
// extent.
int CellEdge(int index, int count, int extent) {
  // Three cells over 100 pixels get the edges 0, 33, 66 and 100, so the last is 34 wide.
  // Neighbours compute the same shared edge, leaving no gap.
  return index == count ? extent : index * (extent / count);
}

int ClampChannel(double value) {
  // Saturating comes first because a plain cast of a double outside int's range is undefined. 200
  // * 1.5 gives 300 and ends as 255.
  return std::clamp(SaturatingCast<int>(value), 0, 255);
}

struct TSystemColor {
  unsigned Index;
  TColor Rgb;
};

// The classic scheme; the program never follows a desktop theme, so its keys and panels
// look the same on every machine.
constexpr TSystemColor SystemColors[] = {
    {clBtnFace & 0xFF, RGBColor(212, 208, 200)},      {clBtnShadow & 0xFF, RGBColor(128, 128, 128)},
    {clBtnHighlight & 0xFF, RGBColor(255, 255, 255)}, {cl3DDkShadow & 0xFF, RGBColor(64, 64, 64)},
    {cl3DLight & 0xFF, RGBColor(212, 208, 200)},      {clWindow & 0xFF, RGBColor(255, 255, 255)},
    {clWindowText & 0xFF, RGBColor(0, 0, 0)},         {clInfoBk & 0xFF, RGBColor(255, 255, 225)},
};

}  // namespace

TColor ColorToRGB(TColor Color) {
  if ((Color & SystemColorFlag) == 0) return Color & 0xFFFFFFu;
  const unsigned index = Color & 0xFFu;
  for (const TSystemColor& entry : SystemColors) {
    if (entry.Index == index) return entry.Rgb;
  }
  return RGBColor(0, 0, 0);
}

int LayoutPanelCount(int Layout) {
  if (Layout < 0 || Layout >= MaxLayoutPanels) return 0;
  if (Layout == IrregularLayout) return 3;
  return LayoutShapes[Layout].Rows * LayoutShapes[Layout].Columns;
}

void LayoutPanelRects(int Layout, TPanelRects& Rects, const TRect& Bounds) {
  // A count of 0 means an unknown layout, so this also keeps the LayoutShapes index in range.
  if (LayoutPanelCount(Layout) == 0) return;
  const int W = Bounds.Right;
  const int H = Bounds.Bottom;
  if (Layout == IrregularLayout) {
    Rects[0] = {0, 0, W, H / 2};
    Rects[1] = {0, H / 2, W / 2, H};
    Rects[2] = {W / 2, H / 2, W, H};
    return;
  }
  const auto [rows, columns] = LayoutShapes[Layout];
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      // In layout 8, three rows of two columns, row 1 and column 1 fill Rects[3].
      Rects[r * columns + c] = {CellEdge(c, columns, W), CellEdge(r, rows, H),
                                CellEdge(c + 1, columns, W), CellEdge(r + 1, rows, H)};
    }
  }
}

TColor ScaleColor(TColor Color, double Factor) {
  return RGBColor(ClampChannel(GetRValue(Color) * Factor), ClampChannel(GetGValue(Color) * Factor),
                  ClampChannel(GetBValue(Color) * Factor));
}

TColor ColorToGray(TColor Color) {
  const int mean = (GetRValue(Color) + GetGValue(Color) + GetBValue(Color)) / 3;
  return RGBColor(mean, mean, mean);
}

TColor ColorToBlackWhite(TColor Color) {
  const int mean = (GetRValue(Color) + GetGValue(Color) + GetBValue(Color)) / 3;
  // The mean is unweighted: pure red gives 85 and turns black, full red plus green gives 170 and
  // turns white.
  return mean < 128 ? RGBColor(0, 0, 0) : RGBColor(255, 255, 255);
}

bool GetFileVersionText(const std::string& FileName, std::string& Version, std::string& Lang) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path self = fs::canonical("/proc/self/exe", ec);
  if (ec) return false;
  // Both paths are resolved through symbolic links, so a link to the program matches too. A
  // missing file sets ec instead of throwing, and Version and Lang then keep their old text.
  const fs::path file = fs::canonical(FileName, ec);
  if (ec || file != self) return false;
  Version = KVEZO_VERSION_TEXT;
  Lang.clear();
  return true;
}
