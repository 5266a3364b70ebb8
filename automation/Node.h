#pragma once
// A node of the automation tree: its interface and up to three captured 0-based indexes
// (the channel, then the trace, marker, port, standard or other sub-index the path's
// getters supplied). Never a model pointer: every call re-resolves the model from these.

#include <array>
#include <cstdint>

#include "automation/Contract.h"

struct TNode {
  int Interface = NoInterface;
  std::uint8_t Count = 0;
  std::array<std::int32_t, 3> Index{};

  std::int32_t Channel() const { return Index[0]; }
  // The child's captures: these, then one more when the getter takes an index.
  TNode Child(int childInterface) const {
    TNode child = *this;
    child.Interface = childInterface;
    return child;
  }
  void Capture(std::int32_t index) {
    if (Count < Index.size()) Index[Count++] = index;
  }
  bool operator==(const TNode&) const = default;
};
