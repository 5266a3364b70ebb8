// The keyboard's decision for every remote state: what is swallowed, what passes on, and
// which page or soft-key place a shortcut reaches, the Russian layout's letters included.

#include <gtest/gtest.h>

#include "ui/model/softkeys/Shortcuts.h"

namespace {

// The four flags are positional: shift, ctrl, alt, meta, as the sets below show by comparison. A
// changed field order in the struct would silently turn these into other combinations.
constexpr TShortcutModifiers None{};
constexpr TShortcutModifiers Alt{false, false, true, false};
constexpr TShortcutModifiers CtrlAlt{false, true, true, false};
constexpr TShortcutModifiers ShiftAlt{true, false, true, false};
constexpr TShortcutModifiers MetaAlt{false, false, true, true};
constexpr TShortcutModifiers Ctrl{false, true, false, false};

// Takes the number printed on the key, so F(1) is ShortcutKeyF1 itself and F(12) is ShortcutKeyF1
// + 11. This relies on the function keys having consecutive codes.
int F(int n) { return ShortcutKeyF1 + n - 1; }

TEST(Shortcuts, DecisionTable) {
  struct Case {
    const char* Name;
    // 0 is normal local use, 1 is remote, and 2 is remote with local lockout.
    int State;
    // Holds a Unicode code point for characters or a ShortcutKeyF1-based code for function keys,
    // both in one int.
    int Key;
    TShortcutModifiers Modifiers;
    // Kept apart from Action because a key may be swallowed and still do nothing: in states 1 and
    // 2 even a plain 5 is held back with Action None.
    bool Swallowed;
    TShortcutAction Action;
    PageId Page;
    // Counts soft-key places from zero, so Alt+F1 gives 0 and Alt+F12 gives 11. It stays -1 when
    // no place is pressed.
    int Position;
  };
  using A = TShortcutAction;
  // In state 0 the letters A to M each open one page and N is the first letter past them, just as
  // F12 is the last function key with a place and F13 the first without. Both sides of each limit
  // have a row.
  const Case cases[] = {
      {"Alt+A", 0, 'A', Alt, true, A::ShowPage, PageId::bbActiveChanTrace, -1},
      {"Alt+B", 0, 'B', Alt, true, A::ShowPage, PageId::bbStimulus, -1},
      {"Alt+b lower case", 0, 'b', Alt, true, A::ShowPage, PageId::bbStimulus, -1},
      {"Alt+И", 0, 0x0418, Alt, true, A::ShowPage, PageId::bbStimulus, -1},
      {"Alt+и lower case", 0, 0x0438, Alt, true, A::ShowPage, PageId::bbStimulus, -1},
      {"Alt+C", 0, 'C', Alt, true, A::ShowPage, PageId::bbMeas, -1},
      {"Alt+D", 0, 'D', Alt, true, A::ShowPage, PageId::bbFormat, -1},
      {"Alt+E", 0, 'E', Alt, true, A::ShowPage, PageId::bbScale, -1},
      {"Alt+F", 0, 'F', Alt, true, A::ShowPage, PageId::bbAverage, -1},
      {"Alt+G", 0, 'G', Alt, true, A::ShowPage, PageId::bbDisplay, -1},
      {"Alt+H", 0, 'H', Alt, true, A::ShowPage, PageId::bbCalibration, -1},
      {"Alt+I", 0, 'I', Alt, true, A::ShowPage, PageId::bbState, -1},
      {"Alt+J", 0, 'J', Alt, true, A::ShowPage, PageId::bbMarkers, -1},
      {"Alt+K", 0, 'K', Alt, true, A::ShowPage, PageId::bbAnalysis, -1},
      {"Alt+L", 0, 'L', Alt, true, A::ShowPage, PageId::bbSystem, -1},
      {"Alt+M", 0, 'M', Alt, true, A::ShowPage, PageId::bbPreset, -1},
      {"Alt+Ь (M's key)", 0, 0x042C, Alt, true, A::ShowPage, PageId::bbPreset, -1},
      {"Alt+Ф (A's key)", 0, 0x0424, Alt, true, A::ShowPage, PageId::bbActiveChanTrace, -1},
      {"Alt+N passes", 0, 'N', Alt, false, A::None, NoPage, -1},
      {"Alt+Т (N's key) passes", 0, 0x0422, Alt, false, A::None, NoPage, -1},
      {"Ctrl+Alt+B passes", 0, 'B', CtrlAlt, false, A::None, NoPage, -1},
      {"Shift+Alt+B passes", 0, 'B', ShiftAlt, false, A::None, NoPage, -1},
      {"Meta+Alt+B passes", 0, 'B', MetaAlt, false, A::None, NoPage, -1},
      {"plain B passes", 0, 'B', None, false, A::None, NoPage, -1},
      {"Ctrl+F1 passes", 0, F(1), Ctrl, false, A::None, NoPage, -1},
      {"Alt+F1", 0, F(1), Alt, true, A::PressSoftKeyAt, NoPage, 0},
      {"Alt+F2", 0, F(2), Alt, true, A::PressSoftKeyAt, NoPage, 1},
      {"Alt+F12", 0, F(12), Alt, true, A::PressSoftKeyAt, NoPage, 11},
      {"Alt+F13 passes", 0, F(13), Alt, false, A::None, NoPage, -1},
      {"Alt+digit passes", 0, '5', Alt, false, A::None, NoPage, -1},
      // Remote: only Alt+F2 gets through, to the page in front ("Return To Local").
      {"remote Alt+F2", 1, F(2), Alt, true, A::PressSoftKeyAt, NoPage, 1},
      {"remote Ctrl+Alt+F2", 1, F(2), CtrlAlt, true, A::None, NoPage, -1},
      {"remote Shift+Alt+F2", 1, F(2), ShiftAlt, true, A::None, NoPage, -1},
      {"remote plain F2", 1, F(2), None, true, A::None, NoPage, -1},
      {"remote Alt+F3", 1, F(3), Alt, true, A::None, NoPage, -1},
      {"remote Alt+B", 1, 'B', Alt, true, A::None, NoPage, -1},
      {"remote plain 5", 1, '5', None, true, A::None, NoPage, -1},
      // Local lockout: nothing gets through.
      {"lockout Alt+F2", 2, F(2), Alt, true, A::None, NoPage, -1},
      {"lockout Alt+B", 2, 'B', Alt, true, A::None, NoPage, -1},
      {"lockout plain 5", 2, '5', None, true, A::None, NoPage, -1},
  };
  // All four fields are compared on each row, so a decision that passes a key on must also leave
  // Page at NoPage and Position at -1.
  for (const Case& c : cases) {
    const TShortcutDecision d = DecideShortcut(static_cast<std::uint8_t>(c.State), c.Key, c.Modifiers);
    EXPECT_EQ(d.Swallowed, c.Swallowed) << c.Name;
    EXPECT_EQ(d.Action, c.Action) << c.Name;
    EXPECT_EQ(d.Page, c.Page) << c.Name;
    EXPECT_EQ(d.Position, c.Position) << c.Name;
  }
}

TEST(Shortcuts, RussianLayoutLettersStandOnTheirLatinKeys) {
  // The order carries the meaning: the letter at index i shares its key with 'A' + i, so Ф stands
  // for A, И for B and Ь, at index 12, for M.
  const char32_t russian[] = U"ФИСВУАПРШОЛДЬ";
  // Thirteen letters are compared; the array also holds a terminating zero, which must stay out of
  // the loop.
  for (int i = 0; i < 13; ++i) {
    EXPECT_EQ(ShortcutLetter(static_cast<int>(russian[i])), 'A' + i) << i;
  }
  // Zero is the answer for a key that gives no letter, whether it is a digit, a Cyrillic letter
  // outside the mapping or a function key.
  EXPECT_EQ(ShortcutLetter('1'), 0);
  EXPECT_EQ(ShortcutLetter(0x0401), 0);  // Ё has no latin key of A..Z
  EXPECT_EQ(ShortcutLetter(ShortcutKeyF1), 0);
}

}  // namespace
