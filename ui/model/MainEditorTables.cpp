// Which table each of the bottom panel's editors shows: the active channel's, handed over
// at once when it changes, and refilled once the loop turns when it only changed inside.
// Only an editor whose own table changed is refilled, and only while it is shown: a
// hidden one fills its grid when it is shown.

#include <memory>

#include "calibration/CalData.h"
#include "display/model/View.h"
#include "engine/ranges/ScanRange.h"
#include "platform/base/EventLoop.h"
#include "traces/Channel.h"
#include "traces/Trace.h"
#include "ui/model/Main.h"

bool TMain::PutEditorTables(TScanRange* range, TTrace* trace, TCalData* data, bool refill) {
  // An editor given another table shows it at once: its cell editor must never act on the
  // old one. The same table changed is refilled when `refill` says so, else reported.
  bool stale = false;
  const auto put = [&](auto* editor, auto* table, const void*& shown) {
    if (!editor) return;
    if (table != shown) {
      shown = table;
      editor->ShowTable(table);
    } else if (editor->NeedsRefill()) {
      if (refill)
        editor->ShowTable(table);
      else
        stale = true;
    }
  };
  put(SegmEdit1, static_cast<TStimulusRange*>(range), FShownTables.Segments);
  put(LimitEdit1, trace, FShownTables.Limit);
  put(RippleLimitEdit1, trace, FShownTables.Ripple);
  if (data) put(LossCompenEdit1, data, FShownTables.Loss);
  return stale;
}

void TMain::ShowEditorTables(TScanRange* range, TTrace* trace, TCalData* data, bool refillNow) {
  // A changed table is refilled once the loop turns, so loading n values (each of which
  // notifies) fills the grid once, not n times.
  if (!PutEditorTables(range, trace, data, refillNow)) return;
  if (FShownTables.RefillPosted) return;
  FShownTables.RefillPosted = true;
  std::weak_ptr<bool> alive = FAlive;
  if (!EventLoop || !EventLoop->post([this, alive] {
        // A refill made since the post leaves nothing for it to do.
        if (alive.expired() || !FShownTables.RefillPosted) return;
        RefillEditorTables();
      }))
    RefillEditorTables();
}

void TMain::RefillEditorTables() {
  FShownTables.RefillPosted = false;
  if (FShutdownDone || ActiveViewIndex < 0 || ActiveViewIndex >= ViewCount) return;
  TView* view = Views[static_cast<std::size_t>(ActiveViewIndex)];
  TTrace* trace = ActiveTrace();
  if (!view || !view->Channel || !view->Channel->Range || !trace) return;
  // Objects are resolved anew: the tables shown before the turn may be gone.
  PutEditorTables(view->Channel->Range, trace, ActiveCalData(), true);
}
