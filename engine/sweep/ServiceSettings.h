#pragma once
// The hardware adjustments of the service panel that the request builder applies to every
// request it builds: a fixed or swept attenuator setting and level DAC code in place of the
// points' power settings, and a linear sweep of the DDS words. The service panel edits
// this object; everything starts off.

#include <cstdint>

#include "core/AppContext.h"

class TServiceSettings {
 public:
  // The attenuator and level DAC words come from the settings below, not from the point.
  std::uint8_t AttControl = 0;
  // Attenuator settings, 0..steps-1.
  int StepAtt = 0;
  int StepAtt2 = 0;
  // From StepAtt up over the points, to StepAtt2 at the last.
  std::uint8_t StepRamp = 0;
  // StepAtt2 on every other tenth of the points.
  std::uint8_t StepMeander = 0;
  // Level DAC codes, 0..4095.
  int DACCode = 0;
  int DACCode2 = 0;
  // From DACCode over the points to DACCode2 at the last.
  std::uint8_t DACRamp = 0;
  // DACCode2 on every other tenth of the points.
  std::uint8_t DACMeander = 0;
  // Both DDS words of every request sweep linearly from DDSmin to DDSmax (MHz).
  std::uint8_t DDSSweep = 0;
  double DDSmin = 82;
  double DDSmax = 86;
  // Calibration standards are measured through the user correction, which the
  // calibrator otherwise switches off while it measures.
  bool AdapterMeasureMode = false;
  // The graph panels print the measured time per point.
  bool PointTimings = false;
};

inline constexpr TModuleRef<TServiceSettings> Service{};
