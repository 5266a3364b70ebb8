/*
 * Connects the sweep keys to the active channel's scan range. For a value key the getter reads the
 * range, the increment changes only the proposed number it gets by reference, and the setter
 * writes the number through WriteRange, so stepping alone never alters the sweep. Click handlers
 * flip a flag or choose the sweep type directly, and the segment keys also hand the keyboard back
 * to the grid. RefreshStimulusKeys carries the state the other way, from the range and the view
 * onto the keys, and RegisterStimulusKeys ties the handlers to their keys and pages.
 */
#include "ui/model/keys/StimulusKeys.h"

#include <algorithm>

#include "core/DataFolders.h"
#include "core/Lang.h"
#include "core/NumberText.h"
#include "display/model/View.h"
#include "engine/link/Device.h"
#include "engine/ranges/ScanRange.h"
#include "ui/model/BottomPanelEditors.h"
#include "ui/model/Main.h"
#include "ui/model/keys/ActiveValueKeys.h"
#include "ui/model/keys/ActiveViewKeys.h"
#include "ui/model/keys/FileKeys.h"
#include "ui/model/keys/KeyContext.h"
#include "ui/model/keys/KeyRegistry.h"
#include "ui/model/keys/StepRules.h"

namespace {

// The sweep type's number is used directly as the step kind, so the order of TSweepType has to
// agree with the kinds of KindStep: 0 linear, 1 logarithmic, 2 segment, 3 power. Reordering the
// enumeration would silently change how start, stop, center and span step.
int SweepKind(const TStimulusRange& range) { return static_cast<int>(range.SweepType); }

// The segment keys act on the active range and give the grid the keyboard back.
template <class Write>
void EditSegments(KeyContext& context, Write write) {
  WriteRange(context, write);
  // Focus moves after the write, whatever the write did, so cell editing can go on straight after
  // a key press.
  context.FocusEditorGrid(TBottomEditor::Segments);
}

// Save and load differ only in the dialog kind. Sharing filter, extension and folder means a saved
// table is looked for where it was put.
TFileKeyRequest SegmentFileRequest(TFileDialogKind kind) {
  TFileKeyRequest request = SaveOrOpenRequest(kind, SegmentFileFilter, "seg", GetSegmentFolder, PageId::bbSegmEdit);
  request.TableEditor = TBottomEditor::Segments;
  return request;
}

}  // namespace

// --- "Stimulus" ---------------------------------------------------------------------------------

double btStartGetValue(KeyContext& context, KeyId) {
  return ReadRange(context, [](const TScanRange& r) { return r.GetAxisStart(); });
}
void btStartSetValue(KeyContext& context, KeyId, double value) {
  // The value is in the unit that GetAxisUnitText names, the one the key displays.
  WriteRange(context, [value](TScanRange& r) { r.SetAxisStart(value); });
}
void btStartIncrement(KeyContext& context, KeyId, double& value, int rate) {
  const TScanRange* range = context.ActiveScanRange();
  // Without an active range the proposal stays as it was, because there is neither a sweep type to
  // choose the step nor a limit to hold it.
  if (!range) return;
  // The step follows the sweep type and is then held within the axis limits, which must not be
  // crossed since ClampedStep uses std::clamp. Start is not compared with stop here; this same
  // handler also steps stop and center, so a rule for one of them does not belong in it.
  value = ClampedStep(KindStep(value, rate, SweepKind(*range), false), range->GetAxisMinLimit(),
                      range->GetAxisMaxLimit());
}

double btStopGetValue(KeyContext& context, KeyId) {
  return ReadRange(context, [](const TScanRange& r) { return r.GetAxisStop(); });
}
void btStopSetValue(KeyContext& context, KeyId, double value) {
  WriteRange(context, [value](TScanRange& r) { r.SetAxisStop(value); });
}

double btCenterGetValue(KeyContext& context, KeyId) {
  return ReadRange(context, [](const TScanRange& r) { return r.GetAxisCenter(); });
}
void btCenterSetValue(KeyContext& context, KeyId, double value) {
  WriteRange(context, [value](TScanRange& r) { r.SetAxisCenter(value); });
}

double btSpanGetValue(KeyContext& context, KeyId) {
  return ReadRange(context, [](const TScanRange& r) { return r.GetAxisSpan(); });
}
void btSpanSetValue(KeyContext& context, KeyId, double value) {
  WriteRange(context, [value](TScanRange& r) { r.SetAxisSpan(value); });
}
void btSpanIncrement(KeyContext& context, KeyId, double& value, int rate) {
  const TScanRange* range = context.ActiveScanRange();
  if (!range) return;
  // The smallest step is doubled for the span: where the center stays put, a span change of 2
  // moves each edge by 1. The widest proposal is the distance between the axis limits, so limits
  // of 1 and 9 allow a span of 0 to 8.
  value = ClampedStep(KindStep(value, rate, SweepKind(*range), true), 0.0,
                      range->GetAxisMaxLimit() - range->GetAxisMinLimit());
}

double btPointsGetValue(KeyContext& context, KeyId) {
  // The editor starts from the stored Points, whereas the key's caption shows GetPointCount().
  // Check that function before replacing one with the other.
  return ReadRange(context, [](const TScanRange& r) { return static_cast<double>(r.Points); });
}
void btPointsSetValue(KeyContext& context, KeyId, double value) {
  // Fractions are dropped, so 201.9 sets 201, and a huge entry saturates at the limit of int
  // instead of overflowing the conversion.
  WriteRange(context, [value](TScanRange& r) { r.SetPoints(TruncatedValue(value)); });
}
void btPointsIncrement(KeyContext&, KeyId, double& value, int rate) {
  IncrementPointCount(value, rate);
  // With no device the upper bound equals the lower one, so every step proposes 2.
  const int most = Device ? Device->MaxPoints : 2;
  // The inner max keeps the bounds in order even if the device reports fewer than 2 points, as
  // std::clamp is undefined for crossed bounds. A value of 1.7 is first cut to 1 and then raised
  // to 2.
  value = std::clamp(TruncatedValue(value), 2, std::max(most, 2));
}

double btDelayGetValue(KeyContext& context, KeyId) {
  return ReadRange(context, [](const TScanRange& r) { return r.Delay; });
}
void btDelaySetValue(KeyContext& context, KeyId, double value) {
  WriteRange(context, [value](TScanRange& r) { r.SetDelay(value); });
}
// One step is 5 microseconds, and a page key with rate 10 moves 50. Stepping down from 0 proposes
// a negative delay; limiting it is left to SetDelay.
void btDelayIncrement(KeyContext&, KeyId, double& value, int rate) { value = RateStep(value, rate, 5e-6); }

// --- "Sweep Type" -------------------------------------------------------------------------------

void btSweepTypeClick(KeyContext& context, KeyId key) {
  const int position = context.PositionOn(PageId::bbSweepType, key);
  // A key that is not on the page has a negative position and must not reach the cast below; the
  // page then stays open.
  if (position < 0) return;
  // The position on the page becomes the sweep type, so the order of the keys there must match
  // TSweepType. RefreshStimulusKeys relies on the same match when it checks the current key.
  WriteRange(context, [position](TScanRange& r) { r.SetSweepType(static_cast<TSweepType>(position)); });
  context.Return(PageId::bbSweepType);
}

// --- "Power" ------------------------------------------------------------------------------------

double btPowerGetValue(KeyContext& context, KeyId) {
  return ReadRange(context, [](const TScanRange& r) { return r.FixedPower; });
}
void btPowerSetValue(KeyContext& context, KeyId, double value) {
  WriteRange(context, [value](TScanRange& r) { r.SetFixedPower(value); });
}
// One dBm for each step, ten for a page key, with no limit applied here.
void btPowerIncrement(KeyContext&, KeyId, double& value, int rate) { value = RateStep(value, rate); }

double btSlopeGetValue(KeyContext& context, KeyId) {
  return ReadRange(context, [](const TScanRange& r) { return r.PowerSlope; });
}
void btSlopeSetValue(KeyContext& context, KeyId, double value) {
  WriteRange(context, [value](TScanRange& r) { r.SetPowerSlope(value); });
}
// A single step is 0.1 dB/GHz, so rate 10 moves the slope by 1.
void btSlopeIncrement(KeyContext&, KeyId, double& value, int rate) { value = RateStep(value, rate, 0.1); }

void btSlopeEnableClick(KeyContext& context, KeyId) {
  // The new state is derived from the range's own flag and not from how the key looks, so a
  // caption not yet refreshed cannot invert the result.
  WriteRange(context, [](TScanRange& r) { r.SetPowerSlopeEnable(!r.PowerSlopeEnable); });
}

double btFixFreqGetValue(KeyContext& context, KeyId) {
  return ReadRange(context, [](const TScanRange& r) { return r.FixedFrequency; });
}
void btFixFreqSetValue(KeyContext& context, KeyId, double value) {
  WriteRange(context, [value](TScanRange& r) { r.SetFixedFrequency(value); });
}
void btFixFreqIncrement(KeyContext&, KeyId, double& value, int rate) {
  // The kind is fixed to linear instead of coming from SweepKind, because this value is a
  // frequency even while the axis sweeps power.
  value = KindStep(value, rate, static_cast<int>(TSweepType::Linear), false);
  // The instrument's own reach, not the calibration's: a CW tone above it cannot be made.
  if (Device) value = ClampedStep(value, Device->MinFrequency, Device->GetMaxFrequency());
}

// --- "Segment Table" ----------------------------------------------------------------------------

void bbSegmEditShow(KeyContext& context, PageId) { context.ShowBottomEditor(TBottomEditor::Segments); }
// Counterpart of the show handler; both must name the same editor, or the table would stay open
// after its page is left.
void bbSegmEditHide(KeyContext& context, PageId) { context.HideBottomEditor(TBottomEditor::Segments); }

void btSegmAddClick(KeyContext& context, KeyId) {
  const ISegmEdit* editor = context.Main.SegmEdit1;
  if (!editor) return;
  // The selected row is read before the table changes and captured by value, so the insertion
  // refers to the row selected when the key was pressed.
  const int after = editor->GetSelectedSegment();
  EditSegments(context, [after](TScanRange& r) { r.InsertSegment(after); });
}

void btSegmDeleteClick(KeyContext& context, KeyId) {
  const ISegmEdit* editor = context.Main.SegmEdit1;
  if (!editor) return;
  const int segment = editor->GetSelectedSegment();
  EditSegments(context, [segment](TScanRange& r) { r.DeleteSegment(segment); });
}

void btSegmModeClick(KeyContext& context, KeyId) {
  EditSegments(context, [](TScanRange& r) { r.SetSegmCenterPriority(!r.SegmCenterPriority); });
}
void btListIFBWClick(KeyContext& context, KeyId) {
  EditSegments(context, [](TScanRange& r) { r.SetListIFBW(!r.ListIFBW); });
}
void btListPowerClick(KeyContext& context, KeyId) {
  EditSegments(context, [](TScanRange& r) { r.SetListPower(!r.ListPower); });
}
void btListDelayClick(KeyContext& context, KeyId) {
  EditSegments(context, [](TScanRange& r) { r.SetListDelay(!r.ListDelay); });
}

void btSegmSaveClick(KeyContext& context, KeyId) {
  RunFileKey(context, SegmentFileRequest(TFileDialogKind::Save), [](KeyContext& c, const std::string& path) {
    // The range is looked up once the path is known, so no range pointer is held while the dialog
    // is open.
    if (const TScanRange* range = c.ActiveScanRange()) range->SaveSegmentTableToFile(path);
  });
}

void btSegmLoadClick(KeyContext& context, KeyId) {
  RunFileKey(context, SegmentFileRequest(TFileDialogKind::Open), [](KeyContext& c, const std::string& path) {
    if (TScanRange* range = c.ActiveScanRange()) range->LoadSegmentTableFromNamedFile(path);
  });
}

void btSegmDisplayClick(KeyContext& context, KeyId) {
  // The display order belongs to the view, not to the range, so this key bypasses EditSegments and
  // leaves the sweep untouched.
  if (TView* view = context.ActiveView()) view->SetShowSegmBaseOrder(!view->ShowSegmBaseOrder);
}

// --- What the keys show ---------------------------------------------------------------------

// The sweep range, type, points and power, and the segment table.
void RefreshStimulusKeys(const TKeyWriter& w, const TActiveObjects& a) {
  using namespace keytext;
  const TScanRange& r = a.R;
  w.Eng(KeyId::btDelay, r.Delay, Seconds());
  const std::string axisUnit = r.GetAxisUnitText();
  w.Eng(KeyId::btStart, r.GetAxisStart(), axisUnit);
  w.Eng(KeyId::btStop, r.GetAxisStop(), axisUnit);
  w.Eng(KeyId::btCenter, r.GetAxisCenter(), axisUnit);
  w.Eng(KeyId::btSpan, r.GetAxisSpan(), axisUnit);
  w.Keys.CheckAtIndex(PageId::bbSweepType, static_cast<int>(r.SweepType));
  // The power sweep can be chosen only when a device is present and reports power control.
  w.Enable(KeyId::btPow, Device && Device->HasPowerControl != 0);
  w.Integer(KeyId::btPoints, r.GetPointCount());
  w.General(KeyId::btPower, r.FixedPower, " " + Dbm());
  w.General(KeyId::btSlope, r.PowerSlope, " " + DbPerGHz());
  w.OnOff(KeyId::btSlopeEnable, r.PowerSlopeEnable);
  w.Eng(KeyId::btFixFreq, r.FixedFrequency, Hz());

  w.Sub(KeyId::btSegmMode,
        r.SegmCenterPriority ? LangText("Center/Span", "Центр/Полоса") : LangText("Start/Stop", "Старт/Стоп"));
  w.Check(KeyId::btListIFBW, r.ListIFBW);
  w.Check(KeyId::btListPower, r.ListPower);
  w.Check(KeyId::btListDelay, r.ListDelay);
  // The comparison is strict so that room for at least one more point remains: with a maximum of
  // 1001, a table of 1001 points turns the key off.
  w.Enable(KeyId::btSegmAdd, Device && r.GetTotalSegmentPoints() < Device->MaxPoints);
  // Turned off at one remaining segment, so this key is not offered for emptying the table.
  w.Enable(KeyId::btSegmDelete, r.GetSegmentCount() >= 2);
  w.Sub(KeyId::btSegmDisplay, a.V.ShowSegmBaseOrder != 0 ? LangText("Base Order", "Порядок номер.")
                                                          : LangText("Freq Order", "Порядок частот"));
}

// --- Registration -------------------------------------------------------------------------------

void RegisterStimulusKeys(TKeyBindings& bindings) {
  // The frequency keys step late and show big; "Points" is a bare count.
  TValueBinding axis{nullptr, nullptr, btStartIncrement, true, true, true};
  // One binding is reused for start, stop and center, which therefore share the step and the
  // flags. Replace both Get and Set before each BindValue, or a key would read one quantity and
  // write another.
  axis.Get = btStartGetValue;
  axis.Set = btStartSetValue;
  bindings.BindValue(KeyId::btStart, axis);
  axis.Get = btStopGetValue;
  axis.Set = btStopSetValue;
  bindings.BindValue(KeyId::btStop, axis);
  axis.Get = btCenterGetValue;
  axis.Set = btCenterSetValue;
  bindings.BindValue(KeyId::btCenter, axis);
  bindings.BindValue(KeyId::btSpan, {btSpanGetValue, btSpanSetValue, btSpanIncrement, true, true, true});
  bindings.BindValue(KeyId::btPoints, {btPointsGetValue, btPointsSetValue, btPointsIncrement, false, true, true});
  bindings.BindValue(KeyId::btDelay, {btDelayGetValue, btDelaySetValue, btDelayIncrement, true, true, false});

  // One handler serves the four keys and tells them apart by position. btPow here selects the
  // power sweep; the power value itself is btPower below.
  for (KeyId key : {KeyId::btLin, KeyId::btLog, KeyId::btSegm, KeyId::btPow}) bindings.BindClick(key, btSweepTypeClick);

  bindings.BindValue(KeyId::btPower, {btPowerGetValue, btPowerSetValue, btPowerIncrement});
  bindings.BindValue(KeyId::btSlope, {btSlopeGetValue, btSlopeSetValue, btSlopeIncrement});
  bindings.BindClick(KeyId::btSlopeEnable, btSlopeEnableClick);
  bindings.BindValue(KeyId::btFixFreq, {btFixFreqGetValue, btFixFreqSetValue, btFixFreqIncrement, true, true, true});

  bindings.BindShow(PageId::bbSegmEdit, bbSegmEditShow);
  bindings.BindHide(PageId::bbSegmEdit, bbSegmEditHide);
  bindings.BindClick(KeyId::btSegmAdd, btSegmAddClick);
  bindings.BindClick(KeyId::btSegmDelete, btSegmDeleteClick);
  bindings.BindClick(KeyId::btSegmMode, btSegmModeClick);
  bindings.BindClick(KeyId::btListIFBW, btListIFBWClick);
  bindings.BindClick(KeyId::btListPower, btListPowerClick);
  bindings.BindClick(KeyId::btListDelay, btListDelayClick);
  bindings.BindClick(KeyId::btSegmSave, btSegmSaveClick);
  bindings.BindClick(KeyId::btSegmLoad, btSegmLoadClick);
  bindings.BindClick(KeyId::btSegmDisplay, btSegmDisplayClick);
}
