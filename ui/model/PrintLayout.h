#pragma once
// The geometry of the print preview and of a printed page, as pure functions of the
// printer's metrics: the page box at a scale in the preview's scroll area, the picture on
// that box, the picture on the printed page, the scroll keys and the margin check. A
// printer whose metrics are 0 or less has no page: nothing is laid out or printed.

#include <optional>
#include <string>

// What the preview and the print need of a printer.
struct TPrinterMetrics {
  int PageWidth = 0;   // printable area in dots
  int PageHeight = 0;
  int DpiX = 0;        // dots per inch across and down
  int DpiY = 0;
  int HorzSizeMm = 0;  // printable area in millimetres
  int VertSizeMm = 0;
  int OffsetX = 0;     // unprintable left and top border in dots
  int OffsetY = 0;

  bool Usable() const {
    return PageWidth > 0 && PageHeight > 0 && DpiX > 0 && DpiY > 0 && HorzSizeMm > 0 && VertSizeMm > 0;
  }
};

// The scale list: 0..4 are 200, 150, 100, 75 and 50 %, then page width and full page.
inline constexpr int ScaleCount = 7;
inline constexpr int ScalePageWidth = 5;
inline constexpr int ScaleFullPage = 6;
inline constexpr int ScaleAtStart = 2;
// The form's pixels per inch; it is not scaled.
inline constexpr int PreviewPpi = 96;

// The page box (the white page with its 4-pixel shadow) and the scroll ranges.
struct TPageBox {
  bool Laid = false;  // false: no page (unusable metrics or no room)
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  int HorzRange = 0;
  int VertRange = 0;
};

// `boxWidth` is the scroll area's outer width (page width scale), `clientWidth` and
// `clientHeight` its client size, `scrollBarWidth` the width of a vertical scroll bar.
TPageBox LayoutPage(const TPrinterMetrics& m, int scale, int boxWidth, int clientWidth, int clientHeight,
                    int scrollBarWidth);

struct TMarginsMm {
  int Left = 20;
  int Right = 20;
  int Top = 20;
  int Bottom = 20;
};

// A picture's place: its left top corner and size.
struct TPicturePlace {
  bool Drawn = false;  // false: nothing to draw (empty picture, no room, unusable metrics)
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
};

// On the preview's paint box of `paintWidth` x `paintHeight` screen pixels, with the
// screen's pixels per inch.
TPicturePlace PlacePreviewPicture(const TPrinterMetrics& m, const TMarginsMm& margins, int paintWidth,
                                  int paintHeight, int imageWidth, int imageHeight, int screenPpiX, int screenPpiY);

// On the printed page in printer dots: the margin box's width filled keeping the
// picture's physical proportions, or its height when the picture would run past the bottom.
// Not drawn when the margins leave no room or the picture is empty.
TPicturePlace PlacePrintedPicture(const TPrinterMetrics& m, const TMarginsMm& margins, int imageWidth,
                                  int imageHeight);

// The scroll keys of the preview and the scroll positions they lead to.
enum class TScrollKey { PageUp, PageDown, End, Home, Left, Right, Up, Down, Other };
struct TScrollState {
  int Horz = 0;
  int Vert = 0;
  int HorzRange = 0;
  int VertRange = 0;
  int ClientWidth = 0;
  int ClientHeight = 0;
  int Increment = 8;  // the scroll bars' line increment
};
// The new positions, limited as the scroll bars limit them (0 .. range - client size).
TScrollState ScrollKeyDown(TScrollState s, TScrollKey key, bool ctrl);

// A margin edit's text as whole millimetres: a decimal integer with an optional sign and
// nothing else, within int; anything else nothing.
std::optional<int> ParseMargin(const std::string& text);
// The smallest margin the printer can print: its unprintable border in millimetres.
int SmallestMarginMm(int offsetDots, int dpi);
