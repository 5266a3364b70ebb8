#include "ui/model/MiscSetup.h"

#include <filesystem>

#include "core/DataFolders.h"
#include "core/Errors.h"
#include "core/FastIni.h"
#include "core/FileIO.h"
#include "core/FileLimits.h"
#include "core/IniFiles.h"
#include "platform/OperatorNotifier.h"
#include "platform/StartupFiles.h"
#include "platform/TonePlayer.h"

TMiscSetup::TMiscSetup(std::unique_ptr<ITonePlayer> player) : Player(std::move(player)) {}

TMiscSetup::~TMiscSetup() = default;

void TMiscSetup::Store(bool& field, bool value) {
  if (field == value) return;
  field = value;
  if (OnChange) OnChange(this);
}

void TMiscSetup::SetBeepCompleteEnable(bool value) { Store(BeepCompleteEnable, value); }
void TMiscSetup::SetBeepWarningEnable(bool value) { Store(BeepWarningEnable, value); }

void TMiscSetup::BeepComplete() {
  if (BeepCompleteEnable) PlayCompleteTone();
}

void TMiscSetup::BeepWarning() {
  if (BeepWarningEnable) PlayWarningTone();
}

void TMiscSetup::PlayCompleteTone() {
  if (Player) Player->PlayTone(CompleteToneHz, CompleteToneMs);
}

void TMiscSetup::PlayWarningTone() {
  if (Player) Player->PlayTone(WarningToneHz, WarningToneMs);
}

void TMiscSetup::WriteState(TCustomIniFile* ini, const std::string& section) const {
  WriteBoolIfNotDefault(ini, section, "BeepCompleteEnable", BeepCompleteEnable, true);
  WriteBoolIfNotDefault(ini, section, "BeepWarningEnable", BeepWarningEnable, true);
}

void TMiscSetup::ReadState(const TCustomIniFile* ini, const std::string& section) {
  SetBeepCompleteEnable(ini->ReadBool(section, "BeepCompleteEnable", true));
  SetBeepWarningEnable(ini->ReadBool(section, "BeepWarningEnable", true));
}

void TMiscSetup::DataModuleCreate() {
  // Read for its verdict alone: a refused file is named to the operator and kept.
  ReadSetupFile(GetSystemFolder(false) + SetupFileName, MaxSettingsFileBytes);
}

void TMiscSetup::SaveSetup() {
  const std::string path = GetSystemFolder(true) + SetupFileName;
  // Nothing of this module is chosen into the file: a refused one is left as it is.
  if (StartupFileRefused(path)) return;
  try {
    TFastIni ini(path);
    ini.EraseSection(SetupSection);
    // An empty store writes nothing, which would leave this section's old keys behind.
    TStrings sections;
    ini.ReadSections(sections);
    if (sections.empty()) DeleteFileIfExists(path);
    else ini.UpdateFile();
  } catch (const EFileError& e) {
    ShowOperatorMessage(e.what());
  }
}
