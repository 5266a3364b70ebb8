#pragma once
// The source power settings of a point as the request builder needs them: an attenuator
// step with a level DAC code per port, and the words that carry them in a request.

#include <cstdint>

#include "core/AppContext.h"

struct TPowerCode {
  std::uint16_t Step = 0;  // attenuator step, 0 = highest level
  std::uint16_t Dac = 0;   // absolute level DAC code, 0..4095
  friend bool operator==(const TPowerCode&, const TPowerCode&) = default;
};

// The setting used when there are no factory tables to derive one from.
inline constexpr TPowerCode NoTablePowerCode{10, 1024};

class IPowerWords {
 public:
  virtual ~IPowerWords() = default;
  // The attenuator word of a step for the hardware the tables were made for.
  virtual std::uint16_t GetAttenuatorWord(int step) const = 0;
  // The same for the hardware of the selected model (the service overrides use it).
  virtual std::uint16_t GetModelAttenuatorWord(int step) const = 0;
  // The level DAC word: the code clamped to 0..4095, all 16 bits inverted.
  virtual std::uint16_t GetDacWord(int code) const = 0;
};

// Words put in place of the power module's (tests); empty in the program.
inline constexpr TModuleRef<IPowerWords> PowerWords{};
