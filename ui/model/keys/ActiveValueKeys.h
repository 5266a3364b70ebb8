#pragma once
// The value keys of the active channel's range or trace: a getter answers 0 and a setter
// does nothing while none is active.

#include "engine/ranges/ScanRange.h"
#include "traces/Trace.h"
#include "ui/model/keys/KeyContext.h"

template <class Object, class Read>
double ReadActive(const Object* object, Read read) {
  return object ? read(*object) : 0.0;
}
template <class Object, class Write>
void WriteActive(Object* object, Write write) {
  if (object) write(*object);
}

template <class Read>
double ReadRange(KeyContext& context, Read read) { return ReadActive<TScanRange>(context.ActiveScanRange(), read); }
template <class Write>
void WriteRange(KeyContext& context, Write write) { WriteActive(context.ActiveScanRange(), write); }
template <class Read>
double ReadTrace(KeyContext& context, Read read) { return ReadActive<TTrace>(context.ActiveTrace(), read); }
template <class Write>
void WriteTrace(KeyContext& context, Write write) { WriteActive(context.ActiveTrace(), write); }
