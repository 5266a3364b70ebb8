#pragma once
// The arithmetic of a soft-key page: which keys a page of a given height shows, where they
// go, how the scroll keys move the window over the keys, and which key a keyboard
// position means. Plain functions over numbers, so the page widget only applies them.

#include "controls/model/KvzButtons.h"

// The window of shown keys and the two scroll keys.
struct TPageWindow {
  int FirstIndex = 0;
  int VisibleCount = 0;
  bool UpShown = false;
  bool DownShown = false;
  friend bool operator==(const TPageWindow&, const TPageWindow&) = default;
};

// The heights a layout needs: the page's, the title key's (every key takes it) and the
// two scroll keys'.
struct TPageMetrics {
  int PageHeight = 0;
  int KeyHeight = 0;
  int UpHeight = 0;
  int DownHeight = 0;
};

// Lays out Count keys starting at FirstIndex (pulled back when the window would run past
// the last key). An empty page shows no keys and no scroll keys.
TPageWindow LayoutPage(const TPageMetrics& metrics, int Count, int FirstIndex);

// Index of the last key shown (FirstIndex + VisibleCount - 1, at most Count - 1).
int LastShownIndex(const TPageWindow& window, int Count);
// Top of the first shown key, under the title key and the up key when shown.
int FirstKeyTop(const TPageWindow& window, const TPageMetrics& metrics);

// Separators suppressed on the key at Index: none against the title key or a scroll key.
TBreakType BreakHideFor(const TPageWindow& window, int Index);

// What the up scroll key does.
struct TScrollStep {
  bool Relayout = false;  // FirstIndex changed: lay the page out again
  int FirstIndex = 0;
  int SelectIndex = -1;   // else this key becomes Selected (-1: none)
};
TScrollStep UpNavigation(const TPageWindow& window, int Count);
TScrollStep DownNavigation(const TPageWindow& window, int Count);
// Scrolls key Index into view; Relayout false when nothing is to do.
TScrollStep ScrollInView(const TPageWindow& window, int Count, int Index);

// The key that keeps the cursor on screen for the Selected key at Index; Index itself
// when it is shown or nothing needs moving.
int AdjustedSelection(const TPageWindow& window, int Index);

// The key that a step of Delta from the Selected key (-1: none) reaches, within the keys;
// -1 on a page without keys.
int NextSelection(int Selected, int Delta, int Count);

// What a 1-based position down the column below the title key holds.
enum class TPosKind { None, Up, Key, Down };
struct TPosTarget {
  TPosKind Kind = TPosKind::None;
  int Index = -1;  // for a key
  friend bool operator==(const TPosTarget&, const TPosTarget&) = default;
};
TPosTarget ButtonAtPos(const TPageWindow& window, int Count, int Pos);
