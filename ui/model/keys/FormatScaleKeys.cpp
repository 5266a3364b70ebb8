/*
 * Applies the format and scale keys to the active trace, and the divisions key to the active view.
 * Each handler looks its object up anew when called, so it follows a change of the active trace;
 * when there is none, getters answer 0 and the other handlers do nothing. Step handlers change the
 * proposed number in place, and the matching setter hands it to the model. RegisterFormatScaleKeys
 * binds one click handler to the format keys of three pages, which tells them apart by tag, and
 * RefreshFormatScaleKeys uses the same tags to mark the current format.
 */
#include "ui/model/keys/FormatScaleKeys.h"

#include "display/model/View.h"
#include "traces/Format.h"
#include "traces/Trace.h"
#include "traces/TraceTypes.h"
#include "ui/model/keys/ActiveViewKeys.h"
#include "ui/model/keys/KeyContext.h"
#include "ui/model/keys/StepRules.h"

namespace {

// Smith and polar formats have pages of their own, so a format key can come from any of these
// three.
bool IsFormatPage(PageId page) { return page == PageId::bbFormat || page == PageId::bbSmith || page == PageId::bbPolar; }

}  // namespace

void btLogMagClick(KeyContext& context, KeyId key) {
  // The index is tested first, because the page lookup needs a key inside the catalogue. The page
  // test then matters because tags of keys on other pages may be valid format numbers with another
  // meaning.
  if (Index(key) < 0 || Index(key) >= KeyCount || !IsFormatPage(KeyContext::PageOf(key))) return;
  const int tag = context.TagOf(key);
  // The tag is cast to TFormatType below, so it must lie from 0 to FormatCount - 1; the cast
  // itself checks nothing.
  if (tag < 0 || tag >= FormatCount) return;
  TTrace* trace = context.ActiveTrace();
  if (!trace) return;
  trace->SetFormatType(static_cast<TFormatType>(tag));
  // Reached after the format has been set. With no active trace the handler has already returned
  // and the page stays open.
  context.Return(PageId::bbFormat);
}

// --- Scale ---------------------------------------------------------------------------------

double btGetScaleDiv(KeyContext& context, KeyId) {
  const TTrace* trace = context.ActiveTrace();
  // Scale, reference value and reference position are read from the trace's current format,
  // whereas delay and phase offset below are members of the trace itself.
  return trace ? trace->GetCurrentFormat().ScaleDiv : 0;
}

void btSetScaleDiv(KeyContext& context, KeyId, double value) {
  if (TTrace* trace = context.ActiveTrace()) trace->SetScaleDiv(value);
}

void btScaleDivIncrement(KeyContext&, KeyId, double& value, int rate) { value = SeriesStep(value, rate, 2); }

double btRefValueGetValue(KeyContext& context, KeyId) {
  const TTrace* trace = context.ActiveTrace();
  return trace ? trace->GetCurrentFormat().ReferenceValue : 0;
}

void btRefValueSetValue(KeyContext& context, KeyId, double value) {
  if (TTrace* trace = context.ActiveTrace()) trace->SetRefValue(value);
}

void btRefValueIncrement(KeyContext& context, KeyId, double& value, int rate) {
  const TTrace* trace = context.ActiveTrace();
  // The step is based on the scale per division, so it grows and shrinks with the scale on screen.
  // That needs the active trace; without one the proposed value is left unchanged.
  if (trace) value = DivisionStep(value, trace->GetCurrentFormat().ScaleDiv, rate);
}

double btRefPositionGetValue(KeyContext& context, KeyId) {
  const TTrace* trace = context.ActiveTrace();
  return trace ? trace->GetCurrentFormat().ReferencePosition : 0;
}

void btRefPositionSetValue(KeyContext& context, KeyId, double value) {
  // Editors deliver a double, while the position is a whole number, hence the conversion before
  // the setter.
  if (TTrace* trace = context.ActiveTrace()) trace->SetRefPosition(TruncatedValue(value));
}

void btRefPositionIncrement(KeyContext&, KeyId, double& value, int rate) { value = RateStep(value, rate); }

double btGetDivisions(KeyContext& context, KeyId) {
  // Divisions belong to the view and not to a trace, so this group asks for the active view and a
  // change concerns the whole window.
  const TView* view = context.ActiveView();
  return view ? view->Divisions : 0;
}

void btSetDivisions(KeyContext& context, KeyId, double value) {
  if (TView* view = context.ActiveView()) view->SetDivisions(TruncatedValue(value));
}

void btDivisionsIncrement(KeyContext&, KeyId, double& value, int rate) { value = RateStep(value, rate, 2); }

void btAutoScaleClick(KeyContext& context, KeyId) {
  if (TTrace* trace = context.ActiveTrace()) trace->AutoScale();
}

void btAutoRefClick(KeyContext& context, KeyId) {
  if (TTrace* trace = context.ActiveTrace()) trace->AutoReference();
}

double btEDelayGetValue(KeyContext& context, KeyId) {
  const TTrace* trace = context.ActiveTrace();
  return trace ? trace->ElectricalDelay : 0;
}

void btEDelaySetValue(KeyContext& context, KeyId, double value) {
  if (TTrace* trace = context.ActiveTrace()) trace->SetElectricalDelay(value);
}

// Kind 4 is the number FixtureKeys.cpp uses for times. KindStep is given no limits here, unlike
// the port extension's step.
void btEDelayIncrement(KeyContext&, KeyId, double& value, int rate) { value = KindStep(value, rate, 4, false); }

double btPhaseOffsetGetValue(KeyContext& context, KeyId) {
  const TTrace* trace = context.ActiveTrace();
  return trace ? trace->PhaseOffset : 0;
}

void btPhaseOffsetSetValue(KeyContext& context, KeyId, double value) {
  if (TTrace* trace = context.ActiveTrace()) trace->SetPhaseOffset(value);
}

void btPhaseOffsetIncrement(KeyContext&, KeyId, double& value, int rate) { value = RateStep(value, rate); }

void RegisterFormatScaleKeys(TKeyBindings& bindings) {
  // Walks the pages instead of naming keys, so a format key added to one of them is bound without
  // a change here. A page with First 40 and Count 3 would give keys 40, 41 and 42.
  for (PageId page : {PageId::bbFormat, PageId::bbSmith, PageId::bbPolar}) {
    const TKeyRange keys = KeysOf(page);
    for (int k = keys.First; k < keys.First + keys.Count; ++k) {
      const KeyId key = static_cast<KeyId>(k);
      // "Smith" and "Polar" only open their pages.
      if (KeyInfo(key).Link == NoPage) bindings.BindClick(key, btLogMagClick);
    }
  }
  // The braces fill getter, setter and step in that order; the editor flags of TValueBinding keep
  // their defaults.
  bindings.BindValue(KeyId::btScaleDiv, {btGetScaleDiv, btSetScaleDiv, btScaleDivIncrement});
  bindings.BindValue(KeyId::btRefValue, {btRefValueGetValue, btRefValueSetValue, btRefValueIncrement});
  bindings.BindValue(KeyId::btRefPosition, {btRefPositionGetValue, btRefPositionSetValue, btRefPositionIncrement});
  bindings.BindValue(KeyId::btDivisions, {btGetDivisions, btSetDivisions, btDivisionsIncrement});
  bindings.BindClick(KeyId::btAutoScale, btAutoScaleClick);
  bindings.BindClick(KeyId::btAutoRef, btAutoRefClick);
  bindings.BindValue(KeyId::btEDelay, {btEDelayGetValue, btEDelaySetValue, btEDelayIncrement});
  bindings.BindValue(KeyId::btPhaseOffset, {btPhaseOffsetGetValue, btPhaseOffsetSetValue, btPhaseOffsetIncrement});
}

// --- What the keys show ---------------------------------------------------------------------

// The format of the active trace and its scale.
void RefreshFormatScaleKeys(const TKeyWriter& w, const TActiveObjects& a) {
  using namespace keytext;
  ISoftKeys& keys = w.Keys;
  const TFormat& format = a.T.GetCurrentFormat();
  const int formatType = static_cast<int>(a.T.FormatType);
  const TChartKind chart = a.T.GetChartKind();
  // The chart kind picks the page whose keys carry this format. CheckByTag finds the key by the
  // format number, so the tags in the catalogue and the values of TFormatType must stay in step,
  // as btLogMagClick also requires.
  switch (chart) {
    case TChartKind::Rectangular:
      keys.CheckByTag(PageId::bbFormat, formatType);
      break;
    case TChartKind::Smith:
      keys.CheckByTag(PageId::bbSmith, formatType);
      break;
    case TChartKind::Polar:
      keys.CheckByTag(PageId::bbPolar, formatType);
      break;
  }
  // On Smith and polar charts the divisions, reference position, reference value and automatic
  // reference are disabled. The scale, delay and phase offset keys are not touched by this test.
  // Values are still written to disabled keys, so they are current when a rectangular format
  // returns.
  const bool rectangular = chart == TChartKind::Rectangular;
  w.Integer(KeyId::btDivisions, a.V.Divisions);
  w.Enable(KeyId::btDivisions, rectangular);
  // The unit text is asked of the trace, as it depends on what the trace shows; delay and phase
  // offset have fixed units.
  w.Eng(KeyId::btScaleDiv, format.ScaleDiv, a.T.GetScaleUnitText());
  w.Integer(KeyId::btRefPosition, format.ReferencePosition);
  w.Enable(KeyId::btRefPosition, rectangular);
  w.Enable(KeyId::btAutoRef, rectangular);
  w.Eng(KeyId::btRefValue, format.ReferenceValue, a.T.GetRefValueUnitText());
  w.Enable(KeyId::btRefValue, rectangular);
  w.Eng(KeyId::btEDelay, a.T.ElectricalDelay, Seconds());
  w.Eng(KeyId::btPhaseOffset, a.T.PhaseOffset, Degree);
}
