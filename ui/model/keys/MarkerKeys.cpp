/*
 * Connects the marker soft keys to the marker model in both directions. RegisterMarkerKeys binds
 * click handlers and get/set/increment triples to key ids. When a key is used, its handler looks
 * up the active trace, marker or channel through KeyContext and changes it through its setters,
 * keeping no state between presses. RefreshMarkerKeys goes the other way, writing model state into
 * key captions, check marks and enabled flags. Both directions lean on shared numbering: key tags
 * are marker indices, and enum values match positions in tables or on pages. Handlers that need
 * the marker editor queue it, because it can open only after a repaint.
 */
#include "ui/model/keys/MarkerKeys.h"

#include <cmath>

#include "core/Lang.h"
#include "core/Types.h"
#include "display/model/MarkerProperties.h"
#include "display/model/SubView.h"
#include "display/model/View.h"
#include "platform/base/EventLoop.h"
#include "traces/Channel.h"
#include "traces/Marker.h"
#include "traces/Trace.h"
#include "ui/model/Main.h"
#include "ui/model/keys/ActiveViewKeys.h"
#include "ui/model/keys/KeyContext.h"
#include "ui/model/keys/KeyRegistry.h"
#include "ui/model/keys/StepRules.h"

// Moves a value one step along a grid whose pitch is a tenth of a division times the rate, landing
// on a multiple of the pitch rather than at value + step. With 10 per division and rate 1 the step
// is 1, so 3.4 becomes floor(4.4 + 0.5) = 4 and 3.6 becomes 5. With rate -1 the step is -1, and
// 3.4 gives floor(-2.4 + 0.5) = -2, times -1, which is 2.
double TargetValueStep(double value, double scalePerDivision, int rate) {
  const double step = scalePerDivision * rate * 0.1;
  // A zero rate or scale would divide by zero below, and a NaN or infinite scale would spread into
  // the value, so in those cases it comes back unchanged.
  if (step == 0 || !std::isfinite(step)) return value;
  const double next = step * std::floor((value + step) / step + 0.5);
  // A very small step can make the quotient overflow to infinity even though the step itself is
  // finite; the old value is kept then.
  return std::isfinite(next) ? next : value;
}

// The size of the rate is ignored: 5 moves by one digit just as 1 does. A rate of 0 counts as
// down.
double DigitsStep(double value, int rate) { return rate > 0 ? value + 1 : value - 1; }

// Turns a stored fraction into whole percent, halves rounded away from zero: 0.25 reads as 25 and
// 0.334 as 33. The position setters undo the scaling with a factor of 0.01, but not the rounding.
double ReadoutPercent(double position) { return std::round(position * 100); }

// Asks for the active marker's editor without opening it now. The request passes through two
// delays: the event loop runs afterPaint, which then registers open to run after the panel's
// paint. The view is looked up afresh at both stages, so the editor follows whichever view and
// panel are active by then, and the request lapses silently if there is none. Callers must make
// the wanted marker active first, because no index is carried along.
void OpenMarkerEditorLater(TMain& main) {
  // The lambdas outlive this call, so they capture a plain pointer to the model by value and not
  // the reference parameter. The TMain object must still exist when the queued work runs.
  TMain* model = &main;
  const auto activeView = [model]() -> TView* {
    // Tested before any other member is read, since a queued callback may run after shutdown has
    // finished.
    if (model->ShutdownDone()) return nullptr;
    // The index is read once into a local, so the value that passed the range check is the one
    // used to subscript Views.
    const int index = model->ActiveViewIndex;
    if (index < 0 || index >= TMain::ViewCount) return nullptr;
    TView* view = model->Views[static_cast<std::size_t>(index)];
    // The view slot may be empty and its panel index may be out of range; both count as having no
    // active view. This lets afterPaint pass ActivePanel on without checking it again.
    if (!view || view->ActivePanel < 0 || view->ActivePanel >= TView::PanelMax) return nullptr;
    return view;
  };
  const auto open = [activeView] {
    if (TView* view = activeView())
      if (TSubView* panel = view->GetActiveSubView()) panel->EditActiveMarker();
  };
  // The editor sits on the marker's readout, which the graph lays out while it paints: a
  // marker just switched on has no readout until the graph has drawn it, and an editor
  // placed before that has no size but takes the keyboard.
  auto afterPaint = [activeView, open] {
    TView* view = activeView();
    // The panel index is taken here, when the event loop runs the callback, and not at the key
    // press, so the hook lands on the panel that is active at this moment.
    if (view) view->AfterPanelPaint(view->ActivePanel, open);
  };
  // Without an event loop the request is dropped and no editor opens. The marker change made by
  // the caller stands regardless.
  if (EventLoop) EventLoop->post(std::move(afterPaint));
}

// Names the two value keys whose getters and setters go through ActiveMarker. The other value keys
// here read the marker set, the trace or the global properties, so a new per-marker value key
// would belong in this test.
bool ActsOnActiveMarker(KeyId key) { return key == KeyId::btPeakExcursion || key == KeyId::btTargetValue; }

namespace {

// The trace owns the marker set and this hands out a borrowed pointer, good for the current key
// press and not for keeping. Null means there is no active trace or it has no marker set; handlers
// treat that as nothing to do.
TMarkers* ActiveMarkers(KeyContext& context) {
  TTrace* trace = context.ActiveTrace();
  return trace ? trace->Markers.get() : nullptr;
}

// Validates the index before using it, so callers need just a null test. Enabled is not looked at:
// a marker that is switched off is still returned, and it is RefreshMarkerKeys that greys out the
// entry keys in that case.
TMarker* ActiveMarker(KeyContext& context) {
  TMarkers* markers = ActiveMarkers(context);
  if (!markers || !TMarkers::IsValidIndex(markers->ActiveMarkerIndex)) return nullptr;
  return markers->Marker(markers->ActiveMarkerIndex);
}

// These settings come from GetMarkerProperties and not from the key context, so they do not depend
// on which trace or channel is active. Callers test for null.
TMarkerProperties* Properties() { return GetMarkerProperties(); }

// The next value of a two-valued setting: the second, or any later one, gives the first.
template <class Enum>
Enum NextOfTwo(Enum value) {
  // Value 0 gives 1; value 1 gives 2, which is past the end and wraps to 0. The enum must
  // therefore number its two values 0 and 1.
  const int next = static_cast<int>(value) + 1;
  return static_cast<Enum>(next > 1 ? 0 : next);
}

// --- "Markers".

void btMarkerAddClick(KeyContext& context, KeyId) {
  // Adding a marker means switching on a free slot of a fixed set; nothing is allocated. When no
  // slot is free, FindFreeMarker yields an invalid index and the press has no effect.
  TMarkers* markers = ActiveMarkers(context);
  if (!markers) return;
  const int index = markers->FindFreeMarker();
  if (!TMarkers::IsValidIndex(index)) return;
  markers->Marker(index)->SetEnabled(true);
  // Has to come before the editor request, which edits whatever marker is active when it finally
  // runs.
  markers->SetActiveMarker(index);
  OpenMarkerEditorLater(context.Main);
}

void btMarkerDeleteClick(KeyContext& context, KeyId) {
  TMarkers* markers = ActiveMarkers(context);
  if (!markers) return;
  // The marker to switch off is the one GetLastEnabledMarker reports; ActiveMarkerIndex is not
  // consulted here. The slot stays in the set and can be found again as free.
  const int index = markers->GetLastEnabledMarker();
  if (TMarkers::IsValidIndex(index)) markers->Marker(index)->SetEnabled(false);
}

void btMarkerDelAllClick(KeyContext& context, KeyId) {
  TMarkers* markers = ActiveMarkers(context);
  if (!markers) return;
  // Runs to MarkerCount, not to ReferenceMarker as the loop for ordinary markers in
  // RefreshMarkerKeys does.
  for (int i = 0; i < TMarkers::MarkerCount; ++i) markers->Marker(i)->SetEnabled(false);
}

void btRefMarkerClick(KeyContext& context, KeyId) {
  TMarkers* markers = ActiveMarkers(context);
  if (!markers) return;
  TMarker* reference = markers->Marker(TMarkers::ReferenceMarker);
  // The new state is worked out once and kept, because it also decides what follows: switching on
  // makes the reference marker active and opens its editor, while switching off stops after
  // SetEnabled.
  const bool on = !reference->Enabled;
  reference->SetEnabled(on);
  if (!on) return;
  markers->SetActiveMarker(TMarkers::ReferenceMarker);
  OpenMarkerEditorLater(context.Main);
}

void btMarkerNextClick(KeyContext& context, KeyId) {
  TMarkers* markers = ActiveMarkers(context);
  // With no marker enabled there is nothing to move on to, so neither the active index nor the
  // editor is touched.
  if (!markers || markers->GetEnabledCount() <= 0) return;
  markers->ActivateNextMarker();
  OpenMarkerEditorLater(context.Main);
}

void btMarkerEditClick(KeyContext& context, KeyId) {
  if (ActiveMarkers(context)) OpenMarkerEditorLater(context.Main);
}

// --- The marker choice pages: the key's tag is the marker index.

struct TChoicePage {
  // The page whose keys this row serves. It should appear in one row only, since the click handler
  // acts on the first match and stops.
  PageId Page;
  // The setter that receives the marker index, held as a pointer to member so that one handler can
  // serve all the rows.
  void (TMarkers::*Set)(int);
  PageId Then;  // NoPage: the stimulus editor instead
};

// Read in two places: RegisterMarkerKeys uses it to find which keys to bind, and
// btMarkerChoiceClick to decide what a press does. A new row supplies both, but the check mark on
// the new page still needs its own line in RefreshMarkerKeys.
const TChoicePage ChoicePages[] = {
    {PageId::bbActiveMarker, &TMarkers::SetActiveMarker, NoPage},
    {PageId::bbStatStart, &TMarkers::SetStatStart, PageId::bbStatistics},
    {PageId::bbStatStop, &TMarkers::SetStatStop, PageId::bbStatistics},
    {PageId::bbFlatnessStart, &TMarkers::SetFlatnessStart, PageId::bbFlatness},
    {PageId::bbFlatnessStop, &TMarkers::SetFlatnessStop, PageId::bbFlatness},
    {PageId::bbRFPassbandStart, &TMarkers::SetPassbandStart, PageId::bbRFFilterStats},
    {PageId::bbRFPassbandStop, &TMarkers::SetPassbandStop, PageId::bbRFFilterStats},
    {PageId::bbRFStopbandStart, &TMarkers::SetStopbandStart, PageId::bbRFFilterStats},
    {PageId::bbRFStopbandStop, &TMarkers::SetStopbandStop, PageId::bbRFFilterStats},
};

// Finds the row from the page the key sits on, then the marker from the key's tag. A key tagged 3
// on bbStatStop calls SetStatStop(3) and brings bbStatistics to the top. A missing marker set or
// an invalid tag returns early, leaving the choice page where it is.
void btMarkerChoiceClick(KeyContext& context, KeyId key) {
  const PageId page = KeyContext::PageOf(key);
  for (const TChoicePage& choice : ChoicePages) {
    if (choice.Page != page) continue;
    TMarkers* markers = ActiveMarkers(context);
    if (!markers) return;
    const int index = context.TagOf(key);
    if (!TMarkers::IsValidIndex(index)) return;
    (markers->*choice.Set)(index);
    // Choosing the active marker has no parent page to go back to in the table; the editor is
    // opened for the marker just chosen.
    if (choice.Then == NoPage) {
      OpenMarkerEditorLater(context.Main);
    } else {
      context.SetTopmost(choice.Then);
    }
    return;
  }
}

// --- Searches.

void Search(KeyContext& context, TMarkerSearchType type) {
  // Shared by the nine search keys below; a press without an active marker does nothing.
  if (TMarker* marker = ActiveMarker(context)) marker->Search(type);
}

// The numbers 0 to 8 in these handlers must agree with the order of SearchKeys in
// RefreshMarkerKeys, which checks the key at the position given by the marker's MarkerSearch
// value. Changing one side alone would start one search and check another key.
void btMarkerMaxClick(KeyContext& c, KeyId) { Search(c, static_cast<TMarkerSearchType>(0)); }
void btMarkerMinClick(KeyContext& c, KeyId) { Search(c, static_cast<TMarkerSearchType>(1)); }
void btMaxPeakClick(KeyContext& c, KeyId) { Search(c, static_cast<TMarkerSearchType>(2)); }
void btLeftPeakClick(KeyContext& c, KeyId) { Search(c, static_cast<TMarkerSearchType>(3)); }
void btRightPeakClick(KeyContext& c, KeyId) { Search(c, static_cast<TMarkerSearchType>(4)); }
void btNearPeakClick(KeyContext& c, KeyId) { Search(c, static_cast<TMarkerSearchType>(5)); }
void btNearTargetClick(KeyContext& c, KeyId) { Search(c, static_cast<TMarkerSearchType>(6)); }
void btLeftTargetClick(KeyContext& c, KeyId) { Search(c, static_cast<TMarkerSearchType>(7)); }
void btRightTargetClick(KeyContext& c, KeyId) { Search(c, static_cast<TMarkerSearchType>(8)); }

void btMarkerTrackingClick(KeyContext& context, KeyId) {
  if (TMarker* marker = ActiveMarker(context)) marker->SetTracking(!marker->Tracking);
}

void btSearchRangeOnClick(KeyContext& context, KeyId) {
  if (TMarkers* markers = ActiveMarkers(context)) markers->SetSearchRange(!markers->SearchRange);
}

void btSearchRangeLinesClick(KeyContext& context, KeyId) {
  if (TMarkers* markers = ActiveMarkers(context)) markers->SetSearchRangeLines(!markers->SearchRangeLines);
}

void btSearchRangeCoupleClick(KeyContext& context, KeyId) {
  // Coupling is a property of the channel, whereas the range and its lines above belong to the
  // marker set of one trace.
  if (TChannel* channel = context.ActiveChannel())
    channel->SetMarkersSearchRangeCoupled(!channel->MarkersSearchRangeCoupled);
}

double btSearchStartGetValue(KeyContext& context, KeyId) {
  TMarkers* markers = ActiveMarkers(context);
  // Zero is only a stand-by for when there is no marker set; the setters ignore the value in the
  // same situation.
  return markers ? markers->SearchMin : 0;
}
void btSearchStartSetValue(KeyContext& context, KeyId, double value) {
  if (TMarkers* markers = ActiveMarkers(context)) markers->SetSearchMin(value);
}
double btSearchStopGetValue(KeyContext& context, KeyId) {
  TMarkers* markers = ActiveMarkers(context);
  return markers ? markers->SearchMax : 0;
}
void btSearchStopSetValue(KeyContext& context, KeyId, double value) {
  if (TMarkers* markers = ActiveMarkers(context)) markers->SetSearchMax(value);
}
// Steps the caller's value in place through StepX and refers to neither SearchMin nor SearchMax,
// which is why the start and stop keys can share it.
void btSearchStartIncrement(KeyContext& context, KeyId, double& value, int rate) {
  if (TMarkers* markers = ActiveMarkers(context)) markers->StepX(value, rate);
}

double btPeakExcursionGetValue(KeyContext& context, KeyId) {
  TMarker* marker = ActiveMarker(context);
  return marker ? marker->PeakExcursion : 0;
}
void btPeakExcursionSetValue(KeyContext& context, KeyId, double value) {
  if (TMarker* marker = ActiveMarker(context)) marker->SetPeakExcursion(value);
}
void btPeakExcursionIncrement(KeyContext&, KeyId, double& value, int rate) { value = SeriesStep(value, rate, 2); }

void SetPolarity(KeyContext& context, TMarkerPolarity polarity) {
  if (TMarker* marker = ActiveMarker(context)) marker->SetPeakPolarity(polarity);
  // Returns to the peak page even if there was no marker to change, so the press still closes the
  // choice.
  context.SetTopmost(PageId::bbSearchPeak);
}
void btPeakPolPositiveClick(KeyContext& c, KeyId) { SetPolarity(c, TMarkerPolarity::Pos); }
void btPeakPolNegativeClick(KeyContext& c, KeyId) { SetPolarity(c, TMarkerPolarity::Neg); }
void btPeakPolBothClick(KeyContext& c, KeyId) { SetPolarity(c, TMarkerPolarity::Both); }

double btTargetValueGetValue(KeyContext& context, KeyId) {
  TMarker* marker = ActiveMarker(context);
  return marker ? marker->TargetValue : 0;
}
void btTargetValueSetValue(KeyContext& context, KeyId, double value) {
  if (TMarker* marker = ActiveMarker(context)) marker->SetTargetValue(value);
}
// Takes its step from the active trace's scale, so the same key moves further on a coarser scale:
// 10 per division at rate 1 steps by 1, 50 per division by 5. Without a trace the value stays as
// it was.
void btTargetValueIncrement(KeyContext& context, KeyId, double& value, int rate) {
  TTrace* trace = context.ActiveTrace();
  if (trace) value = TargetValueStep(value, trace->GetCurrentFormat().ScaleDiv, rate);
}

// Reuses the polarity enum for the direction in which the target is crossed, so the values 0, 1
// and 2 tested in RefreshMarkerKeys mean the same for both settings.
void SetTransition(KeyContext& context, TMarkerPolarity transition) {
  if (TMarker* marker = ActiveMarker(context)) marker->SetTargetTrans(transition);
  context.SetTopmost(PageId::bbTargetSearch);
}
void btTargetTransPositiveClick(KeyContext& c, KeyId) { SetTransition(c, TMarkerPolarity::Pos); }
void btTargetTransNegativeClick(KeyContext& c, KeyId) { SetTransition(c, TMarkerPolarity::Neg); }
void btTargetTransBothClick(KeyContext& c, KeyId) { SetTransition(c, TMarkerPolarity::Both); }

void btTargetLineClick(KeyContext& context, KeyId) {
  if (TMarker* marker = ActiveMarker(context)) marker->SetTargetLine(!marker->TargetLine);
}

// Works on the whole channel, unlike btTargetLineClick, which toggles the active marker alone.
// Lines are cleared on markers that are switched off too, so they do not come back when such a
// marker is enabled again.
void btAllTargetOFFClick(KeyContext& context, KeyId) {
  TChannel* channel = context.ActiveChannel();
  if (!channel) return;
  for (int t = 0; t < channel->Count(); ++t) {
    TTrace* trace = channel->Trace(t);
    if (!trace) continue;
    for (int m = 0; m < TMarkers::MarkerCount; ++m) trace->Markers->Marker(m)->SetTargetLine(false);
  }
}

// --- Marker math.

void btMarkerStatisticClick(KeyContext& context, KeyId) {
  if (TMarkers* markers = ActiveMarkers(context)) markers->SetStatistics(!markers->Statistics);
}
void btStatRangeONClick(KeyContext& context, KeyId) {
  if (TMarkers* markers = ActiveMarkers(context)) markers->SetStatRange(!markers->StatRange);
}
void btBandwidthSearchClick(KeyContext& context, KeyId) {
  if (TMarkers* markers = ActiveMarkers(context)) markers->SetBandwidthSearch(!markers->BandwidthSearch);
}
void btBandwidthTypeClick(KeyContext& context, KeyId) {
  // The key has no choice page of its own: each press moves to the other type, and the caption
  // written by RefreshMarkerKeys shows which one is in force.
  if (TMarkers* markers = ActiveMarkers(context)) markers->SetBandwidthType(NextOfTwo(markers->BandwidthType));
}
void btBandwidthRefClick(KeyContext& context, KeyId) {
  if (TMarkers* markers = ActiveMarkers(context)) markers->SetBandwidthRef(NextOfTwo(markers->BandwidthRef));
}
double btBWValueGetValue(KeyContext& context, KeyId) {
  TMarkers* markers = ActiveMarkers(context);
  return markers ? markers->BandwidthValue : 0;
}
void btBWValueSetValue(KeyContext& context, KeyId, double value) {
  if (TMarkers* markers = ActiveMarkers(context)) markers->SetBandwidthValue(value);
}
void btBWValueIncrement(KeyContext&, KeyId, double& value, int rate) { value = RateStep(value, rate, 0.1); }
void btFlatnessONClick(KeyContext& context, KeyId) {
  if (TMarkers* markers = ActiveMarkers(context)) markers->SetFlatness(!markers->Flatness);
}
void btRFFilterStatsONClick(KeyContext& context, KeyId) {
  if (TMarkers* markers = ActiveMarkers(context)) markers->SetRFFilterStats(!markers->RFFilterStats);
}

// --- Marker functions.

void btMarker2StartClick(KeyContext& c, KeyId) {
  if (TMarker* m = ActiveMarker(c)) m->SetStartToMarker();
}
void btMarker2StopClick(KeyContext& c, KeyId) {
  if (TMarker* m = ActiveMarker(c)) m->SetStopToMarker();
}
void btMarker2CenterClick(KeyContext& c, KeyId) {
  if (TMarker* m = ActiveMarker(c)) m->SetCenterToMarker();
}
void btMarker2ReferenceClick(KeyContext& c, KeyId) {
  if (TMarker* m = ActiveMarker(c)) m->SetRefLevelToMarker();
}
void btMarker2DelayClick(KeyContext& c, KeyId) {
  if (TMarker* m = ActiveMarker(c)) m->SetDelayToMarker();
}
void btMarker2RefMarkerClick(KeyContext& c, KeyId) {
  TMarkers* markers = ActiveMarkers(c);
  TMarker* marker = ActiveMarker(c);
  // Copies the position and nothing else; the reference marker is not switched on here.
  // RefreshMarkerKeys offers the key only while the reference is on and the active marker is
  // another one.
  if (markers && marker) markers->Marker(TMarkers::ReferenceMarker)->SetPosition(marker->Position);
}

// --- Marker properties.

double btStimulusPrecisionGetValue(KeyContext&, KeyId) {
  TMarkerProperties* p = Properties();
  return p ? p->StimulusPrecision : 0;
}
void btStimulusPrecisionSetValue(KeyContext&, KeyId, double value) {
  if (TMarkerProperties* p = Properties()) p->SetStimulusPrecision(TruncatedValue(value));
}
double btResponsePrecisionGetValue(KeyContext&, KeyId) {
  TMarkerProperties* p = Properties();
  return p ? p->ResponsePrecision : 0;
}
void btResponsePrecisionSetValue(KeyContext&, KeyId, double value) {
  if (TMarkerProperties* p = Properties()) p->SetResponsePrecision(TruncatedValue(value));
}
// Depends only on the value passed in, so the response precision key is bound to it as well.
void btStimulusPrecisionIncrement(KeyContext&, KeyId, double& value, int rate) { value = DigitsStep(value, rate); }

void btMarkerCoupleClick(KeyContext& context, KeyId) {
  if (TChannel* channel = context.ActiveChannel()) channel->SetMarkersCoupled(!channel->MarkersCoupled);
}
void btMarkerTableClick(KeyContext&, KeyId) {
  if (TMarkerProperties* p = Properties()) p->SetMarkerTable(!p->MarkerTable);
}
void btMarkerActiveOnlyClick(KeyContext& context, KeyId) {
  if (TChannel* channel = context.ActiveChannel()) channel->SetMarkerActiveOnly(!channel->MarkerActiveOnly);
}

double btMarkerXPosGetValue(KeyContext& context, KeyId) {
  TTrace* trace = context.ActiveTrace();
  return trace ? ReadoutPercent(trace->MarkerXPos) : 0;
}
void btMarkerXPosSetValue(KeyContext& context, KeyId, double value) {
  // The key works in percent and the trace stores a fraction: entering 25 stores 0.25.
  if (TTrace* trace = context.ActiveTrace()) trace->SetMarkerXPos(value * 0.01);
}
double btMarkerYPosGetValue(KeyContext& context, KeyId) {
  TTrace* trace = context.ActiveTrace();
  return trace ? ReadoutPercent(trace->MarkerYPos) : 0;
}
void btMarkerYPosSetValue(KeyContext& context, KeyId, double value) {
  if (TTrace* trace = context.ActiveTrace()) trace->SetMarkerYPos(value * 0.01);
}
// Bound to both the X and the Y position key, as the step does not depend on the axis.
void btMarkerXPosIncrement(KeyContext&, KeyId, double& value, int rate) { value = RateStep(value, rate); }

void btMarkerShowMemoryClick(KeyContext& context, KeyId) {
  if (TMarkers* markers = ActiveMarkers(context)) markers->SetMemoryValue(!markers->MemoryValue);
}

// Serves three keys. The key's position on the bbMarkerAlign page is cast straight to
// TMarkerAlign, so the order of keys on that page must follow the enum. A key that is not on the
// page gives a negative position and changes nothing.
void btMarkerVertAlignClick(KeyContext& context, KeyId key) {
  const int position = context.PositionOn(PageId::bbMarkerAlign, key);
  if (position < 0) return;
  if (TChannel* channel = context.ActiveChannel()) channel->SetMarkerAlign(static_cast<TMarkerAlign>(position));
  context.SetTopmost(PageId::bbMarkerProperties);
}

}  // namespace

// The handlers have internal linkage, so this is where they become reachable from outside. A key
// id absent here gets no action from this module, even if RefreshMarkerKeys writes its caption or
// state.
void RegisterMarkerKeys(TKeyBindings& bindings) {
  bindings.BindClick(KeyId::btMarkerAdd, btMarkerAddClick);
  bindings.BindClick(KeyId::btMarkerDelete, btMarkerDeleteClick);
  bindings.BindClick(KeyId::btMarkerDelAll, btMarkerDelAllClick);
  bindings.BindClick(KeyId::btRefMarker, btRefMarkerClick);
  bindings.BindClick(KeyId::btMarkerNext, btMarkerNextClick);
  bindings.BindClick(KeyId::btMarkerEdit, btMarkerEditClick);
  // Choice keys are found by their page instead of being listed, so a key added to one of those
  // pages is bound without a change here. Since the pages in the table are distinct, a key matches
  // at most one row.
  for (int k = 0; k < KeyCount; ++k) {
    const KeyId key = static_cast<KeyId>(k);
    for (const TChoicePage& choice : ChoicePages)
      if (KeyContext::PageOf(key) == choice.Page) bindings.BindClick(key, btMarkerChoiceClick);
  }

  bindings.BindClick(KeyId::btMarkerMax, btMarkerMaxClick);
  bindings.BindClick(KeyId::btMarkerMin, btMarkerMinClick);
  bindings.BindClick(KeyId::btMarkerTracking, btMarkerTrackingClick);
  bindings.BindClick(KeyId::btSearchRangeOn, btSearchRangeOnClick);
  bindings.BindValue(KeyId::btSearchStart, {btSearchStartGetValue, btSearchStartSetValue, btSearchStartIncrement});
  // Has its own getter and setter but borrows the increment of the start key.
  bindings.BindValue(KeyId::btSearchStop, {btSearchStopGetValue, btSearchStopSetValue, btSearchStartIncrement});
  bindings.BindClick(KeyId::btSearchRangeCouple, btSearchRangeCoupleClick);
  bindings.BindClick(KeyId::btSearchRangeLines, btSearchRangeLinesClick);

  bindings.BindClick(KeyId::btNearPeak, btNearPeakClick);
  bindings.BindClick(KeyId::btMaxPeak, btMaxPeakClick);
  bindings.BindClick(KeyId::btLeftPeak, btLeftPeakClick);
  bindings.BindClick(KeyId::btRightPeak, btRightPeakClick);
  bindings.BindValue(KeyId::btPeakExcursion,
                     {btPeakExcursionGetValue, btPeakExcursionSetValue, btPeakExcursionIncrement});
  bindings.BindClick(KeyId::btPeakPolPositive, btPeakPolPositiveClick);
  bindings.BindClick(KeyId::btPeakPolNegative, btPeakPolNegativeClick);
  bindings.BindClick(KeyId::btPeakPolBoth, btPeakPolBothClick);

  bindings.BindClick(KeyId::btNearTarget, btNearTargetClick);
  bindings.BindClick(KeyId::btLeftTarget, btLeftTargetClick);
  bindings.BindClick(KeyId::btRightTarget, btRightTargetClick);
  bindings.BindValue(KeyId::btTargetValue, {btTargetValueGetValue, btTargetValueSetValue, btTargetValueIncrement});
  bindings.BindClick(KeyId::btTargetLine, btTargetLineClick);
  bindings.BindClick(KeyId::btAllTargetOFF, btAllTargetOFFClick);
  bindings.BindClick(KeyId::btTargetTransPositive, btTargetTransPositiveClick);
  bindings.BindClick(KeyId::btTargetTransNegative, btTargetTransNegativeClick);
  bindings.BindClick(KeyId::btTargetTransBoth, btTargetTransBothClick);

  bindings.BindClick(KeyId::btStatisticsON, btMarkerStatisticClick);
  bindings.BindClick(KeyId::btStatRangeON, btStatRangeONClick);
  bindings.BindClick(KeyId::btBandwidthSearchON, btBandwidthSearchClick);
  bindings.BindClick(KeyId::btBandwidthType, btBandwidthTypeClick);
  bindings.BindClick(KeyId::btBandwidthRef, btBandwidthRefClick);
  bindings.BindValue(KeyId::btBWValue, {btBWValueGetValue, btBWValueSetValue, btBWValueIncrement});
  bindings.BindClick(KeyId::btFlatnessON, btFlatnessONClick);
  bindings.BindClick(KeyId::btRFFilterStatsON, btRFFilterStatsONClick);

  bindings.BindClick(KeyId::btMarker2Start, btMarker2StartClick);
  bindings.BindClick(KeyId::btMarker2Stop, btMarker2StopClick);
  bindings.BindClick(KeyId::btMarker2Center, btMarker2CenterClick);
  bindings.BindClick(KeyId::btMarker2Reference, btMarker2ReferenceClick);
  bindings.BindClick(KeyId::btMarker2Delay, btMarker2DelayClick);
  bindings.BindClick(KeyId::btMarker2RefMarker, btMarker2RefMarkerClick);

  bindings.BindValue(KeyId::btStimulusPrecision,
                     {btStimulusPrecisionGetValue, btStimulusPrecisionSetValue, btStimulusPrecisionIncrement});
  bindings.BindValue(KeyId::btResponsePrecision,
                     {btResponsePrecisionGetValue, btResponsePrecisionSetValue, btStimulusPrecisionIncrement});
  bindings.BindClick(KeyId::btMarkerCouple, btMarkerCoupleClick);
  bindings.BindClick(KeyId::btMarkerTable, btMarkerTableClick);
  bindings.BindClick(KeyId::btMarkerActiveOnly, btMarkerActiveOnlyClick);
  bindings.BindValue(KeyId::btMarkerXPos, {btMarkerXPosGetValue, btMarkerXPosSetValue, btMarkerXPosIncrement});
  bindings.BindValue(KeyId::btMarkerYPos, {btMarkerYPosGetValue, btMarkerYPosSetValue, btMarkerXPosIncrement});
  bindings.BindClick(KeyId::btMarkerShowMemory, btMarkerShowMemoryClick);
  // One handler is enough for the three, as it tells them apart by their position on the page.
  for (KeyId key : {KeyId::btMarkerVertAlign, KeyId::btMarkerHorzAlign, KeyId::btMarkerAlignOFF})
    bindings.BindClick(key, btMarkerVertAlignClick);
}

// --- What the keys show ---------------------------------------------------------------------

// The markers of the active trace, their search, functions and statistics, and their layout.
void RefreshMarkerKeys(const TKeyWriter& w, const TActiveObjects& a) {
  using namespace keytext;
  ISoftKeys& keys = w.Keys;
  const TMarkers& m = a.M;
  // Ordinary markers are those with an index below ReferenceMarker. A lone reference marker
  // therefore leaves the two delete keys and their menu items disabled.
  bool anyOrdinary = false;
  for (int i = 0; i < TMarkers::ReferenceMarker; ++i) anyOrdinary = anyOrdinary || m.Marker(i)->Enabled;
  // A negative index means that the set is full; the key and its menu item are then disabled
  // together.
  const bool free = m.FindFreeMarker() >= 0;
  w.Enable(KeyId::btMarkerAdd, free);
  w.Item(MenuItemId::miMarkersMarkerAdd, free);
  w.Enable({KeyId::btMarkerDelete, KeyId::btMarkerDelAll}, anyOrdinary);
  w.Items({MenuItemId::miMarkersMarkerDelete, MenuItemId::miMarkersMarkerDelAll}, anyOrdinary);

  const bool refOn = m.Marker(TMarkers::ReferenceMarker)->Enabled;
  // False when a.K is null as well as when it is off. Later tests of the form kOn && a.K->... rely
  // on this to avoid following a null pointer.
  const bool kOn = a.K && a.K->Enabled;
  w.Enable(KeyId::btMarker2RefMarker, kOn && !a.K->IsReference() && refOn);
  w.OnOff(KeyId::btRefMarker, refOn);
  keys.SetMenuItemChecked(MenuItemId::miMarkersRefMarker, refOn);
  w.Enable({KeyId::btMarkerEdit, KeyId::btMarkerSelect, KeyId::btMarkerNext, KeyId::btMarkerSearch,
            KeyId::btMarkerFunction, KeyId::btBandwidthRef},
           kOn);
  w.Items({MenuItemId::miMarkersMarkerEdit, MenuItemId::miMarkersActiveMarker, MenuItemId::miMarkersMarkerNext,
           MenuItemId::miMarkersMarkerSearch, MenuItemId::miMarkersMarkerFunction},
          kOn);
  for (int i = 0; i < TMarkers::MarkerCount; ++i) {
    // Looks keys up by tag, the same number btMarkerChoiceClick reads as the marker index. A
    // marker without a key on the page is skipped.
    const KeyId key = keys.GetButtonByTag(PageId::bbActiveMarker, i);
    if (key == NoKey) continue;
    const bool on = m.Marker(i)->Enabled;
    w.Enable(key, on);
    // The page is a radio group: only the key to check is written, the tree clears the rest.
    if (on && i == m.ActiveMarkerIndex) w.Check(key, true);
  }

  // The search choice; with the active marker off nothing is checked.
  static constexpr KeyId SearchKeys[9] = {KeyId::btMarkerMax,   KeyId::btMarkerMin,  KeyId::btMaxPeak,
                                          KeyId::btLeftPeak,    KeyId::btRightPeak,  KeyId::btNearPeak,
                                          KeyId::btNearTarget,  KeyId::btLeftTarget, KeyId::btRightTarget};
  // -1 stands for a null a.K. It matches no position in the loop below, so all nine keys are
  // unchecked; the polarity and transition choices use the same device.
  const int search = a.K ? static_cast<int>(a.K->MarkerSearch) : -1;
  // Writes all nine keys, not just the chosen one, so the previous check mark is cleared: a search
  // value of 5 checks btNearPeak and unchecks the other eight.
  for (int i = 0; i < 9; ++i) w.Check(SearchKeys[i], i == search);
  w.OnOff(KeyId::btMarkerTracking, kOn && a.K->Tracking);
  const int polarity = a.K ? static_cast<int>(a.K->PeakPolarity) : -1;
  w.Check(KeyId::btPeakPolPositive, polarity == 0);
  w.Check(KeyId::btPeakPolNegative, polarity == 1);
  w.Check(KeyId::btPeakPolBoth, polarity == 2);
  const int transition = a.K ? static_cast<int>(a.K->TargetTrans) : -1;
  w.Check(KeyId::btTargetTransPositive, transition == 0);
  w.Check(KeyId::btTargetTransNegative, transition == 1);
  w.Check(KeyId::btTargetTransBoth, transition == 2);
  // One unit text serves the peak excursion, the target value and the bandwidth value, since all
  // three are in the units of the trace's response.
  const std::string valueUnit = a.T.GetValueUnitText();
  w.Eng(KeyId::btPeakExcursion, a.K ? a.K->PeakExcursion : 0.0, valueUnit);
  w.Eng(KeyId::btTargetValue, a.K ? a.K->TargetValue : 0.0, valueUnit);

  w.OnOff(KeyId::btSearchRangeOn, m.SearchRange);
  w.Check(KeyId::btSearchRangeLines, m.SearchRangeLines);
  const std::string axisUnit = a.T.GetAxisUnitText();
  const bool notTime = a.T.AxisKind != AxisKind::Time;
  w.Eng(KeyId::btSearchStart, m.SearchMin, axisUnit);
  w.Eng(KeyId::btSearchStop, m.SearchMax, axisUnit);
  keys.SetBigValue(KeyId::btSearchStart, notTime);
  keys.SetBigValue(KeyId::btSearchStop, notTime);
  w.Eng(KeyId::btBWValue, m.BandwidthValue, valueUnit);
  // The same flag goes to two keys: btBandwidthSearchON is bound to the toggle, while
  // btBandwidthSearch is given no handler in RegisterMarkerKeys and just mirrors the state.
  // Statistics, flatness and the filter statistics below are paired the same way.
  w.OnOff(KeyId::btBandwidthSearch, m.BandwidthSearch);
  w.OnOff(KeyId::btBandwidthSearchON, m.BandwidthSearch);
  // A two-way test: any type other than Notch is shown as Bandpass.
  w.Sub(KeyId::btBandwidthType, m.BandwidthType == TBandwidthType::Notch ? LangText("Notch", "Загражд.")
                                                                         : LangText("Bandpass", "Пропуск."));
  w.Sub(KeyId::btBandwidthRef,
        m.BandwidthRef == TBandwidthRef::Mark ? LangText("Marker", "Маркер") : LangText("Max", "Макс."));
  w.Check(KeyId::btMarkerCouple, a.C.MarkersCoupled);
  w.OnOff(KeyId::btSearchRangeCouple, a.C.MarkersSearchRangeCoupled);
  w.CopyToTitles({PageId::bbMarkerSearch, PageId::bbSearchPeak, PageId::bbTargetSearch, PageId::bbMarkerFunction},
                 KeyId::btMarkerSelect);
  w.OnOff(KeyId::btTargetLine, kOn && a.K->TargetLine);

  w.OnOff(KeyId::btStatistics, m.Statistics);
  w.OnOff(KeyId::btStatisticsON, m.Statistics);
  w.OnOff(KeyId::btStatRangeON, m.StatRange);
  // Enabling is separate from the on/off text: if the range stops being valid the key is greyed,
  // but StatRange itself is left alone and still shown.
  w.Enable(KeyId::btStatRangeON, m.IsStatRangeValid());
  // The stored limit is a marker index and the keys on the page are tagged with marker indices, so
  // it can be passed as the tag directly. This is the reverse of the StatStart row in ChoicePages,
  // and the flatness, passband and stopband limits follow suit.
  keys.CheckByTag(PageId::bbStatStart, m.StatStart);
  keys.CheckByTag(PageId::bbStatStop, m.StatStop);
  w.OnOff(KeyId::btFlatness, m.Flatness);
  w.OnOff(KeyId::btFlatnessON, m.Flatness);
  w.Enable(KeyId::btFlatnessON, m.IsFlatnessRangeValid());
  keys.CheckByTag(PageId::bbFlatnessStart, m.FlatnessStart);
  keys.CheckByTag(PageId::bbFlatnessStop, m.FlatnessStop);
  w.OnOff(KeyId::btRFFilterStats, m.RFFilterStats);
  w.OnOff(KeyId::btRFFilterStatsON, m.RFFilterStats);
  w.Enable(KeyId::btRFFilterStatsON, m.IsPassbandValid());
  keys.CheckByTag(PageId::bbRFPassbandStart, m.PassbandStart);
  keys.CheckByTag(PageId::bbRFPassbandStop, m.PassbandStop);
  keys.CheckByTag(PageId::bbRFStopbandStart, m.StopbandStart);
  keys.CheckByTag(PageId::bbRFStopbandStop, m.StopbandStop);
  w.OnOff(KeyId::btMarkerShowMemory, m.MemoryValue);

  // The trace holds fractions, so 0.25 is shown as "25 %".
  w.Sub(KeyId::btMarkerXPos, Integer(a.T.MarkerXPos * 100) + " %");
  w.Sub(KeyId::btMarkerYPos, Integer(a.T.MarkerYPos * 100) + " %");
  w.Check(KeyId::btMarkerActiveOnly, a.C.MarkerActiveOnly);
  // The reverse of the cast in btMarkerVertAlignClick: the enum value is used as a position on the
  // page, so both break if the keys are reordered without the enum.
  w.Keys.CheckAtIndex(PageId::bbMarkerAlign, static_cast<int>(a.C.MarkerAlign));
  // Horizontal alignment is offered only while the channel's markers are coupled; the other two
  // alignment keys are not restricted here.
  w.Enable(KeyId::btMarkerHorzAlign, a.C.MarkersCoupled);
}
