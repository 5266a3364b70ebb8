#pragma once
// The USB link on libusb-1.0.
//
// "Ezusb-<n>" is the n-th attached device whose vendor/product pair is one of the
// configured pairs, in the order of bus and port path, so a device keeps its number across
// re-enumeration. Interface 0 is claimed on open; pipe 0 and 1 are the first and second
// endpoint of the interface's current alternate setting unless configured otherwise.
//
// libusb's events are handled from the GUI event loop (its poll descriptors with a zero
// time-out) and by whichever thread waits for its own transfer, so no thread of our own is
// added. Arrivals and departures of configured pairs come from libusb's hotplug support, or
// from a rescan every second where it has none.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/LibusbOptions.h"
#include "platform/UsbTransport.h"
#include "platform/base/EventLoop.h"

// The file the repository carries with a udev rule for every configured pair.
inline constexpr const char* UsbUdevRuleFile = "70-kvezo-usb.rules";

// When libusb cannot start, the operator is told once and every open fails. Create and
// destroy it on the loop thread.
std::unique_ptr<IUsbTransport> MakeLibusbTransport(IEventLoop& loop, TLibusbOptions options);

// What the libusb links of this process hold now: transfers allocated and device handles
// open. A seam for tests that look for leaks over many plug cycles.
struct TLibusbLiveObjects {
  long Transfers = 0;
  long Handles = 0;
  friend bool operator==(const TLibusbLiveObjects&, const TLibusbLiveObjects&) = default;
};
TLibusbLiveObjects LibusbLiveObjects();

// The longest read not above `size` that is a whole number of 32-byte records and of
// packets, so that no packet can overflow the buffer; 0 when none fits.
std::size_t WholePacketReadSize(std::size_t size, int maxPacketSize);
