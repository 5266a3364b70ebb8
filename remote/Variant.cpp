#include "remote/Variant.h"

#include <cmath>

#include "core/Errors.h"
#include "core/FloatText.h"

std::size_t Variant::arraySize() const {
  switch (kind()) {
    case Kind::DoubleArray:
      return asDoubles().size();
    case Kind::VariantArray:
      return asVariants().size();
    default:
      return 0;
  }
}

// Both branches check the index and throw std::out_of_range past the end; on a scalar, asVariants
// throws std::bad_variant_access. The result is by value because a double has no stored Variant to
// refer to.
Variant Variant::element(std::size_t i) const {
  if (kind() == Kind::DoubleArray) return Variant(asDoubles().at(i));
  return asVariants().at(i);
}

namespace {

[[noreturn]] void Refuse(const Variant& v, const char* what) {
  throw EConvertError(DescribeVariant(v) + " is not a valid " + what + " value");
}

double ToDouble(const Variant& v, const char* what) {
  switch (v.kind()) {
    case Variant::Kind::Bool:
      return v.asBool() ? 1.0 : 0.0;
    case Variant::Kind::Int:
      return v.asInt();
    case Variant::Kind::Double:
      return v.asDouble();
    case Variant::Kind::String: {
      double x = 0;
      if (TryParseFloat(TrimBlanks(v.asString()), x)) return x;
      break;
    }
    default:
      break;
  }
  // Empty values, arrays and texts that do not parse all arrive here; Refuse never returns, so no
  // result is needed after it.
  Refuse(v, what);
}

// Halves go to the even neighbour, as the automation conversions round; NaN stays NaN and
// fails the range check.
double RoundHalfEven(double x) {
  const double r = std::round(x);
  // 2.5 rounds to 3 at a distance of exactly 0.5, so the result is 2 * round(1.25) = 2; 3.5 gives
  // 2 * round(1.75) = 4.
  if (std::fabs(r - x) == 0.5) return 2.0 * std::round(x / 2.0);
  return r;
}

}  // namespace

double VariantToDouble(const Variant& v) { return ToDouble(v, "floating point"); }

std::int64_t VariantToInteger(const Variant& v, std::int64_t lo, std::int64_t hi) {
  if (v.kind() == Variant::Kind::Int) {
    const std::int64_t i = v.asInt();
    if (i < lo || i > hi) Refuse(v, "integer");
    return i;
  }
  const double x = RoundHalfEven(ToDouble(v, "integer"));
  // Checked after rounding: with the 32-bit limits 2147483647.4 is accepted and 2147483647.5 is
  // refused. The negated form also catches NaN, which fails both comparisons.
  if (!(x >= static_cast<double>(lo) && x <= static_cast<double>(hi))) Refuse(v, "integer");
  return static_cast<std::int64_t>(x);
}

std::int32_t VariantToInt(const Variant& v) { return VariantToIntegral<std::int32_t>(v); }

bool VariantToBool(const Variant& v) {
  if (v.kind() == Variant::Kind::Bool) return v.asBool();
  if (v.kind() == Variant::Kind::Int) return v.asInt() != 0;
  const double x = ToDouble(v, "boolean");
  // NaN differs from 0.0, so without this test it would count as true.
  if (std::isnan(x)) Refuse(v, "boolean");
  return x != 0.0;
}

std::string VariantToString(const Variant& v) {
  if (v.kind() == Variant::Kind::String) return v.asString();
  if (v.isArray()) Refuse(v, "text");
  return VariantToText(v);
}

std::string VariantToText(const Variant& v) {
  switch (v.kind()) {
    case Variant::Kind::Empty:
      return {};
    case Variant::Kind::Bool:
      return v.asBool() ? "1" : "0";
    case Variant::Kind::Int:
      return std::to_string(v.asInt());
    case Variant::Kind::Double:
      return FormatShortest(v.asDouble());
    case Variant::Kind::String:
      return v.asString();
    case Variant::Kind::DoubleArray:
    case Variant::Kind::VariantArray: {
      std::string out;
      for (std::size_t i = 0; i < v.arraySize(); ++i) {
        // An empty element still gets its comma: 1, empty, 2 gives "1,,2".
        if (i > 0) out += ',';
        out += VariantToText(v.element(i));
      }
      return out;
    }
  }
  return {};
}

std::string BracketedElements(const Variant& array, std::string (*element)(const Variant&)) {
  std::string out = "[";
  for (std::size_t i = 0; i < array.arraySize(); ++i) {
    if (i > 0) out += ',';
    out += element(array.element(i));
  }
  return out + "]";
}

std::string DescribeVariant(const Variant& v) {
  switch (v.kind()) {
    case Variant::Kind::Empty:
      return "(empty)";
    case Variant::Kind::String:
      return "\"" + v.asString() + "\"";
    case Variant::Kind::DoubleArray:
    case Variant::Kind::VariantArray:
      return BracketedElements(v, DescribeVariant);
    default:
      return VariantToText(v);
  }
}
