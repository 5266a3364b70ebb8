/*
 * Saves, recalls and deletes instrument states as files in the state folder, and copies single
 * channels to and from registers. One fixed table ties each state key to its file name; the click
 * handlers and the page refreshes both use it, so a key's mark and its action concern the same
 * file. The refreshes look at the disk each time instead of remembering what was saved, and
 * handlers that change files call them again afterwards. Recalls of a state file pass through
 * RecallChosenState, which turns a file error into a message.
 */
#include "ui/model/keys/StateKeys.h"

#include <array>
#include <filesystem>
#include <system_error>
#include <utility>

#include "core/AsciiText.h"
#include "core/DataFolders.h"
#include "core/Errors.h"
#include "core/FileIO.h"
#include "core/Lang.h"
#include "display/model/View.h"
#include "platform/OperatorNotifier.h"
#include "traces/ChannelStore.h"
#include "ui/model/Main.h"
#include "ui/model/keys/FileKeys.h"
#include "ui/model/keys/KeyContext.h"
#include "ui/model/keys/KeyRegistry.h"

namespace {

namespace fs = std::filesystem;

// The names are the keys' own, never read from a caption (a translated or changed
// caption must not pick another file).
constexpr std::array<std::pair<KeyId, const char*>, 22> StateNames = {{
    {KeyId::btSaveState01, "State01"},   {KeyId::btSaveState02, "State02"},   {KeyId::btSaveState03, "State03"},
    {KeyId::btSaveState04, "State04"},   {KeyId::btSaveState05, "State05"},   {KeyId::btSaveState06, "State06"},
    {KeyId::btSaveState07, "State07"},   {KeyId::btSaveState08, "State08"},   {KeyId::btSaveState09, "State09"},
    {KeyId::btSaveState10, "State10"},   {KeyId::btSaveStateAuto, "Autorecall"},
    {KeyId::btRecallState1, "State01"},  {KeyId::btRecallState2, "State02"},  {KeyId::btRecallState3, "State03"},
    {KeyId::btRecallState4, "State04"},  {KeyId::btRecallState5, "State05"},  {KeyId::btRecallState6, "State06"},
    {KeyId::btRecallState7, "State07"},  {KeyId::btRecallState8, "State08"},  {KeyId::btRecallState9, "State09"},
    {KeyId::btRecallState10, "State10"}, {KeyId::btRecallStateAuto, "Autorecall"},
}};

// The error code form does not throw: a missing folder or a refused access simply reads as "no
// file". A link to a regular file counts as existing, a folder of that name does not.
bool StateFileExists(const std::string& name) {
  std::error_code error;
  return fs::is_regular_file(MakeStatePath(name, false), error);
}

// "*.sta" as the instrument's file system matched it: the extension in any letter case.
bool IsStateFileName(const std::string& name) {
  constexpr std::string_view extension = ".sta";
  // The length test must come first. For a one-letter name the subtraction below would wrap around
  // and substr would throw; "a.sta" leaves exactly ".sta" to compare.
  return name.size() >= extension.size() &&
         SameNameIgnoringCase(std::string_view(name).substr(name.size() - extension.size()), extension);
}

// A file or a link, never a folder.
bool IsDeletable(const fs::directory_entry& entry) {
  std::error_code error;
  // The second test admits a link whose target is gone, which the first one refuses because it
  // follows the link.
  return entry.is_regular_file(error) || entry.is_symlink(error);
}

// The operator's Yes/No question with the warning icon; No unless he says Yes.
bool ConfirmDeletion(const std::string& text) {
  return AskOperatorQuestion(Translated("Warning"), text, TMessageIcon::Warning, TAnswer::No) == TAnswer::Yes;
}

void DeleteAllStateFiles() {
  std::error_code error;
  fs::directory_iterator entries(GetStateFolder(false), error);
  // A folder that cannot be opened is treated as holding nothing to delete.
  if (error) return;
  for (const fs::directory_entry& entry : entries) {
    if (!IsStateFileName(entry.path().filename().string()) || !IsDeletable(entry)) continue;
    // Each removal has its own error code that nobody reads, so one file that cannot be removed
    // does not keep the rest from being deleted. The refresh after it shows whether any are left.
    std::error_code ignored;
    // For a link this removes the link itself and leaves its target alone.
    fs::remove(entry.path(), ignored);
  }
}

// Each state key of `page` set through `mark` (checked, enabled) by whether its file
// exists.
void MarkStateKeys(KeyContext& context, PageId page, void (ISoftKeys::*mark)(KeyId, bool)) {
  const int count = context.Keys.GetButtonCount(page);
  for (int n = 0; n < count; ++n) {
    const KeyId key = context.Keys.GetButton(page, n);
    const std::string name = StateNameOfKey(key);
    // Keys with no state name, such as others sharing the page, keep their present look. The
    // member pointer lets one walk serve both pages: the save page checks its keys, the recall
    // page enables them.
    if (!name.empty()) (context.Keys.*mark)(key, StateFileExists(name));
  }
}

// A recall by a name the operator chose. A file gone meanwhile (deleted from a shell or by
// a client after the page or the dialog showed it), one that holds no state and one that
// cannot be read are told and the recall refused, never read as every default: that would
// cost the whole set-up. False when nothing was recalled.
bool RecallChosenState(TMain& main, const std::string& name) {
  try {
    // Caller asks for the error to be thrown to this function instead of being handled inside the
    // main window. Only EFileError is caught; other exceptions pass on.
    main.RecallStateFile(name, TMain::TFileErrorTo::Caller);
  } catch (const EFileError& e) {
    ShowFileError(e);
    return false;
  }
  return true;
}

// Shared by the save, recall and delete dialogs, so the three offer the same folder, filter and
// extension.
TFileKeyRequest StateFileRequest(TFileDialogKind kind) {
  return SaveOrOpenRequest(kind, StateFileFilter, "sta", GetStateFolder, PageId::bbState);
}

}  // namespace

// A save key and its recall key give the same name: btSaveState01 and btRecallState1 both yield
// "State01". An empty result means the key is not a state key, and callers rely on that.
std::string StateNameOfKey(KeyId key) {
  for (const auto& [k, name] : StateNames) {
    if (k == key) return name;
  }
  return "";
}

// Applies the same two tests as DeleteAllStateFiles, so the delete keys are enabled only when
// there is something that function would try to remove. Change both together. An unreadable folder
// counts as empty.
bool AnyStateFileExists() {
  std::error_code error;
  fs::directory_iterator entries(GetStateFolder(false), error);
  if (error) return false;
  for (const fs::directory_entry& entry : entries) {
    if (IsStateFileName(entry.path().filename().string()) && IsDeletable(entry)) return true;
  }
  return false;
}

// --- Page refreshes -----------------------------------------------------------------------------

void bbStateShow(KeyContext& context, PageId) {
  // One scan of the folder decides both delete keys.
  const bool any = AnyStateFileExists();
  context.Keys.SetEnabled(KeyId::btDeleteStateFile, any);
  context.Keys.SetEnabled(KeyId::btDeleteAllStateFiles, any);
}

// Used places are checked but not disabled, so an existing state can be chosen again and replaced.
void bbSaveSelectShow(KeyContext& context, PageId) {
  MarkStateKeys(context, PageId::bbSaveSelect, &ISoftKeys::SetChecked);
}

// Places without a file are disabled, since there is nothing to recall from them.
void bbRecallSelectShow(KeyContext& context, PageId) {
  MarkStateKeys(context, PageId::bbRecallSelect, &ISoftKeys::SetEnabled);
}

// --- State files --------------------------------------------------------------------------------

void btSaveState01Click(KeyContext& context, KeyId key) {
  const std::string name = StateNameOfKey(key);
  // The name alone does not tell saving from recalling, as both pages' keys are in the table.
  // Without the page test, a recall key bound here by mistake would overwrite the state it should
  // load.
  if (name.empty() || KeyContext::PageOf(key) != PageId::bbSaveSelect) return;
  context.Main.SaveStateFile(name, true);
  // Marks the keys again from the disk, so a newly written place gets its check at once, and a
  // save that left no file gets none.
  bbSaveSelectShow(context, PageId::bbSaveSelect);
}

void btSaveStateFileClick(KeyContext& context, KeyId) {
  // The dialog asked before replacing a file already.
  RunFileKey(context, StateFileRequest(TFileDialogKind::Save),
             [](KeyContext& c, const std::string& path) { c.Main.SaveStateFile(path, false); });
}

void btRecallState1Click(KeyContext& context, KeyId key) {
  const std::string name = StateNameOfKey(key);
  // The same guard the other way round: only keys of the recall page may load a state.
  if (name.empty() || KeyContext::PageOf(key) != PageId::bbRecallSelect) return;
  if (!RecallChosenState(context.Main, name)) {
    // The page stays, its keys showing the files there now.
    bbRecallSelectShow(context, PageId::bbRecallSelect);
    return;
  }
  // Reached only after a successful recall.
  context.SetTopmost(PageId::bbState);
}

void btRecallStateFileClick(KeyContext& context, KeyId) {
  RunFileKey(context, StateFileRequest(TFileDialogKind::Open),
             [](KeyContext& c, const std::string& path) {
               // The result can be dropped: a failure has already been shown, and no page of
               // numbered places needs marking again.
               RecallChosenState(c.Main, path);
             });
}

void btDeleteStateFileClick(KeyContext& context, KeyId) {
  // Leaves before BeforeFileDialog, so that call is not made without its matching AfterFileDialog.
  if (!context.FileDialogs) return;
  context.Main.BeforeFileDialog();
  // Starts from the recall dialog's request, keeping its filter and folder, and changes only the
  // title.
  TFileDialogRequest dialog = FileDialogRequestFor(StateFileRequest(TFileDialogKind::Open));
  dialog.Title = LangText("Delete State File", "Удалить файл состояния");
  const std::optional<std::string> path = context.FileDialogs->Execute(dialog);
  if (path) {
    std::error_code error;
    // Looks at the entry itself without following a link, so a broken link can still be deleted. A
    // folder, or a file that vanished after it was picked, ends here without a question.
    const fs::file_status status = fs::symlink_status(*path, error);
    const bool exists = fs::is_regular_file(status) || fs::is_symlink(status);
    if (exists && ConfirmDeletion(LangText("Delete State File\n", "Удалить файл состояния\n") + *path + " ?")) {
      // A file that stays is shown by the keys, not by a box.
      try {
        // The error must not leave this function, or the refresh and AfterFileDialog below would
        // be skipped.
        DeleteFileIfExists(*path);
      } catch (const EFileError&) {
      }
    }
  }
  // Cancelling, answering No, a failed deletion and a successful one all meet here, so the keys
  // are refreshed and the dialog bracket closed in each case.
  bbStateShow(context, PageId::bbState);
  context.Main.AfterFileDialog(PageId::bbState);
  context.SetTopmost(PageId::bbState);
}

void btDeleteAllStateFilesClick(KeyContext& context, KeyId) {
  // The Yes/No question gets the same before and after calls as a file dialog, and they run
  // whichever answer is given.
  context.Main.BeforeFileDialog();
  if (ConfirmDeletion(LangText("Delete All State Files ?", "Удалить все файлы состояния ?"))) DeleteAllStateFiles();
  bbStateShow(context, PageId::bbState);
  context.Main.AfterFileDialog(PageId::bbState);
}

// --- Channel registers and save type ------------------------------------------------------------

void btSaveChannelAClick(KeyContext& context, KeyId key) {
  const int position = context.PositionOn(PageId::bbSaveChannel, key);
  TView* view = context.ActiveView();
  // The place on the page is the register index, so it must lie between 0 and RegisterCount - 1. A
  // channel can be stored only while a view is active.
  if (position < 0 || position >= TChannelStore::RegisterCount || !view || !ChannelStore) return;
  // The save type in force at this moment goes along with the view, so changing it later needs
  // another press to affect this register.
  ChannelStore->Store(position, view, context.Main.SaveType);
}

void btClearChannelsClick(KeyContext&, KeyId) {
  if (ChannelStore) ChannelStore->ClearAll();
}

void btRecallChannelAClick(KeyContext& context, KeyId key) {
  const int position = context.PositionOn(PageId::bbRecallChannel, key);
  if (position < 0 || position >= TChannelStore::RegisterCount) return;
  // Recalling goes through the main window, while storing and clearing talk to the channel store
  // directly.
  context.Main.RecallChannelRegister(position);
  context.SetTopmost(PageId::bbState);
}

void btSaveTypeStateClick(KeyContext& context, KeyId key) {
  const int position = context.PositionOn(PageId::bbSaveType, key);
  if (position < 0) return;
  // The place on bbSaveType is the save type's code, so the order of keys on that page must follow
  // the codes.
  context.Main.SetSaveType(position);
  context.SetTopmost(PageId::bbState);
}

// --- System pages -------------------------------------------------------------------------------

void btResetOKClick(KeyContext& context, KeyId) {
  // The preset comes first, so the main page is brought up after the settings have been reset.
  context.Main.Preset();
  context.SetTopmost(PageId::bbMain);
}

void btPresetCancelClick(KeyContext& context, KeyId) { context.SetTopmost(PageId::bbMain); }

void btEEPROMClick(KeyContext& context, KeyId) {
  // Nothing after the form: the program may have ended while it was open.
  if (context.EEPROMForm && !context.Main.ShutdownDone()) context.EEPROMForm->ShowModal();
}

// --- Registration -------------------------------------------------------------------------------

void RegisterStateKeys(TKeyBindings& bindings) {
  bindings.BindShow(PageId::bbState, bbStateShow);
  for (PageId page : {PageId::bbSaveSelect, PageId::bbSaveChannel, PageId::bbRecallChannel}) {
    // This handler ignores which page is being shown and always marks the keys of bbSaveSelect.
    bindings.BindShow(page, bbSaveSelectShow);
  }
  bindings.BindShow(PageId::bbRecallSelect, bbRecallSelectShow);
  for (const auto& [key, name] : StateNames) {
    // The key's page picks the handler, so a new entry in StateNames is bound without further code
    // here. A key on a page other than bbSaveSelect gets the recall handler, whose own page test
    // then decides whether it acts.
    bindings.BindClick(key, KeyContext::PageOf(key) == PageId::bbSaveSelect ? btSaveState01Click : btRecallState1Click);
  }
  bindings.BindClick(KeyId::btSaveStateFile, btSaveStateFileClick);
  bindings.BindClick(KeyId::btRecallStateFile, btRecallStateFileClick);
  bindings.BindClick(KeyId::btDeleteStateFile, btDeleteStateFileClick);
  bindings.BindClick(KeyId::btDeleteAllStateFiles, btDeleteAllStateFilesClick);
  for (KeyId key : {KeyId::btSaveChannelA, KeyId::btSaveChannelB, KeyId::btSaveChannelC, KeyId::btSaveChannelD}) {
    bindings.BindClick(key, btSaveChannelAClick);
  }
  bindings.BindClick(KeyId::btClearChannels, btClearChannelsClick);
  for (KeyId key :
       {KeyId::btRecallChannelA, KeyId::btRecallChannelB, KeyId::btRecallChannelC, KeyId::btRecallChannelD}) {
    bindings.BindClick(key, btRecallChannelAClick);
  }
  for (KeyId key :
       {KeyId::btSaveTypeState, KeyId::btSaveTypeStateCal, KeyId::btSaveTypeStateTrace, KeyId::btSaveTypeAll}) {
    bindings.BindClick(key, btSaveTypeStateClick);
  }
  bindings.BindClick(KeyId::btResetOK, btResetOKClick);
  bindings.BindClick(KeyId::btPresetCancel, btPresetCancelClick);
  bindings.BindClick(KeyId::btEEPROM, btEEPROMClick);
}
