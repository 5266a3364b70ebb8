#pragma once
// Number text shared by the display, the editors, the soft keys and the file readers:
// parsing with either decimal mark, rounding, engineering text with metric prefixes and the
// step arithmetic of the soft keys.
//
// Every text made here uses "." as decimal separator whatever the process locale. Prefixes
// follow the interface language (UsesEnglish()): Latin letters in English, Cyrillic ones
// (UTF-8) in Russian. The micro prefix is "~" in both, which the display fonts draw as the
// micro sign; milli and kilo are the Latin "m" and "k" in both.

#include <cstddef>
#include <string>
#include <string_view>

#include "core/Types.h"

// Reads a number typed with "." or "," as decimal mark (blanks at both ends ignored).
// Throws EConvertError when the text is not one number.
double StrToFloatAnySeparator(std::string_view text);

// The blanks between the words of a number list: blank, tab, CR, LF, vertical tab, form feed.
inline bool IsListBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}
// The next word of `text` from `at` on, between list blanks; `at` moves past it. Empty at
// the end of the text.
std::string_view NextListWord(std::string_view text, std::size_t& at);

// Reads blank-separated numbers ("," counts as ".") into `out` until the first text that
// is not a number. Never fails: bad text ends the list.
void ParseNumberList(std::string_view text, TDoubles& out);
// The same list for a reader that takes a line only whole: every blank-separated word is
// one finite number read to its last character ("." or "," as decimal mark). False at the
// first word that is not ("9.25E-", "0.5x", "nan", "1e999"), which `badWord` then names;
// `out` holds the numbers before it. A number is read once, where it stands: only one that
// ends at no blank (a decimal comma, or text after it) is looked at as its word.
bool ParseWholeNumberList(std::string_view text, TDoubles& out, std::string_view* badWord = nullptr);

// The metric prefix of a value whose decimal exponent is `exponent` (-18..20): the prefix
// of 10^(3 * floor(exponent / 3)). Empty outside that range and for 0..2.
std::string_view MetricPrefix(int exponent, bool english);
// The same in the active interface language.
std::string_view MetricPrefix(int exponent);

// The number of characters (not bytes) of a UTF-8 text, for aligning texts that may hold
// Cyrillic prefixes.
std::size_t Utf8Length(std::string_view text);

// X rounded to `digits` significant digits, halves upward (-2.5 units become -2). 0 and
// non-finite values are returned as they are.
double RoundToDigits(int digits, double x);

// X rounded to 1, 1.5, 2, 3, 5, 7 or 10 times its decade (IF bandwidths). Zero, negative
// and infinite values come back unchanged and NaN gives 0, so the caller's clamp decides.
double RoundToNiceValue(double x);

// Engineering text of X with `digits` significant digits (at least 3).
//   usePrefix:     without it values of at most `digits` integer digits are written plainly;
//                  larger ones still get a prefix.
//   plainBelowOne: values from 0.1 to below 1 are written plainly ("0.50", not "500m").
//   signMode:      for X >= 0: 0 "+", 1 a blank, 2 nothing. Negative values always get "-".
//   sepMode:       between number and prefix: 0 a blank, 1 "_", 2 nothing.
// Magnitudes below 1e-18 read "0.00..." without sign or prefix; above 1e21 the exponent form
// "2.00E+21" is used. NaN and infinities read "NAN", "INF" or "-INF", then the separator.
std::string FormatEngValue(int digits, bool usePrefix, bool plainBelowOne, int signMode,
                           int sepMode, double x);

// Scale and reference texts of the graphs: prefixes, plain below one, "+" when showPlus,
// "_" before the prefix when underscore.
std::string FormatEngSigned(int digits, bool showPlus, bool underscore, double x);

// Marker readouts: a blank in place of "+" when padPositive keeps columns aligned.
std::string FormatEngPadded(int digits, bool padPositive, bool usePrefix, bool underscore,
                            double x);

struct TPrefixParts {
  std::string Text;    // sign and number
  std::string Prefix;  // metric prefix, possibly empty
};

// Start, stop and span labels: with usePrefix a mantissa in [1, 1000) in up to 11
// significant digits and its prefix; without, the value in up to 11 significant digits.
// Magnitudes below 1e-18 read "0" ("+0"/"-0" when showPlus).
TPrefixParts FormatPrefixParts(bool showPlus, bool usePrefix, double x);

// FormatPrefixParts joined: number, "_" when underscore (also without a prefix), prefix.
std::string FormatWithPrefix(bool showPlus, bool underscore, bool usePrefix, double x);

// Appends `word` to `text`, with one blank in between unless `text` is empty.
void AppendWord(std::string& text, std::string_view word);

// The next value of a preferred-number series in the direction of larger signed values
// (up) or smaller ones. Series 0: 1-3-10, 1: 1-2-5, 2: 1-1.25-1.5-2-2.5-3-4-5-6-7.5,
// 3: a fine series of 24 steps. 0 gives 1e-17; non-finite values and unknown series come
// back unchanged.
double NextSeriesValue(bool up, int series, double x);

// One spin step of a numeric soft key. `kind` is the sweep type of the stimulus (0 linear,
// 1 logarithmic, 2 segment, 3 power) or 4 for times; `rate` is the signed step count.
// The spin steps below leave the value alone when rate is 0 or the value is not finite.
void IncrementValue(double& value, int rate, int kind, bool doubleMinStep);

// One spin step of a time-domain setting: the step is a thousandth of `span` rounded to
// 1, 2, 5 or 10 of its decade. A span that is not positive leaves the value alone.
void IncrementBySpanStep(double& value, int rate, double span);

// One spin step of a sweep point count; the result is odd (201 -> 251 / 151).
void IncrementPointCount(double& value, int rate);

// Clips [lo, hi] to [min, max]; true when the result is not empty.
bool IntersectRange(double& lo, double& hi, double min, double max);
