#pragma once
// A full two-port calibration on every point of a range: four paths of smooth, distinct
// error terms, as the correction benchmarks sweep under.

#include <utility>

#include "core/ComplexMath.h"
#include "core/FObject.h"
#include "engine/ranges/CorrRange.h"
#include "engine/ranges/ScanRange.h"

inline void InstallFullTwoPortTerms(TScanRange& range) {
  const int n = range.Count();
  for (int k = 0; k < 4; ++k) {
    TOwned<TCorrRange> terms = MakeOwned<TCorrRange>(TCalType::FullTwoPort, range.SweepView());
    for (int i = 0; i < n; ++i) {
      const double phase = 1e-3 * i + k;
      terms->Point(i).Term1 = TComplex::Polar(0.9, phase);
      terms->Point(i).Term2 = TComplex::Polar(0.05, -phase);
      terms->Point(i).Term3 = TComplex::Polar(0.1, 2 * phase);
    }
    range.SetCorrRange(k, std::move(terms));
  }
}
