#pragma once
// The request batch the program's scheduler builds for a linear sweep of a model row's
// whole span on both ports, with the range it came from: what the emulated box is fed when
// a test or benchmark wants the program's own requests without the whole program.

#include <cstdint>

#include "core/FObject.h"
#include "engine/link/Device.h"
#include "engine/link/RequestBatch.h"
#include "engine/sweep/ScanBatch.h"
#include "tests/support/LinearSweep.h"
#include "tests/support/PlainRawRange.h"
#include "tests/support/ScanRangeModules.h"

// A range swept on both ports, as the scheduler takes it.
class TBothPortsRange : public TPlainRawRange {
 public:
  explicit TBothPortsRange(TObject* owner = nullptr) : TPlainRawRange(owner) {}
  std::uint32_t GetPortPasses(int) const override { return Pass::Ordinary; }

 protected:
  ~TBothPortsRange() override = default;
};

struct TBothPortsSweep {
  TDevice* Device = nullptr;
  TOwned<TBothPortsRange> Range;
  TRequestBatch Batch;
};

// Installs the modules of model row `row` (see ScanRangeModules.h) and sweeps `points`.
inline TBothPortsSweep BothPortsSweep(int row, int points) {
  TBothPortsSweep sweep;
  sweep.Device = InstallScanRangeModules(row);
  sweep.Range = MakeOwned<TBothPortsRange>();
  SweepLinear(*sweep.Range, sweep.Device->MinFrequency, sweep.Device->MaxFrequency, points);
  sweep.Batch = BuildScanBatch(*sweep.Range, CurrentBatchSettings());
  return sweep;
}
