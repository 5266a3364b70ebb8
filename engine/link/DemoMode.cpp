/*
 * Builds the demo instrument's setup from the model row selected at the call; the ids and
 * frequency limits are copied, so a later row change needs a new setup.
 */
#include "engine/link/DemoMode.h"

#include "engine/link/Device.h"

TDemoSetup MakeDemoSetup(const TDevice& device, TEmulationPointLookup lookup) {
  const int row = device.ModelIndex;
  TDemoSetup setup;
  setup.ColdIds = {device.GetColdVendorId(row), device.GetColdProductId(row), device.GetColdDeviceRelease(row)};
  setup.WarmIds = {device.GetWarmVendorId(row), device.GetWarmProductId(row), device.GetWarmDeviceRelease(row)};
  setup.MinFrequency = device.MinFrequency;
  setup.MaxFrequency = device.GetMaxFrequency();
  setup.GetEmulationPoint = std::move(lookup);
  return setup;
}
