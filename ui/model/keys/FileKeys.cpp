#include "ui/model/keys/FileKeys.h"

#include "ui/model/Main.h"

namespace {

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
  dialog.Filter = request.Filter;
  dialog.FileName = request.FileName;
  dialog.NoPlacesBar = true;
  if (request.Kind == TFileDialogKind::Save) {
    dialog.DefaultExt = request.DefaultExt;
    dialog.OverwritePrompt = true;
    dialog.HideReadOnly = true;
    dialog.EnableSizing = true;
  }
  if (request.Folder) dialog.InitialDir = request.Folder(request.CreateFolder);
  return dialog;
}

bool RunFileKey(KeyContext& context, const TFileKeyRequest& request, const TFileKeyAction& action) {
  if (!context.FileDialogs) return false;
  std::optional<std::string> path;
  {
    TFileKeyRestore restore(context, request);
    context.Main.BeforeFileDialog();
    path = context.FileDialogs->Execute(FileDialogRequestFor(request));
    if (path && action) action(context, *path);
  }
  return path.has_value();
}
