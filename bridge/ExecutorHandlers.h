#pragma once
// The handlers of the command rows that the device core does not answer itself: one per
// row, filled at start-up from the rows' calls. A row left empty is reported as an
// execution error when it arrives, never passed over in silence.

#include <array>
#include <functional>

#include "bridge/ScpiCommandTable.h"
#include "bridge/ScpiParser.h"

class CDeviceFramework;

// A handler gets the device (for its replies and errors) and the parsed unit (row,
// suffixes, parameters). It reports its failures into the error queue and returns nothing.
using ScpiHandler = std::function<void(CDeviceFramework& device, const ScpiUnit& unit)>;

class ScpiHandlerRegistry {
 public:
  ScpiHandlerRegistry();

  // False (and nothing changes) for a row outside the table, a row the core answers, a row
  // that does nothing, an alias row, an empty handler, or a row that has one already.
  [[nodiscard]] bool Register(Row row, ScpiHandler handler);

  // The handler of the row (an alias row gives its target's), or nullptr.
  const ScpiHandler* Find(Row row) const;

  // The row whose handler an alias row uses; the row itself when it is none.
  static Row AliasTarget(Row row);
  // Rows the device core answers, and the rows that do nothing at all.
  static bool IsCoreRow(Row row);
  static bool IsSilentRow(Row row);

 private:
  std::array<ScpiHandler, ScpiCommandCount> Handlers;
};
