// The service keys' sub-captions, the verification type key and the power module's status
// panel, each following its object's change notification.

#include <array>
#include <charconv>
#include <string>

#include "controls/model/Inplaced.h"
#include "core/Lang.h"
#include "engine/link/Device.h"
#include "engine/power/PowerModule.h"
#include "engine/ranges/ScanRange.h"
#include "engine/sweep/ServiceSettings.h"
#include "ui/model/Main.h"
#include "ui/model/ServiceFormSlots.h"
#include "ui/model/softkeys/SoftKeys.h"

namespace {

const char* OnOff(bool on) { return on ? LangText("ON", "Вкл.") : LangText("OFF", "Откл."); }

// The shortest text that reads back as the same double, "." whatever the locale.
std::string ShortestDecimal(double x) {
  // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308, so
  // 32 leave room to spare.
  std::array<char, 32> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), x);
  // to_chars writes no terminating zero, so the end of the text comes from result.ptr: 0.1 gives
  // "0.1" and 10.0 gives "10".
  return std::string(buffer.data(), result.ptr);
}

}  // namespace

// Rewrites the keys from the service settings. The power codes are updated before the keys are
// looked up, so they follow the settings even when there are no soft keys.
void TMain::SyncServiceKeys(TObject*) {
  const TServiceSettings* service = Service.get();
  if (!service) return;
  // The overrides change the per-point source power codes.
  if (TScanRange* range = ActiveScanRange()) range->UpdatePowerCodes();
  ISoftKeys* keys = FrameKeys();
  if (!keys) return;
  // The port is stored from zero and shown from one: 0 reads "1".
  keys->SetSubCaption(KeyId::btPwrTunPort, std::to_string(service->PwrTunPort + 1));
  // Two keys show this one setting, so both are written. A nonzero value reads as on.
  keys->SetSubCaption(KeyId::btAttControl, OnOff(service->AttControl != 0));
  keys->SetSubCaption(KeyId::btAttControl1, OnOff(service->AttControl != 0));
  keys->SetSubCaption(KeyId::btStepAtt, std::to_string(service->StepAtt) + " dB");
  keys->SetSubCaption(KeyId::btStepAtt2, std::to_string(service->StepAtt2) + " dB");
  keys->SetSubCaption(KeyId::btDACCode, std::to_string(service->DACCode));
  keys->SetSubCaption(KeyId::btDACCode2, std::to_string(service->DACCode2));
  keys->SetSubCaption(KeyId::btStepMeander, OnOff(service->StepMeander != 0));
  keys->SetSubCaption(KeyId::btStepRamp, OnOff(service->StepRamp != 0));
  keys->SetSubCaption(KeyId::btDACMeander, OnOff(service->DACMeander != 0));
  keys->SetSubCaption(KeyId::btDACRamp, OnOff(service->DACRamp != 0));
  keys->SetSubCaption(KeyId::btPointTimings, OnOff(service->PointTimings));
  // std::to_string would print six decimals: -10.5 shows as "-10.5 dBm" here, not "-10.500000
  // dBm".
  keys->SetSubCaption(KeyId::btTestLevel, ShortestDecimal(service->TestLevel) + " dBm");
  keys->SetSubCaption(KeyId::btAdapterDelay, Str_Mult(service->AdapterDelay) + "s");
  keys->SetChecked(KeyId::btDDSSweep, service->DDSSweep != 0);
  keys->SetSubCaption(KeyId::btDDSmin, ShortestDecimal(service->DDSmin) + " MHz");
  keys->SetSubCaption(KeyId::btDDSmax, ShortestDecimal(service->DDSmax) + " MHz");
}

void TMain::SyncPerfTypeKey(TObject*) {
  const TPerformanceTestBase* form = PerformanceTest.get();
  ISoftKeys* keys = FrameKeys();
  if (!form || !keys) return;
  // The choice is made in English because Translated is given the English text.
  const std::string english = form->Primary() ? "Primary" : "Periodic";
  keys->SetSubCaption(KeyId::btPerfType, Translated(english));
}

void TMain::ShowPowerModuleStatus(TObject*) {
  const TPowerModule* module = PowerModule.get();
  if (!module) return;
  // Without a device, demo mode counts as off.
  const std::string text = GetCalibrationStatusText(*module, Device && Device->DemoMode != 0);
  SetPanelText(TStatusPanel::PowerModuleError, text);
  // The text doubles as the switch: an empty one hides the panel. It is written first, so the
  // panel never appears with the previous status.
  SetPanelVisible(TStatusPanel::PowerModuleError, !text.empty());
}
