/*
 * Checks the screen's panel layouts, the colour arithmetic and the lookup of the program's version
 * text. The layout tests pair LayoutPanelCount with LayoutPanelRects: the count says how many
 * leading entries of the TPanelRects array get filled, and the rest must stay as the caller left
 * them. Many inputs are sizes or channel sums that do not divide evenly, so a change in rounding
 * shows up.
 */
#include <gtest/gtest.h>

#include <string>

#include "KvezoVersion.h"
#include "core/ScreenUtils.h"

namespace {

// Inner edges come from whole-number division. For layout 9 at 1001 by 997 the cuts fall at 333
// and 666 across and 498 down, which leaves a last column 335 wide and a last row 499 high.
TEST(ScreenUtils, LayoutsCutTheBoundsRowByRowWithTheRemainderLast) {
  struct Row {
    int layout;
    int width, height;
    std::vector<TRect> rects;
  } rows[] = {
      {0, 640, 480, {{0, 0, 640, 480}}},
      {1, 640, 481, {{0, 0, 640, 240}, {0, 240, 640, 481}}},
      {2, 641, 480, {{0, 0, 320, 480}, {320, 0, 641, 480}}},
      {5, 800, 600, {{0, 0, 800, 300}, {0, 300, 400, 600}, {400, 300, 800, 600}}},
      {5, 801, 601, {{0, 0, 801, 300}, {0, 300, 400, 601}, {400, 300, 801, 601}}},
      {9, 1001, 997,
       {{0, 0, 333, 498}, {333, 0, 666, 498}, {666, 0, 1001, 498},
        {0, 498, 333, 997}, {333, 498, 666, 997}, {666, 498, 1001, 997}}},
      {11, 8, 2,
       {{0, 0, 2, 1}, {2, 0, 4, 1}, {4, 0, 6, 1}, {6, 0, 8, 1},
        {0, 1, 2, 2}, {2, 1, 4, 2}, {4, 1, 6, 2}, {6, 1, 8, 2}}},
  };
  for (const Row& r : rows) {
    TPanelRects rects{};
    // No real edge is negative here, so an entry still equal to the sentinel was not written.
    const TRect sentinel{-1, -1, -1, -1};
    rects.fill(sentinel);
    ASSERT_EQ(LayoutPanelCount(r.layout), static_cast<int>(r.rects.size()));
    LayoutPanelRects(r.layout, rects, {0, 0, r.width, r.height});
    for (size_t i = 0; i < rects.size(); ++i) {
      EXPECT_EQ(rects[i], i < r.rects.size() ? r.rects[i] : sentinel)
          << "layout " << r.layout << " panel " << i;
    }
  }
}

TEST(ScreenUtils, EveryLayoutTilesItsBoundsWithItsPanelCount) {
  const int counts[16] = {1, 2, 2, 3, 3, 3, 4, 4, 6, 6, 8, 8, 9, 12, 12, 16};
  for (int layout = 0; layout < 16; ++layout) {
    ASSERT_EQ(LayoutPanelCount(layout), counts[layout]);
    TPanelRects rects{};
    // Both 803 and 601 leave a remainder when divided by 2, 3 or 4, so such splits have pixels
    // left over; a lone gap or overlap would change the area sum.
    LayoutPanelRects(layout, rects, {0, 0, 803, 601});
    long area = 0;
    for (int i = 0; i < counts[layout]; ++i) {
      const TRect& q = rects[i];
      EXPECT_LT(q.Left, q.Right);
      EXPECT_LT(q.Top, q.Bottom);
      area += long(q.Right - q.Left) * (q.Bottom - q.Top);
    }
    EXPECT_EQ(area, 803L * 601) << layout;
  }
  // 4 x 4 on 803 x 601: each column 200 wide, each row 150 high, the last ones to the edge.
  TPanelRects rects{};
  LayoutPanelRects(15, rects, {0, 0, 803, 601});
  const int columns[] = {0, 200, 400, 600, 803};
  const int rowsY[] = {0, 150, 300, 450, 601};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      // Panels are numbered row by row: r = 3, c = 3 is entry 15, {600, 450, 803, 601}.
      EXPECT_EQ(rects[r * 4 + c], (TRect{columns[c], rowsY[r], columns[c + 1], rowsY[r + 1]}));
    }
  }
}

TEST(ScreenUtils, UnknownLayoutsHaveNoPanelsAndWriteNothing) {
  for (int layout : {-1, 16, 1000}) {
    EXPECT_EQ(LayoutPanelCount(layout), 0);
    TPanelRects rects{};
    rects.fill({7, 7, 7, 7});
    LayoutPanelRects(layout, rects, {0, 0, 100, 100});
    for (const TRect& q : rects) EXPECT_EQ(q, (TRect{7, 7, 7, 7}));
  }
}

TEST(ScreenUtils, ColourConversions) {
  // Each channel is scaled by itself, cut to a whole number and clamped to 0..255: 255 * 0.3 =
  // 76.5 gives 76, and 200 * 1.8 = 360 gives 255. The factor 1e300 makes products no int can hold,
  // so the clamp must come before any conversion to int.
  struct Row {
    TColor in;
    double factor;
    TColor scaled;
  } rows[] = {
      {RGBColor(10, 200, 255), 0.3, RGBColor(3, 60, 76)},
      {RGBColor(10, 200, 255), 1.8, RGBColor(18, 255, 255)},
      {RGBColor(200, 100, 50), 1.5, RGBColor(255, 150, 75)},
      {RGBColor(200, 100, 50), 0.5, RGBColor(100, 50, 25)},
      {RGBColor(200, 100, 50), -1.0, RGBColor(0, 0, 0)},
      {RGBColor(200, 100, 50), 1e300, RGBColor(255, 255, 255)},
  };
  for (const Row& r : rows) EXPECT_EQ(ScaleColor(r.in, r.factor), r.scaled) << r.factor;
  // Red is the lowest byte and blue the third.
  EXPECT_EQ(RGBColor(1, 2, 3), 0x030201u);

  // Grey is the channel mean rounded down, and white starts at 128: 100 + 150 + 134 = 384 gives
  // 128 and white, while a sum of 383 gives 127 and black.
  struct Grey {
    TColor in;
    TColor gray;
    TColor blackWhite;
  } greys[] = {
      {RGBColor(100, 150, 134), RGBColor(128, 128, 128), RGBColor(255, 255, 255)},
      {RGBColor(100, 150, 133), RGBColor(127, 127, 127), RGBColor(0, 0, 0)},
      {RGBColor(127, 128, 128), RGBColor(127, 127, 127), RGBColor(0, 0, 0)},
      {RGBColor(128, 128, 128), RGBColor(128, 128, 128), RGBColor(255, 255, 255)},
      {RGBColor(255, 0, 0), RGBColor(85, 85, 85), RGBColor(0, 0, 0)},
  };
  for (const Grey& g : greys) {
    EXPECT_EQ(ColorToGray(g.in), g.gray) << std::hex << g.in;
    EXPECT_EQ(ColorToBlackWhite(g.in), g.blackWhite) << std::hex << g.in;
  }
}

TEST(ScreenUtils, OnlyTheRunningProgramHasAFileVersion) {
  std::string version = "unchanged", lang = "unchanged";
  EXPECT_FALSE(GetFileVersionText("/bin/sh", version, lang));
  EXPECT_FALSE(GetFileVersionText("/no/such/file", version, lang));
  EXPECT_EQ(version, "unchanged");
  // On Linux /proc/self/exe links to the running executable, here the test program itself.
  ASSERT_TRUE(GetFileVersionText("/proc/self/exe", version, lang));
  EXPECT_EQ(version, KVEZO_VERSION_TEXT);
  EXPECT_EQ(lang, "");
  int points = 0;
  for (char c : version) points += c == '.';
  EXPECT_EQ(points, 3);
}

}  // namespace

TEST(ScreenUtils, SystemColoursResolveThroughTheClassicSchemeAndStrayBitsAreDropped) {
  // 0xFFFFFFFF has the system flag set too, so it is looked up as index 255 and comes out black,
  // not white as its low three bytes would suggest.
  struct TCase {
    TColor Color;
    TColor Rgb;
  } cases[] = {
      {clBtnFace, RGBColor(212, 208, 200)},
      {clBtnShadow, RGBColor(128, 128, 128)},
      {clBtnHighlight, RGBColor(255, 255, 255)},
      {cl3DDkShadow, RGBColor(64, 64, 64)},
      {cl3DLight, RGBColor(212, 208, 200)},
      {clWindow, RGBColor(255, 255, 255)},
      {clWindowText, RGBColor(0, 0, 0)},
      {clInfoBk, RGBColor(255, 255, 225)},
      // Indexes outside the table are black, whatever else is set.
      {SystemColorFlag | 1, RGBColor(0, 0, 0)},
      {0xFFFFFFFFu, RGBColor(0, 0, 0)},
      // The index is the low byte only: bits above it do not pick another entry.
      {SystemColorFlag | 0x0100 | 15, RGBColor(212, 208, 200)},
      // Plain colours keep red, green and blue and lose everything above.
      {RGBColor(1, 2, 3), RGBColor(1, 2, 3)},
      {0x7F030201u, RGBColor(1, 2, 3)},
  };
  for (const TCase& c : cases) EXPECT_EQ(ColorToRGB(c.Color), c.Rgb) << std::hex << c.Color;
}
