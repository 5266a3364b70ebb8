#include "service/model/levelling/LevellingAdjust.h"

#include <cmath>

#include "core/Types.h"
#include "engine/power/PowerMeter.h"
#include "engine/sweep/ServiceSettings.h"

bool TServiceLevelControl::ReadLevel(double frequency, double& dbm) {
  if (Cancelled && Cancelled()) return false;
  double reading = 0;
  if (!Meter.MeasureDBm(frequency, reading) || !std::isfinite(reading)) return false;
  // The reading pumps: the operator may have cancelled meanwhile.
  if (Cancelled && Cancelled()) return false;
  dbm = reading;
  return true;
}

int TServiceLevelControl::GetStepAtt() const { return Settings.StepAtt; }

void TServiceLevelControl::SetStepAtt(int setting) { Settings.SetStepAtt(setting); }

int TServiceLevelControl::GetDACCodeRel() const { return Settings.GetDACCodeRel(); }

void TServiceLevelControl::SetDACCodeRel(int code) { Settings.SetDACCodeRel(code); }

namespace {

// The step change that puts a level m just below the target: floor(m - target) + 1.
int CoarseStepChange(double m, double target) { return SaturatingCast<int>(std::floor(m - target) + 1); }

int AddSaturated(int a, double b) { return SaturatingCast<int>(static_cast<double>(a) + b); }

}  // namespace

bool AdjustLevel(ILevelControl& control, double& dacGain, double& level, double& delta, double tolerance,
                 double frequency) {
  const double target = level;
  double m = 0;
  control.SetDACCodeRel(0);
  if (!control.ReadLevel(frequency, m)) return false;
  if (std::fabs(m - target) <= tolerance) {
    level = m;
    delta = 0;
    return true;
  }

  // Coarse: whole attenuator steps until the level lies at most 1 dB below the target,
  // where the DAC can lift it. Twice too low at the same setting means the steps
  // oscillate around the window; a clamped setter means the attenuator is at its end.
  int k = 0;
  bool rememberedTooLow = false;
  int tooLowSetting = 0;
  while (k < CoarseLevelRounds && !(target - m >= 0 && target - m <= 1)) {
    const int setting = control.GetStepAtt();
    if (target - m > 0) {
      if (rememberedTooLow && setting == tooLowSetting) break;
      rememberedTooLow = true;
      tooLowSetting = setting;
    }
    control.SetStepAtt(AddSaturated(setting, CoarseStepChange(m, target)));
    if (control.GetStepAtt() == setting) break;
    if (!control.ReadLevel(frequency, m)) return false;
    ++k;
  }
  if (k == CoarseLevelRounds) return false;

  // Fine: the DAC, by the gain known so far, learning it from the first move.
  const double m0 = m;
  for (int j = 0; j < FineLevelRounds && std::fabs(m - target) > tolerance; ++j) {
    const double previous = m;
    const int d0 = control.GetDACCodeRel();
    control.SetDACCodeRel(AddSaturated(d0, std::round((m - target) * dacGain)));
    if (!control.ReadLevel(frequency, m)) return false;
    if (j == 0 && std::fabs(previous - m) > DacGainLearnDb) {
      dacGain = (control.GetDACCodeRel() - d0) / (previous - m);
    }
  }
  if (std::fabs(m - target) > tolerance) return false;
  level = m;
  delta = m - m0;
  return true;
}
