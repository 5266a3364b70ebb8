#pragma once
// The one procedure of every soft key that saves or opens a file through a dialog: the
// main window's hooks around the dialog, the starting folder, the action with the chosen
// path only when the operator confirms, and the key page shown again afterwards, whatever
// happened. Keys of a table editor's page also keep the page's show and hide handlers
// away while the dialog has the focus, and give the editor's grid the focus afterwards.

#include <functional>
#include <optional>
#include <string>

#include "ui/model/keys/KeyContext.h"

struct TFileKeyRequest {
  TFileDialogKind Kind = TFileDialogKind::Open;
  std::string Filter;
  std::string DefaultExt;  // save dialogs only
  std::string FileName;
  // The data folder getter (GetSegmentFolder and its kin) and whether it creates the
  // folder first (a save dialog always does; an open dialog whose folder is missing starts
  // in the data folder).
  std::string (*Folder)(bool Create) = nullptr;
  bool CreateFolder = false;
  // The page to show after the dialog.
  PageId Page = PageId::bbMain;
  // The table editor of that page, for the keys on a table editor's page.
  std::optional<TBottomEditor> TableEditor;
  // A save dialog's TFileDialogRequest::RefusesReplacing.
  std::function<bool(const std::string& path)> RefusesReplacing;
};

// The request of a key that saves or one that opens a kind of file, as a pair of keys
// shares it: the save dialog offers the default extension (without the dot) and makes the
// folder first; the open dialog does neither.
TFileKeyRequest SaveOrOpenRequest(TFileDialogKind kind, const char* filter, const char* defaultExt,
                                  std::string (*folder)(bool Create), PageId page);

// The action gets the context and the chosen full path; it finds its target (channel,
// trace, range) itself, since the dialog may have changed what is active.
using TFileKeyAction = std::function<void(KeyContext& context, const std::string& path)>;

// The filter in the interface's language: each description through the language table,
// the patterns as they stand.
std::string TranslatedFilter(const std::string& filter);

// The dialog as the request describes it, with the options of the program's two shared
// dialogs (save: overwrite prompt, read-only box hidden, sizable; both: no places bar).
TFileDialogRequest FileDialogRequestFor(const TFileKeyRequest& request);

// Runs the procedure; true when the operator confirmed and the action ran. Without a
// dialog service it changes nothing and answers false. What the action throws goes on
// to the caller after the page, its handlers and the grid's focus are back.
bool RunFileKey(KeyContext& context, const TFileKeyRequest& request, const TFileKeyAction& action);
