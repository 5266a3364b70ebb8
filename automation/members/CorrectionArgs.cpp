#include "automation/members/CorrectionArgs.h"

#include <cmath>

#include "automation/CommandErrors.h"

namespace {

// A number read from a client's array element, refused when it is not finite.
double FiniteElement(const Variant& array, std::size_t i) {
  const double x = VariantToDouble(array.element(i));
  if (!std::isfinite(x)) Raise(CommandError::DataOutOfRange);
  return x;
}

// One element of a port pair as a 0-based port, not yet range-checked. Whole numbers as
// far as a double holds them exactly are compared as ports, so the extremes of an int32
// are out of range rather than an overflow; beyond that the integer conversion refuses.
std::int64_t PairPort(const Variant& pair, std::size_t i) {
  constexpr std::int64_t Exact = std::int64_t{1} << 53;
  const double zeroBased = FiniteElement(pair, i) - 1.0;
  return VariantToInteger(Variant(zeroBased), -Exact, Exact);
}

bool ValidPort(std::int64_t zeroBased) { return zeroBased == 0 || zeroBased == 1; }

}  // namespace

int PortArgument(std::int64_t port) {
  if (port != 1 && port != 2) Raise(CommandError::DataOutOfRange);
  return static_cast<int>(port - 1);
}

int PortPairSource(const Variant& pair) {
  if (!pair.isArray() || pair.arraySize() != 2) Raise(CommandError::ParameterError);
  const std::int64_t r = PairPort(pair, 0);
  const std::int64_t s = PairPort(pair, 1);
  if (!ValidPort(r) || !ValidPort(s)) Raise(CommandError::DataOutOfRange);
  if (r == s) Raise(CommandError::ParameterError);
  return static_cast<int>(s);
}

int MeasurementSource(std::int64_t receivingPort, std::int64_t sourcePort) {
  PortArgument(receivingPort);
  const int source = PortArgument(sourcePort);
  if (receivingPort == sourcePort) Raise(CommandError::ParameterError);
  return source;
}

Variant ComplexVectorToVariant(const TComplexes& values) {
  std::vector<double> out;
  out.reserve(2 * values.size());
  for (const TComplex& z : values) {
    out.push_back(z.Re);
    out.push_back(z.Im);
  }
  return Variant(std::move(out));
}

std::size_t ComplexArrayCount(const Variant& value) {
  if (!value.isArray()) Raise(CommandError::ParameterError);
  return value.arraySize() / 2;
}

TComplexes VariantToComplexes(const Variant& value, std::size_t count) {
  if (!value.isArray() || value.arraySize() / 2 < count) Raise(CommandError::ParameterError);
  TComplexes out(count);
  for (std::size_t i = 0; i < count; ++i) {
    out[i].Re = FiniteElement(value, 2 * i);
    out[i].Im = FiniteElement(value, 2 * i + 1);
  }
  return out;
}
