#pragma once
// The bridge's command table: every header pattern the bus may send, in matching order,
// with the parameter slots of each row and the automation call that carries it out. A row's
// name is the command's identity from the parser to its handler; rows are never reordered
// or removed, since the matcher takes the first row that fits.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bridge/ScpiTypes.h"
#include "remote/PathText.h"

// The rows by name: the pattern's keywords joined by "_", optional ones kept, "#" dropped,
// "*" written "Common_" and "_Q" after a query. Only the table turns a position into a row.
enum class Row : std::uint16_t {
#define KVEZO_SCPI_ROW(index, name, ...) name,
#include "bridge/ScpiCommandTable.inc"
#undef KVEZO_SCPI_ROW
};

inline constexpr std::size_t ScpiCommandCount = 511;

constexpr std::size_t RowIndex(Row row) { return static_cast<std::size_t>(row); }
// Stands for no row at all: a unit whose header matched nothing.
inline constexpr Row NoRow = static_cast<Row>(ScpiCommandCount);

// Where a step's index or an argument's value comes from.
enum class ScpiFrom : std::uint8_t {
  None,          // the step takes no index
  Suffix,        // header suffix k as it came (1-based)
  SuffixMinus1,  // header suffix k - 1
  Constant,      // a fixed number
};

// How an argument is made.
enum class ScpiRule : std::uint8_t {
  Signed,     // I4: magnitude at most 2147483647 (else 106), sign applied
  Magnitude,  // I4: ScpiParamToUnsigned alone, its 32-bit pattern passed
  Double,     // R8: ScpiParamToDouble
  Number,     // R8: ScpiParamToNumber (MINimum|MAXimum, power units)
  Boolean,    // BOOL 1/0; the parameter must be a boolean
  Keyword,    // BSTR: the row's keyword for the chosen item; the parameter must be a choice
  Text,       // BSTR: a quoted string's (or a list's) characters, as link text
  RealList,   // an array of doubles from a numeric list, built before connecting
  IntPair,    // an array of two I4 from two parameters (signed rule each)
  Suffix,     // I4: a header suffix (or suffix - 1)
  Constant,   // I4: a fixed number
  MagnitudePair,  // an array of two I4 from two parameters (Magnitude rule each)
};

enum class ScpiReply : std::uint8_t {
  None,
  Integer,         // I4, "%d"
  Unsigned,        // I4 as "%u"
  Register16,      // I4 of a 16-bit status register: its low 16 bits, 0..65535
  Real,            // R8, "%+.9E"
  Boolean,         // "1"/"0"
  Text,            // the text for the bus, unchanged; empty is 403
  RealArray,       // doubles: ASCII list or a block by the data format
  RealArrayAscii,  // doubles: always the ASCII list
  IntegerList,     // doubles as whole numbers, "%d" joined by ","
  StringList,      // every element as text, joined by ","
};

// One argument of a row's call. Parameter rules take the row's parameters in order (a pair
// two of them); Suffix reads suffix slot Value, Constant passes Value. A keyword goes as the
// choice item's short form, or as written in the table with LongForms.
struct ScpiArgSpec {
  ScpiRule Rule = ScpiRule::Signed;
  std::int8_t Value = 0;
  bool Minus1 = false;
  bool LongForms = false;
};

// Who answers a row: its call through the handler registry, the device core (which may make
// the row's call itself), nobody (the row does nothing), the handler of another row, or a
// handler family's own function.
enum class ScpiRowUse : std::uint8_t { Call, Core, Silent, Alias, Special };

// The call a row makes. The path and member come from the pattern (every keyword in order,
// optional ones included; a "#" keyword takes the next suffix as its index) unless Path
// spells them out, in the form "NODE(#0).NODE(1).NODE.Member": "#k" suffix slot k, "#k-1"
// that minus one, a number a constant index.
struct ScpiRowCall {
  ScpiRowUse Use = ScpiRowUse::Call;
  bool Calls = false;
  TMemberKind Kind = TMemberKind::Method;
  std::array<ScpiArgSpec, 4> Args{};
  std::uint8_t ArgCount = 0;
  ScpiReply Reply = ScpiReply::None;
  std::string_view Path;
  Row Target{};

  constexpr ScpiRowCall Via(std::string_view path) const {
    ScpiRowCall call = *this;
    call.Path = path;
    return call;
  }
};

struct ScpiCommandRow {
  int Index = 0;
  Row Name{};
  std::string_view NameText;
  // Nodes separated by ":"; upper case is the short form and a lower-case tail the long
  // form; "#" an optional numeric suffix; "[...]" one optional part beginning with ":".
  std::string_view Pattern;
  // The slots in use come first; a slot of type None ends them.
  std::array<ScpiSlot, 4> Slots{};
  ScpiRowCall Call;

  int SlotCount() const {
    int n = 0;
    while (n < static_cast<int>(Slots.size()) && Slots[static_cast<std::size_t>(n)].Type != ScpiSlotType::None) ++n;
    return n;
  }
};

extern const std::array<ScpiCommandRow, ScpiCommandCount> ScpiCommandTable;

inline const ScpiCommandRow& CommandRow(Row row) { return ScpiCommandTable[RowIndex(row)]; }
