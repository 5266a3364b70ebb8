// Puts values through the time-domain code for an outside checker. Numbers go in and out
// as locale-free shortest round-trip text, one vector per line.
//
//   time_domain_probe kaiser <n> <beta>
//     stdout "w" and the n coefficients; "sum" and their sum.
//   time_domain_probe i0
//     stdin  numbers; stdout the Bessel function of each, in order.
//   time_domain_probe transform <type> <beta> <start> <stop>
//   time_domain_probe gate <type> <shape> <start> <stop>
//     stdin  n, start and stop frequency in Hz; then re and im of the n points.
//     stdout "freq" and the point frequencies; "limits" and the stored time start and stop;
//            "y" and re, im of each result point. The trace's time setters place start
//            and stop, so they are rounded and clamped as a user's would be.
//   time_domain_probe serve
//     each of the above in turn, in one run (Probe::Serve).
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "core/AppContext.h"
#include "engine/ranges/ScanRange.h"
#include "tests/support/BareTraceChannel.h"
#include "tests/support/ProbeText.h"
#include "tests/support/ScanRangeModules.h"
#include "tests/support/ScanRangeProbe.h"
#include "traces/KaiserWindow.h"
#include "traces/Trace.h"

namespace {

using Probe::Number;
using Probe::PrintLine;
using Probe::ReadNumbers;

int Kaiser(int argc, char** argv) {
  if (argc != 4) return 2;
  TKaiserWindow window;
  window.Build(static_cast<int>(Number(argv[2])), Number(argv[3]));
  PrintLine("w", window.Coefficients);
  PrintLine("sum", {window.Sum});
  return 0;
}

// Reads the sweep and its points, applies the time-domain step to them and prints the
// results.
int Process(int argc, char** argv, bool transform) {
  if (argc != 6) return 2;
  const std::vector<double> in = ReadNumbers(std::cin);
  if (in.size() < 3 || in[0] < 2 || in.size() != 3 + 2 * static_cast<std::size_t>(in[0])) {
    std::cerr << "expected: n start stop, then n pairs\n";
    return 3;
  }
  const int n = static_cast<int>(in[0]);
  InstallScanRangeModules();
  TOwned<TScanRange> range = Probe::SweptRange(n, in[1], in[2]);
  if (!range) {
    std::cerr << "the sweep differs from the one asked for\n";
    return 3;
  }
  TOwned<TBareTraceChannel> channel(CreateFObject<TBareTraceChannel>(range.get()));
  TTrace* trace = CreateFObject<TTrace>(channel.get(), MeasParam::S11);
  TComplexes data(static_cast<std::size_t>(n));
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = TComplex(in[3 + 2 * i], in[4 + 2 * i]);
  const double start = Number(argv[4]), stop = Number(argv[5]);
  TComplexes result;
  if (transform) {
    trace->SetTransformType(static_cast<TTransformType>(Number(argv[2])));
    trace->SetTransformKiser(Number(argv[3]));
    trace->SetTransformStart(start);
    trace->SetTransformStop(stop);
    trace->SetTransformStart(start);
    // In place, as the trace does after gating.
    result = data;
    trace->ApplyTransform(result, result);
    PrintLine("limits", {trace->TransformStart, trace->TransformStop});
  } else {
    trace->SetGatingType(static_cast<TGatingType>(Number(argv[2])));
    trace->SetGatingShape(static_cast<TGatingShape>(Number(argv[3])));
    trace->SetGatingStart(start);
    trace->SetGatingStop(stop);
    trace->SetGatingStart(start);
    trace->ApplyGating(data, result);
    PrintLine("limits", {trace->GatingStart, trace->GatingStop});
  }
  std::vector<double> freq, values;
  for (int i = 0; i < n; ++i) freq.push_back(range->GetPointFrequency(i));
  for (const TComplex& v : result) {
    values.push_back(v.Re);
    values.push_back(v.Im);
  }
  PrintLine("freq", freq);
  PrintLine("y", values);
  channel.Reset();
  range.Reset();
  return 0;
}

int I0() {
  std::vector<double> values = ReadNumbers(std::cin);
  for (double& v : values) v = BesselI0(v);
  PrintLine("i0", values);
  return 0;
}

int Run(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  int result = 2;
  if (command == "kaiser") result = Kaiser(argc, argv);
  else if (command == "i0") result = I0();
  else if (command == "transform") result = Process(argc, argv, true);
  else if (command == "gate") result = Process(argc, argv, false);
  if (result == 2)
    std::cerr << "usage: time_domain_probe kaiser <n> <beta> | i0 | transform <type> <beta> <start> <stop>"
                 " | gate <type> <shape> <start> <stop>\n";
  TAppContext::Instance().Reset();
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "serve") return Probe::Serve(argv[0], Run);
  return Run(argc, argv);
}
