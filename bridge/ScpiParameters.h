#pragma once
// Parsing the parameters of one message unit by the slots of its command row, and the
// header and keyword matcher that the command table and the choice lists share. Nothing is
// allocated and no floating point is used, except for a boolean given as a number: records
// refer into the message text.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "bridge/ScpiTypes.h"

// Suffix slots of a header: filled in the order of the pattern's "#" marks.
using ScpiSuffixes = std::span<std::uint32_t, 3>;

// Matches a header pattern (or a choice item) against a candidate given as two pieces,
// the current path and the unit's own header, read as if joined, so that no header is ever
// copied. In keyword mode the candidate is the token alone (pass an empty path) and "*" is
// an ordinary character; in header mode a unit beginning with "*" skips the path. A "#" in
// the pattern takes optional digits into suffixes[suffixIndex] (1 without digits; 0, above
// 16 or beyond 32 bits fail the match). On a match suffixIndex is advanced past the marks
// used; otherwise it is left as it was.
bool MatchPattern(std::string_view pattern, std::string_view path, std::string_view unit, bool keywordMode,
                  ScpiSuffixes suffixes, int& suffixIndex);

// Reads a number at the start of the text (blanks before and after it included) into a
// numeric record with no unit. `consumed` is the count of characters taken.
int ParseNumber(std::string_view text, ScpiParam& out, std::size_t& consumed);

// Looks the text up in the unit table, ignoring case and blanks; the unit must be one the
// slot takes. 107 otherwise.
int ParseUnitSuffix(std::string_view text, const ScpiUnits& units, ScpiUnitKind& kind, int& power);

int ParseNumericParameter(std::string_view token, const ScpiUnits& units, ScpiParam& out);
int ParseBooleanParameter(std::string_view token, ScpiParam& out);
int ParseChoiceParameter(std::string_view token, const ScpiSlot& slot, ScpiParam& out, ScpiSuffixes suffixes,
                         int& suffixIndex);
int ParseStringParameter(std::string_view token, ScpiParam& out);
int ParseListParameter(std::string_view list, ScpiParam& out);

// Cuts the parameter text into tokens and parses each by its slot; the slots in use come
// first, and one of type None (or the end of the span) ends them. All four records are
// cleared first. The first failing slot gives its code.
int ParseParameters(std::span<const ScpiSlot> slots, std::string_view text, std::span<ScpiParam, 4> params,
                    ScpiSuffixes suffixes, int& suffixIndex);
