// Calibration standard data through the whole bridge: a program message on the simulated
// bus, the device core, the handler and the link, up to the array a peer receives; and the
// reply of 20002 values as an ASCII list and as a REAL block. The cost per number must not
// grow with the length of the list.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bridge/ScpiReplies.h"
#include "bench/BridgeBench.h"

namespace {

std::vector<double> Values(std::int64_t count) {
  std::vector<double> values(static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < values.size(); ++i)
    values[i] = (i % 2 ? -1.0 : 1.0) * (0.001 * static_cast<double>(i % 9973) + 1e-7);
  return values;
}

// Short numbers for the largest list, so that 200000 of them fit in one message under 1 MiB.
std::string Upload(std::int64_t count) {
  std::string message = "SENS1:CORR:COLL:DATA:OPEN 1";
  if (count > 100000) {
    for (std::int64_t i = 0; i < count; ++i) message += i % 2 ? ",-0.25" : ",0.5";
  } else {
    std::string text;
    FormatRealValues(Values(count), text);
    message += "," + text;
  }
  return message;
}

void BM_CalDataUpload(benchmark::State& state) {
  TBenchBridge bridge;
  const std::string message = Upload(state.range(0));
  for (auto _ : state) {
    bridge.Bus.Write(message);
    bridge.Bus.DeliverAll();
    bridge.Bus.Log.clear();
    if (bridge.Peer.Received != static_cast<std::size_t>(state.range(0))) {
      state.SkipWithError("the peer did not receive the whole list");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["message_bytes"] = static_cast<double>(message.size());
}
BENCHMARK(BM_CalDataUpload)->Arg(2002)->Arg(20002)->Arg(200000)->Unit(benchmark::kMicrosecond);

void CalDataReply(benchmark::State& state, const char* format) {
  TBenchBridge bridge;
  bridge.Peer.Answer = Variant(Values(20002));
  bridge.Bus.Write(format);
  bridge.Bus.DeliverAll();
  for (auto _ : state) {
    bridge.Bus.Write("SENS1:CORR:COLL:DATA:OPEN? 1");
    bridge.Bus.DeliverAll();
    const auto reply = bridge.Bus.Read();
    bridge.Bus.DeliverAll();
    bridge.Bus.Log.clear();
    if (!reply || reply->empty()) {
      state.SkipWithError("no reply");
      return;
    }
    benchmark::DoNotOptimize(reply->data());
  }
  state.SetItemsProcessed(state.iterations() * 20002);
}
void BM_CalDataReplyAscii(benchmark::State& state) { CalDataReply(state, "FORM:DATA ASC"); }
void BM_CalDataReplyReal(benchmark::State& state) { CalDataReply(state, "FORM:DATA REAL"); }
BENCHMARK(BM_CalDataReplyAscii)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CalDataReplyReal)->Unit(benchmark::kMicrosecond);

}  // namespace
