// Reply texts and definite-length blocks.

#include "bridge/ScpiReplies.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "bridge/BusText.h"
#include "core/Types.h"
#include "remote/Variant.h"

namespace {

// The double nearest to which a single rounds to infinity: the largest single plus half its
// last unit, 2^128 - 2^103.
constexpr double SingleOverflow = 340282356779733661637539395458142568448.0;

// The cast at the end only sees magnitudes a single can hold; larger ones are settled by hand,
// because converting them directly is not defined by the language. From the largest single up to
// SingleOverflow the result stays the largest single, so 3.4028235E38 does not become infinite;
// from SingleOverflow on, the tie included, it is an infinity with the sign of the value.
float ToSingle(double value) {
  if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
  const double magnitude = std::fabs(value);
  if (magnitude > static_cast<double>(std::numeric_limits<float>::max())) {
    const float big = magnitude >= SingleOverflow ? std::numeric_limits<float>::infinity()
                                                  : std::numeric_limits<float>::max();
    return value < 0 ? -big : big;
  }
  return static_cast<float>(value);
}

template <class T>
std::uint8_t* WriteBytes(std::uint8_t* out, T bits, bool leastSignificantFirst) {
  constexpr int size = sizeof(T);
  for (int i = 0; i < size; ++i) {
    // The order comes from shifts, so it does not depend on the byte order of the host. For four
    // bytes the shifts run 0, 8, 16, 24 with the least significant byte first, else 24, 16, 8, 0.
    const int shift = 8 * (leastSignificantFirst ? i : size - 1 - i);
    *out++ = static_cast<std::uint8_t>(bits >> shift);
  }
  return out;
}

}  // namespace

char* WriteScpiReal(char* out, double value) {
  // Non-finite values must be replaced first: to_chars would write "nan" or "inf", which have no
  // "e", and the copying below counts on finding one.
  if (std::isnan(value)) value = 9.91e37;
  else if (std::isinf(value)) value = value > 0 ? 9.9e37 : -9.9e37;
  // to_chars writes "d.dddddddddE" with at least two exponent digits; the sign of the
  // number and a third exponent digit are ours.
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, 9);
  const char* p = text;
  // to_chars writes no terminating NUL, so this end is the only bound of the text.
  const char* end = result.ptr;
  if (*p == '-') {
    *out++ = '-';
    ++p;
  } else {
    *out++ = '+';
  }
  while (p != end && *p != 'e') *out++ = *p++;
  *out++ = 'E';
  ++p;  // "e"
  *out++ = *p++;  // exponent sign
  const std::size_t digits = static_cast<std::size_t>(end - p);
  // Pads the exponent to three digits: 2.5E9 arrives as "e+09" and leaves as "E+009", while 1E100
  // already has three digits and gets no zero. This keeps every text at exactly ScpiRealTextSize
  // characters, on which the buffer sizes of the callers rest.
  for (std::size_t i = digits; i < 3; ++i) *out++ = '0';
  while (p != end) *out++ = *p++;
  return out;
}

std::string FormatScpiReal(double value) {
  // Exactly the size of one text, with no room for a NUL; the string is built from the two
  // pointers instead.
  char text[ScpiRealTextSize];
  return std::string(text, WriteScpiReal(text, value));
}

std::string FormatScpiInteger(std::int32_t value) {
  // The longest text, "-2147483648", has 11 characters, so the conversion cannot run out of room.
  char text[16];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

std::string FormatScpiUnsigned(std::uint32_t value) {
  char text[16];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

std::string FormatScpiBoolean(bool value) { return value ? "1" : "0"; }

void FormatRealValues(std::span<const double> values, std::string& out) {
  if (values.empty()) return;
  const std::size_t start = out.size();
  // Makes room for every text plus one comma each, so the pointer stays valid while writing. That
  // is one character too many, as the first value has no comma: three values reserve 54 and use
  // 53, and the last resize cuts the rest.
  out.resize(start + values.size() * (ScpiRealTextSize + 1));
  char* p = out.data() + start;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i != 0) *p++ = ',';
    p = WriteScpiReal(p, values[i]);
  }
  out.resize(static_cast<std::size_t>(p - out.data()));
}

void FormatIntegerValues(std::span<const double> values, std::string& out) {
  char text[16];
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i != 0) out += ',';
    out.append(text, std::to_chars(text, text + sizeof text, SaturatingCast<std::int32_t>(values[i])).ptr);
  }
}

std::size_t BuildBinaryBlockOfValues(std::span<const double> values, std::span<std::uint8_t> out, bool real64,
                                     bool leastSignificantFirst) {
  const std::size_t size = real64 ? 8 : 4;
  // Comparing the count rather than the byte size keeps the multiplication below from overflowing.
  // With doubles 12,499,999 values still pass (99,999,992 bytes) and 12,500,000 do not, so the
  // size always fits eight digits.
  if (values.empty() || values.size() >= ScpiMaxBlockData / size) return 0;
  const std::size_t data = values.size() * size;
  const bool wide = data >= 1000000;
  // "#", the digit that tells the number of size digits, then the six or eight digits themselves.
  const std::size_t header = wide ? 10 : 8;
  // Checked before the first byte is written, so a refused block leaves the buffer untouched.
  if (header + data > out.size()) return 0;

  std::uint8_t* p = out.data();
  *p++ = '#';
  *p++ = wide ? '8' : '6';
  std::size_t rest = data;
  // Fills the size digits from the last to the first, with leading zeros. `p` already stands
  // behind the two leading characters, hence the index i - 2. For 201 doubles the data size is
  // 1608 and the header reads "#6001608".
  for (std::size_t i = header; i-- > 2;) {
    p[i - 2] = static_cast<std::uint8_t>('0' + rest % 10);
    rest /= 10;
  }
  p += header - 2;
  for (double value : values) {
    if (real64)
      p = WriteBytes(p, std::bit_cast<std::uint64_t>(value), leastSignificantFirst);
    else
      p = WriteBytes(p, std::bit_cast<std::uint32_t>(ToSingle(value)), leastSignificantFirst);
  }
  return header + data;
}

int FormatRealList(const Variant& values, std::string& out) {
  if (values.kind() != Variant::Kind::DoubleArray) return ScpiExecutionError;
  FormatRealValues(values.asDoubles(), out);
  return 0;
}

int FormatIntegerList(const Variant& values, std::string& out) {
  if (values.kind() != Variant::Kind::DoubleArray) return ScpiExecutionError;
  FormatIntegerValues(values.asDoubles(), out);
  return 0;
}

int FormatStringList(const Variant& values, std::string& out) {
  if (!values.isArray()) return ScpiExecutionError;
  for (std::size_t i = 0; i < values.arraySize(); ++i) {
    if (i != 0) out += ',';
    out += TextFromBstr(VariantToText(values.element(i)));
  }
  return 0;
}

std::string TextOrEmptyMark(std::string text) { return text.empty() ? std::string("\"\"") : text; }

int BuildBinaryBlock(const Variant& values, std::span<std::uint8_t> out, bool real64, bool leastSignificantFirst,
                     std::size_t& written) {
  written = 0;
  if (values.kind() != Variant::Kind::DoubleArray) return ScpiExecutionError;
  // A block that is refused here still returns 0 as the code; the caller has to look at `written`
  // to know whether there is anything to send.
  written = BuildBinaryBlockOfValues(values.asDoubles(), out, real64, leastSignificantFirst);
  return 0;
}
