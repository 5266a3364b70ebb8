/*
 * Applies edits of the service settings: each setter brings its value into range, stores it only
 * if it differs, and passes the result to Fire, which calls OnChange for a real change alone.
 * Integers and switches go through Put, which compares exactly, and doubles through
 * PutServiceDouble, which compares with a tolerance. The relative DAC code is not stored; it is
 * converted to and from DACCode with the power module's offset.
 */
#include "engine/sweep/ServiceSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/link/Device.h"
#include "engine/power/PowerModule.h"

namespace {

// Equal within 1e-12 of the larger magnitude, or 1e-12 absolute near zero.
bool Same(double a, double b) {
  // The floor of 1.0 makes the tolerance absolute for small values: delays of 1.5e-10 and
  // 1.505e-10 s differ by 5e-13 and count as equal.
  const double scale = std::max(std::fabs(a), std::fabs(b));
  return std::fabs(a - b) <= 1e-12 * std::max(scale, 1.0);
}

}  // namespace

// Without a device the kind is taken as 0, which gives 63 steps.
TServiceSettings::TServiceSettings() : TServiceSettings(StepCountFor(Device ? Device->DspKind : 0)) {}

TServiceSettings::TServiceSettings(int stepCount)
    : StepCount(stepCount), FreqLimit(Device ? Device->GetMaxFrequency() : 0) {
  SetDefaults();
}

namespace {

template <class Field, class Value>
bool Put(Field& field, Value value) {
  // The value is converted to the field's type before the comparison, so what is compared is
  // exactly what would be stored.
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
void TServiceSettings::SetDDSSweep(bool on) { Fire(Put(DDSSweep, on ? 1 : 0)); }

namespace {

// Stores a finite value that differs beyond the tolerance; a value that is not finite would
// break every plan and word made from it, so it changes nothing.
bool PutServiceDouble(double& field, double value) {
  if (!std::isfinite(value) || Same(field, value)) return false;
  field = value;
  return true;
}

}  // namespace

void TServiceSettings::SetTestLevel(double dbm) { Fire(PutServiceDouble(TestLevel, dbm)); }
void TServiceSettings::SetAdapterDelay(double seconds) { Fire(PutServiceDouble(AdapterDelay, seconds)); }
void TServiceSettings::SetDDSmin(double mhz) { Fire(PutServiceDouble(DDSmin, mhz)); }
void TServiceSettings::SetDDSmax(double mhz) { Fire(PutServiceDouble(DDSmax, mhz)); }

void TServiceSettings::SetFreqLimit(double hz) {
  if (!std::isfinite(hz)) return;
  // Adding 0.5 before the floor rounds halves up: 1234.5 MHz becomes 1235 MHz. Rounding first
  // means that an edit within the same megahertz fires nothing.
  Fire(PutServiceDouble(FreqLimit, std::floor(hz / 1e6 + 0.5) * 1e6));
}

int TServiceSettings::GetDACCodeRel() const { return DACCode - TPowerModule::GetDacOffset(); }

void TServiceSettings::SetDACCodeRel(int code) {
  // Widened, so a relative code near the int limits still clamps instead of wrapping.
  const std::int64_t absolute = static_cast<std::int64_t>(code) + TPowerModule::GetDacOffset();
  // With an offset of 1024, a relative code of -2000 becomes -976 and is stored as 0. SetDACCode
  // then does the comparison and the event.
  SetDACCode(static_cast<int>(std::clamp<std::int64_t>(absolute, 0, 4095)));
}
