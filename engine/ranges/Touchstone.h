#pragma once
// The names a Touchstone file written from a channel's sweep uses in its header. The
// writer itself is TScanRange::SaveTouchstone.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/ranges/MeasParam.h"

// Number formats of a Touchstone file: RI real and imaginary part, MA linear magnitude
// and angle, DB magnitude in dB and angle (degrees).
namespace TouchstoneFormat {
inline constexpr std::uint8_t RI = 0;
inline constexpr std::uint8_t MA = 1;
inline constexpr std::uint8_t DB = 2;
}  // namespace TouchstoneFormat

// "RI", "MA", "DB"; empty for another code.
std::string TouchstoneFormatKeyword(std::uint8_t format);
// "Re/Im", "Mag/Ang", "dB/Ang"; empty for another code.
std::string TouchstoneFormatTitle(std::uint8_t format);
// "S11", "S21", "S12", "S22"; empty for another code.
std::string SParameterName(TMeasParam param);
// The parameters of a file in column order: S11, S21, S12, S22 for type 1 (two-port),
// else the one port's reflection, S11 or, with port2 set, S22.
std::vector<TMeasParam> TouchstoneParameters(std::uint8_t fileType, int port2);
// The source port whose sweep measures a parameter: 0 for S11 and S21, 1 for S12 and S22.
int SourcePortOf(TMeasParam param);
