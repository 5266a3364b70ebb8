/*
 * Turns presses on the calibration pages into calls on the active channel's calibration data, its
 * scan range or the calibrator, and shows the outcome on the keys. Measuring handlers go through
 * small helpers that obtain the calibrator, while port and option handlers flip a value already
 * held in the data. The registration function ties handlers to key and page identifiers. The
 * refresh function works in the opposite direction: it reads the same data and sets check marks,
 * numbers and enabled states without changing it. A new measurement therefore needs a handler, a
 * binding and a line in the refresh.
 */
#include "ui/model/keys/PowerMixerCalKeys.h"

#include <cstdint>

#include "calibration/CalData.h"
#include "calibration/LossCompen.h"
#include "core/Lang.h"
#include "engine/ranges/ScanRange.h"
#include "traces/Channel.h"
#include "ui/model/BottomPanelEditors.h"
#include "ui/model/Main.h"
#include "ui/model/keys/ActiveViewKeys.h"
#include "ui/model/keys/FileKeyTable.h"
#include "ui/model/keys/KeyContext.h"
#include "ui/model/keys/KeyRegistry.h"
#include "ui/model/keys/WithCalibrator.h"
#include "ui/model/softkeys/KeyWriter.h"

namespace {

// One past the real port indices 0 and 1, so it fits MeasureStandard's port argument but must not
// index a per-port array such as those read by the refresh.
constexpr std::uint8_t BothPorts = 2;

// The closing true, false pair selects the scalar family; MeasureVector passes the same two flags
// swapped. The lambda takes the calibrator as auto&, so MeasureStandard must accept these
// arguments on each calibrator type that WithCalibrator hands over.
void MeasureScalar(KeyContext& context, std::uint8_t standard, std::uint8_t port, int freqIndex) {
  WithCalibrator(context, [&](auto& calibrator, TChannel* channel, const TCalData&) {
    calibrator.MeasureStandard(channel, standard, port, freqIndex, true, false);
  });
}

// A power reading belongs to a port and a frequency but to no standard, hence the separate
// calibrator call.
void MeasurePower(KeyContext& context, int port, int freqIndex) {
  WithCalibrator(context, [&](auto& calibrator, TChannel* channel, const TCalData&) {
    calibrator.MeasureMixerPower(channel, port, freqIndex);
  });
}

// The port comes from the calibration data and not from the key, so one key serves whichever port
// is selected when it is pressed. Vector readings are kept per port only, so -1 fills the place of
// the frequency index.
void MeasureVector(KeyContext& context, std::uint8_t standard) {
  WithCalibrator(context, [&](auto& calibrator, TChannel* channel, const TCalData& data) {
    calibrator.MeasureStandard(channel, standard, static_cast<std::uint8_t>(data.VMCPort), -1, false, true);
  });
}

// The loss table in use: the one of the power calibration's port.
TLossCompen* ActiveLossTable(KeyContext& context) {
  // Null when there is no calibration data, so callers must test the result. The table is looked
  // up again for each use because flipping the power calibration's port changes which table this
  // is.
  const TCalData* data = context.Main.ActiveCalData();
  return data ? data->PowerCalLossTable() : nullptr;
}

// Gives -1 when the editor does not exist, the same value the refresh falls back to. The result is
// not checked against the table here; callers do that before using it as an index.
int SelectedLossRow(const KeyContext& context) {
  const ILossCompenEdit* editor = context.Main.LossCompenEdit1;
  return editor ? editor->GetSelectedRow() : -1;
}

// The focus goes back to the grid even when there was no table to edit, because that call stands
// outside the condition.
template <class Edit>
void EditLosses(KeyContext& context, Edit edit) {
  if (TLossCompen* table = ActiveLossTable(context)) edit(*table);
  context.FocusEditorGrid(TBottomEditor::Losses);
}


// Flips the active range's correction of the port the calibration data names for it;
// nothing without both.
void ToggleCorrection(KeyContext& context, int TCalData::*port, bool (TScanRange::*enabled)(int) const,
                      void (TScanRange::*setEnabled)(int, bool)) {
  // The member pointers let the power and receiver corrections share this body: one names the port
  // field, the other two the matching getter and setter of the range. The three must belong to the
  // same calibration, or the state of one would be written to the other. With port 1 stored and
  // its correction on, the setter receives (1, false).
  const TCalData* data = context.Main.ActiveCalData();
  TScanRange* range = context.ActiveScanRange();
  if (!data || !range) return;
  (range->*setEnabled)(data->*port, !(range->*enabled)(data->*port));
}

}  // namespace

// --- Power calibration ---------------------------------------------------------------------------

void btPowerCalPortClick(KeyContext& context, KeyId) {
  // Subtracting from 1 turns 0 into 1 and 1 into 0, which relies on the stored port being one of
  // those two. The loss table in use changes along with it.
  if (TCalData* data = context.Main.ActiveCalData()) data->SetPowerCalPort(1 - data->PowerCalPort);
}

void btPowerCorrectionClick(KeyContext& context, KeyId) {
  ToggleCorrection(context, &TCalData::PowerCalPort, &TScanRange::GetPowerCorrEnabled,
                   &TScanRange::SetPowerCorrEnabled);
}

void btPowerCalClick(KeyContext& context, KeyId) {
  // Only the channel is passed on, whereas the receiver sweep also hands over its two ports.
  WithCalibrator(context, [](auto& calibrator, TChannel* channel, const TCalData&) { calibrator.RunPowerCal(channel); });
}

// --- Receiver calibration ------------------------------------------------------------------------

void btRcvCalPortClick(KeyContext& context, KeyId) {
  if (TCalData* data = context.Main.ActiveCalData()) data->SetRcvCalPort(1 - data->RcvCalPort);
}

void btRcvCalCorrectionClick(KeyContext& context, KeyId) {
  // The receiver's port picks the correction to flip; the source port plays no part in it.
  ToggleCorrection(context, &TCalData::RcvCalPort, &TScanRange::GetRcvCorrEnabled, &TScanRange::SetRcvCorrEnabled);
}

void btRcvSourcePortClick(KeyContext& context, KeyId) {
  if (TCalData* data = context.Main.ActiveCalData()) data->SetRcvSourcePort(1 - data->RcvSourcePort);
}

void btRcvCalSweepClick(KeyContext& context, KeyId) {
  // Both ports are read from the data at the time of the sweep, so the latest selections count.
  WithCalibrator(context, [](auto& calibrator, TChannel* channel, const TCalData& data) {
    calibrator.MeasureReceiverCal(channel, data.RcvCalPort, data.RcvSourcePort);
  });
}

// --- Loss table ----------------------------------------------------------------------------------

void btLossCompenClick(KeyContext& context, KeyId) {
  EditLosses(context, [](TLossCompen& t) { t.SetEnabled(!t.Enabled); });
}

void btLossCompenDeleteClick(KeyContext& context, KeyId) {
  // The row is read before the edit and checked against the table's count inside it. The refresh
  // enables the key by the same test, but the selection may have moved since then, so the handler
  // tests again.
  const int row = SelectedLossRow(context);
  EditLosses(context, [row](TLossCompen& t) {
    if (IsTableRow(row, t.Count())) t.DeletePoint(row);
  });
}

void btLossCompenAddClick(KeyContext& context, KeyId) {
  // An empty table has no row to select, so its first point is let through even with row -1. The
  // failure message appears only when InsertPoint was tried and returned false; a row on no point
  // skips the insertion and stays silent.
  const int row = SelectedLossRow(context);
  EditLosses(context, [row, &context](TLossCompen& t) {
    // The table would clamp a row on no point; the operator's cursor is elsewhere, so
    // nothing is added.
    if ((t.IsEmpty() || IsTableRow(row, t.Count())) && !t.InsertPoint(row)) context.ShowMessage(TLossCompen::FullText());
  });
}

void btLossCompenClearOKClick(KeyContext& context, KeyId) {
  // The page change stands outside the condition, so the question closes even when there is no
  // table to clear.
  if (TLossCompen* table = ActiveLossTable(context)) table->ClearTable();
  context.SetTopmost(PageId::bbLossCompenEdit);
}

void btLossCompenCancelClick(KeyContext& context, KeyId) { context.SetTopmost(PageId::bbLossCompenEdit); }

void btLossCompenSaveClick(KeyContext& context, KeyId) {
  // The table is looked up inside the callback and not before the file is chosen, so no pointer to
  // it is held while the dialog is open.
  RunFileKeyRow(context, TFileKeyRow::LossCompenSave, [](KeyContext& c, const std::string& path) {
    if (TLossCompen* table = ActiveLossTable(c)) table->SaveToFile(path);
  });
}

void btLossCompenLoadClick(KeyContext& context, KeyId) {
  // As with saving, the table is fetched once the path is known; the file goes into the table of
  // the port selected at that moment.
  RunFileKeyRow(context, TFileKeyRow::LossCompenLoad, [](KeyContext& c, const std::string& path) {
    if (TLossCompen* table = ActiveLossTable(c)) table->LoadFromNamedFile(path);
  });
}

void bbLossCompenEditShow(KeyContext& context, PageId) { context.ShowBottomEditor(TBottomEditor::Losses); }
void bbLossCompenEditHide(KeyContext& context, PageId) { context.HideBottomEditor(TBottomEditor::Losses); }

// --- Scalar mixer --------------------------------------------------------------------------------

void btSMCOpenP1F1Click(KeyContext& context, KeyId) { MeasureScalar(context, 0, 0, 0); }
// The three numbers are standard, port and frequency, each one less than the digit in the key's
// name where it has one: P1F2 of the open standard becomes 0, 0, 1, and P2F1 of the short becomes
// 1, 1, 0.
void btSMCOpenP1F2Click(KeyContext& context, KeyId) { MeasureScalar(context, 0, 0, 1); }
void btSMCOpenP2F1Click(KeyContext& context, KeyId) { MeasureScalar(context, 0, 1, 0); }
void btSMCOpenP2F2Click(KeyContext& context, KeyId) { MeasureScalar(context, 0, 1, 1); }
void btSMCShortP1F1Click(KeyContext& context, KeyId) { MeasureScalar(context, 1, 0, 0); }
void btSMCShortP1F2Click(KeyContext& context, KeyId) { MeasureScalar(context, 1, 0, 1); }
void btSMCShortP2F1Click(KeyContext& context, KeyId) { MeasureScalar(context, 1, 1, 0); }
void btSMCShortP2F2Click(KeyContext& context, KeyId) { MeasureScalar(context, 1, 1, 1); }
void btSMCLoadP1F1Click(KeyContext& context, KeyId) { MeasureScalar(context, 2, 0, 0); }
void btSMCLoadP1F2Click(KeyContext& context, KeyId) { MeasureScalar(context, 2, 0, 1); }
void btSMCLoadP2F1Click(KeyContext& context, KeyId) { MeasureScalar(context, 2, 1, 0); }
void btSMCLoadP2F2Click(KeyContext& context, KeyId) { MeasureScalar(context, 2, 1, 1); }
// A thru joins the two ports, so there is one key per frequency and no port in its name.
void btSMCThruF1Click(KeyContext& context, KeyId) { MeasureScalar(context, 3, BothPorts, 0); }
void btSMCThruF2Click(KeyContext& context, KeyId) { MeasureScalar(context, 3, BothPorts, 1); }
void btSMCPowerP1F1Click(KeyContext& context, KeyId) { MeasurePower(context, 0, 0); }
void btSMCPowerP1F2Click(KeyContext& context, KeyId) { MeasurePower(context, 0, 1); }
void btSMCPowerP2F1Click(KeyContext& context, KeyId) { MeasurePower(context, 1, 0); }
void btSMCPowerP2F2Click(KeyContext& context, KeyId) { MeasurePower(context, 1, 1); }

// Completeness is not tested here; the refresh holds that rule and enables the key accordingly.
void btScalarMixerApplyClick(KeyContext& context, KeyId) {
  WithCalibrator(context,
                 [](auto& calibrator, TChannel* channel, const TCalData&) { calibrator.ApplyScalarMixerCal(channel); });
}

// Clearing comes before the page change, and the page changes even when there is no data to clear.
void btSMCCancelOKClick(KeyContext& context, KeyId) {
  if (TCalData* data = context.Main.ActiveCalData()) data->ClearScalarMixer();
  context.SetTopmost(PageId::bbScalarMixerCal);
}

// Return is given the page being left, while SetTopmost is given the page to show.
void btSMCCancelNoClick(KeyContext& context, KeyId) { context.Return(PageId::bbSMCCancel); }

// --- Vector mixer --------------------------------------------------------------------------------

void btVMCPortClick(KeyContext& context, KeyId) {
  // Readings are stored per port, so this flip also changes which check marks the refresh shows
  // and which port the next standard is measured for.
  if (TCalData* data = context.Main.ActiveCalData()) data->SetVMCPort(1 - data->VMCPort);
}

double btVMC_LO_FrequencyGetValue(KeyContext& context, KeyId) {
  const TCalData* data = context.Main.ActiveCalData();
  // Answers 0 without calibration data, so the value key still has a number to show.
  return data ? data->VMCLOFrequency : 0.0;
}

void btVMC_LO_FrequencySetValue(KeyContext& context, KeyId, double hz) {
  if (TCalData* data = context.Main.ActiveCalData()) data->SetVMCLOFrequency(hz);
}

void btVMC_RF_Plus_LOClick(KeyContext& context, KeyId key) {
  // Three keys share this handler and are told apart by their tag, which has this meaning only on
  // the IF page; a key of another page is turned away first.
  if (KeyContext::PageOf(key) != PageId::bbVMC_IF_Frequency) return;
  const int relation = context.TagOf(key);
  // The range test must come before the narrowing cast: a tag of -1 would otherwise be stored as
  // 255. The number kept is also the position the refresh checks on the page, so the order of the
  // keys and the stored codes must agree.
  if (relation < 0 || relation > 2) return;
  if (TCalData* data = context.Main.ActiveCalData()) data->SetVMCIFFrequency(static_cast<std::uint8_t>(relation));
  context.Return(PageId::bbVMC_IF_Frequency);
}

void btVMCOpenClick(KeyContext& context, KeyId) { MeasureVector(context, 0); }
void btVMCShortClick(KeyContext& context, KeyId) { MeasureVector(context, 1); }
void btVMCLoadClick(KeyContext& context, KeyId) { MeasureVector(context, 2); }

void btVMCSetupOptionClick(KeyContext& context, KeyId) {
  // Besides being shown on its key, the option decides in btVMCSaveClick whether the channel's own
  // range is excepted from the file check.
  if (TCalData* data = context.Main.ActiveCalData()) data->SetVMCSetupOption(!data->VMCSetupOption);
}

void btVMCSaveClick(KeyContext& context, KeyId) {
  // The step refuses a file another fixture network reads (its own port, which takes the
  // file with the setup option, excepted): the dialog asks no question about such a file.
  const auto refuses = [&main = context.Main](const std::string& path) {
    const TChannel* channel = main.ActiveChannel();
    const TCalData* data = main.ActiveCalData();
    // Without a channel or data there is nothing to compare the path with, so no objection is
    // raised.
    if (!channel || !data) return false;
    // Only with the setup option on does the channel's own range count as an exception; with it
    // off, null excepts no range and a file that this range reads is refused too.
    const TScanRange* own = data->VMCSetupOption ? channel->Range : nullptr;
    // FixtureFileUser answers with text naming a user, so a text that is not empty means the file
    // is taken.
    return !main.FixtureFileUser(path, own, false, data->VMCPort).empty();
  };
  RunFileKeyRow(
      context, TFileKeyRow::VMCSave,
      [](KeyContext& c, const std::string& path) {
        WithCalibrator(c, [&path](auto& calibrator, TChannel* channel, const TCalData&) {
          calibrator.SaveMixerS2P(channel, path);
        });
      },
      refuses);
}

void RegisterPowerMixerCalKeys(TKeyBindings& bindings) {
  // The three IF keys are bound to one handler, which tells them apart by tag; the other keys here
  // have one each.
  bindings.BindClicks({
      {KeyId::btPowerCalPort, btPowerCalPortClick},
      {KeyId::btPowerCorrection, btPowerCorrectionClick},
      {KeyId::btPowerCal, btPowerCalClick},
      {KeyId::btRcvCalPort, btRcvCalPortClick},
      {KeyId::btRcvCalCorrection, btRcvCalCorrectionClick},
      {KeyId::btRcvSourcePort, btRcvSourcePortClick},
      {KeyId::btRcvCalSweep, btRcvCalSweepClick},
      {KeyId::btLossCompen, btLossCompenClick},
      {KeyId::btLossCompenDelete, btLossCompenDeleteClick},
      {KeyId::btLossCompenAdd, btLossCompenAddClick},
      {KeyId::btLossCompenClearOK, btLossCompenClearOKClick},
      {KeyId::btLossCompenCancel, btLossCompenCancelClick},
      {KeyId::btLossCompenSave, btLossCompenSaveClick},
      {KeyId::btLossCompenLoad, btLossCompenLoadClick},
      {KeyId::btSMCOpenP1F1, btSMCOpenP1F1Click},
      {KeyId::btSMCOpenP1F2, btSMCOpenP1F2Click},
      {KeyId::btSMCOpenP2F1, btSMCOpenP2F1Click},
      {KeyId::btSMCOpenP2F2, btSMCOpenP2F2Click},
      {KeyId::btSMCShortP1F1, btSMCShortP1F1Click},
      {KeyId::btSMCShortP1F2, btSMCShortP1F2Click},
      {KeyId::btSMCShortP2F1, btSMCShortP2F1Click},
      {KeyId::btSMCShortP2F2, btSMCShortP2F2Click},
      {KeyId::btSMCLoadP1F1, btSMCLoadP1F1Click},
      {KeyId::btSMCLoadP1F2, btSMCLoadP1F2Click},
      {KeyId::btSMCLoadP2F1, btSMCLoadP2F1Click},
      {KeyId::btSMCLoadP2F2, btSMCLoadP2F2Click},
      {KeyId::btSMCThruF1, btSMCThruF1Click},
      {KeyId::btSMCThruF2, btSMCThruF2Click},
      {KeyId::btSMCPowerP1F1, btSMCPowerP1F1Click},
      {KeyId::btSMCPowerP1F2, btSMCPowerP1F2Click},
      {KeyId::btSMCPowerP2F1, btSMCPowerP2F1Click},
      {KeyId::btSMCPowerP2F2, btSMCPowerP2F2Click},
      {KeyId::btScalarMixerApply, btScalarMixerApplyClick},
      {KeyId::btSMCCancelOK, btSMCCancelOKClick},
      {KeyId::btSMCCancelNo, btSMCCancelNoClick},
      {KeyId::btVMCPort, btVMCPortClick},
      {KeyId::btVMC_RF_Plus_LO, btVMC_RF_Plus_LOClick},
      {KeyId::btVMC_RF_Minus_LO, btVMC_RF_Plus_LOClick},
      {KeyId::btVMC_LO_Minus_RF, btVMC_RF_Plus_LOClick},
      {KeyId::btVMCOpen, btVMCOpenClick},
      {KeyId::btVMCShort, btVMCShortClick},
      {KeyId::btVMCLoad, btVMCLoadClick},
      {KeyId::btVMCSetupOption, btVMCSetupOptionClick},
      {KeyId::btVMCSave, btVMCSaveClick},
  });
  // The key's own step (no increment handler of ours).
  bindings.BindValue(KeyId::btVMC_LO_Frequency, {btVMC_LO_FrequencyGetValue, btVMC_LO_FrequencySetValue});
  bindings.BindShow(PageId::bbLossCompenEdit, bbLossCompenEditShow);
  bindings.BindHide(PageId::bbLossCompenEdit, bbLossCompenEditHide);
  // The page that asks about clearing reuses the editor's pair of handlers, so the operator still
  // sees the loss table while answering.
  bindings.BindShow(PageId::bbLossCompenClear, bbLossCompenEditShow);
  bindings.BindHide(PageId::bbLossCompenClear, bbLossCompenEditHide);
}

// --- What the keys show ---------------------------------------------------------------------

// The mixer standards measured, the power and receiver calibrations and the loss table.
void RefreshPowerMixerCalKeys(const TKeyWriter& w, const TActiveObjects& a) {
  using namespace keytext;
  // Without calibration data the keys are left exactly as they were, neither cleared nor disabled.
  if (!a.D) return;
  const TCalData& d = *a.D;
  struct TReflKey {
    KeyId Key;
    // Points to a whole two by two array indexed by port and then frequency, so the rows refer to
    // the live data and copy no readings.
    const TComplexes (*Data)[2][2];
    int Port;
    int Freq;
  };
  // Three standards at two ports and two frequencies make the 12 rows. The size is written out, so
  // dropping a row without lowering it would leave a zeroed row whose null Data the loop
  // dereferences.
  const TReflKey reflection[12] = {
      {KeyId::btSMCOpenP1F1, &d.SMCOpenData, 0, 0},   {KeyId::btSMCOpenP1F2, &d.SMCOpenData, 0, 1},
      {KeyId::btSMCShortP1F1, &d.SMCShortData, 0, 0}, {KeyId::btSMCShortP1F2, &d.SMCShortData, 0, 1},
      {KeyId::btSMCLoadP1F1, &d.SMCLoadData, 0, 0},   {KeyId::btSMCLoadP1F2, &d.SMCLoadData, 0, 1},
      {KeyId::btSMCOpenP2F1, &d.SMCOpenData, 1, 0},   {KeyId::btSMCOpenP2F2, &d.SMCOpenData, 1, 1},
      {KeyId::btSMCShortP2F1, &d.SMCShortData, 1, 0}, {KeyId::btSMCShortP2F2, &d.SMCShortData, 1, 1},
      {KeyId::btSMCLoadP2F1, &d.SMCLoadData, 1, 0},   {KeyId::btSMCLoadP2F2, &d.SMCLoadData, 1, 1},
  };
  // The two flags start at opposite values because one is gathered with "and", the other with
  // "or". The first covers the reflection standards alone; the second is widened below by the thru
  // and power readings.
  bool allReflection = true;
  bool any = false;
  for (const TReflKey& row : reflection) {
    const bool on = Measured((*row.Data)[row.Port][row.Freq]);
    w.Check(row.Key, on);
    allReflection = allReflection && on;
    any = any || on;
  }
  // One thru takes both directions at once.
  const bool thru[2] = {Measured(d.SMCThruTransData[0][0]), Measured(d.SMCThruTransData[0][1])};
  w.Check(KeyId::btSMCThruF1, thru[0]);
  w.Check(KeyId::btSMCThruF2, thru[1]);
  const bool power[2][2] = {{Measured(d.SMCPowerData[0][0]), Measured(d.SMCPowerData[0][1])},
                            {Measured(d.SMCPowerData[1][0]), Measured(d.SMCPowerData[1][1])}};
  w.Check(KeyId::btSMCPowerP1F1, power[0][0]);
  w.Check(KeyId::btSMCPowerP1F2, power[0][1]);
  w.Check(KeyId::btSMCPowerP2F1, power[1][0]);
  w.Check(KeyId::btSMCPowerP2F2, power[1][1]);
  any = any || thru[0] || thru[1] || power[0][0] || power[0][1] || power[1][0] || power[1][1];
  // Both frequencies must be measured at the same port. P1F1 with P2F2 is not enough, while P2F1
  // with P2F2 is.
  const bool powerPair = (power[0][0] && power[0][1]) || (power[1][0] && power[1][1]);
  // The smallest set that enables the key is 16 readings: 12 reflections, 2 thrus and 2 powers at
  // one port.
  w.Enable(KeyId::btScalarMixerApply, allReflection && thru[0] && thru[1] && powerPair);
  // A single reading of any kind is enough, since there is then something to discard.
  w.Enable(KeyId::btScalarMixerCancel, any);

  // The marks and the save condition below look at the selected port only, so three standards
  // measured at the other port do not enable saving.
  const int port = PortIndex(d.VMCPort);
  const bool open = Measured(d.VMCOpen[port]), shrt = Measured(d.VMCShort[port]), load = Measured(d.VMCLoad[port]);
  w.Check(KeyId::btVMCOpen, open);
  w.Check(KeyId::btVMCShort, shrt);
  w.Check(KeyId::btVMCLoad, load);
  w.Enable(KeyId::btVMCSave, open && shrt && load);
  w.Integer(KeyId::btVMCPort, d.VMCPort + 1);
  w.Eng(KeyId::btVMC_LO_Frequency, d.VMCLOFrequency, Hz());
  w.Keys.CheckAtIndex(PageId::bbVMC_IF_Frequency, d.VMCIFFrequency);
  w.Check(KeyId::btVMCSetupOption, d.VMCSetupOption);

  const int pp = PortIndex(d.PowerCalPort);
  w.Integer(KeyId::btPowerCalPort, pp + 1);
  w.Keys.SetPageSubCaption(PageId::bbLossCompenEdit, LangText("Port ", "Порт ") + std::to_string(pp + 1));
  const TLossCompen* loss = d.PowerCalLossTable();
  // A missing table counts as one with no points, which disables both clearing and deleting.
  const int points = loss ? loss->Count() : 0;
  w.OnOff(KeyId::btLossCompen, loss && loss->Enabled);
  w.OnOff(KeyId::btLossCompenLink, loss && loss->Enabled);
  w.Enable(KeyId::btLossCompenClear, points >= 1);
  const int row = a.LossEdit ? a.LossEdit->GetSelectedRow() : -1;
  w.Enable(KeyId::btLossCompenDelete, IsTableRow(row, points));
  // Read at the port that btPowerCorrectionClick flips, so the key shows the state its next press
  // will reverse.
  w.OnOff(KeyId::btPowerCorrection, a.R.GetPowerCorrEnabled(pp));
  // The receiver's port, not the source port, selects the correction shown below.
  const int receiver = PortIndex(d.RcvCalPort);
  w.Integer(KeyId::btRcvCalPort, receiver + 1);
  w.Integer(KeyId::btRcvSourcePort, PortIndex(d.RcvSourcePort) + 1);
  w.OnOff(KeyId::btRcvCalCorrection, a.R.GetRcvCorrEnabled(receiver));
}
