#include "calibration/CalKitsDM.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <filesystem>
#include <memory>
#include <string_view>

#include "core/DataFolders.h"
#include "core/Errors.h"
#include "core/FastIni.h"
#include "core/FileIO.h"
#include "core/ResourceFile.h"
#include "core/TextCodec.h"
#include "core/Types.h"
#include "core/FileLimits.h"
#include "platform/StartupFiles.h"

namespace {

const char* const SettingsSection = "CalKits";
const char* const SettingsFileName = "CalKits.dat";

bool FileExists(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::exists(path, ignored);
}

// The lines of a text at CR, LF or CR LF.
TStrings SplitLines(std::string_view text) {
  TStrings lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Collects the failures of a save that goes on after a failed file.
class TFailures {
 public:
  template <class Save>
  void Try(Save&& save) {
    try {
      save();
    } catch (const EFileError& e) {
      if (Message.empty()) {
        Path = e.Path;
        ErrorCode = e.ErrorCode;
      } else {
        Message += "\n";
      }
      Message += e.what();
    }
  }
  void ThrowIfAny() const {
    if (!Message.empty()) throw EFileError(Message, Path, ErrorCode);
  }

 private:
  std::string Message;
  std::string Path;
  int ErrorCode = 0;
};

}  // namespace

std::string TCalKitsDM::CalKitName(int index) {
  return (index < 9 ? "CalKit0" : "CalKit") + std::to_string(index + 1);
}

std::string TCalKitsDM::CalKitFilePath(int index, bool forWriting) {
  // The save that follows replaces an existing file whole; nothing is deleted first.
  return GetCalKitFolder(forWriting) + CalKitName(index) + ".ckd";
}

std::string TCalKitsDM::SettingsFilePath(bool forWriting) { return GetCalKitFolder(forWriting) + SettingsFileName; }

void TCalKitsDM::Changed() {
  if (OnChange) OnChange(this);
}

void TCalKitsDM::CheckKitIndex(int index) const {
  if (index < 0 || index >= KitCount) RaiseCommandError(222, "Data out of range");
}

void TCalKitsDM::DataModuleCreate() {
  for (int i = 0; i < KitCount; ++i) {
    Kits[i].Reset(CreateFObject<TCalKit>(nullptr));
    const std::string path = CalKitFilePath(i, false);
    bool loaded = false;
    // Taken only whole, as a load by name: a kit cut short would read as a kit with
    // fewer standards, and the shutdown save would make that for good.
    if (FileExists(path)) {
      try {
        Kits[i]->LoadFromNamedFile(path);
        loaded = true;
      } catch (const EFileMissing&) {
      } catch (const EFileError& e) {
        // The slot works from its factory kit and stays unmodified, so the shutdown
        // save does not overwrite the user's file.
        RefuseStartupFile(path, e.what());
      }
    }
    if (!loaded) {
      LoadFactoryKit(i);
      Kits[i]->Modified = false;
    }
    Kept[i] = Kits[i]->Snapshot();
    // Installed only now: the loads above report to nobody.
    Kits[i]->OnChange = [this](TObject* sender) { KitChanged(sender); };
  }
  ReadSettings();
}

void TCalKitsDM::ReadSettings() {
  const std::unique_ptr<TFastIni> ini = ReadStartupFile(SettingsFilePath(false), MaxSettingsFileBytes, SettingsSection);
  if (!ini) return;
  const int index = ini->ReadInteger(SettingsSection, "ActiveKitIndex", ActiveKitIndex);
  const double z0 = ini->ReadFloat(SettingsSection, "SystemZ0", SystemZ0);
  // A hand-edited index that names no slot, or an impedance that is no number, is
  // ignored rather than leaving the store unusable.
  bool changed = false;
  if (std::isfinite(z0) && !SameValue(z0, SystemZ0)) {
    SystemZ0 = z0;
    changed = true;
  }
  if (index >= 0 && index < KitCount && index != ActiveKitIndex) {
    ActiveKitIndex = index;
    changed = true;
  }
  if (changed) Changed();
}

void TCalKitsDM::DataModuleDestroy() {
  for (TOwned<TCalKit>& kit : Kits) kit.Reset();
}

TCalKit* TCalKitsDM::GetKit(int index) const {
  CheckKitIndex(index);
  return Kits[index].get();
}

void TCalKitsDM::SetActiveKitIndex(int index) {
  CheckKitIndex(index);
  if (index == ActiveKitIndex) return;
  const TSettings before = Settings();
  SettingsChosen = true;
  ActiveKitIndex = index;
  TakeSystemZ0FromKit();
  KeepSettings(before);
  Changed();
}

void TCalKitsDM::TakeSystemZ0FromKit() {
  const TCalKit* kit = Kits[ActiveKitIndex].get();
  const TCalStd* first = kit ? kit->GetStd(0) : nullptr;
  if (first && std::isfinite(first->ArbImpedance)) SystemZ0 = first->ArbImpedance;
}

void TCalKitsDM::SetSystemZ0(double ohms) {
  if (!std::isfinite(ohms) || SameValue(ohms, SystemZ0)) return;
  const TSettings before = Settings();
  SettingsChosen = true;
  SystemZ0 = ohms;
  KeepSettings(before);
  Changed();
}

void TCalKitsDM::KeepSettings(const TSettings& before) {
  try {
    WriteSettingsFile();
  } catch (const EFileError& e) {
    ActiveKitIndex = before.ActiveKitIndex;
    SystemZ0 = before.SystemZ0;
    SettingsChosen = before.Chosen;
    throw ESaveRefused(e.what(), e.Path, e.ErrorCode);
  }
}

void TCalKitsDM::KitChanged(TObject* sender) {
  const auto slot = std::find_if(std::begin(Kits), std::end(Kits), [sender](const TOwned<TCalKit>& kit) {
    return static_cast<const TObject*>(kit.get()) == sender;
  });
  if (slot != std::end(Kits) && !Undoing) {
    const auto index = static_cast<std::size_t>(slot - std::begin(Kits));
    TCalKit& kit = **slot;
    const TCalKit::TState now = kit.Snapshot();
    // Written at the change, so a kit that cannot be kept is told to whoever changed it
    // and stays as it was; a change of the selection alone is no change of the file. A
    // slot that had no file of its own gets one even for the factory kit's contents.
    if (kit.Modified && (!Kept[index].Modified || !now.SameContent(Kept[index]))) {
      try {
        WriteKitFile(static_cast<int>(index));
      } catch (const EFileError& e) {
        Undo(index);
        throw ESaveRefused(e.what(), e.Path, e.ErrorCode);
      } catch (...) {
        Undo(index);
        throw;
      }
    }
    Kept[index] = now;
  }
  Changed();
}

// Writes nothing for as long as it lives.
class TCalKitsDM::TUndoing {
 public:
  explicit TUndoing(bool& flag) : Flag(flag) { Flag = true; }
  ~TUndoing() { Flag = false; }
  TUndoing(const TUndoing&) = delete;
  TUndoing& operator=(const TUndoing&) = delete;

 private:
  bool& Flag;
};

void TCalKitsDM::Undo(std::size_t index) {
  const TUndoing undoing(Undoing);
  Kits[index]->Restore(Kept[index]);
}

void TCalKitsDM::WriteKitFile(int index) const {
  const std::string path = CalKitFilePath(index, true);
  KeepRefusedFileAside(path);
  Kits[index]->SaveToFile(path);
}

void TCalKitsDM::LoadFactoryKit(int index) {
  // Read from the program itself, so a data folder that cannot be written never turns
  // a factory kit into an empty one.
  const TResourceFile resource(CalKitName(index));
  TFastIni ini("");
  if (resource.Size() > 0) ini.SetStrings(SplitLines(DecodeFileText(resource.Bytes())));
  Kits[index]->LoadFromIni(&ini);
}

void TCalKitsDM::RestoreFactoryKit(int index) {
  CheckKitIndex(index);
  {
    // The file goes below; nothing is written on the way.
    const TUndoing undoing(Undoing);
    LoadFactoryKit(index);
  }
  Kits[index]->Modified = false;
  Kept[static_cast<std::size_t>(index)] = Kits[index]->Snapshot();
  Changed();
  const std::string path = CalKitFilePath(index, false);
  KeepRefusedFileAside(path);
  DeleteFileIfExists(path);
}

void TCalKitsDM::WriteSettingsFile() {
  // A refused file stays until the operator or a client chose a kit or an impedance.
  if (StartupFileRefused(SettingsFilePath(false))) {
    if (!SettingsChosen) return;
    KeepRefusedFileAside(SettingsFilePath(false));
  }
  // Opened for replacement: with kit 0 active nothing is written and the file goes.
  const bool keep = ActiveKitIndex != 0;
  TFastIni ini(SettingsFilePath(keep), TIniOpen::Replace);
  if (keep) {
    ini.WriteInteger(SettingsSection, "ActiveKitIndex", ActiveKitIndex);
    ini.WriteFloat(SettingsSection, "SystemZ0", SystemZ0);
  }
  ini.UpdateFile();
}

void TCalKitsDM::SaveKits() {
  TFailures failures;
  failures.Try([this] { WriteSettingsFile(); });
  for (int i = 0; i < KitCount; ++i) {
    const TCalKit* kit = Kits[i].get();
    if (kit && kit->Modified) failures.Try([this, i] { WriteKitFile(i); });
  }
  failures.ThrowIfAny();
}
