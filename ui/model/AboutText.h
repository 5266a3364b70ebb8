#pragma once
// The about box's lines: the product title, then the serial number, software version,
// hardware revision and temperature lines, each a prefix in the interface language and,
// where the instrument must answer, its value only while the connection is up; below
// them the program's build date and where to read about it.

#include <string>

// What the lines show, read from the modules.
struct TAboutInfo {
  std::string ProductTitle;
  bool HasVersion = false;
  std::string Version;
  bool SessionActive = false;
  std::string SerialNumber;
  std::string HardwareRevision;
  double Temperature = 0;
  std::string BuildDate;  // "2026-12-13"
};

struct TAboutLines {
  std::string Str1;  // product title
  std::string Str2;  // software version
  std::string Str3;  // serial number
  std::string Str4;  // hardware revision
  std::string Str5;  // temperature
  std::string Web;   // the build date
  std::string Mail;  // where the documentation is
};

// "2026-12-03" from a compiler date such as "Dec  3 2026"; the text as it is when it has
// another form.
std::string IsoBuildDate(const std::string& compilerDate);

TAboutLines AboutLines(const TAboutInfo& info, bool english);
// The device's and the scanner's values now; the instrument's only while its session is up.
TAboutInfo ReadAboutInfo();
