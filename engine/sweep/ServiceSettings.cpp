#include "engine/sweep/ServiceSettings.h"

#include <algorithm>
#include <cmath>

#include "engine/Device.h"

namespace {

// Equal within 1e-12 of the larger magnitude, or 1e-12 absolute near zero.
bool Same(double a, double b) {
  const double scale = std::max(std::fabs(a), std::fabs(b));
  return std::fabs(a - b) <= 1e-12 * std::max(scale, 1.0);
}

}  // namespace

TServiceSettings::TServiceSettings() : StepCount(StepCountFor(Device ? Device->DspKind : 0)) {}

namespace {

template <class Field, class Value>
bool Put(Field& field, Value value) {
  if (field == static_cast<Field>(value)) return false;
  field = static_cast<Field>(value);
  return true;
}

}  // namespace

void TServiceSettings::SetAttControl(bool on) { Fire(Put(AttControl, on ? 1 : 0)); }
void TServiceSettings::SetStepAtt(int setting) { Fire(Put(StepAtt, std::clamp(setting, 0, StepCount - 1))); }
void TServiceSettings::SetStepAtt2(int setting) {
  Fire(Put(StepAtt2, std::clamp(setting, 0, StepCount - 1)));
}
void TServiceSettings::SetDACCode(int code) { Fire(Put(DACCode, std::clamp(code, 0, 4095))); }
void TServiceSettings::SetDACCode2(int code) { Fire(Put(DACCode2, std::clamp(code, 0, 4095))); }
void TServiceSettings::SetStepMeander(bool on) { Fire(Put(StepMeander, on ? 1 : 0)); }
void TServiceSettings::SetStepRamp(bool on) { Fire(Put(StepRamp, on ? 1 : 0)); }
void TServiceSettings::SetDACMeander(bool on) { Fire(Put(DACMeander, on ? 1 : 0)); }
void TServiceSettings::SetDACRamp(bool on) { Fire(Put(DACRamp, on ? 1 : 0)); }
void TServiceSettings::SetPointTimings(bool on) { Fire(Put(PointTimings, on)); }
void TServiceSettings::SetPwrTunPort(int port) { Fire(Put(PwrTunPort, port & 1)); }

void TServiceSettings::SetTestLevel(double dbm) {
  if (!std::isfinite(dbm) || Same(TestLevel, dbm)) return;
  TestLevel = dbm;
  Fire(true);
}

void TServiceSettings::SetAdapterDelay(double seconds) {
  if (!std::isfinite(seconds) || Same(AdapterDelay, seconds)) return;
  AdapterDelay = seconds;
  Fire(true);
}
