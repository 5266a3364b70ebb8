/*
 * Runs the demo measurement without a window and prints its progress and sweep tables to standard
 * output. Arguments are parsed first, then a Qt event loop drives the run, whose callbacks do the
 * printing. Print and Flush remember the first output error, and ExitCode turns it into a failing
 * result at the end. The result is 2 for bad arguments, 1 for a failed run or lost output, else 0.
 */
#include "program/ConsoleDemo.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "KvezoVersion.h"
#include "core/DataFolders.h"
#include "core/FloatText.h"
#include "engine/link/Device.h"
#include "engine/ranges/ScanRange.h"
#include "platform/QtEventLoop.h"
#include "platform/base/Clock.h"
#include "platform/base/SettingsStore.h"
#include "program/model/DemoRun.h"

namespace {

// The reason the first write to standard output failed; 0 while all went out.
int OutputError = 0;

// Output is buffered, so a failed write may surface here or not until Flush.
void Print(const std::string& text) {
  if (std::fputs(text.c_str(), stdout) == EOF && OutputError == 0) OutputError = errno;
}

void Flush() {
  if (std::fflush(stdout) != 0 && OutputError == 0) OutputError = errno;
}

// Whatever else went right, output that did not arrive is a failure the caller must see
// (a full disk or a closed pipe behind a redirection).
int ExitCode(int code) {
  // The flush comes before the checks, since text still in the buffer can fail only now.
  Flush();
  if (OutputError == 0 && std::ferror(stdout)) OutputError = EIO;
  if (OutputError == 0) return code;
  std::fprintf(stderr, "Cannot write to standard output: %s\n", std::strerror(OutputError));
  // An earlier failure keeps its own code; only success becomes 1.
  return code == 0 ? 1 : code;
}

}  // namespace

int RunConsoleDemo(int argc, char** argv, int firstArgument) {
  std::vector<std::string> arguments;
  // Copied before QCoreApplication is made, because Qt may remove options it recognises from argc
  // and argv.
  for (int i = firstArgument; i < argc; ++i) arguments.emplace_back(argv[i]);
  QCoreApplication application(argc, argv);

  TDemoOptions options;
  options.SettingsFile = DefaultSettingsFile();
  options.MachineSettingsFile = MachineSettingsFile();
  std::string error;
  if (!ParseDemoArguments(arguments, options, error)) {
    std::fprintf(stderr, "%s\nUsage: Kvezo --console-demo [--sweeps N] [--points N]\n", error.c_str());
    return 2;
  }

  Print(std::string("Kvezo ") + KVEZO_VERSION_TEXT + "\n");
  Print("Console demo of the measurement engine, sweeping the demo instrument\n"
        "(no instrument on USB is used).\n");
  try {
    Print("Data folder: " + GetDataRoot() + "\n");
    // Declared before `run`, which uses it by reference, so it is destroyed after it.
    const std::unique_ptr<IEventLoop> loop = MakeQtEventLoop();
    TDemoRun run(*loop, MonotonicClock(), options);
    run.OnReady = [&run] {
      // Range() and Device are dereferenced unchecked, so OnReady must not come before both are
      // set.
      const TScanRange& range = *run.Range();
      Print("Demo instrument ready: " + Device->GetModelNameLatin() + ", " + std::to_string(range.Count()) +
            " points from " + FormatGeneral(range.FrequencyStart / 1e6, 6) + " to " +
            FormatGeneral(range.FrequencyStop / 1e6, 6) + " MHz.\n");
    };
    run.OnSweep = [&run](int number, const TDemoSweep& sweep) {
      Print("\nSweep " + std::to_string(number) + " of " + std::to_string(run.Options().Sweeps) + "\n" +
            FormatSweepTable(sweep));
      // Redirected output is normally block-buffered; flushing lets a reader see each sweep as it
      // finishes.
      Flush();
    };
    Print("Waiting for the demo instrument to arrive and settle...\n");
    Flush();
    if (!run.Run(error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return ExitCode(1);
    }
    const int sweeps = run.SweepsDone();
    Print("\nDone: " + std::to_string(sweeps) + (sweeps == 1 ? " sweep" : " sweeps") + " measured.\n");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return ExitCode(1);
  }
  return ExitCode(0);
}
