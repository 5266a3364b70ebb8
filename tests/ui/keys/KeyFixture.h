#pragma once
// The handlers over the main window's model on the program's own start-up (demo
// instrument, manual loop on the fake clock): the soft keys without widgets, recording
// services and editors, and every handler file's bindings.

#include <memory>
#include <vector>

#include "controls/model/EditRequest.h"
#include "tests/support/FakeSoftKeys.h"
#include "tests/support/MainFixture.h"
#include "tests/support/RecordingKeyServices.h"
#include "traces/Channel.h"
#include "traces/Trace.h"
#include "ui/model/keys/KeyContext.h"
#include "ui/model/keys/KeyRegistry.h"

class TRecordingEditors : public IInplacedEditors {
 public:
  void Open(const TEditRequest& request) override { Requests.push_back(request); }
  std::vector<TEditRequest> Requests;
};

class KeysTest : public MainModelTest {
 protected:
  void SetUp() override {
    MainModelTest::SetUp();
    Frame.SoftKeys = &Keys;
    TAppContext::Instance().Attach<IInplacedEditors>(&Editors);
    Context = std::make_unique<KeyContext>(*Model, Keys, TServiceMode::Full);
    Context->Bindings = &Bindings;
    Services.PlugInto(*Context);
  }
  void TearDown() override {
    Context.reset();
    MainModelTest::TearDown();
  }

  void Click(KeyId key) { Bindings.Click(*Context, key); }
  TTrace& Trace() { return *Model->ActiveTrace(); }
  TChannel& Channel() { return *Model->ActiveChannel(); }

  TFakeSoftKeys Keys;
  TRecordingEditors Editors;
  TRecordingKeyServices Services;
  TKeyBindings Bindings = MakeKeyBindings();
  std::unique_ptr<KeyContext> Context;
};
