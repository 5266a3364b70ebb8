/*
 * Works out where a page and its picture go, in whole pixels for the preview and in printer dots
 * for paper, and does the arithmetic for scrolling and margins. LayoutPage sizes the page box; its
 * inner paint area is what PlacePreviewPicture takes, while PlacePrintedPicture works from the
 * printer's metrics alone. The functions share no state, and a case with no usable result comes
 * back as a default structure with its flag false.
 */
#include "ui/model/PrintLayout.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "core/Types.h"

namespace {

// Indexed by the scale number, so its order must match the scale list, and its length must equal
// ScalePageWidth.
constexpr int ScalePercent[] = {200, 150, 100, 75, 50};

// Whole dots or pixels of a millimetre length, rounded half up as the printer code does.
int MmToDots(int mm, double perInch) { return SaturatingCast<int>(std::trunc(mm / 25.4 * perInch + 0.5)); }

std::int64_t Mul(std::int64_t a, std::int64_t b) { return a * b; }

// A limit below 0, as when the client area is larger than the range, counts as 0, so the result is
// then 0.
int Clamp(int v, int hi) { return std::max(0, std::min(v, std::max(0, hi))); }

}  // namespace

TPageBox LayoutPage(const TPrinterMetrics& m, int scale, int boxWidth, int clientWidth, int clientHeight,
                    int scrollBarWidth) {
  TPageBox box;
  // The metrics are divisors below, so this check must come first.
  if (!m.Usable()) return box;
  std::int64_t w = 0;
  std::int64_t h = 0;
  if (scale >= 0 && scale < ScalePageWidth) {
    // Multiplying in 64 bits before dividing keeps the precision: at 100 %, 4800 dots at 600 dpi
    // give 100 * 96 * 4800 / 600 / 100 = 768 pixels.
    w = Mul(Mul(ScalePercent[scale], PreviewPpi), m.PageWidth) / m.DpiX / 100;
    // The height follows from the millimetre proportions, not from PageHeight and DpiY.
    h = Mul(m.VertSizeMm, w) / m.HorzSizeMm;
    box.VertRange = SaturatingCast<int>(static_cast<double>(h + 16));
    box.HorzRange = SaturatingCast<int>(static_cast<double>(w + 16));
  } else if (scale == ScalePageWidth) {
    // The page follows the area's width, so HorzRange stays 0 and only the height can scroll.
    w = static_cast<std::int64_t>(boxWidth) - 20 - scrollBarWidth;
    h = Mul(m.VertSizeMm, w) / m.HorzSizeMm;
    box.VertRange = SaturatingCast<int>(static_cast<double>(h + 16));
  } else {
    // Full page, and also any scale number outside the list. The height is fitted first, then the
    // width if that is too wide: a 200 x 300 mm page in a 400 x 616 client area starts as 400 x
    // 600 and ends as 384 x 576. Both ranges stay 0.
    h = static_cast<std::int64_t>(clientHeight) - 16;
    w = Mul(m.HorzSizeMm, h) / m.VertSizeMm;
    if (static_cast<std::int64_t>(clientWidth) - 16 < w) {
      w = static_cast<std::int64_t>(clientWidth) - 16;
      h = Mul(m.VertSizeMm, w) / m.HorzSizeMm;
    }
  }
  // The paint box is 4 pixels smaller than the page box: a page of no pixels is none.
  if (w <= 4 || h <= 4 || w > 1'000'000 || h > 1'000'000) return TPageBox{};
  box.Width = static_cast<int>(w);
  box.Height = static_cast<int>(h);
  // Centred when there is room, otherwise 8 pixels from the edge; the 16 added to the ranges
  // covers this border on both sides.
  box.Left = std::max((clientWidth - box.Width) / 2, 8);
  box.Top = std::max((clientHeight - box.Height) / 2, 8);
  box.Laid = true;
  return box;
}

TPicturePlace PlacePreviewPicture(const TPrinterMetrics& m, const TMarginsMm& margins, int paintWidth,
                                  int paintHeight, int imageWidth, int imageHeight, int screenPpiX, int screenPpiY) {
  TPicturePlace place;
  if (!m.Usable() || imageWidth <= 0 || imageHeight <= 0 || paintWidth <= 0 || paintHeight <= 0) return place;
  // The preview's size relative to the real page, per axis: 384 paint pixels for an 8 inch page
  // are 384 / 96 / 8 = 0.5, so on a 96 ppi screen a 20 mm margin takes 38 pixels instead of 76.
  const double fx = static_cast<double>(paintWidth) / PreviewPpi / m.PageWidth * m.DpiX;
  const double fy = static_cast<double>(paintHeight) / PreviewPpi / m.PageHeight * m.DpiY;
  const int left = MmToDots(margins.Left, fx * screenPpiX);
  const int right = MmToDots(margins.Right, fx * screenPpiX);
  const int top = MmToDots(margins.Top, fy * screenPpiY);
  const int bottom = MmToDots(margins.Bottom, fy * screenPpiY);
  // The smaller ratio wins, so the picture fits between the margins both ways with its pixel
  // proportions kept.
  const double k = std::min((static_cast<double>(paintHeight) - top - bottom) / imageHeight,
                            (static_cast<double>(paintWidth) - left - right) / imageWidth);
  // Margins that leave no room would mirror the picture: none is drawn.
  if (!(k > 0)) return place;
  place.Left = left;
  place.Top = top;
  place.Width = SaturatingCast<int>(std::trunc(imageWidth * k + 0.5));
  place.Height = SaturatingCast<int>(std::trunc(imageHeight * k + 0.5));
  place.Drawn = place.Width > 0 && place.Height > 0;
  return place;
}

TPicturePlace PlacePrintedPicture(const TPrinterMetrics& m, const TMarginsMm& margins, int imageWidth,
                                  int imageHeight) {
  TPicturePlace place;
  if (!m.Usable() || imageWidth <= 0 || imageHeight <= 0) return place;
  // Held in 64 bits because MmToDots saturates at the int limits, and subtracting two such margins
  // would overflow an int.
  const std::int64_t left = MmToDots(margins.Left, m.DpiX);
  const std::int64_t right = MmToDots(margins.Right, m.DpiX);
  const std::int64_t top = MmToDots(margins.Top, m.DpiY);
  const std::int64_t bottom = MmToDots(margins.Bottom, m.DpiY);
  const std::int64_t room = m.PageHeight - top - bottom;
  double g = static_cast<double>(m.PageWidth - left - right);
  if (g <= 0 || room <= 0 || left < 0 || top < 0) return place;
  // Goes through inches, so that unequal resolutions do not distort the picture: 3856 dots across
  // at 600 dpi give an 800 x 600 picture 1446 dots down at 300 dpi.
  double hp = std::trunc(m.DpiY * (imageHeight * (g / m.DpiX) / imageWidth) + 0.5);
  if (hp > static_cast<double>(room)) {
    hp = static_cast<double>(room);
    // The same formula turned round: with only 1200 dots of room in that example, the width
    // shrinks to 3200 dots.
    g = std::trunc(m.DpiX * (imageWidth * (hp / m.DpiY) / imageHeight) + 0.5);
  }
  // Rounding can bring a very flat or very narrow picture down to 0 dots.
  if (g <= 0 || hp <= 0) return place;
  place.Left = static_cast<int>(left);
  place.Top = static_cast<int>(top);
  place.Width = SaturatingCast<int>(g);
  place.Height = SaturatingCast<int>(hp);
  place.Drawn = true;
  return place;
}

TScrollState ScrollKeyDown(TScrollState s, TScrollKey key, bool ctrl) {
  const int inc = s.Increment;
  switch (key) {
    case TScrollKey::PageUp: s.Vert = ctrl ? 0 : s.Vert - s.ClientHeight - inc; break;
    case TScrollKey::PageDown: s.Vert = ctrl ? s.VertRange : s.Vert + s.ClientHeight - inc; break;
    case TScrollKey::End:
      s.Horz = s.HorzRange;
      if (ctrl) s.Vert = s.VertRange;
      break;
    case TScrollKey::Home:
      s.Horz = 0;
      if (ctrl) s.Vert = 0;
      break;
    case TScrollKey::Left: s.Horz = ctrl ? s.Horz - s.ClientWidth - inc : s.Horz - inc; break;
    case TScrollKey::Right: s.Horz = ctrl ? s.Horz + s.ClientWidth - inc : s.Horz + inc; break;
    case TScrollKey::Up: s.Vert -= inc; break;
    case TScrollKey::Down: s.Vert += inc; break;
    case TScrollKey::Other: return s;
  }
  // The cases above may overshoot either end: End sets the full range, and with a range of 1000
  // and a client width of 400 this brings it back to 600.
  s.Horz = Clamp(s.Horz, s.HorzRange - s.ClientWidth);
  s.Vert = Clamp(s.Vert, s.VertRange - s.ClientHeight);
  return s;
}

std::optional<int> ParseMargin(const std::string& text) {
  const char* first = text.data();
  const char* last = first + text.size();
  if (first != last && *first == '+') {
    ++first;
    // from_chars accepts a minus but no plus, so the plus is skipped by hand, and "+-5" has to be
    // refused here.
    if (first != last && *first == '-') return std::nullopt;
  }
  if (first == last) return std::nullopt;
  int value = 0;
  const auto [end, error] = std::from_chars(first, last, value, 10);
  // Overflow sets the error, and leftover text such as the ".5" of "20.5" leaves end short of
  // last.
  if (error != std::errc() || end != last) return std::nullopt;
  return value;
}

int SmallestMarginMm(int offsetDots, int dpi) {
  if (dpi <= 0) return 0;
  // Rounded to the nearest millimetre: 100 dots at 600 dpi are 4.23 mm and give 4.
  return SaturatingCast<int>(std::trunc(offsetDots * 25.4 / dpi + 0.5));
}
