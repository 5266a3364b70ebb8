// Runs a channel's scan range through its port impedance conversion, de-embedding or
// embedding for an outside checker. Numbers go in and out as locale-free shortest
// round-trip text.
//
//   fixture_sim_probe sweep <n> <start> <stop>
//     stdout the n point frequencies of that linear sweep, one a line.
//   fixture_sim_probe zconv <n> <start> <stop> <z0> <z1> <z2> <S11|S22|ALL>
//   fixture_sim_probe deemb <n> <start> <stop> <port-1 file|-> <port-2 file|->
//   fixture_sim_probe emb <n> <start> <stop> <port-1 file|-> <port-2 file|->
//     stdin  n lines of 8 numbers: the matrix M of each point, S11 S21 S12 S22 (re im).
//     stdout "modes <z> <d> <e> <passes port 1> <passes port 2>", then n lines of the
//            point's S11 S21 S12 S22 after the replies the mask needs were stored with
//            M's columns; the point held M before. De-embedding and embedding measure
//            all four parameters.
//   fixture_sim_probe follow <n> <start> <stop> <file> <z0> [<z0> ...]
//     stdin  as for deemb. The file is loaded for the de-embedding of port 1 at 50 ohm;
//            then, for each z0 in turn, the system impedance changes to it.
//     stdout for each z0: "z0 <z0> <k>", k lines of the port's network (S11 S21 S12 S22,
//            re im each, one a point kept), then n lines as for deemb.
//   fixture_sim_probe network <n> <start> <stop> <file>
//     stdout "points <k>" and the k points of the file's network as loaded at 50 ohm, one
//            a line: the frequency, then S11 S21 S12 S22 (re im); "refused <reason>" for
//            a file that gives none.
//   fixture_sim_probe touchstone <n> <start> <stop> [port1] <file> <file type> <format> <port2> <EN|RU> ...
//     stdin  n lines of 8 numbers: the point's S11 S21 S12 S22 (re im).
//     stdout the n point frequencies, after the range wrote each file (five words a file)
//            in its language, one after the other as an operator saves them; with port1,
//            as after a sweep of port 1 alone (S12 and S22 not measured).
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "core/AppContext.h"
#include "core/FloatText.h"
#include "core/Lang.h"
#include "engine/CalKitsBase.h"
#include "engine/ranges/FixtParam.h"
#include "engine/ranges/ScanRange.h"
#include "tests/support/ScanRangeModules.h"
#include "tests/support/ScanRangeProbe.h"

namespace {

using Probe::Fail;
using Probe::Number;
using Probe::PrintSParameters;
using Probe::ReadPointNumbers;
using Probe::RequirePoints;
using Probe::Text;

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() < 4) Fail("usage: fixture_sim_probe sweep|zconv|deemb|emb <n> <start> <stop> ...");
  const std::string& op = args[0];
  const int n = static_cast<int>(Number(args[1]));
  if (n < 2 || n > 10001) Fail("bad point count");

  TAppContext& context = TAppContext::Instance();
  InstallScanRangeModules();
  TCalKitsDMBase* kits = context.Install(std::make_unique<TCalKitsDMBase>());
  TOwned<TScanRange> range(CreateFObject<TScanRange>(nullptr));
  range->SetSystemCorrection(false);
  range->BeginUpdate();
  range->SetPoints(n);
  range->SetStartFrequency(Number(args[2]));
  range->SetStopFrequency(Number(args[3]));
  range->EndUpdate();
  RequirePoints(*range, n);

  if (op == "network") {
    if (args.size() != 5) Fail("network <n> <start> <stop> <file>");
    context.Install(std::make_unique<TLang>())->UsesEnglish = 1;
    TFixtParam network;
    std::string why;
    if (network.LoadFromFile(args[4], &why) != TFixtFileFault::None) {
      std::cout << "refused " << why << "\n";
      return 0;
    }
    std::cout << "points " << network.Frequencies.size() << "\n";
    for (std::size_t i = 0; i < network.Frequencies.size(); ++i)
      std::cout << FormatShortest(network.Frequencies[i]) << " " << Text(network.S11[i]) << " "
                << Text(network.S21[i]) << " " << Text(network.S12[i]) << " " << Text(network.S22[i]) << "\n";
    return 0;
  }

  if (op == "sweep") {
    for (int i = 0; i < n; ++i) std::cout << FormatShortest(range->ScanPoint(i)->Frequency) << "\n";
    return 0;
  }

  std::vector<std::vector<TComplex>> m(static_cast<std::size_t>(n));
  auto readPoints = [&] {
    for (int i = 0; i < n; ++i) {
      const std::vector<double> v = ReadPointNumbers(i, 8);
      m[i] = {{v[0], v[1]}, {v[2], v[3]}, {v[4], v[5]}, {v[6], v[7]}};
      TScanPoint& p = *range->ScanPoint(i);
      p.S11 = m[i][0];
      p.S21 = m[i][1];
      p.S12 = m[i][2];
      p.S22 = m[i][3];
    }
    // The points stand for a sweep of both ports.
    range->CurrentData = {1, 1, 1, 1};
  };

  if (op == "touchstone") {
    const bool port1 = args.size() > 4 && args[4] == "port1";
    const std::size_t first = port1 ? 5 : 4;
    if (args.size() <= first || (args.size() - first) % 5 != 0)
      Fail("touchstone <n> <start> <stop> [port1] <file> <file type> <format> <port2> <EN|RU> ...");
    TLang* lang = context.Install(std::make_unique<TLang>());
    if (port1) range->SetMeasureMask(Measure::S11);
    readPoints();
    if (port1) range->SweepFinished();
    for (std::size_t k = first; k < args.size(); k += 5) {
      lang->UsesEnglish = args[k + 4] == "EN";
      std::string error;
      if (!range->SaveTouchstone(args[k], static_cast<std::uint8_t>(Number(args[k + 1])),
                                 static_cast<std::uint8_t>(Number(args[k + 2])), static_cast<int>(Number(args[k + 3])),
                                 &error))
        Fail("not written: " + args[k] + ": " + error);
    }
    for (int i = 0; i < n; ++i) std::cout << FormatShortest(range->GetPointFrequency(i)) << "\n";
    return 0;
  }

  if (op == "follow") {
    if (args.size() < 6) Fail("follow <n> <start> <stop> <file> <z0> [<z0> ...]");
    range->LoadDeembFile(0, args[4]);
    range->SetDeembEnabled(0, true);
    if (range->DeembFile[0].empty()) Fail("no network read from " + args[4]);
    range->SetMeasureMask(Measure::SParameters);
    readPoints();
    const TFixtParam& network = range->DeembNetwork[0];
    for (std::size_t k = 5; k < args.size(); ++k) {
      // As the main window tells every channel when the store's impedance changes.
      kits->SystemZ0 = Number(args[k]);
      range->SystemZ0Changed();
      std::cout << "z0 " << FormatShortest(kits->SystemZ0) << " " << network.Frequencies.size() << "\n";
      for (std::size_t i = 0; i < network.Frequencies.size(); ++i)
        std::cout << Text(network.S11[i]) << " " << Text(network.S21[i]) << " " << Text(network.S12[i]) << " "
                  << Text(network.S22[i]) << "\n";
      for (int i = 0; i < n; ++i) {
        range->StoreMeasuredPoint(0, i, m[i][0], m[i][1], TComplex(1.0));
        range->StoreMeasuredPoint(1, i, m[i][2], m[i][3], TComplex(1.0));
        PrintSParameters(*range->ScanPoint(i));
      }
    }
    range.Reset();
    context.Reset();
    return 0;
  }

  TMeasureMask mask = Measure::SParameters;
  if (op == "zconv") {
    if (args.size() != 8) Fail("zconv <n> <start> <stop> <z0> <z1> <z2> <S11|S22|ALL>");
    kits->SystemZ0 = Number(args[4]);
    range->SetZConvEnabled(true);
    range->SetZConvValue(0, Number(args[5]));
    range->SetZConvValue(1, Number(args[6]));
    mask = args[7] == "S11" ? Measure::S11 : args[7] == "S22" ? Measure::S22 : Measure::SParameters;
  } else if (op == "deemb" || op == "emb") {
    if (args.size() != 6) Fail(op + " <n> <start> <stop> <port-1 file|-> <port-2 file|->");
    for (int port = 0; port < 2; ++port) {
      const std::string& file = args[4 + static_cast<std::size_t>(port)];
      if (file == "-") continue;
      if (op == "deemb") {
        range->LoadDeembFile(port, file);
        range->SetDeembEnabled(port, true);
      } else {
        range->LoadEmbFile(port, file);
        range->SetEmbEnabled(port, true);
      }
      const std::string& loaded = op == "deemb" ? range->DeembFile[port] : range->EmbFile[port];
      if (loaded.empty()) Fail("no network read from " + file);
    }
  } else {
    Fail("unknown operation " + op);
  }
  range->SetMeasureMask(mask);

  readPoints();
  const TComplex one(1.0);
  for (int i = 0; i < n; ++i) {
    if (range->GetPortPasses(0)) range->StoreMeasuredPoint(0, i, m[i][0], m[i][1], one);
    if (range->GetPortPasses(1)) range->StoreMeasuredPoint(1, i, m[i][2], m[i][3], one);
  }
  std::cout << "modes " << int(range->ZConvMode) << " " << int(range->DeembMode) << " " << int(range->EmbMode) << " "
            << range->GetPortPasses(0) << " " << range->GetPortPasses(1) << "\n";
  for (int i = 0; i < n; ++i) PrintSParameters(*range->ScanPoint(i));
  range.Reset();
  context.Reset();
  return 0;
}
