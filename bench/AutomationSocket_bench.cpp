// Round trips of one query over the automation socket: the server on its own loop thread,
// the client calling and waiting for each reply in turn. Goal: 20,000 or more a second.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "bench/ServerThread.h"
#include "remote/AutomationClient.h"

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
  bool MayWait(const TPathCall&) override { return false; }
  std::string Describe(const std::string&) override { return {}; }
  int Last = 0;
};

void BM_AutomationRoundTrip(benchmark::State& state) {
  char pattern[] = "/tmp/kvezo-bench-XXXXXX";
  const std::string root = ::mkdtemp(pattern);
  const std::string folder = root + "/run";
  TBenchServerThread server(folder, [](const TBenchServerThread::TServe& serve) {
    TPortCountHandler handler;
    serve(handler);
  });
  TAutomationClient client;
  TPathCall call;
  std::string error;
  ParsePathCall("SERVice.PORT.COUNt ?", call, error);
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
BENCHMARK(BM_AutomationRoundTrip)->UseRealTime();

}  // namespace
