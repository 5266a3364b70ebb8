#pragma once
// What the demo instrument is told when it is made: the controller it presents, the span
// its table is spread over and how it learns the point each request measures. The engine
// builds these values; only the program's start-up creates the demo transport itself.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/DemoTable.h"
#include "platform/UsbTransport.h"

// The settings of the point a request measures.
struct TEmulationPoint {
  double Frequency = 0.0;  // Hz
  double Delay = 0.0;      // settling time before the point, s
  int PortBits = 0;        // bits 14-15 of the code word: not 0 when port 2 is the source
  double IFBW = 0.0;       // IF bandwidth, Hz
};

// Gives the settings of the point a request code measures; false for a control code, while
// nothing is being swept, or when the code's index lies beyond the range being swept.
// Called on the USB writer thread while the GUI thread may rebuild the sweep: it must read
// a copy of the settings published whole (under its own lock), never the items that are
// being replaced.
using TEmulationPointLookup = std::function<bool(std::uint16_t code, TEmulationPoint& point)>;

struct TDemoSetup {
  TUsbDeviceIds ColdIds;  // the configured model row's controller before its firmware
  TUsbDeviceIds WarmIds;  // and after
  // The span the table's lines are spread over when it is loaded.
  double MinFrequency = 0.0;
  double MaxFrequency = 0.0;
  TEmulationPointLookup GetEmulationPoint;  // null: every look-up fails
  std::string TableResource = TDemoTable::ResourceName;
  std::uint64_t NoiseSeed = 716928;
};
