#pragma once
// The demo instrument as the device module configures it: the selected model row's
// controller ids and the span the demonstration table is spread over.

#include "platform/DemoSetup.h"

class TDevice;

// The setup for the row `device` has selected now, with `lookup` answering the point
// settings of each request (the scanner's).
TDemoSetup MakeDemoSetup(const TDevice& device, TEmulationPointLookup lookup);
