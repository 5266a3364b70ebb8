#pragma once
// Key handlers over the main window's model on the demo instrument (model row 3), with
// the soft keys, the key services and the bottom panel as recording fakes, and a table
// row of what a key's step proposes.

#include <memory>

#include "engine/ranges/ScanRange.h"
#include "tests/support/FakeBottomPanelEditors.h"
#include "tests/support/FakeSoftKeys.h"
#include "tests/support/MainFixture.h"
#include "tests/support/ModelRow.h"
#include "tests/support/RecordingKeyServices.h"
#include "traces/Channel.h"
#include "traces/Trace.h"
#include "ui/model/keys/KeyRegistry.h"

// The key's step from From at Rate proposes Proposed.
struct TStepCase {
  const char* Name;
  KeyId Key;
  double From;
  int Rate;
  double Proposed;
};

class RowKeysTest : public MainModelTest {
 protected:
  void SetUp() override {
    MainModelTest::SetUp();
    UseModelRow(3);
    Own = std::make_unique<KeyContext>(*Model, Keys, TServiceMode::Full);
    Services.PlugInto(Context());
    Context().Bindings = &Bindings;
    Model->Cellar = &Cellar;
  }
  void TearDown() override {
    Model->Cellar = nullptr;
    Own.reset();
    MainModelTest::TearDown();
  }

  TScanRange& Range() { return *Model->ActiveScanRange(); }
  double Step(KeyId key, double value, int rate) {
    Bindings.Increment(Context(), key, value, rate);
    return value;
  }
  // As the operator's key runs it: a command error stays silent.
  void Click(KeyId key) { RunKeyAction([&] { Bindings.Click(Context(), key); }); }

  KeyContext& Context() { return *Own; }

  TKeyBindings Bindings = MakeKeyBindings();
  TFakeSoftKeys Keys;
  std::unique_ptr<KeyContext> Own;
  TRecordingKeyServices Services;
  TFakeCellar Cellar;
};
