#pragma once
// The analysis keys (time domain, limit and ripple tests, fixture simulator) over the main
// window's model on the demo instrument (model row 3), with the limit and ripple editors,
// the bottom panel and the file dialog as recording fakes.

#include "tests/support/FakeBottomPanelEditors.h"
#include "tests/ui/keys/RowKeysFixture.h"
#include "traces/Trace.h"

class AnalysisKeysTest : public RowKeysTest {
 protected:
  void SetUp() override {
    RowKeysTest::SetUp();
    Model->LimitEdit1 = &LimitEdit;
    Model->RippleLimitEdit1 = &RippleEdit;
  }
  void TearDown() override {
    Model->LimitEdit1 = nullptr;
    Model->RippleLimitEdit1 = nullptr;
    RowKeysTest::TearDown();
  }

  TTrace& Trace() { return *Model->ActiveTrace(); }
  void Set(KeyId key, double value) { Bindings.SetValue(Context(), key, value); }
  double Get(KeyId key) { return Bindings.GetValue(Context(), key); }

  TFakeLimitEdit LimitEdit;
  TFakeRippleLimitEdit RippleEdit;
};
