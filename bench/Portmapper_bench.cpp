// How long a call to the system's portmapper waits when the portmapper does not answer (a
// stopped rpcbind: the kernel takes the connection, nothing replies): what holds a bridge
// asked to end, and the program's clean-up, per call. Each call gives up after
// PortmapperAnswerMs, connection included.
//   build/bench/kvezo_bench --benchmark_filter=StalledPortmapper

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "remote/Portmapper.h"
#include "tests/support/SilentListener.h"

namespace {

void StalledPortmapperCall(benchmark::State& state) {
  const std::string folder = std::filesystem::temp_directory_path() / ("kvezo-pm-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/rpcbind.sock";
  {
    TSilentListener port;
    TSilentListener local(path);
    if (!port.Ok || !local.Ok) {
      state.SkipWithError("no listening sockets");
    } else {
      const std::unique_ptr<IPortmapper> pm = MakeSystemPortmapper({path, port.Port});
      int gaveUp = 0, came = 0;
      for (auto _ : state) {
        switch (state.range(0)) {
          case 0: benchmark::DoNotOptimize(pm->Lookup(395183, 1)); break;
          case 1: benchmark::DoNotOptimize(pm->Unset(395183, 1)); break;
          default: benchmark::DoNotOptimize(pm->Set(395183, 1, 4000)); break;
        }
        // The connections given up are taken off the listeners' queues.
        port.Look(gaveUp, came);
        local.Look(gaveUp, came);
      }
    }
  }
  std::filesystem::remove_all(folder);
  state.SetLabel(state.range(0) == 0 ? "look-up" : state.range(0) == 1 ? "removal" : "mapping");
}
BENCHMARK(StalledPortmapperCall)->Arg(0)->Arg(1)->Arg(2)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
