// The active channel's key synchroniser on the built soft-key tree, offscreen: the whole
// program started in demo mode (no sweep needed), then SyncActiveViewKeys run again and
// again with nothing changed, as after every redraw-free change of the window. Every key
// is written, none repaints. The figure to reach is 1000 runs per second.
//
// Beside it, the largest tables loaded into their shown editors: 100,000 loss points,
// 10,001 limit rows and 10,001 ripple bands, each value notifying as a load does, then one
// turn of the loop for the editor to show them; rows per second is the figure (10^5 to
// reach; it must not fall with the length).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>

#include "bench/OffscreenApp.h"
#include "tests/support/DemoProgramSetup.h"
#include "tests/support/RippleFile.h"
#include "tests/support/SweepContext.h"
#include "tests/support/TempDir.h"
#include "program/Program.h"
#include "calibration/CalData.h"
#include "calibration/LossCompen.h"
#include "core/FastIni.h"
#include "platform/base/EventLoop.h"
#include "traces/LimitLine.h"
#include "traces/RippleLimit.h"
#include "traces/Trace.h"
#include "ui/model/Main.h"

namespace {

class TBenchProgram : public TSweepContext {
 public:
  TBenchProgram() {
    WriteDemoSettings(Dir);
    TProgramSetup setup = DemoProgramSetup(*this);
    setup.ShowMainWindow = false;
    Program = std::make_unique<TProgram>(setup);
    Program->Start();
  }
  std::unique_ptr<TProgram> Program;
  TTempDir Dir;
};

// The application and the program live until the process ends: their order among the
// other statics at exit is not ours to choose.
TBenchProgram* Bench = nullptr;

void EnsureProgram() {
  if (MakeOffscreenApp<QApplication>("kvezo_keys_bench")) Bench = new TBenchProgram();
}

void BM_SyncActiveViewKeysUnchanged(benchmark::State& state) {
  EnsureProgram();
  TMain& main = *Main;
  TView* view = main.Views[static_cast<std::size_t>(main.ActiveViewIndex)];
  main.SyncActiveViewKeys(view);
  for (auto _ : state) main.SyncActiveViewKeys(view);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SyncActiveViewKeysUnchanged)->Unit(benchmark::kMicrosecond);

void TurnTheLoop() { EventLoop->pumpUntil([] { return false; }, 0); }

// Empties the table and loads it again, then turns the loop once for the editor, per
// iteration; the table must hold `rows` at the end.
template <class Table, class Load>
void LoadAgainAndAgain(benchmark::State& state, Table& table, int rows, Load load) {
  for (auto _ : state) {
    table.Clear();
    load();
    TurnTheLoop();
  }
  if (table.Count() != rows) state.SkipWithError("the table did not load whole");
  state.SetItemsProcessed(state.iterations() * rows);
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * rows,
                                                benchmark::Counter::kIsRate);
}

void BM_LossTableLoadIntoItsEditor(benchmark::State& state) {
  EnsureProgram();
  TMain& main = *Main;
  TCalData* data = main.ActiveCalData();
  if (!data || !main.LossCompenEdit1) return state.SkipWithError("no calibration data or loss editor");
  main.LossCompenEdit1->SetShown(true);
  TLossCompen& table = *data->LossCompen[data->PowerCalPort];
  const int rows = static_cast<int>(state.range(0));
  const std::string file = Bench->Dir.Path("bench.lss");
  table.ClearTable();
  for (int i = 0; i < rows; ++i) {
    table.Frequency.push_back(1e6 + 1e3 * i);
    table.Loss.push_back(0.001 * (i % 1000));
  }
  table.SaveToFile(file);
  // ClearTable, as the editor's clear key does: it notifies.
  struct TNotifyingClear {
    TLossCompen& Table;
    void Clear() { Table.ClearTable(); }
    int Count() const { return Table.Count(); }
  } clearing{table};
  LoadAgainAndAgain(state, clearing, rows, [&] { table.LoadFromFile(file); });
}
BENCHMARK(BM_LossTableLoadIntoItsEditor)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The active trace, with the editor `pick` chooses shown; null (and the benchmark skipped)
// without either.
template <class Pick>
TTrace* TraceInShownEditor(benchmark::State& state, Pick pick) {
  EnsureProgram();
  TTrace* trace = Main->ActiveTrace();
  IBottomPanelEditor* editor = pick(*Main);
  if (!trace || !editor) {
    state.SkipWithError("no trace or editor");
    return nullptr;
  }
  editor->SetShown(true);
  return trace;
}

void BM_LimitTableLoadIntoItsEditor(benchmark::State& state) {
  TTrace* trace = TraceInShownEditor(state, [](TMain& main) { return main.LimitEdit1; });
  if (!trace) return;
  TLimitLine& limit = *trace->LimitLine;
  const int rows = static_cast<int>(state.range(0));
  const std::string file = Bench->Dir.Path("bench.lim");
  limit.Clear();
  for (int i = 0; i < rows; ++i) {
    limit.InsertSegment(i);
    limit.SetResponseBeg(i, -1.0 - i % 7);
    limit.SetResponseEnd(i, 1.0 + i % 5);
  }
  {
    TFastIni ini(file, TIniOpen::Replace);
    limit.SaveToIni(ini, "Limit");
    ini.UpdateFile();
  }
  const TFastIni ini(file);
  LoadAgainAndAgain(state, limit, rows, [&] { limit.LoadFromIni(ini, "Limit"); });
}
BENCHMARK(BM_LimitTableLoadIntoItsEditor)->Arg(10'001)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RippleTableLoadIntoItsEditor(benchmark::State& state) {
  TTrace* trace = TraceInShownEditor(state, [](TMain& main) { return main.RippleLimitEdit1; });
  if (!trace) return;
  TRippleLimit& ripple = *trace->RippleLimit;
  const int rows = static_cast<int>(state.range(0));
  const std::string file = Bench->Dir.Path("bench.rlm");
  WriteRippleFile(file, rows);
  LoadAgainAndAgain(state, ripple, rows, [&] { ripple.LoadFromFile(file); });
}
BENCHMARK(BM_RippleTableLoadIntoItsEditor)->Arg(10'001)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
