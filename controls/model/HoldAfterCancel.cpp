#include "controls/model/HoldAfterCancel.h"

#include <algorithm>
#include <cstdlib>

std::int64_t THoldAfterCancel::PressedAt(std::uint64_t stamp, std::int64_t nowMs, bool atOnce) {
  if (stamp == 0) return nowMs;
  const auto difference = static_cast<std::uint32_t>(static_cast<std::uint64_t>(nowMs) - stamp);
  if (!Base) {
    Base = difference;
    OffsetUs = 0;
    OffsetSetMs = nowMs;
  }
  const std::int64_t differenceUs = std::int64_t{static_cast<std::int32_t>(difference - *Base)} * 1000;
  if (differenceUs < OffsetUs) {
    // The event waited for less than the measure says: the measure was too large.
    OffsetUs = differenceUs;
    OffsetSetMs = nowMs;
  } else if (atOnce && differenceUs > OffsetUs) {
    // 100 ppm of a millisecond is a tenth of a microsecond.
    const std::int64_t driftUs = std::max<std::int64_t>(nowMs - OffsetSetMs, 0) * DriftPpm / 1000;
    if (driftUs > 0) {
      OffsetUs = std::min(differenceUs, OffsetUs + driftUs);
      OffsetSetMs = nowMs;
    }
  }
  const std::int64_t waitedUs = differenceUs - OffsetUs;
  return nowMs - (waitedUs + 500) / 1000;
}

void THoldAfterCancel::Cancelled() {
  Waiting = true;
  ShownMs.reset();
  EndMs.reset();
  // A key down as the edit goes was on its way to it: its repeats are too. So is one whose
  // release was the last seen of it: that may be the first half of a repeat whose press
  // is still to be read, and if it is not, the key's next press is a fresh one.
  for (auto& [key, state] : Keys) state.Held = true;
}

void THoldAfterCancel::Shown(std::int64_t nowMs) {
  if (!ShownMs) ShownMs = nowMs;
}

void THoldAfterCancel::EndAt(std::int64_t pressedAtMs) {
  EndMs = EndMs ? std::min(*EndMs, pressedAtMs) : pressedAtMs;
}

bool THoldAfterCancel::Holds(std::int64_t pressedAtMs) const {
  if (!Waiting) return false;
  if (EndMs && pressedAtMs >= *EndMs) return false;
  return !ShownMs || pressedAtMs <= *ShownMs + HoldMs;
}

std::int64_t THoldAfterCancel::KeyOf(std::uint32_t scanCode, int keyCode) {
  // Apart: a scan code fills 32 bits at most, a key code is set above them.
  return scanCode != 0 ? std::int64_t{scanCode} : (std::int64_t{1} << 32) + keyCode;
}

bool THoldAfterCancel::IsRepeat(std::int64_t key, bool flagged, std::optional<std::int64_t> atMs) const {
  if (flagged) return true;
  const auto found = Keys.find(key);
  if (found == Keys.end() || !atMs) return false;
  const TKey& state = found->second;
  if (state.Down) return state.PressedAt == atMs && state.Repeat;
  return state.ReleasedAt && std::abs(*atMs - *state.ReleasedAt) <= RepeatGapMs;
}

void THoldAfterCancel::KeyDown(std::int64_t key, bool flagged, std::optional<std::int64_t> atMs) {
  const bool repeat = IsRepeat(key, flagged, atMs);
  TKey& state = Keys[key];
  if (!repeat) state.Held = false;
  state.Down = true;
  state.PressedAt = atMs;
  state.Repeat = repeat;
  state.ReleasedAt.reset();
}

void THoldAfterCancel::KeyUp(std::int64_t key, bool flagged, std::optional<std::int64_t> atMs) {
  // A flagged release is a repeat's: the key stays down.
  if (flagged) return;
  TKey& state = Keys[key];
  state.Down = false;
  state.ReleasedAt = atMs;
}

bool THoldAfterCancel::HoldsKey(std::int64_t key, bool repeat, std::int64_t pressedAtMs) {
  const auto found = Keys.find(key);
  if (repeat && found != Keys.end() && found->second.Held) return true;
  if (!Holds(pressedAtMs)) return false;
  Keys[key].Held = true;
  return true;
}
