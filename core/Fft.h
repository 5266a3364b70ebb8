#pragma once
// Discrete Fourier transforms for the time domain: an in-place radix-2 FFT for
// power-of-two lengths, and a transform of any length by Bluestein's chirp method running
// on the radix-2 FFT.
//
// Forward computes X[k] = sum over n of x[n] e^(-2 pi i k n / N); inverse uses
// e^(+2 pi i k n / N). Neither divides by N.
//
// A trace is transformed again after every sweep with the same length, so the engine
// keeps its twiddles, chirp and kernel spectra between calls. One engine is not
// re-entrant; separate engines are independent.

#include <cstddef>
#include <cstdint>

#include "core/Types.h"

class TFftEngine {
 public:
  // Transforms 2^log2n elements in place. log2n 0 (one element) leaves the data as it is;
  // above 31 nothing is done.
  void FftRadix2(TComplex* data, std::uint8_t log2n, bool inverse);

  // Transforms `count` elements of any length in place, with the same convention and
  // scale as FftRadix2. A count below 1 does nothing.
  void DftBluestein(TComplex* data, std::size_t count, bool inverse);

  // Builds the twiddles of N = 2 * half (half a power of two); FftRadix2 calls it when
  // its length changes.
  void FftPrepareTwiddles(std::size_t half);

 private:
  struct TKernel {
    TComplexes Spectrum;
    std::size_t Length = 0;  // the Bluestein length the spectrum was made for
  };

  TComplexes Twiddles;  // e^(-2 pi i j / N), j < N/2, of the last radix-2 length N
  TComplexes Chirp;     // e^(i pi k^2 / L), k < 2L, of the last Bluestein length L
  TComplexes Work;
  // Forward and inverse side by side, so a transform and its inverse (as the time gate
  // does) do not rebuild each other's.
  TKernel ForwardKernel;
  TKernel InverseKernel;
};

// The same transforms on an engine of the calling thread.
void FftRadix2(TComplex* data, std::uint8_t log2n, bool inverse);
void DftBluestein(TComplex* data, int count, bool inverse);
void FftPrepareTwiddles(unsigned half);
