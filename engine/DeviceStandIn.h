#pragma once
// Temporary stand-in for the device model until the model table joins the engine: the
// limits of row 3 under the names the sweep plan reads.

#include "core/AppContext.h"

class TDevice {
 public:
  virtual ~TDevice() = default;
  double PointTime = 7e-5;
  double MinFrequency = 3e5;
  double MaxFrequency = 3.2e9;
  double ExtendedMaxFrequency = 3.6e9;
  double MinPower = -50;
  double MaxPower = 10;
  double DefaultPower = 0;
  double MinIFBW = 1;
  double MaxIFBW = 30000;
  double DefaultIFBW = 10000;
  int MaxPoints = 10001;
  unsigned char ExtendedRange = 0;
  double GetMaxFrequency() const { return ExtendedRange ? ExtendedMaxFrequency : MaxFrequency; }
  double GetMinPower() const { return MinPower; }
};

inline constexpr TModuleRef<TDevice> Device{};
