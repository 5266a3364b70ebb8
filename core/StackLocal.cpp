#include "core/StackLocal.h"

namespace {

// Made on first use: the registrations run while static objects are made, in whatever
// order the link gives their files.
std::vector<TStackLocalSwap>& Registered() {
  static std::vector<TStackLocalSwap> swaps;
  return swaps;
}

}  // namespace

bool RegisterStackLocal(TStackLocalSwap swap) {
  Registered().push_back(swap);
  return true;
}

std::size_t StackLocalCount() { return Registered().size(); }

void SwapStackLocals(std::vector<void*>& saved) {
  const std::vector<TStackLocalSwap>& swaps = Registered();
  if (saved.size() < swaps.size()) saved.resize(swaps.size(), nullptr);
  for (std::size_t i = 0; i < swaps.size(); ++i) saved[i] = swaps[i](saved[i]);
}
