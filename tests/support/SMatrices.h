#pragma once
// Two-port S-matrices as the fixture steps' tests build and cascade them.

#include "core/ComplexMath.h"

namespace s_matrices {

// Rows of the S-matrix: [[S11, S12], [S21, S22]].
inline TMatrix2x2 Matrix(TComplex s11, TComplex s12, TComplex s21, TComplex s22) {
  TMatrix2x2 m;
  m(0, 0) = s11;
  m(0, 1) = s12;
  m(1, 0) = s21;
  m(1, 1) = s22;
  return m;
}

// The network `a` followed by `b`, port 2 of `a` to port 1 of `b`.
inline TMatrix2x2 Cascade(const TMatrix2x2& a, const TMatrix2x2& b) {
  return TToS(MatrixMultiply2x2(SToT(a), SToT(b)));
}

}  // namespace s_matrices
