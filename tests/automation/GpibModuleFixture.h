#pragma once
// The remote-control module of a suite over the headless model: a module of the suite's
// own in the module slot, reporting to a recording sink and starting the bridge through a
// fake launcher. When it goes (at the end, or earlier through Drop), the start-up's own
// module is back in the slot for the model's shutdown.

#include <gtest/gtest.h>

#include <memory>

#include "automation/Gpib.h"
#include "core/AppContext.h"
#include "tests/support/FakeBridge.h"
#include "tests/support/HeadlessModel.h"

class GpibModuleTest : public ::testing::Test {
 protected:
  GpibModuleTest() {
    TGPIBSetup setup;
    setup.Sink = &Sink;
    setup.Launcher = &Launcher;
    Gpib = std::make_unique<TGPIB>(setup);
    TAppContext::Instance().Attach<TGPIBBase>(Gpib.get());
  }
  ~GpibModuleTest() override { Drop(); }
  void Drop() {
    TAppContext::Instance().Attach<TGPIBBase>(Startup);
    Gpib.reset();
  }

  THeadlessModel Program;
  TGPIBBase* Startup = GPIB.get();
  TFakeLauncher Launcher;
  TRecordingSink Sink;
  std::unique_ptr<TGPIB> Gpib;
};
