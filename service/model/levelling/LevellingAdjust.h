#pragma once
// The level adjustment: brings the power meter's reading of the driven port to a target,
// first with the step attenuator (whole dB), then with the level DAC, over what the
// service form gives it.

#include <functional>

class TPowerMeter;
class TServiceSettings;

class ILevelControl {
 public:
  virtual ~ILevelControl() = default;
  // One meter reading (dBm) at `frequency`; false when the meter fails, gives a value that
  // is not finite, or the run was cancelled (before or during the reading).
  virtual bool ReadLevel(double frequency, double& dbm) = 0;
  virtual int GetStepAtt() const = 0;
  // Clamps to the attenuator's settings.
  virtual void SetStepAtt(int setting) = 0;
  // Relative to the DAC's offset code.
  virtual int GetDACCodeRel() const = 0;
  virtual void SetDACCodeRel(int code) = 0;
};

// The control over the service settings and the power meter; `cancelled` tells whether the
// operator ended the run (the window's modal result is set).
class TServiceLevelControl : public ILevelControl {
 public:
  TServiceLevelControl(TServiceSettings& settings, TPowerMeter& meter, std::function<bool()> cancelled)
      : Settings(settings), Meter(meter), Cancelled(std::move(cancelled)) {}
  bool ReadLevel(double frequency, double& dbm) override;
  int GetStepAtt() const override;
  void SetStepAtt(int setting) override;
  int GetDACCodeRel() const override;
  void SetDACCodeRel(int code) override;

 private:
  TServiceSettings& Settings;
  TPowerMeter& Meter;
  std::function<bool()> Cancelled;
};

// At most this many rounds of each stage.
inline constexpr int CoarseLevelRounds = 10;
inline constexpr int FineLevelRounds = 15;
// The first fine round teaches the DAC gain only when it moved the level by more than this.
inline constexpr double DacGainLearnDb = 0.3;

// In: `level` the target; out on success: the level reached, and `delta` the change the
// DAC made to it. `dacGain` (codes per dB) is learned in the first fine round. False when a
// reading fails, the coarse stage used all its rounds, or the fine stage ends outside the
// tolerance; `level` and `delta` are then left as they were.
bool AdjustLevel(ILevelControl& control, double& dacGain, double& level, double& delta, double tolerance,
                 double frequency);
