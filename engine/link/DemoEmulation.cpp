/*
 * Passes the sweep's point settings to the demo instrument: Publish swaps in a whole table under
 * the lock, and Lookup reads from its own reference to it.
 */
#include "engine/link/DemoEmulation.h"

#include "engine/link/UsbProtocol.h"

void TEmulationState::Publish(std::shared_ptr<const TTable> table) {
  std::lock_guard lock(Lock);
  Table.swap(table);
  // The old table dies outside the lock, with `table`.
}

bool TEmulationState::Lookup(std::uint16_t code, TEmulationPoint& point) const {
  if (IsControlCode(code)) return false;
  std::shared_ptr<const TTable> table;
  {
    std::lock_guard lock(Lock);
    // The copied pointer keeps this table alive after the lock is released, even if Publish
    // replaces it meanwhile.
    table = Table;
  }
  const unsigned current = Current;
  // The item index is set separately from the table, so it can lie past the table's end.
  if (!table || current >= table->size()) return false;
  const auto& points = (*table)[current];
  const std::size_t index = code & MaxPointCodeIndex;
  if (index >= points.size()) return false;
  point.Frequency = points[index].Frequency;
  point.Delay = points[index].Delay;
  point.IFBW = points[index].IFBW;
  point.PortBits = (code >> 14) & 3;
  return true;
}

TEmulationPointLookup MakeEmulationLookup(std::shared_ptr<const TEmulationState> state) {
  return [state = std::move(state)](std::uint16_t code, TEmulationPoint& point) { return state->Lookup(code, point); };
}
