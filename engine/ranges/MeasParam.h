#pragma once
// The measured quantities a trace can show. The S-parameters share their numbers with the
// calibration paths (2 x source port + receiving port); codes with a bit of 0x300 set are
// absolute receiver or power readings.

using TMeasParam = int;

namespace MeasParam {
inline constexpr TMeasParam S11 = 0;
inline constexpr TMeasParam S21 = 1;
inline constexpr TMeasParam S12 = 2;
inline constexpr TMeasParam S22 = 3;
inline constexpr TMeasParam R1 = 256;           // reference receiver, source port 1
inline constexpr TMeasParam R2 = 257;           // reference receiver, source port 2
inline constexpr TMeasParam A = 258;            // port-1 test receiver, by source port
inline constexpr TMeasParam B = 259;            // port-2 test receiver, by source port
inline constexpr TMeasParam PowerSensor = 512;  // external power meter, by source port
inline constexpr TMeasParam AbsoluteBits = 0x300;
}  // namespace MeasParam

constexpr bool IsAbsoluteParam(TMeasParam code) { return (code & MeasParam::AbsoluteBits) != 0; }
