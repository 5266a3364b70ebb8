// The scan range's twelve-term correction step alone, for bench/twelve_term_vs_skrf.py.
//
//   twelve_term_probe
//     stdin  first line: the number of points n (2 .. 10001); then n lines of 32 numbers:
//            the terms of paths 0 to 3 (ER ED ES, ET EX EL, ET EX EL, ER ED ES) and the
//            raw S11 S21 S12 S22, each as re im.
//     stdout "seconds <best time of one pass over the sweep>", then n lines of the
//            corrected S11 S21 S12 S22 (re im each), as shortest round-trip text.
#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "core/AppContext.h"
#include "core/FloatText.h"
#include "engine/ScanRange.h"
#include "tests/support/ProbeText.h"
#include "tests/support/ScanRangeModules.h"

namespace {

constexpr int Repeats = 50;

using Probe::ReadNumbers;
using Probe::Text;

}  // namespace

int main() {
  std::string line;
  std::vector<double> v;
  if (std::getline(std::cin, line)) v = ReadNumbers(line);
  if (v.size() != 1 || v[0] < 2 || v[0] > 10001) {
    std::cerr << "bad point count\n";
    return 2;
  }
  const int n = static_cast<int>(v[0]);
  TAppContext& context = TAppContext::Instance();
  InstallScanRangeModules();
  TOwned<TScanRange> range(CreateFObject<TScanRange>(nullptr));
  range->SetPoints(n);
  range->SetMeasureMask(Measure::S11 | Measure::S21 | Measure::S12 | Measure::S22);
  if (range->Count() != n) {
    std::cerr << "the sweep has " << range->Count() << " points\n";
    return 2;
  }
  std::vector<TOwned<TCorrRange>> terms(4);
  for (int k = 0; k < 4; ++k) terms[k] = MakeOwned<TCorrRange>(TCalType::FullTwoPort, range->SweepView());
  for (int i = 0; i < n; ++i) {
    v.clear();
    if (std::getline(std::cin, line)) v = ReadNumbers(line);
    if (v.size() != 32) {
      std::cerr << "point " << i << ": 32 numbers expected\n";
      return 2;
    }
    auto z = [&](int j) { return TComplex(v[2 * j], v[2 * j + 1]); };
    for (int k = 0; k < 4; ++k) {
      TCorrPoint& p = terms[k]->Point(i);
      p.Term1 = z(3 * k);
      p.Term2 = z(3 * k + 1);
      p.Term3 = z(3 * k + 2);
    }
    TScanPoint& p = *range->ScanPoint(i);
    p.RawS11 = z(12);
    p.RawS21 = z(13);
    p.RawS12 = z(14);
    p.RawS22 = z(15);
  }
  for (int k = 0; k < 4; ++k) range->SetCorrRange(k, std::move(terms[k]));
  range->ApplyErrorCorrection(1, 0);  // builds the copies at the sweep points

  double best = 1e300;
  for (int r = 0; r < Repeats; ++r) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) range->ApplyErrorCorrection(1, i);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  std::cout << "seconds " << FormatShortest(best) << "\n";
  for (int i = 0; i < n; ++i) {
    const TScanPoint& p = *range->ScanPoint(i);
    std::cout << Text(p.S11) << " " << Text(p.S21) << " " << Text(p.S12) << " " << Text(p.S22) << "\n";
  }
  range.Reset();
  context.Reset();
  return 0;
}
