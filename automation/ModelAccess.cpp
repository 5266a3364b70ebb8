/*
 * Turns a node's captured indexes into references to live model objects, raising a command error
 * when an index no longer fits. The lookups build on each other: MainModel leads to NodeView, then
 * NodeChannel, then the active trace, its markers or the scan range. SettleHeldSetUps and its
 * guard class do the work left after a call.
 */
#include "automation/ModelAccess.h"

#include <algorithm>
#include <limits>

#include "automation/CommandErrors.h"
#include "calibration/Calibrator.h"
#include "core/AppContext.h"
#include "display/model/View.h"
#include "traces/Channel.h"
#include "traces/Marker.h"
#include "traces/Trace.h"
#include "ui/model/Main.h"

TMain& MainModel() {
  TMain* main = Main.get();
  if (!main) Raise(CommandError::ExecutionError);
  return *main;
}

int ShownChannelCount() { return MainModel().ChannelCount; }

TView& NodeView(const TNode& node) {
  const std::int32_t index = node.Channel();
  // The bound is ViewCount, not the shown ChannelCount, so channels outside the current layout
  // still resolve.
  if (index < 0 || index >= TMain::ViewCount) Raise(CommandError::ChannelIndexOutOfRange);
  TView* view = MainModel().GetView(index);
  if (!view || !view->Channel) Raise(CommandError::ChannelIndexOutOfRange);
  return *view;
}

TChannel& NodeChannel(const TNode& node) { return NodeView(node).Channel->OwnSetUp(); }

TChannel& NodeMeasuredChannel(const TNode& node) { return *NodeView(node).Channel; }

void SettleHeldSetUps() {
  // Reads Main directly, since MainModel() would raise: with no model, or once shutdown is done,
  // there is nothing to settle.
  TMain* main = Main.get();
  if (!main || main->ShutdownDone() || !main->Calibrator) return;
  main->Calibrator->SettleHeldSetUp();
}

THeldSetUpsSettle::~THeldSetUpsSettle() {
  // An exception leaving a destructor would end the program, so it stops here.
  try {
    SettleHeldSetUps();
  } catch (...) {
    // The call's own reply stands; the measurement ends by its own means then.
  }
}

TTrace& NodeActiveTrace(const TNode& node) {
  TChannel& channel = NodeChannel(node);
  // Must come before the clamp, whose upper bound would be -1 for an empty channel. With 3 traces,
  // a stored active index of 5 gives trace 2.
  if (channel.Count() == 0) Raise(CommandError::TraceIndexOutOfRange);
  return *channel.Trace(std::clamp(channel.ActiveTraceIndex, 0, channel.Count() - 1));
}

TTrace& NodeTrace(const TNode& node, int slot) {
  TChannel& channel = NodeChannel(node);
  const std::int32_t index = node.Index[static_cast<std::size_t>(slot)];
  if (index < 0 || index >= channel.Count()) Raise(CommandError::TraceIndexOutOfRange);
  return *channel.Trace(index);
}

TMarker& NodeMarker(const TNode& node, int slot) {
  TTrace& trace = NodeActiveTrace(node);
  const std::int32_t index = node.Index[static_cast<std::size_t>(slot)];
  if (!trace.Markers || index < 0 || index >= trace.Markers->Count())
    Raise(CommandError::MarkerIndexOutOfRange);
  return *trace.Markers->Marker(index);
}

TMarkers& NodeMarkers(const TNode& node) {
  TTrace& trace = NodeActiveTrace(node);
  if (!trace.Markers) Raise(CommandError::MarkerIndexOutOfRange);
  return *trace.Markers;
}

TScanRange& NodeRange(const TNode& node) {
  TScanRange* range = NodeChannel(node).Range;
  if (!range) Raise(CommandError::ExecutionError);
  return *range;
}

int NodePort(const TNode& node, int slot) {
  const std::int32_t port = node.Index[static_cast<std::size_t>(slot)];
  if (port < 0 || port > 1) Raise(CommandError::HeaderSuffixOutOfRange);
  return port;
}

std::int32_t ZeroBased(std::int64_t oneBased) {
  // 1 becomes 0, and 0 becomes -1, which the index < 0 checks refuse. INT32_MIN gives -2147483649,
  // which is clamped back to -2147483648.
  const std::int64_t v = oneBased - 1;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}
