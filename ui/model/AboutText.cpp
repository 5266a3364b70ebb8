#include "ui/model/AboutText.h"

#include "core/Types.h"
#include "engine/Device.h"
#include "engine/link/ScannerSession.h"
#include "engine/sweep/Scanner.h"

TAboutLines AboutLines(const TAboutInfo& info, bool english) {
  TAboutLines lines;
  lines.Str1 = info.ProductTitle;
  lines.Str2 = english ? "Software Version: " : "Версия программы: ";
  if (info.HasVersion) lines.Str2 += info.Version;
  lines.Str3 = english ? "Serial Number: " : "Серийный номер: ";
  lines.Str4 = english ? "Hardware Revision: " : "Версия аппаратуры: ";
  lines.Str5 = english ? "Temperature: " : "Температура: ";
  if (info.SessionActive) {
    lines.Str3 += info.SerialNumber;
    lines.Str4 += info.HardwareRevision;
    // The program's font draws "`" as the degree sign.
    lines.Str5 += std::to_string(SaturatingRound<long long>(info.Temperature)) + "_`C ";
  }
  return lines;
}

TAboutInfo ReadAboutInfo() {
  TAboutInfo info;
  if (Device) {
    info.ProductTitle = Device->GetProductTitle();
    std::string build;
    info.HasVersion = Device->GetProgramVersion(info.Version, build);
  }
  TScanner* scanner = ScannerModule ? ScannerModule->Scanner.get() : nullptr;
  const IScannerSession* session = scanner ? scanner->GetSession() : nullptr;
  info.SessionActive = session && session->Active();
  if (info.SessionActive) {
    info.SerialNumber = scanner->GetSerialNumber();
    if (Device) info.HardwareRevision = Device->GetHardwareRevision();
    info.Temperature = scanner->Temperature;
  }
  return info;
}
