// The preview's page box at every scale, the picture on it and on the printed page, the
// scroll keys and the margin check, on a printer of 4800 x 6800 dots at 600 dpi whose
// printable area measures 203 x 287 mm.

#include "ui/model/PrintLayout.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

// Checks the pure calculations behind the print preview by calling them with fixed numbers and
// comparing whole results, without a window or a printer. The metrics in Page feed most of the
// tests, so changing one of them shifts the expected boxes and places throughout. The page box
// comes first, the picture is then placed inside its paint box, and the same margins are applied
// again in printer dots for the paper. Scroll keys are tried on a plain state value, and margins
// on text and offsets.
constexpr TPrinterMetrics Page{4800, 6800, 600, 600, 203, 287, 100, 100};

TEST(PreviewLayout, PageBoxAtEveryScale) {
  struct Case {
    int Scale, BoxWidth, ClientWidth, ClientHeight;
    // At scale 2 the width is 4800 dots / 600 dpi * 96 = 768 and the height 768 * 287 / 203 =
    // 1085.8, cut to 1085. The box is centred, (1000 - 768) / 2 = 116, but keeps at least 8 pixels
    // at the left and top. A scroll range is the box size plus 16, and 0 in a direction that the
    // scale fits to the window.
    TPageBox Expected;
  } cases[] = {
      {2, 1000, 1000, 700, {true, 116, 8, 768, 1085, 784, 1101}},
      {4, 1000, 1000, 700, {true, 308, 79, 384, 542, 400, 558}},
      {0, 1000, 1000, 700, {true, 8, 8, 1536, 2171, 1552, 2187}},
      {ScalePageWidth, 600, 584, 700, {true, 10, 8, 564, 797, 0, 813}},
      {ScaleFullPage, 400, 400, 300, {true, 100, 8, 200, 284, 0, 0}},
      {ScaleFullPage, 150, 150, 300, {true, 8, 55, 134, 189, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Scale);
    const TPageBox box = LayoutPage(Page, c.Scale, c.BoxWidth, c.ClientWidth, c.ClientHeight, 16);
    EXPECT_EQ(box.Laid, c.Expected.Laid);
    EXPECT_EQ(box.Width, c.Expected.Width);
    EXPECT_EQ(box.Height, c.Expected.Height);
    EXPECT_EQ(box.Left, c.Expected.Left);
    EXPECT_EQ(box.Top, c.Expected.Top);
    EXPECT_EQ(box.HorzRange, c.Expected.HorzRange);
    EXPECT_EQ(box.VertRange, c.Expected.VertRange);
  }
}

TEST(PreviewLayout, NoPageWithoutUsableMetricsOrRoom) {
  TPrinterMetrics none{};
  TPrinterMetrics noSize = Page;
  // With the dots and dpi still valid, a zero width in millimetres alone must be enough to refuse
  // the page.
  noSize.HorzSizeMm = 0;
  for (const TPrinterMetrics& m : {none, noSize}) {
    for (int scale = 0; scale < ScaleCount; ++scale) EXPECT_FALSE(LayoutPage(m, scale, 600, 600, 400, 16).Laid);
  }
  // A full page leaves 16 pixels free, so a 10 pixel client has nothing left for the box.
  EXPECT_FALSE(LayoutPage(Page, ScaleFullPage, 10, 10, 10, 16).Laid);
  EXPECT_FALSE(LayoutPage(Page, ScalePageWidth, 30, 30, 400, 16).Laid);
}

TEST(PreviewLayout, PictureOnThePaintBox) {
  // 20 mm margins on the 764 x 1081 paint box of the 100 % page are 75 pixels.
  const TPicturePlace wide = PlacePreviewPicture(Page, {}, 764, 1081, 800, 650, 96, 96);
  EXPECT_TRUE(wide.Drawn);
  EXPECT_EQ(wide.Left, 75);
  EXPECT_EQ(wide.Top, 75);
  // The picture fills the width between the margins, and the height follows from its proportions,
  // rounded to nearest.
  EXPECT_EQ(wide.Width, 764 - 150);
  EXPECT_EQ(wide.Height, 499);  // 650 * 614 / 800 = 498.9
  // A tall picture is limited by the height and keeps its proportions.
  const TPicturePlace tall = PlacePreviewPicture(Page, {}, 764, 1081, 600, 2000, 96, 96);
  EXPECT_EQ(tall.Height, 1081 - 150);
  EXPECT_EQ(tall.Width, 279);  // 600 * 931 / 2000 = 279.3
  // An empty capture or margins wider than the page draw nothing.
  EXPECT_FALSE(PlacePreviewPicture(Page, {}, 764, 1081, 0, 0, 96, 96).Drawn);
  // Side margins of 110 + 110 = 220 mm exceed the 203 mm width, so no room is left.
  EXPECT_FALSE(PlacePreviewPicture(Page, {110, 110, 20, 20}, 764, 1081, 800, 650, 96, 96).Drawn);
  EXPECT_FALSE(PlacePreviewPicture(TPrinterMetrics{}, {}, 764, 1081, 800, 650, 96, 96).Drawn);
}

TEST(PrintedPage, FillsTheMarginBoxWidthOrItsHeightAndRefusesWhatCannotPrint) {
  struct Case {
    const char* What;
    TMarginsMm Margins;
    int Width, Height;
    TPicturePlace Expected;
  } cases[] = {
      {"wide", {}, 800, 650, {true, 472, 472, 3856, 3133}},
      {"tall", {}, 600, 2000, {true, 472, 472, 1757, 5856}},
      {"margins wider than the page", {110, 110, 20, 20}, 800, 650, {}},
      {"margins taller than the page", {20, 20, 150, 150}, 800, 650, {}},
      {"huge margins saturate", {INT_MAX, INT_MAX, INT_MAX, INT_MAX}, 800, 650, {}},
      {"negative margins", {-30, 20, 20, 20}, 800, 650, {}},
      {"empty capture", {}, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const TPicturePlace p = PlacePrintedPicture(Page, c.Margins, c.Width, c.Height);
    EXPECT_EQ(p.Drawn, c.Expected.Drawn);
    // The numbers of a refused place are not part of what is checked.
    if (!p.Drawn) continue;
    EXPECT_EQ(p.Left, c.Expected.Left);
    EXPECT_EQ(p.Top, c.Expected.Top);
    EXPECT_EQ(p.Width, c.Expected.Width);
    EXPECT_EQ(p.Height, c.Expected.Height);
  }
}

TEST(PreviewScrollKeys, MoveAsTheTableSaysWithinTheScrollBars) {
  // Ranges 784 x 1101 in a 400 x 300 client: positions 0..384 across, 0..801 down.
  const TScrollState mid{100, 500, 784, 1101, 400, 300, 8};
  struct Case {
    TScrollKey Key;
    bool Ctrl;
    int Horz, Vert;
  } cases[] = {
      {TScrollKey::PageUp, false, 100, 192},  {TScrollKey::PageUp, true, 100, 0},
      {TScrollKey::PageDown, false, 100, 792}, {TScrollKey::PageDown, true, 100, 801},
      {TScrollKey::End, false, 384, 500},     {TScrollKey::End, true, 384, 801},
      {TScrollKey::Home, false, 0, 500},      {TScrollKey::Home, true, 0, 0},
      {TScrollKey::Left, false, 92, 500},     {TScrollKey::Left, true, 0, 500},
      {TScrollKey::Right, false, 108, 500},   {TScrollKey::Right, true, 384, 500},
      {TScrollKey::Up, false, 100, 492},      {TScrollKey::Up, true, 100, 492},
      {TScrollKey::Down, false, 100, 508},    {TScrollKey::Down, true, 100, 508},
      {TScrollKey::Other, false, 100, 500},
  };
  for (const Case& c : cases) {
    const TScrollState s = ScrollKeyDown(mid, c.Key, c.Ctrl);
    EXPECT_EQ(s.Horz, c.Horz) << static_cast<int>(c.Key) << c.Ctrl;
    EXPECT_EQ(s.Vert, c.Vert) << static_cast<int>(c.Key) << c.Ctrl;
  }
  // Page Up from the bottom moves up by one client height plus one line.
  TScrollState bottom = mid;
  bottom.Vert = 801;
  EXPECT_EQ(ScrollKeyDown(bottom, TScrollKey::PageUp, false).Vert, 801 - 300 - 8);
}

TEST(MarginCheck, AcceptsDecimalIntegersOnly) {
  struct Case {
    const char* Text;
    // The whole text must be the number: blanks, a second sign, a fraction or an exponent give no
    // value. One past either end of int is refused rather than wrapped.
    std::optional<int> Value;
  } cases[] = {{"20", 20},          {"-5", -5},          {"+7", 7},        {"0", 0},
               {"", std::nullopt},  {"2.5", std::nullopt}, {"1e3", std::nullopt}, {" 3", std::nullopt},
               {"3 ", std::nullopt}, {"+-3", std::nullopt}, {"--3", std::nullopt}, {"2147483648", std::nullopt},
               {"-2147483649", std::nullopt}, {"2147483647", 2147483647}, {"0x10", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(ParseMargin(c.Text), c.Value) << c.Text;
  // An offset of 100 dots at 600 dpi is 4.23 mm: the smallest margin is 4.
  EXPECT_EQ(SmallestMarginMm(100, 600), 4);
  EXPECT_EQ(SmallestMarginMm(0, 600), 0);
  // A resolution of 0 gives 0 instead of a division by zero.
  EXPECT_EQ(SmallestMarginMm(100, 0), 0);
}

}  // namespace
