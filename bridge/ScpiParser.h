#pragma once
// The SCPI parser of the bridge: cuts a program message into units and finds, for each, the
// command row its header names, its numeric suffixes and its parsed parameters. One parser
// belongs to each device; the current path lives here between the units of one message.
//
// A message is the bytes received, by length: a NUL is an ordinary character, so a unit
// holding one fails like any malformed unit instead of silently ending the message. Nothing
// is copied or allocated: the path, the headers and the parameters refer into the message.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "bridge/ScpiCommandTable.h"
#include "bridge/ScpiParameters.h"

// Result codes of the header layer, besides those of the parameters.
inline constexpr int ScpiMissingParameter = 109;
inline constexpr int ScpiParameterNotAllowed = 108;
inline constexpr int ScpiHeaderError = 110;
// The message holds no further unit; never reported.
inline constexpr int ScpiNoMoreUnits = 199;

// What one unit gave: its row (NoRow until a header matched), the suffix of each "#" of the row's pattern in order (1
// where none was written or the pattern has fewer) and its parameters.
struct ScpiUnit {
  ::Row Row = NoRow;
  std::array<std::uint32_t, 3> Suffixes{1, 1, 1};
  std::array<ScpiParam, 4> Params{};
};

class ScpiParser {
 public:
  // Indexed walks skip the rows that cannot match the header's first two keywords and give
  // the same result as the Plain walk over every row in order, which is kept to prove it.
  enum class Walk { Indexed, Plain };

  explicit ScpiParser(Walk walk = Walk::Indexed) : Mode(walk) {}

  // Parses the unit at `cursor` and advances the cursor to the ";" or the end that closes
  // it. `firstUnit` is set for the first call of each message. 0 with `unit` filled, 199
  // when only ";" and blanks are left, or the code that stops the message.
  int ParseMessageUnit(std::string_view message, std::size_t& cursor, bool firstUnit, ScpiUnit& unit);

  // Matches one unit (without its closing ";") against the table; the smallest code of
  // the rows whose header matched, or 110.
  int MatchHeader(std::string_view text, bool firstUnit, ScpiUnit& unit);

  std::string_view CurrentPath() const { return Path; }

 private:
  int TryRow(std::size_t row, std::string_view header, std::string_view parameters, int count, ScpiUnit& unit) const;

  Walk Mode;
  std::string_view Path;
};
