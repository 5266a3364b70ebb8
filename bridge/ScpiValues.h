#pragma once
// Values of parsed parameters as the automation members take them: unsigned and signed
// 32-bit integers, doubles, power in dBm, and numeric lists read element by element.
// Every routine returns 0 or a parameter error code (104 wrong kind, 106 does not fit).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bridge/ScpiTypes.h"

class Variant;

// The magnitude, cut toward zero; the sign is not applied. 106 above 4294967295.
int ScpiParamToUnsigned(const ScpiParam& param, std::uint32_t& out);

// A signed integer: the magnitude as above up to 2147483647 (else 106), then the sign. So
// "2.7" gives 2, "-3" -3, "3E9" 106.
int ScpiParamToSigned(const ScpiParam& param, std::int32_t& out);

// The double nearest to the number as written (one correctly rounded conversion); the unit
// is not looked at. Always finite.
int ScpiParamToDouble(const ScpiParam& param, double& out);

// A "MINimum|MAXimum"-or-number slot: MINimum -1E100, MAXimum +1E100; a number as a double,
// with watt turned into dBm (0 W or below: -1E100) and dBW + 30.
int ScpiParamToNumber(const ScpiParam& param, double& out);

// Where the reading of a numeric list stands: the next element starts at Pos.
struct ScpiListCursor {
  std::size_t Pos = 0;
  bool Done = false;
};

// Reads the element at the cursor and moves the cursor to the next one, so a list is read
// in one pass. The first number, and with `range` set the second one of a range "a:b".
// 177 past the last element; 104 for an element that is no number or a record that is no
// list. Units are not read.
int ScpiListElement(const ScpiParam& list, ScpiListCursor& cursor, ScpiParam& first, bool& range,
                    ScpiParam& second);

// The plain numbers at the start of a list, up to the first element that is missing, fails
// or is a range: replaces `out`, returns their count.
std::size_t ScpiNumbersToDoubles(const ScpiParam& list, std::vector<double>& out);

// The same as an automation value: an array of doubles (lower bound 0), or empty when no
// number was read. Returns the count.
std::size_t ScpiNumbersToVariant(const ScpiParam& list, Variant& out);

// A pair of port numbers as the automation members take it: an array of two 32-bit
// integers, lower bound 0.
void ScpiIntPairToVariant(Variant& out, std::int32_t first, std::int32_t second);
