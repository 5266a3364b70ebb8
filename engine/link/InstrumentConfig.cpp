#include "engine/link/InstrumentConfig.h"

#include <cstdio>

#include "core/DataFolders.h"
#include "core/Errors.h"
#include "core/FastIni.h"
#include "core/FloatText.h"
#include "core/Lang.h"
#include "core/ResourceFile.h"
#include "engine/link/Device.h"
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

// Whether some model row has a vendor and a product id, cold or warm: without one the link
// looks for no instrument at all, and the demo instrument has nothing to present.
bool NamesAnInstrument(const TFastIni& ini) {
  const auto word = [&ini](const char* name, int row) {
    const int value = ini.ReadInteger("UsbIds", IndexedKey(name, row), 0);
    return value > 0 && value <= 0xFFFF;
  };
  for (int row = 0; row < TDevice::ModelRowCount; ++row) {
    if (word("ColdVendorId", row) && word("ColdProductId", row)) return true;
    if (word("WarmVendorId", row) && word("WarmProductId", row)) return true;
  }
  return false;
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
    : Text(std::move(lines)), From(std::move(origin)), NoInstrumentTold(std::make_shared<std::atomic<bool>>(false)) {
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
  // A file that names no instrument (empty, comments only, no ids) would leave the program
  // waiting for nothing, without a word: refused as a cut one is.
  if (!overrideFile.empty()) {
    if (const std::unique_ptr<TFastIni> file = ReadStartupFile(overrideFile, MaxSettingsFileBytes)) {
      if (NamesAnInstrument(*file)) {
        TInstrumentConfig config(file->GetStrings(), overrideFile);
        config.FromUser = true;
        return config;
      }
      try {
        RefuseNamedFile(overrideFile, LangText("it names no instrument: no id in [UsbIds]",
                                               "в нём не назван ни один прибор: в [UsbIds] нет ни одного кода"));
      } catch (const EFileError& e) {
        RefuseStartupFile(overrideFile, e.what());
      }
    }
  }
  TResourceFile resource(InstrumentConfigResource);
  TStrings lines;
  for (std::string line; resource.ReadLine(line) > 0;) lines.push_back(line);
  return TInstrumentConfig(std::move(lines), InstrumentConfigResource);
}

void TInstrumentConfig::TellNoInstrumentArrived() const {
  if (!FromUser || NoInstrumentTold->exchange(true)) return;
  // On standard error, where a program without a window is heard; the file is the user's
  // choice, so the program only says why nothing comes.
  std::fprintf(stderr, "%s %s%s\n",
               LangText("No instrument with the USB ids of", "Нет прибора с USB-кодами из файла"),
               QuotedUserText(From).c_str(),
               LangText(" has arrived: the program looks only for the instruments that file names",
                        ": программа ищет только приборы, названные в этом файле"));
}

void TInstrumentConfig::InstrumentArrived() const { NoInstrumentTold->store(true); }

TInstrumentConfig CurrentInstrumentConfig() {
  if (InstrumentConfig) return *InstrumentConfig;
  return TInstrumentConfig::Load();
}
