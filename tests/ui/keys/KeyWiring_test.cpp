// The binding table against the catalogue: every key and page each handler file binds is
// listed here, bound with the kind the catalogue gives it (a value key to a value
// binding, a text key to a text binding, any other key to a click), and nothing is bound
// that no list names.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ui/model/keys/KeyRegistry.h"
#include "ui/model/softkeys/SoftKeyLookup.h"

namespace {

// Compares the table built by MakeKeyBindings with lists of names written out by hand, in both
// directions: each listed name must resolve in the catalogue and have a handler, and each handler
// found in the table must have its name in a list. Keys and pages shown or hidden come from one
// set of lists, title keys from a second, smaller one. Handlers are only tested for presence and
// never called, so no model or context is needed. The last test works on an empty table of its own
// and checks which bindings it refuses.
struct TWiringList {
  // Only labels failure messages. The checks run over all lists taken together, so moving a key
  // from one list to another does not change the result.
  const char* File;
  // Names are looked up at run time, so a misspelt one compiles and fails only when the test runs.
  // The spelling has to be the catalogue's own, as with btPloarCpx.
  std::vector<const char*> Keys;
  // Pages that have a handler for being shown. A page with handlers for both events stands in this
  // list and in the next one, as bbSegmEdit does.
  std::vector<const char*> ShownPages;
  // Pages that have a handler for being hidden, checked apart from the shown ones: bbF1 stands
  // only here, bbState only among the shown pages.
  std::vector<const char*> HiddenPages;
};

// One list per handler file; a new handler file appends its own.
const std::vector<TWiringList>& WiringLists() {
  // Built once, on the first call. The entries are filled by position, and the last two fields
  // have the same type, so swapping them still compiles but checks the other handler:
  // bbEditTitleLabel stands in the fourth place and is therefore checked for a hide handler. An
  // empty pair of braces has to stay in the third place when only hidden pages follow. A key may
  // appear once in all the lists together, not once per file.
  static const std::vector<TWiringList> lists = {
      {"ChannelTraceKeys",
       {"btChanLayout1", "btChanLayout2", "btChanLayout3", "btChanLayout4", "btChanLayout5", "btChanLayout6", "btChanLayout7", "btChanLayout8",
        "btChanLayout9", "btChanLayout10", "btChanLayout11", "btChanLayout12", "btChanLayout13", "btChanLayout14", "btChanLayout15", "btChanLayout16",
        "btTraceLayout1", "btTraceLayout2", "btTraceLayout3", "btTraceLayout4", "btTraceLayout5", "btTraceLayout6", "btTraceLayout7", "btTraceLayout8",
        "btTraceLayout9", "btTraceLayout10", "btTraceLayout11", "btTraceLayout12", "btTraceLayout13", "btTraceLayout14", "btTraceLayout15", "btTraceLayout16",
        "btNumTraces1", "btNumTraces2", "btNumTraces3", "btNumTraces4", "btNumTraces5", "btNumTraces6", "btNumTraces7", "btNumTraces8",
        "btNumTraces9", "btNumTraces10", "btNumTraces11", "btNumTraces12", "btNumTraces13", "btNumTraces14", "btNumTraces15", "btNumTraces16",
        "btS11", "btS21", "btS12", "btS22", "btAbsA1", "btAbsB1", "btAbsR1", "btAbsA2", "btAbsB2", "btAbsR2",
        "btTraceData", "btTraceMemory", "btTraceDataMemory", "btTraceOFF", "btDataDivMem", "btDataMulMem",
        "btDataSubMem", "btDataAddMem", "btMathOFF", "btMemorize", "btShowTitle", "btEditTitleLabel",
        "btEditTitleOSK", "btPowerSensor1", "btPowerSensor2", "btPowerSensorZeroing", "btPowerSensorZeroing1",
        "btPowerSensorZeroing2", "btPowerSensorZeroing3", "btPowerSensorCancel"},
       {},
       {"bbEditTitleLabel"}},
      {"FormatScaleKeys",
       {"btLogMag", "btSWR", "btPhase", "btExpPhase", "btGDelay", "btLinMag", "btReal", "btImag", "btSmithLog",
        "btSmithLin", "btSmithCpx", "btSmithRiX", "btSmithGjB", "btPolarLog", "btPolarLin", "btPloarCpx",
        "btScaleDiv", "btRefValue", "btRefPosition", "btDivisions", "btAutoScale", "btAutoRef", "btEDelay",
        "btPhaseOffset"},
       {},
       {}},
      {"PrintKeys",
       {"btPrintWithWord", "btPrintWithShell", "btPrintWithEmbedded", "btPrintInverted", "btPrintTime",
        "btPrintColorColor", "btPrintGrayScale", "btPrintBlackWhite"},
       {},
       {}},
      {"StimulusKeys",
       {"btStart", "btStop", "btCenter", "btSpan", "btPoints", "btDelay", "btLin", "btLog", "btSegm", "btPow",
        "btPower", "btSlope", "btSlopeEnable", "btFixFreq", "btSegmAdd", "btSegmDelete", "btSegmMode", "btListIFBW",
        "btListPower", "btListDelay", "btSegmSave", "btSegmLoad", "btSegmDisplay"},
       {"bbSegmEdit"},
       {"bbSegmEdit"}},
      {"TriggerAverageKeys",
       {"btHold", "btSingle", "btContinuous", "btHoldAll", "btContinuousAll", "btRestart", "btTriggerManual",
        "btInternal", "btExternal", "btManual", "btBus", "btIFBW", "btAverEnabled", "btAverFactor", "btSmoothing",
        "btSmoAperture"},
       {},
       {}},
      {"MarkerKeys",
       {"btMarkerAdd", "btMarkerDelete", "btMarkerDelAll", "btRefMarker", "btMarkerNext", "btMarkerEdit",
        "btActivateMarker1", "btActivateMarker2", "btActivateMarker3", "btActivateMarker4",
        "btActivateMarker5", "btActivateMarker6", "btActivateMarker7", "btActivateMarker8",
        "btActivateMarker9", "btActivateMarker10", "btActivateMarker11", "btActivateMarker12",
        "btActivateMarker13", "btActivateMarker14", "btActivateMarker15", "btActivateMarker16",
        "btStatStartMarker1", "btStatStartMarker2", "btStatStartMarker3", "btStatStartMarker4",
        "btStatStartMarker5", "btStatStartMarker6", "btStatStartMarker7", "btStatStartMarker8",
        "btStatStartMarker9", "btStatStartMarker10", "btStatStartMarker11", "btStatStartMarker12",
        "btStatStartMarker13", "btStatStartMarker14", "btStatStartMarker15", "btStatStartMarkerR",
        "btStatStopMarker1", "btStatStopMarker2", "btStatStopMarker3", "btStatStopMarker4",
        "btStatStopMarker5", "btStatStopMarker6", "btStatStopMarker7", "btStatStopMarker8",
        "btStatStopMarker9", "btStatStopMarker10", "btStatStopMarker11", "btStatStopMarker12",
        "btStatStopMarker13", "btStatStopMarker14", "btStatStopMarker15", "btStatStopMarkerR",
        "btFlatnessStartMkr1", "btFlatnessStartMkr2", "btFlatnessStartMkr3", "btFlatnessStartMkr4",
        "btFlatnessStartMkr5", "btFlatnessStartMkr6", "btFlatnessStartMkr7", "btFlatnessStartMkr8",
        "btFlatnessStartMkr9", "btFlatnessStartMkr10", "btFlatnessStartMkr11", "btFlatnessStartMkr12",
        "btFlatnessStartMkr13", "btFlatnessStartMkr14", "btFlatnessStartMkr15", "btFlatnessStartMkrR",
        "btFlatnessStopMkr1", "btFlatnessStopMkr2", "btFlatnessStopMkr3", "btFlatnessStopMkr4",
        "btFlatnessStopMkr5", "btFlatnessStopMkr6", "btFlatnessStopMkr7", "btFlatnessStopMkr8",
        "btFlatnessStopMkr9", "btFlatnessStopMkr10", "btFlatnessStopMkr11", "btFlatnessStopMkr12",
        "btFlatnessStopMkr13", "btFlatnessStopMkr14", "btFlatnessStopMkr15", "btFlatnessStopMkrR",
        "btPassbandStartMkr1", "btPassbandStartMkr2", "btPassbandStartMkr3", "btPassbandStartMkr4",
        "btPassbandStartMkr5", "btPassbandStartMkr6", "btPassbandStartMkr7", "btPassbandStartMkr8",
        "btPassbandStartMkr9", "btPassbandStartMkr10", "btPassbandStartMkr11", "btPassbandStartMkr12",
        "btPassbandStartMkr13", "btPassbandStartMkr14", "btPassbandStartMkr15", "btPassbandStartMkrR",
        "btPassbandStopMkr1", "btPassbandStopMkr2", "btPassbandStopMkr3", "btPassbandStopMkr4",
        "btPassbandStopMkr5", "btPassbandStopMkr6", "btPassbandStopMkr7", "btPassbandStopMkr8",
        "btPassbandStopMkr9", "btPassbandStopMkr10", "btPassbandStopMkr11", "btPassbandStopMkr12",
        "btPassbandStopMkr13", "btPassbandStopMkr14", "btPassbandStopMkr15", "btPassbandStopMkrR",
        "btStopbandStartMkr1", "btStopbandStartMkr2", "btStopbandStartMkr3", "btStopbandStartMkr4",
        "btStopbandStartMkr5", "btStopbandStartMkr6", "btStopbandStartMkr7", "btStopbandStartMkr8",
        "btStopbandStartMkr9", "btStopbandStartMkr10", "btStopbandStartMkr11", "btStopbandStartMkr12",
        "btStopbandStartMkr13", "btStopbandStartMkr14", "btStopbandStartMkr15", "btStopbandStartMkrR",
        "btStopbandStopMkr1", "btStopbandStopMkr2", "btStopbandStopMkr3", "btStopbandStopMkr4",
        "btStopbandStopMkr5", "btStopbandStopMkr6", "btStopbandStopMkr7", "btStopbandStopMkr8",
        "btStopbandStopMkr9", "btStopbandStopMkr10", "btStopbandStopMkr11", "btStopbandStopMkr12",
        "btStopbandStopMkr13", "btStopbandStopMkr14", "btStopbandStopMkr15", "btStopbandStopMkrR",
        "btMarkerMax", "btMarkerMin", "btMarkerTracking", "btSearchRangeOn", "btSearchStart", "btSearchStop",
        "btSearchRangeCouple", "btSearchRangeLines", "btNearPeak", "btMaxPeak", "btLeftPeak", "btRightPeak",
        "btPeakExcursion", "btPeakPolPositive", "btPeakPolNegative", "btPeakPolBoth", "btNearTarget",
        "btLeftTarget", "btRightTarget", "btTargetValue", "btTargetLine", "btAllTargetOFF",
        "btTargetTransPositive", "btTargetTransNegative", "btTargetTransBoth", "btStatisticsON",
        "btStatRangeON", "btBandwidthSearchON", "btBandwidthType", "btBandwidthRef", "btBWValue",
        "btFlatnessON", "btRFFilterStatsON", "btMarker2Start", "btMarker2Stop", "btMarker2Center",
        "btMarker2Reference", "btMarker2Delay", "btMarker2RefMarker", "btStimulusPrecision",
        "btResponsePrecision", "btMarkerCouple", "btMarkerTable", "btMarkerActiveOnly", "btMarkerXPos",
        "btMarkerYPos", "btMarkerShowMemory", "btMarkerVertAlign", "btMarkerHorzAlign", "btMarkerAlignOFF"},
       {},
       {}},
      {"DisplayKeys",
       {"btActiveTrace1", "btActiveTrace2", "btActiveTrace3", "btActiveTrace4", "btActiveTrace5",
        "btActiveTrace6", "btActiveTrace7", "btActiveTrace8", "btActiveTrace9", "btActiveTrace10",
        "btActiveTrace11", "btActiveTrace12", "btActiveTrace13", "btActiveTrace14", "btActiveTrace15",
        "btActiveTrace16", "btActiveChannel1", "btActiveChannel2", "btActiveChannel3", "btActiveChannel4",
        "btActiveChannel5", "btActiveChannel6", "btActiveChannel7", "btActiveChannel8", "btActiveChannel9",
        "btActiveChannel10", "btActiveChannel11", "btActiveChannel12", "btActiveChannel13",
        "btActiveChannel14", "btActiveChannel15", "btActiveChannel16", "btNextTrace", "btPrevTrace",
        "btMaximizeTrace", "btNextChannel", "btPrevChannel", "btMaximizeChannel", "btDisplayUpdate",
        "btFullScreen", "btInvertColor", "btMainMenu", "btFreqLabel", "btGraticuleNone", "btGraticuleActive",
        "btGraticuleAll", "btDisplayDefaults", "btTraceStyleSolid", "btTraceStyleDash", "btTraceStyleDot",
        "btTraceStyleDashDot", "btMemStyleSolid", "btMemStyleDash", "btMemStyleDot", "btMemStyleDashDot",
        "btGridStyleSolid", "btGridStyleDash", "btGridStyleDot", "btGridStyleDashDot", "btTraceWidth",
        "btMemWidth", "btChanFontSize", "btChanStateFontSize", "btStatusFontSize", "btBtnFontSize",
        "btColorTraceR", "btColorTraceG", "btColorTraceB", "btColorMemR", "btColorMemG", "btColorMemB",
        "btColorBkgndR", "btColorBkgndG", "btColorBkgndB", "btColorGridR", "btColorGridG", "btColorGridB",
        "btColorMenuBarR", "btColorMenuBarG", "btColorMenuBarB", "btColorMenuFontR", "btColorMenuFontG",
        "btColorMenuFontB", "btGFXSetup"},
       {},
       {}},
      {"CalibrationKeys",
       {"btCorrection", "btReflPort1", "btReflPort2", "btReflPort3", "btTransPort1", "btTransPort2",
        "btCalShort1", "btCalShort2", "btCalOpen1", "btCalOpen2", "btCalLoad1", "btCalLoad2", "btCalLoad3",
        "btCalThru1", "btCalThru2", "btCalRTIsol1", "btCalRTIsol2", "btCalOpen3", "btCalShort3", "btCalLoad4",
        "btCalOpenP1", "btCalShortP1", "btCalLoadP1", "btCalOpenP2", "btCalShortP2", "btCalLoadP2",
        "btCalThru2D", "btCalRTIsol2D", "btRTDone", "btRODone", "btRSDone", "btF1Done", "btERDone", "btF2Done",
        "btRSCancelOk", "btROCancelOk", "btRTCancelOk", "btF1CancelOk", "btERCancelOk", "btF2CancelOk",
        "btRSCancelNo", "btROCancelNo", "btRTCancelNo", "btF1CancelNo", "btERCancelNo", "btF2CancelNo"},
       {},
       {"bbF1", "bbF2", "bbER"}},
      {"CalKitKeys",
       {"btRestoreKit", "btSystemZ0", "btCalKit1", "btCalKit2", "btCalKit3", "btCalKit4", "btCalKit5",
        "btCalKit6", "btCalKit7", "btCalKit8", "btCalKit9", "btCalKit10", "btCalKit11", "btAddStd",
        "btCalStd1", "btCalStd2", "btCalStd3", "btCalStd4", "btCalStd5", "btCalStd6", "btCalStd7", "btCalStd8",
        "btCalStd9", "btCalStd10", "btCalStd11", "btSdtNo", "btStdC0", "btStdC1", "btStdC2", "btStdC3",
        "btStdL0", "btStdL1", "btStdL2", "btStdL3", "btOffsetDelay", "btOffsetZ0", "btOffsetLoss",
        "btArbImpedance", "btStdOpen", "btStdShort", "btStdLoad", "btStdThru", "btStdDataBased", "btStdNone",
        "btStdPort12", "btStdPort1", "btStdPort2", "btStdDontUsed", "btDeleteStdOk", "btDeleteStdNo",
        "btEditKitLabelOSK", "btEditSTDLabelOSK", "btKitLabel", "btStdLabel"},
       {"bbEditStd"},
       {"bbEditKitLabel", "bbEditSTDLabel"}},
      {"StateKeys",
       {"btSaveState01", "btSaveState02", "btSaveState03", "btSaveState04", "btSaveState05", "btSaveState06",
        "btSaveState07", "btSaveState08", "btSaveState09", "btSaveState10", "btSaveStateAuto", "btSaveStateFile",
        "btRecallState1", "btRecallState2", "btRecallState3", "btRecallState4", "btRecallState5",
        "btRecallState6", "btRecallState7", "btRecallState8", "btRecallState9", "btRecallState10",
        "btRecallStateAuto", "btRecallStateFile", "btDeleteStateFile", "btDeleteAllStateFiles",
        "btSaveChannelA", "btSaveChannelB", "btSaveChannelC", "btSaveChannelD", "btClearChannels",
        "btRecallChannelA", "btRecallChannelB", "btRecallChannelC", "btRecallChannelD", "btSaveTypeState",
        "btSaveTypeStateCal", "btSaveTypeStateTrace", "btSaveTypeAll", "btResetOK", "btPresetCancel", "btEEPROM"},
       {"bbState", "bbSaveSelect", "bbSaveChannel", "bbRecallChannel", "bbRecallSelect"},
       {}},
      {"ExportKeys",
       {"btTouchTypeS1P", "btTouchTypeS2P", "btTouchFormatRI", "btTouchFormatMA", "btTouchFormatDB", "btS1PPort",
        "btSaveS2PFile", "btSaveTrace"},
       {},
       {}},
      {"SetupKeys",
       {"btRemoteState1", "btGPIBEnabled", "btGPIBAddress", "btVXI11Enabled", "btSensorNRPZ51", "btSensorNRVZ51",
        "btPowerMeterGpibBoard", "btPowerMeterGpibAddress", "btSensorInfo", "btRefSource", "btFactoryCalEnabled",
        "btRFOut", "btBeepComplete", "btBeepCompleteTest", "btBeepWarning", "btBeepWarningTest", "btAbout",
        "btFOMStatus", "btFOMMult1", "btFOMMult2", "btFOMDiv1", "btFOMDiv2", "btFOMOffset1", "btFOMOffset2",
        "btFOMAdjustON", "btFOMAdjPort", "btFOMAdjValue", "btFOMContinuous", "btFOMAdjImmediate",
        "btFOMAdjPeriod3s", "btFOMAdjPeriod10s", "btFOMAdjPeriod30s"},
       {},
       {}},
      {"AnalysisKeys",
       {"btTransformOn", "btTransformStart", "btTransformStop", "btTransformCenter", "btTransformSpan",
        "btTransBandPass", "btTransLowPassStep", "btTransLowPassImp", "btWindowMax", "btWindowNorm", "btWindowMin",
        "btTransformWidth", "btKaiserBeta", "btFreqLowPass", "btGatingOn", "btGatingStart", "btGatingStop",
        "btGatingCenter", "btGatingSpan", "btGatingType", "btShapeMax", "btShapeWide", "btShapeNormal", "btShapeMin",
        "btConversionOn", "btZReflection", "btZTransmission", "btYReflection", "btYTransmission", "btSInverse",
        "btZTransShunt", "btYTransShunt", "btConjugation"},
       {},
       {}},
      {"LimitKeys",
       {"btLimitTestOn", "btShowLimit", "btFailSignOn", "btRippleFailSign", "btLimitDelete", "btLimitAdd",
        "btLimitClearOK", "btLimitClearCancel", "btLimitSave", "btLimitLoad", "btLimitStimulusOfs",
        "btLimitResponseOfs", "btLimitMarkerOfs", "btRippleTest", "btShowRippleLimit", "btShowRippleValueOFF",
        "btShowRippleValueABS", "btShowRippleValueMAR", "btShowRippleBand", "btRippleLimitDelete",
        "btRippleLimitAdd", "btRippleLimitClearOK", "btRippleLimitClearCancel", "btRippleLimitSave",
        "btRippleLimitLoad"},
       {"bbLimitEdit", "bbLimitClear", "bbRippleLimitEdit", "bbRippleLimitClear"},
       {"bbLimitEdit", "bbLimitClear", "bbRippleLimitEdit", "bbRippleLimitClear"}},
      {"FixtureKeys",
       {"btPortZConvOn", "btPort1ConvZ0", "btPort2ConvZ0", "btDeembPort1On", "btDeembPort2On", "btDeembPort1File",
        "btDeembPort2File", "btEmbPort1On", "btEmbPort2On", "btEmbPort1File", "btEmbPort2File",
        "btExtensionsEnable", "btExtensionPort1", "btExtensionPort2", "btExtLossPort", "btExtLoss1Enable",
        "btExtLoss2Enable", "btExtLoss1", "btExtLoss2", "btLossAtDC", "btExtFreq1", "btExtFreq2"},
       {},
       {}},
      {"PowerMixerCalKeys",
       {"btPowerCalPort", "btPowerCorrection", "btPowerCal", "btRcvCalPort", "btRcvCalCorrection", "btRcvSourcePort",
        "btRcvCalSweep", "btLossCompen", "btLossCompenDelete", "btLossCompenAdd", "btLossCompenClearOK",
        "btLossCompenCancel", "btLossCompenSave", "btLossCompenLoad", "btSMCOpenP1F1", "btSMCOpenP1F2",
        "btSMCOpenP2F1", "btSMCOpenP2F2", "btSMCShortP1F1", "btSMCShortP1F2", "btSMCShortP2F1", "btSMCShortP2F2",
        "btSMCLoadP1F1", "btSMCLoadP1F2", "btSMCLoadP2F1", "btSMCLoadP2F2", "btSMCThruF1", "btSMCThruF2",
        "btSMCPowerP1F1", "btSMCPowerP1F2", "btSMCPowerP2F1", "btSMCPowerP2F2", "btScalarMixerApply",
        "btSMCCancelOK", "btSMCCancelNo", "btVMCPort", "btVMC_LO_Frequency", "btVMC_RF_Plus_LO", "btVMC_RF_Minus_LO",
        "btVMC_LO_Minus_RF", "btVMCOpen", "btVMCShort", "btVMCLoad", "btVMCSetupOption", "btVMCSave"},
       {"bbLossCompenEdit", "bbLossCompenClear"},
       {"bbLossCompenEdit", "bbLossCompenClear"}},
      {"ServiceKeys",
       {"btDeviceInfo", "btTuneSynt716", "btNeedleTest", "btPointTimings", "btAttControl", "btStepAtt", "btStepAtt2",
        "btDACCode", "btDACCode2", "btStepMeander", "btStepRamp", "btDACMeander", "btDACRamp", "btPwrTunPort",
        "btFactoryPwrCal", "btTestLevel", "btCalTestLevel", "btRCompres", "btTCompress", "btPowerMinimum",
        "btFactoryF2Cal", "btWritePortCal", "btAdapterDelay", "btAdapterCalibrate", "btAdapterApplySave",
        "btPerfType", "btNewPerfReport", "btOpenPerfReport", "btNewFactoryTest", "btOpenFactoryTest", "btDDSSweep",
        "btDDSmin", "btDDSmax"},
       {},
       {}},
  };
  // Returning a reference is sound because the static table lives until the program ends; the
  // tests then read it without copying the many names.
  return lists;
}

// The pages whose title key runs a handler of its own, by handler file; every other title
// key only goes back to its parent page.
const std::vector<std::pair<const char*, std::vector<const char*>>>& TitleWiringLists() {
  // Kept apart from the lists above because TWiringList has no field for title handlers. A page
  // named here needs no entry among the shown or hidden pages, since each of the three handlers is
  // checked by itself.
  static const std::vector<std::pair<const char*, std::vector<const char*>>> lists = {
      {"ServiceKeys", {"bbAdapterMeasure"}},
  };
  return lists;
}

// Gives the binding kind that a key of the catalogue must have. It never returns None, so a listed
// key that no handler file has bound fails the comparison of kinds instead of passing unnoticed.
TKeyBindingKind KindFor(TSoftKeyKind kind) {
  switch (kind) {
    case TSoftKeyKind::Value:
      return TKeyBindingKind::Value;
    case TSoftKeyKind::Text:
      return TKeyBindingKind::Text;
    case TSoftKeyKind::Plain:
      // Leaves the switch for the return below it. With no default label, a compiler that warns
      // about unhandled enumerators can point here when a kind is added; until it gets a case,
      // such a kind would count as Click.
      break;
  }
  return TKeyBindingKind::Click;
}

// Works in two passes. The first goes from the lists to the table, checks each binding and
// collects the names it has seen; the second walks the whole catalogue and looks up each bound key
// or page in that collection. The second pass relies on the first having read every list, or
// handlers that are properly listed would be reported as unlisted.
TEST(KeyWiring, EveryListedKeyIsBoundWithItsCatalogueKindAndNothingElseIsBound) {
  const TKeyBindings bindings = MakeKeyBindings();
  // Filled by the first pass and searched by the second. The key is the resolved id and not the
  // name, so the second pass can look up ids directly.
  std::map<KeyId, std::string> listed;
  // Two sets, so that a page listed once as shown and once as hidden does not count as a
  // duplicate.
  std::set<PageId> shown, hidden;
  for (const TWiringList& list : WiringLists()) {
    SCOPED_TRACE(list.File);
    for (const char* name : list.Keys) {
      const auto key = TSoftKeyLookup::FindKey(name);
      // Has to be an ASSERT, because the next line dereferences the result. It leaves the whole
      // test, so one unknown name also keeps the later lists and the second pass from being
      // checked.
      ASSERT_TRUE(key) << name << " is no key of the catalogue";
      // emplace reports false when the id is already in the map. As the map outlives the loop over
      // the lists, this catches a key repeated in one list as well as a key claimed by two files.
      EXPECT_TRUE(listed.emplace(*key, list.File).second) << name << " listed twice";
      const TKeyBinding& binding = bindings.Of(*key);
      // An EXPECT lets the loop go on, so one run reports every key with a wrong kind. For
      // example, btScaleDiv is a value key of the catalogue and must have a Value binding here.
      EXPECT_EQ(binding.Kind, KindFor(KeyInfo(*key).Kind)) << name;
      // Branches on the kind found in the table, not on the kind expected, so the handler that is
      // checked is the one this binding would use. A wrong kind has already been reported above.
      switch (binding.Kind) {
        case TKeyBindingKind::Click:
          EXPECT_NE(binding.Click, nullptr) << name;
          break;
        // A value binding needs both its getter and its setter. The increment is not demanded,
        // because a binding may go without one, and a step then leaves the value as it was.
        case TKeyBindingKind::Value:
          EXPECT_NE(binding.Value.Get, nullptr) << name;
          EXPECT_NE(binding.Value.Set, nullptr) << name;
          break;
        case TKeyBindingKind::Text:
          EXPECT_NE(binding.SetText, nullptr) << name;
          break;
        // Nothing to check here: KindFor never yields None, so the comparison above has already
        // failed for this key.
        case TKeyBindingKind::None:
          break;
      }
    }
    // Runs the same checks for both page lists. The tuples carry pointers, so that insert reaches
    // the sets declared outside the loop and not copies of them, and both tuples have the same
    // type, as a braced list in a range-for requires. The flag picks the handler that goes with
    // the list.
    for (const auto& [names, into, isShow] :
         {std::tuple{&list.ShownPages, &shown, true}, std::tuple{&list.HiddenPages, &hidden, false}}) {
      for (const char* name : *names) {
        // Pages are looked up by name just like keys, and the ASSERT below protects the
        // dereferences that follow it.
        const auto page = TSoftKeyLookup::FindPage(name);
        ASSERT_TRUE(page) << name << " is no page of the catalogue";
        // Duplicates are counted per event and across all files: a second list naming bbLimitEdit
        // as shown would fail, while naming it as hidden too is fine.
        EXPECT_TRUE(into->insert(*page).second) << name << " listed twice";
        // Looks only at the handler the list speaks of. A page that is listed as hidden but also
        // has a show handler passes here and is caught by the second pass.
        EXPECT_NE(isShow ? bindings.Of(*page).Show : bindings.Of(*page).Hide, nullptr) << name;
      }
    }
  }
  // The way back, from table to lists. It visits every id from 0 up to KeyCount, so a binding
  // added in a handler file without an entry in the lists fails here.
  for (int k = 0; k < KeyCount; ++k) {
    const KeyId key = static_cast<KeyId>(k);
    // Keys without a binding are passed over, so a catalogue key that nobody handles is no failure
    // as long as no list names it.
    if (bindings.IsBound(key)) {
      EXPECT_TRUE(listed.count(key)) << KeyInfo(key).Name << " is bound but listed nowhere";
    }
  }
  // Does the same for pages, with one check for each event, because a page may have a show
  // handler, a hide handler, both or neither.
  for (int p = 0; p < PageCount; ++p) {
    const PageId page = static_cast<PageId>(p);
    if (bindings.Of(page).Show) {
      EXPECT_TRUE(shown.count(page)) << PageInfo(page).Name << " show handler unlisted";
    }
    // Not an else branch: a page with both handlers has to be found in both sets. If bbF1, listed
    // only as hidden, gained a show handler, the check above would fail and this one would still
    // pass.
    if (bindings.Of(page).Hide) {
      EXPECT_TRUE(hidden.count(page)) << PageInfo(page).Name << " hide handler unlisted";
    }
  }
}

// Repeats the two passes for title handlers alone. A page that gains one has to be added to
// TitleWiringLists, even if its show and hide handlers are already listed elsewhere.
TEST(KeyWiring, OnlyTheListedTitleKeysRunAHandler) {
  const TKeyBindings bindings = MakeKeyBindings();
  // Collects the pages the lists name, for the loop over all pages below; a failed insert reveals
  // a page named twice.
  std::set<PageId> titled;
  for (const auto& [file, pages] : TitleWiringLists()) {
    SCOPED_TRACE(file);
    for (const char* name : pages) {
      const auto page = TSoftKeyLookup::FindPage(name);
      // Stops the test before the empty result is dereferenced in the lines below.
      ASSERT_TRUE(page) << name << " is no page of the catalogue";
      EXPECT_TRUE(titled.insert(*page).second) << name << " listed twice";
      EXPECT_NE(bindings.Of(*page).TitleClick, nullptr) << name;
    }
  }
  // Any page whose title handler is set but not listed fails here; pages without one keep the
  // plain way back to their parent and are skipped.
  for (int p = 0; p < PageCount; ++p) {
    const PageId page = static_cast<PageId>(p);
    if (bindings.Of(page).TitleClick) {
      EXPECT_TRUE(titled.count(page)) << PageInfo(page).Name << " title key handler unlisted";
    }
  }
}

// This and the four functions after it do nothing and exist only for their signatures, one for
// each form of handler the table accepts. The test below checks whether a binding is accepted and
// never runs it, so their bodies and the returned 0 do not matter.
void Nothing(KeyContext&, KeyId) {}
void NothingOnPage(KeyContext&, PageId) {}
double Zero(KeyContext&, KeyId) { return 0; }
void Ignore(KeyContext&, KeyId, double) {}
void IgnoreText(KeyContext&, KeyId, const std::string&) {}

// Both rules are enforced at the moment of binding, by a std::logic_error, so a mistake in a
// handler file shows up while the table is being built and not when a key is pressed.
TEST(KeyWiring, TheTableRefusesASecondBindingAndAKindTheKeyDoesNotHave) {
  TKeyBindings bindings;
  bindings.BindClick(KeyId::btS11, Nothing);
  // Binding the very same handler again is refused too; the table does not treat the repeat as
  // harmless.
  EXPECT_THROW(bindings.BindClick(KeyId::btS11, Nothing), std::logic_error);
  // Here both rules apply at once, since btS11 is already bound and is no value key. The checks
  // that follow use unbound keys, so there only the kind can be the reason for the refusal.
  EXPECT_THROW(bindings.BindValue(KeyId::btS11, {Zero, Ignore}), std::logic_error);
  // A plain key takes no value or text binding, a value key no text binding.
  EXPECT_THROW(bindings.BindValue(KeyId::btAutoScale, {Zero, Ignore}), std::logic_error);
  // The kind has to match exactly: a value key is refused a text binding although nothing is bound
  // to it yet.
  EXPECT_THROW(bindings.BindText(KeyId::btScaleDiv, IgnoreText), std::logic_error);
  // A refused call must leave no trace. If the table stored the binding before checking the kind,
  // these two keys would count as bound after the exception.
  EXPECT_FALSE(bindings.IsBound(KeyId::btAutoScale));
  EXPECT_FALSE(bindings.IsBound(KeyId::btScaleDiv));
  // Show, hide and title click are three separate places on one page. Each first binding below
  // succeeds although the same page already has others, and only a second one for the same place
  // throws.
  bindings.BindShow(PageId::bbScale, NothingOnPage);
  EXPECT_THROW(bindings.BindShow(PageId::bbScale, NothingOnPage), std::logic_error);
  bindings.BindHide(PageId::bbScale, NothingOnPage);
  EXPECT_THROW(bindings.BindHide(PageId::bbScale, NothingOnPage), std::logic_error);
  // Accepted with the show and hide handlers already in place, which confirms that the title
  // handler has a place of its own.
  bindings.BindTitleClick(PageId::bbScale, NothingOnPage);
  EXPECT_THROW(bindings.BindTitleClick(PageId::bbScale, NothingOnPage), std::logic_error);
}

}  // namespace
