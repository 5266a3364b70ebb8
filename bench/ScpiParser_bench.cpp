// The SCPI header walk: one header of every command row in turn, in its short form with
// its least parameters, and single units that hit the first row, the last row or nothing.
// A controller streams settings unit by unit, so the whole table should pass at a million
// headers a second or more on one core.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <vector>

#include "bridge/ScpiCommandTable.h"
#include "bridge/ScpiParser.h"
#include "tests/support/ScpiExpansions.h"

namespace {

void ParseUnits(benchmark::State& state, const std::vector<std::string>& units, ScpiParser::Walk walk) {
  ScpiParser parser(walk);
  ScpiUnit unit;
  for (auto _ : state) {
    for (const std::string& text : units) {
      std::size_t cursor = 0;
      const int code = parser.ParseMessageUnit(text, cursor, true, unit);
      benchmark::DoNotOptimize(code);
      benchmark::DoNotOptimize(unit);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(units.size()));
}

std::vector<std::string> WholeTable() {
  std::vector<std::string> units;
  for (const ScpiCommandRow& row : ScpiCommandTable) units.push_back(ScpiShortUnit(row));
  return units;
}

void BM_ScpiWholeTable(benchmark::State& state) { ParseUnits(state, WholeTable(), ScpiParser::Walk::Indexed); }
BENCHMARK(BM_ScpiWholeTable);

// The walk over every row, which the index must beat without changing a result.
void BM_ScpiWholeTablePlainWalk(benchmark::State& state) { ParseUnits(state, WholeTable(), ScpiParser::Walk::Plain); }
BENCHMARK(BM_ScpiWholeTablePlainWalk);

void BM_ScpiFirstRow(benchmark::State& state) {
  ParseUnits(state, {ScpiShortUnit(ScpiCommandTable.front())}, ScpiParser::Walk::Indexed);
}
BENCHMARK(BM_ScpiFirstRow);

void BM_ScpiLastRow(benchmark::State& state) {
  ParseUnits(state, {ScpiShortUnit(ScpiCommandTable.back())}, ScpiParser::Walk::Indexed);
}
BENCHMARK(BM_ScpiLastRow);

void BM_ScpiNoRow(benchmark::State& state) {
  ParseUnits(state, {"SENS:FREQ:BOGUS 1E6"}, ScpiParser::Walk::Indexed);
}
BENCHMARK(BM_ScpiNoRow);

}  // namespace
