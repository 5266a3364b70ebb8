/*
 * Turns presses on the calibration keys into calls on the calibrator, on the active channel's
 * calibration data and on the page stack. Measuring and applying go through MeasureAt and Apply,
 * which resolve the port when the key is pressed; clearing goes through ClearThenShow. PortRefl
 * and PortTrans in the calibration data are the shared state: the select keys flip them, and the
 * measure, apply, clear and refresh code reads them afterwards, so a port has to be chosen before
 * its standards are measured. RegisterCalibrationKeys ties key ids to handlers, and
 * RefreshCalibrationKeys derives check marks and enabled states from the data collected so far.
 */
#include "ui/model/keys/CalibrationKeys.h"

#include <cstdint>

#include "calibration/CalData.h"
#include "engine/ranges/ScanRange.h"
#include "ui/model/Main.h"
#include "ui/model/ServiceFormSlots.h"
#include "ui/model/keys/ActiveViewKeys.h"
#include "ui/model/keys/KeyContext.h"
#include "ui/model/keys/KeyRegistry.h"
#include "ui/model/keys/WithCalibrator.h"

namespace {

// Left unscoped so that a value converts to an integer without a cast where MeasureAt hands it to
// the calibrator. The numbers are the calibrator's standard codes, so reordering the names must
// not change them.
enum TStandard : std::uint8_t { Open = 0, Short = 1, Load = 2, Thru = 3, Isolation = 4 };
// Follows the single port codes 0 and 1, and is passed where a standard is measured, or a
// correction computed, for the two ports together.
constexpr std::uint8_t BothPorts = 2;

// Where the port or direction of a procedure comes from.
enum class TPortOf : std::uint8_t { Refl, Trans, Port1, Port2, Both };

// Reads PortRefl or PortTrans at the moment of the call, so a handler needs no port of its own.
// With PortTrans at 1, Trans gives 1, while Port1 gives 0 whatever the selection is. Both leaves
// the switch and takes the return at the end, which also gives a value outside the enum a defined
// result.
std::uint8_t PortCode(const TCalData& data, TPortOf from) {
  switch (from) {
    case TPortOf::Refl:
      return static_cast<std::uint8_t>(data.PortRefl);
    case TPortOf::Trans:
      return static_cast<std::uint8_t>(data.PortTrans);
    case TPortOf::Port1:
      return 0;
    case TPortOf::Port2:
      return 1;
    case TPortOf::Both:
      break;
  }
  return BothPorts;
}

// Common path of the standard keys. WithCalibrator supplies the calibrator, the channel and its
// data; the lambda takes the calibrator as auto so that it does not depend on one calibrator
// class. The port is resolved inside the lambda because the data is not available before that.
void MeasureAt(KeyContext& context, TStandard standard, TPortOf from) {
  WithCalibrator(context, [&](auto& calibrator, TChannel* channel, const TCalData& data) {
    // Ordinary standards: no mixer frequency, neither mixer mode.
    calibrator.MeasureStandard(channel, standard, PortCode(data, from), -1, false, false);
  });
}

// Counterpart of MeasureAt for the "Apply" keys. The port source given here must match the one the
// procedure's standards were measured with, otherwise the correction would be computed from
// another port's data.
void Apply(KeyContext& context, TCalType kind, TPortOf from) {
  WithCalibrator(context, [&](auto& calibrator, TChannel* channel, const TCalData& data) {
    calibrator.ApplyCalibration(channel, kind, PortCode(data, from));
  });
}

// Runs a clear on the active calibration data, then shows the procedure page.
template <class Clear>
void ClearThenShow(KeyContext& context, PageId procedure, Clear clear) {
  // The page change stands outside the test, so the operator gets back to the procedure page even
  // when there is no calibration data to clear.
  if (TCalData* data = context.Main.ActiveCalData()) clear(*data);
  context.SetTopmost(procedure);
}

}  // namespace

// The flag is compared with 0 instead of being negated as a number, so any nonzero value counts as
// on and the next press switches it off.
void btCorrectionClick(KeyContext& context, KeyId) {
  if (TScanRange* range = context.ActiveScanRange()) range->SetCorrectionEnabled(range->CorrectionEnabled == 0);
}

// Flips between 0 and 1: 1 - 0 gives 1 and 1 - 1 gives 0. This holds as long as PortRefl stays
// within those two values. Nothing measured is cleared here; the refresh afterwards looks at the
// other port's slots, so marks may vanish and come back when the port is flipped again.
void btReflPort1Click(KeyContext& context, KeyId) {
  if (TCalData* data = context.Main.ActiveCalData()) data->SetPortRefl(1 - data->PortRefl);
}

// Same flip for the transmission direction. The value doubles as the port of the One Path 2-Port
// reflection standards, so flipping it redirects those keys as well.
void btTransPort1Click(KeyContext& context, KeyId) {
  if (TCalData* data = context.Main.ActiveCalData()) data->SetPortTrans(1 - data->PortTrans);
}

// Standards of the response and one-port procedures. The reflection ones follow PortRefl, while
// thru and isolation follow PortTrans, because a transmission has a direction where a reflection
// has a port.
void btCalShort1Click(KeyContext& context, KeyId) { MeasureAt(context, Short, TPortOf::Refl); }
void btCalOpen1Click(KeyContext& context, KeyId) { MeasureAt(context, Open, TPortOf::Refl); }
void btCalLoad1Click(KeyContext& context, KeyId) { MeasureAt(context, Load, TPortOf::Refl); }
void btCalThru1Click(KeyContext& context, KeyId) { MeasureAt(context, Thru, TPortOf::Trans); }
void btCalRTIsol1Click(KeyContext& context, KeyId) { MeasureAt(context, Isolation, TPortOf::Trans); }
// One Path 2-Port measures its reflection standards at the source port of its direction.
void btCalOpen3Click(KeyContext& context, KeyId) { MeasureAt(context, Open, TPortOf::Trans); }
void btCalShort3Click(KeyContext& context, KeyId) { MeasureAt(context, Short, TPortOf::Trans); }
void btCalLoad4Click(KeyContext& context, KeyId) { MeasureAt(context, Load, TPortOf::Trans); }
// The full two-port keys name their port outright, so they ignore both selections; a press on
// btCalShortP2 measures port code 1 even while PortRefl is 0.
void btCalOpenP1Click(KeyContext& context, KeyId) { MeasureAt(context, Open, TPortOf::Port1); }
void btCalShortP1Click(KeyContext& context, KeyId) { MeasureAt(context, Short, TPortOf::Port1); }
void btCalLoadP1Click(KeyContext& context, KeyId) { MeasureAt(context, Load, TPortOf::Port1); }
void btCalOpenP2Click(KeyContext& context, KeyId) { MeasureAt(context, Open, TPortOf::Port2); }
void btCalShortP2Click(KeyContext& context, KeyId) { MeasureAt(context, Short, TPortOf::Port2); }
void btCalLoadP2Click(KeyContext& context, KeyId) { MeasureAt(context, Load, TPortOf::Port2); }
// One press covers the two directions, which is why the port code is BothPorts and the refresh
// asks for data from port 0 and port 1 before it ticks the key.
void btCalThru2DClick(KeyContext& context, KeyId) { MeasureAt(context, Thru, TPortOf::Both); }
void btCalRTIsol2DClick(KeyContext& context, KeyId) { MeasureAt(context, Isolation, TPortOf::Both); }

// Each procedure applies with the port source of its own standards: Trans for the thru response
// and One Path 2-Port, Refl for the open, short and one-port ones, Both for the full two-port.
void btRTDoneClick(KeyContext& context, KeyId) { Apply(context, TCalType::ResponseThru, TPortOf::Trans); }
void btRODoneClick(KeyContext& context, KeyId) { Apply(context, TCalType::ResponseOpen, TPortOf::Refl); }
void btRSDoneClick(KeyContext& context, KeyId) { Apply(context, TCalType::ResponseShort, TPortOf::Refl); }
void btF1DoneClick(KeyContext& context, KeyId) { Apply(context, TCalType::FullOnePort, TPortOf::Refl); }
void btERDoneClick(KeyContext& context, KeyId) { Apply(context, TCalType::OnePathTwoPort, TPortOf::Trans); }
void btF2DoneClick(KeyContext& context, KeyId) { Apply(context, TCalType::FullTwoPort, TPortOf::Both); }

// The port is read when "OK" is pressed, so the data cleared belongs to the selection in force at
// that moment. The other port's data is not named in the call.
void btRSCancelOkClick(KeyContext& context, KeyId) {
  ClearThenShow(context, PageId::bbRS, [](TCalData& d) { d.ClearResponseShort(d.PortRefl); });
}
void btROCancelOkClick(KeyContext& context, KeyId) {
  ClearThenShow(context, PageId::bbRO, [](TCalData& d) { d.ClearResponseOpen(d.PortRefl); });
}
void btRTCancelOkClick(KeyContext& context, KeyId) {
  ClearThenShow(context, PageId::bbRT, [](TCalData& d) { d.ClearResponseThru(d.PortTrans); });
}
void btF1CancelOkClick(KeyContext& context, KeyId) {
  ClearThenShow(context, PageId::bbF1, [](TCalData& d) { d.ClearOnePort(d.PortRefl); });
}
void btERCancelOkClick(KeyContext& context, KeyId) {
  ClearThenShow(context, PageId::bbER, [](TCalData& d) { d.ClearOnePath(d.PortTrans); });
}
// Takes no port, unlike the other clears, since this procedure is not tied to a selection.
void btF2CancelOkClick(KeyContext& context, KeyId) {
  ClearThenShow(context, PageId::bbF2, [](TCalData& d) { d.ClearTwoPort(); });
}

// Declining a cancel leaves the calibration data alone and just brings the procedure page back to
// the top.
void btRSCancelNoClick(KeyContext& context, KeyId) { context.SetTopmost(PageId::bbRS); }
void btROCancelNoClick(KeyContext& context, KeyId) { context.SetTopmost(PageId::bbRO); }
void btRTCancelNoClick(KeyContext& context, KeyId) { context.SetTopmost(PageId::bbRT); }
void btF1CancelNoClick(KeyContext& context, KeyId) { context.SetTopmost(PageId::bbF1); }
void btERCancelNoClick(KeyContext& context, KeyId) { context.SetTopmost(PageId::bbER); }
// Its title key leads back to the procedure page.
void btF2CancelNoClick(KeyContext& context, KeyId) { context.Return(PageId::bbF2Cancel); }

// A service form that sent the operator to calibrate waits for the procedure page to go.
void CalibrationPageHide(KeyContext& context, PageId page) {
  // A receiver set in the context's service forms takes precedence; the global CalibrationReturns
  // is the fallback. With neither present the page closes without further notice.
  ICalibrationPageReturns* returns = context.ServiceForms.CalibrationReturns;
  if (!returns) returns = CalibrationReturns.get();
  if (returns) returns->CalibrationPageHidden(page);
}

// Keys that do the same job on different pages share one handler: btCalLoad1, btCalLoad2 and
// btCalLoad3 all measure the load at PortRefl. This works because the handlers ignore the key id
// they are given. A key added to a page needs an entry here to react to a click.
void RegisterCalibrationKeys(TKeyBindings& bindings) {
  bindings.BindClicks({
      {KeyId::btCorrection, btCorrectionClick},
      {KeyId::btReflPort1, btReflPort1Click},
      {KeyId::btReflPort2, btReflPort1Click},
      {KeyId::btReflPort3, btReflPort1Click},
      {KeyId::btTransPort1, btTransPort1Click},
      {KeyId::btTransPort2, btTransPort1Click},
      {KeyId::btCalShort1, btCalShort1Click},
      {KeyId::btCalShort2, btCalShort1Click},
      {KeyId::btCalOpen1, btCalOpen1Click},
      {KeyId::btCalOpen2, btCalOpen1Click},
      {KeyId::btCalLoad1, btCalLoad1Click},
      {KeyId::btCalLoad2, btCalLoad1Click},
      {KeyId::btCalLoad3, btCalLoad1Click},
      {KeyId::btCalThru1, btCalThru1Click},
      {KeyId::btCalThru2, btCalThru1Click},
      {KeyId::btCalRTIsol1, btCalRTIsol1Click},
      {KeyId::btCalRTIsol2, btCalRTIsol1Click},
      {KeyId::btCalOpen3, btCalOpen3Click},
      {KeyId::btCalShort3, btCalShort3Click},
      {KeyId::btCalLoad4, btCalLoad4Click},
      {KeyId::btCalOpenP1, btCalOpenP1Click},
      {KeyId::btCalShortP1, btCalShortP1Click},
      {KeyId::btCalLoadP1, btCalLoadP1Click},
      {KeyId::btCalOpenP2, btCalOpenP2Click},
      {KeyId::btCalShortP2, btCalShortP2Click},
      {KeyId::btCalLoadP2, btCalLoadP2Click},
      {KeyId::btCalThru2D, btCalThru2DClick},
      {KeyId::btCalRTIsol2D, btCalRTIsol2DClick},
      {KeyId::btRTDone, btRTDoneClick},
      {KeyId::btRODone, btRODoneClick},
      {KeyId::btRSDone, btRSDoneClick},
      {KeyId::btF1Done, btF1DoneClick},
      {KeyId::btERDone, btERDoneClick},
      {KeyId::btF2Done, btF2DoneClick},
      {KeyId::btRSCancelOk, btRSCancelOkClick},
      {KeyId::btROCancelOk, btROCancelOkClick},
      {KeyId::btRTCancelOk, btRTCancelOkClick},
      {KeyId::btF1CancelOk, btF1CancelOkClick},
      {KeyId::btERCancelOk, btERCancelOkClick},
      {KeyId::btF2CancelOk, btF2CancelOkClick},
      {KeyId::btRSCancelNo, btRSCancelNoClick},
      {KeyId::btROCancelNo, btROCancelNoClick},
      {KeyId::btRTCancelNo, btRTCancelNoClick},
      {KeyId::btF1CancelNo, btF1CancelNoClick},
      {KeyId::btERCancelNo, btERCancelNoClick},
      {KeyId::btF2CancelNo, btF2CancelNoClick},
  });
  // The hide handler is tied to the one-port, two-port and one-path pages; the three response
  // pages get no such notice from here.
  for (PageId page : {PageId::bbF1, PageId::bbF2, PageId::bbER}) bindings.BindHide(page, CalibrationPageHide);
}

// --- What the keys show ---------------------------------------------------------------------

// The correction switch and which standards each procedure has measured.
void RefreshCalibrationKeys(const TKeyWriter& w, const TActiveObjects& a) {
  // Written before the data check below, because the switch depends on the range and stays
  // meaningful without calibration data.
  w.OnOff(KeyId::btCorrection, a.R.CorrectionEnabled != 0);
  // Without calibration data the remaining keys are not written at all, so they keep whatever
  // state they had.
  if (!a.D) return;
  const TCalData& d = *a.D;
  // From here on pr and pt serve as indices into the per-port arrays, 0 for port 1 and 1 for port
  // 2. With PortTrans at 1 the direction keys read "1-2 (S12)".
  const int pr = PortIndex(d.PortRefl);
  const int pt = PortIndex(d.PortTrans);
  const std::string refl = pr == 1 ? "2 (S22)" : "1 (S11)";
  for (KeyId key : {KeyId::btReflPort1, KeyId::btReflPort2, KeyId::btReflPort3}) w.Sub(key, refl);
  w.Sub(KeyId::btTransPort1, pt == 1 ? "1-2 (S12)" : "2-1 (S21)");
  w.Sub(KeyId::btTransPort2, pt == 1 ? "1-2 (S12 S22)" : "2-1 (S21 S11)");

  // These lambdas look at the collected data itself rather than at a record of key presses. Since
  // the procedures share the arrays, a short measured at port 1 ticks btCalShort1, btCalShort2 and
  // btCalShortP1 together while PortRefl selects that port.
  const auto shortAt = [&d](int p) { return Measured(d.ShortData[p]); };
  const auto openAt = [&d](int p) { return Measured(d.OpenData[p]); };
  const auto loadAt = [&d](int p) { return Measured(d.LoadData[p]); };
  const auto thruFrom = [&d](int p) { return Measured(d.ThruTransData[p]); };
  // The two-port procedures need the match reading besides the transmission. A direction with
  // transmission data alone therefore ticks btCalThru1 but not btCalThru2.
  const auto fullThruFrom = [&d](int p) { return Measured(d.ThruTransData[p]) && Measured(d.ThruMatchData[p]); };
  const auto isolFrom = [&d](int p) { return Measured(d.IsolationData[p]); };

  // Response (Short), (Open), (Thru).
  const bool rsShort = shortAt(pr), rsLoad = loadAt(pr);
  // In the response procedures one standard is required and the second is optional: the short
  // alone enables "Apply", while either the short or the load is enough to enable the cancel key.
  w.Check(KeyId::btCalShort1, rsShort);
  w.Check(KeyId::btCalLoad1, rsLoad);
  w.Enable(KeyId::btRSDone, rsShort);
  w.Enable(KeyId::btRSCancel, rsShort || rsLoad);
  const bool roOpen = openAt(pr), roLoad = loadAt(pr);
  w.Check(KeyId::btCalOpen1, roOpen);
  w.Check(KeyId::btCalLoad2, roLoad);
  w.Enable(KeyId::btRODone, roOpen);
  w.Enable(KeyId::btROCancel, roOpen || roLoad);
  const bool rtThru = thruFrom(pt), rtIsol = isolFrom(pt);
  w.Check(KeyId::btCalThru1, rtThru);
  w.Check(KeyId::btCalRTIsol1, rtIsol);
  w.Enable(KeyId::btRTDone, rtThru);
  w.Enable(KeyId::btRTCancel, rtThru || rtIsol);

  // Full 1-Port.
  const bool f1Short = shortAt(pr), f1Open = openAt(pr), f1Load = loadAt(pr);
  w.Check(KeyId::btCalShort2, f1Short);
  w.Check(KeyId::btCalOpen2, f1Open);
  w.Check(KeyId::btCalLoad3, f1Load);
  // "Apply" needs the three standards at the same port, whereas a single one is enough to make
  // cancelling worthwhile. A short and an open without a load leave btF1Done disabled and
  // btF1Cancel enabled.
  w.Enable(KeyId::btF1Done, f1Short && f1Open && f1Load);
  w.Enable(KeyId::btF1Cancel, f1Short || f1Open || f1Load);

  // One Path 2-Port.
  const bool erShort = shortAt(pt), erOpen = openAt(pt), erLoad = loadAt(pt), erThru = fullThruFrom(pt),
             erIsol = isolFrom(pt);
  w.Check(KeyId::btCalShort3, erShort);
  w.Check(KeyId::btCalOpen3, erOpen);
  w.Check(KeyId::btCalLoad4, erLoad);
  w.Check(KeyId::btCalThru2, erThru);
  w.Check(KeyId::btCalRTIsol2, erIsol);
  // Isolation is left out of the condition for applying but counts for cancelling, so it is
  // optional and can still be cleared when it is the sole thing measured.
  w.Enable(KeyId::btERDone, erShort && erOpen && erLoad && erThru);
  w.Enable(KeyId::btERCancel, erShort || erOpen || erLoad || erThru || erIsol);

  // Full 2-Port: the isolation is optional.
  const bool reflection[6] = {shortAt(0), openAt(0), loadAt(0), shortAt(1), openAt(1), loadAt(1)};
  // Must keep the order of the reflection array above, short, open, load for port 1 and then for
  // port 2, because the loop pairs key and state by index.
  const KeyId reflectionKeys[6] = {KeyId::btCalShortP1, KeyId::btCalOpenP1, KeyId::btCalLoadP1,
                                   KeyId::btCalShortP2, KeyId::btCalOpenP2, KeyId::btCalLoadP2};
  // The start values are the neutral ones: all begins true and is lost at the first missing
  // standard, any begins false and is won by the first one present.
  bool all = true;
  bool any = false;
  for (int i = 0; i < 6; ++i) {
    w.Check(reflectionKeys[i], reflection[i]);
    all = all && reflection[i];
    any = any || reflection[i];
  }
  // A thru or isolation counts here once it exists in both directions, matching the single key
  // press that measures the pair.
  const bool f2Thru = fullThruFrom(0) && fullThruFrom(1);
  const bool f2Isol = isolFrom(0) && isolFrom(1);
  w.Check(KeyId::btCalThru2D, f2Thru);
  w.Check(KeyId::btCalRTIsol2D, f2Isol);
  w.Enable(KeyId::btF2Done, all && f2Thru);
  w.Enable(KeyId::btF2Cancel, any || f2Thru || f2Isol);
}
