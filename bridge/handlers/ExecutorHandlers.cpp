/*
 * Keeps one handler slot per row of the command table and lets the row's use decide whether it may
 * be filled. Register fills a slot once, and Find leads an alias to the slot of its target. Rows
 * outside the table are turned away by both.
 */
#include "bridge/ExecutorHandlers.h"

#include <cstddef>

namespace {

bool InTable(Row row) { return RowIndex(row) < ScpiCommandCount; }

}  // namespace

ScpiHandlerRegistry::ScpiHandlerRegistry() = default;

Row ScpiHandlerRegistry::AliasTarget(Row row) {
  return InTable(row) && CommandRow(row).Call.Use == ScpiRowUse::Alias ? CommandRow(row).Call.Target : row;
}

bool ScpiHandlerRegistry::IsCoreRow(Row row) { return InTable(row) && CommandRow(row).Call.Use == ScpiRowUse::Core; }

bool ScpiHandlerRegistry::IsSilentRow(Row row) {
  return InTable(row) && CommandRow(row).Call.Use == ScpiRowUse::Silent;
}

bool ScpiHandlerRegistry::Register(Row row, ScpiHandler handler) {
  // An alias is refused because Find looks in its target's slot and would never reach a handler
  // stored under the alias itself.
  if (!InTable(row) || !handler || IsCoreRow(row) || IsSilentRow(row) || AliasTarget(row) != row) return false;
  ScpiHandler& slot = Handlers[RowIndex(row)];
  if (slot) return false;
  slot = std::move(handler);
  return true;
}

const ScpiHandler* ScpiHandlerRegistry::Find(Row row) const {
  if (!InTable(row)) return nullptr;
  // The alias is followed one step only, so a target has to be a row with its own handler. The
  // pointer returned refers into the registry and lives no longer than it.
  const ScpiHandler& slot = Handlers[RowIndex(AliasTarget(row))];
  return slot ? &slot : nullptr;
}
