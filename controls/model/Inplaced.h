#pragma once
// What the in-place editors share across the program and what they decide without a
// widget: the engineering-number texts, reading a typed number back, the keys of a numeric
// editor, the spin button's repeat, how an editor grows, the size of a choice list and the
// text colour over an editor's face.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/ScreenUtils.h"

// The editors parse and show engineering prefixes with Latin letters when set, Cyrillic
// ones otherwise. The program entry copies the language module's choice into it once,
// right after that module is created.
extern bool InplacedUsedEnglish;

// ---------------------------------------------------------------------------------------
// Engineering texts

struct TMultParts {
  std::string Number;  // sign and digits
  std::string Letter;  // prefix letter, empty for none
};

// X as a number from 1 to below 1000 with `digits` significant digits and the prefix
// letter of its power of 1000 ("." always; at least two exponent digits when one is
// written). Values from 0.1 to below 1 and values beyond the prefixes are written plainly
// without a letter; magnitudes below 1e-18 give "0". Non-finite values give "NAN", "INF"
// or "-INF" and no letter.
TMultParts StrMultParts(double x, int digits);

// Number and letter with 13 (StrMult13) or 11 significant digits: joined directly, by "_"
// or by a blank (the separator also stands without a letter). A non-finite value gives
// its text alone.
std::string StrMult13(double x);
std::string StrMult(double x);
std::string Str_Mult(double x);
std::string Str__Mult(double x);

// The factor a typed or final character stands for, 1 for any other character. Latin and
// Cyrillic letters in either case (M/m and P/p and their Cyrillic pairs are mega/milli and
// peta/pico), "~", "u" and the micro sign; "*", "+" and "/" are mega, giga and kilo with
// BigValue, micro, nano and milli without.
double PrefixFactor(char32_t ch, bool BigValue);

// Reads an editor's text: a final prefix character (only on a text of two characters or
// more), blanks at both ends, "." or "," as decimal mark. False, with Value untouched, for
// anything that is not one finite number.
bool DecodeString(std::string_view Text, bool BigValue, double& Value);

// ---------------------------------------------------------------------------------------
// Keys of a numeric editor

enum class TKeyAction : std::uint8_t {
  Pass,    // the edit handles the character itself (digits, backspace)
  Drop,    // the character is swallowed; Text and Caret hold the edit's new state
  Commit,  // a prefix key: commit the decoded text times Factor and close
};

struct TKeyResult {
  TKeyAction Action = TKeyAction::Pass;
  std::u32string Text;
  int Caret = 0;
  double Factor = 1;
};

// What a typed character does to a numeric editor holding `text` with the selection
// [selStart, selStart + selLength) and the caret at `caret` (positions in characters).
TKeyResult NumericKey(const std::u32string& text, int selStart, int selLength, int caret, char32_t ch,
                      bool BigValue);

// ---------------------------------------------------------------------------------------
// The spin button's repeat: a step at the press, ticks after FirstRepeatMs and then every
// RepeatMs; ticks from FastRepeatTick on step by ten.

inline constexpr int FirstRepeatMs = 1000;
inline constexpr int RepeatMs = 100;
inline constexpr int FastRepeatTick = 15;

// The rate of one tick for the half of the button under the mouse (+1, -1, or 0 for
// none); 0 means no step. The count grows by one every tick and starts again at 0 while
// the mouse is off the button.
int RepeatTickRate(bool mouseOver, int direction, int& repeatCount);

// ---------------------------------------------------------------------------------------
// Growth

enum TExpDirection : std::uint8_t { edNone, edLeft, edRight, edCenter };

struct TEditorPlace {
  int Left = 0;
  int Width = 0;
};

// Where an editor stands once its text needs `textWidth` (the text and one "0"): it only
// grows, edRight keeping its right edge and edCenter growing on both sides, and then it
// is kept inside its parent together with its spin button, which stands right of it.
TEditorPlace GrowEditor(TEditorPlace place, int textWidth, TExpDirection direction, int parentWidth,
                        int spinWidth);

// ---------------------------------------------------------------------------------------
// The choice list

// Height of a list holding `items` entries of `itemHeight`, with its frame.
int ListHeight(int items, int itemHeight);
// Width of a list once an entry `textWidth` wide is added: it only grows.
int ListWidth(int width, int textWidth);

// The text colour over an editor's face: black on a light face (2 R + 3 G + B above 638),
// white on a dark one.
TColor InplacedFontColor(TColor face);
