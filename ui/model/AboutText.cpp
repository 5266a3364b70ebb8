/*
 * Supplies the text of the about box in two steps: ReadAboutInfo collects the facts from the
 * device and scanner objects, and AboutLines words them in English or Russian. Whatever is
 * unavailable leaves its label with nothing after it.
 */
#include "ui/model/AboutText.h"

#include <algorithm>

#include "core/Types.h"
#include "engine/link/Device.h"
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
  lines.Web = (english ? "Build date: " : "Дата сборки: ") + info.BuildDate;
  lines.Mail = english ? "See README.md" : "См. README.md";
  // These three values mean something only while a session is active. The temperature is rounded
  // to a whole number, so 41.7 is shown as 42.
  if (info.SessionActive) {
    lines.Str3 += info.SerialNumber;
    lines.Str4 += info.HardwareRevision;
    // The program's font draws "`" as the degree sign.
    lines.Str5 += std::to_string(SaturatingRound<long long>(info.Temperature)) + "_`C ";
  }
  return lines;
}

// Reorders the compiler's "Mmm dd yyyy" into year-month-day: "Mar  5 yyyy" finds m = 2, pads the
// day to "05" and gives "yyyy-03-05". Text of another form is returned unchanged.
std::string IsoBuildDate(const std::string& compilerDate) {
  static constexpr const char* Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The fixed length also guarantees that the substr calls and day[0] below stay inside the text.
  if (compilerDate.size() != 11) return compilerDate;
  const std::string month = compilerDate.substr(0, 3);
  int m = 0;
  while (m < 12 && month != Months[m]) ++m;
  std::string day = compilerDate.substr(4, 2);
  // __DATE__ pads a day below 10 with a space, which would fail the digit test.
  if (day[0] == ' ') day[0] = '0';
  const std::string year = compilerDate.substr(7, 4);
  const auto digits = [](const std::string& t) {
    return std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  // m is still 12 when no month name matched.
  if (m == 12 || !digits(day) || !digits(year)) return compilerDate;
  const char monthText[] = {static_cast<char>('0' + (m + 1) / 10), static_cast<char>('0' + (m + 1) % 10), 0};
  return year + "-" + monthText + "-" + day;
}

TAboutInfo ReadAboutInfo() {
  TAboutInfo info;
  info.BuildDate = IsoBuildDate(__DATE__);
  if (Device) {
    info.ProductTitle = Device->GetProductTitle();
    std::string build;
    info.HasVersion = Device->GetProgramVersion(info.Version, build);
  }
  TScanner* scanner = ScannerModule ? ScannerModule->Scanner.get() : nullptr;
  const IScannerSession* session = scanner ? scanner->GetSession() : nullptr;
  info.SessionActive = session && session->Active();
  // An active session implies that scanner is not null, so it is used unchecked here; Device is a
  // separate object and needs its own test.
  if (info.SessionActive) {
    info.SerialNumber = scanner->GetSerialNumber();
    if (Device) info.HardwareRevision = Device->GetHardwareRevision();
    info.Temperature = scanner->Temperature;
  }
  return info;
}
