#pragma once
// Puts the device module of the test's application context on a model row, installing one
// when none is there, as the program's start-up would have.

#include <memory>

#include "core/AppContext.h"
#include "engine/link/Device.h"

inline TDevice& UseModelRow(int row) {
  TDevice* device = Device.get();
  if (!device) device = TAppContext::Instance().Install(std::make_unique<TDevice>());
  device->ModelIndex = static_cast<std::uint8_t>(row);
  device->CopyModelRow();
  return *device;
}
