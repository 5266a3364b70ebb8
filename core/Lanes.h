#pragma once
// Two doubles side by side for the hot loops that do the same operation twice. GCC and
// clang map the arithmetic onto SSE2's packed operations, one IEEE operation per lane, so
// a lane rounds exactly as the scalar code it stands for (no contraction into fused
// multiply-adds: the build says -ffp-contract=off).

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

typedef double TLanes __attribute__((vector_size(16)));
// The lanes' bits, and what the comparisons of two TLanes give (all ones for true).
typedef long long TLaneBits __attribute__((vector_size(16)));

// {x[I], x[J]}, counting a's lanes 0 and 1 and b's 2 and 3; the one place that speaks to
// each compiler's shuffle.
template <int I, int J>
[[gnu::always_inline]] inline TLanes Shuffled(TLanes a, TLanes b) {
#if defined(__clang__)
  return __builtin_shufflevector(a, b, I, J);
#else
  return __builtin_shuffle(a, b, TLaneBits{I, J});
#endif
}

// Lane 0 of each: {a[0], b[0]}; lane 1 of each: {a[1], b[1]}.
[[gnu::always_inline]] inline TLanes Lows(TLanes a, TLanes b) { return Shuffled<0, 2>(a, b); }
[[gnu::always_inline]] inline TLanes Highs(TLanes a, TLanes b) { return Shuffled<1, 3>(a, b); }

// |v| of each lane: the sign bit cleared.
[[gnu::always_inline]] inline TLanes Magnitudes(TLanes v) {
  return (TLanes)((TLaneBits)v & TLaneBits{0x7FFFFFFFFFFFFFFFLL, 0x7FFFFFFFFFFFFFFFLL});
}

// Masks as lanes of all ones or all zeros. With SSE2 they stay in the vector registers:
// the generic vector comparisons give GCC a boolean vector it takes apart lane by lane.
// AtMost is false for NaN, as the scalar comparison is.
#if defined(__SSE2__)
[[gnu::always_inline]] inline TLanes AtMost(TLanes v, TLanes limit) { return _mm_cmple_pd(v, limit); }
[[gnu::always_inline]] inline TLanes BothSet(TLanes a, TLanes b) { return _mm_and_pd(a, b); }
// v where the mask is clear, +0 where it is set.
[[gnu::always_inline]] inline TLanes ZeroWhere(TLanes mask, TLanes v) { return _mm_andnot_pd(mask, v); }
#else
[[gnu::always_inline]] inline TLanes AtMost(TLanes v, TLanes limit) { return (TLanes)(v <= limit); }
[[gnu::always_inline]] inline TLanes BothSet(TLanes a, TLanes b) { return (TLanes)((TLaneBits)a & (TLaneBits)b); }
[[gnu::always_inline]] inline TLanes ZeroWhere(TLanes mask, TLanes v) { return (TLanes)((TLaneBits)v & ~(TLaneBits)mask); }
#endif
