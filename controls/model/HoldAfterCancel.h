#pragma once
// The keys on their way to an edit the program cancelled. The operator types into an
// editor; a client's call (another trace selected, a table written, a state recalled)
// takes the edit away between two of the operator's keystrokes. Every key the operator had
// already begun to press was meant for that edit: it must not act on what the keyboard
// comes back to (a digit would open a table's cell and the Return behind it write it, a
// soft key would be pressed). A key pressed once the operator could see that the edit had
// gone is pressed on purpose, and acts.
//
// A key counts as on its way when it was pressed no later than HoldMs after the cancel
// showed on the screen, by its own press time (the event's time stamp), not by when the
// program reads it: a program busy with a client's table for a second still acts on a key
// pressed after the wait, and still holds one pressed within it. Until the cancel has
// shown, every key is on its way. A key held down through the cancel, or pressed within
// the wait and kept down, repeats as that one press: held until it is released.

#include <cstdint>
#include <optional>
#include <set>

// What the operator is told of an edit the program cancelled: nothing, that it was
// cancelled, or that a key meant for it was held back as well.
enum class TEditCancelNotice : std::uint8_t { None, Cancelled, KeyHeld };

class THoldAfterCancel {
 public:
  // One second: a person needs a good 0.2 to 0.3 s to see a change and a little more to
  // stop a finger that already moves; a keystroke begun before that is one on its way. A
  // key the operator presses after looking at the screen again (the edit gone, the notice
  // in the status line) comes later than that, and a second is short enough that nobody
  // waits it out by chance before pressing on purpose.
  static constexpr std::int64_t HoldMs = 1000;
  // How fast the window system's clock may run apart from the program's: crystals keep
  // well within 100 parts per million.
  static constexpr std::int64_t DriftPpm = 100;

  // A key event read at `nowMs` on the program's clock, with the window system's time
  // stamp `stamp` (milliseconds of its own clock, 0 for an event the program made
  // itself): the moment it was pressed, on the program's clock. An event without a stamp
  // was pressed when it is read. `atOnce`: the program was idle just before it read the
  // event, so the event waited for nothing but its delivery.
  //
  // The two clocks are set against each other by the smallest difference between a stamp
  // and the moment its event was read. A smaller one is taken at once; a larger one only
  // from an event read at once, and only as far as the clocks can have drifted since the
  // measure was last set: a slower window-system clock is followed, while a burst of keys
  // read late by a busy program moves nothing. Stamps wrap at 32 bits, as the window
  // system's do.
  std::int64_t PressedAt(std::uint64_t stamp, std::int64_t nowMs, bool atOnce = true);

  // An edit the operator was typing into was cancelled: the keys on their way are held
  // from now on, and until the cancel has shown (Shown) every key is.
  void Cancelled();
  // The screen showed the cancel at `nowMs`: the wait runs from here.
  void Shown(std::int64_t nowMs);
  bool ShownYet() const { return ShownMs.has_value(); }
  // The operator did something else at `pressedAtMs` (a press of the mouse), or the
  // program gave the panel back: a key pressed from then on is not held, one pressed
  // before it still is.
  void EndAt(std::int64_t pressedAtMs);
  // A key acted: nothing is held any more (but the repeats of a key held down).
  void End() { Waiting = false; }
  bool Waits() const { return Waiting; }
  // Whether a key pressed at `pressedAtMs` (the program's clock) is one on its way.
  bool Holds(std::int64_t pressedAtMs) const;

  // Every key press and release the window system delivers, repeats included.
  void KeyDown(int key, bool autoRepeat);
  void KeyUp(int key, bool autoRepeat);
  // Whether a press of `key` at `pressedAtMs`, in the window of the cancelled edit, is
  // held: one on its way, or a repeat of a key down since the cancel or since a press that
  // was held, until that key is released (a repeat flag alone proves nothing).
  bool HoldsKey(int key, bool autoRepeat, std::int64_t pressedAtMs);

 private:
  // The program's clock minus the stamps' at the first event (32-bit wrapping), and the
  // measure against it in microseconds, so that a drift of a fraction of a millisecond
  // between two keys still counts.
  std::optional<std::uint32_t> Base;
  std::int64_t OffsetUs = 0;
  std::int64_t OffsetSetMs = 0;
  std::optional<std::int64_t> ShownMs;
  std::optional<std::int64_t> EndMs;
  bool Waiting = false;
  std::set<int> Down;       // keys down, by their presses and releases
  std::set<int> HeldDown;   // keys down whose repeats are held
};
