#pragma once
// The smallest concrete raw scan range: plain points and no user power correction. A raw
// range alone is never swept, so what the full range adds for the scheduler does nothing.

#include <cstdint>

#include "core/FObject.h"
#include "core/Types.h"
#include "engine/ranges/RawScanRange.h"

class TPlainRawPoint : public TRawScanPoint {
 public:
  using TRawScanPoint::TRawScanPoint;
  void Init() override {}

 protected:
  ~TPlainRawPoint() override = default;
};

class TPlainRawRange : public TRawScanRange {
 public:
  explicit TPlainRawRange(TObject* owner = nullptr) : TRawScanRange(owner) {}
  void Init() override {}
  void Rebuild() { BuildPoints(); }

  std::uint32_t GetPortPasses(int) const override { return 0; }
  void StoreMeasuredPoint(int, int, const TComplex&, const TComplex&, const TComplex&) override {}
  void StoreFOMReflection(int, int, const TComplex&, const TComplex&, const TComplex&) override {}
  void StoreFOMTransmission(int, int, const TComplex&, const TComplex&) override {}
  void NotifyPointsUpdated(bool&) override {}
  void NotifySweepDone(bool&) override {}

 protected:
  ~TPlainRawRange() override = default;
  void BeforeAdd(TFObject*) override {}
  double GetPowerCorrection(int, int) override { return 0; }
  void ClearPowerCorrectionStatus() override {}
  TRawScanPoint* CreatePoint(const TPortFrequencies& ports, double frequency) override {
    return CreateFObject<TPlainRawPoint>(this, ports, frequency);
  }
};
