#pragma once
// The modules a scan range reads when no scanner drives it: the device with a model's row
// (the default one unless told; no stored setup read), the power module and the
// synthesizer.

#include <cstdint>
#include <memory>

#include "core/AppContext.h"
#include "engine/link/Device.h"
#include "engine/power/PowerModule.h"
#include "engine/power/Synthez716.h"

inline TDevice* InstallScanRangeModules(int row = TDevice::DefaultModelIndex) {
  TAppContext& context = TAppContext::Instance();
  TDevice* device = context.Install(std::make_unique<TDevice>());
  device->ModelIndex = static_cast<std::uint8_t>(row);
  device->CopyModelRow();
  context.Install(std::make_unique<TPowerModule>());
  context.Install(std::make_unique<TSynt716>());
  return device;
}
