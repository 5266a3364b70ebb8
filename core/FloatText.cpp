#include "core/FloatText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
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

void AppendExponent(std::string& out, double x, int decimals) {
  if (!std::isfinite(x)) {
    out += NonFiniteText(x);
    return;
  }
  char buffer[512];
  const auto res = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific,
                                 ClampDecimals(decimals));
  if (res.ec != std::errc()) {
    out += "0";  // cannot happen for a finite value in this buffer; as ToChars does
    return;
  }
  for (char* c = buffer; c != res.ptr; ++c)
    if (*c == 'e') *c = 'E';
  out.append(buffer, res.ptr);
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

std::size_t ScanFloatPrefix(std::string_view text, double& out) {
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
