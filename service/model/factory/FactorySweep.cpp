/*
 * Brings the instrument into a shared starting state: a preset with the attenuator under control,
 * an eleven-segment sweep built from a table, and a pair of traces on the active channel. The host
 * version of the sweep only looks up the active channel's range and passes it to the range
 * version. In the pair set-up the preset runs first, so the sweep, bandwidth and traces are
 * written on top of it.
 */
#include "service/model/factory/FactorySweep.h"

#include <string_view>

#include "engine/ranges/MeasParam.h"
#include "engine/ranges/ScanRange.h"
#include "engine/sweep/ServiceSettings.h"
#include "service/model/ServiceHost.h"
#include "traces/Channel.h"
#include "traces/Trace.h"

// From 361 MHz up, neighbouring segments keep 1 Hz away from the shared frequency on either side:
// 360.999999 and 361.000001 MHz leave 2 Hz between them. The first row gives 14 * 2 = 28 points
// from 0.3 to 0.95 MHz.
const std::array<TFactorySegment, FactorySegmentCount> FactorySegments{{
    {0.3, 0.95, 14},
    {1, 2.95, 14},
    {3.1, 9.6, 14},
    {10.1, 29.6, 14},
    {31.1, 122.1, 27},
    {125.6, 360.999999, 35},
    {361.000001, 799.999999, 61},
    {800.000001, 999.999999, 27},
    {1000.000001, 1599.999999, 77},
    {1600.000001, 2199.999999, 77},
    {2200.000001, 0, 127},
}};

void FactoryPreset(IServiceHost& host) {
  host.Preset();
  if (TServiceSettings* service = Service.get()) {
    service->SetAttControl(true);
    service->SetStepAtt(10);
    service->SetDACCodeRel(0);
  }
}

void SetFactorySegmentSweep(TStimulusRange& range) {
  for (int i = 0; i < FactorySegmentCount; ++i) {
    const TFactorySegment& segment = FactorySegments[static_cast<std::size_t>(i)];
    const bool last = i + 1 == FactorySegmentCount;
    range.SetSegmentPoints(i, segment.HalfPoints * 2);
    range.SetSegmentStart(i, segment.StartMHz * 1e6);
    range.SetSegmentStop(i, last ? range.GetAxisMaxLimit() : segment.StopMHz * 1e6);
    // The new segment i + 1 is what the next pass fills; the last pass inserts none, so no spare
    // segment follows.
    if (!last) range.InsertSegment(i);
  }
  range.SetSweepType(TSweepType::Segment);
}

void SetFactorySegmentSweep(IServiceHost& host) {
  if (TChannel* channel = host.ActiveChannel(); channel && channel->Range) SetFactorySegmentSweep(*channel->Range);
}

namespace {

struct TFactoryChannelName {
  std::string_view Name;
  TMeasParam Parameter;
  int Port;  // -1: the port index stays
};

constexpr TFactoryChannelName FactoryChannelNames[] = {
    {"A(1)", MeasParam::A, 0}, {"R1", MeasParam::R1, -1}, {"B(2)", MeasParam::B, 1},
    {"R2", MeasParam::R2, -1}, {"S11", MeasParam::S11, -1}, {"S22", MeasParam::S22, -1},
};

}  // namespace

void SetTraceChannel(TChannel* channel, const std::string& name) {
  TTrace* trace = channel ? channel->Trace(0) : nullptr;
  if (!trace) return;
  for (const TFactoryChannelName& row : FactoryChannelNames) {
    if (row.Name != name) continue;
    trace->SetParameter(row.Parameter);
    if (row.Port >= 0) trace->SetSPort(row.Port);
    return;
  }
}

void ShowFactoryTracePair(IServiceHost& host, TMeasParam first, TMeasParam second) {
  FactoryPreset(host);
  SetFactorySegmentSweep(host);
  TChannel* channel = host.ActiveChannel();
  // The preset has already run here, so without a channel the host stays preset but gets no trace
  // pair.
  if (!channel || !channel->Range) return;
  channel->Range->SetIFBW(100);
  channel->SetTraceCount(2);
  const TMeasParam parameters[2] = {first, second};
  for (int t = 0; t < 2; ++t) {
    if (TTrace* trace = channel->Trace(t)) {
      trace->SetParameter(parameters[t]);
      trace->SetScaleDiv(0.01);
    }
  }
}
