// The keys of the active channel as one run: the objects gathered once, then each key
// family's synchroniser beside its handlers, and the bottom panel's tables.

#include "ui/model/keys/ActiveViewKeys.h"

#include <utility>

#include "traces/Channel.h"
#include "traces/Marker.h"
#include "traces/Trace.h"
#include "ui/model/Main.h"
#include "ui/model/keys/AnalysisKeys.h"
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
  KeepSoftKeyEditOnItsTarget(&a.T, markers.ActiveMarkerIndex);
}

// A soft key's open edit acts on the trace and the marker active when it opened, as it
// acts on the channel. Another trace or marker made active by the program (a client's
// selection, a trace count, a marker switched off, a recall) takes that target away: the
// edit is cancelled, never applied to the new one, as a change of the active channel
// cancels it (SetActiveView). A change of the active marker alone cancels only the edits
// of the keys of the active marker. The operator's own ways to another trace or marker
// (a click, a key) end the edit first, and a key that edits the selection itself keeps
// stepping through its own writes.
void TMain::KeepSoftKeyEditOnItsTarget(const TTrace* trace, int marker) {
  const TShownSelection before = std::exchange(FShownSelection, TShownSelection{trace, marker});
  const bool otherTrace = before.Trace != trace, otherMarker = before.Marker != marker;
  if (before.Trace == nullptr || (!otherTrace && !otherMarker) || !Frame || Frame->OperatorWriting()) return;
  ISoftKeys* keys = FrameKeys();
  const KeyId edited = keys ? keys->EditedKey() : NoKey;
  if (edited == NoKey) return;
  if (otherTrace || ActsOnActiveMarker(edited)) Frame->CancelSoftKeyEdits();
}
