#include "core/FloatText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>

namespace {

constexpr int MaxDecimals = 100;

int ClampDecimals(int decimals) {
  return decimals < 0 ? 0 : (decimals > MaxDecimals ? MaxDecimals : decimals);
}

std::string ToChars(double x, std::chars_format fmt, int precision) {
  char buffer[512];
  auto res = std::to_chars(buffer, buffer + sizeof buffer, x, fmt, precision);
  if (res.ec != std::errc()) return std::string(NonFiniteText(x).empty() ? "0" : NonFiniteText(x));
  return std::string(buffer, res.ptr);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the number grammar at the start of `s`: [sign] (digits [sep digits*] | sep digits)
// [(e|E) [sign] digits]. `separators` lists the accepted decimal separators.
std::size_t MatchNumber(std::string_view s, std::string_view separators) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t intDigits = 0;
  while (i < s.size() && IsDigit(s[i])) { ++i; ++intDigits; }
  std::size_t fracDigits = 0;
  if (i < s.size() && separators.find(s[i]) != std::string_view::npos) {
    std::size_t j = i + 1;
    while (j < s.size() && IsDigit(s[j])) { ++j; ++fracDigits; }
    if (intDigits + fracDigits > 0) i = j;
  }
  if (intDigits + fracDigits == 0) return 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    std::size_t expDigits = 0;
    while (j < s.size() && IsDigit(s[j])) { ++j; ++expDigits; }
    if (expDigits > 0) i = j;
  }
  return i;
}

// Whether a number text of the grammar above ("." as separator) whose value is beyond a
// double is too small rather than too large: the decade of its first significant digit
// plus its exponent is negative. Only the sign matters, so the exponent saturates.
bool IsTooSmall(std::string_view s) {
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  const std::string_view mantissa = s.substr(0, s.find_first_of("eE"));
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  const std::size_t first = std::min(mantissa.find_first_of("123456789"), mantissa.size());
  long long decade = 0;
  if (first < point) decade = static_cast<long long>(point - first) - 1;
  else if (first < mantissa.size()) decade = -static_cast<long long>(first - point);
  else return true;  // all zeros: nothing to overflow
  long long exponent = 0;
  if (mantissa.size() < s.size()) {
    std::string_view digits = s.substr(mantissa.size() + 1);
    const bool negative = digits[0] == '-';
    if (digits[0] == '+' || digits[0] == '-') digits.remove_prefix(1);
    for (char c : digits) exponent = std::min(exponent * 10 + (c - '0'), 1000000000000LL);
    if (negative) exponent = -exponent;
  }
  return decade + exponent < 0;
}

// Converts text already known to match the grammar with "." as separator.
bool ConvertMatched(std::string_view s, double& out) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);  // from_chars takes no plus sign
  double value = 0.0;
  auto res = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
  if (res.ec == std::errc::result_out_of_range) {
    // Underflow reads as zero the way strtod does; overflow is not a number.
    if (!IsTooSmall(s)) return false;
    value = (s[0] == '-') ? -0.0 : 0.0;
  } else if (res.ec != std::errc() || res.ptr != s.data() + s.size()) {
    return false;
  }
  out = value;
  return true;
}

}  // namespace

std::string_view NonFiniteText(double x) {
  if (std::isnan(x)) return "NAN";
  if (std::isinf(x)) return x > 0 ? "INF" : "-INF";
  return {};
}

std::string FormatFixed(double x, int decimals) {
  if (!std::isfinite(x)) return std::string(NonFiniteText(x));
  return ToChars(x, std::chars_format::fixed, ClampDecimals(decimals));
}

std::string FormatExponent(double x, int decimals) {
  std::string s;
  AppendExponent(s, x, decimals);
  return s;
}

namespace {

// Exact powers of ten: every one up to 10^22 is a double.
constexpr double ScalePowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int MaxFastDecimals = 9;

// x times 10^k with one rounding: 10^|k| is exact up to 10^22.
bool ScaleByPowerOfTen(double x, int k, double& out) {
  if (k < -22 || k > 22) return false;
  out = k >= 0 ? x * ScalePowers[k] : x / ScalePowers[-k];
  return true;
}

// Exponent notation with up to nine decimals without the general conversion, for the
// values files are full of. |x| scaled by one exact power of ten to a (decimals + 1)-digit
// integer part is within half an ulp (below 1e-6) of the exact product, so rounding it to
// the nearest integer gives the correctly rounded digits unless the fraction lies near
// one half; then, and outside the exact powers' range, null: the general conversion
// decides.
char* WritePlainExponent(char* out, double x, int decimals) {
  if (x == 0 || decimals > MaxFastDecimals) return nullptr;
  const double magnitude = std::fabs(x);
  // The binary exponent of a normal x from its bits (a subnormal reads as the smallest,
  // so its decade comes out too high and the digits too few: the general conversion).
  std::uint64_t bits = 0;
  std::memcpy(&bits, &magnitude, sizeof bits);
  const int binary = static_cast<int>(bits >> 52) - 1022;
  // The decade of x or the one below it: floor((binary - 1) log10 2), exact in integers
  // for every exponent a double has.
  int decade = ((binary - 1) * 315653) >> 20;
  std::uint64_t digits = 0;
  const auto low = static_cast<std::uint64_t>(ScalePowers[decimals]);
  for (int attempt = 0;; ++attempt) {
    double scaled = 0;
    if (attempt == 2 || !ScaleByPowerOfTen(magnitude, decimals - decade, scaled)) return nullptr;
    // At most eleven digits here (the decade may be one low), so the truncation is the
    // floor and fits.
    if (!(scaled < 1e15)) return nullptr;
    const auto whole = static_cast<std::uint64_t>(scaled);
    const double fraction = scaled - static_cast<double>(whole);
    if (std::fabs(fraction - 0.5) < 1e-5) return nullptr;
    digits = whole + (fraction > 0.5 ? 1 : 0);
    if (digits < low) return nullptr;
    if (digits <= 10 * low) break;
    ++decade;  // the decade above: scale again
  }
  if (digits == 10 * low) {  // rounded up into the next decade: 9.99...96 is 1.00...0E+1
    digits = low;
    ++decade;
  }
  char* c = out;
  if (x < 0) *c++ = '-';
  static constexpr char pairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  // The (decimals + 1) digits right-aligned in ten places, made as two independent
  // five-digit halves (a pair, a pair and one digit each), so no division waits for another.
  char text[10];
  const auto putHalf = [&](char* at, std::uint32_t v) {
    const std::uint32_t top = v / 10000, rest = v % 10000;
    at[0] = static_cast<char>('0' + top);
    std::memcpy(at + 1, pairs + 2 * (rest / 100), 2);
    std::memcpy(at + 3, pairs + 2 * (rest % 100), 2);
  };
  putHalf(text, static_cast<std::uint32_t>(digits / 100000));
  putHalf(text + 5, static_cast<std::uint32_t>(digits % 100000));
  const char* first = text + (MaxFastDecimals - decimals);
  *c++ = first[0];
  if (decimals > 0) {
    *c++ = '.';
    std::memcpy(c, first + 1, static_cast<std::size_t>(decimals));
    c += decimals;
  }
  *c++ = 'E';
  *c++ = decade < 0 ? '-' : '+';
  // Two digits: the exact powers keep the decade within +-31.
  const int e = decade < 0 ? -decade : decade;
  std::memcpy(c, pairs + 2 * e, 2);
  return c + 2;
}

}  // namespace

char* WriteExponent(char* out, double x, int decimals) {
  if (!std::isfinite(x)) {
    const std::string_view text = NonFiniteText(x);
    return std::copy(text.begin(), text.end(), out);
  }
  decimals = ClampDecimals(decimals);
  if (char* end = WritePlainExponent(out, x, decimals)) return end;
  const auto res = std::to_chars(out, out + ExponentRoom, x, std::chars_format::scientific, decimals);
  if (res.ec != std::errc()) {
    *out = '0';  // cannot happen for a finite value in this room; as ToChars does
    return out + 1;
  }
  for (char* c = out; c != res.ptr; ++c)
    if (*c == 'e') *c = 'E';
  return res.ptr;
}

void AppendExponent(std::string& out, double x, int decimals) {
  char buffer[ExponentRoom];
  out.append(buffer, WriteExponent(buffer, x, decimals));
}

std::string FormatGeneral(double x, int significant) {
  if (!std::isfinite(x)) return std::string(NonFiniteText(x));
  if (significant < 1) significant = 1;
  std::string s = ToChars(x, std::chars_format::general, ClampDecimals(significant));
  for (char& c : s)
    if (c == 'e') c = 'E';
  return s;
}

std::string FormatShortest(double x) {
  if (!std::isfinite(x)) return std::string(NonFiniteText(x));
  char buffer[64];
  auto res = std::to_chars(buffer, buffer + sizeof buffer, x);
  std::string s(buffer, res.ptr);
  for (char& c : s)
    if (c == 'e') c = 'E';
  return s;
}

bool TryParseFloat(std::string_view text, double& out) {
  const std::size_t n = MatchNumber(text, ".,");
  if (n == 0 || n != text.size()) return false;
  std::string normal(text);
  for (char& c : normal)
    if (c == ',') c = '.';
  return ConvertMatched(normal, out);
}

namespace {

// The number grammar of MatchNumber ("." as separator) read in one pass, for the numbers
// data files are made of: at most 19 digits whose value is below 2^53, and a decimal
// exponent within +-22. Such a value is one exact integer times or over one exact power of
// ten, so a single rounded operation gives the correctly rounded double that from_chars
// gives. Returns the length taken, 0 when no number starts there, or npos when the text is
// a number outside those bounds (the general conversion then reads it).
std::size_t ReadPlainNumber(std::string_view s, double& out) {
  constexpr std::size_t other = std::string_view::npos;
  std::size_t i = 0;
  const std::size_t n = s.size();
  const bool negative = n > 0 && s[0] == '-';
  if (n > 0 && (s[0] == '+' || s[0] == '-')) ++i;
  std::uint64_t mantissa = 0;
  int digits = 0;
  while (i < n && IsDigit(s[i])) {
    mantissa = mantissa * 10 + static_cast<std::uint64_t>(s[i] - '0');
    ++digits;
    ++i;
  }
  int fraction = 0;
  if (i < n && s[i] == '.') {
    std::size_t j = i + 1;
    while (j < n && IsDigit(s[j])) {
      mantissa = mantissa * 10 + static_cast<std::uint64_t>(s[j] - '0');
      ++fraction;
      ++j;
    }
    if (digits + fraction > 0) i = j;
  }
  if (digits + fraction == 0) return 0;
  if (digits + fraction > 19) return other;  // the mantissa could have wrapped
  int exponent = 0;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t j = i + 1;
    const bool negativeExponent = j < n && s[j] == '-';
    if (j < n && (s[j] == '+' || s[j] == '-')) ++j;
    const std::size_t first = j;
    while (j < n && IsDigit(s[j])) {
      if (j - first >= 4) return other;
      exponent = exponent * 10 + (s[j] - '0');
      ++j;
    }
    if (j > first) {
      i = j;
      if (negativeExponent) exponent = -exponent;
    } else {
      exponent = 0;
    }
  }
  exponent -= fraction;
  if (mantissa > (std::uint64_t{1} << 53) || exponent < -22 || exponent > 22) return other;
  double value = static_cast<double>(mantissa);
  value = exponent < 0 ? value / ScalePowers[-exponent] : value * ScalePowers[exponent];
  out = negative ? -value : value;
  return i;
}

}  // namespace

std::size_t ScanFloatPrefix(std::string_view text, double& out) {
  const std::size_t plain = ReadPlainNumber(text, out);
  if (plain != std::string_view::npos) return plain;
  const std::size_t n = MatchNumber(text, ".");
  if (n == 0) return 0;
  double value = 0.0;
  // A number beyond the range of a double is not a number here: a list ends before it
  // instead of carrying an infinity into the data.
  if (!ConvertMatched(text.substr(0, n), value)) return 0;
  out = value;
  return n;
}

std::string_view TrimBlanks(std::string_view text) {
  auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}
