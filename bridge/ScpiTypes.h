#pragma once
// The parsed form of SCPI parameters: kinds, unit kinds, the record a parameter is parsed
// into, the unit suffix table and the slot descriptors of a command row. Records refer into
// the program message, which outlives the handler of its unit; nothing here owns text.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

// Result codes of the parameter layer, as the device reports them.
inline constexpr int ScpiOk = 0;
inline constexpr int ScpiUnmatchedQuote = 101;
inline constexpr int ScpiUnmatchedBracket = 102;
inline constexpr int ScpiDataTypeError = 104;
inline constexpr int ScpiNumericOverflow = 106;
inline constexpr int ScpiWrongUnits = 107;
// The end of a numeric list while reading its elements; never reported.
inline constexpr int ScpiListEnd = 177;

enum class ScpiParamKind : std::int32_t {
  None = 0,
  Numeric = 1,
  Boolean = 2,
  Choice = 3,
  String = 4,
  List = 7,
};

enum class ScpiUnitKind : std::int32_t {
  None = 0,
  Volt = 1,
  Ampere = 2,
  Ohm = 3,
  Watt = 4,
  DBW = 5,
  DBm = 6,
  Joule = 7,
  Farad = 8,
  Henry = 9,
  Hertz = 10,
  Second = 11,
  Kelvin = 12,
  Celsius = 13,
  Fahrenheit = 14,
  DB = 15,
  Ratio = 16,
  Degree = 17,
};

// Sign flags of a number.
inline constexpr std::uint8_t ScpiNegative = 0x01;
inline constexpr std::uint8_t ScpiNegativeExponent = 0x02;

// The largest magnitude of a number's decimal exponent.
inline constexpr int ScpiMaxExponent = 43;

// One parsed parameter. Which fields mean something depends on the kind:
// - numeric: (-1 if negative) * Mantissa * 10^(+-Exponent) in Unit. The mantissa holds the
//   digits as written, at most 19 significant ones (the rest rounded to nearest, ties to
//   even) with trailing zeros moved into the exponent;
// - boolean: On;
// - choice: Item, the position in the choice list, which Text refers to;
// - quoted string: Text between the outer quotes (doubled quotes stay doubled) and Quote;
// - numeric list: Text, the list inside its parentheses when they were written.
struct ScpiParam {
  ScpiParamKind Kind = ScpiParamKind::None;
  std::uint64_t Mantissa = 0;
  std::uint8_t Exponent = 0;
  std::uint8_t Flags = 0;
  ScpiUnitKind Unit = ScpiUnitKind::None;
  bool On = false;
  std::uint8_t Item = 0;
  char Quote = 0;
  std::string_view Text;

  bool Negative() const { return (Flags & ScpiNegative) != 0; }
  // The signed decimal exponent.
  int SignedExponent() const { return (Flags & ScpiNegativeExponent) ? -int(Exponent) : int(Exponent); }
};

// A row of the unit table: suffix, its unit kind and power of ten.
struct ScpiUnitRow {
  std::string_view Suffix;
  ScpiUnitKind Kind;
  std::int8_t Power;
};

inline constexpr std::size_t ScpiUnitCount = 72;
extern const std::array<ScpiUnitRow, ScpiUnitCount> ScpiUnitTable;

// What a numeric slot takes: the unit kind of a number without suffix, the further kinds a
// suffix may name (bit k for kind k) and the power of ten of a number without suffix.
struct ScpiUnits {
  ScpiUnitKind Default = ScpiUnitKind::None;
  std::uint32_t Accepted = 0;
  std::int8_t Power = 0;

  constexpr bool Takes(ScpiUnitKind kind) const {
    return kind == Default || (Accepted & (std::uint32_t{1} << static_cast<int>(kind))) != 0;
  }
};

constexpr std::uint32_t ScpiUnitMask(std::initializer_list<ScpiUnitKind> kinds) {
  std::uint32_t mask = 0;
  for (ScpiUnitKind kind : kinds) mask |= std::uint32_t{1} << static_cast<int>(kind);
  return mask;
}

enum class ScpiSlotType : std::uint8_t { None, Numeric, Boolean, Choice, String, List };

// One parameter slot of a command row. A choice slot lists its items separated by "|",
// each written like a header node (short form upper case, long-form tail lower case); with
// Fallback a token that is no item is read as a number in Units.
struct ScpiSlot {
  ScpiSlotType Type = ScpiSlotType::None;
  ScpiUnits Units;
  std::string_view Choices;
  bool Fallback = false;
};

constexpr ScpiSlot ScpiNumericSlot(ScpiUnits units = {}) { return {ScpiSlotType::Numeric, units, {}, false}; }
constexpr ScpiSlot ScpiBooleanSlot() { return {ScpiSlotType::Boolean, {}, {}, false}; }
constexpr ScpiSlot ScpiChoiceSlot(std::string_view items) { return {ScpiSlotType::Choice, {}, items, false}; }
constexpr ScpiSlot ScpiChoiceSlot(std::string_view items, ScpiUnits fallback) {
  return {ScpiSlotType::Choice, fallback, items, true};
}
constexpr ScpiSlot ScpiStringSlot() { return {ScpiSlotType::String, {}, {}, false}; }
constexpr ScpiSlot ScpiListSlot() { return {ScpiSlotType::List, {}, {}, false}; }

// Characters 1 to 32 separate; NUL never does.
constexpr bool IsScpiBlank(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 1 && u <= 32;
}

// Case folding of the parser: ASCII letters only, whatever the locale.
constexpr char ScpiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr bool IsScpiLowerLetter(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool IsScpiDigit(char c) { return c >= '0' && c <= '9'; }

// Where a parameter list stands, a character at a time: inside quotes ('...' or "...") and
// brackets nothing separates; only a comma at the outer level ends a parameter.
struct ScpiListNesting {
  enum class Step { Inside, Separator, StrayClose };
  char Quote = 0;
  std::size_t Depth = 0;

  // A closing bracket with none open leaves the depth at 0 and is said so.
  constexpr Step Feed(char c) {
    if (Quote != 0) {
      if (c == Quote) Quote = 0;
    } else if (c == '"' || c == '\'') {
      Quote = c;
    } else if (c == '(') {
      ++Depth;
    } else if (c == ')') {
      if (Depth == 0) return Step::StrayClose;
      --Depth;
    } else if (c == ',' && Depth == 0) {
      return Step::Separator;
    }
    return Step::Inside;
  }
};
