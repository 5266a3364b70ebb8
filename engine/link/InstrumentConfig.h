#pragma once
// The instrument's hardware configuration: USB ids of the model rows, EEPROM guards, where
// firmware images live, the DSP start word, endpoint overrides and the control time-out.
// The program carries placeholder values; a file of the same name in the user's
// configuration folder replaces them whole, for every reader, when it is whole itself and
// names an instrument: it is one of the start-up files (platform/StartupFiles.h), and one
// refused leaves the built-in values in use. The program never writes it.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "core/AppContext.h"
#include "core/IniFiles.h"

class TFastIni;

// The built-in resource, and the name of the file that replaces it.
inline constexpr const char* InstrumentConfigResource = "InstrumentConfig.ini";

// $XDG_CONFIG_HOME/MERVAK/InstrumentConfig.ini.
std::string InstrumentConfigOverrideFile();

// The default firmware folder: $XDG_DATA_HOME/MERVAK/firmware/.
std::string DefaultFirmwareFolder();

class TInstrumentConfig {
 public:
  // The configuration in these ini lines; `origin` says where they came from.
  explicit TInstrumentConfig(TStrings lines = {}, std::string origin = "");

  // The file `overrideFile` when it exists, is read whole (ReadStartupFile) and names an
  // instrument (a vendor and a product id of a model row in [UsbIds]), else the built-in
  // resource: also when the file is refused, with its notice, or was refused before in
  // this run.
  static TInstrumentConfig Load(const std::string& overrideFile = InstrumentConfigOverrideFile());

  const TStrings& Lines() const { return Text; }
  const std::string& Origin() const { return From; }
  // Whether Load took the user's file.
  bool UsersFile() const { return FromUser; }
  // A probe found no instrument of the table: with the user's file, one line on standard
  // error saying so, once for this configuration and its copies.
  void TellNoInstrumentArrived() const;
  // An instrument of the table came up: the table names it, so a later probe that finds
  // none (the instrument pulled) says nothing of the file.
  void InstrumentArrived() const;
  // A store over the lines, for readers of their own sections.
  std::unique_ptr<TFastIni> MakeIni() const;

  // Section "Firmware", key "Folder"; the default folder when empty. Ends with "/".
  const std::string& FirmwareFolder() const { return Folder; }
  // Section "Firmware", key "DspStartWord": six hexadecimal digits, in text order; zeros
  // when the text is not that.
  const std::array<std::uint8_t, 3>& DspStartWord() const { return StartWord; }
  // Section "Usb": endpoint addresses of pipes 0 and 1, -1 when not set (or not a byte).
  int OutEndpoint() const { return Out; }
  int InEndpoint() const { return In; }
  // Section "Usb", key "ControlTimeoutMs"; 1000 when missing or not positive.
  int ControlTimeoutMs() const { return TimeoutMs; }

 private:
  TStrings Text;
  std::string From;
  std::string Folder;
  std::array<std::uint8_t, 3> StartWord{};
  int Out = -1;
  int In = -1;
  int TimeoutMs = 1000;
  bool FromUser = false;
  std::shared_ptr<std::atomic<bool>> NoInstrumentTold;
};

// Installed by the program at start (tests install their own).
inline constexpr TModuleRef<TInstrumentConfig> InstrumentConfig{};

// The installed configuration, or else the one Load gives now.
TInstrumentConfig CurrentInstrumentConfig();

// Six hexadecimal digits as three bytes in text order; false for anything else.
bool ParseHexWord24(const std::string& text, std::array<std::uint8_t, 3>& bytes);
