// The program's memory around a burst of large automation frames: the built Kvezo as a
// child in demo mode, offscreen, with fresh settings; once it swept, Clients sessions each
// put Frames limit tables of FrameDoubles values at once (rejected or cleared by the
// program: nothing of them is kept), then wait for their replies and leave. Reported, from
// the child's /proc/<pid>/status: its resident memory before the burst ("before_mb"), its
// peak over the whole run ("peak_mb", VmHWM), right after the last reply ("drained_mb")
// and SettleMs later ("after_mb"), when what the burst freed should be back with the
// system; and the processor time the program spent on the burst ("program_cpu_ms").
//
//   build/bench/automation_burst_bench [--program=<another Kvezo to compare>]

#include <benchmark/benchmark.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/ProgramBenchMain.h"
#include "remote/AutomationClient.h"
#include "remote/PathText.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/TempDir.h"

namespace {

constexpr int Clients = 8;
constexpr int Frames = 4;
// About 8 MB a frame: the sessions' unfinished frames stay within the server's cap on
// held input, so none is closed for it.
constexpr std::size_t FrameDoubles = 950'000;
constexpr int SettleMs = 1000;

std::string Program = KVEZO_PROGRAM;

// A figure of /proc/<pid>/status in MB.
double StatusMb(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::strtod(line.c_str() + field.size() + 1, nullptr) / 1024.0;
  }
  return 0;
}

// The processor time the child has used, in ms.
double CpuMs(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  // utime and stime: the 12th and 13th fields after the command's name.
  for (int i = 0; i < 13 && fields >> field; ++i)
    if (i >= 11) ticks += std::strtod(field.c_str(), nullptr);
  return ticks * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Sends every session's frames at once and waits for all replies; false when a session
// was closed or the replies did not all come.
bool Burst(const std::string& socket) {
  TPathCall put;
  std::string error;
  if (!ParsePathCall("SCPI.CALCulate(1).SELected.LIMit.DATA = 0", put, error)) return false;
  put.Args = {Variant(std::vector<double>(FrameDoubles, 0.0))};
  std::vector<std::unique_ptr<TAutomationClient>> clients;
  int replies = 0;
  for (int i = 0; i < Clients; ++i) {
    auto client = std::make_unique<TAutomationClient>();
    if (client->Connect(socket, TPeerRole::Client, "burst") != 0) return false;
    client->OnReply = [&replies](TReplyFrame&) { ++replies; };
    clients.push_back(std::move(client));
  }
  for (auto& client : clients)
    for (int f = 0; f < Frames; ++f) client->send(put);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (replies < Clients * Frames && std::chrono::steady_clock::now() < end) {
    std::vector<pollfd> fds;
    for (auto& client : clients) {
      if (!client->Connected()) return false;
      fds.push_back({client->fd(), static_cast<short>(POLLIN | (client->HasPendingOutput() ? POLLOUT : 0)), 0});
    }
    ::poll(fds.data(), fds.size(), 100);
    for (auto& client : clients)
      if (!client->processIncoming()) return false;
  }
  return replies == Clients * Frames;
}

void BM_AutomationBurstMemory(benchmark::State& state) {
  std::map<std::string, double> sums;
  int runs = 0;
  for (auto _ : state) {
    TTempDir dir;
    const std::string trace = dir.Path("trace.txt");
    TChildProgram program(Program, {}, FreshDemoEnvironment(dir, trace), dir.Path("output.txt"));
    if (!WaitForTraceLine(program, trace, "First sweep of channel 1", std::chrono::seconds(120))) {
      state.SkipWithError("the program did not sweep");
      break;
    }
    const pid_t pid = program.ProcessId();
    const double before = StatusMb(pid, "VmRSS");
    const double cpuBefore = CpuMs(pid);
    const auto start = std::chrono::steady_clock::now();
    const bool served = Burst(dir.Path("runtime/kvezo/Kvezo716.Application-0"));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!served) {
      state.SkipWithError("the burst was not served");
      break;
    }
    const double drained = StatusMb(pid, "VmRSS");
    sums["program_cpu_ms"] += CpuMs(pid) - cpuBefore;
    std::this_thread::sleep_for(std::chrono::milliseconds(SettleMs));
    sums["before_mb"] += before;
    sums["drained_mb"] += drained;
    sums["after_mb"] += StatusMb(pid, "VmRSS");
    sums["peak_mb"] += StatusMb(pid, "VmHWM");
    state.SetIterationTime(seconds);
    program.Signal(SIGTERM);
    program.Wait(std::chrono::seconds(60));
    ++runs;
  }
  for (const auto& [name, sum] : sums) state.counters[name] = runs > 0 ? sum / runs : 0;
}

BENCHMARK(BM_AutomationBurstMemory)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunProgramBenchmarks(argc, argv, Program); }
