// Conversions of parsed parameters into the values the automation members take.

#include "bridge/ScpiValues.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <system_error>
#include <utility>

#include "bridge/ScpiParameters.h"
#include "core/DbAngle.h"
#include "remote/Variant.h"

int ScpiParamToUnsigned(const ScpiParam& param, std::uint32_t& out) {
  if (param.Kind != ScpiParamKind::Numeric) return ScpiDataTypeError;
  constexpr std::uint64_t limit = 0xFFFFFFFFull;
  // Works on integers throughout, so no digit is lost to a floating-point rounding. "2.7" arrives
  // as mantissa 27 with exponent -1, and one division leaves 2. `out` is written only on success.
  std::uint64_t value = param.Mantissa;
  const int exponent = param.SignedExponent();
  if (exponent < 0) {
    // The mantissa has at most 20 digits: 10^20 and beyond leave nothing.
    for (int i = 0; i < -exponent && value != 0; ++i) value /= 10;
  } else {
    for (int i = 0; i < exponent && value != 0; ++i) {
      // Tested before multiplying, so the product stays within 32 bits: 429496729 may still grow
      // to 4294967290, while 429496730 would pass the limit. A zero mantissa leaves the loop at
      // once, whatever its exponent.
      if (value > limit / 10) return ScpiNumericOverflow;
      value *= 10;
    }
  }
  // Still needed after the loops, for a mantissa that is too large with no exponent or after its
  // divisions.
  if (value > limit) return ScpiNumericOverflow;
  out = static_cast<std::uint32_t>(value);
  return ScpiOk;
}

int ScpiParamToSigned(const ScpiParam& param, std::int32_t& out) {
  std::uint32_t magnitude = 0;
  if (const int code = ScpiParamToUnsigned(param, magnitude); code != ScpiOk) return code;
  // The limit applies to the magnitude, before the sign, so the negation below cannot overflow;
  // -2147483648 is therefore refused too.
  if (magnitude > 2147483647u) return ScpiNumericOverflow;
  const auto value = static_cast<std::int32_t>(magnitude);
  out = param.Negative() ? -value : value;
  return ScpiOk;
}

int ScpiParamToDouble(const ScpiParam& param, double& out) {
  if (param.Kind != ScpiParamKind::Numeric) return ScpiDataTypeError;
  // One correctly rounded conversion of the kept digits: at most 20 digits, "e" and an
  // exponent of at most two digits with its sign.
  char text[40];
  // The limit of 24 holds the 20 digits of any 64-bit mantissa and leaves 16 characters for the
  // exponent part. Mantissa 25 with exponent -1 becomes "25e-1" and is read back as 2.5; scaling
  // by a power of ten instead could round twice.
  const auto digits = std::to_chars(text, text + 24, param.Mantissa);
  if (digits.ec != std::errc()) return ScpiNumericOverflow;
  char* end = digits.ptr;
  *end = 'e';
  end = std::to_chars(end + 1, text + sizeof text, param.SignedExponent()).ptr;
  double value = 0.0;
  const auto result = std::from_chars(text, end, value);
  // Exponents stay within +-43, so the value is always a finite, normal double.
  if (result.ec != std::errc() || !std::isfinite(value)) return ScpiNumericOverflow;
  out = param.Negative() ? -value : value;
  return ScpiOk;
}

int ScpiParamToNumber(const ScpiParam& param, double& out) {
  constexpr double limit = 1e100;
  if (param.Kind == ScpiParamKind::Choice) {
    // Only the position counts, not the text: the slot has to list MINimum first, and any later
    // item gives the upper limit.
    out = param.Item == 0 ? -limit : limit;
    return ScpiOk;
  }
  double value = 0.0;
  if (const int code = ScpiParamToDouble(param, value); code != ScpiOk) return code;
  switch (param.Unit) {
    case ScpiUnitKind::Watt:
      // Zero or negative power has no logarithm, so it takes the same value as MINimum.
      value = value > 0.0 ? DbmOfWatts(value) : -limit;
      break;
    case ScpiUnitKind::DBW:
      value += 30.0;
      break;
    // dBm, a number without unit and all other units pass unchanged.
    default:
      break;
  }
  out = value;
  return ScpiOk;
}

int ScpiListElement(const ScpiParam& list, ScpiListCursor& cursor, ScpiParam& first, bool& range,
                    ScpiParam& second) {
  if (list.Kind != ScpiParamKind::List) return ScpiDataTypeError;
  const std::string_view text = list.Text;
  // The position may equal the text size: after a trailing comma, or in an empty list, one more
  // element is still tried. Done is what ends a list after its last element.
  if (cursor.Done || cursor.Pos > text.size()) return ScpiListEnd;
  range = false;
  std::size_t pos = cursor.Pos;
  // Whatever this element holds, the next one starts after the next comma.
  const std::size_t comma = text.find(',', pos);
  // The cursor moves before anything is parsed, so a call that fails on an element does not meet
  // it again.
  if (comma == std::string_view::npos)
    cursor.Done = true;
  else
    cursor.Pos = comma + 1;

  std::size_t consumed = 0;
  // The text handed over runs to the end of the list, not to the comma; `consumed` tells where the
  // number stopped. In "3:7,9" it stops at the colon, and the second number is read from behind
  // it.
  if (ParseNumber(text.substr(pos), first, consumed) != ScpiOk) return ScpiDataTypeError;
  pos += consumed;
  if (pos + 1 < text.size() && text[pos] == ':') {
    range = true;
    if (ParseNumber(text.substr(pos + 1), second, consumed) != ScpiOk) return ScpiDataTypeError;
  }
  return ScpiOk;
}

std::size_t ScpiNumbersToDoubles(const ScpiParam& list, std::vector<double>& out) {
  out.clear();
  if (list.Kind != ScpiParamKind::List) return 0;
  std::size_t commas = 0;
  // There can be no more elements than commas plus one, so the vector is allocated once.
  for (char c : list.Text) commas += c == ',';
  out.reserve(commas + 1);
  ScpiListCursor cursor;
  ScpiParam first;
  ScpiParam second;
  bool range = false;
  // A range ends the loop before its first number is stored: "1,2,5:7,9" gives 1 and 2.
  while (ScpiListElement(list, cursor, first, range, second) == ScpiOk && !range) {
    double value = 0.0;
    if (ScpiParamToDouble(first, value) != ScpiOk) break;
    out.push_back(value);
  }
  return out.size();
}

std::size_t ScpiNumbersToVariant(const ScpiParam& list, Variant& out) {
  std::vector<double> values;
  const std::size_t count = ScpiNumbersToDoubles(list, values);
  // The count was taken before the values are moved out. No numbers give an empty Variant rather
  // than an array of length 0.
  out = count == 0 ? Variant() : Variant(std::move(values));
  return count;
}

void ScpiIntPairToVariant(Variant& out, std::int32_t first, std::int32_t second) {
  out = Variant(VariantArray{Variant(first), Variant(second)});
}
