// A ripple limit table through the whole bridge: the program message on the simulated bus,
// the parser, the handler and the link, up to the array the peer receives, for messages of
// 64 KiB, 256 KiB and a whole 1 MiB input buffer. The time per byte must not grow with the
// length of the table (the fitted complexity stays O(N)).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "bench/BridgeBench.h"

namespace {

// Bands of state, start, stop and limit, as a controller writes them, up to `bytes`
// characters; `values` is the number of list elements.
std::string RippleMessage(std::size_t bytes, std::size_t& values) {
  std::string message = "CALC2:RLIM:DATA (1";
  values = 1;
  for (std::size_t band = 0; message.size() < bytes - 64; ++band) {
    message += ",1," + std::to_string(1000000 + band * 1000) + "E3," + std::to_string(1000500 + band * 1000) +
               "E3,0.25";
    values += 4;
  }
  return message + ")";
}

void BM_RippleTableUpload(benchmark::State& state) {
  TBenchBridge bridge;
  std::size_t values = 0;
  const std::string message = RippleMessage(static_cast<std::size_t>(state.range(0)), values);
  for (auto _ : state) {
    bridge.Bus.Write(message);
    bridge.Bus.DeliverAll();
    bridge.Bus.Log.clear();
    if (bridge.Peer.Received != values) {
      state.SkipWithError("the peer did not receive the whole table");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(message.size()));
  state.SetComplexityN(static_cast<std::int64_t>(message.size()));
  state.counters["values"] = static_cast<double>(values);
}
BENCHMARK(BM_RippleTableUpload)
    ->Arg(65536)
    ->Arg(262144)
    ->Arg(1048575)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
