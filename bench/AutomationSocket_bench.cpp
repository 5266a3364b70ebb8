// Round trips of one query over the automation socket: the server on its own loop thread,
// the client calling and waiting for each reply in turn. Goal: 20,000 or more a second.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "platform/AutomationClient.h"
#include "platform/AutomationServer.h"
#include "platform/PollEventLoop.h"

namespace {

// Answers the port count as the service node does, without a model behind it.
class TPortCountHandler : public IAutomationHandler {
 public:
  int OpenSession(TPeerRole, std::int64_t, const std::string&) override { return ++Last; }
  void CloseSession(int) override {}
  TReplyFrame Call(int, const TPathCall&) override {
    TReplyFrame reply;
    reply.Value = Variant(std::int32_t{2});
    return reply;
  }
  std::string Describe(const std::string&) override { return {}; }
  int Last = 0;
};

void BM_AutomationRoundTrip(benchmark::State& state) {
  char pattern[] = "/tmp/kvezo-bench-XXXXXX";
  const std::string root = ::mkdtemp(pattern);
  const std::string folder = root + "/run";
  std::atomic<bool> ready{false};
  std::string path;
  IEventLoop* loopPtr = nullptr;
  std::thread serverThread([&] {
    const std::unique_ptr<IEventLoop> owned = MakePollEventLoop();
    IEventLoop& loop = *owned;
    TPortCountHandler handler;
    TAutomationServer server(loop, handler);
    if (server.Claim(folder) && server.Listen()) path = server.socketPath();
    loopPtr = &loop;
    ready = true;
    loop.run();
    server.Stop();
  });
  while (!ready) std::this_thread::yield();
  TAutomationClient client;
  TPathCall call;
  std::string error;
  ParsePathCall("SERVice.PORT.COUNt ?", call, error);
  if (path.empty() || client.Connect(path, TPeerRole::Client, "bench") != 0) {
    state.SkipWithError("no server");
  } else {
    for (auto _ : state) {
      const TReplyFrame reply = client.call(call);
      benchmark::DoNotOptimize(reply.Value);
    }
  }
  state.SetItemsProcessed(state.iterations());
  client.Close();
  loopPtr->requestShutdown();
  serverThread.join();
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_AutomationRoundTrip)->UseRealTime();

}  // namespace
