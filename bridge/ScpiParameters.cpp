// Parameters of a message unit: token cutting and the parser of each slot type.

#include "bridge/ScpiParameters.h"

#include <cmath>
#include <cstddef>
#include <string_view>

#include "bridge/ScpiNumberForm.h"
#include "bridge/ScpiValues.h"

namespace {

using enum ScpiUnitKind;

}  // namespace

// Power is the power of ten the suffix adds, so KV scales by 10^3. M is not one fixed prefix: MV
// and MA mean 10^-3, while MR, MOHM and MHZ mean 10^6, as do their MA forms. ParseUnitSuffix takes
// the first row whose spelling matches, so each suffix must stand here once.
const std::array<ScpiUnitRow, ScpiUnitCount> ScpiUnitTable{{
    {"NV", Volt, -9},    {"UV", Volt, -6},     {"MV", Volt, -3},     {"V", Volt, 0},
    {"KV", Volt, 3},     {"MAV", Volt, 6},     {"NA", Ampere, -9},   {"UA", Ampere, -6},
    {"MA", Ampere, -3},  {"A", Ampere, 0},     {"UR", Ohm, -6},      {"UOHM", Ohm, -6},
    {"R", Ohm, 0},       {"OHM", Ohm, 0},      {"KR", Ohm, 3},       {"KOHM", Ohm, 3},
    {"MR", Ohm, 6},      {"MAR", Ohm, 6},      {"MOHM", Ohm, 6},     {"MAOHM", Ohm, 6},
    {"GR", Ohm, 9},      {"GOHM", Ohm, 9},     {"NW", Watt, -9},     {"UW", Watt, -6},
    {"MW", Watt, -3},    {"W", Watt, 0},       {"KW", Watt, 3},      {"MAW", Watt, 6},
    {"GW", Watt, 9},     {"DB", DB, 0},        {"DBW", DBW, 0},      {"DBM", DBm, 0},
    {"DBMW", DBm, 0},    {"UJ", Joule, -6},    {"MJ", Joule, -3},    {"J", Joule, 0},
    {"KJ", Joule, 3},    {"PF", Farad, -12},   {"NF", Farad, -9},    {"UF", Farad, -6},
    {"MF", Farad, -3},   {"F", Farad, 0},      {"UH", Henry, -6},    {"MH", Henry, -3},
    {"H", Henry, 0},     {"HZ", Hertz, 0},     {"KHZ", Hertz, 3},    {"MHZ", Hertz, 6},
    {"MAHZ", Hertz, 6},  {"GHZ", Hertz, 9},    {"FS", Second, -15},  {"PS", Second, -12},
    {"NS", Second, -9},  {"US", Second, -6},   {"MS", Second, -3},   {"S", Second, 0},
    {"K", Kelvin, 0},    {"CEL", Celsius, 0},  {"FAR", Fahrenheit, 0}, {"PU", Ratio, -12},
    {"NU", Ratio, -9},   {"UU", Ratio, -6},    {"MU", Ratio, -3},    {"U", Ratio, 0},
    {"KU", Ratio, 3},    {"MAU", Ratio, 6},    {"GU", Ratio, 9},     {"UDEG", Degree, -6},
    {"MDEG", Degree, -3}, {"DEG", Degree, 0},  {"KDEG", Degree, 3},  {"MADEG", Degree, 6},
}};

int ParseUnitSuffix(std::string_view text, const ScpiUnits& units, ScpiUnitKind& kind, int& power) {
  // Blanks anywhere in the suffix are skipped. The longest suffix has five letters, so the
  // text is squeezed once into a small buffer; a longer one names no unit.
  constexpr std::size_t room = 6;
  // Six letters fit but equal no row, and a seventh non-blank character is refused in the loop
  // below. A suffix longer than six letters added to the table would need a larger room.
  char squeezed[room];
  std::size_t n = 0;
  for (char c : text) {
    if (IsScpiBlank(c)) continue;
    if (n == room) return ScpiWrongUnits;
    squeezed[n++] = ScpiLower(c);
  }
  const std::string_view suffix(squeezed, n);
  for (const ScpiUnitRow& row : ScpiUnitTable) {
    if (row.Suffix.size() != suffix.size()) continue;
    bool equal = true;
    for (std::size_t i = 0; i < suffix.size() && equal; ++i) equal = ScpiLower(row.Suffix[i]) == suffix[i];
    if (!equal) continue;
    // No later row has the same spelling, so a unit the slot does not take ends the search at
    // once. kind and power are written only on success.
    if (!units.Takes(row.Kind)) return ScpiWrongUnits;
    kind = row.Kind;
    power = row.Power;
    return ScpiOk;
  }
  return ScpiWrongUnits;
}

// Works on a local record, so out is untouched when the number, its suffix or the scaling fails.
int ParseNumericParameter(std::string_view token, const ScpiUnits& units, ScpiParam& out) {
  std::size_t consumed = 0;
  ScpiParam number;
  if (const int code = ParseNumber(token, number, consumed); code != ScpiOk) return code;
  // A bare number takes the slot's default unit and power. A written suffix replaces both, so the
  // slot's own power is not added to that of the suffix.
  ScpiUnitKind kind = units.Default;
  int power = units.Power;
  // ParseNumber also takes the blanks after the number, so whatever is left must be a unit suffix.
  if (consumed < token.size()) {
    if (const int code = ParseUnitSuffix(token.substr(consumed), units, kind, power); code != ScpiOk) return code;
  }
  number.Unit = kind;
  if (power != 0) {
    // The power moves the exponent, so its range has to be checked again. For "25 MV" the value 25
    // x 10^0 becomes 25 x 10^-3; a result too large returns the code from here.
    if (const int code = NormaliseScpiNumber(number.Mantissa, number.SignedExponent() + power, number);
        code != ScpiOk)
      return code;
  }
  out = number;
  return ScpiOk;
}

int ParseBooleanParameter(std::string_view token, ScpiParam& out) {
  // Only the token is lowered, so the word passed in must be lower case already.
  auto is = [&](std::string_view word) {
    if (token.size() != word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
      if (ScpiLower(token[i]) != word[i]) return false;
    return true;
  };
  bool on = false;
  if (is("on")) {
    on = true;
  } else if (is("off")) {
    on = false;
  } else {
    ScpiParam number;
    double value = 0.0;
    // Any failure of the number, whatever its own code, is reported as a data type error.
    if (ParseNumericParameter(token, ScpiUnits{}, number) != ScpiOk || ScpiParamToDouble(number, value) != ScpiOk)
      return ScpiDataTypeError;
    // Halves round away from zero: 0.4 gives off, while 0.5 and -0.5 give on.
    on = std::round(value) != 0.0;
  }
  out = ScpiParam{};
  out.Kind = ScpiParamKind::Boolean;
  out.On = on;
  return ScpiOk;
}

// Tries the items from left to right and the first match wins. suffixIndex comes in past the marks
// of the header, so a "#" in an item fills the next free suffix.
int ParseChoiceParameter(std::string_view token, const ScpiSlot& slot, ScpiParam& out, ScpiSuffixes suffixes,
                         int& suffixIndex) {
  std::string_view items = slot.Choices;
  for (int position = 0;; ++position) {
    const std::size_t bar = items.find('|');
    const std::string_view item = items.substr(0, bar);
    // An empty item matches nothing but still counts as a position, so the items after it keep
    // their numbers.
    if (!item.empty() && MatchPattern(item, {}, token, true, suffixes, suffixIndex)) {
      out = ScpiParam{};
      out.Kind = ScpiParamKind::Choice;
      out.Item = static_cast<std::uint8_t>(position);
      // Text holds the slot's whole choice list, not the token; Item is the position within it,
      // counted from 0.
      out.Text = slot.Choices;
      return ScpiOk;
    }
    if (bar == std::string_view::npos) break;
    items.remove_prefix(bar + 1);
  }
  // The number is tried only after every item has failed, and then its own code is returned.
  if (slot.Fallback) return ParseNumericParameter(token, slot.Units, out);
  return ScpiDataTypeError;
}

int ParseStringParameter(std::string_view token, ScpiParam& out) {
  if (token.empty() || (token.front() != '"' && token.front() != '\'')) return ScpiDataTypeError;
  const char quote = token.front();
  for (std::size_t i = 1;; ++i) {
    if (i >= token.size()) return ScpiUnmatchedQuote;
    const char c = token[i];
    // A name holding a NUL would be cut short by whatever reads it further on.
    if (c == '\0') return ScpiDataTypeError;
    // The other kind of quote is plain text here; only the opening kind can end the string.
    if (c != quote) continue;
    if (i + 1 == token.size()) {
      out = ScpiParam{};
      out.Kind = ScpiParamKind::String;
      // Doubled quotes stay doubled in Text, since the record refers to the message and nothing is
      // copied. The token 'a''b' gives a''b, and Quote tells a reader which character was doubled.
      out.Text = token.substr(1, i - 1);
      out.Quote = quote;
      return ScpiOk;
    }
    if (token[i + 1] != quote) return ScpiDataTypeError;
    // Steps over the second quote of a pair, which would otherwise be taken for the closing one.
    ++i;
  }
}

// Only checks the form, numbers or number:number ranges separated by commas, and keeps the text
// itself. The outer loop runs once per entry, the inner one once per number.
int ParseListParameter(std::string_view list, ScpiParam& out) {
  if (list.empty()) return ScpiDataTypeError;
  std::size_t pos = 0;
  while (true) {
    bool rangeSeen = false;
    while (true) {
      ScpiParam number;
      std::size_t consumed = 0;
      if (ParseNumber(list.substr(pos), number, consumed) != ScpiOk) return ScpiDataTypeError;
      pos += consumed;
      if (pos == list.size()) {
        out = ScpiParam{};
        out.Kind = ScpiParamKind::List;
        out.Text = list;
        return ScpiOk;
      }
      const char c = list[pos];
      // One colon per entry: "1:3,5" passes, but "1:2:3" stops at its second colon.
      if (c == ':' && !rangeSeen) {
        rangeSeen = true;
        ++pos;
      } else if (c == ',') {
        ++pos;
        break;
      } else {
        return ScpiDataTypeError;
      }
      // Refuses a list ending in a colon; the check after the inner loop does the same for a final
      // comma.
      if (pos == list.size()) return ScpiDataTypeError;
    }
    if (pos == list.size()) return ScpiDataTypeError;
  }
}

namespace {

// Cuts the next token from `text` at `pos`: blanks skipped, up to the next comma outside
// quotes and brackets (consumed), trailing blanks dropped.
int CutToken(std::string_view text, std::size_t& pos, std::string_view& token) {
  while (pos < text.size() && IsScpiBlank(text[pos])) ++pos;
  const std::size_t start = pos;
  ScpiListNesting nesting;
  std::size_t end = text.size();
  for (; pos < text.size(); ++pos) {
    const ScpiListNesting::Step step = nesting.Feed(text[pos]);
    if (step == ScpiListNesting::Step::StrayClose) return ScpiUnmatchedBracket;
    if (step == ScpiListNesting::Step::Separator) {
      // The token ends before the comma while pos moves past it, ready for the next call.
      end = pos++;
      break;
    }
  }
  if (nesting.Quote != 0) return ScpiUnmatchedQuote;
  if (nesting.Depth != 0) return ScpiUnmatchedBracket;
  while (end > start && IsScpiBlank(text[end - 1])) --end;
  token = text.substr(start, end - start);
  // An empty token is an error, so "1,,2" fails at its second parameter, as does text that runs
  // out before the slots do.
  return token.empty() ? ScpiDataTypeError : ScpiOk;
}

}  // namespace

// Does not look at text left after the last slot; TryRow has compared the parameter count with the
// slots before calling.
int ParseParameters(std::span<const ScpiSlot> slots, std::string_view text, std::span<ScpiParam, 4> params,
                    ScpiSuffixes suffixes, int& suffixIndex) {
  // Only Kind is reset, so the other fields may still hold values from an earlier row until a
  // slot's parser replaces the record.
  for (ScpiParam& param : params) param.Kind = ScpiParamKind::None;
  std::size_t pos = 0;
  for (std::size_t k = 0; k < slots.size() && k < params.size(); ++k) {
    const ScpiSlot& slot = slots[k];
    if (slot.Type == ScpiSlotType::None) break;
    // CutToken moves pos past the comma, and a list without parentheses must be read again from
    // here. For "1:3,5" the token is only "1:3", but the list is the whole text.
    const std::size_t tokenStart = pos;
    std::string_view token;
    int code = CutToken(text, pos, token);
    if (code != ScpiOk) return code;
    ScpiParam& out = params[k];
    switch (slot.Type) {
      case ScpiSlotType::Numeric:
        code = ParseNumericParameter(token, slot.Units, out);
        break;
      case ScpiSlotType::Boolean:
        code = ParseBooleanParameter(token, out);
        break;
      case ScpiSlotType::Choice:
        code = ParseChoiceParameter(token, slot, out, suffixes, suffixIndex);
        break;
      case ScpiSlotType::String:
        code = ParseStringParameter(token, out);
        break;
      case ScpiSlotType::List: {
        // Written in parentheses the list is what they enclose; otherwise it is the rest
        // of the parameter text, commas included (a list slot is always the last).
        std::string_view list;
        // At least three characters means something is enclosed; "()" goes to the other branch and
        // is read as it stands.
        if (token.size() >= 3 && token.front() == '(' && token.back() == ')') {
          list = token.substr(1, token.size() - 2);
        } else {
          std::size_t start = tokenStart;
          while (start < text.size() && IsScpiBlank(text[start])) ++start;
          std::size_t end = text.size();
          while (end > start && IsScpiBlank(text[end - 1])) --end;
          list = text.substr(start, end - start);
        }
        code = ParseListParameter(list, out);
        break;
      }
      case ScpiSlotType::None:
        break;
    }
    // Records parsed before the failing slot stay filled, so params count only when the result is
    // ScpiOk.
    if (code != ScpiOk) return code;
  }
  return ScpiOk;
}
