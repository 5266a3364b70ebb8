#include "ui/model/keys/FormatScaleKeys.h"

#include "traces/Format.h"
#include "traces/Trace.h"
#include "ui/model/keys/KeyContext.h"
#include "ui/model/keys/StepRules.h"

double btGetScaleDiv(KeyContext& context, KeyId) {
  const TTrace* trace = context.ActiveTrace();
  return trace ? trace->GetCurrentFormat().ScaleDiv : 0;
}

void btSetScaleDiv(KeyContext& context, KeyId, double value) {
  if (TTrace* trace = context.ActiveTrace()) trace->SetScaleDiv(value);
}

void btScaleDivIncrement(KeyContext&, KeyId, double& value, int rate) { value = SeriesStep(value, rate, 2); }

void RegisterFormatScaleKeys(TKeyBindings& bindings) {
  bindings.BindValue(KeyId::btScaleDiv, {btGetScaleDiv, btSetScaleDiv, btScaleDivIncrement});
}
