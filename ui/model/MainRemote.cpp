/*
 * Presses a soft key by its position, 0 to 11, and switches system correction on each view's
 * channel that has a range.
 */
#include "engine/ranges/ScanRange.h"
#include "traces/Channel.h"
#include "ui/model/Main.h"

bool TMain::PressSoftKeyAt(int position) {
  if (position < 0 || position > 11) return false;
  return Frame && Frame->PressSoftKeyAt(position);
}

void TMain::SetSystemCorrection(bool on) {
  for (int i = 0; i < ViewCount; ++i) {
    const TChannel* channel = GetChannel(i);
    if (channel && channel->Range) channel->Range->SetSystemCorrection(on);
  }
}
