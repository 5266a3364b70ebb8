// The scan range's twelve-term correction alone, for bench/twelve_term_vs_skrf.py: the whole
// sweep as one run of points, as the store corrects the port-2 replies arriving in runs.
//
//   twelve_term_probe
//     stdin  first line: the number of points n (2 .. 10001); then n lines of 32 numbers:
//            the terms of paths 0 to 3 (ER ED ES, ET EX EL, ET EX EL, ER ED ES) and the
//            raw S11 S21 S12 S22, each as re im.
//     stdout "seconds <best time of one pass over the sweep>", then n lines of the
//            corrected S11 S21 S12 S22 (re im each), as shortest round-trip text.
#include <algorithm>
#include <array>
#include <chrono>
#include <iostream>
#include <memory>
#include <vector>

#include "core/AppContext.h"
#include "core/FloatText.h"
#include "engine/ranges/ScanRange.h"
#include "tests/support/ScanRangeModules.h"
#include "tests/support/ScanRangeProbe.h"

namespace {

constexpr int Repeats = 50;

using Probe::MakePathTerms;
using Probe::PrintSParameters;
using Probe::ReadPathTermsPoint;
using Probe::ReadPointCount;
using Probe::RequirePoints;

}  // namespace

int main() {
  const int n = ReadPointCount();
  TAppContext& context = TAppContext::Instance();
  InstallScanRangeModules();
  TOwned<TScanRange> range(CreateFObject<TScanRange>(nullptr));
  range->SetPoints(n);
  range->SetMeasureMask(Measure::S11 | Measure::S21 | Measure::S12 | Measure::S22);
  RequirePoints(*range, n);
  std::vector<TOwned<TCorrRange>> terms = MakePathTerms(TCalType::FullTwoPort, *range);
  for (int i = 0; i < n; ++i) {
    const std::array<TComplex, 4> raw = ReadPathTermsPoint(i, terms);
    TScanPoint& p = *range->ScanPoint(i);
    p.RawS11 = raw[0];
    p.RawS21 = raw[1];
    p.RawS12 = raw[2];
    p.RawS22 = raw[3];
  }
  for (int k = 0; k < 4; ++k) range->SetCorrRange(k, std::move(terms[k]));
  range->ApplyErrorCorrection(1, 0);  // builds the copies at the sweep points

  double best = 1e300;
  for (int r = 0; r < Repeats; ++r) {
    const auto start = std::chrono::steady_clock::now();
    range->ApplyErrorCorrection(1, 0, n);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  std::cout << "seconds " << FormatShortest(best) << "\n";
  for (int i = 0; i < n; ++i) PrintSParameters(*range->ScanPoint(i));
  range.Reset();
  context.Reset();
  return 0;
}
