#pragma once
// The kinds of calibration that produce a set of error terms, stored as a byte in state
// files, shown by their two-letter labels in the correction status and named by their
// keywords in remote commands.

#include <cstdint>
#include <string_view>

enum class TCalType : std::uint8_t {
  ResponseThru = 0,    // "RT", "RESPT"
  ResponseOpen = 1,    // "RO", "RESPO"
  ResponseShort = 2,   // "RS", "RESPS"
  FullOnePort = 3,     // "F1", "SOLT1"
  OnePathTwoPort = 4,  // "OP", "1PATH"
  FullTwoPort = 5,     // "F2", "SOLT2"
};

inline constexpr int CalTypeCount = 6;

// True for the stored values 0..5; anything else comes from a damaged file.
constexpr bool IsCalType(int value) { return value >= 0 && value < CalTypeCount; }

// The two-letter label; empty for a value outside the kinds.
constexpr std::string_view GetCalTypeLabel(TCalType type) {
  constexpr std::string_view labels[CalTypeCount] = {"RT", "RO", "RS", "F1", "OP", "F2"};
  const int i = static_cast<int>(type);
  return IsCalType(i) ? labels[i] : std::string_view();
}

// The remote-control keyword; empty for a value outside the kinds.
constexpr std::string_view GetCalTypeKeyword(TCalType type) {
  constexpr std::string_view keywords[CalTypeCount] = {"RESPT", "RESPO", "RESPS", "SOLT1", "1PATH", "SOLT2"};
  const int i = static_cast<int>(type);
  return IsCalType(i) ? keywords[i] : std::string_view();
}

// Full one-port, one-path two-port and full two-port correct the port's reflection.
constexpr bool CorrectsReflection(TCalType type) {
  return type == TCalType::FullOnePort || type == TCalType::OnePathTwoPort || type == TCalType::FullTwoPort;
}
