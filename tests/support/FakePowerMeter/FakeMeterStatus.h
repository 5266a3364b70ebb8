#pragma once
// Statuses the fake meter library answers on its own account.

#include <cstdint>

// A session the fake never opened, or closed already.
inline constexpr std::int32_t FakeSensorInvalidSession = -1074000000;
inline constexpr std::int32_t FakeVisaInvalidObject = static_cast<std::int32_t>(0xBFFF000Eu);
// A read with nothing to answer.
inline constexpr std::int32_t FakeVisaTimeout = static_cast<std::int32_t>(0xBFFF0015u);
