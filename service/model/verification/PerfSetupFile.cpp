#include "service/model/verification/PerfSetupFile.h"

#include "core/DataFolders.h"
#include "core/Errors.h"
#include "core/FastIni.h"
#include "core/FileIO.h"
#include "core/FileLimits.h"
#include "platform/OperatorNotifier.h"
#include "service/model/verification/ReportEntry.h"
#include "ui/model/keys/KeyContext.h"

namespace {

TFileDialogRequest SetupDialog(TFileDialogKind kind, bool createFolder) {
  TFileDialogRequest request;
  request.Kind = kind;
  request.Filter = PerfSetupFilter;
  request.DefaultExt = PerfSetupExt;
  request.InitialDir = GetPerformanceTestFolder(createFolder);
  return request;
}

}  // namespace

void SavePerfSetupFile(const std::string& path, const std::string& section, const TPerfBlocks& blocks) {
  TFastIni ini(path);
  ini.EraseSection(section);
  SaveBlocks(&ini, section, blocks);
  // An empty store writes nothing, which would leave the erased section on disk.
  if (ini.GetStrings().empty()) {
    SaveFileBytes(path, "");
  } else {
    ini.UpdateFile();
  }
}

bool RecallPerfSetupFile(const std::string& path, const std::string& section, const TPerfBlocks& blocks) {
  const TFastIni ini(path);
  if (!ini.SectionExists(section)) return false;
  LoadBlocks(&ini, section, blocks);
  return true;
}

bool SavePerfSetup(IKeyFileDialogs& dialogs, const std::string& section, const TPerfBlocks& blocks) {
  TFileDialogRequest request = SetupDialog(TFileDialogKind::Save, true);
  request.OverwritePrompt = true;
  const std::optional<std::string> path = dialogs.Execute(request);
  if (!path) return false;
  try {
    SavePerfSetupFile(*path, section, blocks);
  } catch (const EFileError& e) {
    ShowFileError(e);
    return false;
  }
  return true;
}

bool RecallPerfSetup(IKeyFileDialogs& dialogs, const std::string& section, const TPerfBlocks& blocks) {
  const std::optional<std::string> path = dialogs.Execute(SetupDialog(TFileDialogKind::Open, false));
  if (!path) return false;
  try {
    // The operator asked for this file by name: one of another kind, one without this
    // page's section or one cut short is refused whole and told, nothing of it taken.
    const std::unique_ptr<TFastIni> ini = LoadNamedFile(*path, MaxSettingsFileBytes, section);
    LoadBlocks(ini.get(), section, blocks);
    return true;
  } catch (const EFileError& e) {
    ShowFileError(e);
    return false;
  }
}
