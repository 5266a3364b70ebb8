#pragma once
// The folders of the program run on the emulated bus: settings (not demo mode), an
// instrument configuration whose firmware folder holds the images made here (a controller
// image as Intel HEX and DSP boot records), the model row in the data folder's Setup.dat
// (its other lines kept), a private runtime folder. Shared by the suite and the command that shows it to a person.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/link/InstrumentConfig.h"

// One line of Intel HEX: count, address, type, data and checksum.
inline std::string HexLine(std::uint16_t address, std::uint8_t type, const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(address >> 8),
                                     static_cast<std::uint8_t>(address), type};
  bytes.insert(bytes.end(), data.begin(), data.end());
  unsigned sum = 0;
  for (std::uint8_t b : bytes) sum += b;
  bytes.push_back(static_cast<std::uint8_t>(-sum));
  std::string line = ":";
  char pair[3];
  for (std::uint8_t b : bytes) {
    std::snprintf(pair, sizeof pair, "%02X", b);
    line += pair;
  }
  return line;
}

// The controller firmware the test downloads: data records at scattered addresses and the
// end record (which downloads nothing).
struct TFirmwareLine {
  std::uint16_t Address;
  std::vector<std::uint8_t> Data;
};
inline const std::vector<TFirmwareLine>& TestControllerFirmware() {
  static const std::vector<TFirmwareLine> lines = {
      {0x0000, {0x02, 0x01, 0x00}},
      {0x0100, {0x75, 0x81, 0x5F, 0x90, 0xE6, 0x00, 0x74, 0x12, 0xF0, 0x80, 0xFE, 0x00, 0x11, 0x22, 0x33, 0x44}},
      {0x0110, {0xA5, 0x5A}},
      {0x1F00, {0xDE, 0xAD, 0xBE, 0xEF}},
  };
  return lines;
}

inline std::string TestControllerHex() {
  std::string text;
  for (const TFirmwareLine& line : TestControllerFirmware()) text += HexLine(line.Address, 0, line.Data) + "\r\n";
  return text + HexLine(0, 1, {}) + "\r\n";
}

// DSP boot records: two header lines, then records of flag, spare, 32-bit word address,
// 16-bit word count and the words; flag bit 1 marks the last record.
struct TDspRecord {
  std::uint8_t Flag;
  std::uint32_t Address;
  std::vector<std::uint32_t> Words;
};
inline const std::vector<TDspRecord>& TestDspRecords() {
  static const std::vector<TDspRecord> records = {
      {0x00, 0x0100, {0x11223344, 0x55667788, 0x99AABBCC}},
      {0x00, 0x0400, [] {
         std::vector<std::uint32_t> words(300);  // more than one write of 128 words
         for (std::size_t i = 0; i < words.size(); ++i) words[i] = 0xC0DE0000u + static_cast<std::uint32_t>(i);
         return words;
       }()},
      {0x02, 0x0200, {0xCAFEF00D, 0x0BADBEEF}},
  };
  return records;
}

inline std::string TestDspBootText() {
  std::vector<std::uint8_t> bytes = {0x00, 0x00};
  for (const TDspRecord& r : TestDspRecords()) {
    bytes.push_back(r.Flag);
    bytes.push_back(0);
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(r.Address >> (8 * i)));
    for (int i = 0; i < 2; ++i) bytes.push_back(static_cast<std::uint8_t>(r.Words.size() >> (8 * i)));
    for (std::uint32_t w : r.Words) {
      for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
    }
  }
  std::string text;
  char pair[3];
  for (std::uint8_t b : bytes) {
    std::snprintf(pair, sizeof pair, "%02X", b);
    text += std::string(pair) + "\r\n";
  }
  return text;
}

// The second model's DSP boot stream: one byte a line as "0x" and two hex digits. Not a
// whole number of 1024-byte writes, so the box sees its last write come short.
inline std::vector<std::uint8_t> TestDspStream() {
  std::vector<std::uint8_t> bytes(1500);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return bytes;
}

inline std::string TestDspStreamText() {
  std::string text;
  char line[8];
  for (std::uint8_t b : TestDspStream()) {
    std::snprintf(line, sizeof line, "0x%02X\r\n", b);
    text += line;
  }
  return text;
}

namespace emulated_analyzer_files {
inline void Write(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}
}  // namespace emulated_analyzer_files

// The settings file's text with "ModelIndex" of section "[Hardware]" set to the row and
// every other line kept as it stands (the operator's remote-control switches among them).
inline std::string SetupWithModelRow(const std::string& old, int row) {
  const std::string wanted = "ModelIndex=" + std::to_string(row) + "\r\n";
  std::string out;
  bool inHardware = false, done = false;
  std::size_t at = 0;
  while (at < old.size()) {
    std::size_t end = old.find('\n', at);
    end = end == std::string::npos ? old.size() : end + 1;
    std::string line = old.substr(at, end - at);
    at = end;
    std::string bare = line;
    while (!bare.empty() && (bare.back() == '\n' || bare.back() == '\r')) bare.pop_back();
    if (!bare.empty() && bare.front() == '[') {
      if (inHardware && !done) {
        out += wanted;
        done = true;
      }
      inHardware = bare == "[Hardware]";
    } else if (inHardware && bare.rfind("ModelIndex=", 0) == 0) {
      if (!done) out += wanted;
      done = true;
      continue;
    }
    if (!line.empty() && line.back() != '\n') line += "\r\n";
    out += line;
  }
  if (!done) out += (inHardware ? "" : "[Hardware]\r\n") + wanted;
  return out;
}

// Lays the folders out under `root` (kept where they exist, the runtime folder made private)
// and returns the environment the program needs on top of the caller's. `offscreen` runs it
// on Qt's offscreen platform.
// `language` is "EN" or "RU".
inline std::map<std::string, std::string> LayOutProgramFolders(const std::string& root, int row, bool offscreen,
                                                               const std::string& language = "EN") {
  namespace fs = std::filesystem;
  using emulated_analyzer_files::Write;
  for (const char* folder : {"config/MERVAK", "firmware", "data/System", "runtime", "share"}) {
    fs::create_directories(root + "/" + folder);
  }
  fs::permissions(root + "/runtime", fs::perms::owner_all);
  Write(root + "/config/MERVAK/settings.ini", "[Kvezo]\r\nDemoMode=No\r\nLanguage=" + language + "\r\n");
  // The built-in configuration (installed resources) with the firmware folder pointing at ours.
  std::string config;
  const TInstrumentConfig builtIn = TInstrumentConfig::Load("");
  for (const std::string& line : builtIn.Lines()) {
    config += (line.rfind("Folder=", 0) == 0 ? "Folder=" + root + "/firmware/" : line) + "\r\n";
  }
  if (config.empty()) throw std::runtime_error("no built-in instrument configuration: install the resources first");
  Write(root + "/config/MERVAK/InstrumentConfig.ini", config);
  {
    const std::string setup = root + "/data/System/Setup.dat";
    std::ifstream in(setup, std::ios::binary);
    const std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Write(setup, SetupWithModelRow(old, row));
  }
  Write(root + "/firmware/EZFirmware716", TestControllerHex());
  Write(root + "/firmware/EZFirmware512", TestControllerHex());
  Write(root + "/firmware/DSPFirmware9281", TestDspStreamText());
  for (const char* dsp : {"DSPFirmware716", "DSPFirmware7161", "DSPFirmware7164"}) {
    Write(root + "/firmware/" + dsp, TestDspBootText());
  }
  std::map<std::string, std::string> environment = {{"XDG_CONFIG_HOME", root + "/config"},
                                                    {"XDG_CONFIG_DIRS", root + "/no-machine-config"},
                                                    {"XDG_DATA_HOME", root + "/share"},
                                                    {"XDG_RUNTIME_DIR", root + "/runtime"},
                                                    {"KVEZO_DATA_ROOT", root + "/data"}};
  if (offscreen) environment["QT_QPA_PLATFORM"] = "offscreen";
  return environment;
}
