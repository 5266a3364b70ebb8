// The standard models as a calibration evaluates them: every standard of a factory kit
// at every point of a sweep.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "KvezoResources.h"
#include "calibration/CalKitsDM.h"
#include "core/AppContext.h"
#include "core/DataFolders.h"
#include "core/ResourceFile.h"

namespace {

void BM_FactoryKitModelsPerSweep(benchmark::State& state) {
  const int points = static_cast<int>(state.range(0));
  // An empty data root: every slot takes its factory kit.
  const std::filesystem::path root = std::filesystem::temp_directory_path() / "kvezo-bench-calkits";
  std::filesystem::remove_all(root);
  SetDataRoot(root.string());
  TAppContext::Instance().Install(std::make_unique<TResourceTable>(KvezoResources()));
  TCalKitsDM* store = TAppContext::Instance().Install<TCalKitsDMBase>(std::make_unique<TCalKitsDM>());
  store->DataModuleCreate();
  const TCalKit& kit = *store->GetKit(0);
  for (auto _ : state) {
    for (int i = 0; i < points; ++i) {
      const double f = 300e3 + (20e9 - 300e3) * i / (points - 1);
      for (int port = 0; port < 2; ++port) {
        benchmark::DoNotOptimize(kit.GetOpenGamma(port, f));
        benchmark::DoNotOptimize(kit.GetShortGamma(port, f));
        benchmark::DoNotOptimize(kit.GetLoadGamma(port, f));
      }
      benchmark::DoNotOptimize(kit.GetThruSParams(f));
      benchmark::DoNotOptimize(kit.GetThruReflection(f));
    }
  }
  state.SetItemsProcessed(state.iterations() * points * 8);
  TAppContext::Instance().Reset();
  ResetDataRoot();
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_FactoryKitModelsPerSweep)->Arg(201)->Arg(10001);

}  // namespace
