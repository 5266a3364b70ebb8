// The keys of the active channel: every check mark, sub-caption and enabled state that
// shows its window, channel, range, active trace, calibration data and markers. The keys
// hold nothing of their own; each run writes them all, and a key repaints only when its
// value changed.

#include <algorithm>
#include <cmath>

#include "calibration/CalData.h"
#include "core/FloatText.h"
#include "core/Lang.h"
#include "engine/link/Device.h"
#include "engine/ranges/ScanRange.h"
#include "platform/base/EventLoop.h"
#include "traces/Channel.h"
#include "traces/Marker.h"
#include "traces/Trace.h"
#include "ui/model/Main.h"
#include "ui/model/softkeys/KeyWriter.h"

namespace {

using namespace keytext;

// Bundles the objects behind one run of the key writers, so that each of them gets the same
// resolved channel, range and trace. SyncActiveViewKeys builds it on the stack after checking the
// pointers, which is why most members are references and need no test. D and K are the exceptions
// and may be null: the calibration writers are called only with D present, and the marker writer
// tests K itself. The struct owns nothing and must not outlive the run, since the view, channel or
// trace may be freed afterwards.
struct TActive {
  TView& V;
  TChannel& C;
  TScanRange& R;
  TTrace& T;
  TCalData* D;  // none without calibration data
  TMarkers& M;
  TMarker* K;   // the active marker; none for an index outside the markers
  int ShownChannels;
};

// A standard counts as measured as soon as its array holds a value. Neither the number of points
// nor the values are looked at, so clearing the array is what takes the check mark away again.
bool Measured(const TComplexes& data) { return !data.empty(); }
bool Measured(const TDoubles& data) { return !data.empty(); }

// The null test comes first, so callers can write KOn(a) && a.K->... without a test of their own.
// A marker that exists but is switched off gives false here, although its settings can still be
// read through K.
bool KOn(const TActive& a) { return a.K && a.K->Enabled; }

// --- Display, measurement, format and scale ---------------------------------------------

void WriteDisplayKeys(const TKeyWriter& w, const TActive& a) {
  ISoftKeys& keys = w.Keys;
  // The layout's stored value serves directly as the position of its key on the page, so the order
  // of the keys and the numbering of the layouts have to stay in step.
  keys.CheckAtIndex(PageId::bbTraceLayout, a.V.TraceLayout);
  const TMeasParam parameter = a.T.Parameter;
  // SPort counts from zero, so 1 selects the second port. The A and B receivers need it to choose
  // between two keys, and for the power sensor the same number is the key's position.
  const bool port2 = a.T.SPort == 1;
  // Relies on the S-parameters being numbered without gaps from S11 to S22 and in the order of the
  // keys on the page, because the value is passed on as an index. A parameter inserted between
  // them would shift the check mark. The receivers and the power sensor lie outside this range and
  // are handled one by one below.
  if (parameter >= MeasParam::S11 && parameter <= MeasParam::S22) {
    keys.CheckAtIndex(PageId::bbMeas, parameter);
  } else if (parameter == MeasParam::R1) {
    w.Check(KeyId::btAbsR1, true);
  } else if (parameter == MeasParam::R2) {
    w.Check(KeyId::btAbsR2, true);
  } else if (parameter == MeasParam::A) {
    // By name: two receiver keys share a tag.
    w.Check(port2 ? KeyId::btAbsA2 : KeyId::btAbsA1, true);
  } else if (parameter == MeasParam::B) {
    w.Check(port2 ? KeyId::btAbsB2 : KeyId::btAbsB1, true);
  } else if (parameter == MeasParam::PowerSensor) {
    keys.CheckAtIndex(PageId::bbPowerSensor, a.T.SPort);
  }
  w.CopyToTitles({PageId::bbPowerSensorCancel}, KeyId::btMeas);

  const TFormat& format = a.T.GetCurrentFormat();
  const int formatType = static_cast<int>(a.T.FormatType);
  const TChartKind chart = a.T.GetChartKind();
  // Each chart kind has its own format page, and the keys there carry the FormatType number as
  // their tag. Looking up by tag leaves the pages free to order their keys. A chart kind added to
  // the enum needs a case here, or no format key would be checked for it.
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
  // The grid divisions and the reference line apply only to a rectangular chart, so their keys are
  // disabled for Smith and polar charts. The scale key stays enabled for all three. The values are
  // written in either case, so a disabled key still shows the current number.
  const bool rectangular = chart == TChartKind::Rectangular;
  w.Integer(KeyId::btDivisions, a.V.Divisions);
  w.Enable(KeyId::btDivisions, rectangular);
  w.Eng(KeyId::btScaleDiv, format.ScaleDiv, a.T.GetScaleUnitText());
  w.Integer(KeyId::btRefPosition, format.ReferencePosition);
  w.Enable(KeyId::btRefPosition, rectangular);
  w.Enable(KeyId::btAutoRef, rectangular);
  w.Eng(KeyId::btRefValue, format.ReferenceValue, a.T.GetRefValueUnitText());
  w.Enable(KeyId::btRefValue, rectangular);
  w.Eng(KeyId::btEDelay, a.T.ElectricalDelay, Seconds());
  w.Eng(KeyId::btPhaseOffset, a.T.PhaseOffset, Degree);

  // Here the tag is the number of traces itself: a channel with 4 traces checks the key tagged 4,
  // wherever it stands on the page.
  keys.CheckByTag(PageId::bbNumTraces, a.C.Count());
  keys.CheckAtIndex(PageId::bbTraceDisplay, static_cast<int>(a.T.TraceDisplay));
  // Showing memory or computing with it needs a stored memory trace. The keys and the menu item
  // take the same flag, so that both ways to the function open and close together.
  const bool memory = a.T.HasMemory();
  w.Enable({KeyId::btTraceMemory, KeyId::btTraceDataMemory, KeyId::btTraceMath}, memory);
  w.Item(MenuItemId::miDisplayTraceMath, memory);
  keys.CheckAtIndex(PageId::bbTraceMath, static_cast<int>(a.T.DataMath));
  w.Check(KeyId::btShowTitle, a.V.ShowTitle);
}

// --- Average and stimulus ---------------------------------------------------------------------

void WriteStimulusKeys(const TKeyWriter& w, const TActive& a) {
  const TScanRange& r = a.R;
  w.Eng(KeyId::btIFBW, r.IFBW, Hz());
  w.Eng(KeyId::btDelay, r.Delay, Seconds());
  w.Check(KeyId::btAverEnabled, r.AverageEnabled);
  w.Integer(KeyId::btAverFactor, r.AverageFactor);
  w.Check(KeyId::btSmoothing, a.T.Smoothing);
  w.General(KeyId::btSmoAperture, a.T.SmoAperture, " %");

  // The four stimulus values and their unit come from the axis getters of the range, so the same
  // keys serve whatever quantity is being swept. The unit is read once and shared, which keeps the
  // four captions consistent.
  const std::string axisUnit = r.GetAxisUnitText();
  w.Eng(KeyId::btStart, r.GetAxisStart(), axisUnit);
  w.Eng(KeyId::btStop, r.GetAxisStop(), axisUnit);
  w.Eng(KeyId::btCenter, r.GetAxisCenter(), axisUnit);
  w.Eng(KeyId::btSpan, r.GetAxisSpan(), axisUnit);
  w.Keys.CheckAtIndex(PageId::bbSweepType, static_cast<int>(r.SweepType));
  // Device may be null, so it is tested before its field is read. Without a device the power key
  // is disabled.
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
  // A new segment is offered only while the total of all segments is below the device limit. With
  // a limit of 1000, a total of 999 leaves the key enabled and 1000 disables it; without a device
  // it is disabled too.
  w.Enable(KeyId::btSegmAdd, Device && r.GetTotalSegmentPoints() < Device->MaxPoints);
  // One segment has to remain, so deletion starts at two.
  w.Enable(KeyId::btSegmDelete, r.GetSegmentCount() >= 2);
  w.Sub(KeyId::btSegmDisplay, a.V.ShowSegmBaseOrder != 0 ? LangText("Base Order", "Порядок номер.")
                                                          : LangText("Freq Order", "Порядок частот"));
  w.OnOff(KeyId::btCorrection, r.CorrectionEnabled != 0);
}

// --- Calibration procedures ----------------------------------------------------------------------

void WriteProcedureKeys(const TKeyWriter& w, TCalData& d) {
  // Both indices count from zero and select a slot in the per-port data arrays. pr is used by the
  // response reflection and 1-port procedures, pt by the transmission and one-path ones; the two
  // can differ, so each block must keep to its own.
  const int pr = PortIndex(d.PortRefl);
  const int pt = PortIndex(d.PortTrans);
  const std::string refl = pr == 1 ? "2 (S22)" : "1 (S11)";
  // The reflection port is a single setting shared by several procedures, so its caption goes to
  // the key on each of their pages.
  for (KeyId key : {KeyId::btReflPort1, KeyId::btReflPort2, KeyId::btReflPort3}) w.Sub(key, refl);
  w.Sub(KeyId::btTransPort1, pt == 1 ? "1-2 (S12)" : "2-1 (S21)");
  w.Sub(KeyId::btTransPort2, pt == 1 ? "1-2 (S12 S22)" : "2-1 (S21 S11)");

  // These helpers hold a reference to d and look at the arrays when called. Each of them takes a
  // zero-based port index, and for the thru and isolation data that index names the direction.
  const auto shortAt = [&d](int p) { return Measured(d.ShortData[p]); };
  const auto openAt = [&d](int p) { return Measured(d.OpenData[p]); };
  const auto loadAt = [&d](int p) { return Measured(d.LoadData[p]); };
  const auto thruFrom = [&d](int p) { return Measured(d.ThruTransData[p]); };
  // A full thru needs both the transmission and the match sweep. If only the transmission array is
  // filled, the thru key of the Response page is checked while those of the 2-port pages stay
  // clear.
  const auto fullThruFrom = [&d](int p) { return Measured(d.ThruTransData[p]) && Measured(d.ThruMatchData[p]); };
  const auto isolFrom = [&d](int p) { return Measured(d.IsolationData[p]); };

  // Response (Short), (Open), (Thru).
  const bool rsShort = shortAt(pr), rsLoad = loadAt(pr);
  w.Check(KeyId::btCalShort1, rsShort);
  w.Check(KeyId::btCalLoad1, rsLoad);
  // The pattern of all the procedures: Done needs each required standard, Cancel needs at least
  // one measurement to discard. The load is optional in this one. With only the load measured,
  // Done is disabled and Cancel enabled; adding the short enables Done as well.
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
  // Isolation is the optional part here: the thru alone is enough to finish, while isolation alone
  // can only be cancelled.
  w.Enable(KeyId::btRTDone, rtThru);
  w.Enable(KeyId::btRTCancel, rtThru || rtIsol);

  // Full 1-Port.
  const bool f1Short = shortAt(pr), f1Open = openAt(pr), f1Load = loadAt(pr);
  w.Check(KeyId::btCalShort2, f1Short);
  w.Check(KeyId::btCalOpen2, f1Open);
  w.Check(KeyId::btCalLoad3, f1Load);
  // All three reflection standards are required, so short and open without a load leave Done
  // disabled but already enable Cancel.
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
  // The reflection standards are taken at pt, the port of the chosen direction, not at pr. With pt
  // equal to 1 the caption reads S12 S22, and the short, open and load are looked up in slot 1.
  // Isolation counts towards Cancel but is not required for Done.
  w.Enable(KeyId::btERDone, erShort && erOpen && erLoad && erThru);
  w.Enable(KeyId::btERCancel, erShort || erOpen || erLoad || erThru || erIsol);

  // Full 2-Port: the isolation is optional.
  const bool reflection[6] = {shortAt(0), openAt(0), loadAt(0), shortAt(1), openAt(1), loadAt(1)};
  // Runs parallel to the array of flags above it: entry i of one belongs to entry i of the other.
  // Both have to be changed together, or a check mark lands on the key of another standard.
  const KeyId reflectionKeys[6] = {KeyId::btCalShortP1, KeyId::btCalOpenP1, KeyId::btCalLoadP1,
                                   KeyId::btCalShortP2, KeyId::btCalOpenP2, KeyId::btCalLoadP2};
  // The two accumulators start from the neutral values of AND and OR: all turns false at the first
  // missing standard, any turns true at the first measured one.
  bool all = true;
  bool any = false;
  for (int i = 0; i < 6; ++i) {
    w.Check(reflectionKeys[i], reflection[i]);
    all = all && reflection[i];
    any = any || reflection[i];
  }
  // Both directions must be complete. A thru taken from port 1 alone leaves the key unchecked and
  // Done disabled, even with all six reflection standards measured.
  const bool f2Thru = fullThruFrom(0) && fullThruFrom(1);
  const bool f2Isol = isolFrom(0) && isolFrom(1);
  w.Check(KeyId::btCalThru2D, f2Thru);
  w.Check(KeyId::btCalRTIsol2D, f2Isol);
  w.Enable(KeyId::btF2Done, all && f2Thru);
  w.Enable(KeyId::btF2Cancel, any || f2Thru || f2Isol);
}

// --- Mixers ------------------------------------------------------------------------------------------

void WriteMixerKeys(const TKeyWriter& w, TCalData& d) {
  // One row ties a key to its slot in the data. Data points to the whole 2 by 2 array inside the
  // calibration object, so no measurement is copied. The first index is the port and the second
  // the frequency range, both from zero: a key ending in P2F1 reads [1][0].
  struct TReflKey {
    KeyId Key;
    const TComplexes (*Data)[2][2];
    int Port;
    int Freq;
  };
  const TReflKey reflection[12] = {
      {KeyId::btSMCOpenP1F1, &d.SMCOpenData, 0, 0},   {KeyId::btSMCOpenP1F2, &d.SMCOpenData, 0, 1},
      {KeyId::btSMCShortP1F1, &d.SMCShortData, 0, 0}, {KeyId::btSMCShortP1F2, &d.SMCShortData, 0, 1},
      {KeyId::btSMCLoadP1F1, &d.SMCLoadData, 0, 0},   {KeyId::btSMCLoadP1F2, &d.SMCLoadData, 0, 1},
      {KeyId::btSMCOpenP2F1, &d.SMCOpenData, 1, 0},   {KeyId::btSMCOpenP2F2, &d.SMCOpenData, 1, 1},
      {KeyId::btSMCShortP2F1, &d.SMCShortData, 1, 0}, {KeyId::btSMCShortP2F2, &d.SMCShortData, 1, 1},
      {KeyId::btSMCLoadP2F1, &d.SMCLoadData, 1, 0},   {KeyId::btSMCLoadP2F2, &d.SMCLoadData, 1, 1},
  };
  // Apply needs all twelve reflection measurements, so allReflection drops to false at the first
  // empty slot, while any collects whatever has been taken so far. The thru and power measurements
  // join any further down.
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
  // The power calibration is complete when one port has both frequency ranges; the other port may
  // stay empty. P1F1 with P1F2 is enough, whereas P1F1 with P2F2 is not, although two measurements
  // exist in both cases.
  const bool powerPair = (power[0][0] && power[0][1]) || (power[1][0] && power[1][1]);
  w.Enable(KeyId::btScalarMixerApply, allReflection && thru[0] && thru[1] && powerPair);
  w.Enable(KeyId::btScalarMixerCancel, any);

  // Only the slot of the selected port is examined. After a change of port the three check marks
  // and the save key therefore describe the other port's measurements, and those of the first port
  // remain in their slot.
  const int port = PortIndex(d.VMCPort);
  const bool open = Measured(d.VMCOpen[port]), shrt = Measured(d.VMCShort[port]), load = Measured(d.VMCLoad[port]);
  w.Check(KeyId::btVMCOpen, open);
  w.Check(KeyId::btVMCShort, shrt);
  w.Check(KeyId::btVMCLoad, load);
  w.Enable(KeyId::btVMCSave, open && shrt && load);
  // Ports are stored from zero and shown from one.
  w.Integer(KeyId::btVMCPort, d.VMCPort + 1);
  w.Eng(KeyId::btVMC_LO_Frequency, d.VMCLOFrequency, Hz());
  w.Keys.CheckAtIndex(PageId::bbVMC_IF_Frequency, d.VMCIFFrequency);
  w.Check(KeyId::btVMCSetupOption, d.VMCSetupOption);
}

// --- Trigger and markers ----------------------------------------------------------------------------

void WriteMarkerKeys(const TKeyWriter& w, const TActive& a) {
  ISoftKeys& keys = w.Keys;
  const TMarkers& m = a.M;
  keys.CheckAtIndex(PageId::bbTrigger, static_cast<int>(a.R.TriggerMode));

  bool anyOrdinary = false;
  // The reference marker is left out by ending the loop at its index, which works because the
  // ordinary markers come before it. With only the reference marker on, the delete keys stay
  // disabled.
  for (int i = 0; i < TMarkers::ReferenceMarker; ++i) anyOrdinary = anyOrdinary || m.Marker(i)->Enabled;
  // A negative result means that every place is taken, so index 0 has to count as free.
  const bool free = m.FindFreeMarker() >= 0;
  w.Enable(KeyId::btMarkerAdd, free);
  w.Item(MenuItemId::miMarkersMarkerAdd, free);
  w.Enable({KeyId::btMarkerDelete, KeyId::btMarkerDelAll}, anyOrdinary);
  w.Items({MenuItemId::miMarkersMarkerDelete, MenuItemId::miMarkersMarkerDelAll}, anyOrdinary);

  const bool refOn = m.Marker(TMarkers::ReferenceMarker)->Enabled;
  const bool kOn = KOn(a);
  // Moving a marker to the reference needs two different markers that are both on. kOn stands
  // first because it also guarantees that K is not null when IsReference is called.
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
    // The tag on this page is the marker index. The lookup yields NoKey for a marker that has no
    // key there, and that marker is skipped.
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
  // The value of MarkerSearch is the position in SearchKeys, so both must keep the same order.
  // Without an active marker the index is -1, which equals no i, and all nine keys are cleared.
  // The polarity and transition choices below use the same -1.
  const int search = a.K ? static_cast<int>(a.K->MarkerSearch) : -1;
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
  const std::string valueUnit = a.T.GetValueUnitText();
  // With no active marker the two value keys show zero, so that no number from an earlier marker
  // stays on display.
  w.Eng(KeyId::btPeakExcursion, a.K ? a.K->PeakExcursion : 0.0, valueUnit);
  w.Eng(KeyId::btTargetValue, a.K ? a.K->TargetValue : 0.0, valueUnit);

  w.OnOff(KeyId::btSearchRangeOn, m.SearchRange);
  w.Check(KeyId::btSearchRangeLines, m.SearchRangeLines);
  const std::string axisUnit = a.T.GetAxisUnitText();
  // On a time axis the big-value setting of the two range keys is turned off. It is written on
  // every run because the axis kind can change with the active trace.
  const bool notTime = a.T.AxisKind != AxisKind::Time;
  w.Eng(KeyId::btSearchStart, m.SearchMin, axisUnit);
  w.Eng(KeyId::btSearchStop, m.SearchMax, axisUnit);
  keys.SetBigValue(KeyId::btSearchStart, notTime);
  keys.SetBigValue(KeyId::btSearchStop, notTime);
  w.Eng(KeyId::btBWValue, m.BandwidthValue, valueUnit);
  w.OnOff(KeyId::btBandwidthSearch, m.BandwidthSearch);
  w.OnOff(KeyId::btBandwidthSearchON, m.BandwidthSearch);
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
  // The switch can be used only while the chosen range is valid. Its On/Off text is written
  // regardless, so a disabled key still tells the stored state. Flatness and the RF filter
  // statistics below follow the same scheme with their own validity tests.
  w.Enable(KeyId::btStatRangeON, m.IsStatRangeValid());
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
}

// --- Time domain and gating ------------------------------------------------------------------------

void WriteTimeDomainKeys(const TKeyWriter& w, const TActive& a) {
  const TTrace& t = a.T;
  const double beta = t.TransformKiser;
  w.Sub(KeyId::btKaiserBeta, FormatGeneral(beta, 15));
  w.Keys.SetCaption(KeyId::btTransformWidth, t.TransformType == TTransformType::LowPassStep
                                                 ? LangText("Step Rise", "Длит. фронта")
                                                 : LangText("Impulse Width", "Длит. импульса"));
  w.Eng(KeyId::btTransformWidth, t.GetTransformWidth(), Seconds());
  // The three window keys are presets of the same beta that the key above shows as a number. The
  // comparison goes through SameValue because beta is a floating-point value. A beta of 7 matches
  // none of 13, 6 and 0, so all three keys are unchecked.
  w.Check(KeyId::btWindowMax, SameValue(beta, 13));
  w.Check(KeyId::btWindowNorm, SameValue(beta, 6));
  w.Check(KeyId::btWindowMin, SameValue(beta, 0));
  w.Check(KeyId::btTransBandPass, t.TransformType == TTransformType::BandPassImpulse);
  w.Check(KeyId::btTransLowPassStep, t.TransformType == TTransformType::LowPassStep);
  w.Check(KeyId::btTransLowPassImp, t.TransformType == TTransformType::LowPassImpulse);
  // Times are rounded to five significant digits before they are formatted, so 1.234567 ns is
  // shown as 1.2346 ns. Only the text is affected; the trace keeps its full value. The gating keys
  // below use the same helper.
  const auto time = [&w](KeyId key, double seconds) { w.Eng(key, RoundSignificant(seconds, 5), Seconds()); };
  time(KeyId::btTransformStart, t.TransformStart);
  time(KeyId::btTransformStop, t.TransformStop);
  time(KeyId::btTransformCenter, t.GetTransformCenter());
  time(KeyId::btTransformSpan, t.GetTransformSpan());
  w.OnOff(KeyId::btTransformOn, t.Transform);
  // The key that leads to the page repeats the state of the switch on it. The switch has to be
  // written first, or the copy would carry the state of the previous run. The same holds for the
  // other copies of an On key.
  w.Copy(KeyId::btTransform, KeyId::btTransformOn);
  // A low-pass transform needs the harmonic grid: stop = points x start.
  w.Enable(KeyId::btFreqLowPass,
           !SameValue(a.R.GetStopFrequency(), a.R.GetPointCount() * a.R.GetStartFrequency()));

  w.OnOff(KeyId::btGatingOn, t.Gating);
  w.Copy(KeyId::btGating, KeyId::btGatingOn);
  time(KeyId::btGatingStart, t.GatingStart);
  time(KeyId::btGatingStop, t.GatingStop);
  time(KeyId::btGatingCenter, t.GetGatingCenter());
  time(KeyId::btGatingSpan, t.GetGatingSpan());
  w.Sub(KeyId::btGatingType,
        t.GatingType == TGatingType::Notch ? LangText("Notch", "Режектор") : LangText("Bandpass", "Полоса"));
  w.Check(KeyId::btShapeMax, t.GatingShape == TGatingShape::Max);
  w.Check(KeyId::btShapeWide, t.GatingShape == TGatingShape::Wide);
  w.Check(KeyId::btShapeNormal, t.GatingShape == TGatingShape::Norm);
  w.Check(KeyId::btShapeMin, t.GatingShape == TGatingShape::Min);
}

// --- Active trace, conversion, limits -----------------------------------------------------------------

void WriteTraceKeys(const TKeyWriter& w, const TActive& a, ILimitEdit* limitEdit, IRippleLimitEdit* rippleEdit) {
  ISoftKeys& keys = w.Keys;
  const int traces = a.C.Count();
  const bool several = traces > 1;
  // This key is useful with a second trace or a second channel, so either is enough. The keys in
  // the next line move between traces only and depend on the trace count alone.
  w.Enable(KeyId::btActiveChanTrace, several || a.ShownChannels > 1);
  w.Enable({KeyId::btActiveTrace, KeyId::btNextTrace, KeyId::btPrevTrace, KeyId::btMaximizeTrace}, several);
  w.Items({MenuItemId::miTraceChannelActiveTrace, MenuItemId::miTraceChannelNextTrace,
           MenuItemId::miTraceChannelPrevTrace, MenuItemId::miTraceChannelMaximizeTrace},
          several);
  // The page may have more keys than the channel has traces. With 4 traces, keys 0 to 3 are
  // enabled and the rest disabled. Only the active one gets a check, as on the marker page.
  for (int i = 0; i < keys.GetButtonCount(PageId::bbActiveTrace); ++i) {
    const KeyId key = keys.GetButton(PageId::bbActiveTrace, i);
    w.Enable(key, i < traces);
    if (i == a.C.ActiveTraceIndex) w.Check(key, true);
  }
  w.Check(KeyId::btMaximizeTrace, a.V.MaximizeTrace != 0);
  keys.SetMenuItemChecked(MenuItemId::miTraceChannelMaximizeTrace, a.V.MaximizeTrace != 0);
  keys.CheckAtIndex(PageId::bbConvFunction, static_cast<int>(a.T.ConvFunction));
  w.OnOff(KeyId::btConversionOn, a.T.Conversion);
  w.Copy(KeyId::btConversion, KeyId::btConversionOn);

  w.OnOff(KeyId::btLimitTestOn, a.T.LimitTest);
  w.Copy(KeyId::btLimitTest, KeyId::btLimitTestOn);
  // The limit table may be absent. It then counts as having no segments, is not shown and has zero
  // offsets, so each key below still gets a defined value.
  const TLimitLine* limit = a.T.LimitLine.get();
  const int segments = limit ? limit->Count() : 0;
  w.OnOff(KeyId::btShowLimit, limit && limit->GetShowLimit());
  // Without an editor the row is -1, the same as no selection, and Delete is disabled. The row is
  // checked against the segment count too, because the selection belongs to the grid and can lie
  // outside the table.
  const int limitRow = limitEdit ? limitEdit->GetSelectedRow() : -1;
  w.Enable(KeyId::btLimitDelete, IsTableRow(limitRow, segments));
  w.Enable(KeyId::btLimitClear, segments > 0);
  // The limit page and the ripple page each have a key for the fail sign, but both show one flag
  // of the window.
  w.OnOff(KeyId::btFailSignOn, a.V.ShowFailSign);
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
  if (ripple) keys.CheckAtIndex(PageId::bbShowRippleValue, static_cast<int>(ripple->GetShowValue()));
  // The band is stored from zero and shown from one. Without a ripple table the key reads 1.
  w.Integer(KeyId::btShowRippleBand, (ripple ? ripple->GetShowBand() : 0) + 1.0);
  const int rippleRow = rippleEdit ? rippleEdit->GetSelectedRow() : -1;
  w.Enable(KeyId::btRippleLimitDelete, IsTableRow(rippleRow, bands));
  w.Enable(KeyId::btRippleLimitClear, bands > 0);
}

// --- Power, receiver and loss -------------------------------------------------------------------------

void WritePowerKeys(const TKeyWriter& w, const TActive& a, TCalData& d, ILossCompenEdit* lossEdit) {
  const int pp = PortIndex(d.PowerCalPort);
  w.Integer(KeyId::btPowerCalPort, pp + 1);
  w.Keys.SetPageSubCaption(PageId::bbLossCompenEdit, LangText("Port ", "Порт ") + std::to_string(pp + 1));
  // The table may be missing, which is treated as an empty, disabled one: zero points, so neither
  // Clear nor Delete is offered.
  const TLossCompen* loss = d.PowerCalLossTable();
  const int points = loss ? loss->Count() : 0;
  w.OnOff(KeyId::btLossCompen, loss && loss->Enabled);
  w.OnOff(KeyId::btLossCompenLink, loss && loss->Enabled);
  w.Enable(KeyId::btLossCompenClear, points >= 1);
  const int row = lossEdit ? lossEdit->GetSelectedRow() : -1;
  w.Enable(KeyId::btLossCompenDelete, IsTableRow(row, points));
  // Power correction belongs to the range and is kept per port, so this key follows the port
  // chosen for the power calibration. The receiver correction below does the same with its own
  // port.
  w.OnOff(KeyId::btPowerCorrection, a.R.GetPowerCorrEnabled(pp));
  const int receiver = PortIndex(d.RcvCalPort);
  w.Integer(KeyId::btRcvCalPort, receiver + 1);
  w.Integer(KeyId::btRcvSourcePort, PortIndex(d.RcvSourcePort) + 1);
  w.OnOff(KeyId::btRcvCalCorrection, a.R.GetRcvCorrEnabled(receiver));
}

// --- Fixture simulator, marker layout, frequency offset, system correction, port extensions ----------

std::string FileText(const std::string& name) { return name.empty() ? "-" : name; }

void WriteFixtureKeys(const TKeyWriter& w, const TActive& a) {
  const TScanRange& r = a.R;
  w.OnOff(KeyId::btPortZConvOn, r.ZConvEnabled != 0);
  w.Copy(KeyId::btPortZConv, KeyId::btPortZConvOn);
  const bool deemb = r.DeembEnabled[0] || r.DeembEnabled[1];
  const bool emb = r.EmbEnabled[0] || r.EmbEnabled[1];
  // The fixture simulator has no flag of its own here: it reads as on when the impedance
  // conversion, or de-embedding or embedding at either port, is on.
  w.OnOff(KeyId::btFixtureSim, r.ZConvEnabled != 0 || deemb || emb);
  w.Eng(KeyId::btPort1ConvZ0, r.ZConvValue[0], Ohm);
  w.Eng(KeyId::btPort2ConvZ0, r.ZConvValue[1], Ohm);
  // Name is a reference to a string held by the range, so the rows are valid only while the range
  // lives. That is enough for this table, which is used up inside the function.
  struct TNetworkKeys {
    KeyId On, File;
    const std::string& Name;
    bool Enabled;
  };
  const TNetworkKeys networks[4] = {
      {KeyId::btDeembPort1On, KeyId::btDeembPort1File, r.DeembFile[0], r.DeembEnabled[0] != 0},
      {KeyId::btDeembPort2On, KeyId::btDeembPort2File, r.DeembFile[1], r.DeembEnabled[1] != 0},
      {KeyId::btEmbPort1On, KeyId::btEmbPort1File, r.EmbFile[0], r.EmbEnabled[0] != 0},
      {KeyId::btEmbPort2On, KeyId::btEmbPort2File, r.EmbFile[1], r.EmbEnabled[1] != 0},
  };
  for (const TNetworkKeys& n : networks) {
    // A network cannot be switched on before a file is named, so an empty name disables the
    // switch. Its state is written all the same, and the file key then shows a dash.
    w.Enable(n.On, !n.Name.empty());
    w.OnOff(n.On, n.Enabled);
    w.Sub(n.File, FileText(n.Name));
  }
  w.OnOff(KeyId::btDeEmbedding, deemb);
  w.OnOff(KeyId::btEmbedding, emb);

  // The position is stored as a fraction and shown as a percentage: 0.25 gives "25 %".
  w.Sub(KeyId::btMarkerXPos, Integer(a.T.MarkerXPos * 100) + " %");
  w.Sub(KeyId::btMarkerYPos, Integer(a.T.MarkerYPos * 100) + " %");
  w.Check(KeyId::btMarkerActiveOnly, a.C.MarkerActiveOnly);
  w.Keys.CheckAtIndex(PageId::bbMarkerAlign, static_cast<int>(a.C.MarkerAlign));
  // Horizontal alignment is offered only for coupled markers.
  w.Enable(KeyId::btMarkerHorzAlign, a.C.MarkersCoupled);

  w.OnOff(KeyId::btFOMStatus, r.FOMState);
  w.OnOff(KeyId::btFreqOffset, r.FOMState);
  static constexpr KeyId Mult[2] = {KeyId::btFOMMult1, KeyId::btFOMMult2};
  static constexpr KeyId Div[2] = {KeyId::btFOMDiv1, KeyId::btFOMDiv2};
  static constexpr KeyId Offset[2] = {KeyId::btFOMOffset1, KeyId::btFOMOffset2};
  static constexpr KeyId Start[2] = {KeyId::btFOMStart1, KeyId::btFOMStart2};
  static constexpr KeyId Stop[2] = {KeyId::btFOMStop1, KeyId::btFOMStop2};
  for (int p = 0; p < 2; ++p) {
    w.Integer(Mult[p], r.FOMMultiplier[static_cast<std::size_t>(p)]);
    w.Integer(Div[p], r.FOMDivider[static_cast<std::size_t>(p)]);
    w.Eng(Offset[p], r.FOMOffset[static_cast<std::size_t>(p)], Hz());
    const double start = r.GetPortFrequencyNoAdjust(p, r.GetStartFrequency());
    const double stop = r.GetPortFrequencyNoAdjust(p, r.GetStopFrequency());
    // An asterisk after the frequency warns that the port would leave the permitted range. Start
    // and stop are tested separately, so one can be marked without the other. Both texts use the
    // values before the frequency adjustment.
    w.Sub(Start[p], Eng(r.GetPortStartFrequencyNoAdjust(p), Hz()) + (r.IsFrequencyInRange(start) ? "" : "*"));
    w.Sub(Stop[p], Eng(r.GetPortStopFrequencyNoAdjust(p), Hz()) + (r.IsFrequencyInRange(stop) ? "" : "*"));
  }
  w.OnOff(KeyId::btFOMAdjust, r.FOMAdjust);
  w.OnOff(KeyId::btFOMAdjustON, r.FOMAdjust);
  const int adjPort = PortIndex(r.FOMAdjPort);
  w.Integer(KeyId::btFOMAdjPort, adjPort + 1);
  w.Keys.CheckAtIndex(PageId::bbFOMAdjustPeriod, r.FOMAdjPeriod);
  // Each port has its own adjustment value, and the key shows the one of the port selected just
  // above.
  w.Eng(KeyId::btFOMAdjValue, r.FOMAdjValue[static_cast<std::size_t>(adjPort)], Hz());
  // An immediate adjustment needs both the offset mode and the adjustment switched on; one alone
  // is not enough.
  w.Enable(KeyId::btFOMAdjImmediate, r.FOMState && r.FOMAdjust);
  w.OnOff(KeyId::btFOMContinuous, r.FOMAdjContinuos);
  // The offset sweep has no common frequency axis for these.
  const bool noOffset = !r.FOMState;
  // The writers above set the texts of these keys but leave their enabled state to this line. A
  // second Enable elsewhere would compete with it, and the later call would win.
  w.Enable({KeyId::btVectirMixerCal, KeyId::btGating, KeyId::btTransform, KeyId::btFixtureSim, KeyId::btConversion},
           noOffset);
  w.Items({MenuItemId::miAnalysisGating, MenuItemId::miAnalysisTransform, MenuItemId::miAnalysisFixtureSim,
           MenuItemId::miAnalysisConversion},
          noOffset);

  w.OnOff(KeyId::btFactoryCalEnabled, r.SystemCorrection);
  w.OnOff(KeyId::btExtensionsEnable, r.PortExtensionsEnabled != 0);
  w.OnOff(KeyId::bbPortExtensionsLink, r.PortExtensionsEnabled != 0);
  w.Eng(KeyId::btExtensionPort1, r.Extension[0], Seconds());
  w.Eng(KeyId::btExtensionPort2, r.Extension[1], Seconds());
  w.Integer(KeyId::btExtLossPort, PortIndex(r.ExtSelectPort) + 1);
  w.OnOff(KeyId::btExtLoss1Enable, r.GetExtLoss1Enabled());
  w.OnOff(KeyId::btExtLoss2Enable, r.GetExtLoss2Enabled());
  w.Eng(KeyId::btExtLoss1, r.GetExtLoss1(), Db());
  w.Eng(KeyId::btExtLoss2, r.GetExtLoss2(), Db());
  w.Eng(KeyId::btLossAtDC, r.GetExtLossAtDC(), Db());
  w.Eng(KeyId::btExtFreq1, r.GetExtFreq1(), Hz());
  w.Eng(KeyId::btExtFreq2, r.GetExtFreq2(), Hz());
}

}  // namespace

// Refreshes everything that shows the active channel. The pointers are checked before TActive is
// built, because its references are taken from them. Then the writers run, each with its own group
// of keys, and last the editor tables are brought up to date.
void TMain::SyncActiveViewKeys(TObject* Sender) {
  // The windows report their changes while the shutdown frees them.
  if (FShutdownDone) return;
  if (ActiveViewIndex < 0 || ActiveViewIndex >= ViewCount) return;
  TView* view = Views[static_cast<std::size_t>(ActiveViewIndex)];
  // Windows in the background report changes too, but the keys describe the active one, so any
  // other sender is ignored.
  if (!view || Sender != view) return;
  ISoftKeys* keys = FrameKeys();
  TChannel* channel = view->Channel;
  TTrace* trace = ActiveTrace();
  if (!keys || !channel || !channel->Range || !trace || !trace->Markers) return;
  TMarkers& markers = *trace->Markers;
  TActive a{*view,
            *channel,
            *channel->Range,
            *trace,
            ActiveCalData(),
            markers,
            TMarkers::IsValidIndex(markers.ActiveMarkerIndex) ? markers.Marker(markers.ActiveMarkerIndex) : nullptr,
            ChannelCount};
  const TKeyWriter w{*keys};
  WriteDisplayKeys(w, a);
  WriteStimulusKeys(w, a);
  // Without calibration data these pages are skipped as a whole and their keys keep what they last
  // showed. The same test guards the power keys below, which also read D.
  if (a.D) {
    WriteProcedureKeys(w, *a.D);
    WriteMixerKeys(w, *a.D);
  }
  SyncCalStandardKeys();
  WriteMarkerKeys(w, a);
  WriteTimeDomainKeys(w, a);
  WriteTraceKeys(w, a, LimitEdit1, RippleLimitEdit1);
  if (a.D) WritePowerKeys(w, a, *a.D, LossCompenEdit1);
  SyncTraceColorKeys();
  WriteFixtureKeys(w, a);
  // The panel is a notice for the unusual state: it appears while the system correction is off.
  SetPanelVisible(TStatusPanel::FactCal, !a.R.SystemCorrection);
  // The last argument asks for an immediate refill in a gathered layout; otherwise a changed table
  // waits for the event loop.
  ShowEditorTables(&a.R, &a.T, a.D, view->InGatheredLayout());
}

// Compares each table with the one its editor was last given, and either binds the new one or
// marks a refill as due. One refill covers all editors, however many of them need it.
void TMain::ShowEditorTables(TScanRange* range, TTrace* trace, TCalData* data, bool refillNow) {
  // An editor given another table shows it at once: its cell editor must never act on the
  // old one. The same table changed is refilled once the loop turns, so loading n values
  // (each of which notifies) fills the grid once, not n times.
  bool refill = false;
  // shown refers to a field of FShownTables, so the new binding is remembered for the next call.
  // It is stored before ShowTable runs: should showing a table lead back here, that table is found
  // as already shown and is not bound again without end. The pointer serves only for comparison
  // and is never followed.
  const auto show = [&](auto* editor, auto* table, const void*& shown) {
    if (!editor) return;
    if (table != shown) {
      shown = table;
      editor->ShowTable(table);
    } else {
      refill = true;
    }
  };
  show(SegmEdit1, static_cast<TStimulusRange*>(range), FShownTables.Segments);
  show(LimitEdit1, trace, FShownTables.Limit);
  show(RippleLimitEdit1, trace, FShownTables.Ripple);
  if (data) show(LossCompenEdit1, data, FShownTables.Loss);
  if (!refill) return;
  if (refillNow) {
    RefillEditorTables();
    return;
  }
  // One pending refill is enough. If loading 100 values notifies 100 times, the first call posts
  // and the other 99 return here.
  if (FShownTables.RefillPosted) return;
  FShownTables.RefillPosted = true;
  // The posted function may run after this object is gone. It therefore carries a weak pointer and
  // tests it before it touches any member; in the other order the test of the flag would itself
  // read freed memory. If there is no loop or the post is refused, the refill is made on the spot,
  // which also clears the flag.
  std::weak_ptr<bool> alive = FAlive;
  if (!EventLoop || !EventLoop->post([this, alive] {
        // A refill made since the post leaves nothing for it to do.
        if (alive.expired() || !FShownTables.RefillPosted) return;
        RefillEditorTables();
      }))
    RefillEditorTables();
}

// Runs from the posted function or directly, and may find a different active window than the one
// that asked for it.
void TMain::RefillEditorTables() {
  // Cleared before the early returns below. If it stayed set when there is nothing to show, no
  // later change could post a refill.
  FShownTables.RefillPosted = false;
  if (FShutdownDone || ActiveViewIndex < 0 || ActiveViewIndex >= ViewCount) return;
  TView* view = Views[static_cast<std::size_t>(ActiveViewIndex)];
  TTrace* trace = ActiveTrace();
  if (!view || !view->Channel || !view->Channel->Range || !trace) return;
  // Objects are resolved anew: the tables shown before the turn may be gone. Forgotten
  // bindings make every editor show its table now.
  FShownTables = TShownTables{};
  // With the bindings just forgotten, each table passed here counts as new and is shown at once.
  // No refill becomes due, so this call neither posts again nor comes back to this function.
  ShowEditorTables(view->Channel->Range, trace, ActiveCalData());
}
