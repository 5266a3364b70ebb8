#pragma once
// A linear sweep set on a range in one update, so its points are built once.

#include "engine/sweep/StimulusRange.h"

inline void SweepLinear(TStimulusRange& range, double start, double stop, int points) {
  range.BeginUpdate();
  range.SetSweepType(TSweepType::Linear);
  range.SetStartFrequency(start);
  range.SetStopFrequency(stop);
  range.SetPoints(points);
  range.EndUpdate();
}
