#pragma once
// How members reach the model: anew at every call (and again after any pump), from the
// node's captured indexes, never from pointers kept between calls. A captured index the
// model no longer has gives the index error of the getter that captured it.

#include <cstdint>

#include "automation/Node.h"

class TChannel;
class TMain;
class TMarker;
class TMarkers;
class TScanRange;
class TTrace;
class TView;

// The main window's model; an execution error while there is none.
TMain& MainModel();
// The number of channel windows of the current layout.
int ShownChannelCount();
// The window and channel of the node's channel (0..15 exist whatever the layout), else
// 201 "Channel index out of range".
TView& NodeView(const TNode& node);
// The channel as its set-up stands. While a calibration measurement holds the channel (its
// window shows the standard's traces), that is the channel's own set-up, which calls read
// and change and the measurement's end puts back (TChannel::HeldSetUp).
TChannel& NodeChannel(const TNode& node);
// The channel the instrument measures, held or not: for what a calibration measures, fills
// and installs (the calibration data, the calibrator's measurements).
TChannel& NodeMeasuredChannel(const TNode& node);
// Once a call's member is over: a change it made to a held channel's sweep ends the
// measurement that holds it, as the same change starts a sweep anew on a channel nothing
// holds.
void SettleHeldSetUps();
// Settles them when a member's call is over, however it ends.
class THeldSetUpsSettle {
 public:
  THeldSetUpsSettle() = default;
  ~THeldSetUpsSettle();
  THeldSetUpsSettle(const THeldSetUpsSettle&) = delete;
  THeldSetUpsSettle& operator=(const THeldSetUpsSettle&) = delete;
};
// The channel's active trace.
TTrace& NodeActiveTrace(const TNode& node);
// The trace captured at `slot`: 202 "Trace index out of range" when the channel no longer
// has it.
TTrace& NodeTrace(const TNode& node, int slot);

// The marker captured at `slot` on the channel's active trace: 203 "Marker index out of
// range" when the trace no longer has it.
TMarker& NodeMarker(const TNode& node, int slot);
// The markers of the channel's active trace: 203 "Marker index out of range" when the
// trace has none.
TMarkers& NodeMarkers(const TNode& node);
// The channel's scan range: an execution error while the channel has none.
TScanRange& NodeRange(const TNode& node);
// The port captured at `slot` (0 or 1): 114 "Header suffix out of range" otherwise.
int NodePort(const TNode& node, int slot);

// An index argument minus one in 64 bits, saturated to int32: INT_MIN stays a value that
// fails every later check instead of wrapping.
std::int32_t ZeroBased(std::int64_t oneBased);
