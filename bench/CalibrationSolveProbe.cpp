// The full two-port solve alone, for bench/calibration_solve_vs_skrf.py.
//
//   calibration_solve_probe setup <points>
//     stdout per point "f Go0 Go1 Gs0 Gs1 Gl0 Gl1 T R": the frequency and the models of
//            the active factory kit (open, short, load per port, the thru's transmission
//            and reflection), complex values as re im.
//   calibration_solve_probe solve <points>
//     stdin  per point 24 numbers: open, short, load of port 1 and 2, thru match, thru
//            transmission and isolation of source port 1 and 2 (re im each), as the
//            calibration data holds them.
//     stdout "seconds <best time of one solve and install>", "models <best time of the
//            kit models alone, as the solve evaluates them>", then per point the terms of
//            paths 0 to 3 (ER ED ES, ET EX EL, ET EX EL, ER ED ES), as shortest
//            round-trip text.
#include <algorithm>
#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "bench/CalibrationBench.h"
#include "calibration/Calibrator.h"
#include "core/FloatText.h"
#include "tests/support/ProbeText.h"

namespace {

constexpr int Repeats = 20;

using Probe::ReadPointNumbers;
using Probe::Text;

template <class Step>
double BestSeconds(Step step) {
  double best = 1e300;
  for (int r = 0; r < Repeats; ++r) {
    const auto start = std::chrono::steady_clock::now();
    step();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 2 ? argv[1] : "";
  const int points = argc > 2 ? std::atoi(argv[2]) : 0;
  if ((mode != "setup" && mode != "solve") || points < 2 || points > 10001) {
    std::cerr << "usage: calibration_solve_probe setup|solve <points>\n";
    return 2;
  }
  TCalibrationBench bench(points, 10e6, 6e9);
  if (bench.Points() != points) {
    std::cerr << "the sweep has " << bench.Points() << " points\n";
    return 2;
  }
  const TCalKit& kit = bench.Kit();
  if (mode == "setup") {
    for (int i = 0; i < points; ++i) {
      const double f = bench.Range->ScanPoint(i)->Frequency;
      std::cout << FormatShortest(f);
      for (int port = 0; port < 2; ++port) std::cout << " " << Text(kit.GetOpenGamma(port, f));
      for (int port = 0; port < 2; ++port) std::cout << " " << Text(kit.GetShortGamma(port, f));
      for (int port = 0; port < 2; ++port) std::cout << " " << Text(kit.GetLoadGamma(port, f));
      std::cout << " " << Text(kit.GetThruSParams(f)) << " " << Text(kit.GetThruReflection(f)) << "\n";
    }
    return 0;
  }

  std::array<TComplexes, 12> readings;
  for (int i = 0; i < points; ++i) {
    const std::vector<double> v = ReadPointNumbers(i, 24);
    for (std::size_t k = 0; k < 12; ++k) readings[k].emplace_back(v[2 * k], v[2 * k + 1]);
  }

  TCalibrator calibrator;
  double seconds = 1e300;
  for (int r = 0; r < Repeats; ++r) {
    bench.Fill(readings);  // applying discards the standards
    const auto start = std::chrono::steady_clock::now();
    calibrator.ApplyCalibration(bench.Channel.get(), TCalType::FullTwoPort, 2);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    seconds = std::min(seconds, took.count());
  }
  TComplex sink;
  const double models = BestSeconds([&] {
    for (int i = 0; i < points; ++i) {
      const double f = bench.Range->ScanPoint(i)->Frequency;
      for (int port = 0; port < 2; ++port)
        sink += kit.GetShortGamma(port, f) + kit.GetOpenGamma(port, f) + kit.GetLoadGamma(port, f);
      sink += kit.GetThruSParams(f) + kit.GetThruReflection(f);
    }
  });
  std::cout << "seconds " << FormatShortest(seconds) << "\n";
  std::cout << "models " << FormatShortest(models) << " " << FormatShortest(sink.Re) << "\n";
  for (int i = 0; i < points; ++i) {
    for (int k = 0; k < 4; ++k) {
      const TCorrRange* path = bench.Range->CorrRange[static_cast<std::size_t>(k)].get();
      if (!path) {
        std::cerr << "path " << k << " was not installed\n";
        return 2;
      }
      const TCorrPoint& p = path->Point(i);
      std::cout << (k ? " " : "") << Text(p.Term1) << " " << Text(p.Term2) << " " << Text(p.Term3);
    }
    std::cout << "\n";
  }
  return 0;
}
