// Evaluates the kit models for an outside checker, through the same kit and store calls
// the calibrator uses. Numbers go in and out as locale-free shortest round-trip text.
//
//   calkit_model_probe random
//     stdin lines  "type z0s C0 C1 C2 C3 L0 L1 L2 L3 delay offsetZ0 loss arb f"
//     stdout lines "re im re2 im2": the model and the bare termination for an open,
//                  short or load; transmission and reflection for a thru.
//   calkit_model_probe factory <empty data root>
//     stdin one line of frequencies. stdout, per factory kit and slot, a line
//     "std kit slot type C0 .. arb" and then per system impedance (50, 75) and frequency
//     "val kit slot z0s f re im re2 im2" (re2 im2 the thru reflection, else 0 0).
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "KvezoResources.h"
#include "calibration/CalKitsDM.h"
#include "calibration/CalStdModels.h"
#include "core/AppContext.h"
#include "core/DataFolders.h"
#include "core/ResourceFile.h"
#include "tests/calibration/CalStdProbeText.h"
#include "tests/support/ProbeText.h"

namespace {

using Probe::ReadNumbers;
using Probe::Text;

int Random() {
  TCalKitsDMBase* store = TAppContext::Instance().Install(std::make_unique<TCalKitsDMBase>());
  TOwned<TCalKit> kit(CreateFObject<TCalKit>(nullptr));
  TCalStd* s = kit->AddStd();
  std::string line;
  int port = 0;  // both ports share the one standard: alternate between them
  while (std::getline(std::cin, line)) {
    const std::vector<double> v = ReadNumbers(line);
    if (v.empty()) continue;
    if (v.size() != 15) return 2;
    s->SetStdType(static_cast<TStdType>(static_cast<int>(v[0])));
    store->SystemZ0 = v[1];
    s->SetC0(v[2]), s->SetC1(v[3]), s->SetC2(v[4]), s->SetC3(v[5]);
    s->SetL0(v[6]), s->SetL1(v[7]), s->SetL2(v[8]), s->SetL3(v[9]);
    s->SetOffsetDelay(v[10]), s->SetOffsetZ0(v[11]), s->SetOffsetLoss(v[12]), s->SetArbImpedance(v[13]);
    const double f = v[14];
    port = 1 - port;
    switch (s->StdType) {
      case stOpen: std::cout << Text(kit->GetOpenGamma(port, f)) << " " << Text(OpenTermination(*s, f, v[1])); break;
      case stShort: std::cout << Text(kit->GetShortGamma(port, f)) << " " << Text(ShortTermination(*s, f, v[1])); break;
      case stLoad: std::cout << Text(kit->GetLoadGamma(port, f)) << " " << Text(LoadTermination(*s, v[1])); break;
      default: std::cout << Text(kit->GetThruSParams(f)) << " " << Text(kit->GetThruReflection(f)); break;
    }
    std::cout << "\n";
  }
  return 0;
}

int Factory(const std::string& root) {
  SetDataRoot(root);
  TAppContext::Instance().Install(std::make_unique<TResourceTable>(KvezoResources()));
  TCalKitsDM* store = TAppContext::Instance().Install<TCalKitsDMBase>(std::make_unique<TCalKitsDM>());
  store->DataModuleCreate();
  std::string line;
  std::getline(std::cin, line);
  const std::vector<double> frequencies = ReadNumbers(line);
  const char* slots[] = {"open0", "open1", "short0", "short1", "load0", "load1", "thru"};
  for (int k = 0; k < TCalKitsDM::FactoryKitCount; ++k) {
    const TCalKit* kit = store->GetKit(k);
    for (int slot = 0; slot < 7; ++slot) {
      const int port = slot % 2;
      const TCalStd* s = slot < 2 ? kit->GetOpenStd(port) : slot < 4 ? kit->GetShortStd(port)
                       : slot < 6 ? kit->GetLoadStd(port) : kit->GetThruStd();
      if (!s) return 3;
      std::cout << "std " << k << " " << slots[slot] << " " << CalStdFieldsText(*s) << "\n";
      for (double z0s : {50.0, 75.0}) {
        store->SystemZ0 = z0s;
        for (double f : frequencies) {
          TComplex value, second;
          if (slot < 2) value = kit->GetOpenGamma(port, f);
          else if (slot < 4) value = kit->GetShortGamma(port, f);
          else if (slot < 6) value = kit->GetLoadGamma(port, f);
          else value = kit->GetThruSParams(f), second = kit->GetThruReflection(f);
          std::cout << "val " << k << " " << slots[slot] << " " << Text(z0s) << " " << Text(f) << " " << Text(value)
                    << " " << Text(second) << "\n";
        }
      }
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  int result = 2;
  if (mode == "random") result = Random();
  else if (mode == "factory" && argc > 2) result = Factory(argv[2]);
  TAppContext::Instance().Reset();
  return result;
}
