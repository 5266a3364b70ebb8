#pragma once
// What the sweep scheduler uses of a channel's range: it installs OnRestart, and ends
// every sweep of the range with CountAveragedSweep and then SweepFinished.

#include <functional>

#include "core/FObject.h"

class ScanTarget {
 public:
  virtual ~ScanTarget() = default;

  // Installed by the scheduler: restart the sweeps of this range.
  std::function<void(TObject* Sender)> OnRestart;

  // Counts the sweep just ended into the average.
  virtual void CountAveragedSweep() = 0;
  // The range's end-of-sweep processing, after CountAveragedSweep.
  virtual void SweepFinished() = 0;
};
