#include "engine/link/InstrumentConfig.h"

#include "core/DataFolders.h"
#include "core/FastIni.h"
#include "core/FloatText.h"
#include "core/ResourceFile.h"
#include "platform/StartupFiles.h"
#include "platform/base/SettingsStore.h"

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An endpoint address: a byte, or -1 when the key is empty, missing or no byte.
int ReadEndpoint(const TFastIni& ini, const char* key) {
  const int value = ini.ReadInteger("Usb", key, -1);
  return value >= 0 && value <= 0xFF ? value : -1;
}

}  // namespace

bool ParseHexWord24(const std::string& text, std::array<std::uint8_t, 3>& bytes) {
  const std::string_view digits = TrimBlanks(text);
  if (digits.size() != 6) return false;
  std::array<std::uint8_t, 3> parsed{};
  for (int i = 0; i < 3; ++i) {
    const int high = HexDigit(digits[2 * i]), low = HexDigit(digits[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    parsed[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  bytes = parsed;
  return true;
}

std::string InstrumentConfigOverrideFile() { return UserConfigFolder() + InstrumentConfigResource; }

std::string DefaultFirmwareFolder() { return UserDataHome() + "/MERVAK/firmware/"; }

TInstrumentConfig::TInstrumentConfig(TStrings lines, std::string origin)
    : Text(std::move(lines)), From(std::move(origin)) {
  const auto ini = MakeIni();
  Folder = std::string(TrimBlanks(ini->ReadString("Firmware", "Folder", "")));
  if (Folder.empty()) Folder = DefaultFirmwareFolder();
  if (Folder.back() != '/') Folder += '/';
  if (!ParseHexWord24(ini->ReadString("Firmware", "DspStartWord", ""), StartWord)) StartWord = {};
  Out = ReadEndpoint(*ini, "OutEndpoint");
  In = ReadEndpoint(*ini, "InEndpoint");
  const int timeout = ini->ReadInteger("Usb", "ControlTimeoutMs", 1000);
  TimeoutMs = timeout > 0 ? timeout : 1000;
}

std::unique_ptr<TFastIni> TInstrumentConfig::MakeIni() const {
  auto ini = std::make_unique<TFastIni>("");
  ini->SetStrings(Text);
  return ini;
}

TInstrumentConfig TInstrumentConfig::Load(const std::string& overrideFile) {
  // Whole or not at all: a copy cut inside "ControlTimeoutMs=1000" would read 10, one cut in
  // the firmware folder's name would name another folder, and the link would follow them.
  if (!overrideFile.empty()) {
    if (const std::unique_ptr<TFastIni> file = ReadStartupFile(overrideFile, MaxSettingsFileBytes))
      return TInstrumentConfig(file->GetStrings(), overrideFile);
  }
  TResourceFile resource(InstrumentConfigResource);
  TStrings lines;
  for (std::string line; resource.ReadLine(line) > 0;) lines.push_back(line);
  return TInstrumentConfig(std::move(lines), InstrumentConfigResource);
}

TInstrumentConfig CurrentInstrumentConfig() {
  if (InstrumentConfig) return *InstrumentConfig;
  return TInstrumentConfig::Load();
}
