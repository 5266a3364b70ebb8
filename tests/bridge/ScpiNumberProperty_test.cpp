// Random decimal texts against independent references: the standard library's correctly
// rounded conversion for doubles, exact 128-bit arithmetic for integers.

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "bridge/ScpiValues.h"
#include "tests/bridge/ScpiTestSupport.h"

namespace {

// Builds random decimal texts together with a plain copy for std::from_chars and an
// integer-and-exponent form, then checks that the parsed number agrees with both. MakeNumber
// writes the three forms side by side, so neither reference depends on the parser under test. The
// test parses each text once and converts the resulting parameter twice, to double and to
// unsigned, the latter against ReferenceUnsigned.
struct RandomNumber {
  std::string Text;       // as a controller might write it
  std::string Reference;  // the same number for from_chars: no blanks, no leading "+"
  std::uint64_t Digits = 0;
  int Exponent = 0;  // of the last digit
};

RandomNumber MakeNumber(std::mt19937_64& random) {
  // A plain remainder gives the same sequence with each standard library, which
  // std::uniform_int_distribution does not promise, so a failing text comes back on the next run.
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<std::uint64_t>(n)); };
  RandomNumber n;
  const int sign = pick(3);
  if (sign == 1) n.Text += '+';
  if (sign == 2) {
    n.Text += '-';
    n.Reference += '-';
  }
  // At most 19 digits, because 10^19 - 1 still fits the 64 bits of Digits and 20 digits might not.
  const int count = 1 + pick(19);
  std::string digits;
  for (int i = 0; i < count; ++i) digits += static_cast<char>('0' + pick(10));
  for (char c : digits) n.Digits = n.Digits * 10 + static_cast<std::uint64_t>(c - '0');
  // With digits 123, point 1 gives 1.23 and Exponent -2, point 0 gives .123 and point 3 gives 123
  // with a bare point at its end.
  const int point = pick(count + 2) - 1;  // -1: no point
  std::string mantissa;
  if (point < 0) {
    mantissa = digits;
  } else {
    mantissa = digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
    n.Exponent -= count - point;
  }
  n.Text += mantissa;
  n.Reference += mantissa;
  if (pick(4) != 0) {
    const int exponent = pick(41) - 20;
    n.Exponent += exponent;
    const int blanks = pick(4);
    // After a bare point the state table ends the number at a blank.
    if ((blanks & 1) && mantissa.back() != '.') n.Text += ' ';
    n.Text += pick(2) ? 'E' : 'e';
    n.Reference += 'e';
    if (blanks & 2) n.Text += "  ";
    if (exponent >= 0 && pick(2)) n.Text += '+';
    n.Text += std::to_string(exponent);
    n.Reference += std::to_string(exponent);
  }
  return n;
}

// The exact value cut toward zero, or 106 beyond 32 bits.
int ReferenceUnsigned(const RandomNumber& n, std::uint32_t& out) {
  __extension__ using u128 = unsigned __int128;
  u128 value = n.Digits;
  if (n.Exponent >= 0) {
    for (int i = 0; i < n.Exponent && value != 0; ++i) {
      value *= 10;
      if (value > 0xFFFFFFFFu) return 106;
    }
  } else {
    // Dividing by ten step by step cuts like one division by the whole power: 1999 with Exponent
    // -3 goes 199, 19, 1. The sign is not looked at, so -1.999 also expects 1.
    for (int i = 0; i < -n.Exponent; ++i) value /= 10;
  }
  if (value > 0xFFFFFFFFu) return 106;
  out = static_cast<std::uint32_t>(value);
  return 0;
}

TEST(ScpiNumberProperty, RandomTextsAgreeWithIndependentReferences) {
  std::mt19937_64 random(20261213);
  const ScpiSlot slot = ScpiNumericSlot();
  for (int i = 0; i < 200000; ++i) {
    const RandomNumber n = MakeNumber(random);
    const OneParameter parsed = ParseOne(n.Text, slot);
    ASSERT_EQ(parsed.Code, 0) << n.Text;

    double value = 0.0;
    ASSERT_EQ(ScpiParamToDouble(parsed.Param, value), 0) << n.Text;
    double reference = 0.0;
    const auto result = std::from_chars(n.Reference.data(), n.Reference.data() + n.Reference.size(), reference);
    ASSERT_EQ(result.ptr, n.Reference.data() + n.Reference.size()) << n.Reference;
    // Comparing the bits also tells -0.0 from 0.0, which == would treat as equal.
    ASSERT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(reference))
        << n.Text << " read as " << value << ", reference " << reference;

    std::uint32_t expected = 0;
    const int expectedCode = ReferenceUnsigned(n, expected);
    std::uint32_t unsignedValue = 0;
    ASSERT_EQ(ScpiParamToUnsigned(parsed.Param, unsignedValue), expectedCode) << n.Text;
    if (expectedCode == 0) {
      ASSERT_EQ(unsignedValue, expected) << n.Text;
    }
  }
}

}  // namespace
