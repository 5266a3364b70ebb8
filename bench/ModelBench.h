#pragma once
// The program's modules with the main window's model, for the benchmarks that time what
// the model does: in English with the demo instrument, on a data folder of the process's
// own that goes when the process ends, and a loop that is never run.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/DataFolders.h"
#include "platform/base/Clock.h"
#include "platform/base/EventLoopBase.h"
#include "program/model/Startup.h"
#include "tests/support/HeadlessFrame.h"
#include "tests/support/HeadlessStartup.h"
#include "ui/model/Main.h"

// Nothing waits: the benchmark never runs the loop.
class TIdleLoop : public TEventLoopBase {
 public:
  using TEventLoopBase::TEventLoopBase;

 protected:
  bool WaitUntil(std::int64_t) override { return false; }
};

// Made once per process: the data folder is /tmp/kvezo-<name>-bench-<pid>/.
class TBenchModel {
 public:
  explicit TBenchModel(const std::string& name)
      : Root("/tmp/kvezo-" + name + "-bench-" + std::to_string(getpid()) + "/") {
    static const std::string root = Root;
    std::atexit([] {
      std::error_code error;
      std::filesystem::remove_all(root, error);
    });
    SetDataRoot(Root);
    std::filesystem::create_directories(Root + "locks");
  }
  TBenchModel(const TBenchModel&) = delete;
  TBenchModel& operator=(const TBenchModel&) = delete;

  // The program's start-up with the model on the frame.
  void Install() {
    InstallProgram(HeadlessModelOptions(Loop, Clock, nullptr, Root + "locks", true, Frame, Main, nullptr));
  }

  std::string Root;
  TSteadyClock Clock;
  TIdleLoop Loop{Clock};
  THeadlessFrame Frame;
  TMain* Main = nullptr;
};
