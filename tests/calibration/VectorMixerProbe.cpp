// Characterises a vector mixer through the calibrator for an outside checker. Numbers go
// in and out as locale-free shortest round-trip text.
//
//   vector_mixer_probe points <start Hz> <stop Hz> <n>
//     stdout the n point frequencies of a linear sweep, one per line.
//   vector_mixer_probe save <data root> <file> <port> <IF relation> <LO Hz> <Z0s> <start> <stop> <n>
//     stdin  three lines, the open, short and load standards of the active kit's slots of
//            the port: "C0 C1 C2 C3 L0 L1 L2 L3 delay offsetZ0 loss arb"; then n lines of
//            the measured short, open and load at the point, "re im" each.
//     stdout "saved" when the file was written, else "error <code>".
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "KvezoResources.h"
#include "calibration/CalData.h"
#include "calibration/CalKitsDM.h"
#include "calibration/Calibrator.h"
#include "core/AppContext.h"
#include "core/DataFolders.h"
#include "core/Errors.h"
#include "core/FloatText.h"
#include "core/ResourceFile.h"
#include "engine/ranges/ScanRange.h"
#include "tests/support/LinearSweep.h"
#include "tests/support/ProbeText.h"
#include "tests/support/ScanRangeModules.h"
#include "traces/Channel.h"

namespace {

using Probe::Number;
using Probe::ReadNumbers;

// A channel without a window or a scanner over a linear sweep.
TOwned<TChannel> MakeChannel(double start, double stop, int n) {
  InstallScanRangeModules();
  InstallCalDataFactory();
  TOwned<TChannel> channel(CreateFObject<TChannel>(nullptr, nullptr));
  SweepLinear(*channel->Range, start, stop, n);
  return channel;
}

void SetStandard(TCalStd* s, const std::vector<double>& v) {
  if (!s || v.size() != 12) std::exit(3);
  s->SetC0(v[0]), s->SetC1(v[1]), s->SetC2(v[2]), s->SetC3(v[3]);
  s->SetL0(v[4]), s->SetL1(v[5]), s->SetL2(v[6]), s->SetL3(v[7]);
  s->SetOffsetDelay(v[8]), s->SetOffsetZ0(v[9]), s->SetOffsetLoss(v[10]), s->SetArbImpedance(v[11]);
}

int Points(char** argv) {
  TOwned<TChannel> channel = MakeChannel(Number(argv[2]), Number(argv[3]), static_cast<int>(Number(argv[4])));
  for (int i = 0; i < channel->Range->Count(); ++i) std::cout << FormatShortest(channel->Range->ScanPoint(i)->Frequency) << "\n";
  return 0;
}

int Save(char** argv) {
  SetDataRoot(argv[2]);
  const std::string file = argv[3];
  const int port = static_cast<int>(Number(argv[4]));
  TAppContext& context = TAppContext::Instance();
  context.Install(std::make_unique<TResourceTable>(KvezoResources()));
  TCalKitsDM* store = context.Install<TCalKitsDMBase>(std::make_unique<TCalKitsDM>());
  store->DataModuleCreate();
  store->SystemZ0 = Number(argv[7]);
  TOwned<TChannel> channel = MakeChannel(Number(argv[8]), Number(argv[9]), static_cast<int>(Number(argv[10])));
  const int n = channel->Range->Count();

  TCalKit* kit = store->GetActiveKit();
  std::string line;
  for (int slot = 0; slot < 3; ++slot) {
    std::getline(std::cin, line);
    SetStandard(slot == 0 ? kit->GetOpenStd(port) : slot == 1 ? kit->GetShortStd(port) : kit->GetLoadStd(port),
                ReadNumbers(line));
  }
  TCalData& data = CalDataOf(*channel->CalData);
  data.SetVMCPort(port);
  data.SetVMCIFFrequency(static_cast<std::uint8_t>(Number(argv[5])));
  data.SetVMCLOFrequency(Number(argv[6]));
  data.SetVMCSetupOption(false);
  for (int i = 0; i < n; ++i) {
    std::getline(std::cin, line);
    const std::vector<double> v = ReadNumbers(line);
    if (v.size() != 6) return 2;
    data.VMCShort[port].emplace_back(v[0], v[1]);
    data.VMCOpen[port].emplace_back(v[2], v[3]);
    data.VMCLoad[port].emplace_back(v[4], v[5]);
  }
  TCalibrator calibrator;
  try {
    calibrator.SaveMixerS2P(channel.get(), file);
  } catch (const ECommandError& e) {
    std::cout << "error " << e.Code << "\n";
    return 0;
  }
  std::cout << "saved\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  int result = 2;
  if (mode == "points" && argc == 5) result = Points(argv);
  else if (mode == "save" && argc == 11) result = Save(argv);
  else std::cerr << "usage: see the probe's source\n";
  TAppContext::Instance().Reset();
  return result;
}
