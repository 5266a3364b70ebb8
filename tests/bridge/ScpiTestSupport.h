#pragma once
// Parsing one parameter text by one slot, as a command row with a single slot would.

#include <array>
#include <cstdint>
#include <string_view>

#include "bridge/ScpiParameters.h"

struct OneParameter {
  int Code = 0;
  ScpiParam Param;
};

inline OneParameter ParseOne(std::string_view text, const ScpiSlot& slot) {
  std::array<ScpiParam, 4> params{};
  std::array<std::uint32_t, 3> suffixes{1, 1, 1};
  int suffixIndex = 0;
  const std::array<ScpiSlot, 1> slots{slot};
  OneParameter result;
  result.Code = ParseParameters(slots, text, params, suffixes, suffixIndex);
  result.Param = params[0];
  return result;
}

inline constexpr ScpiUnits InUnit(ScpiUnitKind kind) { return ScpiUnits{kind, 0, 0}; }
