// The keys of the active channel as one run: the objects gathered once, then each key
// family's synchroniser beside its handlers, and the bottom panel's tables.

#include "ui/model/keys/ActiveViewKeys.h"


#include "calibration/CalKit.h"
#include "calibration/CalKitsDM.h"
#include "traces/Channel.h"
#include "traces/Marker.h"
#include "traces/Trace.h"
#include "ui/model/Main.h"
#include "ui/model/keys/AnalysisKeys.h"
#include "ui/model/keys/CalKitKeys.h"
#include "ui/model/keys/CalibrationKeys.h"
#include "ui/model/keys/ChannelTraceKeys.h"
#include "ui/model/keys/DisplayKeys.h"
#include "ui/model/keys/FixtureKeys.h"
#include "ui/model/keys/FormatScaleKeys.h"
#include "ui/model/keys/LimitKeys.h"
#include "ui/model/keys/MarkerKeys.h"
#include "ui/model/keys/PowerMixerCalKeys.h"
#include "ui/model/keys/SetupKeys.h"
#include "ui/model/keys/StimulusKeys.h"
#include "ui/model/keys/TriggerAverageKeys.h"

void TMain::SyncActiveViewKeys(TObject* Sender) {
  // The windows report their changes while the shutdown frees them.
  if (FShutdownDone) return;
  // Any window's change may have changed what an open edit's number means.
  if (Frame) Frame->EndEditsWhoseMeaningMoved();
  if (ActiveViewIndex < 0 || ActiveViewIndex >= ViewCount) return;
  TView* view = Views[static_cast<std::size_t>(ActiveViewIndex)];
  if (!view || Sender != view) return;
  ISoftKeys* keys = FrameKeys();
  TChannel* channel = view->Channel;
  TTrace* trace = ActiveTrace();
  if (!keys || !channel || !channel->Range || !trace || !trace->Markers) return;
  TMarkers& markers = *trace->Markers;
  const TActiveObjects a{*view,
                         *channel,
                         *channel->Range,
                         *trace,
                         ActiveCalData(),
                         markers,
                         TMarkers::IsValidIndex(markers.ActiveMarkerIndex) ? markers.Marker(markers.ActiveMarkerIndex)
                                                                           : nullptr,
                         ChannelCount,
                         LimitEdit1,
                         RippleLimitEdit1,
                         LossCompenEdit1};
  const TKeyWriter w{*keys};
  RefreshChannelTraceKeys(w, a);
  RefreshFormatScaleKeys(w, a);
  RefreshTriggerAverageKeys(w, a);
  RefreshStimulusKeys(w, a);
  RefreshCalibrationKeys(w, a);
  RefreshPowerMixerCalKeys(w, a);
  SyncCalStandardKeys();
  RefreshMarkerKeys(w, a);
  RefreshAnalysisKeys(w, a);
  RefreshDisplayKeys(w, a);
  RefreshLimitKeys(w, a);
  SyncTraceColorKeys();
  RefreshFixtureKeys(w, a);
  RefreshSetupKeys(w, a);
  SetPanelVisible(TStatusPanel::FactCal, !a.R.SystemCorrection);
  ShowEditorTables(&a.R, &a.T, a.D, view->InGatheredLayout());
}

namespace {

// Keys whose number is in the unit of the active trace's format: a format or a domain of
// their own makes it another quantity.
bool InTraceValueUnits(KeyId key) {
  switch (key) {
    case KeyId::btScaleDiv:
    case KeyId::btRefValue:
    case KeyId::btPeakExcursion:
    case KeyId::btTargetValue:
    case KeyId::btBWValue:
    case KeyId::btLimitResponseOfs:
      return true;
    default:
      return false;
  }
}

// Keys whose number lies on the active trace's stimulus axis: frequency, power or time.
bool OnTraceAxis(KeyId key) {
  return key == KeyId::btSearchStart || key == KeyId::btSearchStop || key == KeyId::btLimitStimulusOfs;
}

// Keys whose number lies on the channel's sweep: frequency or power.
bool OnChannelSweep(KeyId key) {
  return key == KeyId::btStart || key == KeyId::btStop || key == KeyId::btCenter || key == KeyId::btSpan;
}

}  // namespace

// A soft key acts on the active channel, its active trace and, for the marker's keys, the
// active marker; the kit editor's keys on the active kit and its selected standard:
// another of these made active or selected by the program (a client's selection, a trace
// count, a marker switched off, another kit chosen, a standard assigned to a port, the
// active kit loaded anew) takes the edit's target away, as a recall that replaces the
// channel's set-up does. The operator's own ways there (a click, a key) end the edit
// first.
TEditMeaning TMain::SoftKeyEditMeaning(KeyId key) const {
  TEditMeaning meaning;
  meaning << ActiveViewIndex;
  if (ActsOnActiveKit(key)) {
    if (const TCalKitsDM* kits = GetCalKitStore()) {
      const TCalKit* kit = kits->GetActiveKit();
      meaning << kits->ActiveKitIndex << kit << (kit ? kit->Loads : 0);
      if (kit && ActsOnSelectedStandard(key)) meaning << kit->SelectedStd << kit->GetStd(kit->SelectedStd);
    }
  }
  const TChannel* channel = ActiveChannel();
  const TTrace* trace = ActiveTrace();
  if (!channel || !channel->Range || !trace || !trace->Markers) return meaning;
  meaning << channel << channel->SetUpGeneration << trace;
  if (ActsOnActiveMarker(key)) meaning << trace->Markers->ActiveMarkerIndex;
  if (InTraceValueUnits(key)) meaning << trace->FormatType << trace->Transform;
  if (OnTraceAxis(key)) meaning << trace->Transform << channel->Range->SweepType;
  if (OnChannelSweep(key)) meaning << channel->Range->SweepType;
  return meaning;
}
