// Loading an ini file and reading every key: the cost per key should not grow with the
// size of the section. Loading one and walking its section: the cost of the file alone.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "core/FastIni.h"

namespace {

// Keys "Point[i]", or with `tail` "Point[i]" NUL tail: keys alike after a NUL byte must
// not cost more to find.
std::string KeyOf(int i, const std::string& tail) {
  std::string key = IndexedKey("Point", i);
  if (!tail.empty()) key += '\0' + tail;
  return key;
}

std::string MakeSectionFile(int keys, const std::string& tail) {
  std::string path = "/tmp/kvezo-bench-" + std::to_string(getpid()) + "-" + std::to_string(keys) + ".ini";
  std::ofstream out(path, std::ios::binary);
  out << "[Table]\r\n";
  for (int i = 0; i < keys; ++i) out << KeyOf(i, tail) << "=" << i * 0.5 << "\r\n";
  return path;
}

void BM_FastIniLoadAndReadEveryKey(benchmark::State& state) {
  const int keys = static_cast<int>(state.range(0));
  const std::string tail = state.range(1) ? "x" : "";
  const std::string path = MakeSectionFile(keys, tail);
  for (auto _ : state) {
    TFastIni ini(path);
    double sum = 0;
    for (int i = 0; i < keys; ++i) sum += ini.ReadFloat("Table", KeyOf(i, tail), 0.0);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * keys);
  std::remove(path.c_str());
}
BENCHMARK(BM_FastIniLoadAndReadEveryKey)
    ->Args({1000, 0})
    ->Args({100000, 0})
    ->Args({10000, 1})
    ->Unit(benchmark::kMillisecond);

// Loading a file and walking its section in file order, as the table loaders read a table
// that stands as written: no lookup, so no index should be paid for.
void BM_FastIniLoadAndWalk(benchmark::State& state) {
  const int keys = static_cast<int>(state.range(0));
  const std::string path = MakeSectionFile(keys, "");
  for (auto _ : state) {
    TFastIni ini(path);
    std::size_t bytes = 0;
    ini.ForEachSectionValue("Table", [&bytes](std::string_view line) {
      bytes += line.size();
      return true;
    });
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * keys);
  std::remove(path.c_str());
}
BENCHMARK(BM_FastIniLoadAndWalk)->Arg(100000)->Arg(2000000)->Unit(benchmark::kMillisecond);

// A trace's section as a state holds it: a few dozen settings and a table of indexed keys
// (its memory, one key per point), loaded, the table walked once and every setting looked
// up. The lookups should cost in proportion to the settings, not to the table beside them.
void BM_FastIniSettingsBesideATable(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  constexpr int Sections = 16;
  constexpr int Settings = 40;
  std::string path = "/tmp/kvezo-bench-" + std::to_string(getpid()) + "-beside.ini";
  {
    std::ofstream out(path, std::ios::binary);
    for (int s = 0; s < Sections; ++s) {
      out << "[Trace" << s << "]\r\n";
      for (int k = 0; k < Settings; ++k) out << "Setting" << k << "=" << k << "\r\n";
      for (int i = 0; i < rows; ++i) out << IndexedKey("Mem", i) << "=" << i * 0.5 << " " << -i * 0.25 << "\r\n";
    }
  }
  for (auto _ : state) {
    TFastIni ini(path);
    double sum = 0;
    for (int s = 0; s < Sections; ++s) {
      const std::string section = "Trace" + std::to_string(s);
      ini.ForEachSectionValue(section, [&sum](std::string_view line) {
        sum += static_cast<double>(line.size());
        return true;
      });
      for (int k = 0; k < Settings; ++k) sum += ini.ReadFloat(section, "Setting" + std::to_string(k), 0.0);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * Sections * (rows + Settings));
  std::remove(path.c_str());
}
BENCHMARK(BM_FastIniSettingsBesideATable)->Arg(10001)->Unit(benchmark::kMillisecond);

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
