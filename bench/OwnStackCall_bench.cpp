// What a call that may wait costs the program beyond its member: through the automation
// socket in process, a member run on a stack of its own that finds its condition already
// met (a name asked with the instrument known), and one that parks once until the loop's
// next turn (a waited sweep ended by the loop). Processor time of the whole process per
// call: goal no more than 1.05 times a call run on the loop's own stack.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/ServerThread.h"
#include "platform/base/OwnStack.h"
#include "remote/AutomationClient.h"

namespace own_stack_bench {

// "WAITS" parks until a task it posts has run; "KNOWN" may wait but finds its condition
// met; "PLAIN" runs on the loop's own stack.
class TWaitingHandler : public IAutomationHandler {
 public:
  explicit TWaitingHandler(TBenchServerThread* const& server) : Server(server) {}
  int OpenSession(TPeerRole, std::int64_t, const std::string&) override { return ++Last; }
  void CloseSession(int) override {}
  TReplyFrame Call(int, const TPathCall& call) override {
    TReplyFrame reply;
    if (call.Member == "WAITS") {
      IEventLoop& loop = Server->EventLoop();
      bool done = false;
      loop.post([&done] { done = true; });
      ParkUntil(loop, [&done] { return done; }, 30'000);
    } else if (call.Member == "KNOWN") {
      ParkUntil(Server->EventLoop(), [] { return true; }, 30'000);
    }
    reply.Value = Variant(std::string("Analyzer"));
    return reply;
  }
  bool MayWait(const TPathCall& call) override { return call.Member != "PLAIN"; }
  std::string Describe(const std::string&) override { return {}; }
  TBenchServerThread* const& Server;
  int Last = 0;
};

void RoundTrips(benchmark::State& state, const char* member) {
  char pattern[] = "/tmp/kvezo-bench-XXXXXX";
  const std::string root = ::mkdtemp(pattern);
  TBenchServerThread* self = nullptr;
  TBenchServerThread server(root + "/run", [&self](const TBenchServerThread::TServe& serve) {
    TWaitingHandler handler(self);
    serve(handler);
  });
  self = &server;
  TAutomationClient client;
  TPathCall call;
  call.Member = member;
  if (server.SocketPath().empty() || client.Connect(server.SocketPath(), TPeerRole::Client, "bench") != 0) {
    state.SkipWithError("no server");
  } else {
    for (auto _ : state) {
      const TReplyFrame reply = client.call(call);
      benchmark::DoNotOptimize(reply.Value);
    }
  }
  state.SetItemsProcessed(state.iterations());
  client.Close();
  server.Stop();
  std::filesystem::remove_all(root);
}

void BM_CallOnTheLoopsStack(benchmark::State& state) { RoundTrips(state, "PLAIN"); }
void BM_CallOnItsOwnStackConditionMet(benchmark::State& state) { RoundTrips(state, "KNOWN"); }
void BM_CallOnItsOwnStackParkedOnce(benchmark::State& state) { RoundTrips(state, "WAITS"); }
BENCHMARK(BM_CallOnTheLoopsStack)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_CallOnItsOwnStackConditionMet)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_CallOnItsOwnStackParkedOnce)->UseRealTime()->MeasureProcessCPUTime();

}  // namespace own_stack_bench
