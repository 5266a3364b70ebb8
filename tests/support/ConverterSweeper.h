#pragma once
// Stands for the scheduler under a frequency-offset adjustment: sweeps the range when asked
// to restart, storing the signal of a converter whose output lies Shift above port 1's
// frequency, seen through an IF filter as wide as the point's bandwidth, then ends the
// sweep. Each sweep's bandwidth and span are kept, so a test can follow the adjustment.

#include <vector>

#include "engine/ranges/RawScanRange.h"

class TConverterSweeper {
 public:
  TConverterSweeper(TRawScanRange& range, double shift) : Range(range), Shift(shift) {
    Range.OnRestart = [this](TObject*) { Pending = true; };
  }

  void Sweep() {
    Pending = false;
    IFBWs.push_back(Range.RawPoint(0)->IFBW);
    Spans.push_back(Range.GetFrequencySpan());
    for (int i = 0; i < Range.Count(); ++i) {
      const TRawScanPoint& p = *Range.RawPoint(i);
      const double detune = (p.PortFrequency[1] - (p.PortFrequency[0] + Shift)) / p.IFBW;
      Range.StoreRawPointFOM(0, i, {0.1, 0}, {0.01, 0}, {1, 0});
      Range.StoreRawTransmissionFOM(0, i, {0.01, 0}, {1 / (1 + detune * detune), 0});
    }
    IScanTarget& target = Range;
    target.CountAveragedSweep();
    target.SweepFinished();
  }
  // Sweeps for as long as the range asks for it, 20 sweeps at the most.
  void RunWhileAsked() {
    while (Pending && IFBWs.size() < 20) Sweep();
  }

  TRawScanRange& Range;
  double Shift;
  bool Pending = false;
  std::vector<double> IFBWs;
  std::vector<double> Spans;
};
