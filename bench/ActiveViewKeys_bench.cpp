// The active channel's key synchroniser on the built soft-key tree, offscreen: the whole
// program started in demo mode (no sweep needed), then SyncActiveViewKeys run again and
// again with nothing changed, as after every redraw-free change of the window. Every key
// is written, none repaints. The figure to reach is 1000 runs per second.
//
// Beside it, the largest tables loaded into their shown editors: 100,000 loss points,
// 10,001 limit rows and 10,001 ripple bands, each value notifying as a load does, then one
// turn of the loop for the editor to show them; rows per second is the figure (10^5 to
// reach; it must not fall with the length).
//
// And the same kinds of tables loaded by name as a client or the operator loads a file (the
// whole-file check and the read), from files whose keys stand in the writer's order
// (argument 1 = 0) or column by column (1), as another tool may write them: limit tables
// up to the largest a file may hold, ripple, loss and segment tables. Their editors are
// hidden: the figure is the load's.
//
// Last, a client's work on one table beside another, large one, the loop turned once after
// each step as the program turns it after each call: a change of one table must cost what
// it costs beside a small other table (goal: within 1.1 times).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bench/OffscreenApp.h"
#include "tests/support/DemoProgramSetup.h"
#include "tests/support/RippleFile.h"
#include "tests/support/SweepContext.h"
#include "tests/support/TempDir.h"
#include "program/Program.h"
#include "calibration/CalData.h"
#include "calibration/LossCompen.h"
#include "core/FastIni.h"
#include "core/IniFiles.h"
#include "engine/ranges/ScanRange.h"
#include "platform/base/EventLoop.h"
#include "traces/LimitLine.h"
#include "traces/RippleLimit.h"
#include "traces/Trace.h"
#include "controls/Inplaced.h"
#include "ui/LossCompenEdit.h"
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
  TDoubles hz, db;
  for (int i = 0; i < rows; ++i) {
    hz.push_back(1e6 + 1e3 * i);
    db.push_back(0.001 * (i % 1000));
  }
  table.Assign(std::move(hz), std::move(db));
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

// The operator's Enter on the current cell of a shown loss table of `rows` points, then
// Escape: the cell editor opens on its row and closes, per iteration. Opening binds the
// editor to the rows as they stand, which must not cost a walk over all of them.
void BM_LossCellEditorOpensInALongTable(benchmark::State& state) {
  EnsureProgram();
  TMain& main = *Main;
  TCalData* data = main.ActiveCalData();
  auto* frame = dynamic_cast<TBottomPanelFrame*>(main.LossCompenEdit1);
  if (!data || !frame) return state.SkipWithError("no calibration data or loss editor");
  main.LossCompenEdit1->SetShown(true);
  TLossCompen& table = *data->LossCompen[data->PowerCalPort];
  table.ClearTable();
  const int rows = static_cast<int>(state.range(0));
  for (int i = 0; i < rows; ++i) {
    table.InsertPoint(i - 1);
    table.SetFrequency(i, 1e6 + 1e3 * i);
    table.SetLoss(i, 0.001 * (i % 1000));
  }
  TurnTheLoop();
  if (table.Count() != rows || frame->NeedsRefill()) return state.SkipWithError("the table is not shown whole");
  for (auto _ : state) {
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QApplication::sendEvent(frame->Grid(), &enter);
    QWidget* cell = frame->OpenEditor();
    if (!cell) {
      state.SkipWithError("no cell editor opened");
      break;
    }
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, "\x1b");
    QApplication::sendEvent(cell, &escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  table.ClearTable();
  TurnTheLoop();
}
BENCHMARK(BM_LossCellEditorOpensInALongTable)->Arg(100'000)->Unit(benchmark::kMicrosecond)->UseRealTime();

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

// A table file of `rows` rows under `section`: the count, then every key of Names with its
// value(row, column) text, row by row as the savers write them, or column by column.
template <class Value>
void WriteTableFile(const std::string& path, const char* section, const char* countKey,
                    std::span<const char* const> names, int rows, bool byColumn, Value value) {
  TFastIni ini(path, TIniOpen::Replace);
  ini.WriteInteger(section, countKey, rows);
  const auto write = [&](int row, std::size_t column) {
    ini.WriteString(section, IndexedKey(names[column], row), value(row, column));
  };
  if (byColumn) {
    for (std::size_t column = 0; column < names.size(); ++column)
      for (int row = 0; row < rows; ++row) write(row, column);
  } else {
    for (int row = 0; row < rows; ++row)
      for (std::size_t column = 0; column < names.size(); ++column) write(row, column);
  }
  ini.UpdateFile();
}

// Empties the table (`clear`) and loads the file by name (`load`) per iteration; the
// table must hold `rows` at the end.
template <class Clear, class Load, class Count>
void LoadByNameAgainAndAgain(benchmark::State& state, int rows, Clear clear, Load load, Count count) {
  for (auto _ : state) {
    clear();
    load();
  }
  if (count() != rows) state.SkipWithError("the table did not load whole");
  state.SetItemsProcessed(state.iterations() * rows);
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * rows,
                                                benchmark::Counter::kIsRate);
}

std::string TableFileName(const char* kind, benchmark::State& state) {
  return Bench->Dir.Path(std::string(kind) + "-" + std::to_string(state.range(0)) +
                         (state.range(1) ? "-columns" : "-rows"));
}

void BM_LimitTableLoadByName(benchmark::State& state) {
  EnsureProgram();
  TTrace* trace = Main->ActiveTrace();
  if (!trace || !Main->LimitEdit1) return state.SkipWithError("no trace or limit editor");
  Main->LimitEdit1->SetShown(false);
  TLimitLine& limit = *trace->LimitLine;
  const int rows = static_cast<int>(state.range(0));
  const std::string file = TableFileName("limit", state);
  // Short values, so that the largest table fits the bound of a limit file (128 MiB).
  static constexpr const char* Names[] = {"LimitType", "LimitStimulusBeg", "LimitStimulusEnd", "LimitResponseBeg",
                                          "LimitResponseEnd"};
  WriteTableFile(file, TLimitLine::FileSection, "LimitCount", Names, rows, state.range(1) != 0,
                 [](int row, std::size_t column) {
                   switch (column) {
                     case 0: return std::string(row % 3 == 0 ? "2" : "1");
                     case 1:
                     case 2: return std::to_string(1000000 + row);
                     case 3: return std::string("-") + std::to_string(row % 7);
                     default: return std::to_string(row % 5);
                   }
                 });
  LoadByNameAgainAndAgain(
      state, rows, [&] { limit.Clear(); }, [&] { limit.LoadFromNamedFile(file); }, [&] { return limit.Count(); });
}
BENCHMARK(BM_LimitTableLoadByName)
    ->ArgsProduct({{10'001, 100'000, 419'000, 860'000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_RippleTableLoadByName(benchmark::State& state) {
  EnsureProgram();
  TTrace* trace = Main->ActiveTrace();
  if (!trace || !Main->RippleLimitEdit1) return state.SkipWithError("no trace or ripple editor");
  Main->RippleLimitEdit1->SetShown(false);
  TRippleLimit& ripple = *trace->RippleLimit;
  const int rows = static_cast<int>(state.range(0));
  const std::string file = TableFileName("ripple", state);
  static constexpr const char* Names[] = {"RLimType", "RLimStimulusBeg", "RLimStimulusEnd", "RLimValue"};
  WriteTableFile(file, TRippleLimit::FileSection, "RLimCount", Names, rows, state.range(1) != 0,
                 [](int row, std::size_t column) {
                   switch (column) {
                     case 0: return std::string("1");
                     case 1: return IniFloatText(1e6 + 1e3 * row);
                     case 2: return IniFloatText(1e6 + 1e3 * row + 500);
                     default: return IniFloatText(0.25 + 0.125 * (row % 4));
                   }
                 });
  LoadByNameAgainAndAgain(
      state, rows, [&] { ripple.Clear(); }, [&] { ripple.LoadFromNamedFile(file); }, [&] { return ripple.Count(); });
}
BENCHMARK(BM_RippleTableLoadByName)->ArgsProduct({{10'001}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LossTableLoadByName(benchmark::State& state) {
  EnsureProgram();
  TCalData* data = Main->ActiveCalData();
  if (!data || !Main->LossCompenEdit1) return state.SkipWithError("no calibration data or loss editor");
  Main->LossCompenEdit1->SetShown(false);
  TLossCompen& table = *data->LossCompen[data->PowerCalPort];
  const int rows = static_cast<int>(state.range(0));
  const std::string file = TableFileName("loss", state);
  static constexpr const char* Names[] = {"Frequency", "Loss"};
  WriteTableFile(file, TLossCompen::FileSection, "Count", Names, rows, state.range(1) != 0,
                 [](int row, std::size_t column) {
                   return IniFloatText(column == 0 ? 1e6 + 1e3 * row : 0.001 * (row % 1000));
                 });
  LoadByNameAgainAndAgain(
      state, rows, [&] { table.ClearTable(); }, [&] { table.LoadFromNamedFile(file); }, [&] { return table.Count(); });
}
BENCHMARK(BM_LossTableLoadByName)
    ->ArgsProduct({{10'000, 100'000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_SegmentTableLoadByName(benchmark::State& state) {
  EnsureProgram();
  TScanRange* range = Main->ActiveScanRange();
  if (!range) return state.SkipWithError("no scan range");
  if (Main->SegmEdit1) Main->SegmEdit1->SetShown(false);
  const int rows = static_cast<int>(state.range(0));
  const std::string file = TableFileName("segments", state);
  static constexpr const char* Names[] = {"SegmentPoints", "SegmentStart", "SegmentStop", "SegmentPower"};
  WriteTableFile(file, TScanRange::SegmentFileSection, "SegmentCount", Names, rows, state.range(1) != 0,
                 [](int row, std::size_t column) {
                   switch (column) {
                     case 0: return std::string("10");
                     case 1: return IniFloatText(1e7 + 1e6 * row);
                     case 2: return IniFloatText(1e7 + 1e6 * row + 5e5);
                     default: return IniFloatText(-5.0 - row % 10);
                   }
                 });
  // The default table in between, which the load replaces segment by segment.
  const std::string empty = Bench->Dir.Path("segments-default");
  WriteBytes(empty, "");
  LoadByNameAgainAndAgain(
      state, rows, [&] { range->LoadSegmentTableFromNamedFile(empty); },
      [&] { range->LoadSegmentTableFromNamedFile(file); }, [&] { return range->GetSegmentCount(); });
}
BENCHMARK(BM_SegmentTableLoadByName)->ArgsProduct({{201}, {0, 1}})->Unit(benchmark::kMicrosecond)->UseRealTime();

// Every editor of the bottom panel hidden, as on the main page; `shown` then shown.
void HideEditorsBut(IBottomPanelEditor* shown) {
  for (IBottomPanelEditor* editor : {static_cast<IBottomPanelEditor*>(Main->SegmEdit1),
                                     static_cast<IBottomPanelEditor*>(Main->LimitEdit1),
                                     static_cast<IBottomPanelEditor*>(Main->RippleLimitEdit1),
                                     static_cast<IBottomPanelEditor*>(Main->LossCompenEdit1)})
    if (editor) editor->SetShown(false);
  if (shown) shown->SetShown(true);
  TurnTheLoop();
}

// A loss table file of `rows` points, in the writer's order.
std::string LossFile(int rows) {
  const std::string file = Bench->Dir.Path("beside-loss-" + std::to_string(rows));
  static constexpr const char* Names[] = {"Frequency", "Loss"};
  WriteTableFile(file, TLossCompen::FileSection, "Count", Names, rows, false, [](int row, std::size_t column) {
    return IniFloatText(column == 0 ? 1e6 + 1e3 * row : 0.001 * (row % 1000));
  });
  return file;
}

// The loss table of the port the editor shows, loaded with `rows` points (none for 0).
TLossCompen* LossTableOf(benchmark::State& state, int rows) {
  TCalData* data = Main->ActiveCalData();
  if (!data) {
    state.SkipWithError("no calibration data");
    return nullptr;
  }
  TLossCompen& table = *data->LossCompen[data->PowerCalPort];
  table.ClearTable();
  if (rows > 0) table.LoadFromNamedFile(LossFile(rows));
  if (table.Count() != rows) state.SkipWithError("the loss table did not load");
  return &table;
}

// A client's 3-row limit line as the limit data command writes it (emptied and written in
// one update), each write other values than the last; the loss table of the editor's port
// empty (argument 0 = 0) or holding 100,000 points (100000), whose editor is not shown; the
// limit editor hidden (argument 1 = 0) or shown (1).
void BM_LimitWriteBesideALossTable(benchmark::State& state) {
  EnsureProgram();
  TTrace* trace = Main->ActiveTrace();
  if (!trace) return state.SkipWithError("no trace");
  HideEditorsBut(state.range(1) != 0 ? Main->LimitEdit1 : nullptr);
  TLossCompen* loss = LossTableOf(state, static_cast<int>(state.range(0)));
  if (!loss) return;
  TurnTheLoop();
  TLimitLine& limit = *trace->LimitLine;
  int write = 0;
  for (auto _ : state) {
    const double response = -1.0 - (++write % 2);
    limit.BeginUpdate();
    limit.Clear();
    for (int i = 0; i < 3; ++i) {
      limit.InsertSegment(i);
      limit.SetType(i, TLimitType::Max);
      limit.SetStimulusBeg(i, 1e9 + 1e8 * i);
      limit.SetStimulusEnd(i, 1.05e9 + 1e8 * i);
      limit.SetResponseBeg(i, response);
      limit.SetResponseEnd(i, response);
    }
    limit.EndUpdate();
    TurnTheLoop();
  }
  if (limit.Count() != 3) state.SkipWithError("the limit line was not written");
  loss->ClearTable();
  limit.Clear();
  TurnTheLoop();
}
BENCHMARK(BM_LimitWriteBesideALossTable)
    ->ArgsProduct({{0, 100'000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A 10,000-point loss table loaded by name (after it was emptied), beside a limit line of
// 1 row (argument 0 = 1) or 419,000 rows (419000); every editor hidden (argument 1 = 0) or
// the limit editor shown (1).
void BM_LossLoadBesideALimitTable(benchmark::State& state) {
  EnsureProgram();
  TTrace* trace = Main->ActiveTrace();
  if (!trace) return state.SkipWithError("no trace");
  HideEditorsBut(state.range(1) != 0 ? Main->LimitEdit1 : nullptr);
  TLimitLine& limit = *trace->LimitLine;
  const int rows = static_cast<int>(state.range(0));
  limit.BeginUpdate();
  limit.Clear();
  for (int i = 0; i < rows; ++i) {
    limit.InsertSegment(i);
    limit.SetStimulusBeg(i, 1e6 + 1e3 * i);
    limit.SetResponseBeg(i, -1.0 - i % 7);
  }
  limit.EndUpdate();
  TurnTheLoop();
  TLossCompen* loss = LossTableOf(state, 0);
  if (!loss) return;
  const std::string file = LossFile(10'000);
  TurnTheLoop();
  for (auto _ : state) {
    loss->ClearTable();
    loss->LoadFromNamedFile(file);
    TurnTheLoop();
  }
  if (loss->Count() != 10'000 || limit.Count() != rows) state.SkipWithError("the tables are not as loaded");
  loss->ClearTable();
  limit.Clear();
  TurnTheLoop();
}
BENCHMARK(BM_LossLoadBesideALimitTable)
    ->ArgsProduct({{1, 419'000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The commit of one loss value typed into a cell of the shown loss editor over 100,000
// points: what the editor checks and writes, without the loop's refill that follows.
void BM_LossCellCommit(benchmark::State& state) {
  EnsureProgram();
  auto* editor = dynamic_cast<TLossCompenEdit*>(Main->LossCompenEdit1);
  if (!editor) return state.SkipWithError("no loss editor");
  HideEditorsBut(editor);
  TLossCompen* loss = LossTableOf(state, static_cast<int>(state.range(0)));
  if (!loss) return;
  TurnTheLoop();
  editor->FocusGrid();
  editor->sgLoss()->FocusCell(2, 1, false);
  QKeyEvent digit(QEvent::KeyPress, Qt::Key_3, Qt::NoModifier, "3");
  QApplication::sendEvent(editor->sgLoss(), &digit);
  auto* cell = dynamic_cast<TInplacedEdit*>(editor->OpenEditor());
  if (!cell || !cell->OnSetValue) return state.SkipWithError("no cell editor opened");
  int write = 0;
  for (auto _ : state) cell->OnSetValue(0.5 + (++write % 2));
  if (loss->GetLoss(0) != 0.5 + write % 2) state.SkipWithError("the value was not written");
  cell->Close(false);
  TurnTheLoop();
  loss->ClearTable();
  TurnTheLoop();
}
BENCHMARK(BM_LossCellCommit)->Arg(100'000)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
