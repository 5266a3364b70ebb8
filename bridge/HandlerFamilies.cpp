#include "bridge/HandlerFamilies.h"

#include <span>

namespace {

// The families whose descriptors are row handlers; new families go at the end.
using Family = const std::vector<ScpiRowDescriptor>& (*)();
constexpr Family Families[] = {
    &CommonDescriptors,
    &MarkerCountDescriptors,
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

bool RegisterBridgeHandlers(ScpiHandlerRegistry& registry, ScpiComClient& client) {
  bool all = true;
  for (Family family : Families) all = RegisterDescriptors(registry, client, std::span(family())) && all;
  return all;
}
