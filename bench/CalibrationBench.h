#pragma once
// A channel with real calibration data on a sweep of up to 10001 points, the factory kits
// in the kit store, and the twelve standard vectors of a full two-port calibration: what
// the benchmarks of the solve start from. No scanner: the range is measured by nobody.

#include <array>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "KvezoResources.h"
#include "calibration/CalData.h"
#include "calibration/CalKitsDM.h"
#include "core/AppContext.h"
#include "core/DataFolders.h"
#include "core/FObject.h"
#include "core/ResourceFile.h"
#include "engine/ranges/ScanRange.h"
#include "tests/support/QuietView.h"
#include "tests/support/ScanRangeModules.h"
#include "traces/Channel.h"

class TCalibrationBench {
 public:
  // The factory kit whose standards have offsets with loss and polynomials.
  static constexpr int FactoryKit = 2;

  TCalibrationBench(int points, double start, double stop)
      : Root(std::filesystem::temp_directory_path() / ("kvezo-bench-cal-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(Root);
    SetDataRoot(Root.string());
    TAppContext& context = TAppContext::Instance();
    context.Reset();
    context.Install(std::make_unique<TResourceTable>(KvezoResources()));
    InstallScanRangeModules();
    Kits = context.Install<TCalKitsDMBase>(std::make_unique<TCalKitsDM>());
    Kits->DataModuleCreate();
    Kits->SetActiveKitIndex(FactoryKit);
    Kits->SystemZ0 = 50;
    InstallCalDataFactory();
    Channel = MakeOwned<TChannel>(&View);
    Range = Channel->Range;
    Data = &CalDataOf(*Channel->CalData);
    Range->BeginUpdate();
    Range->SetStartFrequency(start);
    Range->SetStopFrequency(stop);
    Range->SetPoints(points);
    Range->EndUpdate();
  }
  ~TCalibrationBench() {
    Channel.Reset();
    TAppContext::Instance().Reset();
    ResetDataRoot();
    std::filesystem::remove_all(Root);
  }
  TCalibrationBench(const TCalibrationBench&) = delete;
  TCalibrationBench& operator=(const TCalibrationBench&) = delete;

  int Points() const { return Range->Count(); }
  const TCalKit& Kit() const { return *Kits->GetActiveKit(); }

  // The vectors in the order open, short, load of port 1 and 2, thru match, thru
  // transmission and isolation of source port 1 and 2.
  std::array<TComplexes*, 12> Vectors() {
    TCalData& d = *Data;
    return {&d.OpenData[0],      &d.OpenData[1],      &d.ShortData[0],     &d.ShortData[1],
            &d.LoadData[0],      &d.LoadData[1],      &d.ThruMatchData[0], &d.ThruMatchData[1],
            &d.ThruTransData[0], &d.ThruTransData[1], &d.IsolationData[0], &d.IsolationData[1]};
  }

  // Readings of the kit's standards through a plausible set of error terms, for the
  // benchmarks that only need a well-posed solve.
  std::array<TComplexes, 12> PlausibleReadings() const {
    std::array<TComplexes, 12> v;
    const TCalKit& kit = Kit();
    for (int i = 0; i < Points(); ++i) {
      const double f = Range->ScanPoint(i)->Frequency;
      const double x = static_cast<double>(i) / Points();
      const TComplex er = TComplex::Polar(0.8, -6.0 * x), ed = TComplex::Polar(0.05, 1.0 + x),
                     es = TComplex::Polar(0.2, 2.0 - x), et = TComplex::Polar(0.7, -5.0 * x),
                     el = TComplex::Polar(0.15, 0.5 + x), ex = TComplex::Polar(0.004, x);
      auto reading = [&](const TComplex& g) { return ed + er * g / (TComplex(1.0) - es * g); };
      for (int port = 0; port < 2; ++port) {
        v[static_cast<std::size_t>(port)].push_back(reading(kit.GetOpenGamma(port, f)));
        v[static_cast<std::size_t>(2 + port)].push_back(reading(kit.GetShortGamma(port, f)));
        v[static_cast<std::size_t>(4 + port)].push_back(reading(kit.GetLoadGamma(port, f)));
        v[static_cast<std::size_t>(6 + port)].push_back(reading(el));
        v[static_cast<std::size_t>(8 + port)].push_back(et * kit.GetThruSParams(f));
        v[static_cast<std::size_t>(10 + port)].push_back(ex);
      }
    }
    return v;
  }

  void Fill(const std::array<TComplexes, 12>& readings) {
    const auto vectors = Vectors();
    for (std::size_t k = 0; k < vectors.size(); ++k) *vectors[k] = readings[k];
  }

 private:
  std::filesystem::path Root;
  TQuietView View;

 public:
  TCalKitsDM* Kits = nullptr;
  TOwned<TChannel> Channel;
  TScanRange* Range = nullptr;
  TCalData* Data = nullptr;
};
