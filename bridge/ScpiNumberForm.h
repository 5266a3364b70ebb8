#pragma once
// The normal form of a parsed number, shared by the number reader and the unit step.

#include <cstdint>

#include "bridge/ScpiTypes.h"

// Moves trailing zeros of the mantissa into the exponent and stores mantissa and exponent
// in the record (its sign flag kept): 106 above the largest exponent; below the smallest,
// low digits are rounded away (to nearest, ties to even) until it is reached, 0 when none
// is left.
int NormaliseScpiNumber(std::uint64_t mantissa, std::int64_t exponent, ScpiParam& out);
