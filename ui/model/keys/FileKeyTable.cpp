/*
 * Keeps one constant table that describes the file dialog behind each file key, and turns its rows
 * into requests. A row is reached by its enumerator, whose value is the index into the table, or
 * by searching for a key. Running a row copies it into a request, adjusts that copy for the
 * Touchstone type, adds the caller's replacement check and hands it to RunFileKey. The table
 * itself is never changed, so the enumerators, the rows and FileKeyRowCount must be kept in step.
 */
#include "ui/model/keys/FileKeyTable.h"

#include <utility>

#include "calibration/CalibratorMixer.h"
#include "core/DataFolders.h"
#include "ui/model/Main.h"

namespace {

using Kind = TFileDialogKind;
namespace F = FileKeyFilter;

// In the order of TFileKeyRow.
const std::array<TFileKeyRowInfo, FileKeyRowCount> Rows = {{
    {{KeyId::btSaveS2PFile, NoKey}, Kind::Save, F::TwoPort, "s2p", "", GetFixtureSimFolder, true,
     PageId::bbSaveAsS2P, std::nullopt},
    {{KeyId::btSaveTrace, NoKey}, Kind::Save, F::Csv, "csv", "Trace01", GetCsvFolder, true, PageId::bbState,
     std::nullopt},
    {{KeyId::btLimitSave, NoKey}, Kind::Save, F::Limit, "lim", "", GetLimitFolder, true, PageId::bbLimitEdit,
     TBottomEditor::Limits},
    {{KeyId::btLimitLoad, NoKey}, Kind::Open, F::Limit, "", "", GetLimitFolder, false, PageId::bbLimitEdit,
     TBottomEditor::Limits},
    {{KeyId::btRippleLimitSave, NoKey}, Kind::Save, F::RippleLimit, "rlm", "", GetLimitFolder, true,
     PageId::bbRippleLimitEdit, TBottomEditor::RippleLimits},
    {{KeyId::btRippleLimitLoad, NoKey}, Kind::Open, F::RippleLimit, "", "", GetLimitFolder, false,
     PageId::bbRippleLimitEdit, TBottomEditor::RippleLimits},
    {{KeyId::btLossCompenSave, NoKey}, Kind::Save, F::LossTable, "lct", "", GetCalKitFolder, true,
     PageId::bbLossCompenEdit, TBottomEditor::Losses},
    {{KeyId::btLossCompenLoad, NoKey}, Kind::Open, F::LossTable, "", "", GetCalKitFolder, false,
     PageId::bbLossCompenEdit, TBottomEditor::Losses},
    // The fixture files open from the folder the Touchstone saves go to; while it is
    // missing, the dialog starts in the data folder (FileDialogRequestFor).
    {{KeyId::btDeembPort1File, KeyId::btDeembPort2File}, Kind::Open, F::TwoPortNetwork, "", "", GetFixtureSimFolder, false,
     PageId::bbDeEmbedding, std::nullopt},
    {{KeyId::btEmbPort1File, KeyId::btEmbPort2File}, Kind::Open, F::TwoPortNetwork, "", "", GetFixtureSimFolder, false,
     PageId::bbEmbedding, std::nullopt},
    {{KeyId::btAdapterApplySave, NoKey}, Kind::Save, F::TwoPort, "s2p", "", GetFixtureSimFolder, true,
     PageId::bbAdapterMeasure, std::nullopt},
    {{KeyId::btVMCSave, NoKey}, Kind::Save, MixerS2PDialog::Filter, MixerS2PDialog::DefaultExt,
     MixerS2PDialog::DefaultName, GetFixtureSimFolder, true, PageId::bbMixerCharacterization, std::nullopt},
    {{KeyId::btOpenPerfReport, NoKey}, Kind::Open, F::PerfReport, "", "", GetPerformanceTestFolder, false,
     PageId::bbPerfTest, std::nullopt},
    {{KeyId::btOpenFactoryTest, NoKey}, Kind::Open, F::FactoryReport, "", "", GetPerformanceTestFolder, false,
     PageId::bbFactoryTest, std::nullopt},
}};

}  // namespace

// The reference stays valid for the life of the table. A value past the last row makes at() throw
// std::out_of_range instead of reading beyond the array.
const TFileKeyRowInfo& FileKeyRowInfo(TFileKeyRow row) { return Rows.at(static_cast<std::size_t>(row)); }

std::optional<TFileKeyRow> FileKeyRowOf(KeyId key) {
  // NoKey fills the second slot of the one-key rows, so without this test the search would match
  // it in row 0 and answer SaveS2PFile.
  if (key == NoKey) return std::nullopt;
  for (std::size_t r = 0; r < Rows.size(); ++r) {
    // Both slots are compared, so either port's key finds the shared row: btDeembPort2File is the
    // second key at index 8, which is DeembPortFile.
    for (KeyId k : Rows[r].Keys) {
      if (k == key) return static_cast<TFileKeyRow>(r);
    }
  }
  return std::nullopt;
}

// RefusesReplacing stays empty here, since it is not part of the table; RunFileKeyRow fills it in.
TFileKeyRequest FileKeyRequestFor(TFileKeyRow row, int touchType) {
  const TFileKeyRowInfo& info = FileKeyRowInfo(row);
  TFileKeyRequest request;
  request.Kind = info.Kind;
  request.Filter = info.Filter;
  request.DefaultExt = info.DefaultExt;
  request.FileName = info.FileName;
  request.Folder = info.Folder;
  request.CreateFolder = info.CreateFolder;
  request.Page = info.Page;
  request.TableEditor = info.TableEditor;
  // Only this row depends on the type: type 0 turns its "s2p" into "s1p", while AdapterApplySave
  // keeps "s2p" whatever the type.
  if (row == TFileKeyRow::SaveS2PFile && touchType == 0) {
    request.Filter = FileKeyFilter::OnePort;
    request.DefaultExt = "s1p";
  }
  return request;
}

bool RunFileKeyRow(KeyContext& context, TFileKeyRow row, const TFileKeyAction& action,
                   std::function<bool(const std::string& path)> refusesReplacing) {
  TFileKeyRequest request = FileKeyRequestFor(row, context.Main.TouchType);
  // Left empty on a save, RunFileKey checks the chosen file against the fixture networks itself. A
  // function given here switches that check off, so the action must then do its own refusing, as
  // btSaveS2PFileClick does.
  request.RefusesReplacing = std::move(refusesReplacing);
  return RunFileKey(context, request, action);
}
