/*
 * Passes the trigger and averaging keys on to three owners: trigger mode, IF bandwidth and
 * averaging live in a channel's range, smoothing in the active trace, and restart, manual trigger
 * and trigger source in the shared scanner. Owners are looked up at each key press and not
 * remembered, so a change of active channel or trace takes effect at once. When the owner is
 * absent nothing is written and the getters report 0. The refresh function copies range and trace
 * state back onto the keys.
 */
#include "ui/model/keys/TriggerAverageKeys.h"

#include "engine/ranges/ScanRange.h"
#include "engine/sweep/Scanner.h"
#include "traces/Channel.h"
#include "traces/Trace.h"
#include "ui/model/Main.h"
#include "ui/model/keys/ActiveViewKeys.h"
#include "ui/model/keys/KeyContext.h"
#include "ui/model/keys/KeyRegistry.h"
#include "ui/model/keys/StepRules.h"

namespace {

// The pointer is borrowed from the module and is null until the module and its scanner exist, so
// callers test it on each use.
TScanner* TheScanner() { return ScannerModule ? ScannerModule->Scanner.get() : nullptr; }

// Every channel window's range, the ones the layout hides included.
void SetEveryTriggerMode(KeyContext& context, TTriggerMode mode) {
  for (int i = 0; i < TMain::ViewCount; ++i) {
    const TChannel* channel = context.Main.GetChannel(i);
    // A slot without a channel, or a channel without a range, is skipped so that the remaining
    // channels still get the mode.
    if (channel && channel->Range) channel->Range->SetTriggerMode(mode);
  }
}

}  // namespace

// --- "Trigger" ----------------------------------------------------------------------------------

void btHoldClick(KeyContext& context, KeyId key) {
  const int position = context.PositionOn(PageId::bbTrigger, key);
  // The upper bound matters as well as the lower: a key placed after the mode keys would otherwise
  // be cast to a mode that does not exist.
  if (position < 0 || position > static_cast<int>(TTriggerMode::Continuous)) return;
  // Hold, Single and Continuous must stand on the page in the order of TTriggerMode, since the
  // position is the mode. The page stays open afterwards, unlike the trigger source page.
  if (TScanRange* range = context.ActiveScanRange()) range->SetTriggerMode(static_cast<TTriggerMode>(position));
}

void btHoldAllClick(KeyContext& context, KeyId) { SetEveryTriggerMode(context, TTriggerMode::Hold); }

void btContinuousAllClick(KeyContext& context, KeyId) { SetEveryTriggerMode(context, TTriggerMode::Continuous); }

void btRestartClick(KeyContext&, KeyId) {
  if (TScanner* scanner = TheScanner()) {
    // The running sweep is stopped first, so the new cycle does not start on top of one still in
    // progress.
    scanner->Abort();
    scanner->StartSweepCycle();
  }
}

void btTriggerManualClick(KeyContext&, KeyId) {
  if (TScanner* scanner = TheScanner()) scanner->Trigger();
}

void btInternalClick(KeyContext& context, KeyId key) {
  const int position = context.PositionOn(PageId::bbTriggerSource, key);
  if (position < 0) return;
  // The source is set on the scanner and so is not a per-channel setting. The order of the keys on
  // the page must match TTriggerSource.
  if (TScanner* scanner = TheScanner()) scanner->SetTriggerSource(static_cast<TTriggerSource>(position));
  // The page is left even when there is no scanner to take the choice.
  context.Return(PageId::bbTriggerSource);
}

// --- "Average" ----------------------------------------------------------------------------------

double btIFBWGetValue(KeyContext& context, KeyId) {
  const TScanRange* range = context.ActiveScanRange();
  return range ? range->IFBW : 0.0;
}
void btIFBWSetValue(KeyContext& context, KeyId, double value) {
  // SetIFBW does the rounding that the step below depends on: up from 100 proposes 350, which
  // lands on 300, and down from 100 proposes about 28.6, which lands on 30. Without that rounding,
  // repeated steps would drift off the ladder.
  if (TScanRange* range = context.ActiveScanRange()) range->SetIFBW(value);
}
// One factor of 3.5 whatever the size of the step: the range's rounding then lands on the
// next value of its 1-3-10 ladder.
void btIFBWIncrement(KeyContext&, KeyId, double& value, int rate) { value = rate > 0 ? value * 3.5 : value / 3.5; }

void btAverEnabledClick(KeyContext& context, KeyId) {
  if (TScanRange* range = context.ActiveScanRange()) range->SetAverageEnabled(!range->AverageEnabled);
}

double btAverFactorGetValue(KeyContext& context, KeyId) {
  const TScanRange* range = context.ActiveScanRange();
  return range ? range->AverageFactor : 0.0;
}
void btAverFactorSetValue(KeyContext& context, KeyId, double value) {
  // An entry of 10.9 sets a factor of 10, because the fraction is cut and not rounded.
  if (TScanRange* range = context.ActiveScanRange()) range->SetAverageFactor(TruncatedValue(value));
}
void btAverFactorIncrement(KeyContext&, KeyId, double& value, int rate) { value = RateStep(value, rate); }

void btSmoothingClick(KeyContext& context, KeyId) {
  // Smoothing is switched for the active trace alone, while the averaging above applies to the
  // whole range.
  if (TTrace* trace = context.ActiveTrace()) trace->SetSmoothing(!trace->Smoothing);
}

double btSmoApertureGetValue(KeyContext& context, KeyId) {
  const TTrace* trace = context.ActiveTrace();
  return trace ? trace->SmoAperture : 0.0;
}
void btSmoApertureSetValue(KeyContext& context, KeyId, double value) {
  if (TTrace* trace = context.ActiveTrace()) trace->SetSmoAperture(value);
}
// A step is one percentage point, ten for a page key; limiting is left to SetSmoAperture.
void btSmoApertureIncrement(KeyContext&, KeyId, double& value, int rate) { value = RateStep(value, rate); }

// --- What the keys show ---------------------------------------------------------------------

// The trigger mode, the IF bandwidth, the averaging and the smoothing.
void RefreshTriggerAverageKeys(const TKeyWriter& w, const TActiveObjects& a) {
  using namespace keytext;
  const TScanRange& r = a.R;
  // The inverse of btHoldClick: the mode's number picks the key to check, so both depend on the
  // same key order.
  w.Keys.CheckAtIndex(PageId::bbTrigger, static_cast<int>(r.TriggerMode));
  w.Eng(KeyId::btIFBW, r.IFBW, Hz());
  w.Check(KeyId::btAverEnabled, r.AverageEnabled);
  w.Integer(KeyId::btAverFactor, r.AverageFactor);
  w.Check(KeyId::btSmoothing, a.T.Smoothing);
  w.General(KeyId::btSmoAperture, a.T.SmoAperture, " %");
}

// --- Registration -------------------------------------------------------------------------------

void RegisterTriggerAverageKeys(TKeyBindings& bindings) {
  for (KeyId key : {KeyId::btHold, KeyId::btSingle, KeyId::btContinuous}) bindings.BindClick(key, btHoldClick);
  bindings.BindClick(KeyId::btHoldAll, btHoldAllClick);
  bindings.BindClick(KeyId::btContinuousAll, btContinuousAllClick);
  bindings.BindClick(KeyId::btRestart, btRestartClick);
  bindings.BindClick(KeyId::btTriggerManual, btTriggerManualClick);
  // btManual selects the manual source, whereas btTriggerManual above issues a trigger; they are
  // separate keys with separate handlers.
  for (KeyId key : {KeyId::btInternal, KeyId::btExternal, KeyId::btManual, KeyId::btBus}) {
    bindings.BindClick(key, btInternalClick);
  }

  bindings.BindValue(KeyId::btIFBW, {btIFBWGetValue, btIFBWSetValue, btIFBWIncrement, true, false, true});
  bindings.BindClick(KeyId::btAverEnabled, btAverEnabledClick);
  bindings.BindValue(KeyId::btAverFactor, {btAverFactorGetValue, btAverFactorSetValue, btAverFactorIncrement});
  bindings.BindClick(KeyId::btSmoothing, btSmoothingClick);
  bindings.BindValue(KeyId::btSmoAperture,
                     {btSmoApertureGetValue, btSmoApertureSetValue, btSmoApertureIncrement, false, false, false});
}
