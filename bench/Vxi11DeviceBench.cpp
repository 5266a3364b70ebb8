// The VXI-11 device on loopback, as a controller sees it through libtirpc's client: bare
// NULL calls, an *IDN? round trip (write and read) and the REAL block of a 10001-point
// formatted-data query in one device_read. The device (server, core, executor, handlers
// and a fake main program) runs its loop on a thread of its own.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "tests/bridge/vxi11_device_host/Vxi11DeviceHost.h"
#include "tests/support/Vxi11TirpcClient.h"

namespace {

class HostThread {
 public:
  HostThread() {
    Thread = std::thread([this] {
      Vxi11DeviceHost host;
      host.Server.Values["NAME"] = Variant("Kvezo 716");
      host.Server.Values["CALCulate.SELected.DATA.FDATa"] = Variant(Vxi11DeviceHost::TracePoints());
      if (host.Start()) Port = host.Transport.CorePort();
      Ready = true;
      Poster = host.Loop->poster();
      host.Loop->pumpUntil([this] { return Stop.load(); }, NoTimeout);
    });
    while (!Ready) std::this_thread::yield();
  }
  ~HostThread() {
    Stop = true;
    // The loop may be waiting: a post wakes it to see the flag.
    while (!Poster.post([] {})) std::this_thread::yield();
    Thread.join();
  }
  std::uint16_t Port = 0;

 private:
  std::atomic<bool> Ready{false};
  std::atomic<bool> Stop{false};
  TPoster Poster;
  std::thread Thread;
};

void BM_Vxi11NullCall(benchmark::State& state) {
  HostThread host;
  vxi11_tirpc::Channel core("127.0.0.1", host.Port, vxi11_tirpc::CoreProgram);
  for (auto _ : state) {
    if (core.Call(0, vxi11_tirpc::XdrVoid, nullptr, vxi11_tirpc::XdrVoid, nullptr, 1000) != RPC_SUCCESS) {
      state.SkipWithError("NULL call failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Vxi11NullCall)->UseRealTime();

void BM_Vxi11IdnRoundTrip(benchmark::State& state) {
  HostThread host;
  vxi11_tirpc::Controller c("127.0.0.1", host.Port);
  const int lid = c.CreateLink().Lid;
  for (auto _ : state) {
    if (c.Write(lid, "*IDN?\n").Error != 0 || c.Read(lid).Data != "Kvezo 716") {
      state.SkipWithError("*IDN? failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Vxi11IdnRoundTrip)->UseRealTime();

void BM_Vxi11FdatRealBlock(benchmark::State& state) {
  HostThread host;
  vxi11_tirpc::Controller c("127.0.0.1", host.Port);
  const int lid = c.CreateLink().Lid;
  c.Write(lid, "FORM:DATA REAL;:FORM:BORD NORM\n");
  for (auto _ : state) {
    if (c.Write(lid, "CALC1:DATA:FDAT?\n").Error != 0 || c.Read(lid, 1 << 20).Data.size() != 8 + 160016) {
      state.SkipWithError("FDATa query failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * 160016);
}
BENCHMARK(BM_Vxi11FdatRealBlock)->UseRealTime();

}  // namespace
