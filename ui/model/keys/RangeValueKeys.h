#pragma once
// The value keys of the active channel's range: a getter answers 0 and a setter does
// nothing while no channel is active.

#include "engine/ranges/ScanRange.h"
#include "ui/model/keys/KeyContext.h"

template <class Read>
double ReadRange(KeyContext& context, Read read) {
  const TScanRange* range = context.ActiveScanRange();
  return range ? read(*range) : 0.0;
}

template <class Write>
void WriteRange(KeyContext& context, Write write) {
  if (TScanRange* range = context.ActiveScanRange()) write(*range);
}
