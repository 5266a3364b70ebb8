#pragma once
// A raw scan range as its collaborators see it: a minimal concrete range (plain points, no
// user power correction), a synthesizer plan whose reachable frequencies are a known grid,
// factory terms that tell which port and frequency they were asked for, a busy indicator
// that records its depth, and a sweep scheduler that only restarts and ends sweeps.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>
#include <vector>

#include "core/AppContext.h"
#include "core/FObject.h"
#include "engine/link/Device.h"
#include "engine/power/PowerModule.h"
#include "engine/ranges/RawScanRange.h"
#include "platform/BusyIndicator.h"
#include "tests/support/LinearSweep.h"
#include "tests/support/PlainRawRange.h"
#include "tests/support/RangeFixture.h"

class TTestRawRange : public TPlainRawRange {
 public:
  explicit TTestRawRange(TObject* owner) : TPlainRawRange(owner) {}

  const TRawScanPoint& Point(int i) const { return *RawPoint(i); }
  void RebuildList() { BuildPointList(); }

  double PowerCorrection[2] = {0, 0};
  int PowerCorrectionClears = 0;
  int Builds = 0;
  // CreatePoint throws once this many points exist.
  int ThrowAtPoint = -1;

 protected:
  ~TTestRawRange() override = default;
  void BuildPoints() override {
    ++Builds;
    TRawScanRange::BuildPoints();
  }
  double GetPowerCorrection(int port, int) override { return PowerCorrection[port]; }
  void ClearPowerCorrectionStatus() override { ++PowerCorrectionClears; }
  TRawScanPoint* CreatePoint(const TPortFrequencies& ports, double frequency) override {
    if (Count() == ThrowAtPoint) throw std::runtime_error("no memory for the point");
    return TPlainRawRange::CreatePoint(ports, frequency);
  }
};

// Reachable source frequencies: Origin + k Step, from MinReachable up; a search offers them
// nearest first. The local oscillator reaches every frequency unless LoFails. A record
// carries its frequency.
class TGridPlan : public ISynthPlan {
 public:
  double Origin = 0;
  double Step = 0;  // 0: the source reaches every frequency exactly
  double MinReachable = -1e300;
  double Accuracy = 0.001;
  bool LoFails = false;

  struct TSearch {
    double Below, Above, Target;
  };
  std::vector<TSearch> FirstSearches;
  int NextSearches = 0;
  int LoSearches = 0;

  static TSynthRecord Record(double f) {
    TSynthRecord r;
    r.DdsWord = std::bit_cast<std::uint64_t>(f);
    return r;
  }
  static double Frequency(const TSynthRecord& r) { return std::bit_cast<double>(r.DdsWord); }

  double IFAccuracy() const override { return Accuracy; }
  void SetSourceTolerance(double below, double above) override {
    Below = below;
    Above = above;
  }
  bool FirstSourceSetting(TSynthRecord& out, double, double, double c) override {
    FirstSearches.push_back({Below, Above, c});
    Target = c;
    if (Step == 0) {
      Down = Up = 0;
      Exact = true;
    } else {
      Exact = false;
      Down = std::floor((c - Origin) / Step);
      Up = Down + 1;
    }
    return Take(out);
  }
  bool NextSourceSetting(TSynthRecord& out, double, double, double) override {
    ++NextSearches;
    return Take(out);
  }
  bool FirstLoSetting(TSynthRecord& out, double, double, double c) override {
    ++LoSearches;
    if (LoFails) return false;
    out = Record(c);
    return true;
  }
  double GetRecordFrequency(const TSynthRecord& record) const override { return Frequency(record); }

 private:
  bool Fits(double f) const { return f >= MinReachable && f >= Target - Below && f <= Target + Above; }
  bool Take(TSynthRecord& out) {
    if (Exact) {
      if (Down++ > 0 || !Fits(Target)) return false;
      out = Record(Target);
      return true;
    }
    const double down = Origin + Down * Step;
    const double up = Origin + Up * Step;
    const bool downFits = Fits(down);
    const bool upFits = Fits(up);
    if (!downFits && !upFits) return false;
    if (downFits && (!upFits || Target - down <= up - Target)) {
      out = Record(down);
      Down -= 1;
    } else {
      out = Record(up);
      Up += 1;
    }
    return true;
  }

  double Below = 0, Above = 0, Target = 0;
  double Down = 0, Up = 0;
  bool Exact = true;
};

// Terms that encode their port and frequency, and a power code that records its request.
class TKnownTerms : public IFactoryPower {
 public:
  struct TCodeRequest {
    int Port;
    double Frequency, Dbm;
  };
  mutable std::vector<TCodeRequest> CodeRequests;

  TPowerCode GetPowerCode(int port, double frequency, double dbm) const override {
    CodeRequests.push_back({port, frequency, dbm});
    return {static_cast<std::uint16_t>(port), static_cast<std::uint16_t>(CodeRequests.size())};
  }
  void GetSystemTerms(int port, double f, TComplex& tracking, TComplex& directivity,
                      TComplex& sourceMatch) const override {
    tracking = {1.0 + port, f};
    directivity = {2.0 + port, f};
    sourceMatch = {3.0 + port, f};
  }
  void GetSystemTransmission(int port, double f, TComplex& transmission) const override {
    transmission = {4.0 + port, f};
  }
  double GetReceiverFactor(int port, double f) const override { return 5 + port + f; }
  double GetReceiverTransmissionFactor(int port, double f) const override { return 7 + port + f; }
};

class TDepthIndicator : public IBusyIndicator {
 public:
  int Depth = 0;
  int Begins = 0;
  void BeginBusy() override {
    ++Depth;
    ++Begins;
  }
  void EndBusy() override { --Depth; }
};

// The model row, the power module and the given plan in the application context: what a
// range fixture builds its points on. The device installed is returned.
inline TDevice* InstallPlanModules(ISynthPlan& plan) {
  TDevice* model = InstallModel();
  TAppContext::Instance().Install(std::make_unique<TPowerModule>());
  TAppContext::Instance().Attach<ISynthPlan>(&plan);
  return model;
}

class RawRangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Model = InstallPlanModules(Plan);
    MakeRange();
  }

  void MakeRange() {
    Scanner = MakeOwned<TFakeScanner>();
    Range = CreateFObject<TTestRawRange>(Scanner.get());
    Flags.clear();
    Restarts = 0;
    Range->OnChangeFlags = [this](TObject*, TRangeChangeFlags flags) { Flags.push_back(flags); };
    Range->OnRestart = [this](TObject* sender) {
      EXPECT_EQ(sender, Range);
      ++Restarts;
    };
  }

  // A linear sweep; the plan's searches counted from here.
  void Sweep(double start, double stop, int points) {
    // Within an update the setters build nothing, so the plan is searched only from here.
    Plan.FirstSearches.clear();
    Plan.NextSearches = 0;
    Plan.LoSearches = 0;
    SweepLinear(*Range, start, stop, points);
  }

  TDevice* Model = nullptr;
  TGridPlan Plan;
  TOwned<TFakeScanner> Scanner;
  TTestRawRange* Range = nullptr;
  std::vector<TRangeChangeFlags> Flags;
  int Restarts = 0;
};
