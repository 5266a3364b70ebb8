// What the power module tells the operator: the EEPROM information box and the status
// text after a reading.

#include <cmath>
#include <string>

#include "core/IniFiles.h"
#include "core/Lang.h"
#include "engine/link/Device.h"
#include "engine/link/ScannerLink.h"
#include "engine/power/PowerModule.h"
#include "platform/OperatorNotifier.h"

namespace {
// The flag decides, not the stamp: a port whose header carries a date still shows dashes when its
// tables could not be read.
std::string StampText(bool present, const TPortStamp& stamp) {
  if (!present) return "--";
  return stamp.Date + "  " + std::to_string(stamp.Temperature) + "C";
}
}  // namespace

// Decodes the header bytes kept from the last reading again on each call. Without a device or
// scanner link the same lines appear, with empty texts and a temperature of 0.
std::string TPowerModule::GetEepromInfoText() const {
  std::string version, build;
  if (Device) Device->GetProgramVersion(version, build);
  const double temperature = ScannerLink ? ScannerLink->Temperature : 0.0;
  const TPowerHeader power = DecodePowerHeader(PowerHeader);
  const TSystemHeader system = DecodeSystemHeader(SystemHeader);

  std::string text;
  auto line = [&text](const std::string& content) { text += content + "\n"; };
  line(Device ? Device->GetProductTitle() : std::string());
  line(LangText("Serial Number: ", "Серийный номер: ") + (ScannerLink ? ScannerLink->GetSerialNumber() : std::string()));
  line(LangText("Software Version: ", "Версия программы: ") + version);
  line(LangText("Hardware Revision: ", "Версия аппаратуры: ") + (Device ? Device->GetHardwareRevision() : std::string()));
  line(LangText("Current Temperature: ", "Текущая температура: ") +
       std::to_string(SaturatingRound<long long>(temperature)) + "C ");
  // The lower end follows from the hardware type alone, -45 below type 4 and -55 from it on; the
  // upper end is the power header's value, or 0 before a header was read.
  line(std::string(LangText("Power Range: ", "Диапазон мощности: ")) + (HardwareType < 4 ? "-45 ... " : "-55 ... ") +
       IniFloatText(MaxCalPower) + LangText(" dBm", " дБм"));
  for (int p = 0; p < 2; ++p)
    line(std::string(LangText("Power Calibration Date/Temperature [", "Дата/температура калибровки мощности [")) +
         std::to_string(p + 1) + "]: " + StampText(PowerCalPresent[p], power.Ports[p]));
  for (int p = 0; p < 2; ++p)
    line(std::string(LangText("System Calibration Date/Temperature [", "Дата/температура зав. калибровки [")) +
         std::to_string(p + 1) + "]: " + StampText(SystemCalPresent[p], system.Ports[p]));
  // ReadPowerBlock sets this flag before it reads the last row of hardware type 4, so a failure in
  // that row leaves Ok here beside dashes on the same port's power line.
  for (int p = 0; p < 2; ++p)
    line(std::string(LangText("Receiver Calibration [", "Калибровка приемников [")) + std::to_string(p + 1) +
         "]: " + (ReceiverCalPresent[p] ? "Ok" : "--"));
  return text;
}

void TPowerModule::ShowEepromInfo() const {
  ShowOperatorMessageBox("EEPROM Info", GetEepromInfoText(), TMessageIcon::Information);
}

std::string GetCalibrationStatusText(const TPowerModule& module, bool demoMode) {
  if (demoMode) return {};
  // One port without tables is enough for the message. The receiver flags play no part in the
  // status.
  if (!module.PowerCalPresent[0] || !module.PowerCalPresent[1])
    return LangText("Power Failure!", "Ошибка мощности!");
  if (!module.SystemCalPresent[0] || !module.SystemCalPresent[1])
    return LangText("System Cal Failure! ", "Ошибка сист. калибовки!");
  return {};
}
