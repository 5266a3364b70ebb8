#pragma once
// The hardware adjustments of the service panel that the request builder applies to every
// request it builds: a fixed or swept attenuator setting and level DAC code in place of the
// points' power settings, and a linear sweep of the DDS words. The service panel edits
// this object; everything starts off.

#include <cstdint>
#include <functional>

#include "core/AppContext.h"

class TObject;

class TServiceSettings {
 public:
  // The attenuator and level DAC words come from the settings below, not from the point.
  std::uint8_t AttControl = 0;
  // Attenuator settings, 0..steps-1.
  int StepAtt = 10;
  int StepAtt2 = 20;
  // From StepAtt up over the points, to StepAtt2 at the last.
  std::uint8_t StepRamp = 0;
  // StepAtt2 on every other tenth of the points.
  std::uint8_t StepMeander = 0;
  // Level DAC codes, 0..4095.
  int DACCode = 0;
  int DACCode2 = 4095;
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
  // After a change of the settings; the sender is none.
  std::function<void(TObject* Sender)> OnChange;
  // Target source level of the test-level procedure, dBm.
  double TestLevel = 10;
  // The source port (0-based) the power procedures work on.
  int PwrTunPort = 0;
  // Approximate delay of the measured adapter, s; shown and edited only.
  double AdapterDelay = 1.5e-10;
  // Settings of the step attenuator: 77 on instruments whose DSP boots from a stream
  // (DspKind 2), else 63. Fixed when the settings are made.
  const int StepCount;
  // Stop frequency of the last segment of the service segment plans, Hz: the device's
  // maximum as it is when the settings are made (0 without a device), whole MHz once set.
  double FreqLimit = 0;

  // Reads the instrument's DspKind and maximum frequency when the device is installed.
  // Both start from the default set.
  TServiceSettings();
  explicit TServiceSettings(int stepCount);
  static int StepCountFor(int dspKind) { return dspKind == 2 ? 77 : 63; }

  // Each stores only a change, then fires OnChange once. Attenuator settings clamp to
  // 0..StepCount-1, DAC codes to 0..4095; the port keeps its low bit; the two doubles
  // count as equal within 1e-12 relative (absolute near 0) and ignore what is not finite.
  void SetAttControl(bool on);
  void SetStepAtt(int setting);
  void SetStepAtt2(int setting);
  void SetDACCode(int code);
  void SetDACCode2(int code);
  void SetStepMeander(bool on);
  void SetStepRamp(bool on);
  void SetDACMeander(bool on);
  void SetDACRamp(bool on);
  void SetPointTimings(bool on);
  void SetTestLevel(double dbm);
  void SetAdapterDelay(double seconds);
  void SetPwrTunPort(int port);
  // Rounded to the nearest whole MHz first, then compared like the doubles above.
  void SetFreqLimit(double hz);
  void SetDDSSweep(bool on);
  // MHz, unclamped; compared like the doubles above.
  void SetDDSmin(double mhz);
  void SetDDSmax(double mhz);
  // The DAC code relative to the level DAC's offset of the present hardware (2048 on
  // hardware type 4, else 1024); the procedures work in these codes.
  int GetDACCodeRel() const;
  void SetDACCodeRel(int code);

  // The default set of the overrides in place (the port, the limit, the test level, the
  // adapter mode and delay and the point timings are not part of it); true when any of them
  // differed, the DDS frequencies compared exactly. Fires nothing.
  bool SetDefaults() {
    bool changed = false;
    const auto put = [&changed](auto& field, auto value) {
      if (field == value) return;
      field = value;
      changed = true;
    };
    put(AttControl, std::uint8_t{0});
    put(StepAtt, 10);
    put(StepMeander, std::uint8_t{0});
    put(StepRamp, std::uint8_t{0});
    put(StepAtt2, 20);
    put(DACCode, 0);
    put(DACCode2, 4095);
    put(DACMeander, std::uint8_t{0});
    put(DACRamp, std::uint8_t{0});
    put(DDSSweep, std::uint8_t{0});
    put(DDSmin, 82.0);
    put(DDSmax, 86.0);
    return changed;
  }
  // The preset's switch-off of every override: the default set, then one change event
  // when anything changed.
  void Reset() {
    if (SetDefaults() && OnChange) OnChange(nullptr);
  }

 private:
  void Fire(bool changed) {
    if (changed && OnChange) OnChange(nullptr);
  }
};

inline constexpr TModuleRef<TServiceSettings> Service{};
