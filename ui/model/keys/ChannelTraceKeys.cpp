#include "ui/model/keys/ChannelTraceKeys.h"

#include "traces/Trace.h"
#include "ui/model/keys/KeyContext.h"

void btS11Click(KeyContext& context, KeyId key) {
  const int position = context.PositionOn(PageId::bbMeas, key);
  if (position < 0) return;
  TTrace* trace = context.ActiveTrace();
  if (!trace) return;
  trace->SetParameter(position);
  context.Return(PageId::bbMeas);
}

void RegisterChannelTraceKeys(TKeyBindings& bindings) {
  for (KeyId key : {KeyId::btS11, KeyId::btS21, KeyId::btS12, KeyId::btS22}) bindings.BindClick(key, btS11Click);
}
