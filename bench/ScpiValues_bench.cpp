// The bridge's numeric lists and replies: a list of numbers from a program message into
// doubles, doubles into an ASCII list or a definite-length block. The cost per number
// should not grow with the length of the list.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bridge/ScpiParameters.h"
#include "bridge/ScpiReplies.h"
#include "bridge/ScpiValues.h"
#include "remote/Variant.h"

namespace {

// A list as a controller uploads calibration data: signed numbers with exponents.
std::string MakeList(std::int64_t count) {
  std::string text;
  text.reserve(static_cast<std::size_t>(count) * 16);
  for (std::int64_t i = 0; i < count; ++i) {
    if (i != 0) text += ',';
    text += (i % 2 ? "-" : "");
    text += std::to_string(1 + i % 9973) + "." + std::to_string(i % 1000) + "E-3";
  }
  return text;
}

std::vector<double> MakeValues(std::int64_t count) {
  std::vector<double> values(static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = (i % 2 ? -1.0 : 1.0) * (0.001 * static_cast<double>(i) + 1e-7);
  return values;
}

void BM_ScpiNumbersToVariant(benchmark::State& state) {
  const std::string text = MakeList(state.range(0));
  ScpiParam list;
  if (ParseListParameter(text, list) != 0) {
    state.SkipWithError("the list does not parse");
    return;
  }
  for (auto _ : state) {
    Variant values;
    benchmark::DoNotOptimize(ScpiNumbersToVariant(list, values));
    benchmark::DoNotOptimize(values);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ScpiNumbersToVariant)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

void BM_FormatRealList(benchmark::State& state) {
  const Variant values(MakeValues(state.range(0)));
  for (auto _ : state) {
    std::string text;
    FormatRealList(values, text);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FormatRealList)->Arg(10001)->Arg(1000000)->Unit(benchmark::kMicrosecond);

void BM_BuildBinaryBlock(benchmark::State& state) {
  const Variant values(MakeValues(state.range(0)));
  const bool real64 = state.range(1) != 0;
  std::vector<std::uint8_t> out(20000000);
  std::size_t written = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(BuildBinaryBlock(values, out, real64, true, written));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildBinaryBlock)->ArgsProduct({{10001, 1000000}, {1, 0}})->Unit(benchmark::kMicrosecond);

}  // namespace
