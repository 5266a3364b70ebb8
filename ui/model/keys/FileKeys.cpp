#include "ui/model/keys/FileKeys.h"

#include <filesystem>
#include <system_error>

#include "core/DataFolders.h"
#include "core/FixtureImport.h"
#include "core/Lang.h"
#include "ui/model/Main.h"

namespace {

// The folder a dialog starts in. A save dialog's folder is made when missing, so the file
// goes where the program looks for it. An open dialog makes nothing; given a folder that is
// not there it would start in the program's working folder, so it starts in the data
// folder itself.
std::string StartingFolder(const TFileKeyRequest& request) {
  std::string folder = request.Folder(request.Kind == TFileDialogKind::Save || request.CreateFolder);
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) folder = GetDataRoot();
  return folder;
}

// Puts the page back as it was before the dialog when it leaves scope, also when the
// action throws: the handlers attached again, the hook told, the page in front and the
// editor's grid focused.
class TFileKeyRestore {
 public:
  TFileKeyRestore(KeyContext& context, const TFileKeyRequest& request) : Context(context), Request(request) {
    if (Request.TableEditor) Context.DetachPageEvents(Request.Page);
  }
  ~TFileKeyRestore() {
    Context.Main.AfterFileDialog(Request.Page);
    Context.SetTopmost(Request.Page);
    if (Request.TableEditor) {
      Context.AttachPageEvents(Request.Page);
      Context.FocusEditorGrid(*Request.TableEditor);
    }
  }
  TFileKeyRestore(const TFileKeyRestore&) = delete;
  TFileKeyRestore& operator=(const TFileKeyRestore&) = delete;

 private:
  KeyContext& Context;
  const TFileKeyRequest& Request;
};

}  // namespace

std::string TranslatedFilter(const std::string& filter) {
  std::string out;
  std::size_t begin = 0;
  for (int part = 0;; ++part) {
    const std::size_t end = filter.find('|', begin);
    const std::string text = filter.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    // Descriptions and patterns alternate; only the descriptions are words.
    out += part % 2 == 0 ? Translated(text) : text;
    if (end == std::string::npos) break;
    out += '|';
    begin = end + 1;
  }
  return out;
}

TFileKeyRequest SaveOrOpenRequest(TFileDialogKind kind, const char* filter, const char* defaultExt,
                                  std::string (*folder)(bool Create), PageId page) {
  TFileKeyRequest request;
  request.Kind = kind;
  request.Filter = filter;
  request.Folder = folder;
  request.Page = page;
  if (kind == TFileDialogKind::Save) {
    request.DefaultExt = defaultExt;
    request.CreateFolder = true;
  }
  return request;
}

TFileDialogRequest FileDialogRequestFor(const TFileKeyRequest& request) {
  TFileDialogRequest dialog;
  dialog.Kind = request.Kind;
  dialog.Filter = TranslatedFilter(request.Filter);
  dialog.FileName = request.FileName;
  dialog.NoPlacesBar = true;
  if (request.Kind == TFileDialogKind::Save) {
    dialog.DefaultExt = request.DefaultExt;
    dialog.OverwritePrompt = true;
    dialog.RefusesReplacing = request.RefusesReplacing;
    dialog.HideReadOnly = true;
    dialog.EnableSizing = true;
  }
  if (request.Folder) dialog.InitialDir = StartingFolder(request);
  return dialog;
}

bool RunFileKey(KeyContext& context, const TFileKeyRequest& request, const TFileKeyAction& action) {
  if (!context.FileDialogs) return false;
  // Every save dialog can reach the fixture folder. A save that does not judge its file
  // itself writes nothing over a file a fixture network reads: that network would change
  // at its next read without the operator knowing. No "replace?" question comes first.
  TFileKeyRequest checked = request;
  const bool judgeHere = request.Kind == TFileDialogKind::Save && !request.RefusesReplacing;
  const auto user = [&main = context.Main](const std::string& path) {
    return main.FixtureFileUser(path, nullptr, false, -1);
  };
  if (judgeHere) checked.RefusesReplacing = [user](const std::string& path) { return !user(path).empty(); };
  std::optional<std::string> path;
  {
    TFileKeyRestore restore(context, checked);
    context.Main.BeforeFileDialog();
    path = context.FileDialogs->Execute(FileDialogRequestFor(checked));
    if (path && action) {
      if (judgeHere) RefuseSaveOverFixtureFile(*path, [&] { return user(*path); }, nullptr);
      action(context, *path);
    }
  }
  return path.has_value();
}
