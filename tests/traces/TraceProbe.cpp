// Formats and converts given complex values through traces of a channel, for an outside
// checker. Numbers go in and out as locale-free shortest round-trip text.
//
//   trace_probe
//     stdin  first line: n (2 .. 10001), start and stop frequency in Hz, the port
//            impedances Z1 and Z2 in ohm; then n lines "re im", the measured S11, S21
//            and S22 of each point.
//     stdout "freq f0 .. fn-1", the point frequencies; then one line per format, "<format number> v0 .. vn-1", for Log Mag, SWR, Phase,
//            Ex Phase, Delay, Lin Mag, Real and Imag of S11; then one line per conversion
//            function f and parameter p, "conv <f> <p> re0 im0 .. ", with the range's port
//            impedance conversion on.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "core/AppContext.h"
#include "core/FloatText.h"
#include "engine/ranges/ScanRange.h"
#include "tests/support/BareTraceChannel.h"
#include "tests/support/ProbeText.h"
#include "tests/support/ScanRangeModules.h"
#include "tests/support/ScanRangeProbe.h"
#include "traces/Trace.h"

namespace {

using Probe::ReadNumbers;
using Probe::ReadPointNumbers;

}  // namespace

int main() {
  std::string line;
  std::getline(std::cin, line);
  const std::vector<double> head = ReadNumbers(line);
  if (head.size() != 5 || head[0] < 2 || head[0] > 10001) {
    std::cerr << "expected: points start stop z1 z2\n";
    return 2;
  }
  const int n = static_cast<int>(head[0]);

  TAppContext& context = TAppContext::Instance();
  InstallScanRangeModules();
  TOwned<TScanRange> range = Probe::SweptRange(n, head[1], head[2]);
  if (!range) {
    std::cerr << "the sweep differs from the one asked for\n";
    return 2;
  }
  range->SetZConvEnabled(true);
  range->SetZConvValue(0, head[3]);
  range->SetZConvValue(1, head[4]);
  for (int i = 0; i < n; ++i) {
    const std::vector<double> v = ReadPointNumbers(i, 2);
    TScanPoint& p = *range->ScanPoint(i);
    p.S11 = p.S21 = p.S22 = TComplex(v[0], v[1]);
  }

  TOwned<TBareTraceChannel> channel(CreateFObject<TBareTraceChannel>(range.get()));
  TTrace* trace = CreateFObject<TTrace>(channel.get(), MeasParam::S11);
  std::cout << "freq";
  for (int i = 0; i < n; ++i) std::cout << " " << FormatShortest(range->ScanPoint(i)->Frequency);
  std::cout << "\n";
  for (int f = 0; f < 8; ++f) {
    trace->SetFormatType(static_cast<TFormatType>(f));
    trace->Recalculate();
    std::cout << f;
    for (const TComplex& v : trace->DisplayData) std::cout << " " << FormatShortest(v.Re);
    std::cout << "\n";
  }
  trace->SetFormatType(TFormatType::SmithReIm);
  trace->SetConversion(true);
  for (TMeasParam p : {MeasParam::S11, MeasParam::S21, MeasParam::S22}) {
    trace->SetParameter(p);
    for (int f = 0; f < 8; ++f) {
      trace->SetConvFunction(static_cast<TConvFunction>(f));
      trace->Recalculate();
      std::cout << "conv " << f << " " << p;
      for (const TComplex& v : trace->DisplayData) std::cout << " " << FormatShortest(v.Re) << " " << FormatShortest(v.Im);
      std::cout << "\n";
    }
  }
  channel.Reset();
  range.Reset();
  context.Reset();
  return 0;
}
