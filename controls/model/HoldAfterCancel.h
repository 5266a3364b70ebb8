#pragma once
// The keys on their way to an edit the program cancelled. The operator types into an
// editor; a client's call (another trace selected, the remote state) takes the edit away
// between two of the operator's keystrokes. The Return, Enter or Escape the operator had
// already begun to press was meant for the edit: it must not act on what the keyboard
// comes back to (a table's grid would open a cell and add a row, a soft key would be
// pressed). A key pressed once the operator could see that the edit had gone is pressed on
// purpose, and acts.
//
// A key counts as on its way when it was pressed no later than HoldMs after the cancel, by
// its own press time (the event's time stamp), not by when the program reads it: a program
// busy with a client's table for a second still acts on a key pressed after the wait, and
// still holds one pressed within it.

#include <cstdint>
#include <optional>

// What the operator is told of an edit the program cancelled: nothing, that it was
// cancelled, or that a key meant for it was held back as well.
enum class TEditCancelNotice : std::uint8_t { None, Cancelled, KeyHeld };

class THoldAfterCancel {
 public:
  // One second: the cancel shows on the screen within a frame or two, and a person needs
  // a good 0.2 to 0.3 s to see a change and a little more to stop a finger that already
  // moves; a keystroke begun before that is one on its way. A key the operator presses
  // after looking at the screen again (the edit gone, the notice in the status line) comes
  // later than that, and a second is short enough that nobody waits it out by chance
  // before pressing on purpose.
  static constexpr std::int64_t HoldMs = 1000;

  // A key event read at `nowMs` on the program's clock, with the window system's time
  // stamp `stamp` (milliseconds of its own clock, 0 for an event the program made
  // itself): the moment it was pressed, on the program's clock. The two clocks are set
  // against each other by the smallest difference seen between a stamp and the moment its
  // event was read (an event read at once); stamps wrap at 32 bits, as the window
  // system's do. An event without a stamp was pressed when it is read.
  std::int64_t PressedAt(std::uint64_t stamp, std::int64_t nowMs);

  // An edit the operator was typing into was cancelled at `nowMs`: the keys on their way
  // are held from now on.
  void Cancelled(std::int64_t nowMs);
  // The operator did something else, or the program gave the panel back: nothing is held
  // any more.
  void End() { Waiting = false; }
  bool Waits() const { return Waiting; }
  // Whether a Return, Enter or Escape pressed at `pressedAtMs` (the program's clock) is
  // one on its way to the cancelled edit.
  bool Holds(std::int64_t pressedAtMs) const { return Waiting && pressedAtMs <= CancelMs + HoldMs; }

 private:
  // The program's clock minus the stamps' at an event's reading, the smallest seen
  // (32-bit wrapping).
  std::optional<std::uint32_t> Offset;
  std::int64_t CancelMs = 0;
  bool Waiting = false;
};
