/*
 * Checks the paging arithmetic of a column of keys that scrolls under a title, without any window.
 * LayoutPage turns the page measures, the key count and a wished first key into a window: the
 * first key, the number of keys shown, and whether the up and down keys appear. The navigation
 * functions take such a window and answer with a new first key to lay out or with a key to select,
 * and the tests feed that answer back into LayoutPage. Nothing is stored between calls except the
 * window passed along.
 */
#include <gtest/gtest.h>

#include <climits>

#include "controls/model/SoftKeyPage.h"

namespace {

// Title and down key leave 300 - 50 - 50 = 200, four keys of 50; with the up key as well, three
// are left.
constexpr TPageMetrics Page300{300, 50, 50, 50};

// What a page shows after a layout: key tops (-1 hidden), separators suppressed and the
// keys at keyboard positions 0 to 6.
struct TShown {
  TPageWindow Window;
  std::vector<int> Tops;
  std::vector<TBreakType> BreakHide;
  std::vector<TPosTarget> AtPos;
};

// Gathers what the helper functions say about one window, so that a step can be compared as a
// whole. Keys outside the window are asked for too, as they must report btNone.
TShown Show(const TPageMetrics& m, int count, const TPageWindow& w) {
  TShown s{w, {}, {}, {}};
  const int last = LastShownIndex(w, count);
  for (int i = 0; i < count; ++i) {
    s.Tops.push_back(i < w.FirstIndex || i > last ? -1 : FirstKeyTop(w, m) + (i - w.FirstIndex) * m.KeyHeight);
    s.BreakHide.push_back(BreakHideFor(w, i));
  }
  // The page has 300 / 50 = 6 slots, numbered 0 to 5. Slot 0 is the title and 6 lies past the end,
  // so both give no target.
  for (int pos = 0; pos <= 6; ++pos) s.AtPos.push_back(ButtonAtPos(w, count, pos));
  return s;
}

constexpr TPosTarget None{};
constexpr TPosTarget Up{TPosKind::Up, -1};
constexpr TPosTarget Down{TPosKind::Down, -1};
constexpr TPosTarget Key(int i) { return {TPosKind::Key, i}; }

// Going down, the first key moves on by the number shown: 0 + 4 = 4, then 4 + 3 = 7. Only two keys
// remain from 7, so the layout pulls the window back to 5, where keys 5 to 8 fill the four slots
// freed by the missing down key. Going up lands on 2 and then 0, not on the windows passed on the
// way down.
TEST(SoftKeyPage, NineKeysScrollDownAndBackUp) {
  constexpr int n = 9;
  struct TStep {
    const char* Action;
    TPageWindow Window;
    std::vector<int> Tops;
    std::vector<TBreakType> BreakHide;
    std::vector<TPosTarget> AtPos;
  } steps[] = {
      {"start", {0, 4, false, true}, {50, 100, 150, 200, -1, -1, -1, -1, -1},
       {btTop, btNone, btNone, btBottom, btNone, btNone, btNone, btNone, btNone},
       {None, Key(0), Key(1), Key(2), Key(3), Down, None}},
      {"down", {4, 3, true, true}, {-1, -1, -1, -1, 100, 150, 200, -1, -1},
       {btNone, btNone, btNone, btNone, btTop, btNone, btBottom, btNone, btNone},
       {None, Up, Key(4), Key(5), Key(6), Down, None}},
      {"down", {5, 4, true, false}, {-1, -1, -1, -1, -1, 100, 150, 200, 250},
       {btNone, btNone, btNone, btNone, btNone, btTop, btNone, btNone, btBottom},
       {None, Up, Key(5), Key(6), Key(7), Key(8), None}},
      {"up", {2, 3, true, true}, {-1, -1, 100, 150, 200, -1, -1, -1, -1},
       {btNone, btNone, btTop, btNone, btBottom, btNone, btNone, btNone, btNone},
       {None, Up, Key(2), Key(3), Key(4), Down, None}},
      {"up", {0, 4, false, true}, {50, 100, 150, 200, -1, -1, -1, -1, -1},
       {btTop, btNone, btNone, btBottom, btNone, btNone, btNone, btNone, btNone},
       {None, Key(0), Key(1), Key(2), Key(3), Down, None}},
  };
  // The window is carried from step to step, so the steps depend on their order.
  TPageWindow w = LayoutPage(Page300, n, 0);
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.Action);
    if (std::string(step.Action) != "start") {
      const TScrollStep s = std::string(step.Action) == "down" ? DownNavigation(w, n) : UpNavigation(w, n);
      // The first key of the answer is laid out just when a new layout is asked for, so the test
      // stops here otherwise.
      ASSERT_TRUE(s.Relayout);
      w = LayoutPage(Page300, n, s.FirstIndex);
    }
    const TShown shown = Show(Page300, n, w);
    EXPECT_EQ(shown.Window, step.Window);
    EXPECT_EQ(shown.Tops, step.Tops);
    EXPECT_EQ(shown.BreakHide, step.BreakHide);
    EXPECT_EQ(shown.AtPos, step.AtPos);
  }
}

// With no further page in that direction the key selects the outermost key, 8 or 0, and the window
// stays.
TEST(SoftKeyPage, ScrollKeysAtTheEndsSelectInsteadOfScrolling) {
  const TScrollStep atBottom = DownNavigation({5, 4, true, false}, 9);
  EXPECT_FALSE(atBottom.Relayout);
  EXPECT_EQ(atBottom.SelectIndex, 8);
  const TScrollStep atTop = UpNavigation({0, 4, false, true}, 9);
  EXPECT_FALSE(atTop.Relayout);
  EXPECT_EQ(atTop.SelectIndex, 0);
  // A page without keys does nothing at all.
  for (const TScrollStep& s : {DownNavigation({}, 0), UpNavigation({}, 0)}) {
    EXPECT_FALSE(s.Relayout);
    EXPECT_EQ(s.SelectIndex, -1);
  }
}

// The first window has 400 - 100 = 300, six keys. Four keys remain from 6, but the last window has
// room for six again, so it starts at 10 - 6 = 4.
TEST(SoftKeyPage, TenKeysOnFourHundredPullTheLastWindowBack) {
  constexpr TPageMetrics m{400, 50, 50, 50};
  const TPageWindow top = LayoutPage(m, 10, 0);
  EXPECT_EQ(top, (TPageWindow{0, 6, false, true}));
  const TScrollStep down = DownNavigation(top, 10);
  EXPECT_EQ(down.FirstIndex, 6);
  EXPECT_EQ(LayoutPage(m, 10, down.FirstIndex), (TPageWindow{4, 6, true, false}));
}

TEST(SoftKeyPage, KeysThatFitShowWithoutScrollKeysUnderTheTitle) {
  constexpr TPageMetrics m{200, 50, 50, 50};
  // Three keys fill the 150 pixels under the title exactly. The wished first key 2 is dropped,
  // because a page that fits starts at 0.
  const TPageWindow w = LayoutPage(m, 3, 2);
  EXPECT_EQ(w, (TPageWindow{0, 3, false, false}));
  EXPECT_EQ(FirstKeyTop(w, m), 50);
  EXPECT_EQ(BreakHideFor(w, 0), btTop);
  EXPECT_EQ(BreakHideFor(w, 2), btBottom);
  // A lone key is both first and last, so both of its separators are suppressed.
  EXPECT_EQ(BreakHideFor(LayoutPage(m, 1, 0), 0), btBoth);
}

// A key below the window becomes the last of three slots: 8 - 3 + 1 = 6, and for key 4 it is 4 - 3
// + 1 = 2 even from a window of four. A key above it becomes the first. When no layout is needed,
// the answer repeats the current first key.
TEST(SoftKeyPage, ScrollInViewBringsAKeyToTheWindowsEdge) {
  struct TCase {
    TPageWindow Window;
    int Index;
    bool Relayout;
    int FirstIndex;
  } cases[] = {
      {{0, 4, false, true}, 4, true, 2},   // Down arrow from key 3: the up key will take a slot
      {{4, 3, true, true}, 8, true, 6},    // up key already shown
      {{4, 3, true, true}, 3, true, 3},
      {{3, 3, true, true}, 1, true, 0},    // the second key jumps to the very top
      {{4, 3, true, true}, 5, false, 4},   // shown: nothing to do
      {{4, 0, true, true}, 8, false, 4},   // no slots: nothing to do
      {{4, 3, true, true}, 9, false, 4},   // not a key of the page
  };
  for (const TCase& c : cases) {
    const TScrollStep s = ScrollInView(c.Window, 9, c.Index);
    EXPECT_EQ(s.Relayout, c.Relayout) << c.Index;
    EXPECT_EQ(s.FirstIndex, c.FirstIndex) << c.Index;
  }
  // The Down arrow from key 3 at the top ends showing keys 2 to 4.
  EXPECT_EQ(LayoutPage(Page300, 9, 2), (TPageWindow{2, 3, true, true}));
}

// The step is added to the selection and held within 0 to Count - 1; -1 stands for no selection,
// so -1 + 4 gives 3. The INT_MIN and INT_MAX rows need a sum that cannot overflow: 8 + INT_MAX
// does not fit an int. Without keys the answer is -1.
TEST(SoftKeyPage, SelectionStepsAndAdjustment) {
  struct TStepCase {
    int Selected, Delta, Count, Expected;
  } steps[] = {
      {-1, 1, 9, 0},  {-1, -1, 9, 0}, {-1, 4, 9, 3},       {3, 1, 9, 4},         {0, -1, 9, 0},
      {3, 100, 9, 8}, {3, -4, 9, 0},  {3, INT_MIN, 9, 0}, {8, INT_MAX, 9, 8},   {-1, 1, 0, -1},
  };
  for (const auto& c : steps) EXPECT_EQ(NextSelection(c.Selected, c.Delta, c.Count), c.Expected) << c.Selected << " " << c.Delta;

  // This window shows keys 4 to 6, so a selection outside moves to the nearer end, while no
  // selection stays none. A window with no slots has no end to move to and leaves the selection
  // alone.
  const TPageWindow w{4, 3, true, true};
  EXPECT_EQ(AdjustedSelection(w, 8), 6);
  EXPECT_EQ(AdjustedSelection(w, 1), 4);
  EXPECT_EQ(AdjustedSelection(w, 5), 5);
  EXPECT_EQ(AdjustedSelection(w, -1), -1);
  EXPECT_EQ(AdjustedSelection({4, 0, true, true}, 8), 8);
}

// A key height of 0 must not be divided by: with room left all five keys count as fitting, with a
// negative height none do. A page of height 0 shows no keys but keeps the wished first key 3.
TEST(SoftKeyPage, DegenerateHeightsDivideByNothing) {
  EXPECT_EQ(LayoutPage({300, 0, 50, 50}, 5, 0), (TPageWindow{0, 5, false, false}));
  EXPECT_EQ(LayoutPage({-10, 0, 50, 50}, 5, 0), (TPageWindow{0, 0, false, true}));
  EXPECT_EQ(LayoutPage({0, 50, 50, 50}, 5, 3), (TPageWindow{3, 0, true, true}));
  EXPECT_EQ(LayoutPage(Page300, 0, 3), TPageWindow{});
  EXPECT_EQ(ButtonAtPos({}, 0, 1), None);
}

}  // namespace
