#pragma once
// The about box's lines: the product title, then the serial number, software version,
// hardware revision and temperature lines, each a prefix in the interface language and,
// where the instrument must answer, its value only while the connection is up.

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
};

struct TAboutLines {
  std::string Str1;  // product title
  std::string Str2;  // software version
  std::string Str3;  // serial number
  std::string Str4;  // hardware revision
  std::string Str5;  // temperature
};

// The two contact lines: placeholders, no real address.
inline constexpr const char* AboutContactWeb = "www.example.com";
inline constexpr const char* AboutContactMail = "support@example.com";

TAboutLines AboutLines(const TAboutInfo& info, bool english);
// The device's and the scanner's values now; the instrument's only while its session is up.
TAboutInfo ReadAboutInfo();
