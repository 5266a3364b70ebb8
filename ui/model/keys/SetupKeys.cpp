/*
 * Binds the setup keys to handlers that turn presses and typed numbers into setter calls on shared
 * modules (the GPIB bridge, the power meter, the beeper settings, the scanner) or on the active
 * channel's scan range. Toggles read the current flag and pass its opposite, so these handlers
 * keep no state of their own. With a module or range missing, a getter returns 0 and a setter does
 * nothing. RegisterSetupKeys connects key ids to handlers, often one handler for several keys,
 * which then tells them apart by page or by place on the page. RefreshSetupKeys works the other
 * way and writes the range's state back into captions, checks and enabled flags.
 */
#include "ui/model/keys/SetupKeys.h"

#include "core/Lang.h"
#include "engine/link/Device.h"
#include "engine/power/PowerMeter.h"
#include "engine/ranges/ScanRange.h"
#include "engine/sweep/Scanner.h"
#include "platform/OperatorNotifier.h"
#include "ui/model/Gpib.h"
#include "ui/model/Main.h"
#include "ui/model/MiscSetup.h"
#include "ui/model/keys/ActiveViewKeys.h"
#include "ui/model/keys/KeyContext.h"
#include "ui/model/keys/KeyRegistry.h"
#include "ui/model/keys/StepRules.h"

namespace {

// Limits only the step keys of multipliers and dividers; a typed factor goes to the range's setter
// without this bound.
constexpr int MaxFOMFactor = 1000;
// Used by the step keys alone, in both directions; a typed adjust value is left to the range's
// setter.
constexpr double MaxFOMAdjValue = 500000;  // Hz

// Looked up afresh for each press and null while the module or its scanner is absent, so callers
// must test the result. The module keeps ownership.
TScanner* TheScanner() { return ScannerModule ? ScannerModule->Scanner.get() : nullptr; }

// The port of a frequency-offset key: its page says which.
int PortOf(KeyId key) { return KeyContext::PageOf(key) == PageId::bbFreqOffsetPort2 ? 1 : 0; }

void ShowBox(const std::string& caption, const std::string& text, TMessageIcon icon) {
  // With no notifier installed the message is dropped, and the calling key carries on as if it had
  // been shown.
  if (OperatorNotifier) OperatorNotifier->ShowMessageBox(caption, text, icon);
}

}  // namespace

// --- Remote state ---------------------------------------------------------------------------------

// A running bridge is asked, and its answer through the server brings the local state, so
// its controllers learn of it. With no bridge running (none, or one still starting or
// stopping) nobody would answer and the panel would stay locked: the key returns to local
// itself.
void btRemoteState1Click(KeyContext& context, KeyId) {
  if (GPIB && GPIB->SendReturnToLocal()) return;
  context.Main.SetRemoteState(0);
}

// --- GPIB and network -----------------------------------------------------------------------------

void btGPIBEnabledClick(KeyContext&, KeyId) {
  if (GPIB) GPIB->SetGPIBEnabled(!GPIB->GPIBEnabled);
}

double btGPIBAddressGetValue(KeyContext&, KeyId) { return GPIB ? GPIB->GPIBAddress : 0.0; }
// The setter limits the whole typed number: a narrowing first would wrap 65547 to 11.
void btGPIBAddressSetValue(KeyContext&, KeyId, double value) {
  if (GPIB) GPIB->SetGPIBAddress(TruncatedValue(value));
}
// No limits are passed here, so a step may leave the valid range; the limiting is the setter's
// work.
void btGPIBAddressIncrement(KeyContext&, KeyId, double& value, int rate) { value = RateStep(value, rate); }

void btVXI11EnabledClick(KeyContext&, KeyId) {
  if (GPIB) GPIB->SetVXI11Enabled(!GPIB->VXI11Enabled);
}

// --- Power meter ----------------------------------------------------------------------------------

void btSensorNRVZ51Click(KeyContext& context, KeyId key) {
  // The key's place on the page is itself the type code, so reordering the keys of
  // bbPowerMeterType would change which type each one selects.
  const int position = context.PositionOn(PageId::bbPowerMeterType, key);
  // A negative place must be refused before the cast below: -1 as an 8-bit unsigned number would
  // become type 255.
  if (position < 0) return;
  if (PowerMeter) PowerMeter->SetPowerMeterType(static_cast<std::uint8_t>(position));
  context.SetTopmost(PageId::bbPowerMeterSetup);
}

double btPowerMeterGpibBoardGetValue(KeyContext&, KeyId) { return PowerMeter ? PowerMeter->GetGpibBoard() : 0.0; }
void btPowerMeterGpibBoardSetValue(KeyContext&, KeyId, double value) {
  // Truncated to a whole number first, because the edited value is a double while a board number
  // is an integer.
  if (PowerMeter) PowerMeter->SetGpibBoard(TruncatedValue(value));
}
void btPowerMeterGpibBoardIncrement(KeyContext&, KeyId, double& value, int rate) { value = RateStep(value, rate); }

double btPowerMeterGpibAddressGetValue(KeyContext&, KeyId) {
  return PowerMeter ? PowerMeter->GetGpibAddress() : 0.0;
}
void btPowerMeterGpibAddressSetValue(KeyContext&, KeyId, double value) {
  if (PowerMeter) PowerMeter->SetGpibAddress(TruncatedValue(value));
}

// The box captions stay English in both languages.
void btSensorInfoClick(KeyContext&, KeyId) {
  if (!PowerMeter) return;
  // The sensor can be queried only between Connect and Disconnect. A failed connection goes
  // straight to the warning, with nothing to disconnect.
  if (PowerMeter->Connect()) {
    // The connection may have pumped the loop: the module is looked up again.
    const std::string type = PowerMeter ? PowerMeter->GetSensorInfo() : std::string();
    // If the module went away during Connect, the type is empty and the box still appears, with
    // nothing after the colon.
    ShowBox("Sensor Info", LangText("Sensor Type: ", "Тип сенсора: ") + type + " ", TMessageIcon::Information);
    // The connection stays open until the box call returns, and the pointer is tested again before
    // this last use.
    if (PowerMeter) PowerMeter->Disconnect();
  } else {
    ShowBox("Power Meter", LangText("Power Meter Connection Failed ", "Ошибка подключения измерителя мощности "),
            TMessageIcon::Warning);
  }
}

// --- Misc setup, power, beeper, about -------------------------------------------------------------

void btRefSourceClick(KeyContext&, KeyId) {
  // Any nonzero source counts as set and goes to 0; 0 goes to 1.
  if (TScanner* scanner = TheScanner()) scanner->SetReferenceSource(scanner->ReferenceSource ? 0 : 1);
}

void btFactoryCalEnabledClick(KeyContext& context, KeyId) {
  // The range is only read for its present flag. The change itself goes through the main window,
  // not through the range's own setter.
  if (const TScanRange* range = context.ActiveScanRange()) context.Main.SetSystemCorrection(!range->SystemCorrection);
}

void btRFOutClick(KeyContext&, KeyId) {
  // The same 0/1 toggle as the reference source: any nonzero state switches to 0.
  if (TScanner* scanner = TheScanner()) scanner->SetRFOut(scanner->RFOut ? 0 : 1);
}

void btBeepCompleteClick(KeyContext&, KeyId) {
  if (MiscSetup) MiscSetup->SetBeepCompleteEnable(!MiscSetup->BeepCompleteEnable);
}
void btBeepCompleteTestClick(KeyContext&, KeyId) {
  // The test does not look at BeepCompleteEnable here, so the key asks for the tone even with that
  // beep turned off.
  if (MiscSetup) MiscSetup->PlayCompleteTone();
}
void btBeepWarningClick(KeyContext&, KeyId) {
  if (MiscSetup) MiscSetup->SetBeepWarningEnable(!MiscSetup->BeepWarningEnable);
}
void btBeepWarningTestClick(KeyContext&, KeyId) {
  if (MiscSetup) MiscSetup->PlayWarningTone();
}

void btAboutClick(KeyContext& context, KeyId) {
  if (context.AboutBox) context.AboutBox->ShowModal();
}

// --- Frequency offset -----------------------------------------------------------------------------

void btFOMStatusClick(KeyContext& context, KeyId) {
  // This flag has effects beyond its own key: RefreshSetupKeys disables gating, transform, fixture
  // simulation, conversion and the mixer calibration while it is set.
  if (TScanRange* range = context.ActiveScanRange()) range->SetFOMState(!range->FOMState);
}

// Serves the multiplier keys of both ports. PortOf gives index 1 for a key on bbFreqOffsetPort2
// and index 0 for a key on another page, so moving a key between pages changes the port it edits.
double btFOMMult1GetValue(KeyContext& context, KeyId key) {
  const TScanRange* range = context.ActiveScanRange();
  return range ? range->GetFOMMultiplier(PortOf(key)) : 0.0;
}
void btFOMMult1SetValue(KeyContext& context, KeyId key, double value) {
  if (TScanRange* range = context.ActiveScanRange()) range->SetFOMMultiplier(PortOf(key), TruncatedValue(value));
}
// The dividers share the multipliers' limits here; their setter then raises to 1.
void btFOMMult1Increment(KeyContext&, KeyId, double& value, int rate) {
  // Keeps a stepped factor within -1000 to 1000.
  value = RoundedRateStep(value, rate, -MaxFOMFactor, MaxFOMFactor);
}

double btFOMDiv1GetValue(KeyContext& context, KeyId key) {
  const TScanRange* range = context.ActiveScanRange();
  return range ? range->GetFOMDivider(PortOf(key)) : 0.0;
}
void btFOMDiv1SetValue(KeyContext& context, KeyId key, double value) {
  if (TScanRange* range = context.ActiveScanRange()) range->SetFOMDivider(PortOf(key), TruncatedValue(value));
}

double btFOMOffset1GetValue(KeyContext& context, KeyId key) {
  const TScanRange* range = context.ActiveScanRange();
  return range ? range->GetFOMOffset(PortOf(key)) : 0.0;
}
void btFOMOffset1SetValue(KeyContext& context, KeyId key, double value) {
  // Unlike the factors, the offset is passed untruncated, since it is a frequency in Hz and may
  // have a fraction.
  if (TScanRange* range = context.ActiveScanRange()) range->SetFOMOffset(PortOf(key), value);
}
void btFOMOffset1Increment(KeyContext&, KeyId, double& value, int rate) {
  // The linear kind is passed whatever sweep the channel runs, because an offset is a frequency
  // even when the sweep axis is not.
  value = KindStep(value, rate, static_cast<int>(TSweepType::Linear), false);
  if (Device) {
    // The widest useful shift is the instrument's whole span, in either direction. An instrument
    // covering 1 MHz to 8001 MHz, for example, would limit the steps to -8000 to +8000 MHz.
    // Without a device there is no span to use and the stepped value stays unlimited.
    const double span = Device->GetMaxFrequency() - Device->MinFrequency;
    value = ClampedStep(value, -span, span);
  }
}

void btFOMAdjustONClick(KeyContext& context, KeyId) {
  if (TScanRange* range = context.ActiveScanRange()) range->SetFOMAdjust(!range->FOMAdjust);
}

// The setter wraps past the last port.
void btFOMAdjPortClick(KeyContext& context, KeyId) {
  if (TScanRange* range = context.ActiveScanRange()) range->SetFOMAdjPort(range->FOMAdjPort + 1);
}

// Reads the value of the port currently chosen with btFOMAdjPort, so pressing that key also
// changes which value this one shows and edits.
double btFOMAdjValueGetValue(KeyContext& context, KeyId) {
  const TScanRange* range = context.ActiveScanRange();
  return range ? range->GetFOMAdjValue(range->FOMAdjPort) : 0.0;
}
void btFOMAdjValueSetValue(KeyContext& context, KeyId, double value) {
  if (TScanRange* range = context.ActiveScanRange()) range->SetFOMAdjValue(range->FOMAdjPort, value);
}
void btFOMAdjValueIncrement(KeyContext&, KeyId, double& value, int rate) {
  // Steps first and limits afterwards, so a step that would land on 500100 Hz stops at 500000.
  value = ClampedStep(KindStep(value, rate, static_cast<int>(TSweepType::Linear), false), -MaxFOMAdjValue,
                      MaxFOMAdjValue);
}

void btFOMContinuousClick(KeyContext& context, KeyId) {
  if (TScanRange* range = context.ActiveScanRange()) range->SetFOMAdjContinuous(!range->FOMAdjContinuos);
}

void btFOMAdjImmediateClick(KeyContext& context, KeyId) {
  // No mode is checked here; RefreshSetupKeys keeps the key disabled unless both the offset mode
  // and the adjustment are on.
  if (TScanRange* range = context.ActiveScanRange()) range->StartFOMAdjust();
}

void btFOMAdjPeriodClick(KeyContext& context, KeyId key) {
  const int position = context.PositionOn(PageId::bbFOMAdjustPeriod, key);
  // Only places 0, 1 and 2 are period codes. RefreshSetupKeys uses the same number as an index to
  // check the key, so page order and codes must stay equal.
  if (position < 0 || position > 2) return;
  if (TScanRange* range = context.ActiveScanRange()) range->SetFOMAdjPeriod(position);
}

// --- What the keys show ---------------------------------------------------------------------

// The frequency offset mode, the keys it disables, and the factory correction.
void RefreshSetupKeys(const TKeyWriter& w, const TActiveObjects& a) {
  using namespace keytext;
  // The range comes as a reference, so the caller must have an active channel ready; there is no
  // null test as in the click handlers.
  const TScanRange& r = a.R;
  w.OnOff(KeyId::btFOMStatus, r.FOMState);
  w.OnOff(KeyId::btFreqOffset, r.FOMState);
  // In these five tables the index is the port, 0 or 1, matching the range's per-port arrays.
  // Swapping two entries would show one port's values on the other port's keys.
  static constexpr KeyId Mult[2] = {KeyId::btFOMMult1, KeyId::btFOMMult2};
  static constexpr KeyId Div[2] = {KeyId::btFOMDiv1, KeyId::btFOMDiv2};
  static constexpr KeyId Offset[2] = {KeyId::btFOMOffset1, KeyId::btFOMOffset2};
  static constexpr KeyId Start[2] = {KeyId::btFOMStart1, KeyId::btFOMStart2};
  static constexpr KeyId Stop[2] = {KeyId::btFOMStop1, KeyId::btFOMStop2};
  for (int p = 0; p < 2; ++p) {
    w.Integer(Mult[p], r.FOMMultiplier[static_cast<std::size_t>(p)]);
    w.Integer(Div[p], r.FOMDivider[static_cast<std::size_t>(p)]);
    w.Eng(Offset[p], r.FOMOffset[static_cast<std::size_t>(p)], Hz());
    // The sweep limits are converted to the port's own frequency, because the instrument's limits
    // apply to what the port has to produce.
    const double start = r.GetPortFrequencyNoAdjust(p, r.GetStartFrequency());
    const double stop = r.GetPortFrequencyNoAdjust(p, r.GetStopFrequency());
    // A star marks a limit the instrument cannot reach. If the port's start works out at 9 GHz on
    // an instrument ending at 8 GHz, the caption shows that frequency followed by "*"; nothing is
    // blocked here.
    w.Sub(Start[p], Eng(r.GetPortStartFrequencyNoAdjust(p), Hz()) + (r.IsFrequencyInRange(start) ? "" : "*"));
    w.Sub(Stop[p], Eng(r.GetPortStopFrequencyNoAdjust(p), Hz()) + (r.IsFrequencyInRange(stop) ? "" : "*"));
  }
  w.OnOff(KeyId::btFOMAdjust, r.FOMAdjust);
  w.OnOff(KeyId::btFOMAdjustON, r.FOMAdjust);
  // The stored port becomes an array index once, and that index serves both the caption and the
  // value below, so the two always name the same port. Index 0 is shown as 1.
  const int adjPort = PortIndex(r.FOMAdjPort);
  w.Integer(KeyId::btFOMAdjPort, adjPort + 1);
  w.Keys.CheckAtIndex(PageId::bbFOMAdjustPeriod, r.FOMAdjPeriod);
  w.Eng(KeyId::btFOMAdjValue, r.FOMAdjValue[static_cast<std::size_t>(adjPort)], Hz());
  // A single adjustment needs both the offset mode and the adjustment switched on; either one off
  // disables the key.
  w.Enable(KeyId::btFOMAdjImmediate, r.FOMState && r.FOMAdjust);
  w.OnOff(KeyId::btFOMContinuous, r.FOMAdjContinuos);
  // The offset sweep has no common frequency axis for these.
  const bool noOffset = !r.FOMState;
  w.Enable({KeyId::btVectirMixerCal, KeyId::btGating, KeyId::btTransform, KeyId::btFixtureSim, KeyId::btConversion},
           noOffset);
  // These menu items lead to the same functions as the keys above and must follow them, or a
  // function disabled on the soft keys would stay reachable from the menu.
  w.Items({MenuItemId::miAnalysisGating, MenuItemId::miAnalysisTransform, MenuItemId::miAnalysisFixtureSim,
           MenuItemId::miAnalysisConversion},
          noOffset);

  w.OnOff(KeyId::btFactoryCalEnabled, r.SystemCorrection);
}

// --- Registration ---------------------------------------------------------------------------------

void RegisterSetupKeys(TKeyBindings& bindings) {
  bindings.BindClick(KeyId::btRemoteState1, btRemoteState1Click);
  bindings.BindClick(KeyId::btGPIBEnabled, btGPIBEnabledClick);
  bindings.BindValue(KeyId::btGPIBAddress,
                     {btGPIBAddressGetValue, btGPIBAddressSetValue, btGPIBAddressIncrement, false, false, false});
  bindings.BindClick(KeyId::btVXI11Enabled, btVXI11EnabledClick);
  // Both keys share a handler, which finds the type from the key's place on the page.
  for (KeyId key : {KeyId::btSensorNRPZ51, KeyId::btSensorNRVZ51}) bindings.BindClick(key, btSensorNRVZ51Click);
  bindings.BindValue(KeyId::btPowerMeterGpibBoard, {btPowerMeterGpibBoardGetValue, btPowerMeterGpibBoardSetValue,
                                                    btPowerMeterGpibBoardIncrement, false, false, false});
  // The address borrows the board's step handler, which works on the passed value alone and never
  // touches the meter.
  bindings.BindValue(KeyId::btPowerMeterGpibAddress, {btPowerMeterGpibAddressGetValue, btPowerMeterGpibAddressSetValue,
                                                      btPowerMeterGpibBoardIncrement, false, false, false});
  bindings.BindClick(KeyId::btSensorInfo, btSensorInfoClick);
  bindings.BindClick(KeyId::btRefSource, btRefSourceClick);
  bindings.BindClick(KeyId::btFactoryCalEnabled, btFactoryCalEnabledClick);
  bindings.BindClick(KeyId::btRFOut, btRFOutClick);
  bindings.BindClick(KeyId::btBeepComplete, btBeepCompleteClick);
  bindings.BindClick(KeyId::btBeepCompleteTest, btBeepCompleteTestClick);
  bindings.BindClick(KeyId::btBeepWarning, btBeepWarningClick);
  bindings.BindClick(KeyId::btBeepWarningTest, btBeepWarningTestClick);
  bindings.BindClick(KeyId::btAbout, btAboutClick);

  bindings.BindClick(KeyId::btFOMStatus, btFOMStatusClick);
  for (KeyId key : {KeyId::btFOMMult1, KeyId::btFOMMult2}) {
    bindings.BindValue(key, {btFOMMult1GetValue, btFOMMult1SetValue, btFOMMult1Increment, false, false, false});
  }
  for (KeyId key : {KeyId::btFOMDiv1, KeyId::btFOMDiv2}) {
    // Dividers have their own getter and setter but step with the multipliers' handler, so a
    // change to its limits affects both.
    bindings.BindValue(key, {btFOMDiv1GetValue, btFOMDiv1SetValue, btFOMMult1Increment, false, false, false});
  }
  for (KeyId key : {KeyId::btFOMOffset1, KeyId::btFOMOffset2}) {
    // The first flag is true for the offset and the adjust value, the two entries in Hz, and false
    // for the addresses and factors.
    bindings.BindValue(key, {btFOMOffset1GetValue, btFOMOffset1SetValue, btFOMOffset1Increment, true, false, false});
  }
  bindings.BindClick(KeyId::btFOMAdjustON, btFOMAdjustONClick);
  bindings.BindClick(KeyId::btFOMAdjPort, btFOMAdjPortClick);
  bindings.BindValue(KeyId::btFOMAdjValue,
                     {btFOMAdjValueGetValue, btFOMAdjValueSetValue, btFOMAdjValueIncrement, true, false, false});
  bindings.BindClick(KeyId::btFOMContinuous, btFOMContinuousClick);
  bindings.BindClick(KeyId::btFOMAdjImmediate, btFOMAdjImmediateClick);
  for (KeyId key : {KeyId::btFOMAdjPeriod3s, KeyId::btFOMAdjPeriod10s, KeyId::btFOMAdjPeriod30s}) {
    bindings.BindClick(key, btFOMAdjPeriodClick);
  }
}
