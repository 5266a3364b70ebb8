/*
 * Works out which keys of a list fit on a page, and how selection and scrolling move through them.
 * LayoutPage turns the page's measures and a wished first index into a window, which the other
 * functions only read. Navigation answers with a step: either a key to select or a first index for
 * a new layout. One key height at the top of the page is always kept free of keys.
 */
#include "controls/model/SoftKeyPage.h"

#include <algorithm>
#include <climits>

namespace {

// Whole key slots in `room`; none when there is no room or the keys have no height.
int Slots(int room, int keyHeight) { return room > 0 && keyHeight > 0 ? room / keyHeight : 0; }

}  // namespace

TPageWindow LayoutPage(const TPageMetrics& metrics, int Count, int FirstIndex) {
  TPageWindow w;
  if (Count <= 0) return w;
  const int h = metrics.KeyHeight;
  // Counts the reserved top slot too, in 64 bits so that a large count cannot overflow.
  const long long needed = (static_cast<long long>(Count) + 1) * h;
  if (needed <= metrics.PageHeight) {
    w.VisibleCount = Count;
    return w;
  }
  int room = metrics.PageHeight - h;
  w.FirstIndex = std::max(FirstIndex, 0);
  if (w.FirstIndex == 0) {
    w.DownShown = true;
    room -= metrics.DownHeight;
    w.VisibleCount = Slots(room, h);
    return w;
  }
  w.UpShown = true;
  room -= metrics.UpHeight;
  w.VisibleCount = Slots(room, h);
  // Tested before room is taken for the Down key, since the last page needs none and can give that
  // space to keys.
  if (w.FirstIndex + w.VisibleCount - 1 >= Count - 1) {
    // Fills up the last page: with ten keys, six slots and a wished index of 6, the window moves
    // back to 4.
    if (w.FirstIndex + w.VisibleCount > Count) w.FirstIndex = std::max(Count - w.VisibleCount, 0);
  } else {
    w.DownShown = true;
    room -= metrics.DownHeight;
    w.VisibleCount = Slots(room, h);
  }
  return w;
}

int LastShownIndex(const TPageWindow& window, int Count) {
  // An empty window gives -1.
  return std::min(window.FirstIndex + window.VisibleCount - 1, Count - 1);
}

int FirstKeyTop(const TPageWindow& window, const TPageMetrics& metrics) {
  return metrics.KeyHeight + (window.UpShown ? metrics.UpHeight : 0);
}

TBreakType BreakHideFor(const TPageWindow& window, int Index) {
  const bool first = Index == window.FirstIndex;
  const bool last = Index == window.FirstIndex + window.VisibleCount - 1;
  if (first && last) return btBoth;
  if (first) return btTop;
  if (last) return btBottom;
  return btNone;
}

TScrollStep UpNavigation(const TPageWindow& window, int Count) {
  TScrollStep step;
  if (Count <= 0) return step;
  if (window.FirstIndex <= 0) {
    step.SelectIndex = 0;
    return step;
  }
  // Without a Down key the window may hold one key more than the next one will, so the step back
  // is one shorter and skips nothing.
  int first = window.DownShown ? window.FirstIndex - window.VisibleCount : window.FirstIndex - window.VisibleCount + 1;
  // Starting at 1 would spend room on an Up key to reach a single key, so the list starts at 0.
  if (first < 2) first = 0;
  step.Relayout = true;
  step.FirstIndex = first;
  return step;
}

TScrollStep DownNavigation(const TPageWindow& window, int Count) {
  TScrollStep step;
  if (Count <= 0) return step;
  const int last = window.FirstIndex + window.VisibleCount - 1;
  if (last < Count - 1) {
    step.Relayout = true;
    step.FirstIndex = window.FirstIndex + window.VisibleCount;
  } else {
    step.SelectIndex = last;
  }
  return step;
}

TScrollStep ScrollInView(const TPageWindow& window, int Count, int Index) {
  TScrollStep step;
  step.FirstIndex = window.FirstIndex;
  if (window.VisibleCount <= 0 || Index < 0 || Index >= Count) return step;
  if (Index > window.FirstIndex + window.VisibleCount - 1) {
    // If no Up key is shown yet, one will appear and take room, so the window starts one key
    // later. From first index 0 with six keys shown, index 6 gives a start of 2.
    step.FirstIndex = Index - window.VisibleCount + (window.UpShown ? 1 : 2);
    step.Relayout = true;
  } else if (Index < window.FirstIndex) {
    step.FirstIndex = Index == 1 ? 0 : Index;
    step.Relayout = true;
  }
  return step;
}

int AdjustedSelection(const TPageWindow& window, int Index) {
  if (window.VisibleCount <= 0 || Index < 0) return Index;
  if (Index > window.FirstIndex + window.VisibleCount - 1) return window.FirstIndex + window.VisibleCount - 1;
  if (Index < window.FirstIndex) return window.FirstIndex;
  return Index;
}

int NextSelection(int Selected, int Delta, int Count) {
  if (Count <= 0) return -1;
  // Added in 64 bits, so a large step is limited to the list's ends and does not overflow.
  const long long target = static_cast<long long>(Selected) + Delta;
  return static_cast<int>(std::clamp<long long>(target, 0, Count - 1));
}

TPosTarget ButtonAtPos(const TPageWindow& window, int Count, int Pos) {
  if (Pos <= 0) return {};
  // Slots run from the top: the Up key if shown, the keys, then the Down key. With Up shown and
  // first index 4, position 3 becomes slot 2 and so key 5.
  int slot = Pos;
  if (window.UpShown) {
    if (slot == 1) return {TPosKind::Up, -1};
    --slot;
  }
  if (slot <= window.VisibleCount) {
    const int index = window.FirstIndex + slot - 1;
    if (index < Count) return {TPosKind::Key, index};
    return {};
  }
  if (window.DownShown && slot == window.VisibleCount + 1) return {TPosKind::Down, -1};
  return {};
}
