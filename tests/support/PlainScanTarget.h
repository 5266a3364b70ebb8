#pragma once
// A scan target over plain data: the settings the scheduler reads are fields, every point
// is a record, every store and notice does nothing. The scheduler's fixture logs on top of
// it; the batch benchmark uses it as it is.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/sweep/ScanTarget.h"

struct TPlainScanPoint {
  double Frequency = 1e9;
  double Delay = 0;
  double IFBW = 1000;
  TSynthBlock Synth;
  std::array<std::array<TSynthBlock, 2>, 2> FOM{};
  std::array<TPowerCode, 2> Power{};
};

// `CheckIndexes` makes every point look-up a checked one, so a test that asks beyond the
// points fails at once; a benchmark leaves it off to time only the code under test.
template <bool CheckIndexes>
class TPlainScanTarget : public IScanTarget {
 public:
  std::vector<TPlainScanPoint> Points;
  std::array<std::uint32_t, 2> Passes{Pass::Ordinary, 0};
  TTriggerMode Mode = TTriggerMode::Continuous;
  bool SinglePoint = false;
  int SinglePort = 0;
  int SingleIndex = 0;
  bool FOM = false;
  bool Suppressed = false;
  bool AverageOn = false;
  int AverageCountValue = 0;
  int AverageFactorValue = 10;
  std::function<void(TObject*)> OnChange;
  // What the change notification names as its sender.
  TObject* Sender = nullptr;

  // A setting changed: the change notification, as a range sends it.
  void Changed() {
    if (OnChange) OnChange(Sender);
  }

  std::function<void(TObject* Sender)>& ChangeNotification() override { return OnChange; }
  std::uint32_t GetPortPasses(int port) const override { return Passes[static_cast<std::size_t>(port)]; }
  TTriggerMode GetTriggerMode() const override { return Mode; }
  void SetTriggerMode(TTriggerMode value) override {
    if (value == Mode) return;
    Mode = value;
    Changed();
  }
  bool GetSinglePointMode() const override { return SinglePoint; }
  int GetSinglePointPort() const override { return SinglePort; }
  int GetSinglePointIndex() const override { return SingleIndex; }
  bool GetFOMState() const override { return FOM; }
  bool GetStoreSuppressed() const override { return Suppressed; }
  int GetScanPointCount() const override { return static_cast<int>(Points.size()); }
  double GetScanPointFrequency(int i) const override { return At(i).Frequency; }
  double GetScanPointDelay(int i) const override { return At(i).Delay; }
  double GetScanPointIFBW(int i) const override { return At(i).IFBW; }
  const TSynthBlock& GetSynthBlock(int i) const override { return At(i).Synth; }
  const TSynthBlock& GetFOMSynthBlock(int i, int s, int r) const override {
    return At(i).FOM[static_cast<std::size_t>(s)][static_cast<std::size_t>(r)];
  }
  TPowerCode GetPointPowerCode(int i, int port) const override { return At(i).Power[static_cast<std::size_t>(port)]; }
  void StoreMeasuredPoint(int, int, const TComplex&, const TComplex&, const TComplex&) override {}
  void StoreFOMReflection(int, int, const TComplex&, const TComplex&, const TComplex&) override {}
  void StoreFOMTransmission(int, int, const TComplex&, const TComplex&) override {}
  void NotifyPointsUpdated(bool&) override {}
  void NotifySweepDone(bool&) override {}
  bool GetAverageEnabled() const override { return AverageOn; }
  int GetAverageCount() const override { return AverageCountValue; }
  int GetAverageFactor() const override { return AverageFactorValue; }
  void CountAveragedSweep() override {
    if (AverageOn && AverageCountValue != AverageFactorValue) ++AverageCountValue;
  }
  void SweepFinished() override {}
  void UpdateAllPowerCodes() override {}
  void UpdateSystemCalTerms() override {}

 protected:
  const TPlainScanPoint& At(int i) const {
    if constexpr (CheckIndexes) return Points.at(static_cast<std::size_t>(i));
    return Points[static_cast<std::size_t>(i)];
  }
};
