// In-process path calls of the automation server: a four-level query through the
// dispatcher (name lookups, node getters, the member, the result's conversion), as a call
// already read and as a line of text read and answered. Goal: 500,000 calls a second or
// more on one core.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "automation/Dispatcher.h"
#include "automation/Shell.h"
#include "core/AppContext.h"
#include "engine/link/Device.h"
#include "remote/PathText.h"

namespace {

constexpr const char* MaxFrequencyQuery = "SERVice.SWEep.FREQuency.MAXimum ?";

void BM_PathCallDispatch(benchmark::State& state) {
  TAppContext::Instance().Reset();
  TAppContext::Instance().Install(std::make_unique<TDevice>());
  TPathCall call;
  std::string error;
  if (!ParsePathCall(MaxFrequencyQuery, call, error)) state.SkipWithError(error.c_str());
  const TDispatcher dispatcher;
  if (!dispatcher.Call(call).Ok()) state.SkipWithError("the query fails");
  for (auto _ : state) {
    TAutomationReply reply = dispatcher.Call(call);
    benchmark::DoNotOptimize(reply);
  }
  state.SetItemsProcessed(state.iterations());
  TAppContext::Instance().Reset();
}
BENCHMARK(BM_PathCallDispatch);

void BM_PathTextCall(benchmark::State& state) {
  TAppContext::Instance().Reset();
  TAppContext::Instance().Install(std::make_unique<TDevice>());
  const TDispatcher dispatcher;
  for (auto _ : state) {
    std::string reply = RunPathText(dispatcher, MaxFrequencyQuery);
    benchmark::DoNotOptimize(reply);
  }
  state.SetItemsProcessed(state.iterations());
  TAppContext::Instance().Reset();
}
BENCHMARK(BM_PathTextCall);

}  // namespace
