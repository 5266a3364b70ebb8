// The program's start-up, timed whole: the built Kvezo as a child, offscreen, with fresh
// demo settings, from the process start to its first completed sweep (by its start-up
// trace), then SIGTERM. Reported besides the total: the program's own waits (the 100 ms
// of the wiring timer, the demo instrument's 1000 ms arrival, the scanner's 5000 ms
// start-up wait, the first sweep's estimated sweep time) and each phase between the
// trace's marks, and what is left once the waits are taken off ("other_ms", and its share
// of the total, "other_pct"). The goal: "other_ms" at most OtherLimitMs, printed with the
// results (never asserted: the figure depends on the machine and its load).
//
// The phases, in order: process_to_main_ms (the dynamic loader and static data),
// main_to_entry_ms (the Qt application), entry_to_main_window_ms (the data modules, the
// fonts, the main window with its soft keys), main_window_to_wiring_ms (the 100 ms of the
// wiring timer, longer while what follows the main window still runs), wiring_ms,
// session_to_loading_ms, loading_to_ready_ms (the arrival and the start-up wait),
// first_sweep_ms (the sweep time and what the first sweep costs besides).
//
//   build/bench/startup_bench [--benchmark_repetitions=N]

#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/sweep/Scanner.h"
#include "platform/DemoTransport.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/TempDir.h"
#include "ui/model/Main.h"

namespace {

constexpr double OtherLimitMs = 100;

double Ms(std::int64_t ns) { return static_cast<double>(ns) / 1e6; }

void BM_StartupToFirstSweep(benchmark::State& state) {
  std::map<std::string, double> sums;
  int runs = 0;
  for (auto _ : state) {
    TTempDir dir;
    const std::string trace = dir.Path("trace.txt");
    TChildProgram program(KVEZO_PROGRAM, {}, FreshDemoEnvironment(dir, trace),
                          dir.Path("output.txt"));
    const auto swept = WaitForTraceLine(program, trace, "First sweep of channel 1", std::chrono::seconds(120));
    if (!swept) {
      state.SkipWithError("the program did not sweep");
      break;
    }
    program.Signal(SIGTERM);
    program.Wait(std::chrono::seconds(60));
    const std::vector<TTraceLine> lines = ReadTraceFile(trace);
    const auto at = [&](const char* text) { return TraceTime(lines, text).value_or(*swept); };
    double sweepTime = 0;
    for (const TTraceLine& line : lines) {
      if (line.Text.rfind("Sweep time ", 0) == 0) sweepTime = std::strtod(line.Text.c_str() + 11, nullptr) * 1e3;
    }
    const double total = Ms(*swept - program.StartNs);
    const double waits = static_cast<double>(TMain::DelayInitMs + TDemoTransport::ArrivalDelayMs +
                                             TScanner::StartupWaitMs) +
                         sweepTime;
    state.SetIterationTime(total / 1e3);
    sums["total_ms"] += total;
    sums["waits_ms"] += waits;
    sums["other_ms"] += total - waits;
    sums["other_pct"] += 100.0 * (total - waits) / total;
    sums["sweep_time_ms"] += sweepTime;
    sums["process_to_entry_ms"] += Ms(at("Entry") - program.StartNs);
    sums["process_to_main_ms"] += Ms(at("Main") - program.StartNs);
    sums["main_to_entry_ms"] += Ms(at("Entry") - at("Main"));
    sums["entry_to_main_window_ms"] += Ms(at("Made Main") - at("Entry"));
    sums["creation_ms"] += Ms(at("Started") - at("Entry"));
    sums["main_to_wiring_ms"] += Ms(at("DelayInit") - at("Made Main"));
    sums["wiring_ms"] += Ms(at("OpenSession") - at("DelayInit"));
    // The demo controller is recognised at once; it "arrives" a second later, and the
    // start-up wait follows: both lie between "Loading" and "Ready".
    sums["session_to_loading_ms"] += Ms(at("Loading") - at("OpenSession"));
    sums["loading_to_ready_ms"] += Ms(at("Ready") - at("Loading"));
    sums["first_sweep_ms"] += Ms(*swept - at("Ready"));
    ++runs;
  }
  for (const auto& [name, sum] : sums) state.counters[name] = runs > 0 ? sum / runs : 0;
}

BENCHMARK(BM_StartupToFirstSweep)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("Goal: other_ms (the start-up beyond its own waits) at most %.0f ms.\n", OtherLimitMs);
  return 0;
}
