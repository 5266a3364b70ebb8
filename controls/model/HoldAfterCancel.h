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
// the wait and kept down, repeats as that one press: held until it is let go.
//
// Whether a key was let go is read from the window system's own events, not from a flag
// a toolkit sets on them. A key is named by what its press and its release share (the
// scan code), since a toolkit may name a release by the modifiers of that moment (Shift+7
// pressed as "&" and released as "7"). A key kept down repeats as a release and a press
// with one time stamp; a toolkit flags such a pair as a repeat only when it sees the press
// already waiting as it reads the release, so a pair is judged by its stamps. A fresh
// press proves the key was let go before, however its release went astray (to another
// window, or never read), and a window that loses the keyboard forgets every key down:
// their releases go elsewhere.

#include <cstdint>
#include <map>
#include <optional>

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

  // How far apart a release and the press after it may lie, by their stamps, to be the
  // window system's repeat of a key kept down. It stamps both halves of a repeat with one
  // moment; a finger needs tens of milliseconds to let a key go and press it again.
  static constexpr std::int64_t RepeatGapMs = 5;

  // A key as its press and its release both name it: the window system's scan code, or,
  // where the platform gives none (0), the toolkit's key code.
  static std::int64_t KeyOf(std::uint32_t scanCode, int keyCode);

  // Whether a press of `key` stamped `atMs` (the program's clock, as PressedAt gives it;
  // none for an event without a stamp) is a repeat of the key kept down: flagged as one,
  // or following that key's stamped release by no more than RepeatGapMs.
  bool IsRepeat(std::int64_t key, bool flagged, std::optional<std::int64_t> atMs) const;
  // Every press and release of the operator's keys the window system delivers, repeats
  // included, in their order. A press that is no repeat shows the key was let go before
  // it: whatever was held of it is not any more.
  void KeyDown(std::int64_t key, bool flagged, std::optional<std::int64_t> atMs);
  void KeyUp(std::int64_t key, bool flagged, std::optional<std::int64_t> atMs);
  // The window lost the keyboard: releases go elsewhere from now on.
  void Forget() { Keys.clear(); }
  // Whether a press of `key` at `pressedAtMs`, in the window of the cancelled edit, is
  // held: one on its way, or a repeat (IsRepeat, asked before KeyDown) of a key down since
  // the cancel or since a press of it that was held, until that key is let go.
  bool HoldsKey(std::int64_t key, bool repeat, std::int64_t pressedAtMs);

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
  // Every key seen down, and kept once released until its next press tells whether the
  // release was a repeat's.
  struct TKey {
    bool Down = true;
    // The stamp of its press while down, and whether that press was a repeat: a press is
    // seen once on its window and again on each widget it is handed to.
    std::optional<std::int64_t> PressedAt;
    bool Repeat = false;
    std::optional<std::int64_t> ReleasedAt;  // the stamp of its last release
    bool Held = false;                       // its repeats are held
  };
  std::map<std::int64_t, TKey> Keys;
};
