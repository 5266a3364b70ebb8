#pragma once
// Every soft key that saves or opens a file through a dialog, as data: its dialog, filter,
// default extension and name, starting folder (made first or not), the page shown after it
// and, on a table editor's page, that editor. The handler files bind their keys to their
// rows and supply the action; RunFileKeyRow runs the row through the one file-key
// procedure (FileKeys.h).

#include <array>
#include <optional>
#include <string>

#include "ui/model/keys/FileKeys.h"

namespace FileKeyFilter {
inline constexpr const char* OnePort = "1-Port Touchstone files (*.s1p)|*.s1p|All files (*.*)|*.*";
inline constexpr const char* TwoPort = "2-Port Touchstone files (*.s2p)|*.s2p|All files (*.*)|*.*";
// A fixture network is read from Touchstone 2.0's ".ts" files too.
inline constexpr const char* TwoPortNetwork = "2-Port Touchstone files (*.s2p *.ts)|*.s2p;*.ts|All files (*.*)|*.*";
inline constexpr const char* Csv = "CSV files (*.csv)|*.csv|All files (*.*)|*.*";
inline constexpr const char* Limit = "Limit Line files (*.lim)|*.lim|All files (*.*)|*.*";
inline constexpr const char* RippleLimit = "Ripple Limit files (*.rlm)|*.rlm|All files (*.*)|*.*";
inline constexpr const char* LossTable = "Loss Compensation Table (*.lct)|*.lct|All files (*.*)|*.*";
inline constexpr const char* PerfReport = "Performance Test Files (*.prf)|*.prf|All files (*.*)|*.*";
inline constexpr const char* FactoryReport = "Factory Test Files (*.fct)|*.fct|All files (*.*)|*.*";
}  // namespace FileKeyFilter

enum class TFileKeyRow : unsigned char {
  SaveS2PFile,       // "Save File...": the active channel's Touchstone file
  SaveTrace,         // "Save Trace Data": the active trace as CSV
  LimitSave,
  LimitLoad,
  RippleLimitSave,
  RippleLimitLoad,
  LossCompenSave,
  LossCompenLoad,
  DeembPortFile,     // both ports' de-embedding file keys
  EmbPortFile,       // both ports' embedding file keys
  AdapterApplySave,
  VMCSave,
  OpenPerfReport,
  OpenFactoryTest,
};
inline constexpr int FileKeyRowCount = 14;

struct TFileKeyRowInfo {
  // The keys of the row; the second is NoKey for a row of one key.
  std::array<KeyId, 2> Keys;
  TFileDialogKind Kind;
  const char* Filter;
  const char* DefaultExt;  // save dialogs; "" for none
  const char* FileName;    // "" for none
  std::string (*Folder)(bool Create);
  bool CreateFolder;
  PageId Page;
  std::optional<TBottomEditor> TableEditor;
};

const TFileKeyRowInfo& FileKeyRowInfo(TFileKeyRow row);
// The row of a key; nothing for a key of no row.
std::optional<TFileKeyRow> FileKeyRowOf(KeyId key);

// The procedure's request for the row. The Touchstone row offers one-port files (filter
// and extension) for Touchstone type 0, two-port files otherwise.
TFileKeyRequest FileKeyRequestFor(TFileKeyRow row, int touchType = 1);

// The row through the file-key procedure with the main window's Touchstone type; true
// when the operator confirmed and the action ran. A save whose action refuses to replace
// some files says which (TFileKeyRequest::RefusesReplacing).
bool RunFileKeyRow(KeyContext& context, TFileKeyRow row, const TFileKeyAction& action,
                   std::function<bool(const std::string& path)> refusesReplacing = {});
