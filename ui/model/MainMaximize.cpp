/*
 * Steps through maximizing the channel, then the active view's trace, then restoring both; a stage
 * with fewer than two channels or traces is skipped.
 */
#include "display/model/View.h"
#include "traces/Channel.h"
#include "ui/model/Main.h"

void TMain::CycleMaximize() {
  if (!MaximizeChannel && ChannelCount >= 2) {
    SetMaximize(true);
    return;
  }
  const int index = ActiveViewIndex;
  TView* view = index >= 0 && index < ViewCount ? Views[static_cast<std::size_t>(index)] : nullptr;
  if (view && view->MaximizeTrace == 0 && view->Channel && view->Channel->Count() >= 2) {
    view->SetMaximizeTrace(true);
    return;
  }
  SetMaximize(false);
  if (view) view->SetMaximizeTrace(false);
}
