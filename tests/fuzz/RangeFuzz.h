#pragma once
// What the sweep-plan targets share: the instrument of one model row in the application
// context, a synthesizer plan that reaches every frequency exactly (so a point list of any
// size builds in linear time), a plain concrete stimulus range, and the limits every loaded
// plan must keep.

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "core/AppContext.h"
#include "core/FObject.h"
#include "engine/link/Device.h"
#include "engine/power/PowerModule.h"
#include "engine/power/SynthPlan.h"
#include "engine/ranges/ScanRange.h"
#include "engine/sweep/StimulusRange.h"
#include "tests/fuzz/FuzzSupport.h"

// Every source and local-oscillator target is reached exactly; a record carries its
// frequency.
class TFuzzExactPlan : public ISynthPlan {
 public:
  double IFAccuracy() const override { return 0.001; }
  void SetSourceTolerance(double, double) override {}
  bool FirstSourceSetting(TSynthRecord& out, double, double, double c) override { return Take(out, c); }
  bool NextSourceSetting(TSynthRecord&, double, double, double) override { return false; }
  bool FirstLoSetting(TSynthRecord& out, double, double, double c) override { return Take(out, c); }
  double GetRecordFrequency(const TSynthRecord& record) const override {
    return std::bit_cast<double>(record.DdsWord);
  }

 private:
  static bool Take(TSynthRecord& out, double f) {
    out = TSynthRecord{};
    out.DdsWord = std::bit_cast<std::uint64_t>(f);
    return true;
  }
};

// The model row's limits, the power module and the exact plan in the application context;
// TAppContext::Instance().Reset() undoes it.
inline TDevice* InstallFuzzInstrument(int row = 3) {
  static TFuzzExactPlan plan;
  TAppContext& context = TAppContext::Instance();
  auto device = std::make_unique<TDevice>();
  device->ModelIndex = static_cast<std::uint8_t>(row);
  device->CopyModelRow();
  TDevice* installed = context.Install(std::move(device));
  context.Install(std::make_unique<TPowerModule>());
  context.Attach<ISynthPlan>(&plan);
  return installed;
}

class TFuzzPoint : public TStimulusPoint {
 public:
  using TStimulusPoint::TStimulusPoint;
  void Init() override {}

 protected:
  ~TFuzzPoint() override = default;
};

// A stimulus range whose points are plain plan points.
class TFuzzRange : public TStimulusRange {
 public:
  explicit TFuzzRange(TObject* owner) : TStimulusRange(owner) {}
  void Init() override {}

 protected:
  ~TFuzzRange() override = default;
  void BeforeAdd(TFObject*) override {}
  void BuildPoints() override {
    Clear();
    for (int i = 0; i < GetPointCount(); ++i) CreateFObject<TFuzzPoint>(this, GetPointFrequency(i));
    UpdatePointPowers();
    UpdatePointIFBWs();
    UpdatePointDelays();
  }
};

inline bool Within(double x, double lo, double hi) { return x >= lo && x <= hi; }

// The segment table keeps the instrument's limits and the sweep order: segments neither
// overlap nor run backwards, a one-point segment has no span, the points fit the sweep.
inline void CheckSegmentLimits(const TStimulusRange& range) {
  const TDevice& device = *Device;
  const int n = range.GetSegmentCount();
  FuzzCheck(n >= 1, "the segment table is empty");
  FuzzCheck(range.GetTotalSegmentPoints() <= device.MaxPoints, "more segment points than the sweep allows");
  int total = 0;
  for (int i = 0; i < n; ++i) {
    const int points = range.GetSegmentPoints(i);
    FuzzCheck(points >= range.GetMinSegmentPoints(), "a segment below its least points");
    total += points;
    const double start = range.GetSegmentStart(i);
    const double stop = range.GetSegmentStop(i);
    FuzzCheck(Within(start, device.MinFrequency, range.GetMaxFrequency()) &&
                  Within(stop, device.MinFrequency, range.GetMaxFrequency()),
              "a segment outside the frequency range");
    FuzzCheck(start <= stop, "a segment runs backwards");
    FuzzCheck(points != 1 || start == stop, "a one-point segment has a span");
    FuzzCheck(i == 0 || range.GetSegmentStop(i - 1) <= start, "segments overlap");
    FuzzCheck(Within(range.GetSegmentPower(i), device.GetMinPower(), device.MaxPower), "a segment power out of range");
    FuzzCheck(Within(range.GetSegmentIFBW(i), device.MinIFBW, device.MaxIFBW), "a segment bandwidth out of range");
    FuzzCheck(Within(range.GetSegmentDelay(i), 0, 0.3), "a segment delay out of range");
  }
  FuzzCheck(total == range.GetTotalSegmentPoints(), "the point total disagrees with the segments");
}

inline bool IsFuzzFlag(std::uint8_t x) { return x == 0 || x == 1; }

// Every setting of a loaded scan range inside its range, the point list on its plan.
inline void CheckRangeSettings(const TScanRange& r) {
  const TDevice& d = *Device;
  const double maxFrequency = r.GetMaxFrequency();
  FuzzCheck(r.SweepType <= TSweepType::Power, "an unknown sweep type");
  FuzzCheck(r.Points >= 2 && r.Points <= d.MaxPoints, "points out of range");
  FuzzCheck(Within(r.FrequencyStart, d.MinFrequency, maxFrequency) &&
                Within(r.FrequencyStop, d.MinFrequency, maxFrequency) &&
                Within(r.FixedFrequency, d.MinFrequency, maxFrequency),
            "a frequency out of range");
  FuzzCheck(Within(r.PowerStart, d.GetMinPower(), d.MaxPower) && Within(r.PowerStop, d.GetMinPower(), d.MaxPower) &&
                Within(r.FixedPower, d.GetMinPower(), d.MaxPower),
            "a power out of range");
  FuzzCheck(Within(r.PowerSlope, -2, 2), "the power slope out of range");
  FuzzCheck(Within(r.IFBW, d.MinIFBW, d.MaxIFBW), "the bandwidth out of range");
  FuzzCheck(Within(r.Delay, 0, 0.3), "the delay out of range");
  CheckSegmentLimits(r);
  FuzzCheck(r.Count() == r.GetPointCount(), "the point list misses the plan");

  FuzzCheck(static_cast<int>(r.TriggerMode) <= static_cast<int>(TTriggerMode::Continuous), "an unknown trigger mode");
  FuzzCheck(r.AverageFactor >= 1 && r.AverageFactor <= 999, "the averaging factor out of range");
  const double offsetLimit = maxFrequency - d.MinFrequency;
  for (int k = 0; k < 2; ++k) {
    FuzzCheck(r.FOMMultiplier[k] >= -1000 && r.FOMMultiplier[k] <= 1000, "a multiplier out of range");
    FuzzCheck(r.FOMDivider[k] >= 1 && r.FOMDivider[k] <= 1000, "a divider out of range");
    FuzzCheck(Within(r.FOMOffset[k], -offsetLimit, offsetLimit), "an offset out of range");
    FuzzCheck(Within(r.ZConvValue[k], 1e-6, 1e6), "a port impedance out of range");
    FuzzCheck(IsFuzzFlag(r.DeembEnabled[k]) && IsFuzzFlag(r.EmbEnabled[k]) && IsFuzzFlag(r.PowerCorrEnabled[k]) &&
                  IsFuzzFlag(r.RcvCorrEnabled[k]),
              "a flag that is neither on nor off");
    FuzzCheck(!r.DeembEnabled[k] || !r.DeembNetwork[k].Frequencies.empty(), "de-embedding without a network");
    FuzzCheck(!r.EmbEnabled[k] || !r.EmbNetwork[k].Frequencies.empty(), "embedding without a network");
  }
  FuzzCheck(r.FOMAdjPort == 0 || r.FOMAdjPort == 1, "the adjusted port is no port");
  FuzzCheck(r.ExtSelectPort == 0 || r.ExtSelectPort == 1, "the selected port is no port");
  FuzzCheck(r.ZConvMode <= 3 && r.DeembMode <= 3 && r.EmbMode <= 3, "an unknown fixture mode");
}
