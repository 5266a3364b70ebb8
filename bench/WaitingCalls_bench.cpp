// What a remote call that may wait costs the program, through the automation socket in
// process: the headless program with the demo instrument and its automation server on a
// loop thread of their own, and a client on the benchmark's thread waiting for each reply
// in turn. Two calls the server runs on a stack of their own: `NAME ?` with the instrument
// known (its condition already holds), and a waited single sweep of two points on the bus
// trigger source (it parks until its sweep ends). Between calls nothing sweeps.
//
// The figure is `program_cpu`: the processor time of every thread of the process but the
// client's, per call (the program's own share of a round trip). Goal: no more than 1.05
// times the same figure of a build whose calls ran on the loop's own stack, as the median
// of alternated pairs, each run on one processor (taskset -c N): the file builds on such a
// build's tree unchanged.

#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "automation/Host.h"
#include "core/AppContext.h"
#include "core/DataFolders.h"
#include "engine/sweep/Scanner.h"
#include "platform/base/Clock.h"
#include "platform/base/PollEventLoop.h"
#include "remote/AutomationClient.h"
#include "remote/PathText.h"
#include "tests/support/HeadlessFrame.h"
#include "tests/support/HeadlessStartup.h"
#include "ui/model/Main.h"

namespace waiting_calls_bench {

// The start and the instrument's arrival take seconds; a broken build gives up after this.
constexpr std::int64_t ReadyPatienceMs = 120'000;

std::int64_t CpuNs(clockid_t which) {
  timespec t{};
  ::clock_gettime(which, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// The program once per process, on a thread of its own that runs its loop until the
// process ends: the data folder /tmp/kvezo-waiting-calls-bench-<pid>/ goes with it.
class TProgramThread {
 public:
  TProgramThread() : Root("/tmp/kvezo-waiting-calls-bench-" + std::to_string(::getpid()) + "/") {
    static const std::string root = Root;
    std::atexit([] {
      std::error_code error;
      std::filesystem::remove_all(root, error);
    });
    SetDataRoot(Root);
    std::filesystem::create_directories(Root + "locks");
    std::thread([this] { Run(); }).detach();
    // Waits asleep: the benchmark runs the whole process on one processor, where a spin
    // would hold back the start it waits for.
    Ready.wait(false);
  }

  std::string Root;
  std::string SocketPath;  // empty when the program did not come up
  std::string Error;

 private:
  void Run() {
    std::unique_ptr<IEventLoop> loop = MakePollEventLoop(&Clock);
    TMain* model = nullptr;
    TScanner& scanner =
        InstallProgram(HeadlessModelOptions(*loop, Clock, nullptr, Root + "locks", true, Frame, model, nullptr));
    TAutomationHost host(*loop, false, [] {});
    if (!host.Server().Claim(Root + "run") || !host.Server().Listen()) {
      Error = "no server: " + host.Server().Error();
    } else if (loop->pumpUntil(
                   [&] { return scanner.Active != 0 && model->Panel(TStatusPanel::Ready).Text == "Ready"; },
                   ReadyPatienceMs) != TPumpResult::ConditionMet) {
      Error = "the demo instrument never came ready";
    } else {
      SocketPath = host.Server().socketPath();
    }
    Ready = true;
    Ready.notify_all();
    loop->run();
  }

  TSteadyClock Clock;
  THeadlessFrame Frame;
  std::atomic<bool> Ready{false};
};

TProgramThread& Program() {
  static TProgramThread* program = new TProgramThread();
  return *program;
}

// Sends `text` and says what went wrong, or nothing.
std::string Call(TAutomationClient& client, const std::string& text) {
  TPathCall call;
  std::string error;
  if (!ParsePathCall(text, call, error)) return text + ": " + error;
  const TReplyFrame reply = client.call(call);
  return reply.Status == 0 ? std::string() : text + ": " + reply.Message;
}

// Connects, sets up with `setup`, then times `text` a call per iteration.
void RoundTrips(benchmark::State& state, const std::vector<std::string>& setup, const std::string& text) {
  TProgramThread& program = Program();
  TAutomationClient client;
  if (program.SocketPath.empty()) {
    state.SkipWithError(program.Error.c_str());
    return;
  }
  if (client.Connect(program.SocketPath, TPeerRole::Client, "bench") != 0) {
    state.SkipWithError("cannot connect");
    return;
  }
  for (const std::string& line : setup) {
    if (const std::string fault = Call(client, line); !fault.empty()) {
      state.SkipWithError(fault.c_str());
      client.Close();
      return;
    }
  }
  TPathCall call;
  std::string error;
  ParsePathCall(text, call, error);
  std::string fault;
  const std::int64_t process0 = CpuNs(CLOCK_PROCESS_CPUTIME_ID), client0 = CpuNs(CLOCK_THREAD_CPUTIME_ID);
  for (auto _ : state) {
    const TReplyFrame reply = client.call(call);
    if (reply.Status != 0 && fault.empty()) fault = text + ": " + reply.Message;
    benchmark::DoNotOptimize(reply.Value);
  }
  const std::int64_t process = CpuNs(CLOCK_PROCESS_CPUTIME_ID) - process0,
                     own = CpuNs(CLOCK_THREAD_CPUTIME_ID) - client0;
  if (!fault.empty()) state.SkipWithError(fault.c_str());
  state.SetItemsProcessed(state.iterations());
  state.counters["program_cpu"] = benchmark::Counter(
      static_cast<double>(process - own) * 1e-9, benchmark::Counter::kAvgIterations);
  client.Close();
}

// Nothing sweeps between calls: the bus trigger source, continuous.
const std::vector<std::string> BusSource = {"TRIGger.SEQuence.SOURce = \"BUS\"", "INITiate(1).CONTinuous = 1"};

void BM_NameInstrumentKnown(benchmark::State& state) { RoundTrips(state, BusSource, "NAME ?"); }
void BM_WaitedTwoPointSweep(benchmark::State& state) {
  std::vector<std::string> setup = BusSource;
  setup.push_back("SENSe(1).SWEep.POINts = 2");
  RoundTrips(state, setup, "TRIGger.SEQuence.SINGle()");
}
BENCHMARK(BM_NameInstrumentKnown)->Iterations(3000)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WaitedTwoPointSweep)->Iterations(1000)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace waiting_calls_bench
