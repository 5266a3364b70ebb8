#pragma once
// The handler families of the bridge: each gives its rows as descriptors (and registers its
// specials), and the device core's own automation calls run through descriptors too.

#include <string>
#include <vector>

#include "bridge/DeviceCalls.h"
#include "bridge/ExecutorHandlers.h"
#include "bridge/ScpiDescriptor.h"

class ScpiComClient;

// *IDN?, *RST, *TRG, ABORt, the STATus registers, TRIGger, OUTPut, MMEMory:STORe:IMAGe,
// SYSTem:PRESet, SYSTem:REMote and SYSTem:RWLock.
const std::vector<ScpiRowDescriptor>& CommonDescriptors();
// The marker count of a channel's active trace.
const std::vector<ScpiRowDescriptor>& MarkerCountDescriptors();
// The calibration rows: coefficients, acquisition, kits and standards, methods, port
// extension, reference impedance, receiver calibration and standard data.
const std::vector<ScpiRowDescriptor>& CalDescriptors();
// Marker coupling and marker-to-setting, Y divisions, ripple limits and their registers.
const std::vector<ScpiRowDescriptor>& RippleLimitDescriptors();
// Point delay, display update, delay and phase offset, beepers, trace display and readout.
const std::vector<ScpiRowDescriptor>& DisplayUpdateDescriptors();
// Parameter conversion, time gate and the fixture simulator.
const std::vector<ScpiRowDescriptor>& GateFixtureDescriptors();
// Analysis functions, limit offsets and reports, marker bandwidth and source port.
const std::vector<ScpiRowDescriptor>& AnalysisDescriptors();
// The time-domain transform.
const std::vector<ScpiRowDescriptor>& TimeDomainDescriptors();
// Reference oscillator, service queries, source power correction, clock, statistics range.
const std::vector<ScpiRowDescriptor>& ServiceClockDescriptors();
// Display colours and image, window titles and readout layout, hard copy.
const std::vector<ScpiRowDescriptor>& ColourCopyDescriptors();
// File copy and delete, channel state registers, loading and storing files.
const std::vector<ScpiRowDescriptor>& MemoryDescriptors();
// The device core's calls: *CLS's part (row 0), LOCal (row 181), REMote, RWLock.
const std::vector<ScpiRowDescriptor>& DeviceCallDescriptors();
// Traces, their format, data and limits (rows 25-42).
const std::vector<ScpiRowDescriptor>& TraceDescriptors();
// Markers, math, statistics and smoothing (rows 43-86).
const std::vector<ScpiRowDescriptor>& MarkerDescriptors();
// Display layout and scales, INITiate and state files (rows 87-105).
const std::vector<ScpiRowDescriptor>& DisplayDescriptors();
// SENSe and SOURce power (rows 106-147).
const std::vector<ScpiRowDescriptor>& SenseDescriptors();

// Every family's descriptors that are registered as row handlers, for the start-up check.
std::vector<ScpiRowDescriptor> AllRowDescriptors();

// The faults of every family's descriptors and of the device core's calls; the bridge
// checks them at start-up.
std::vector<std::string> BridgeHandlerFaults();

// Registers every family; false when a descriptor is unsound (nothing is registered then)
// or a row could not be registered.
bool RegisterBridgeHandlers(ScpiHandlerRegistry& registry, ScpiComClient& client);

// The device core's calls made through the client; each returns the code to report or 0.
class ScpiDeviceCalls final : public IDeviceCalls {
 public:
  explicit ScpiDeviceCalls(ScpiComClient& client) : Client(client) {}
  int CLS() override;
  int LOCal() override;
  int REMote() override;
  int RWLock() override;

 private:
  int Run(int row);
  ScpiComClient& Client;
};
