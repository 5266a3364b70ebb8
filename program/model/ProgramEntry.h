#pragma once
// What the program entry decides before anything else exists: the floating-point
// environment and the service modes of the command line.

#include <string>
#include <vector>

// The measurement code relies on divisions by zero and overflows giving infinities and
// NaNs: round to nearest and no floating-point exception trapping. Puts the environment
// so; true when it already was.
bool SetFloatingPointEnvironment();

inline constexpr const char* FullServiceCode = "ShowTechPanel";
inline constexpr const char* ReducedServiceCode = "QRT_Station";

struct TServiceModes {
  bool Full = false;
  bool Reduced = false;
};

// The arguments after the program's name: a service mode only when there is exactly one
// and it equals an access code byte for byte.
TServiceModes ParseServiceModes(const std::vector<std::string>& arguments);
