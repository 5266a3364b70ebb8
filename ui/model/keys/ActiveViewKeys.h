#pragma once
// What the keys of the active channel show, gathered once per run of the main window's
// SyncActiveViewKeys: the channel window, its channel, range, active trace, calibration
// data and markers, and the bottom panel's editors. Each key family writes its own keys
// from it beside its handlers (Refresh...Keys); the keys hold nothing of their own, so
// every run writes them all, and a key repaints only when its value changed.

#include "ui/model/softkeys/KeyWriter.h"

class ILimitEdit;
class ILossCompenEdit;
class IRippleLimitEdit;
class TCalData;
class TChannel;
class TMarker;
class TMarkers;
class TScanRange;
class TTrace;
class TView;

struct TActiveObjects {
  TView& V;
  TChannel& C;
  TScanRange& R;
  TTrace& T;
  TCalData* D;  // none without calibration data
  TMarkers& M;
  TMarker* K;   // the active marker; none for an index outside the markers
  int ShownChannels;
  // The bottom panel's editors; none without a frame.
  ILimitEdit* LimitEdit;
  IRippleLimitEdit* RippleEdit;
  ILossCompenEdit* LossEdit;
};

// Whether a calibration standard's data were measured.
template <class Data>
bool Measured(const Data& data) {
  return !data.empty();
}
