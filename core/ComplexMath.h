#pragma once
// Arithmetic on complex data and two-port networks: 2 x 2 matrix operations, the
// scattering (S) <-> transfer (T) conversion that fixture embedding rests on, interpolation
// between frequency points, the phase-continuous square root and a few vector statistics.
//
// T convention: with incident waves a and outgoing waves b at ports 1 and 2,
// (a1, b1) = T (b2, a2). Connecting port 2 of A to port 1 of B gives T = T_A * T_B.

#include <cstddef>
#include <span>
#include <string>

#include "core/Types.h"

TMatrix2x2 MatrixMultiply2x2(const TMatrix2x2& a, const TMatrix2x2& b);
TMatrix2x2 MatrixSubtract2x2(const TMatrix2x2& a, const TMatrix2x2& b);
// A singular matrix yields non-finite elements.
TMatrix2x2 MatrixInverse2x2(const TMatrix2x2& a);

// The S-matrix of a two-port given at the real reference impedances `from` (ohm, by port)
// given instead at the impedances `to`: K^-1 (S - G) (I - G S)^-1 K with G and K diagonal,
// G = (to - from) / (to + from), K = 2 sqrt(from to) / (from + to). Singular matrices give
// non-finite elements.
TMatrix2x2 RenormalizeS2x2(const TMatrix2x2& s, const double from[2], const double to[2]);

// A zero S21 (or T11) is replaced by 1e-9 for the conversion, so a network that does not
// transmit still gives finite terms.
TMatrix2x2 SToT(const TMatrix2x2& s);
TMatrix2x2 TToS(const TMatrix2x2& t);

// Between two frequency points: magnitude and phase (the short way round) are
// interpolated; linearly in re and im when either end is zero. 0 gives a, 1 gives b.
TComplex InterpolateComplex(const TComplex& a, const TComplex& b, double fraction);

// The phase of b less the phase of a, brought into -pi..pi: one Angle() (DbAngle.h) of
// b * conj(a) where that product is finite, off the real axis and well above the
// subnormals, the difference of the two angles elsewhere. The two forms agree to about 1e-15 rad; a step within a few ulps of a half
// turn may come out at either end, -pi or pi.
double PhaseStep(const TComplex& b, const TComplex& a);

// Replaces every element by its square root, choosing at each element the root that
// continues the previous one (phase unwrapped along the vector).
void ComplexSqrtUnwrapped(std::span<TComplex> v);

// The arithmetic mean (NaN for an empty vector).
double VectorMean(std::span<const double> v);
// Smallest and largest element (both NaN for an empty vector).
void VectorMinMax(std::span<const double> v, double& min, double& max);
// a[i] -= b[i] over the indexes both vectors have.
void VectorSubtract(std::span<double> a, std::span<const double> b);

// out[i] = Angle(y[i], x[i]) (DbAngle.h) for n values, two or four at a time: the same
// rational approximation on packed lanes, bit for bit, and the library's atan2 for the
// pairs the kernel leaves to it.
void Atan2Block(const double* y, const double* x, double* out, std::size_t n);

// out[i] = PhaseStep(b[i], a[i]) for n pairs, bit for bit, the angles of the products
// taken on packed lanes.
void PhaseStepBlock(const TComplex* b, const TComplex* a, double* out, std::size_t n);

// The forms every vector step of the program takes (the two blocks above, the scan range's
// twelve-term correction of runs): the build's baseline, two lanes at a time, or AVX2,
// four at a time, where the processor has it (chosen when the program starts). Both give
// the same bits.
enum class TBlockPath { Baseline, Avx2 };
bool BlockPathAvailable(TBlockPath path);
// The one switch: makes every step take `path` from now on; false (and no change) where the
// processor lacks it. For tests and benchmarks that compare the forms.
bool UseBlockPath(TBlockPath path);
// The path the steps take now.
TBlockPath ChosenBlockPath();
