/*
 * Answers what the selected instrument model can do and how it is named, from two constant tables
 * indexed by the same row number. CopyModelRow copies the limits into public fields, while the
 * texts are looked up at each call. The constructor reads the USB identity words of all rows and
 * takes the default row; DataModuleCreate may then replace that row from Setup.dat, and
 * SetModelIndex replaces it when other hardware is found. That last path also stores the row and
 * asks the program to quit.
 */
#include "engine/link/Device.h"

#include <filesystem>
#include <memory>
#include <optional>

#include "core/DataFolders.h"
#include "core/Errors.h"
#include "core/FastIni.h"
#include "core/FileLimits.h"
#include "core/IniFiles.h"
#include "core/Lang.h"
#include "core/ScreenUtils.h"
#include "platform/OperatorNotifier.h"
#include "platform/StartupFiles.h"
#include "platform/base/SettingsStore.h"

namespace {

// The table below fills this struct by position, so a field added or moved here needs the same
// change in each row; two swapped double columns would still compile.
struct TModelRow {
  const char* EzFirmwareName;
  const char* DspFirmwareName;
  uint8_t DspKind;
  double PointTime;
  double IFFrequency;
  double MinFrequency;
  double MaxFrequency;
  double ExtendedMaxFrequency;
  double MinPower;
  double MaxPower;
  double DefaultPower;
  double MinIFBW;
  double MaxIFBW;
  double DefaultIFBW;
  int MaxPoints;
  uint8_t TwoPortCapable;
  uint8_t HasPowerControl;
  uint8_t IsFX2;
};

// Row 0 the third model (512); row 1 a first model whose controller lacks its EEPROM;
// rows 2-5 the first model (716), hardware revisions 01 to 04; row 6 the second model
// (928), revision 01.
constexpr TModelRow ModelRows[TDevice::ModelRowCount] = {
    {"EZFirmware512", "DSPFirmware512", 0, 0.00075, 10.7e6, 3e5, 1.3e9, 1.4e9, 3, 3, 3, 30, 10000, 3000, 10001, 0, 0, 0},
    {"EZFirmware716", "DSPFirmware716", 1, 0.0001, 10.7e6, 3e5, 3.2e9, 3.6e9, -50, 10, 0, 1, 30000, 10000, 10001, 1, 1, 1},
    {"EZFirmware716", "DSPFirmware716", 1, 0.0001, 10.7e6, 3e5, 3.2e9, 3.6e9, -50, 10, 0, 1, 30000, 10000, 10001, 1, 1, 1},
    {"EZFirmware716", "DSPFirmware7161", 1, 7e-5, 10.7e6, 3e5, 3.2e9, 3.6e9, -50, 10, 0, 1, 30000, 10000, 10001, 1, 1, 1},
    {"EZFirmware716", "DSPFirmware7161", 1, 7e-5, 10.7e6, 3e5, 3.2e9, 3.6e9, -55, 10, 0, 1, 30000, 10000, 10001, 1, 1, 1},
    {"EZFirmware716", "DSPFirmware7164", 1, 7e-5, 10.7e6, 3e5, 3.2e9, 3.6e9, -55, 10, 0, 1, 30000, 10000, 10001, 1, 1, 1},
    {"EZFirmware716", "DSPFirmware9281", 2, 7e-5, 10.7e6, 3e5, 8e9, 8e9, -55, 10, 0, 1, 30000, 10000, 10001, 1, 1, 1},
};

// Also filled by position, and since every member is a const char* the compiler cannot notice a
// misplaced text. The rows must stay in step with ModelRows.
struct TModelTexts {
  const char* BannerEn;
  const char* BannerRu;
  const char* TitleEn;
  const char* TitleRu;
  const char* NameEn;
  const char* NameRu;
  const char* NameLatin;
  const char* Vendor;
  const char* Revision;
};

constexpr const char* NoEepromBanner = " *** Cypress EZUSB FX2 - EEPROM Missing *** ";

constexpr TModelTexts Model716(const char* revision) {
  return {" Mervak    Kvezo-716    Network Analyzer    0.3-3200 MHz",
          " Mervak    Анализатор цепей    Квезо-716    0.3-3200 МГц",
          "Mervak Kvezo-716 Network Analyzer",
          "Mervak Анализатор цепей Квезо-716",
          "Kvezo-716",
          "Квезо-716",
          "Kvezo-716",
          "Mervak",
          revision};
}

constexpr TModelTexts ModelTexts[TDevice::ModelRowCount] = {
    {NoEepromBanner, NoEepromBanner, NoEepromBanner, NoEepromBanner, "NoName", "NoName", "NoName", "", ""},
    {NoEepromBanner, NoEepromBanner, NoEepromBanner, NoEepromBanner, "NoName", "NoName", "NoName", "", "??"},
    Model716("01"),
    Model716("02"),
    Model716("03"),
    Model716("04"),
    {" Mervak    Kvezo-928    Network Analyzer    0.3-8000 MHz",
     " Mervak    Анализатор цепей    Квезо-928    0.3-8000 МГц",
     "Mervak Kvezo-928 Network Analyzer",
     "Mervak Анализатор цепей Квезо-928",
     "Kvezo-928",
     "Квезо-928",
     "Kvezo-928",
     "Mervak",
     "01"},
};

// LoadUsbIds pairs key n with word n of TIdWord, so the two must keep the same order.
constexpr const char* UsbIdKeys[] = {"ColdVendorId",  "ColdProductId", "ColdDeviceRelease",
                                     "WarmVendorId",  "WarmProductId", "WarmDeviceRelease"};

bool ValidRow(int row) { return row >= 0 && row < TDevice::ModelRowCount; }

std::string SetupFilePath(bool create) { return GetSystemFolder(create) + "Setup.dat"; }

}  // namespace

void SplitProgramVersion(const std::string& text, std::string& version, std::string& build) {
  const size_t last = text.rfind('.');
  const size_t split = last == std::string::npos || last == 0 ? std::string::npos : text.rfind('.', last - 1);
  if (split == std::string::npos) {
    version = text;
    build.clear();
    return;
  }
  version = text.substr(0, split);
  build = text.substr(split + 1);
}

TDevice::TDevice() {
  LoadUsbIds();
  CopyModelRow();
}

void TDevice::LoadUsbIds() {
  const auto ini = CurrentInstrumentConfig().MakeIni();
  const TFastIni& config = *ini;
  for (int row = 0; row < ModelRowCount; ++row) {
    for (int word = 0; word < IdWords; ++word) {
      const int value = config.ReadInteger("UsbIds", IndexedKey(UsbIdKeys[word], row), 0);
      // A word outside 16 bits becomes 0 instead of being cut to its low half: 65537 would
      // otherwise read as 1.
      UsbIds[row][word] = value >= 0 && value <= 0xFFFF ? static_cast<uint16_t>(value) : 0;
    }
  }
}

void TDevice::DataModuleCreate() {
  std::string demo;
  if (Settings && Settings->ReadString(TSettingsScope::Machine, TLang::GetRegistryKey(), "DemoMode", demo) &&
      demo == "Yes") {
    DemoMode = 1;
  }

  if (const std::unique_ptr<TFastIni> ini = ReadSetupFile(SetupFilePath(false), MaxSettingsFileBytes)) {
    const int index = ini->ReadInteger("Hardware", "ModelIndex", ModelIndex);
    // Checked as an int before the narrowing, since 256 cut to eight bits would pass as row 0.
    ModelIndex = static_cast<uint8_t>(ValidRow(index) ? index : DefaultModelIndex);
  }
  CopyModelRow();
}

void TDevice::SetModelIndex(int index) {
  // Tested first, so that the row already in use neither rewrites Setup.dat nor ends the program.
  if (index == ModelIndex) return;
  if (!ValidRow(index)) RaiseCommandError(300, "Invalid Model Index");
  ModelIndex = static_cast<uint8_t>(index);
  CopyModelRow();
  // The fields already hold the new row, so a listener that calls GetIdentification gets the new
  // model's name. The file is written only afterwards.
  IdentificationChanged();

  KeepRefusedFileAside(SetupFilePath(true));
  TFastIni ini(SetupFilePath(true));
  ini.EraseSection("Hardware");
  ini.WriteInteger("Hardware", "ModelIndex", index);
  ini.UpdateFile();

  ShowOperatorMessage(LangText(
      "New network analyzer hardware detected. Programm reconfigurated.\n Restart the programm.",
      "Обнаружено новое оборудование. Автоконфигурация программы завершена.\n Запустите программу заново."));
  RequestProgramQuit();
}

void TDevice::CopyModelRow() {
  // ModelIndex is a public field, so it is checked again here; a bad value takes the default row's
  // limits. ExtendedRange is not part of a row and stays as it is.
  const TModelRow& row = ModelRows[ValidRow(ModelIndex) ? ModelIndex : DefaultModelIndex];
  EzFirmwareName = row.EzFirmwareName;
  DspFirmwareName = row.DspFirmwareName;
  DspKind = row.DspKind;
  PointTime = row.PointTime;
  IFFrequency = row.IFFrequency;
  MinFrequency = row.MinFrequency;
  MaxFrequency = row.MaxFrequency;
  ExtendedMaxFrequency = row.ExtendedMaxFrequency;
  MinPower = row.MinPower;
  MaxPower = row.MaxPower;
  DefaultPower = row.DefaultPower;
  MinIFBW = row.MinIFBW;
  MaxIFBW = row.MaxIFBW;
  DefaultIFBW = row.DefaultIFBW;
  MaxPoints = row.MaxPoints;
  TwoPortCapable = row.TwoPortCapable;
  HasPowerControl = row.HasPowerControl;
  IsFX2 = row.IsFX2;
}

uint16_t TDevice::IdWord(int row, TIdWord word) const { return ValidRow(row) ? UsbIds[row][word] : 0; }
uint16_t TDevice::GetColdVendorId(int row) const { return IdWord(row, ColdVendor); }
uint16_t TDevice::GetColdProductId(int row) const { return IdWord(row, ColdProduct); }
uint16_t TDevice::GetColdDeviceRelease(int row) const { return IdWord(row, ColdRelease); }
uint16_t TDevice::GetWarmVendorId(int row) const { return IdWord(row, WarmVendor); }
uint16_t TDevice::GetWarmProductId(int row) const { return IdWord(row, WarmProduct); }
uint16_t TDevice::GetWarmDeviceRelease(int row) const { return IdWord(row, WarmRelease); }

// On row 3 the switch raises the limit from 3.2 to 3.6 GHz; on row 6 both fields hold 8 GHz, so it
// changes nothing.
double TDevice::GetMaxFrequency() const { return ExtendedRange ? ExtendedMaxFrequency : MaxFrequency; }

double TDevice::GetMinPower() const {
  // These rows carry -55 dBm, so full service mode gives -60. The MinPower field itself stays at
  // -55, so the limit in force must be asked for here.
  const bool lowerReach = ModelIndex == 4 || ModelIndex == 5;
  return lowerReach && TAppContext::Instance().FullServiceMode ? MinPower - 5 : MinPower;
}

namespace {
// Falls back as CopyModelRow does, so that texts and limits come from the same row even for a bad
// index.
const TModelTexts& TextsOf(uint8_t row) { return ModelTexts[ValidRow(row) ? row : TDevice::DefaultModelIndex]; }
}  // namespace

std::string TDevice::GetModelBanner() const {
  return LangText(TextsOf(ModelIndex).BannerEn, TextsOf(ModelIndex).BannerRu);
}
std::string TDevice::GetVendorName() const { return TextsOf(ModelIndex).Vendor; }
std::string TDevice::GetProductTitle() const {
  return LangText(TextsOf(ModelIndex).TitleEn, TextsOf(ModelIndex).TitleRu);
}
std::string TDevice::GetModelName() const {
  return LangText(TextsOf(ModelIndex).NameEn, TextsOf(ModelIndex).NameRu);
}
std::string TDevice::GetModelNameLatin() const { return TextsOf(ModelIndex).NameLatin; }
std::string TDevice::GetHardwareRevision() const { return TextsOf(ModelIndex).Revision; }

bool TDevice::GetProgramVersion(std::string& version, std::string& build) const {
  // The running program's file stays the same while it runs; resolving its path costs a
  // system call per path component, and every saved file's header asks for it.
  static const std::optional<std::string> text = [] {
    // Runs once, at the first call, and a failure is kept as well: later calls then return false
    // without trying again.
    std::string found, lang;
    return GetFileVersionText("/proc/self/exe", found, lang) ? std::optional<std::string>(found) : std::nullopt;
  }();
  if (!text) return false;
  SplitProgramVersion(*text, version, build);
  return true;
}

std::string TDevice::GetVersionText() const {
  std::string version, build;
  // The result can be ignored: on failure both strings stay empty, and row 3 then gives "/02".
  GetProgramVersion(version, build);
  return version + "/" + GetHardwareRevision();
}

std::string TDevice::GetIdentification() const {
  // Asked for at each call and not cached here. An empty serial number still keeps its place
  // between the separators, so the version text stays the fourth field.
  const std::string serial = SerialNumberSource ? SerialNumberSource->GetSerialNumber() : "";
  return GetVendorName() + ", " + GetModelNameLatin() + ", " + serial + ", " + GetVersionText();
}
