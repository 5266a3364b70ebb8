// The kit store's settings file "CalKits.dat" on arbitrary bytes: start the store on it,
// check the active kit and the impedance, save, start again and compare.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "KvezoResources.h"
#include "calibration/CalKitsDM.h"
#include "core/AppContext.h"
#include "core/DataFolders.h"
#include "core/ResourceFile.h"
#include "platform/StartupFiles.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

std::unique_ptr<TCalKitsDM> Start() {
  auto store = std::make_unique<TCalKitsDM>();
  store->DataModuleCreate();
  FuzzCheck(store->ActiveKitIndex >= 0 && store->ActiveKitIndex < TCalKitsDM::KitCount, "active kit names no slot");
  FuzzCheck(std::isfinite(store->SystemZ0), "system impedance not finite");
  FuzzCheck(store->GetActiveKit() != nullptr, "no active kit");
  return store;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string root = TFuzzFolder::Instance().Path("root");
  std::filesystem::create_directories(root + "/CalKit");
  SetDataRoot(root);
  // Each input is a start of its own: a refusal of the input before is forgotten.
  ForgetRefusedStartupFiles();
  TAppContext::Instance().Install(std::make_unique<TResourceTable>(KvezoResources()));
  WriteFuzzFile(root + "/CalKit/CalKits.dat", std::string_view(reinterpret_cast<const char*>(data), size));

  const std::unique_ptr<TCalKitsDM> first = Start();
  first->SaveKits();
  const std::unique_ptr<TCalKitsDM> second = Start();
  FuzzCheck(second->ActiveKitIndex == first->ActiveKitIndex, "active kit changed over a restart");
  // The first kit's impedance is not kept, by design.
  const double expected = first->ActiveKitIndex == 0 ? TCalKitsDMBase::DefaultSystemZ0 : first->SystemZ0;
  FuzzCheck(second->SystemZ0 == expected || SameValue(second->SystemZ0, expected), "impedance changed over a restart");
  FuzzCheck(!std::filesystem::exists(root + "/CalKit/CalKit01.ckd"), "an unchanged kit was written");

  TAppContext::Instance().Reset();
  ResetDataRoot();
  return 0;
}
