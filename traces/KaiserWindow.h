#pragma once
// The window of the time-domain transform and the kernel of the time gate. Both keep their
// last coefficients and rebuild only when their size or shape changes, so a recalculation
// with unchanged settings reuses them.

#include <cstdint>
#include <vector>

#include "core/Types.h"

class TKaiserWindow {
 public:
  TKaiserWindow() = default;

  std::vector<double> Coefficients;  // w[0..n-1]
  double Beta = 0;                   // of the current coefficients
  double Sum = 1;                    // of the current coefficients
};

class TTimeGate {
 public:
  TTimeGate() = default;

  // One weight per bin of the 2N-point time grid.
  TComplexes Kernel;
  std::int32_t Shape = 0;  // the TGatingShape of the current kernel
  double RelWidth = 0;     // gate width relative to the time range, of the current kernel
  TKaiserWindow Window;    // of the gate taps
};
