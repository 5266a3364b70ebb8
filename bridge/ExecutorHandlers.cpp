#include "bridge/ExecutorHandlers.h"

#include <cstddef>

namespace {

// SENSe#:BWIDth[:RESolution] and SENSe#:FREQuency[:FIXed] are other names of the
// bandwidth and CW-frequency commands.
struct Alias {
  int Row;
  int Target;
};
constexpr Alias Aliases[] = {{113, 111}, {114, 112}, {121, 119}, {122, 120}};

bool InTable(int row) { return row >= 0 && static_cast<std::size_t>(row) < ScpiCommandCount; }

}  // namespace

ScpiHandlerRegistry::ScpiHandlerRegistry() = default;

int ScpiHandlerRegistry::AliasTarget(int row) {
  for (const Alias& alias : Aliases)
    if (alias.Row == row) return alias.Target;
  return row;
}

bool ScpiHandlerRegistry::IsCoreRow(int row) {
  switch (row) {
    case 0: case 1: case 2: case 3: case 5: case 6: case 8: case 9: case 10: case 13:
    case 177: case 181: case 184: case 185: case 186: case 187:
      return true;
    default:
      return false;
  }
}

bool ScpiHandlerRegistry::IsSilentRow(int row) { return row == 12 || row == 14; }

bool ScpiHandlerRegistry::Register(int row, ScpiHandler handler) {
  if (!InTable(row) || !handler || IsCoreRow(row) || IsSilentRow(row) || AliasTarget(row) != row) return false;
  ScpiHandler& slot = Handlers[static_cast<std::size_t>(row)];
  if (slot) return false;
  slot = std::move(handler);
  return true;
}

const ScpiHandler* ScpiHandlerRegistry::Find(int row) const {
  if (!InTable(row)) return nullptr;
  const ScpiHandler& slot = Handlers[static_cast<std::size_t>(AliasTarget(row))];
  return slot ? &slot : nullptr;
}
