// Round trips of one query over the automation socket: the server on its own loop thread,
// the client calling and waiting for each reply in turn. Goal: 20,000 or more a second.
// And the same client's worst wait while 31 others queue large replies and never read.

#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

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

// The trace data query at 10,001 points (a 160 KB reply) and the port count for the rest.
class TTraceDataHandler : public IAutomationHandler {
 public:
  int OpenSession(TPeerRole, std::int64_t, const std::string&) override { return ++Last; }
  void CloseSession(int) override {}
  bool MayWait(const TPathCall&) override { return false; }
  TReplyFrame Call(int, const TPathCall& call) override {
    TReplyFrame reply;
    if (call.Member == "FDATa") {
      reply.Value = Variant(std::vector<double>(20'002, 0.5));
    } else {
      reply.Value = Variant(std::int32_t{2});
    }
    return reply;
  }
  std::string Describe(const std::string&) override { return {}; }
  int Last = 0;
};

// 31 peers each send 600 trace data queries and never read; a polite client's port count
// queries are timed one by one. Reported: the worst wait in milliseconds (worst_ms).
void BM_PoliteClientUnderNonReadingPeers(benchmark::State& state) {
  char pattern[] = "/tmp/kvezo-bench-XXXXXX";
  const std::string root = ::mkdtemp(pattern);
  const std::string folder = root + "/run";
  TBenchServerThread server(folder, [](const TBenchServerThread::TServe& serve) {
    TTraceDataHandler handler;
    serve(handler);
  });
  std::vector<int> peers;
  TPathCall data;
  std::string error;
  ParsePathCall("CALCulate(1).SELected.DATA.FDATa ?", data, error);
  std::string frames = EncodeFrame(THelloFrame{AutomationProtocolVersion, TPeerRole::Client, "reader"});
  for (std::uint32_t id = 1; id <= 600; ++id) frames += EncodeFrame(TCallFrame{id, data});
  for (int i = 0; i < 31 && !server.SocketPath().empty(); ++i) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, server.SocketPath().c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
      (void)::send(fd, frames.data(), frames.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    peers.push_back(fd);
  }
  TAutomationClient client;
  TPathCall call;
  ParsePathCall("SERVice.PORT.COUNt ?", call, error);
  double worst = 0;
  const std::uint32_t status =
      server.SocketPath().empty() ? StatusNotRunning : client.Connect(server.SocketPath(), TPeerRole::Client, "bench");
  if (status != 0) {
    state.SkipWithError(ConnectFailureText(status, server.SocketPath()).c_str());
  } else {
    for (auto _ : state) {
      const auto start = std::chrono::steady_clock::now();
      const TReplyFrame reply = client.call(call);
      const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
      worst = std::max(worst, took.count());
      benchmark::DoNotOptimize(reply.Value);
    }
  }
  state.counters["worst_ms"] = worst;
  client.Close();
  for (const int fd : peers) ::close(fd);
  server.Stop();
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_PoliteClientUnderNonReadingPeers)->UseRealTime()->Iterations(2000);

}  // namespace
