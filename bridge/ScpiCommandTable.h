#pragma once
// The bridge's command table: every header pattern the bus may send, in matching order,
// with the parameter slots of each row. A row's
// name is the command's identity from the parser to its handler; rows are never reordered
// or removed, since the matcher takes the first row that fits.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bridge/ScpiTypes.h"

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

struct ScpiCommandRow {
  int Index = 0;
  Row Name{};
  std::string_view NameText;
  // Nodes separated by ":"; upper case is the short form and a lower-case tail the long
  // form; "#" an optional numeric suffix; "[...]" one optional part beginning with ":".
  std::string_view Pattern;
  // The slots in use come first; a slot of type None ends them.
  std::array<ScpiSlot, 4> Slots{};

  int SlotCount() const {
    int n = 0;
    while (n < static_cast<int>(Slots.size()) && Slots[static_cast<std::size_t>(n)].Type != ScpiSlotType::None) ++n;
    return n;
  }
};

extern const std::array<ScpiCommandRow, ScpiCommandCount> ScpiCommandTable;

inline const ScpiCommandRow& CommandRow(Row row) { return ScpiCommandTable[RowIndex(row)]; }
