#pragma once
// What a key press aimed at the main window does: swallowed or passed on, and the one
// action it takes. The remote states lock the keyboard (state 1 leaves Alt+F2 for
// "Return To Local"); with exactly Alt held, A..M bring a top-level menu page to the
// front and F1..F12 press the soft key at that place of the page in front. A pure
// function, so the table of cases is tested without a window; the frame's key filter
// feeds it and carries out the action.
//
// Letters are the keys' physical places, as the original's virtual keys are: the Russian
// layout's letters on the keys A..M (Ф, И, С, В, У, А, П, Р, Ш, О, Л, Д, Ь) act as A..M.
// Desktops may take some Alt+F keys for themselves before the program sees them.

#include <cstdint>

#include "ui/model/softkeys/SoftKeyTable.h"

// Key codes as the GUI toolkit numbers them: a letter is its upper-case Unicode code
// point, F1..F12 are ShortcutKeyF1 + 0..11.
inline constexpr int ShortcutKeyF1 = 0x01000030;
inline constexpr int ShortcutKeyF12 = ShortcutKeyF1 + 11;

// The modifiers held; the keypad flag is not among them, so it never matters.
struct TShortcutModifiers {
  bool Shift = false;
  bool Ctrl = false;
  bool Alt = false;
  bool Meta = false;
  // Alt and nothing else of Shift, Ctrl, Alt and Meta.
  bool ExactlyAlt() const { return Alt && !Shift && !Ctrl && !Meta; }
};

enum class TShortcutAction : std::uint8_t { None, ShowPage, PressSoftKeyAt };

struct TShortcutDecision {
  bool Swallowed = false;
  TShortcutAction Action = TShortcutAction::None;
  PageId Page = NoPage;  // ShowPage
  int Position = -1;     // PressSoftKeyAt: 0 the title key, 1..11 the controls below it
};

// The latin letter 'A'..'Z' a letter key stands on (the Russian layout's letters mapped
// to their keys), or 0 for any other key.
char ShortcutLetter(int key);

TShortcutDecision DecideShortcut(std::uint8_t remoteState, int key, TShortcutModifiers modifiers);
