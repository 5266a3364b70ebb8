#include "core/TextCodec.h"

#include <iconv.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace {

constexpr std::string_view ReplacementChar = "\xEF\xBF\xBD";
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// Length of the well-formed UTF-8 sequence at the start of `s`, 0 when malformed.
std::size_t Utf8SequenceLength(std::string_view s) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = b(0);
  if (lead < 0x80) return 1;
  std::size_t n = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) n = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;  // nothing beyond U+10FFFF
  } else {
    return 0;
  }
  if (s.size() < n) return 0;
  if (b(1) < lo || b(1) > hi) return 0;
  for (std::size_t i = 2; i < n; ++i)
    if (b(i) < 0x80 || b(i) > 0xBF) return 0;
  return n;
}

}  // namespace

// Replaces every malformed byte by U+FFFD.
std::string RepairUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  while (!s.empty()) {
    const std::size_t n = Utf8SequenceLength(s);
    if (n == 0) {
      out += ReplacementChar;
      s.remove_prefix(1);
    } else {
      out.append(s.substr(0, n));
      s.remove_prefix(n);
    }
  }
  return out;
}

namespace {

// The code page's 128 upper bytes as UTF-8 (U+FFFD for the one it leaves undefined), and
// back by code point, both taken from the system's converter once: a table walk then
// costs a few cycles a character where a converter opened per text cost microseconds a
// line.
struct TCp1251Tables {
  std::array<std::string, 128> Upper;     // byte 0x80 + i
  std::array<std::uint8_t, 0x10000> Back{};  // code point -> byte; 0 when the code page lacks it

  TCp1251Tables() {
    iconv_t handle = iconv_open("UTF-8", "CP1251");
    if (handle == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv cannot convert from CP1251");
    for (int i = 0; i < 128; ++i) {
      char in = static_cast<char>(0x80 + i);
      char out[8];
      char* src = &in;
      char* dst = out;
      std::size_t srcLeft = 1, dstLeft = sizeof out;
      const std::size_t rc = iconv(handle, &src, &srcLeft, &dst, &dstLeft);
      iconv(handle, nullptr, nullptr, nullptr, nullptr);
      if (rc == static_cast<std::size_t>(-1) || dst == out) {
        Upper[static_cast<std::size_t>(i)] = ReplacementChar;
        continue;
      }
      Upper[static_cast<std::size_t>(i)].assign(out, static_cast<std::size_t>(dst - out));
      const std::uint32_t code = CodePointOf(Upper[static_cast<std::size_t>(i)]);
      if (code < Back.size()) Back[code] = static_cast<std::uint8_t>(0x80 + i);
    }
    iconv_close(handle);
  }

  // The code point of one well-formed sequence.
  static std::uint32_t CodePointOf(std::string_view s) {
    const auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s[i])); };
    switch (s.size()) {
      case 1: return b(0);
      case 2: return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
      case 3: return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
      default: return (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
    }
  }
};

const TCp1251Tables& Cp1251() {
  static const TCp1251Tables tables;
  return tables;
}

}  // namespace

std::size_t AsciiPrefixLength(std::string_view bytes) {
  // Eight bytes a step: files are mostly ASCII.
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes.data() + i, sizeof word);
    if (word & 0x8080808080808080ULL) break;
  }
  while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
  return i;
}

namespace {
bool IsAscii(std::string_view bytes) { return AsciiPrefixLength(bytes) == bytes.size(); }
}  // namespace

bool IsValidUtf8(std::string_view bytes) {
  while (!bytes.empty()) {
    bytes.remove_prefix(AsciiPrefixLength(bytes));
    if (bytes.empty()) break;
    const std::size_t n = Utf8SequenceLength(bytes);
    if (n == 0) return false;
    bytes.remove_prefix(n);
  }
  return true;
}

std::string Cp1251ToUtf8(std::string_view bytes) {
  std::string out;
  AppendCp1251AsUtf8(out, bytes);
  return out;
}

void AppendCp1251AsUtf8(std::string& out, std::string_view bytes) {
  if (IsAscii(bytes)) {
    out.append(bytes);
    return;
  }
  const TCp1251Tables& tables = Cp1251();
  out.reserve(out.size() + bytes.size() * 2);
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) out += c;
    else out += tables.Upper[byte - 0x80];
  }
}

std::string Utf8ToCp1251(std::string_view text) {
  std::string out;
  AppendUtf8AsCp1251(out, text);
  return out;
}

// A character the code page lacks becomes one "?", a malformed byte one "?" each.
void AppendUtf8AsCp1251(std::string& out, std::string_view text) {
  if (IsAscii(text)) {
    out.append(text);
    return;
  }
  const TCp1251Tables& tables = Cp1251();
  out.reserve(out.size() + text.size());
  while (!text.empty()) {
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) {
      out += text[0];
      text.remove_prefix(1);
      continue;
    }
    const std::size_t n = Utf8SequenceLength(text);
    if (n == 0) {
      out += '?';
      text.remove_prefix(1);
      continue;
    }
    const std::uint32_t code = TCp1251Tables::CodePointOf(text.substr(0, n));
    const std::uint8_t byte = code < tables.Back.size() ? tables.Back[code] : 0;
    out += byte != 0 ? static_cast<char>(byte) : '?';
    text.remove_prefix(n);
  }
}

std::string DecodeFileText(std::string_view bytes) {
  if (bytes.substr(0, ByteOrderMark.size()) == ByteOrderMark) return RepairUtf8(bytes.substr(ByteOrderMark.size()));
  if (IsAscii(bytes)) return std::string(bytes);
  if (IsValidUtf8(bytes)) return std::string(bytes);
  return Cp1251ToUtf8(bytes);
}
