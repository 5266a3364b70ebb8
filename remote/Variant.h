#pragma once
// The values that cross the automation interface: empty, boolean, 32-bit integer, double,
// UTF-8 text, a one-dimensional array of doubles or one of scalar values. Qt-free: the
// bridge and the command-line client link it without QtCore.

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

class Variant;
using VariantArray = std::vector<Variant>;

class Variant {
 public:
  enum class Kind { Empty, Bool, Int, Double, String, DoubleArray, VariantArray };

  Variant() = default;
  Variant(bool b) : Value(b) {}
  Variant(std::int32_t i) : Value(i) {}
  Variant(double d) : Value(d) {}
  Variant(std::string s) : Value(std::move(s)) {}
  Variant(const char* s) : Value(std::string(s)) {}
  Variant(std::vector<double> a, std::int32_t lowerBound = 0)
      : Value(std::move(a)), LowerBound(lowerBound) {}
  Variant(VariantArray a, std::int32_t lowerBound = 0)
      : Value(std::move(a)), LowerBound(lowerBound) {}

  Kind kind() const { return static_cast<Kind>(Value.index()); }
  bool isEmpty() const { return kind() == Kind::Empty; }
  bool isArray() const { return kind() == Kind::DoubleArray || kind() == Kind::VariantArray; }

  bool asBool() const { return std::get<bool>(Value); }
  std::int32_t asInt() const { return std::get<std::int32_t>(Value); }
  double asDouble() const { return std::get<double>(Value); }
  const std::string& asString() const { return std::get<std::string>(Value); }
  const std::vector<double>& asDoubles() const { return std::get<std::vector<double>>(Value); }
  const VariantArray& asVariants() const { return std::get<VariantArray>(Value); }

  // Element count of an array, 0 for a scalar.
  std::size_t arraySize() const;
  // Element i counted from 0 (not from the lower bound) of either array kind.
  Variant element(std::size_t i) const;

  bool operator==(const Variant& other) const {
    return Value == other.Value && LowerBound == other.LowerBound;
  }

  std::variant<std::monostate, bool, std::int32_t, double, std::string, std::vector<double>,
               VariantArray>
      Value;
  // The index of an array's first element; results always carry 0.
  std::int32_t LowerBound = 0;
};

// The standard conversions. A value that does not convert raises EConvertError (the
// command error code 0) with a message naming the value.

// From a double, an integer, a boolean (1/0) or a text holding exactly one number.
double VariantToDouble(const Variant& v);
// As VariantToDouble, then rounded half to even; values outside the type are refused.
std::int64_t VariantToInteger(const Variant& v, std::int64_t lo, std::int64_t hi);
template <class I>
I VariantToIntegral(const Variant& v) {
  return static_cast<I>(VariantToInteger(v, std::numeric_limits<I>::min(),
                                         std::numeric_limits<I>::max()));
}
std::int32_t VariantToInt(const Variant& v);
// Non-zero is true.
bool VariantToBool(const Variant& v);
// Text as is, numbers as VariantToText.
std::string VariantToString(const Variant& v);

// The text of a value for the bridge's lists: integers in decimal, doubles by
// FormatShortest, booleans "1"/"0", texts unchanged, array elements joined by ",", empty
// as nothing.
std::string VariantToText(const Variant& v);

// The value's text for messages: texts quoted, arrays in brackets.
std::string DescribeVariant(const Variant& v);

// An array's elements, each as `element` writes it, between brackets and separated by ",".
std::string BracketedElements(const Variant& array, std::string (*element)(const Variant&));
