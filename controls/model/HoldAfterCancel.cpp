#include "controls/model/HoldAfterCancel.h"

#include <algorithm>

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
  // A key down as the edit goes was on its way to it: its repeats are too.
  HeldDown.insert(Down.begin(), Down.end());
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

void THoldAfterCancel::KeyDown(int key, bool autoRepeat) {
  if (!autoRepeat) Down.insert(key);
}

void THoldAfterCancel::KeyUp(int key, bool autoRepeat) {
  if (autoRepeat) return;
  Down.erase(key);
  HeldDown.erase(key);
}

bool THoldAfterCancel::HoldsKey(int key, bool autoRepeat, std::int64_t pressedAtMs) {
  if (autoRepeat && HeldDown.count(key) > 0) return true;
  if (!Holds(pressedAtMs)) return false;
  HeldDown.insert(key);
  return true;
}
