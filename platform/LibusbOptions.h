#pragma once
// What the libusb link is told when it is made: which controllers are ours and how to talk
// to them. The engine fills these from the model rows and the instrument configuration.

#include <cstdint>
#include <utility>
#include <vector>

struct TLibusbOptions {
  // Vendor and product ids of every model row, cold and warm.
  std::vector<std::pair<std::uint16_t, std::uint16_t>> Pairs;
  // Endpoint addresses of pipes 0 and 1 (with the direction bit); -1 takes the first and
  // second endpoint of the current alternate setting.
  int OutEndpoint = -1;
  int InEndpoint = -1;
  // How long a vendor request may take before it counts as rejected.
  int ControlTimeoutMs = 1000;
  // Hear of arrivals and departures from libusb's hotplug support where it has one; false
  // keeps to the rescan every second that serves where it has none.
  bool UseHotplug = true;
};
