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
TChannel& NodeChannel(const TNode& node);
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
