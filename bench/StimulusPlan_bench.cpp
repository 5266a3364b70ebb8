// The plan of a segment sweep, point by point as the point builder reads it: the cost per
// point should hardly grow with the number of segments.
#include <benchmark/benchmark.h>

#include <memory>

#include "core/AppContext.h"
#include "engine/link/Device.h"
#include "engine/sweep/StimulusRange.h"

namespace {

// A range without points of its own: only the plan is measured.
class TPlanOnly : public TStimulusRange {
 public:
  explicit TPlanOnly(TObject* owner) : TStimulusRange(owner) {}
  void Init() override {}

 protected:
  void BeforeAdd(TFObject*) override {}
  void BuildPoints() override {}
};

// 10,001 points spread over the given number of segments, each with its own settings.
TOwned<TPlanOnly> MakeSegmentPlan(int segments) {
  TOwned<TPlanOnly> range = MakeOwned<TPlanOnly>(nullptr);
  const int total = 10001;
  range->BeginUpdate();
  range->SetSweepType(TSweepType::Segment);
  range->SetListPower(true);
  range->SetListIFBW(true);
  range->SetListDelay(true);
  for (int k = 0; k < segments; ++k) {
    if (k > 0) range->InsertSegment(k - 1);
    range->SetSegmentStop(k, 1e6 * (k + 1));
    range->SetSegmentStart(k, 1e6 * k + 1e5);
    range->SetSegmentPower(k, -(k % 40));
    range->SetSegmentIFBW(k, 1000 + k % 3);
    range->SetSegmentDelay(k, 1e-5 * (k % 7));
  }
  for (int k = 0; k < segments; ++k) range->SetSegmentPoints(k, total / segments + (k == segments - 1 ? total % segments : 0));
  range->EndUpdate();
  return range;
}

void BM_SegmentPlan(benchmark::State& state) {
  TAppContext::Instance().Reset();
  TAppContext::Instance().Install(std::make_unique<TDevice>());
  const TOwned<TPlanOnly> range = MakeSegmentPlan(static_cast<int>(state.range(0)));
  const int points = range->GetPointCount();
  if (points != 10001) state.SkipWithError("the plan does not hold 10,001 points");
  for (auto _ : state) {
    double sum = 0;
    for (int i = 0; i < points; ++i)
      sum += range->GetPointFrequency(i) + range->GetPointPower(i) + range->GetPointIFBW(i) + range->GetPointDelay(i);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * points);
  TAppContext::Instance().Reset();
}
BENCHMARK(BM_SegmentPlan)->Arg(10)->Arg(5000);

}  // namespace
