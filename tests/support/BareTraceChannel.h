#pragma once
// The least channel a trace needs outside the test fixtures: it owns its traces, hands
// them one scan range and ignores what they report. Benchmarks and oracle probes use it.

#include "core/FObject.h"
#include "engine/ranges/ScanRange.h"
#include "traces/Trace.h"
#include "traces/TraceOwner.h"

class TBareTraceChannel : public TTraceOwner {
 public:
  explicit TBareTraceChannel(TScanRange* range) : TTraceOwner(nullptr), Range(range) {}
  TScanRange* GetRange() const override { return Range; }
  int GetActiveTraceIndex() const override { return 0; }
  bool GetMarkersCoupled() const override { return true; }
  int GetDivisions() const override { return 10; }
  void ChildChanged(TObject*) override {}
  void MarkerMoved(TObject*) override {}
  void SelectTrace(TTrace*) override {}

 protected:
  ~TBareTraceChannel() override = default;
  void Init() override {}
  void BeforeAdd(TFObject*) override {}

 private:
  TScanRange* Range;
};
