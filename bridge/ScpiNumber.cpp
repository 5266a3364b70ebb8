// Numbers of program messages: decimal with point and exponent, or "#B", "#Q", "#H" based,
// kept as written (mantissa and decimal exponent) without floating point.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bridge/ScpiParameters.h"
#include "bridge/ScpiNumberForm.h"

namespace {

enum class State { Start, Sign, Integer, Point, Fraction, Gap, ExponentMark, ExponentSign, Exponent, Based, Binary, Octal, Hexadecimal };

// Nineteen decimal digits always fit 64 bits; the digits after them are rounded in.
constexpr int KeptDigits = 19;

constexpr std::uint64_t Pow10(int n) {
  std::uint64_t p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// Mantissa digits as they arrive: leading zeros only move the point, the first 19
// significant digits are kept, and of the rest the first and whether any later one is
// non-zero decide the rounding.
struct MantissaDigits {
  std::uint64_t Value = 0;
  int Significant = 0;
  std::int64_t Shift = 0;  // the power of ten the kept digits stand at
  int RoundDigit = -1;
  bool Sticky = false;
  bool Any = false;

  void Add(int digit, bool fraction) {
    Any = true;
    if (Significant == KeptDigits) {
      if (RoundDigit < 0)
        RoundDigit = digit;
      else if (digit != 0)
        Sticky = true;
      if (!fraction) ++Shift;
      return;
    }
    if (fraction) --Shift;
    if (Value == 0 && digit == 0) return;
    Value = Value * 10 + static_cast<std::uint64_t>(digit);
    ++Significant;
  }

  // Rounds to nearest, ties to even. 10^19 still fits 64 bits.
  std::uint64_t Rounded() const {
    if (RoundDigit > 5 || (RoundDigit == 5 && (Sticky || (Value & 1) != 0))) return Value + 1;
    return Value;
  }
};

}  // namespace

int NormaliseScpiNumber(std::uint64_t mantissa, std::int64_t exponent, ScpiParam& out) {
  for (int pass = 0; pass < 2; ++pass) {
    while (mantissa != 0 && mantissa % 10 == 0) {
      mantissa /= 10;
      ++exponent;
    }
    if (exponent > ScpiMaxExponent) return ScpiNumericOverflow;
    if (exponent >= -ScpiMaxExponent) break;
    // Too small: round the low digits away until the exponent is the smallest allowed, so
    // that a long mantissa never turns a small value into 0.
    const std::int64_t drop = -ScpiMaxExponent - exponent;
    exponent = -ScpiMaxExponent;
    if (drop >= 20) {
      mantissa = 0;
    } else {
      const std::uint64_t p = Pow10(static_cast<int>(drop));
      const std::uint64_t rest = mantissa % p;
      mantissa /= p;
      if (rest > p / 2 || (rest == p / 2 && (mantissa & 1) != 0)) ++mantissa;
    }
    if (mantissa == 0) exponent = 0;
  }
  out.Mantissa = mantissa;
  out.Exponent = static_cast<std::uint8_t>(exponent < 0 ? -exponent : exponent);
  out.Flags = static_cast<std::uint8_t>((out.Flags & ScpiNegative) | (exponent < 0 ? ScpiNegativeExponent : 0));
  return ScpiOk;
}

int ParseNumber(std::string_view text, ScpiParam& out, std::size_t& consumed) {
  out = ScpiParam{};
  out.Kind = ScpiParamKind::Numeric;
  consumed = 0;

  State state = State::Start;
  bool negative = false;
  MantissaDigits digits;
  std::int64_t exponentDigits = 0;
  bool exponentNegative = false;
  std::uint64_t based = 0;
  std::uint64_t base = 0;
  bool anyBased = false;
  constexpr std::int64_t maxExponent = 2147483647;

  std::size_t i = 0;
  bool ended = false;
  for (; i < text.size() && !ended; ++i) {
    const char c = ScpiLower(text[i]);
    const bool digit = IsScpiDigit(c);
    const int d = c - '0';
    switch (state) {
      case State::Start:
      case State::Sign: {
        // Before the first digit: a sign, a base mark and blanks only at the very start.
        const bool start = state == State::Start;
        if (digit) {
          digits.Add(d, false);
          state = State::Integer;
        } else if (c == '.') {
          state = State::Point;
        } else if (start && c == '+') {
          state = State::Sign;
        } else if (start && c == '-') {
          negative = true;
          state = State::Sign;
        } else if (start && c == '#') {
          state = State::Based;
        } else if (!start || !IsScpiBlank(c)) {
          return ScpiDataTypeError;
        }
        break;
      }
      case State::Point:
        if (digit) {
          digits.Add(d, true);
          state = State::Fraction;
        } else if (c == 'e') {
          state = State::ExponentMark;
        } else {
          ended = true;
        }
        break;
      case State::Integer:
      case State::Fraction:
        // A point may follow the integer digits once, never the fraction's.
        if (digit)
          digits.Add(d, state == State::Fraction);
        else if (c == '.' && state == State::Integer)
          state = State::Point;
        else if (c == 'e')
          state = State::ExponentMark;
        else if (IsScpiBlank(c))
          state = State::Gap;
        else
          ended = true;
        break;
      case State::Gap:
        if (c == 'e')
          state = State::ExponentMark;
        else if (!IsScpiBlank(c))
          ended = true;
        break;
      case State::ExponentMark:
      case State::ExponentSign:
      case State::Exponent:
        if (digit) {
          exponentDigits = exponentDigits * 10 + d;
          if (exponentDigits > maxExponent) return ScpiNumericOverflow;
          state = State::Exponent;
        } else if (state == State::ExponentMark && c == '+') {
          state = State::ExponentSign;
        } else if (state == State::ExponentMark && c == '-') {
          exponentNegative = true;
          state = State::ExponentSign;
        } else if (state == State::ExponentMark && IsScpiBlank(c)) {
        } else if (state == State::Exponent) {
          ended = true;
        } else {
          return ScpiDataTypeError;
        }
        break;
      case State::Based:
        if (c == 'b') {
          base = 2;
          state = State::Binary;
        } else if (c == 'q') {
          base = 8;
          state = State::Octal;
        } else if (c == 'h') {
          base = 16;
          state = State::Hexadecimal;
        } else {
          return ScpiDataTypeError;
        }
        break;
      case State::Binary:
      case State::Octal:
      case State::Hexadecimal: {
        int value = -1;
        if (digit)
          value = d;
        else if (c >= 'a' && c <= 'f')
          value = c - 'a' + 10;
        if (value < 0 || static_cast<std::uint64_t>(value) >= base) {
          ended = true;
          break;
        }
        anyBased = true;
        based = based * base + static_cast<std::uint64_t>(value);
        if (based > 0xFFFFFFFFull) return ScpiNumericOverflow;
        break;
      }
    }
    if (ended) break;
  }

  switch (state) {
    case State::Integer:
    case State::Point:
    case State::Fraction:
    case State::Gap:
    case State::Exponent:
      if (!digits.Any) return ScpiDataTypeError;
      break;
    case State::Binary:
    case State::Octal:
    case State::Hexadecimal:
      if (!anyBased) return ScpiDataTypeError;
      break;
    default:
      return ScpiDataTypeError;
  }
  while (i < text.size() && IsScpiBlank(text[i])) ++i;
  consumed = i;

  if (negative) out.Flags = ScpiNegative;
  if (base != 0) return NormaliseScpiNumber(based, 0, out);
  const std::int64_t exponent = (exponentNegative ? -exponentDigits : exponentDigits) + digits.Shift;
  return NormaliseScpiNumber(digits.Rounded(), exponent, out);
}
