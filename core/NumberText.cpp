#include "core/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>

#include "core/Errors.h"
#include "core/FloatText.h"
#include "core/Lang.h"

double StrToFloatAnySeparator(std::string_view text) {
  double value = 0.0;
  if (!TryParseFloat(TrimBlanks(text), value)) {
    throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
  }
  return value;
}

std::string_view NextListWord(std::string_view text, std::size_t& at) {
  while (at < text.size() && IsListBlank(text[at])) ++at;
  const std::size_t begin = at;
  while (at < text.size() && !IsListBlank(text[at])) ++at;
  return text.substr(begin, at - begin);
}

void ParseNumberList(std::string_view text, TDoubles& out) {
  out.clear();
  // A copy only for decimal commas; a line of points (the usual one) is read where it lies.
  std::string s;
  std::string_view rest = text;
  if (text.find(',') != std::string_view::npos) {
    s.assign(text);
    for (char& c : s) {
      if (c == ',') c = '.';
    }
    rest = s;
  }
  for (;;) {
    std::size_t i = 0;
    while (i < rest.size() && IsListBlank(rest[i])) ++i;
    rest.remove_prefix(i);
    double value = 0.0;
    const std::size_t taken = ScanFloatPrefix(rest, value);
    if (taken == 0) return;
    out.push_back(value);
    rest.remove_prefix(taken);
  }
}

bool ParseWholeNumberList(std::string_view text, TDoubles& out, std::string_view* badWord) {
  out.clear();
  std::size_t i = 0;
  for (;;) {
    while (i < text.size() && IsListBlank(text[i])) ++i;
    if (i == text.size()) return true;
    const std::string_view rest = text.substr(i);
    double value = 0.0;
    // A number that ends at a blank or the end is its whole word: the usual case, read in
    // one pass. Anything else is judged as the word it stands in, which TryParseFloat takes
    // only whole (a decimal comma included) and never beyond a double's range.
    const std::size_t taken = ScanFloatPrefix(rest, value);
    if (taken != 0 && (taken == rest.size() || IsListBlank(rest[taken]))) {
      i += taken;
    } else {
      const std::string_view word = NextListWord(text, i);
      if (!TryParseFloat(word, value)) {
        if (badWord) *badWord = word;
        return false;
      }
    }
    out.push_back(value);
  }
}

namespace {

// Prefixes of 10^-18, 10^-15, ..., 10^18.
constexpr int PrefixGroups = 13;
constexpr int LowestExponent = -18;
constexpr int HighestExponent = 20;
constexpr std::string_view LatinPrefixes[PrefixGroups] = {"a", "f", "p", "n", "~", "m", "",
                                                          "k", "M", "G", "T", "P", "E"};
constexpr std::string_view CyrillicPrefixes[PrefixGroups] = {
    "\u0430", "\u0444", "\u043F", "\u043D", "~", "m", "",
    "k",      "\u041C", "\u0413", "\u0422", "\u041F", "\u042D"};

// Floor division, so that -1 / 3 gives -1.
int FloorDiv(int a, int b) {
  int q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

constexpr int MaxTabledPower = 308;

// 10^k for k = 0 .. MaxTabledPower as std::pow gives it at run time: made by std::pow
// itself, once, so that a look-up and a call agree to the bit. Filled at run time through
// a volatile exponent: a compiler may otherwise evaluate the table while compiling,
// correctly rounded, where the library's pow is not (10^23 and 10^210 differ in the last
// place).
const double* TabledPowersOfTen() {
  static const double* const table = [] {
    static double powers[MaxTabledPower + 1];
    for (int k = 0; k <= MaxTabledPower; ++k) {
      volatile double exponent = k;
      powers[k] = std::pow(10.0, exponent);
    }
    return powers;
  }();
  return table;
}

// How far from a power of ten a magnitude must lie for its decade to be read off the
// table: log10 errs by a few units in the last place, far less than log10(1 + Margin).
constexpr double DecadeMargin = 1e-12;

// The decimal exponent of a finite, non-zero magnitude, as floor(log10 x). Found among the
// tabled powers; log10 decides only near a power of ten, where its rounding could differ
// from the comparison, and at the ends of the range.
double DecadeOf(double x) {
  const double ax = std::fabs(x);
  const double* const p = TabledPowersOfTen();
  int binary = 0;
  std::frexp(ax, &binary);  // ax lies in [2^(binary-1), 2^binary)
  if (ax >= 1.0 && ax < 1e307) {
    int d = static_cast<int>((binary - 1) * 0.30102999566398120);
    while (p[d + 1] <= ax) ++d;
    while (d > 0 && p[d] > ax) --d;
    if (ax > p[d] * (1 + DecadeMargin) && ax < p[d + 1] * (1 - DecadeMargin)) return d;
  } else if (ax < 1.0 && ax > 1e-300) {
    // ax times 10^k lies in [1, 10) for the decade -k.
    int k = std::max(1, static_cast<int>(-binary * 0.30102999566398120));
    while (ax * p[k] < 1.0) ++k;
    while (k > 1 && ax * p[k - 1] >= 1.0) --k;
    const double scaled = ax * p[k];
    if (scaled > 1 + DecadeMargin && scaled < 10 * (1 - DecadeMargin)) return -k;
  }
  return std::floor(std::log10(ax));
}

double PowerOfTen(double exponent) {
  if (exponent >= 0 && exponent <= MaxTabledPower && exponent == std::floor(exponent))
    return TabledPowersOfTen()[static_cast<std::size_t>(exponent)];
  return std::pow(10.0, exponent);
}

// One rung of a ladder of round mantissas: a mantissa above `Above` becomes `Value`.
struct TMantissaRung {
  double Above;
  double Value;
};

// x's decade times the value of the first rung (from the top) its mantissa passes, or
// times 1 below them all. x is finite and positive.
double SnapToLadder(double x, std::initializer_list<TMantissaRung> ladder) {
  const double decade = PowerOfTen(DecadeOf(x));
  const double mantissa = x / decade;
  for (const TMantissaRung& rung : ladder)
    if (mantissa > rung.Above) return decade * rung.Value;
  return decade;
}

std::string_view SeparatorText(int sepMode) {
  switch (sepMode) {
    case 0: return " ";
    case 1: return "_";
    default: return {};
  }
}

// Beyond this a double carries no further meaningful digit; the limit only keeps texts
// of absurd requests bounded.
constexpr int MaxEngDigits = 40;

// The mantissa digits and decimal exponent of the exponent form of a finite x >= 0.
struct TExponentForm {
  std::string Text;    // "1.23E+03"
  std::string Digits;  // "123"
  int Exponent = 0;    // 3
};

TExponentForm SplitExponentForm(double x, int digits) {
  TExponentForm form;
  form.Text = FormatExponent(x, digits - 1);
  const std::size_t e = form.Text.find('E');
  const std::string_view mantissa = std::string_view(form.Text).substr(0, e);
  for (char c : mantissa)
    if (c >= '0' && c <= '9') form.Digits += c;
  if (e != std::string::npos) {
    std::string_view exp = std::string_view(form.Text).substr(e + 1);
    if (!exp.empty() && exp.front() == '+') exp.remove_prefix(1);
    std::from_chars(exp.data(), exp.data() + exp.size(), form.Exponent);
  }
  // The formatter always gives `digits` digits; pad so that slicing below stays inside.
  if (form.Digits.size() < static_cast<std::size_t>(digits)) form.Digits.resize(digits, '0');
  return form;
}

struct TSeries {
  const int* Entries;
  int Count;
};

constexpr int Series0[] = {30, 100, 300, 1000, 3000};
constexpr int Series1[] = {50, 100, 200, 500, 1000, 2000};
constexpr int Series2[] = {75, 100, 125, 150, 200, 250, 300, 400, 500, 600, 750, 1000, 1200};
constexpr int Series3[] = {90,  100, 110, 125, 150, 160, 175, 200, 225, 250, 275, 300, 325,
                           350, 400, 450, 500, 550, 600, 650, 700, 750, 800, 900, 1000, 1100};
constexpr TSeries SeriesTable[] = {{Series0, 5}, {Series1, 6}, {Series2, 13}, {Series3, 26}};

// Value := the next multiple of step beyond Value in the step's direction.
void StepToGrid(double& value, double step) {
  value = step * std::ceil((value + step * 1e-6) / step);
}

}  // namespace

std::string_view MetricPrefix(int exponent, bool english) {
  if (exponent < LowestExponent || exponent > HighestExponent) return {};
  const int group = FloorDiv(exponent, 3) - FloorDiv(LowestExponent, 3);
  return english ? LatinPrefixes[group] : CyrillicPrefixes[group];
}

std::string_view MetricPrefix(int exponent) { return MetricPrefix(exponent, UsesEnglish()); }

std::size_t Utf8Length(std::string_view text) {
  std::size_t n = 0;
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

double RoundToDigits(int digits, double x) {
  if (x == 0.0 || !std::isfinite(x)) return x;
  const double exponent = DecadeOf(x) - digits + 1;
  // A negative power of ten has no exact double: it multiplies in through its exact
  // inverse instead, so that a value already rounded (6, 0.25) comes back unchanged.
  const double scale = PowerOfTen(std::fabs(exponent));
  const double scaled = exponent < 0 ? x * scale : x / scale;
  // Scales at the ends of the double range (subnormal or overflowing) cannot round.
  if (scale == 0.0 || !std::isfinite(scale) || !std::isfinite(scaled)) return x;
  const double units = std::floor(scaled + 0.5);
  return exponent < 0 ? units / scale : units * scale;
}

double RoundToNiceValue(double x) {
  // Zero, negative and infinite values have no decade to round to: they are returned as
  // they are, so that the caller's clamp to the valid range decides. NaN becomes 0 for the
  // same reason, instead of travelling on into a setting.
  if (std::isnan(x)) return 0.0;
  if (x <= 0.0 || !std::isfinite(x)) return x;
  return SnapToLadder(x, {{8, 10}, {6, 7}, {4.5, 5}, {2.5, 3}, {1.7, 2}, {1.3, 1.5}});
}

std::string FormatEngValue(int digits, bool usePrefix, bool plainBelowOne, int signMode,
                           int sepMode, double x) {
  const std::string_view sep = SeparatorText(sepMode);
  std::string text;
  if (!std::isfinite(x)) {
    // 20 log10 of an exact zero and the like: one fixed word, no digits to slice.
    text = NonFiniteText(x);
    text += sep;
    return text;
  }
  if (x < 0) {
    text = "-";
  } else if (signMode == 0) {
    text = "+";
  } else if (signMode == 1) {
    text = " ";
  }
  x = std::fabs(x);  // also turns -0 into 0, which counts as non-negative
  const int d = digits < 3 ? 3 : (digits > MaxEngDigits ? MaxEngDigits : digits);
  const TExponentForm form = SplitExponentForm(x, d);
  const int e = form.Exponent;

  if (!usePrefix) {
    const int decimals = e < 0 ? d - 1 : d - e - 1;
    if (decimals >= 0) {
      text += FormatFixed(x, decimals);
      text += sep;
      return text;
    }
  }
  if (e < LowestExponent) {
    text = FormatFixed(0.0, d - 1);
    text += sep;
    return text;
  }
  if (e > HighestExponent) {
    text += form.Text;
    text += sep;
    return text;
  }
  if (plainBelowOne && e == -1) {
    text += FormatFixed(x, d - 1);
    text += sep;
    return text;
  }
  const int r = e - 3 * FloorDiv(e, 3);
  text.append(form.Digits, 0, r + 1);
  if (d - r - 1 > 0) {
    text += '.';
    text.append(form.Digits, r + 1, d - r - 1);
  }
  text += sep;
  text += MetricPrefix(e);
  return text;
}

std::string FormatEngSigned(int digits, bool showPlus, bool underscore, double x) {
  return FormatEngValue(digits, true, true, showPlus ? 0 : 2, underscore ? 1 : 2, x);
}

std::string FormatEngPadded(int digits, bool padPositive, bool usePrefix, bool underscore,
                            double x) {
  return FormatEngValue(digits, usePrefix, false, padPositive ? 1 : 2, underscore ? 1 : 2, x);
}

TPrefixParts FormatPrefixParts(bool showPlus, bool usePrefix, double x) {
  TPrefixParts parts;
  if (!std::isfinite(x)) {
    parts.Text = NonFiniteText(x);
    return parts;
  }
  if (x < 0) {
    parts.Text = "-";
    x = -x;
  } else if (showPlus) {
    parts.Text = "+";
  }
  if (x < 1e-18) {
    if (showPlus) parts.Text += "0";
    else parts.Text = "0";
    return parts;
  }
  if (!usePrefix) {
    parts.Text += FormatGeneral(x, 11);
    return parts;
  }
  int k = 0;
  while (x < 1) { x *= 1000; k -= 3; }
  while (x >= 1000) { x *= 0.001; k += 3; }
  parts.Text += FormatGeneral(x, 11);
  // Beyond 10^20 the mantissa stands alone, without a prefix.
  if (k <= HighestExponent) parts.Prefix = MetricPrefix(k);
  return parts;
}

std::string FormatWithPrefix(bool showPlus, bool underscore, bool usePrefix, double x) {
  TPrefixParts parts = FormatPrefixParts(showPlus, usePrefix, x);
  if (underscore) parts.Text += '_';
  parts.Text += parts.Prefix;
  return parts.Text;
}

void AppendWord(std::string& text, std::string_view word) {
  if (!text.empty()) text += ' ';
  text += word;
}

double NextSeriesValue(bool up, int series, double x) {
  if (x == 0.0) return 1e-17;
  if (!std::isfinite(x) || series < 0 || series > 3) return x;
  double sign = 1;
  if (x < 0) {
    sign = -1;
    x = -x;
    up = !up;
  }
  const double scale = PowerOfTen(DecadeOf(x) - 2);
  const int n = SaturatingRound<int>(x / scale);  // 100..1000
  const TSeries& list = SeriesTable[series];
  // Every list has an entry below 100 and one at or above 1000, so the neighbours looked
  // at below exist; the index guards only keep odd inputs inside the list.
  double result = n;
  for (int i = 0; i < list.Count; ++i) {
    const int entry = list.Entries[i];
    if (entry == n) {
      const int j = up ? i + 1 : i - 1;
      if (j >= 0 && j < list.Count) result = list.Entries[j];
      break;
    }
    if (entry > n) {
      const int j = up ? i : i - 1;
      if (j >= 0) result = list.Entries[j];
      break;
    }
  }
  return result * scale * sign;
}

void IncrementValue(double& value, int rate, int kind, bool doubleMinStep) {
  if (kind == 3) {
    value += rate;
    return;
  }
  // No step, or no value to step from: a zero step would divide by zero below.
  if (rate == 0 || !std::isfinite(value)) return;
  double minStep = kind == 4 ? 1e-12 : 1.0;
  if (doubleMinStep) minStep *= 2;
  // Values from 10^(k+1.5) up to 10^(k+2.5) share the base 10^k, so a step changes the
  // second or third significant digit.
  const double base =
      value != 0.0 ? PowerOfTen(std::floor(std::log10(std::fabs(value)) - 1.5)) : 0.0;
  if (base < minStep) {
    StepToGrid(value, rate * minStep);
  } else if (rate > -10 && rate < 10) {
    StepToGrid(value, rate * base);
  } else {
    value = NextSeriesValue(rate > 0, 2, value);
  }
}

void IncrementBySpanStep(double& value, int rate, double span) {
  // The step comes from the span's decade: a span that is not positive has none.
  if (rate == 0 || !std::isfinite(value) || !std::isfinite(span) || !(span > 0)) return;
  StepToGrid(value, SnapToLadder(span * 0.001, {{6.5, 10}, {2.6, 5}, {1.3, 2}}) * rate);
}

void IncrementPointCount(double& value, int rate) {
  if (rate == 0 || !std::isfinite(value)) return;
  const bool up = rate > 0;
  const std::int64_t old = SaturatingCast<std::int64_t>(std::floor(value));
  std::int64_t next = SaturatingCast<std::int64_t>(std::floor(NextSeriesValue(up, 2, value)));
  // A small count may not move at all in whole points: take one more step then.
  const double change = std::fabs(static_cast<double>(old) - static_cast<double>(next));
  if (old <= 0 || change < 0.1 * static_cast<double>(old)) {
    next = SaturatingCast<std::int64_t>(
        std::floor(NextSeriesValue(up, 2, static_cast<double>(next))));
  }
  next |= 1;
  if (next == old && !(up && next == std::numeric_limits<std::int64_t>::max())) {
    next += up ? 1 : -1;
  }
  value = static_cast<double>(next);
}

bool IntersectRange(double& lo, double& hi, double min, double max) {
  if (lo < min) lo = min;
  if (hi > max) hi = max;
  return lo <= hi;
}
