#pragma once
// The whole program in process: the start-up of the 23 objects with its widgets on the
// offscreen platform, the demo instrument over the session's threads, the manual event loop
// on the fake clock, the demo switch in a settings file of the test's own, a recording
// notifier in place of the boxes and the start-up trace in memory.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/AppContext.h"
#include "engine/sweep/Scanner.h"
#include "program/Program.h"
#include "tests/support/DemoProgramSetup.h"
#include "tests/support/SweepContext.h"
#include "tests/support/TempDir.h"
#include "ui/model/StartupTrace.h"

class ProgramTest : public ::testing::Test, protected TSweepContext {
 protected:
  void SetUp() override {
    WriteDemoSettings(Dir);
    TAppContext::Instance().Attach<TStartupTrace>(&Trace);
  }
  void TearDown() override { Program.reset(); }

  // Makes and starts the program; more ways in when asked.
  void Start(bool watchSignals = false) {
    TProgramSetup setup = DemoProgramSetup(*this);
    setup.WatchSignals = watchSignals;
    if (OwnBoxes) setup.Notifier = nullptr;
    setup.AfterFirstSweep = [this] { ++AfterFirstSweepRuns; };
    Program = std::make_unique<TProgram>(setup);
    Program->Start();
    Scanner = ScannerModule->Scanner.get();
  }

  int Count(const std::string& text) const {
    int n = 0;
    for (const auto& entry : Trace.Entries()) n += entry.Text == text;
    return n;
  }

  TStartupTrace Trace;
  // The program shows its own boxes and notices on the offscreen screen, not the recording
  // notifier.
  bool OwnBoxes = false;
  int AfterFirstSweepRuns = 0;
  std::unique_ptr<TProgram> Program;
};
