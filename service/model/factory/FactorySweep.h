#pragma once
// The instrument set-ups the factory tests share: the factory preset, the factory segment
// sweep, the choice of trace 1's parameter by a grid's channel name and the two traces of
// the tests that watch a pair of parameters.

#include <array>
#include <string>

#include "engine/ranges/MeasParam.h"

class IServiceHost;
class TChannel;
class TStimulusRange;

// One segment of the factory sweep; a stop of 0 is the range's highest frequency.
struct TFactorySegment {
  double StartMHz;
  double StopMHz;
  int HalfPoints;  // the points are twice this
};
inline constexpr int FactorySegmentCount = 11;
extern const std::array<TFactorySegment, FactorySegmentCount> FactorySegments;

// The main window's preset, then the attenuator under control at step 10 and the level
// DAC at its offset (relative code 0).
void FactoryPreset(IServiceHost& host);

// The eleven segments on the range, each inserted after the one before, the last ending
// at the range's highest frequency; then the segment sweep.
void SetFactorySegmentSweep(TStimulusRange& range);
// On the active channel's range; nothing without one.
void SetFactorySegmentSweep(IServiceHost& host);

// Trace 1 of the channel measures what a grid row names: "A(1)" receiver A at port index
// 0, "R1", "B(2)" receiver B at port index 1, "R2", "S11", "S22". R1 and R2 keep the port
// index as it is; any other text changes nothing.
void SetTraceChannel(TChannel* channel, const std::string& name);

// The factory preset and segment sweep at an IF bandwidth of 100 Hz, the active channel
// with two traces measuring `first` and `second` at 0.01 dB a division.
void ShowFactoryTracePair(IServiceHost& host, TMeasParam first, TMeasParam second);
