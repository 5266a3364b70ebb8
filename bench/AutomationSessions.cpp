// The program's cost of a session against how many came before it: the built Kvezo as a
// child in demo mode, offscreen, with fresh settings; once it swept, one session stays
// open while sessions come one after another, each saying hello, asking the name,
// reading the reply and closing. Reported: the time a session takes over the first
// Block sessions ("start_ms") and over the Block after the first 50,000 ("after_ms"), and
// the program's resident memory before the first ("before_mb") and after 50,000
// ("after_mb"), from its /proc/<pid>/status.
//
//   build/bench/automation_sessions_bench [--program=<another Kvezo to compare>]

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/ProgramBenchMain.h"
#include "remote/AutomationClient.h"
#include "remote/PathText.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/TempDir.h"

namespace {

constexpr int Block = 10'000;
constexpr int Before = 50'000;

std::string Program = KVEZO_PROGRAM;

double StatusMb(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::strtod(line.c_str() + field.size() + 1, nullptr) / 1024.0;
  }
  return 0;
}

// `count` sessions in a row; their time in seconds, or a negative number when one failed.
double Sessions(const std::string& socket, const TPathCall& name, int count) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    TAutomationClient client;
    if (client.Connect(socket, TPeerRole::Client, "one of many") != 0) return -1;
    if (client.call(name).Status != 0) return -1;
    client.Close();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_AutomationSessionsInARow(benchmark::State& state) {
  TPathCall name;
  std::string error;
  ParsePathCall("NAME ?", name, error);
  for (auto _ : state) {
    TTempDir dir;
    const std::string trace = dir.Path("trace.txt");
    TChildProgram program(Program, {}, FreshDemoEnvironment(dir, trace), dir.Path("output.txt"));
    if (!WaitForTraceLine(program, trace, "First sweep of channel 1", std::chrono::seconds(120))) {
      state.SkipWithError("the program did not sweep");
      break;
    }
    const pid_t pid = program.ProcessId();
    const std::string socket = dir.Path("runtime/kvezo/Kvezo716.Application-0");
    TAutomationClient kept;
    if (kept.Connect(socket, TPeerRole::Client, "kept open") != 0) {
      state.SkipWithError("no session");
      break;
    }
    state.counters["before_mb"] = StatusMb(pid, "VmRSS");
    const double first = Sessions(socket, name, Block);
    const double middle = first < 0 ? -1 : Sessions(socket, name, Before - Block);
    state.counters["after_mb"] = StatusMb(pid, "VmRSS");
    const double after = middle < 0 ? -1 : Sessions(socket, name, Block);
    if (after < 0 || kept.call(name).Status != 0) {
      state.SkipWithError("a session failed");
      break;
    }
    state.counters["start_ms"] = first * 1000 / Block;
    state.counters["after_ms"] = after * 1000 / Block;
    state.SetIterationTime(first + middle + after);
    program.Signal(SIGTERM);
    program.Wait(std::chrono::seconds(60));
  }
}

BENCHMARK(BM_AutomationSessionsInARow)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) { return RunProgramBenchmarks(argc, argv, Program); }
