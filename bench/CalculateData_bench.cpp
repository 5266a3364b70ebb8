// Remote access to trace data and limits on the main window's model with a 10001-point
// trace:
// - the formatted-data query through the automation socket, the server on its own loop
//   thread and the client waiting for each reply in turn: queries a second and MB a
//   second. Goal: 1,000 queries a second or more, well above the rate at which a
//   10001-point sweep renews the data.
// - limit-table writes tiling the trace with 1,000 and 4,000 segments, the test on: the
//   cost per segment at 4,000 should stay within twice that at 1,000.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "automation/Dispatcher.h"
#include "automation/Sessions.h"
#include "automation/SocketHandler.h"
#include "bench/ModelBench.h"
#include "bench/ServerThread.h"
#include "core/AppContext.h"
#include "display/model/View.h"
#include "engine/ranges/ScanRange.h"
#include "remote/AutomationClient.h"
#include "remote/PathText.h"
#include "traces/Channel.h"
#include "traces/Trace.h"
#include "ui/model/Main.h"

namespace {

constexpr int Points = 10001;

class TNoRegisters : public IStatusRegisterTree {
 public:
  void CreateStatusRegisters() override {}
  void DeleteStatusRegisters() override {}
};

// The program's modules with the main window's model, once per process; channel 1's
// active trace holds 10001 measured points.
struct TBenchProgram : TBenchModel {
  TBenchProgram() : TBenchModel("calc") {
    Install();

    TChannel& channel = *Main->GetChannel(0);
    TScanRange& range = *channel.Range;
    range.SetPoints(Points);
    range.SetTriggerMode(TTriggerMode::Hold);
    for (int p = 0; p < range.Count(); ++p) range.ScanPoint(p)->S11 = {0.1 + 1e-5 * p, -0.3 + 2e-5 * p};
    Trace().Recalculate();
  }
  TTrace& Trace() const {
    TChannel& channel = *Main->GetChannel(0);
    return *channel.Trace(channel.ActiveTraceIndex);
  }
};

TBenchProgram& Program() {
  static TBenchProgram* program = new TBenchProgram();
  return *program;
}

void BM_FormattedDataOverSocket(benchmark::State& state) {
  TBenchProgram& program = Program();
  const std::string folder = program.Root + "run";
  TBenchServerThread server(folder, [](const TBenchServerThread::TServe& serve) {
    TNoRegisters registers;
    TAutomationSessions sessions(registers, false);
    const TDispatcher dispatcher;
    TSocketHandler handler(sessions, dispatcher);
    serve(handler);
  });
  TAutomationClient client;
  TPathCall call;
  std::string error;
  ParsePathCall("CALCulate(1).SELected.DATA.FDATa ?", call, error);
  std::size_t values = 0;
  if (server.SocketPath().empty() || client.Connect(server.SocketPath(), TPeerRole::Client, "bench") != 0) {
    state.SkipWithError("no server");
  } else {
    for (auto _ : state) {
      const TReplyFrame reply = client.call(call);
      values = reply.Value.arraySize();
      benchmark::DoNotOptimize(reply.Value);
    }
    if (values != 2 * static_cast<std::size_t>(Points)) state.SkipWithError("short reply");
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(values * sizeof(double)));
  client.Close();
  server.Stop();
}
BENCHMARK(BM_FormattedDataOverSocket)->UseRealTime()->Unit(benchmark::kMicrosecond);

// n segments of alternating MAX and MIN type tiling the trace's frequency span.
Variant TilingTable(const TTrace& trace, int n) {
  std::vector<double> rows{static_cast<double>(n)};
  const double start = trace.GetPointStimulus(0), stop = trace.GetPointStimulus(Points - 1);
  for (int s = 0; s < n; ++s) {
    const double b = start + (stop - start) * s / n, e = start + (stop - start) * (s + 1) / n;
    rows.insert(rows.end(), {s % 2 == 0 ? 1.0 : 2.0, b, e, -10.0 + (s % 7), -12.0 + (s % 5)});
  }
  return Variant(std::move(rows));
}

void BM_LimitTableWrite(benchmark::State& state) {
  TBenchProgram& program = Program();
  const int n = static_cast<int>(state.range(0));
  program.Trace().SetLimitTest(true);
  TPathCall call;
  std::string error;
  ParsePathCall("CALCulate(1).SELected.LIMit.DATA = 0", call, error);
  call.Args.back() = TilingTable(program.Trace(), n);
  const TDispatcher dispatcher;
  for (auto _ : state) {
    const TAutomationReply reply = dispatcher.Call(call);
    if (!reply.Ok()) state.SkipWithError(reply.Message.c_str());
  }
  if (program.Trace().LimitLine->Count() != n) state.SkipWithError("table not written");
  state.counters["per_segment"] =
      benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  program.Trace().SetLimitTest(false);
}
BENCHMARK(BM_LimitTableWrite)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace
