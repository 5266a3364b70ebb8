#pragma once
// What the factory tests 6, 10 to 16 read from the active channel: its traces, their
// statistics over the sweep axis or a band, and the grid cells as numbers.

#include <cmath>

#include "controls/model/TableGrid.h"
#include "core/Types.h"
#include "engine/ranges/ScanRange.h"
#include "service/model/ServiceHost.h"
#include "service/model/factory/FactoryReport.h"
#include "traces/Channel.h"
#include "traces/Trace.h"

inline TChannel* FactoryActiveChannel(const TFactoryReport& report) {
  return report.Host ? report.Host->ActiveChannel() : nullptr;
}

inline TScanRange* FactoryActiveRange(const TFactoryReport& report) {
  TChannel* channel = FactoryActiveChannel(report);
  return channel ? channel->Range : nullptr;
}

// Trace `index` of the active channel, looked up again after every wait; null past the
// channel's traces.
inline TTrace* FactoryActiveTrace(const TFactoryReport& report, int index) {
  TChannel* channel = FactoryActiveChannel(report);
  return channel && index >= 0 && index < channel->Count() ? channel->Trace(index) : nullptr;
}

struct TFactoryStatistics {
  double Mean = 0;
  double Deviation = 0;
  double PeakToPeak = 0;
};

// Over [start, stop] of the sweep axis; the whole axis when start > stop. False without
// the trace or without points there.
inline bool FactoryTraceStatistics(const TFactoryReport& report, int index, TFactoryStatistics& out,
                                   double start = 1, double stop = 0) {
  TChannel* channel = FactoryActiveChannel(report);
  TTrace* trace = FactoryActiveTrace(report, index);
  if (!trace || !channel->Range) return false;
  if (start > stop) {
    start = channel->Range->GetAxisStart();
    stop = channel->Range->GetAxisStop();
  }
  return trace->GetStatistics(start, stop, out.Mean, out.Deviation, out.PeakToPeak);
}

// The cell as a number; false for any text that is none (or not finite).
inline bool FactoryCellNumber(const TTableGridModel* grid, int col, int row, double& value) {
  if (!grid || !grid->GetIsNumber(col, row)) return false;
  const double v = grid->GetValues(col, row);
  if (!std::isfinite(v)) return false;
  value = v;
  return true;
}

// A value from a cell on its way to an integer setter.
inline int FactorySaturatedInt(double x) { return SaturatingCast<int>(x); }
