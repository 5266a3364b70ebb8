/*
 * Joins the families' descriptor tables, checks them together with the device core's own calls,
 * and registers the rows' handlers once no fault is found. A new family needs its entry in the
 * list below, since both the check and the registration walk that list.
 */
#include "bridge/HandlerFamilies.h"

#include <span>
#include <utility>

namespace {

// The families whose descriptors are row handlers; new families go at the end.
using Family = const std::vector<ScpiRowDescriptor>& (*)();
constexpr Family Families[] = {
    &CommonDescriptors,
    &MarkerCountDescriptors,
    &TraceDescriptors,
    &MarkerDescriptors,
    &DisplayDescriptors,
    &SenseDescriptors,
    &CalDescriptors,
    &RippleLimitDescriptors,
    &DisplayUpdateDescriptors,
    &GateFixtureDescriptors,
    &AnalysisDescriptors,
    &TimeDomainDescriptors,
    &ServiceClockDescriptors,
    &ColourCopyDescriptors,
    &MemoryDescriptors,
};

}  // namespace

std::vector<ScpiRowDescriptor> AllRowDescriptors() {
  std::vector<ScpiRowDescriptor> all;
  for (Family family : Families) {
    const std::vector<ScpiRowDescriptor>& rows = family();
    all.insert(all.end(), rows.begin(), rows.end());
  }
  return all;
}

std::vector<std::string> BridgeHandlerFaults() {
  std::vector<std::string> faults = CheckDescriptors(AllRowDescriptors());
  for (std::string& fault : CheckDescriptors(DeviceCallDescriptors())) faults.push_back(std::move(fault));
  return faults;
}

bool RegisterBridgeHandlers(ScpiHandlerRegistry& registry, ScpiComClient& client) {
  // Everything is checked before the first registration, so a fault in the last family still
  // leaves the registry untouched.
  if (!BridgeHandlerFaults().empty()) return false;
  bool all = true;
  // The call stands left of && so that later families are still registered after one has failed.
  for (Family family : Families) all = RegisterDescriptors(registry, client, std::span(family())) && all;
  return all;
}
