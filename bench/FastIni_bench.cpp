// Loading an ini file and reading every key: the cost per key should not grow with the
// size of the section.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "core/FastIni.h"

namespace {

std::string MakeSectionFile(int keys) {
  std::string path = "/tmp/kvezo-bench-" + std::to_string(getpid()) + "-" + std::to_string(keys) + ".ini";
  std::ofstream out(path, std::ios::binary);
  out << "[Table]\r\n";
  for (int i = 0; i < keys; ++i) out << "Point[" << i << "]=" << i * 0.5 << "\r\n";
  return path;
}

void BM_FastIniLoadAndReadEveryKey(benchmark::State& state) {
  const int keys = static_cast<int>(state.range(0));
  const std::string path = MakeSectionFile(keys);
  for (auto _ : state) {
    TFastIni ini(path);
    double sum = 0;
    for (int i = 0; i < keys; ++i) sum += ini.ReadFloat("Table", IndexedKey("Point", i), 0.0);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * keys);
  std::remove(path.c_str());
}
BENCHMARK(BM_FastIniLoadAndReadEveryKey)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_FastIniWriteAndSave(benchmark::State& state) {
  const int keys = static_cast<int>(state.range(0));
  const std::string path = "/tmp/kvezo-bench-save-" + std::to_string(getpid()) + ".ini";
  for (auto _ : state) {
    TFastIni ini(path, TIniOpen::Replace);
    for (int i = 0; i < keys; ++i) ini.WriteFloat("Table", IndexedKey("Point", i), i * 0.5);
    ini.UpdateFile();
  }
  state.SetItemsProcessed(state.iterations() * keys);
  std::remove(path.c_str());
}
BENCHMARK(BM_FastIniWriteAndSave)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
