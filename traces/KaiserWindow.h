#pragma once
// The window of the time-domain transform and the kernel of the time gate. Both keep their
// last coefficients and rebuild only when their size or shape changes, so a recalculation
// with unchanged settings reuses them.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/Types.h"
#include "traces/TraceTypes.h"

class TFftEngine;

// The modified Bessel function of the first kind, order 0, by its power series. NaN for
// NaN, +infinity for an infinite argument or once the series overflows.
double BesselI0(double x);
// x (x - 1) (x - 2) ... while the factor is above 1; 1 for x up to 1 and for NaN,
// +infinity once the product overflows.
double Factorial(double x);

// The FFT engine of the GUI thread, held by the application context so that its twiddles
// and chirp spectra survive from sweep to sweep; installed there on first use.
TFftEngine& GuiFftEngine();

class TKaiserWindow {
 public:
  TKaiserWindow() = default;

  // n coefficients of beta; n = 1 gives the single coefficient 1, n below 1 none.
  void Build(int n, double beta);
  double GetCoefficient(int i) const { return Coefficients[static_cast<std::size_t>(i)]; }

  std::vector<double> Coefficients;  // w[0..n-1]
  double Beta = 0;                   // of the current coefficients
  double Sum = 1;                    // of the current coefficients
};

class TTimeGate {
 public:
  TTimeGate() = default;

  // The weights of a gate of relative width relWidth, centred on bin 0, over n bins;
  // normalised so that bin 0 passes with weight 1. Too few points for any tap leave zeros.
  void Build(int n, TGatingShape shape, double relWidth);
  TComplex GetValue(int i) const { return Kernel[static_cast<std::size_t>(i)]; }

  // One weight per bin of the 2N-point time grid.
  TComplexes Kernel;
  std::int32_t Shape = 0;  // the TGatingShape of the current kernel
  double RelWidth = 0;     // gate width relative to the time range, of the current kernel
  TKaiserWindow Window;    // of the gate taps
};
