#pragma once
// The bridge's command table: every header pattern the bus may send, in matching order,
// with the parameter slots of each row. A row's index is the command's identity from the
// parser to its handler, so rows are never reordered or removed.

#include <array>
#include <cstddef>
#include <string_view>

#include "bridge/ScpiTypes.h"

struct ScpiCommandRow {
  int Index = 0;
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

inline constexpr std::size_t ScpiCommandCount = 511;
extern const std::array<ScpiCommandRow, ScpiCommandCount> ScpiCommandTable;
