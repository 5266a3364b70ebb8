// What the automation server's memory of its clients costs: a refused connection's claim
// and a new connection's rank (how many claims go before it), with thousands of clients
// claiming at once, and the memory a claim takes. Every client here has stopped once, as
// stallers do, and one newcomer that never stopped is ranked among them.
//   build/bench/kvezo_bench --benchmark_filter=UploadRules

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <map>

#include "remote/UploadRules.h"
#include "tests/support/ManualEventLoop.h"

namespace {

std::size_t HeapInUse() { return mallinfo2().uordblks; }

void UploadRulesKnocks(benchmark::State& state) {
  const auto clients = static_cast<std::int64_t>(state.range(0));
  FakeClock clock;
  ManualEventLoop loop(clock);
  const std::size_t before = HeapInUse();
  std::size_t perClaim = 0;
  {
    TUploadRules rules(loop, [] { return false; });
    for (std::int64_t pid = 1; pid <= clients; ++pid) {
      rules.StoppedClient(pid);
      rules.Refused(pid);
    }
    perClaim = (HeapInUse() - before) / static_cast<std::size_t>(clients);
    const std::map<std::int64_t, std::size_t> held{{1, 1}, {2, 1}};
    std::int64_t pid = 1;
    for (auto _ : state) {
      // A staller knocks again, and a newcomer is ranked.
      rules.Refused(pid);
      benchmark::DoNotOptimize(rules.ClaimsAhead(pid, held));
      benchmark::DoNotOptimize(rules.ClaimsAhead(clients + 1, held));
      pid = pid % clients + 1;
    }
    state.counters["claims"] = static_cast<double>(rules.Claims());
  }
  state.counters["bytes_per_claim"] = static_cast<double>(perClaim);
}
BENCHMARK(UploadRulesKnocks)->Arg(200)->Arg(1'000)->Arg(ClaimsKept);

}  // namespace
