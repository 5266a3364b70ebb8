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
#include <array>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "core/AppContext.h"
#include "core/FloatText.h"
#include "engine/ranges/ScanRange.h"
#include "tests/support/ScanRangeModules.h"
#include "tests/support/ScanRangeProbe.h"

namespace {

// bench/TwelveTermProbe.cpp names the same helpers: both programs read their input and print
// their results through tests/support/ScanRangeProbe.h.
using Probe::MakePathTerms;
using Probe::PrintSParameters;
using Probe::ReadPathTermsPoint;
using Probe::ReadPointCount;
using Probe::RequirePoints;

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
  const int n = ReadPointCount();

  TAppContext& context = TAppContext::Instance();
  InstallScanRangeModules();
  TOwned<TScanRange> range(CreateFObject<TScanRange>(nullptr));
  range->SetSystemCorrection(false);
  range->SetPoints(n);
  range->SetMeasureMask(Measure::S11 | Measure::S21 | Measure::S12 | Measure::S22);
  RequirePoints(*range, n);

  std::vector<TOwned<TCorrRange>> terms = MakePathTerms(type, *range);
  std::vector<std::array<TComplex, 4>> measured(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) measured[i] = ReadPathTermsPoint(i, terms);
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
  for (int i = 0; i < n; ++i) PrintSParameters(*range->ScanPoint(i));
  range.Reset();
  context.Reset();
  return 0;
}
