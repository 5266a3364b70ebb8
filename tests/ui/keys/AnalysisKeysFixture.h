#pragma once
// The analysis keys (time domain, limit and ripple tests, fixture simulator) over the main
// window's model on the demo instrument (model row 3), with the limit and ripple editors,
// the bottom panel and the file dialog as recording fakes.

#include <memory>

#include "engine/ranges/ScanRange.h"
#include "tests/support/FakeBottomPanelEditors.h"
#include "tests/support/FakeSoftKeys.h"
#include "tests/support/ModelRow.h"
#include "tests/support/RecordingKeyServices.h"
#include "tests/ui/MainFixture.h"
#include "traces/Channel.h"
#include "traces/Trace.h"
#include "ui/model/keys/KeyRegistry.h"

class AnalysisKeysTest : public MainModelTest {
 protected:
  void SetUp() override {
    MainModelTest::SetUp();
    UseModelRow(3);
    Own = std::make_unique<KeyContext>(*Model, Keys, TServiceMode::Full);
    Services.PlugInto(Context());
    Context().Bindings = &Bindings;
    Model->LimitEdit1 = &LimitEdit;
    Model->RippleLimitEdit1 = &RippleEdit;
    Model->Cellar = &Cellar;
  }
  void TearDown() override {
    Model->LimitEdit1 = nullptr;
    Model->RippleLimitEdit1 = nullptr;
    Model->Cellar = nullptr;
    Own.reset();
    MainModelTest::TearDown();
  }

  TScanRange& Range() { return *Model->ActiveScanRange(); }
  TTrace& Trace() { return *Model->ActiveTrace(); }
  double Step(KeyId key, double value, int rate) {
    Bindings.Increment(Context(), key, value, rate);
    return value;
  }
  void Set(KeyId key, double value) { Bindings.SetValue(Context(), key, value); }
  double Get(KeyId key) { return Bindings.GetValue(Context(), key); }
  // As the operator's key runs it: a command error stays silent.
  void Click(KeyId key) { RunKeyAction([&] { Bindings.Click(Context(), key); }); }

  KeyContext& Context() { return *Own; }

  TKeyBindings Bindings = MakeKeyBindings();
  TFakeSoftKeys Keys;
  std::unique_ptr<KeyContext> Own;
  TRecordingKeyServices Services;
  TFakeLimitEdit LimitEdit;
  TFakeRippleLimitEdit RippleEdit;
  TFakeCellar Cellar;
};
