#pragma once
// The scan range side of the probes that hand a sweep's error terms and S-parameters to
// outside checker scripts, in the text form of ProbeText.h.

#include <array>
#include <string>
#include <vector>

#include "core/FObject.h"
#include "engine/ranges/ScanRange.h"
#include "tests/support/ProbeText.h"

namespace Probe {

// A range of n points from start to stop, set in one update; none when it holds another
// sweep than the one asked for.
inline TOwned<TScanRange> SweptRange(int n, double start, double stop) {
  TOwned<TScanRange> range(CreateFObject<TScanRange>(nullptr));
  range->BeginUpdate();
  range->SetPoints(n);
  range->SetStartFrequency(start);
  range->SetStopFrequency(stop);
  range->EndUpdate();
  if (range->Count() != n || range->FrequencyStart != start || range->FrequencyStop != stop) return {};
  return range;
}

// Fails unless the range holds the n points asked for.
inline void RequirePoints(const TScanRange& range, int n) {
  if (range.Count() != n) Fail("the sweep has " + std::to_string(range.Count()) + " points");
}

// One correction range a path (0 to 3) over the range's sweep.
inline std::vector<TOwned<TCorrRange>> MakePathTerms(TCalType type, TScanRange& range) {
  std::vector<TOwned<TCorrRange>> terms(4);
  for (int k = 0; k < 4; ++k) terms[k] = MakeOwned<TCorrRange>(type, range.SweepView());
  return terms;
}

// Point i's line of 32 numbers: the terms of paths 0 to 3 (ER ED ES, ET EX EL, ET EX EL,
// ER ED ES) go into terms; returned are the S11 S21 S12 S22 that follow them.
inline std::array<TComplex, 4> ReadPathTermsPoint(int i, std::vector<TOwned<TCorrRange>>& terms) {
  const std::vector<double> v = ReadPointNumbers(i, 32);
  auto z = [&](int j) { return TComplex(v[2 * j], v[2 * j + 1]); };
  for (int k = 0; k < 4; ++k) {
    TCorrPoint& p = terms[k]->Point(i);
    p.Term1 = z(3 * k);
    p.Term2 = z(3 * k + 1);
    p.Term3 = z(3 * k + 2);
  }
  return {z(12), z(13), z(14), z(15)};
}

// "S11 S21 S12 S22" of the point, re im each.
inline void PrintSParameters(const TScanPoint& p) {
  std::cout << Text(p.S11) << " " << Text(p.S21) << " " << Text(p.S12) << " " << Text(p.S22) << "\n";
}

}  // namespace Probe
