#pragma once
// One path call and its reply: the steps from the root (each a getter's name and its
// arguments), then one member with its kind and arguments. The root is implied by the
// first name.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "automation/Contract.h"
#include "automation/Node.h"
#include "remote/Variant.h"

struct TAutomationReply {
  std::uint32_t Status = 0;  // 0: done; else the failure's status word
  Variant Value;             // a query's value
  std::optional<TNode> Node; // a getter as the last member gives a node
  std::string Message;
  std::string Interface;     // the interface whose member failed
  std::string Source;        // "Kvezo716.Application" for the root object's members

  bool Ok() const { return Status == 0; }
};

inline constexpr std::size_t MaxPathSteps = 16;
inline constexpr std::size_t MaxCallArgs = 8;
inline constexpr const char* RootProgId = "Kvezo716.Application";
