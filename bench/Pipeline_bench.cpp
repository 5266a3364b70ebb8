// The whole way from the instrument's replies to formatted traces, without threads: blocks
// of 1000 replies, as the reader thread queues them, through the scanner's reply
// processing into one channel's range under a full two-port calibration and on into four
// traces (S11 log magnitude, S21 phase, S12 Smith, S22 group delay) over a 10001-point
// sweep: 20002 point replies and the end record per sweep. Counted in replies per second;
// the link itself delivers about 1.2 million 32-byte replies/s, and sixteen channels stay
// real time from about 5 million on.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/FullTwoPortTerms.h"
#include "calibration/CalData.h"
#include "core/ComplexMath.h"
#include "core/AppContext.h"
#include "core/FObject.h"
#include "engine/link/ScannerSession.h"
#include "engine/link/UsbProtocol.h"
#include "engine/ranges/CorrRange.h"
#include "engine/ranges/ScanRange.h"
#include "engine/sweep/Scanner.h"
#include "tests/support/QuietView.h"
#include "tests/support/ScanRangeModules.h"
#include "traces/Channel.h"
#include "traces/Trace.h"

namespace {

constexpr int Points = 10001;
constexpr std::size_t BlockSize = 1000;

// Comes up at once, drops the batches and hands out the block it is given.
class TBenchSession : public IScannerSession {
 public:
  void Probe() override {
    Up = true;
    if (OnDeviceReady) OnDeviceReady();
  }
  void Stop() override {
    if (!Up) return;
    if (OnSessionStopped) OnSessionStopped();
    Up = false;
  }
  bool Active() const override { return Up; }
  void QueueBatch(TSharedBatch) override {}
  bool LockReplies() override { return Up && Block && !Block->empty(); }
  const std::vector<TCmdReply>& GetReplies() override { return *Block; }
  void ReleaseReplies() override { Block = nullptr; }
  void Resync() override {}
  bool ReloadDspProgram() override { return true; }
  TVendorResult VendorRequest(const TVendorRequest&, std::span<std::uint8_t>) override { return {}; }

  void Deliver(const std::vector<TCmdReply>& block) {
    Block = &block;
    if (OnReplies) OnReplies();
  }

 private:
  bool Up = false;
  const std::vector<TCmdReply>* Block = nullptr;
};

// One sweep's replies in blocks: port 1's points, then port 2's, then the end record.
std::vector<std::vector<TCmdReply>> SweepBlocks() {
  std::vector<TCmdReply> replies;
  for (int port = 0; port < 2; ++port) {
    for (int i = 0; i < Points; ++i) {
      const double phase = 0.01 * i + port;
      replies.push_back(EncodePointReply(EncodePointCode({i, port, false}), TComplex::Polar(0.3, phase),
                                         TComplex::Polar(0.6, -2 * phase), TComplex::Polar(1.1, 0.3)));
    }
  }
  replies.push_back(EncodeControlReply(scEndOfBatch));
  std::vector<std::vector<TCmdReply>> blocks;
  for (std::size_t at = 0; at < replies.size(); at += BlockSize) {
    const std::size_t end = std::min(replies.size(), at + BlockSize);
    blocks.emplace_back(replies.begin() + static_cast<std::ptrdiff_t>(at),
                        replies.begin() + static_cast<std::ptrdiff_t>(end));
  }
  return blocks;
}

void RunRepliesToFormattedTraces(benchmark::State& state) {
  TAppContext& context = TAppContext::Instance();
  context.Reset();
  InstallScanRangeModules();
  InstallCalDataFactory();
  TScannerModule* module = context.Install(std::make_unique<TScannerModule>());
  module->DataModuleCreate();
  TScanner* scanner = module->Scanner.get();
  TBenchSession* session = nullptr;
  scanner->SessionFactory = [&session] {
    auto made = std::make_unique<TBenchSession>();
    session = made.get();
    return made;
  };

  TQuietView view;
  TOwned<TChannel> channel = MakeOwned<TChannel>(&view, scanner);
  TScanRange* range = channel->Range;
  range->SetPoints(Points);
  channel->SetTraceCount(4);
  const TFormatType formats[] = {TFormatType::LogMag, TFormatType::Phase, TFormatType::SmithLin, TFormatType::Delay};
  for (int t = 0; t < 4; ++t) {
    channel->Trace(t)->SetParameter(t);  // S11, S21, S12, S22
    channel->Trace(t)->SetFormatType(formats[t]);
  }
  InstallFullTwoPortTerms(*range);
  channel->SetEnabled(true);
  scanner->OpenSession();
  if (!session || !scanner->Active) {
    state.SkipWithError("the scanner did not start sweeping");
    return;
  }

  const std::vector<std::vector<TCmdReply>> blocks = SweepBlocks();
  std::size_t replies = 0;
  for (const auto& block : blocks) replies += block.size();
  const int before = scanner->CycleCount;
  for (auto _ : state) {
    for (const auto& block : blocks) session->Deliver(block);
    benchmark::DoNotOptimize(channel->Trace(3)->DisplayData.data());
  }
  if (scanner->CycleCount - before != static_cast<int>(state.iterations())) {
    state.SkipWithError("a sweep was not completed");
  }
  for (int t = 0; t < 4; ++t) {
    if (channel->Trace(t)->DisplayData.size() != static_cast<std::size_t>(Points)) {
      state.SkipWithError("a trace was not filled");
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(replies));
  state.counters["replies/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * static_cast<std::int64_t>(replies)),
                         benchmark::Counter::kIsRate);
  channel.Reset();
  module->DataModuleDestroy();
  context.Reset();
}

void BM_RepliesToFormattedTraces(benchmark::State& state) { RunRepliesToFormattedTraces(state); }
BENCHMARK(BM_RepliesToFormattedTraces)->Unit(benchmark::kMillisecond);

// The same with the angle blocks held to the build's baseline instruction set, beside the
// form the processor chose.
void BM_RepliesToFormattedTracesBaselineBlocks(benchmark::State& state) {
  const TBlockPath chosen = BlockPathAvailable(TBlockPath::Avx2) ? TBlockPath::Avx2 : TBlockPath::Baseline;
  UseBlockPath(TBlockPath::Baseline);
  RunRepliesToFormattedTraces(state);
  UseBlockPath(chosen);
}
BENCHMARK(BM_RepliesToFormattedTracesBaselineBlocks)->Unit(benchmark::kMillisecond);

}  // namespace
