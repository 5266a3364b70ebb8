// Writing and reading a two-port Touchstone file, for bench/touchstone_vs_skrf.py: the
// scan range's SaveTouchstone (RI) and the fixture reader's LoadFromFile, as one write +
// read, one pass at a time so that the script can alternate our passes with its own.
//
//   touchstone_probe <folder> [points]      (points 2 .. 100001, 10001 when not given)
//     writes <folder>/ours.s2p once and prints "points <count the reader found>"; then for
//     every line "pass" on its input one pass without the save's two fsyncs (the file
//     seam's switch) and one durable pass as the program saves, printing in seconds
//       "write <s> read <s> sync <write + read, durable>"
//     and ends at the end of its input.
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::cerr << "usage: touchstone_probe <folder> [points]\n";
    return 2;
  }
  const int points = argc == 3 ? std::atoi(argv[2]) : 10001;
  if (points < 2 || points > 100001) {
    std::cerr << "points: 2 .. 100001\n";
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
  range->SetPoints(points);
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
  range->CurrentData = {1, 1, 1, 1};  // the points stand for a sweep of both ports

  TFixtParam network;
  std::string error;
  // Write + read, with or without the fsyncs; false when the save failed.
  auto pass = [&](bool sync, double& write, double& read) {
    seam->SkipSync = !sync;
    const auto start = std::chrono::steady_clock::now();
    if (!range->SaveTouchstone(file, 1, TouchstoneFormat::RI, 0, &error)) return false;
    write = Seconds(start);
    const auto readStart = std::chrono::steady_clock::now();
    network.LoadFromFile(file);
    read = Seconds(readStart);
    return true;
  };
  double write = 0, read = 0, syncWrite = 0, syncRead = 0;
  if (!pass(false, write, read)) {
    std::cerr << "save failed: " << error << "\n";
    return 1;
  }
  std::cout << "points " << network.Frequencies.size() << std::endl;
  std::string command;
  while (std::getline(std::cin, command)) {
    if (command != "pass") continue;
    if (!pass(false, write, read) || !pass(true, syncWrite, syncRead)) {
      std::cerr << "save failed: " << error << "\n";
      return 1;
    }
    std::cout << "write " << FormatShortest(write) << " read " << FormatShortest(read) << " sync "
              << FormatShortest(syncWrite + syncRead) << std::endl;
  }
  range.Reset();
  context.Reset();
  return 0;
}
