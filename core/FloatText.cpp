#include "core/FloatText.h"

#include <algorithm>
#include <array>
#include <bit>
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

// The exponent texts "E-40" .. "E+40", indexed by the exponent plus the bias.
constexpr int ExponentBias = 40;
constexpr auto ExponentTexts = [] {
  std::array<std::array<char, 4>, 2 * ExponentBias + 1> texts{};
  for (int d = -ExponentBias; d <= ExponentBias; ++d) {
    const int e = d < 0 ? -d : d;
    texts[d + ExponentBias] = {'E', d < 0 ? '-' : '+', static_cast<char>('0' + e / 10), static_cast<char>('0' + e % 10)};
  }
  return texts;
}();

// The eight decimal digits of v < 10^8 as eight characters in one integer, the first
// digit in the lowest byte (the order of memory on a little-endian machine). Each step
// splits every lane in two with a multiply by a reciprocal, all lanes at once, so no
// digit waits for a division and the text is stored in one go: composing it in memory a
// piece at a time and reading it back whole would stall the load on the pieces' stores.
std::uint64_t EightDigits(std::uint32_t v) {
  const std::uint32_t high = v / 10000;
  // Two lanes of 32 bits: the first four digits and the last four.
  std::uint64_t x = high | (std::uint64_t{v - high * 10000} << 32);
  // Each lane below 10^4 over 100: the reciprocal 10486 / 2^20 is exact for these, and a
  // lane's product stays below 2^27, clear of the next lane.
  const std::uint64_t hundreds = ((x * 10486) >> 20) & 0x0000007F0000007FULL;
  x = hundreds | ((x - hundreds * 100) << 16);  // four lanes of 16 bits, each below 100
  // Each lane over 10: 103 / 2^10 is exact below 180, the product below 2^14.
  const std::uint64_t tens = ((x * 103) >> 10) & 0x000F000F000F000FULL;
  x = tens | ((x - tens * 10) << 8);  // eight lanes of 8 bits, one digit each
  static_assert(std::endian::native == std::endian::little);
  return x | 0x3030303030303030ULL;
}

// Exponent notation with up to nine decimals without the general conversion, for the
// values files are full of. |x| scaled by one exact power of ten to an integer part of
// (decimals + 1) or one more digits is within half an ulp (below 1e-5) of the exact
// product, so rounding it to the nearest integer, after dropping the extra digit, gives
// the correctly rounded digits unless the fraction lies near one half; then, and outside
// the exact powers' range, null: the general conversion decides. `out` has room for
// ExponentRoom characters, so whole words are stored past the text's end.
// Zero, subnormals, infinities and NaN need no test of their own: their exponent bits put
// them far outside the exact powers' range.
char* WritePlainExponent(char* out, double x, int decimals) {
  const double magnitude = std::fabs(x);
  // The binary exponent of a normal x from its bits.
  std::uint64_t bits = 0;
  std::memcpy(&bits, &magnitude, sizeof bits);
  const int binary = static_cast<int>(bits >> 52) - 1022;
  // The decade of x or the one below it: floor((binary - 1) log10 2), exact in integers
  // for every exponent a double has.
  int decade = ((binary - 1) * 315653) >> 20;
  const int power = decimals - decade;
  if (power < -22 || power > 22) return nullptr;
  // One of the two powers is 1, so this is one rounding; without a branch on the sign of
  // the power, which data columns vary.
  const double scaled = magnitude * ScalePowers[std::max(power, 0)] / ScalePowers[std::max(-power, 0)];
  // At most eleven digits (the decade may be one low), so the truncation is the floor and
  // fits, and the fraction is exact.
  if (!(scaled < 1e15)) return nullptr;
  // Through a signed integer: the unsigned conversion costs a branch on x86-64.
  auto whole = static_cast<std::uint64_t>(static_cast<std::int64_t>(scaled));
  double fraction = scaled - static_cast<double>(static_cast<std::int64_t>(whole));
  static constexpr std::uint64_t Lows[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
  static_assert(std::size(Lows) == MaxFastDecimals + 1);
  const std::uint64_t low = Lows[decimals];
  if (whole >= 10 * low) {
    // The decade was one low: the last digit joins the fraction. The error of `scaled`
    // shrinks tenfold with it.
    const std::uint64_t last = whole % 10;
    whole /= 10;
    fraction = (static_cast<double>(last) + fraction) * 0.1;
    ++decade;
  }
  if (whole < low || std::fabs(fraction - 0.5) < 1e-5) return nullptr;
  std::uint64_t digits = whole + (fraction > 0.5 ? 1 : 0);
  if (digits == 10 * low) {  // rounded up into the next decade: 9.99...96 is 1.00...0E+1
    digits = low;
    ++decade;
  }
  // The minus, stored always and kept only for a negative x: signs in data are a coin toss
  // to a branch predictor.
  char* c = out;
  *c = '-';
  c += x < 0 ? 1 : 0;
  // The first digit, then the other decimals from eight (or nine) digits made at once.
  std::uint64_t rest = 0;
  std::uint32_t nine = 0;
  if (decimals == MaxFastDecimals) {
    const std::uint64_t head = digits / 1000000000;
    *c = static_cast<char>('0' + head);
    const auto tail = static_cast<std::uint32_t>(digits - head * 1000000000);
    rest = tail / 10;
    nine = '0' + tail % 10;
  } else {
    static constexpr std::uint32_t Widen[] = {100000000, 10000000, 1000000, 100000, 10000, 1000, 100, 10, 1};
    const auto all = static_cast<std::uint32_t>(digits) * Widen[decimals];  // 9 digits
    const std::uint32_t head = all / 100000000;
    *c = static_cast<char>('0' + head);
    rest = all - head * 100000000;
  }
  c[1] = '.';
  const std::uint64_t text = EightDigits(static_cast<std::uint32_t>(rest));
  std::memcpy(c + 2, &text, sizeof text);
  c[10] = static_cast<char>(nine);  // the ninth decimal, when there is one
  c += decimals > 0 ? 2 + decimals : 1;
  // "E", the sign and two digits in one store: the exact powers keep the decade within
  // -22 .. 33.
  std::memcpy(c, ExponentTexts[decade + ExponentBias].data(), 4);
  return c + 4;
}

}  // namespace

char* WriteExponent(char* out, double x, int decimals) {
  if (decimals >= 0 && decimals <= MaxFastDecimals)
    if (char* end = WritePlainExponent(out, x, decimals)) return end;
  if (!std::isfinite(x)) {
    const std::string_view text = NonFiniteText(x);
    return std::copy(text.begin(), text.end(), out);
  }
  decimals = ClampDecimals(decimals);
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
  char buffer[GeneralRoom];
  return std::string(buffer, WriteGeneral(buffer, x, significant));
}

char* WriteGeneral(char* out, double x, int significant) {
  if (significant >= 1 && significant <= MaxFastDecimals + 1) {
    // The digits of the exponent form, then placed as "%G" places them.
    char e[ExponentRoom];
    if (const char* end = WritePlainExponent(e, x, significant - 1)) {
      const bool negative = e[0] == '-';
      const char* p = e + (negative ? 1 : 0);
      char digits[MaxFastDecimals + 1];
      int count = 0;
      digits[count++] = p[0];
      for (const char* d = p + 2; d < end - 4; ++d) digits[count++] = *d;
      // "E", its sign and two digits.
      const int exponent = (end[-2] - '0') * 10 + (end[-1] - '0');
      const int decade = end[-3] == '-' ? -exponent : exponent;
      while (count > 1 && digits[count - 1] == '0') --count;
      char* c = out;
      if (negative) *c++ = '-';
      if (decade >= -4 && decade < significant) {
        if (decade < 0) {
          *c++ = '0';
          *c++ = '.';
          for (int i = 0; i < -decade - 1; ++i) *c++ = '0';
          c = std::copy(digits, digits + count, c);
        } else {
          const int whole = decade + 1;
          for (int i = 0; i < whole; ++i) *c++ = i < count ? digits[i] : '0';
          if (count > whole) {
            *c++ = '.';
            c = std::copy(digits + whole, digits + count, c);
          }
        }
        return c;
      }
      *c++ = digits[0];
      if (count > 1) {
        *c++ = '.';
        c = std::copy(digits + 1, digits + count, c);
      }
      return std::copy(end - 4, end, c);
    }
  }
  if (!std::isfinite(x)) {
    const std::string_view text = NonFiniteText(x);
    return std::copy(text.begin(), text.end(), out);
  }
  if (significant < 1) significant = 1;
  const auto res = std::to_chars(out, out + GeneralRoom, x, std::chars_format::general, ClampDecimals(significant));
  if (res.ec != std::errc()) {
    *out = '0';
    return out + 1;
  }
  for (char* c = out; c != res.ptr; ++c)
    if (*c == 'e') *c = 'E';
  return res.ptr;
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

namespace {

// The value of eight digit characters loaded as one integer, the first in the lowest byte:
// neighbouring digits, then pairs, then quads combine in every lane at once.
std::uint32_t EightDigitsValue(std::uint64_t chunk) {
  chunk -= 0x3030303030303030ULL;
  chunk = chunk * 10 + (chunk >> 8);  // the even bytes hold the pairs, below 100
  constexpr std::uint64_t Pairs = 0x000000FF000000FFULL;
  chunk = ((chunk & Pairs) * (100 + (1000000ULL << 32)) + ((chunk >> 16) & Pairs) * (1 + (10000ULL << 32))) >> 32;
  return static_cast<std::uint32_t>(chunk);
}

// Whether all eight characters are digits: every byte's upper half is 3 and stays 3 when 6
// is added (a byte carrying into the next fails its own test).
bool AllDigits(std::uint64_t chunk) {
  constexpr std::uint64_t Upper = 0xF0F0F0F0F0F0F0F0ULL;
  return ((chunk & Upper) | (((chunk + 0x0606060606060606ULL) & Upper) >> 4)) == 0x3333333333333333ULL;
}

// Adds the run of digits from `at` to `mantissa` (wrapping when too long: the caller
// counts) and returns where the run ends. Eight at a time while the text has them.
[[gnu::always_inline]] inline const char* ReadDigits(const char* at, const char* end, std::uint64_t& mantissa) {
  static_assert(std::endian::native == std::endian::little);
  while (end - at >= 8) {
    std::uint64_t chunk = 0;
    std::memcpy(&chunk, at, sizeof chunk);
    if (!AllDigits(chunk)) break;
    mantissa = mantissa * 100000000 + EightDigitsValue(chunk);
    at += 8;
  }
  for (; at != end && IsDigit(*at); ++at) mantissa = mantissa * 10 + static_cast<std::uint64_t>(*at - '0');
  return at;
}

// The number grammar of MatchNumber ("." as separator) read in one pass, for the numbers
// data files are made of: at most 19 digits whose value is below 2^53, and a decimal
// exponent within +-22. Such a value is one exact integer times or over one exact power of
// ten, so a single rounded operation gives the correctly rounded double that from_chars
// gives. Returns the length taken, 0 when no number starts there, or npos when the text is
// a number outside those bounds (the general conversion then reads it).
std::size_t ReadPlainNumber(std::string_view s, double& out) {
  constexpr std::size_t other = std::string_view::npos;
  const char* const begin = s.data();
  const char* const end = begin + s.size();
  // Signs are taken without a branch: in data columns they are a coin toss to a predictor.
  const char sign = s.empty() ? '\0' : *begin;
  const bool negative = sign == '-';
  const char* at = begin + ((negative || sign == '+') ? 1 : 0);
  std::uint64_t mantissa = 0;
  const char* const intStart = at;
  at = ReadDigits(at, end, mantissa);
  const auto digits = static_cast<std::size_t>(at - intStart);
  std::size_t fraction = 0;
  if (at != end && *at == '.') {
    const char* const after = ReadDigits(at + 1, end, mantissa);
    fraction = static_cast<std::size_t>(after - (at + 1));
    if (digits + fraction > 0) at = after;
  }
  if (digits + fraction == 0) return 0;
  if (digits + fraction > 19) return other;  // the mantissa could have wrapped
  int exponent = 0;
  if (at != end && (*at == 'e' || *at == 'E')) {
    const char* e = at + 1;
    const char exponentSign = e != end ? *e : '\0';
    const bool negativeExponent = exponentSign == '-';
    e += (negativeExponent || exponentSign == '+') ? 1 : 0;
    const char* const first = e;
    for (; e != end && IsDigit(*e); ++e) {
      if (e - first >= 4) return other;
      exponent = exponent * 10 + (*e - '0');
    }
    if (e != first) {
      at = e;
      exponent = negativeExponent ? -exponent : exponent;
    } else {
      exponent = 0;
    }
  }
  exponent -= static_cast<int>(fraction);
  if (mantissa > (std::uint64_t{1} << 53) || exponent < -22 || exponent > 22) return other;
  // One of the two powers is 1: one rounding, and no branch on the exponent's sign.
  const double magnitude =
      static_cast<double>(mantissa) / ScalePowers[std::max(-exponent, 0)] * ScalePowers[std::max(exponent, 0)];
  out = std::bit_cast<double>(std::bit_cast<std::uint64_t>(magnitude) | (std::uint64_t{negative} << 63));
  return static_cast<std::size_t>(at - begin);
}

}  // namespace

bool TryParseFloat(std::string_view text, double& out) {
  // The usual text, a number with "." within the bounds of the one-pass reader, is read
  // where it lies; the reader gives the same double as the general conversion.
  double plain = 0.0;
  if (ReadPlainNumber(text, plain) == text.size() && !text.empty()) {
    out = plain;
    return true;
  }
  const std::size_t n = MatchNumber(text, ".,");
  if (n == 0 || n != text.size()) return false;
  std::string normal(text);
  for (char& c : normal)
    if (c == ',') c = '.';
  return ConvertMatched(normal, out);
}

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
