/*
 * Runs the limit and ripple-limit keys against the active trace. Each handler looks up the trace's
 * table afresh when pressed and does nothing to it when there is none. Add and Delete take their
 * row from the bottom-panel editor's cursor, change the table, then hand the keyboard back to the
 * grid. State flows the other way in RefreshLimitKeys, which writes the model's values, marks and
 * enabled states onto the keys. RegisterLimitKeys ties the handlers to key and page ids, and
 * several ids share one handler.
 */
#include "ui/model/keys/LimitKeys.h"

#include <algorithm>
#include <string>

#include "core/NumberText.h"
#include "core/Types.h"
#include "display/model/View.h"
#include "engine/ranges/ScanRange.h"
#include "traces/LimitLine.h"
#include "traces/Marker.h"
#include "traces/RippleLimit.h"
#include "traces/Trace.h"
#include "traces/View.h"
#include "ui/model/BottomPanelEditors.h"
#include "ui/model/Main.h"
#include "ui/model/keys/ActiveViewKeys.h"
#include "ui/model/keys/FileKeyTable.h"
#include "ui/model/keys/KeyContext.h"
#include "ui/model/keys/KeyRegistry.h"
#include "ui/model/keys/StepRules.h"
#include "ui/model/softkeys/KeyWriter.h"

namespace {

// The trace keeps ownership of the line; the pointer is for use within the current call and should
// not be stored.
TLimitLine* ActiveLimitLine(KeyContext& context) {
  TTrace* trace = context.ActiveTrace();
  return trace ? trace->LimitLine.get() : nullptr;
}

TRippleLimit* ActiveRippleLimit(KeyContext& context) {
  TTrace* trace = context.ActiveTrace();
  return trace ? trace->RippleLimit.get() : nullptr;
}

// The segment or band under the editor's cursor; -1 without the editor.
int LimitRow(KeyContext& context) { return context.Main.LimitEdit1 ? context.Main.LimitEdit1->GetSelectedRow() : -1; }
int RippleRow(KeyContext& context) {
  return context.Main.RippleLimitEdit1 ? context.Main.RippleLimitEdit1->GetSelectedRow() : -1;
}

// The tables keep the rows that exist: a cursor past them (the grid's empty last row)
// edits nothing.
template <class Table, class Edit>
void EditTableAt(Table* table, int row, Edit edit) {
  // The row equal to Count() is let through as well: with three rows, 0 to 3 pass and 4 does not.
  // In an empty table row 0 passes, so Add can still act there. The -1 of a missing editor is
  // turned away.
  if (table && row >= 0 && row <= table->Count()) edit(*table, row);
}
// Deleting takes only a row of the table, never the grid's empty last row.
template <class Table, class Edit>
void EditTableRow(Table* table, int row, Edit edit) {
  // The null test must stay first, since Count() is called on the table in the same condition.
  if (table && IsTableRow(row, table->Count())) edit(*table, row);
}

}  // namespace

// --- "Limit Test" -------------------------------------------------------------------------------

void btLimitTestOnClick(KeyContext& context, KeyId) {
  // The new state is the opposite of the trace's own flag, not of what the key shows, so a key not
  // yet refreshed cannot reverse the meaning of a press.
  if (TTrace* trace = context.ActiveTrace()) trace->SetLimitTest(!trace->LimitTest);
}

void btShowLimitClick(KeyContext& context, KeyId) {
  if (TLimitLine* line = ActiveLimitLine(context)) line->SetShowLimit(!line->GetShowLimit());
}

void btFailSignOnClick(KeyContext& context, KeyId) {
  // The flag belongs to the channel window, so this works without an active trace.
  if (TView* view = context.ActiveView()) view->SetShowFailSign(!view->ShowFailSign);
}

void btLimitDeleteClick(KeyContext& context, KeyId) {
  EditTableRow(ActiveLimitLine(context), LimitRow(context), [](TLimitLine& line, int row) { line.DeleteSegment(row); });
  // The focus returns to the grid even when no row was deleted, so the operator can go on editing
  // without reaching for the table.
  context.FocusEditorGrid(TBottomEditor::Limits);
}

void btLimitAddClick(KeyContext& context, KeyId) {
  EditTableAt(ActiveLimitLine(context), LimitRow(context), [](TLimitLine& line, int row) { line.InsertSegment(row); });
  context.FocusEditorGrid(TBottomEditor::Limits);
}

// Leaves the confirmation page for the edit page whether or not there was a line to clear.
void btLimitClearOKClick(KeyContext& context, KeyId) {
  if (TLimitLine* line = ActiveLimitLine(context)) line->Clear();
  context.SetTopmost(PageId::bbLimitEdit);
}

void btLimitClearCancelClick(KeyContext& context, KeyId) { context.SetTopmost(PageId::bbLimitEdit); }

void btLimitSaveClick(KeyContext& context, KeyId) {
  // The lambda captures nothing and finds the line from the context it is given, so the file is
  // written from the trace active when the path arrives, not from a pointer taken before the
  // dialog.
  RunFileKeyRow(context, TFileKeyRow::LimitSave, [](KeyContext& c, const std::string& path) {
    if (TLimitLine* line = ActiveLimitLine(c)) line->SaveToFile(path);
  });
}

void btLimitLoadClick(KeyContext& context, KeyId) {
  // As with saving, the line is looked up once the path is known; without a line the chosen file
  // is not read.
  RunFileKeyRow(context, TFileKeyRow::LimitLoad, [](KeyContext& c, const std::string& path) {
    if (TLimitLine* line = ActiveLimitLine(c)) line->LoadFromNamedFile(path);
  });
}

double btLimitStimulusOfsGetValue(KeyContext& context, KeyId) {
  const TLimitLine* line = ActiveLimitLine(context);
  return line ? line->GetStimulusOffset() : 0.0;
}
void btLimitStimulusOfsSetValue(KeyContext& context, KeyId, double value) {
  if (TLimitLine* line = ActiveLimitLine(context)) line->SetStimulusOffset(value);
}
// The value is stepped in place and nothing is written to the limit line here. Without a trace or
// range it stays as it was.
void btLimitStimulusOfsIncrement(KeyContext& context, KeyId, double& value, int rate) {
  const TTrace* trace = context.ActiveTrace();
  const TScanRange* range = context.ActiveScanRange();
  if (!trace || !range) return;
  const double most = trace->GetAxisMaxLimit();
  // The step size follows the range's sweep type. The bounds are symmetric because the offset can
  // shift the line either way: an axis limit of 1000 allows -1000 to 1000.
  value = ClampedKindStep(value, rate, static_cast<int>(range->SweepType), -most, most);
}

double btLimitResponseOfsGetValue(KeyContext& context, KeyId) {
  const TLimitLine* line = ActiveLimitLine(context);
  return line ? line->GetResponseOffset() : 0.0;
}
void btLimitResponseOfsSetValue(KeyContext& context, KeyId, double value) {
  if (TLimitLine* line = ActiveLimitLine(context)) line->SetResponseOffset(value);
}
void btLimitResponseOfsIncrement(KeyContext& context, KeyId, double& value, int rate) {
  // The trace chooses the step, as the offset is in the units of its response; without a trace the
  // value is unchanged.
  if (const TTrace* trace = context.ActiveTrace()) trace->StepValue(value, rate);
}

// Passes the press on so that the key and the remote command share one implementation. The sender
// is not used there, hence the null.
void btLimitMarkerOfsClick(KeyContext& context, KeyId) { context.Main.btLimitMarkerOfsClick(nullptr); }

// The main window's own, as the remote command runs it too.
void TMain::btLimitMarkerOfsClick(TObject* /*Sender*/) {
  TTrace* trace = ActiveTrace();
  // The empty list has to be ruled out here: the clamp below needs an upper bound of at least 0,
  // and there would be no marker to read.
  if (!trace || !trace->Markers || trace->Markers->Count() == 0) return;
  const TMarkers& markers = *trace->Markers;
  // An active index outside the list is pulled to the nearest marker: with three markers, -1 gives
  // marker 0 and 7 gives marker 2.
  const TMarker& marker = *markers.Marker(std::clamp(markers.ActiveMarkerIndex, 0, markers.Count() - 1));
  // A marker that is switched off leaves the present offset alone.
  if (!marker.Enabled) return;
  const TMarkerPropertiesBase* properties = MarkerProperties.get();
  // The offset is rounded to the response precision set in the marker properties; the default
  // precision serves while there are no properties.
  const int digits = properties ? properties->ResponsePrecision : TMarkerPropertiesBase::DefaultResponsePrecision;
  trace->LimitLine->SetResponseOffset(RoundToDigits(digits, marker.GetY().Re));
}

void bbLimitEditShow(KeyContext& context, PageId) { context.ShowBottomEditor(TBottomEditor::Limits); }
void bbLimitEditHide(KeyContext& context, PageId) { context.HideBottomEditor(TBottomEditor::Limits); }

// --- "Ripple Limit" -----------------------------------------------------------------------------

void btRippleTestClick(KeyContext& context, KeyId) {
  if (TTrace* trace = context.ActiveTrace()) trace->SetRippleLimitTest(!trace->RippleLimitTest);
}

void btShowRippleLimitClick(KeyContext& context, KeyId) {
  if (TRippleLimit* ripple = ActiveRippleLimit(context)) ripple->SetShowLimit(!ripple->GetShowLimit());
}

// One handler serves all three readout keys and tells them apart by their position on the page.
void btShowRippleValueOFFClick(KeyContext& context, KeyId key) {
  const int position = context.PositionOn(PageId::bbShowRippleValue, key);
  // The position is used as the enumeration value, so the keys must stand on the page in the order
  // of TRippleValueDisplay. The range test keeps the cast below to declared values, up to Mar as
  // the last; a key from another page gives -1 and changes neither the readout nor the page.
  if (position < 0 || position > static_cast<int>(TRippleValueDisplay::Mar)) return;
  if (TRippleLimit* ripple = ActiveRippleLimit(context)) {
    ripple->SetShowValue(static_cast<TRippleValueDisplay>(position));
  }
  context.SetTopmost(PageId::bbRippleLimitTest);
}

double btShowRippleBandGetValue(KeyContext& context, KeyId) {
  const TRippleLimit* ripple = ActiveRippleLimit(context);
  // The band is stored from 0 and shown from 1, so stored band 0 reads 1. Without a ripple limit
  // the value is 0, which is no band's number.
  return ripple ? ripple->GetShowBand() + 1.0 : 0.0;
}
// A typed value of any size: truncated saturating, then the setter's 0..11.
void btShowRippleBandSetValue(KeyContext& context, KeyId, double value) {
  // Undoes the getter's shift: a typed 3 stores band 2, and 3.7 becomes 2.7 and is cut to 2 as
  // well. The 1 is taken off while the value is still a double, so the saturating cast sees the
  // full number.
  if (TRippleLimit* ripple = ActiveRippleLimit(context)) ripple->SetShowBand(SaturatingCast<int>(value - 1));
}
// The step itself has no bounds; the band's range is applied when the value goes through
// btShowRippleBandSetValue.
void btShowRippleBandIncrement(KeyContext&, KeyId, double& value, int rate) { value = RateStep(value, rate); }

void btRippleLimitDeleteClick(KeyContext& context, KeyId) {
  // The row comes from the ripple editor's own cursor, which is separate from the limit editor's.
  EditTableRow(ActiveRippleLimit(context), RippleRow(context),
               [](TRippleLimit& ripple, int row) { ripple.DeleteBand(row); });
  context.FocusEditorGrid(TBottomEditor::RippleLimits);
}

void btRippleLimitAddClick(KeyContext& context, KeyId) {
  EditTableAt(ActiveRippleLimit(context), RippleRow(context),
              [](TRippleLimit& ripple, int row) { ripple.InsertBand(row); });
  context.FocusEditorGrid(TBottomEditor::RippleLimits);
}

void btRippleLimitClearOKClick(KeyContext& context, KeyId) {
  // Empties the whole table at once; the confirmation page in front of this key is the only
  // question asked.
  if (TRippleLimit* ripple = ActiveRippleLimit(context)) ripple->Clear();
  context.SetTopmost(PageId::bbRippleLimitEdit);
}

void btRippleLimitClearCancelClick(KeyContext& context, KeyId) { context.SetTopmost(PageId::bbRippleLimitEdit); }

void btRippleLimitSaveClick(KeyContext& context, KeyId) {
  RunFileKeyRow(context, TFileKeyRow::RippleLimitSave, [](KeyContext& c, const std::string& path) {
    if (TRippleLimit* ripple = ActiveRippleLimit(c)) ripple->SaveToFile(path);
  });
}

void btRippleLimitLoadClick(KeyContext& context, KeyId) {
  // The ripple limit is fetched inside the callback for the same reason as in the limit line's
  // file keys.
  RunFileKeyRow(context, TFileKeyRow::RippleLimitLoad, [](KeyContext& c, const std::string& path) {
    if (TRippleLimit* ripple = ActiveRippleLimit(c)) ripple->LoadFromNamedFile(path);
  });
}

void bbRippleLimitEditShow(KeyContext& context, PageId) { context.ShowBottomEditor(TBottomEditor::RippleLimits); }
void bbRippleLimitEditHide(KeyContext& context, PageId) { context.HideBottomEditor(TBottomEditor::RippleLimits); }

// --- What the keys show ---------------------------------------------------------------------

// The limit and ripple tests of the active trace and their tables.
void RefreshLimitKeys(const TKeyWriter& w, const TActiveObjects& a) {
  using namespace keytext;
  ISoftKeys& keys = w.Keys;
  w.OnOff(KeyId::btLimitTestOn, a.T.LimitTest);
  // Copies what the line above has just written, so the two calls must keep this order or the
  // parent key would show the previous state.
  w.Copy(KeyId::btLimitTest, KeyId::btLimitTestOn);
  const TLimitLine* limit = a.T.LimitLine.get();
  // A missing line counts as an empty table, which leaves Clear disabled and gives Delete no valid
  // row.
  const int segments = limit ? limit->Count() : 0;
  w.OnOff(KeyId::btShowLimit, limit && limit->GetShowLimit());
  const int limitRow = a.LimitEdit ? a.LimitEdit->GetSelectedRow() : -1;
  // The same IsTableRow test guards the delete handler, so the key is enabled just when a press
  // would delete something.
  w.Enable(KeyId::btLimitDelete, IsTableRow(limitRow, segments));
  w.Enable(KeyId::btLimitClear, segments > 0);
  w.OnOff(KeyId::btFailSignOn, a.V.ShowFailSign);
  // Both keys show the window's single flag, so they have to be written together to agree.
  w.OnOff(KeyId::btRippleFailSign, a.V.ShowFailSign);
  const bool notTime = a.T.AxisKind != AxisKind::Time;
  w.Eng(KeyId::btLimitStimulusOfs, limit ? limit->GetStimulusOffset() : 0.0, a.T.GetAxisUnitText());
  keys.SetBigValue(KeyId::btLimitStimulusOfs, notTime);
  w.Eng(KeyId::btLimitResponseOfs, limit ? limit->GetResponseOffset() : 0.0, a.T.GetValueUnitText());

  w.OnOff(KeyId::btRippleTest, a.T.RippleLimitTest);
  w.Copy(KeyId::btRippleLimitLink, KeyId::btRippleTest);
  const TRippleLimit* ripple = a.T.RippleLimit.get();
  const int bands = ripple ? ripple->Count() : 0;
  w.OnOff(KeyId::btShowRippleLimit, ripple && ripple->GetShowLimit());
  // The mark is set by the enumeration value, the inverse of the position-to-value cast in
  // btShowRippleValueOFFClick. Without a ripple limit the marks stay as they were.
  if (ripple) keys.CheckAtIndex(PageId::bbShowRippleValue, static_cast<int>(ripple->GetShowValue()));
  // Shown from 1 as in the getter: stored band 4 appears as 5.
  w.Integer(KeyId::btShowRippleBand, (ripple ? ripple->GetShowBand() : 0) + 1.0);
  const int rippleRow = a.RippleEdit ? a.RippleEdit->GetSelectedRow() : -1;
  w.Enable(KeyId::btRippleLimitDelete, IsTableRow(rippleRow, bands));
  w.Enable(KeyId::btRippleLimitClear, bands > 0);
}

// --- Registration -------------------------------------------------------------------------------

void RegisterLimitKeys(TKeyBindings& bindings) {
  bindings.BindClick(KeyId::btLimitTestOn, btLimitTestOnClick);
  bindings.BindClick(KeyId::btShowLimit, btShowLimitClick);
  bindings.BindClick(KeyId::btFailSignOn, btFailSignOnClick);
  // Shares the limit page's handler, because both keys switch the same flag.
  bindings.BindClick(KeyId::btRippleFailSign, btFailSignOnClick);
  bindings.BindClick(KeyId::btLimitDelete, btLimitDeleteClick);
  bindings.BindClick(KeyId::btLimitAdd, btLimitAddClick);
  bindings.BindClick(KeyId::btLimitClearOK, btLimitClearOKClick);
  bindings.BindClick(KeyId::btLimitClearCancel, btLimitClearCancelClick);
  bindings.BindClick(KeyId::btLimitSave, btLimitSaveClick);
  bindings.BindClick(KeyId::btLimitLoad, btLimitLoadClick);
  bindings.BindValue(KeyId::btLimitStimulusOfs,
                     {btLimitStimulusOfsGetValue, btLimitStimulusOfsSetValue, btLimitStimulusOfsIncrement});
  bindings.BindValue(KeyId::btLimitResponseOfs,
                     {btLimitResponseOfsGetValue, btLimitResponseOfsSetValue, btLimitResponseOfsIncrement});
  bindings.BindClick(KeyId::btLimitMarkerOfs, btLimitMarkerOfsClick);
  // The clear page gets the same show and hide handlers as the edit page, so the table stays in
  // view while the operator decides about clearing it.
  for (PageId page : {PageId::bbLimitEdit, PageId::bbLimitClear}) {
    bindings.BindShow(page, bbLimitEditShow);
    bindings.BindHide(page, bbLimitEditHide);
  }

  bindings.BindClick(KeyId::btRippleTest, btRippleTestClick);
  bindings.BindClick(KeyId::btShowRippleLimit, btShowRippleLimitClick);
  // The shared handler reads the key id it receives, so these bindings need no data of their own.
  for (KeyId key : {KeyId::btShowRippleValueOFF, KeyId::btShowRippleValueABS, KeyId::btShowRippleValueMAR}) {
    bindings.BindClick(key, btShowRippleValueOFFClick);
  }
  bindings.BindValue(KeyId::btShowRippleBand,
                     {btShowRippleBandGetValue, btShowRippleBandSetValue, btShowRippleBandIncrement, false});
  bindings.BindClick(KeyId::btRippleLimitDelete, btRippleLimitDeleteClick);
  bindings.BindClick(KeyId::btRippleLimitAdd, btRippleLimitAddClick);
  bindings.BindClick(KeyId::btRippleLimitClearOK, btRippleLimitClearOKClick);
  bindings.BindClick(KeyId::btRippleLimitClearCancel, btRippleLimitClearCancelClick);
  bindings.BindClick(KeyId::btRippleLimitSave, btRippleLimitSaveClick);
  bindings.BindClick(KeyId::btRippleLimitLoad, btRippleLimitLoadClick);
  // The ripple pages follow the same pattern with their own editor.
  for (PageId page : {PageId::bbRippleLimitEdit, PageId::bbRippleLimitClear}) {
    bindings.BindShow(page, bbRippleLimitEditShow);
    bindings.BindHide(page, bbRippleLimitEditHide);
  }
}
