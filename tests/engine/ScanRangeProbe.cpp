// Stores measured values into a channel's scan range that holds given error terms, for an
// outside checker. Numbers go in and out as locale-free shortest round-trip text.
//
//   scan_range_probe <F2|F1|OP>
//     stdin  first line: the number of points n (2 .. 10001); then n lines of 32 numbers:
//            the terms of paths 0 to 3 (ER ED ES, ET EX EL, ET EX EL, ER ED ES) and the
//            measured S11 S21 S12 S22, each as re im.
//     stdout a line "port1 <points announced> <largest |S|>" after the port-1 replies of
//            every point, then n lines "S11 S21 S12 S22" (re im each) after the port-2
//            replies. F2 calibrates all four paths; F1 paths 0 and 3; OP paths 0 and 1.
//            Each reply is stored with R = 1 and the factory correction off.
#include <algorithm>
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

using Probe::ReadNumbers;
using Probe::Text;

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  TCalType type;
  std::vector<int> paths;
  if (mode == "F2") {
    type = TCalType::FullTwoPort;
    paths = {0, 1, 2, 3};
  } else if (mode == "F1") {
    type = TCalType::FullOnePort;
    paths = {0, 3};
  } else if (mode == "OP") {
    type = TCalType::OnePathTwoPort;
    paths = {0, 1};
  } else {
    std::cerr << "usage: scan_range_probe F2|F1|OP\n";
    return 2;
  }
  std::string line;
  std::getline(std::cin, line);
  const std::vector<double> count = ReadNumbers(line);
  if (count.size() != 1 || count[0] < 2 || count[0] > 10001) {
    std::cerr << "bad point count\n";
    return 2;
  }
  const int n = static_cast<int>(count[0]);

  TAppContext& context = TAppContext::Instance();
  InstallScanRangeModules();
  TOwned<TScanRange> range(CreateFObject<TScanRange>(nullptr));
  range->SetSystemCorrection(false);
  range->SetPoints(n);
  range->SetMeasureMask(Measure::S11 | Measure::S21 | Measure::S12 | Measure::S22);
  if (range->Count() != n) {
    std::cerr << "the sweep has " << range->Count() << " points\n";
    return 2;
  }

  std::vector<TOwned<TCorrRange>> terms(4);
  for (int k = 0; k < 4; ++k) terms[k] = MakeOwned<TCorrRange>(type, range->SweepView());
  std::vector<std::vector<TComplex>> measured(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    if (!std::getline(std::cin, line)) {
      std::cerr << "missing point " << i << "\n";
      return 2;
    }
    const std::vector<double> v = ReadNumbers(line);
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
    measured[i] = {z(12), z(13), z(14), z(15)};
  }
  for (int k : paths) range->SetCorrRange(k, std::move(terms[k]));

  const TComplex one(1.0);
  for (int i = 0; i < n; ++i) range->StoreMeasuredPoint(0, i, measured[i][0], measured[i][1], one);
  std::size_t announced = 0;
  for (TMeasParam s : {MeasParam::S11, MeasParam::S21, MeasParam::S12, MeasParam::S22})
    announced += range->GetUpdatedPoints(s, 0).size();
  double largest = 0;
  if (mode == "F2")
    for (int i = 0; i < n; ++i)
      for (TMeasParam s : {MeasParam::S11, MeasParam::S21, MeasParam::S12, MeasParam::S22})
        largest = std::max(largest, range->GetSParameter(s, i)->Abs());
  std::cout << "port1 " << announced << " " << FormatShortest(largest) << "\n";

  for (int i = 0; i < n; ++i) range->StoreMeasuredPoint(1, i, measured[i][2], measured[i][3], one);
  for (int i = 0; i < n; ++i) {
    const TScanPoint& p = *range->ScanPoint(i);
    std::cout << Text(p.S11) << " " << Text(p.S21) << " " << Text(p.S12) << " " << Text(p.S22) << "\n";
  }
  range.Reset();
  context.Reset();
  return 0;
}
