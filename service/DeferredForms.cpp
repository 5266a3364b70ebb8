#include "service/DeferredForms.h"

void TDeferredPerformanceTest::SetPrimary(bool primary) {
  if (TPerformanceTest* form = Made()) {
    form->SetPrimary(primary);
    return;
  }
  if (HeldPrimary == primary) return;
  HeldPrimary = primary;
  if (OnChange) OnChange(this);
}

void TDeferredPerformanceTest::FormMade(TPerformanceTest& form) {
  // Handed over before the form reports its changes: the key already shows this kind.
  form.SetPrimary(HeldPrimary);
  form.OnChange = [this](TObject*) {
    if (OnChange) OnChange(this);
  };
}
