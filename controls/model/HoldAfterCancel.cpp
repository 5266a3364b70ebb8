#include "controls/model/HoldAfterCancel.h"

std::int64_t THoldAfterCancel::PressedAt(std::uint64_t stamp, std::int64_t nowMs) {
  if (stamp == 0) return nowMs;
  const auto difference = static_cast<std::uint32_t>(static_cast<std::uint64_t>(nowMs) - stamp);
  // The event waited this long beyond the quickest event seen; a quicker one is the new
  // measure and waited for nothing.
  if (!Offset || static_cast<std::int32_t>(difference - *Offset) < 0) Offset = difference;
  return nowMs - static_cast<std::int32_t>(difference - *Offset);
}

void THoldAfterCancel::Cancelled(std::int64_t nowMs) {
  CancelMs = nowMs;
  Waiting = true;
}
