#pragma once
// The modules a scan range reads when no scanner drives it: the device with the default
// model's row (no stored setup read), the power module and the synthesizer.

#include <memory>

#include "core/AppContext.h"
#include "engine/Device.h"
#include "engine/PowerModule.h"
#include "engine/Synthez716.h"

inline TDevice* InstallScanRangeModules() {
  TAppContext& context = TAppContext::Instance();
  TDevice* device = context.Install(std::make_unique<TDevice>());
  device->ModelIndex = TDevice::DefaultModelIndex;
  device->CopyModelRow();
  context.Install(std::make_unique<TPowerModule>());
  context.Install(std::make_unique<TSynt716>());
  return device;
}
