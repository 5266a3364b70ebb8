// Number text both ways, as data files use it: exponent text with eight decimals (the
// Touchstone writer's form) and the reading of the same texts (the fixture reader's), beside
// the standard library's conversions of the same values.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/FloatText.h"

namespace {

// Values like a two-port sweep's columns: frequencies in hertz, real and imaginary parts
// of reflections and transmissions of both signs.
std::vector<double> SweepValues() {
  std::vector<double> values;
  constexpr int Points = 10001;
  for (int i = 0; i < Points; ++i) {
    values.push_back(3e5 + (3e9 - 3e5) * i / (Points - 1));
    for (double magnitude : {0.3 + 1e-5 * i, 0.6, 0.59, 0.25}) {
      values.push_back(magnitude * std::cos(0.011 * i * magnitude));
      values.push_back(magnitude * std::sin(0.011 * i * magnitude));
    }
  }
  return values;
}

std::string SweepText(const std::vector<double>& values) {
  std::string text;
  for (double x : values) {
    AppendExponent(text, x, 8);
    text += '\t';
  }
  return text;
}

void BM_WriteExponent(benchmark::State& state) {
  const std::vector<double> values = SweepValues();
  std::vector<char> out(ExponentRoom * 2);
  for (auto _ : state) {
    std::size_t total = 0;
    for (double x : values) total += static_cast<std::size_t>(WriteExponent(out.data(), x, 8) - out.data());
    benchmark::DoNotOptimize(total);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}
BENCHMARK(BM_WriteExponent);

void BM_ToCharsScientific(benchmark::State& state) {
  const std::vector<double> values = SweepValues();
  char out[64];
  for (auto _ : state) {
    std::size_t total = 0;
    for (double x : values)
      total += static_cast<std::size_t>(std::to_chars(out, out + sizeof out, x, std::chars_format::scientific, 8).ptr - out);
    benchmark::DoNotOptimize(total);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}
BENCHMARK(BM_ToCharsScientific);

void BM_ScanFloatPrefix(benchmark::State& state) {
  const std::string text = SweepText(SweepValues());
  std::int64_t count = 0;
  for (auto _ : state) {
    std::string_view rest = text;
    double sum = 0;
    while (!rest.empty()) {
      double x = 0;
      const std::size_t taken = ScanFloatPrefix(rest, x);
      sum += x;
      rest.remove_prefix(taken + 1);
      ++count;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(count);
}
BENCHMARK(BM_ScanFloatPrefix);

void BM_FromChars(benchmark::State& state) {
  const std::string text = SweepText(SweepValues());
  std::int64_t count = 0;
  for (auto _ : state) {
    const char* at = text.data();
    const char* const end = at + text.size();
    double sum = 0;
    while (at < end) {
      double x = 0;
      at = std::from_chars(at, end, x).ptr + 1;
      sum += x;
      ++count;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(count);
}
BENCHMARK(BM_FromChars);

}  // namespace
