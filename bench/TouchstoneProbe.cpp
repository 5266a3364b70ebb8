// Writing and reading a 10001-point two-port Touchstone file, for
// bench/touchstone_vs_skrf.py: the scan range's SaveTouchstone (RI) and the fixture
// reader's LoadFromFile, as one write + read.
//
//   touchstone_probe <folder>
//     writes <folder>/ours.s2p and prints, in seconds (best of several passes):
//       "nosync <write + read>"  the save without its two fsyncs (the file seam's switch)
//       "sync <write + read>"    the durable save as the program makes it
//       "write <s>" and "read <s>" the two halves of the first figure
//     then the point count the reader found.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "core/AppContext.h"
#include "core/FileIO.h"
#include "core/FloatText.h"
#include "core/Lang.h"
#include "engine/ranges/FixtParam.h"
#include "engine/ranges/ScanRange.h"
#include "engine/ranges/Touchstone.h"
#include "tests/support/ScanRangeModules.h"

namespace {

constexpr int Points = 10001;
constexpr int Passes = 15;

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: touchstone_probe <folder>\n";
    return 2;
  }
  const std::string file = std::string(argv[1]) + "/ours.s2p";
  TAppContext& context = TAppContext::Instance();
  InstallScanRangeModules();
  // English header: scikit-rf reads UTF-8 only, not the Russian header's code page.
  context.Install(std::make_unique<TLang>())->UsesEnglish = 1;
  auto faults = std::make_unique<TFileFaults>();
  TFileFaults* seam = faults.get();
  context.Install(std::move(faults));
  TOwned<TScanRange> range(CreateFObject<TScanRange>(nullptr));
  range->BeginUpdate();
  range->SetPoints(Points);
  range->SetStartFrequency(3e5);
  range->SetStopFrequency(3e9);
  range->EndUpdate();
  for (int i = 0; i < range->Count(); ++i) {
    TScanPoint& p = *range->ScanPoint(i);
    p.S11 = TComplex::Polar(0.3 + 1e-5 * i, 0.011 * i);
    p.S21 = TComplex::Polar(0.6, -0.023 * i);
    p.S12 = TComplex::Polar(0.59, -0.0231 * i);
    p.S22 = TComplex::Polar(0.25, 0.0137 * i);
  }

  TFixtParam network;
  double best[2] = {1e300, 1e300};
  double bestWrite = 1e300, bestRead = 1e300;
  for (int pass = 0; pass < 2 * Passes; ++pass) {
    const bool sync = pass % 2 == 1;  // alternated, so both see the same load
    seam->SkipSync = !sync;
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    if (!range->SaveTouchstone(file, 1, TouchstoneFormat::RI, 0, &error)) {
      std::cerr << "save failed: " << error << "\n";
      return 1;
    }
    const double write = Seconds(start);
    const auto readStart = std::chrono::steady_clock::now();
    network.LoadFromFile(file);
    const double read = Seconds(readStart);
    best[sync] = std::min(best[sync], write + read);
    if (!sync) {
      bestWrite = std::min(bestWrite, write);
      bestRead = std::min(bestRead, read);
    }
  }
  std::cout << "nosync " << FormatShortest(best[0]) << "\n"
            << "sync " << FormatShortest(best[1]) << "\n"
            << "write " << FormatShortest(bestWrite) << "\n"
            << "read " << FormatShortest(bestRead) << "\n"
            << "points " << network.Frequencies.size() << "\n";
  range.Reset();
  context.Reset();
  return 0;
}
