#pragma once
// The argument forms of the calibration nodes: single ports, port pairs and the complex
// arrays of measured standards and error terms. Every check runs before the caller
// changes anything; numbers that came from a client are compared in 64 bits so the
// extremes of an int32 never wrap.

#include <cstdint>

#include "core/Types.h"
#include "remote/Variant.h"

// A single port, 1 or 2, as 0-based; else 222 "Data out of range".
int PortArgument(std::int64_t port);

// A port pair [receiving port, source port]: a one-dimensional array of exactly two
// elements, else 220 "Parameter error"; each element minus one in double arithmetic,
// then the automation integer conversion (an element that is no number, or too large for
// it, fails that conversion); a NaN or infinite element or a port outside 1..2 is 222
// "Data out of range"; equal ports 220. The receiving port only serves the checks: the
// 0-based source port is returned.
int PortPairSource(const Variant& pair);

// The receiving and source port of a measurement member: each 1 or 2, else 222; equal
// ports 220. Returns the 0-based source port.
int MeasurementSource(std::int64_t receivingPort, std::int64_t sourcePort);

// A vector of complex values as the array of doubles that crosses the interface: lower
// bound 0, real then imaginary part of each value; no elements for an empty vector.
Variant ComplexVectorToVariant(const TComplexes& values);

// The number of complex values a written array holds: its element count halved, an odd
// last element ignored. A value that is not an array is 220 "Parameter error".
std::size_t ComplexArrayCount(const Variant& value);

// The first `count` values of a written array, whatever its lower bound, element 2i the
// real and 2i + 1 the imaginary part of value i. An element that is no number fails the
// automation conversion; a NaN or infinite element is 222 "Data out of range".
TComplexes VariantToComplexes(const Variant& value, std::size_t count);
