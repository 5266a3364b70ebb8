#include "service/DeferredForms.h"

void TDeferredPerformanceTest::SetPrimary(bool primary) {
  if (TPerformanceTest* form = Dialog.Made()) {
    form->SetPrimary(primary);
    return;
  }
  if (HeldPrimary == primary) return;
  HeldPrimary = primary;
  if (OnChange) OnChange(this);
}

TPerformanceTest& TDeferredPerformanceTest::Form() {
  if (Dialog.Ensure()) {
    TPerformanceTest& form = *Dialog;
    // Handed over before the form reports its changes: the key already shows this kind.
    form.SetPrimary(HeldPrimary);
    form.OnChange = [this](TObject*) {
      if (OnChange) OnChange(this);
    };
  }
  return *Dialog;
}

TFactoryTest& TDeferredFactoryTest::Form() {
  Dialog.Ensure();
  return *Dialog;
}
