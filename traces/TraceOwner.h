#pragma once
// What a trace needs of the channel that owns it. The channel holds its traces as children
// in trace order, gives them its scan range, and takes their change notifications up to
// its window; it answers which trace is active, whether the markers of its traces move
// together, and how many vertical divisions its window's graphs have.

#include <cstdint>

#include "core/FObject.h"

class TScanRange;
class TTrace;

class TTraceOwner : public TFContainer {
 public:
  using TFContainer::TFContainer;

  // The channel's range: sweep plan and measured data. Lives as long as the channel.
  virtual TScanRange* GetRange() const = 0;
  virtual int GetActiveTraceIndex() const = 0;
  virtual bool GetMarkersCoupled() const = 0;
  // The window's vertical graticule divisions (even, 4..30).
  virtual int GetDivisions() const = 0;
  // A segment-table axis is drawn with equal spacing per point.
  virtual bool GetShowSegmBaseOrder() const { return false; }

  // A trace, a marker set, a marker, a limit line or a ripple limit changed.
  virtual void ChildChanged(TObject* sender) = 0;
  // A marker moved: repaint without rebuilding the layout.
  virtual void MarkerMoved(TObject* sender) = 0;
  // Makes the trace the active one; a trace of another channel changes nothing.
  virtual void SelectTrace(TTrace* trace) = 0;

  // Moved by every load that replaces the channel's set-up (a state recall, the preset, a
  // channel register's recall): a number typed before it was typed for a set-up that is
  // gone, even where the format and the units read the same (TEditMeaning).
  std::uint64_t SetUpGeneration = 0;

 protected:
  ~TTraceOwner() override = default;
};
