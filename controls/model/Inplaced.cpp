/*
 * Converts between numbers and the short engineering texts the in-place editors show, and computes
 * how such an editor reacts to keys, growth and its face colour. Writing goes through
 * StrMultParts, which scales a value into a power of 1000, and the string functions join its two
 * parts. Reading goes the other way through DecodeString, which takes its factor from
 * PrefixFactor; NumericKey asks the same function, so a letter means the same typed as a key or
 * ending a text. Apart from the language flag, everything works on its arguments alone.
 */
#include "controls/model/Inplaced.h"

#include <algorithm>
#include <cmath>

#include "core/FloatText.h"
#include "core/NumberText.h"

// Affects only the letter StrMultParts writes; PrefixFactor accepts both alphabets whatever it
// holds.
bool InplacedUsedEnglish = false;

namespace {

constexpr int LowestGroup = -6;
constexpr int HighestGroup = 6;

// The last code point of a UTF-8 text and the byte where it starts; a broken sequence
// counts as its last byte.
char32_t LastCharacter(std::string_view text, std::size_t& start) {
  // The text must not be empty, or this index wraps around; DecodeString calls only with two or
  // more code points.
  std::size_t i = text.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80 && text.size() - i < 4) --i;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + i;
  const std::size_t n = text.size() - i;
  start = i;
  if (n == 2 && (p[0] & 0xE0) == 0xC0) return static_cast<char32_t>((p[0] & 0x1F) << 6 | (p[1] & 0x3F));
  if (n == 3 && (p[0] & 0xF0) == 0xE0)
    return static_cast<char32_t>((p[0] & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F));
  if (n == 4 && (p[0] & 0xF8) == 0xF0)
    return static_cast<char32_t>((p[0] & 0x07) << 18 | (p[1] & 0x3F) << 12 | (p[2] & 0x3F) << 6 | (p[3] & 0x3F));
  start = text.size() - 1;
  return static_cast<unsigned char>(text.back());
}

// Counts the bytes that are not UTF-8 continuation bytes, so a two-byte Cyrillic letter counts
// once.
std::size_t CodePoints(std::string_view text) {
  std::size_t n = 0;
  for (const char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

TMultParts StrMultParts(double x, int digits) {
  if (!std::isfinite(x)) return {std::string(NonFiniteText(x)), {}};
  TMultParts parts;
  if (!(x >= 0)) {
    parts.Number = "-";
    x = -x;
  }
  // Returns a fresh "0", dropping a minus already stored: -1e-19 gives "0", not "-0".
  if (x < 1e-18) return {"0", {}};
  const double magnitude = x;
  int g = 0;
  while (x < 1) {
    x *= 1000;
    --g;
  }
  while (x >= 1000) {
    x /= 1000;
    ++g;
  }
  // The plain form needs the unscaled magnitude: 0.5 became 500 in group -1 but is written as 0.5,
  // while 0.05 goes on as 50 with the milli letter.
  if (g == 0 || (g == -1 && magnitude >= 0.1) || g > HighestGroup || g < LowestGroup) {
    parts.Number += FormatGeneral(magnitude, digits);
    return parts;
  }
  parts.Number += FormatGeneral(x, digits);
  parts.Letter = std::string(MetricPrefix(3 * g, InplacedUsedEnglish));
  return parts;
}

namespace {

std::string Joined(double x, int digits, std::string_view separator) {
  // Caught here as well so that no separator is appended to the text of a non-finite value.
  if (!std::isfinite(x)) return std::string(NonFiniteText(x));
  TMultParts parts = StrMultParts(x, digits);
  return parts.Number + std::string(separator) + parts.Letter;
}

}  // namespace

std::string StrMult13(double x) { return Joined(x, 13, ""); }
std::string StrMult(double x) { return Joined(x, 11, ""); }
std::string Str_Mult(double x) { return Joined(x, 11, "_"); }
std::string Str__Mult(double x) { return Joined(x, 11, " "); }

// Callers read 1 as "not a prefix", so no prefix may have that factor. Case matters for M and P
// but not for the other letters.
double PrefixFactor(char32_t ch, bool BigValue) {
  switch (ch) {
    case U'*': return BigValue ? 1e6 : 1e-6;
    case U'+': return BigValue ? 1e9 : 1e-9;
    case U'/': return BigValue ? 1e3 : 1e-3;
    case U'a': case U'A': case U'а': case U'А': return 1e-18;
    case U'f': case U'F': case U'ф': case U'Ф': return 1e-15;
    case U'p': case U'п': return 1e-12;
    case U'n': case U'N': case U'н': case U'Н': return 1e-9;
    case U'u': case U'U': case U'~': case U'\u00B5': return 1e-6;
    case U'm': case U'м': return 1e-3;
    case U'k': case U'K': case U'к': case U'К': return 1e3;
    case U'M': case U'М': return 1e6;
    case U'g': case U'G': case U'г': case U'Г': return 1e9;
    case U't': case U'T': case U'т': case U'Т': return 1e12;
    case U'P': case U'П': return 1e15;
    case U'e': case U'E': case U'э': case U'Э': return 1e18;
    default: return 1;
  }
}

bool DecodeString(std::string_view Text, bool BigValue, double& Value) {
  double factor = 1;
  if (CodePoints(Text) > 1) {
    std::size_t start = 0;
    const double f = PrefixFactor(LastCharacter(Text, start), BigValue);
    if (f != 1) {
      factor = f;
      Text = Text.substr(0, start);
    }
  }
  double number = 0;
  // Trimming after the prefix is cut off lets "5 k" read as 5000.
  if (!TryParseFloat(TrimBlanks(Text), number)) return false;
  const double value = number * factor;
  // A finite number can still overflow once scaled, as 1e300 times 1e18 does.
  if (!std::isfinite(value)) return false;
  Value = value;
  return true;
}

TKeyResult NumericKey(const std::u32string& text, int selStart, int selLength, int caret, char32_t ch,
                      bool BigValue) {
  TKeyResult result;
  const double factor = PrefixFactor(ch, BigValue);
  if (factor != 1) {
    result.Action = TKeyAction::Commit;
    result.Factor = factor;
    result.Text = text;
    result.Caret = caret;
    return result;
  }
  // Text and Caret stay at their defaults here, so a caller must not copy them back on Pass.
  if ((ch >= U'0' && ch <= U'9') || ch == U'\b') return result;

  const int size = static_cast<int>(text.size());
  // Any other character ends as Drop; if neither branch below takes it, the text returns unchanged
  // with its selection intact.
  result.Action = TKeyAction::Drop;
  result.Text = text;
  result.Caret = std::clamp(caret, 0, size);
  const auto removeSelection = [&] {
    const int from = std::clamp(selStart, 0, size);
    const int length = std::clamp(selLength, 0, size - from);
    if (length == 0) return;
    result.Text.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(length));
    result.Caret = from;
  };
  if (ch == U'-') {
    removeSelection();
    // Minus toggles the sign wherever the caret is, which moves along with its digit: "-12" with
    // caret 3 becomes "12" with caret 2.
    if (!result.Text.empty() && result.Text.front() == U'-') {
      result.Text.erase(0, 1);
      result.Caret = std::max(result.Caret - 1, 0);
    } else {
      result.Text.insert(result.Text.begin(), U'-');
      ++result.Caret;
    }
  } else if (ch == U'.' || ch == U',') {
    removeSelection();
    // Searched after the selection is gone, so typing a point over a selected point replaces it.
    if (result.Text.find(U'.') == std::u32string::npos) {
      result.Text.insert(static_cast<std::size_t>(result.Caret), 1, U'.');
      ++result.Caret;
    }
  }
  return result;
}

int RepeatTickRate(bool mouseOver, int direction, int& repeatCount) {
  int rate = 0;
  if (mouseOver && direction != 0)
    rate = direction * (repeatCount >= FastRepeatTick ? 10 : 1);
  else
    repeatCount = 0;
  // Counted after the rate is chosen: from 0, fifteen ticks step by one and the sixteenth by ten.
  // A tick off the button leaves 1.
  ++repeatCount;
  return rate;
}

TEditorPlace GrowEditor(TEditorPlace place, int textWidth, TExpDirection direction, int parentWidth,
                        int spinWidth) {
  if (direction == edNone) return place;
  const int w = std::max(place.Width, textWidth);
  // Growing from 50 to 65 at Left 100 gives Left 85 with edRight and 92 with edCenter, the odd
  // pixel going left; edLeft keeps 100.
  if (w != place.Width) {
    if (direction == edRight)
      place.Left += place.Width - w;
    else if (direction == edCenter)
      place.Left -= (w - place.Width + 1) / 2;
  }
  place.Width = w;
  place.Left = std::min(place.Left, parentWidth - place.Width - std::max(spinWidth, 0));
  return place;
}

int ListHeight(int items, int itemHeight) { return std::max(items, 0) * std::max(itemHeight, 0) + 2; }

int ListWidth(int width, int textWidth) { return std::max(width, textWidth + 4); }

TColor InplacedFontColor(TColor face) {
  const TColor c = ColorToRGB(face);
  // The weights sum to 6, so a grey turns to black text from 107 (642) and keeps white at 106
  // (636).
  return 2 * GetRValue(c) + 3 * GetGValue(c) + GetBValue(c) > 638 ? RGBColor(0, 0, 0) : RGBColor(255, 255, 255);
}
