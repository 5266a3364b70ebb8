#pragma once
// The rows' calls, made once from the command table, and their registration as handlers;
// the device core's own automation calls run through the same descriptors. A handler family
// keeps only what does not fit a descriptor: a function for a row the table marks Special.

#include <string>
#include <vector>

#include "bridge/DeviceCalls.h"
#include "bridge/ExecutorHandlers.h"
#include "bridge/ScpiDescriptor.h"

class ScpiComClient;

// The descriptor of a row that makes a call, or nullptr.
const ScpiRowDescriptor* RowDescriptor(Row row);
// Every row answered by its call through the registry, in table order.
std::vector<ScpiRowDescriptor> AllRowDescriptors();
// The device core's calls: its part of *CLS, SYSTem:LOCal, SYSTem:REMote, SYSTem:RWLock.
const std::vector<ScpiRowDescriptor>& DeviceCallDescriptors();

// The faults of the table's calls (a row without one, a descriptor unsound against its row),
// one text each naming the row; the bridge checks them at start-up.
std::vector<std::string> BridgeHandlerFaults();

// Registers every row's call; false when a descriptor is unsound (nothing is registered then)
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
  int Run(Row row);
  ScpiComClient& Client;
};
