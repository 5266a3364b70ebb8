#pragma once
// The names a Touchstone file written from a channel's sweep uses in its header (the
// writer itself is TScanRange::SaveTouchstone), and the writer of two-port network files.

#include <cstdint>
#include <string>
#include <vector>

#include "core/Types.h"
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

class TScanRange;
// The note on an export whose columns hold parameters the range has no current data of:
// they are written as zeros and their titles say "(not measured)" where a correction
// label would stand. "Not measured, written as zeros: S12, S22"; empty when every column
// is current.
std::string UnmeasuredParametersMessage(const TScanRange& range, std::uint8_t fileType, int port2);

// Writes a two-port Touchstone file in dB/angle form ("# Hz S DB R <Z0>"), replacing an
// existing file without ever leaving it half-written. Returns false, making no file, when
// an S vector's length differs from Freq's or the file cannot be written; `error` (when
// given) then receives a text to show. A zero S value is written as -200 dB.
bool WriteS2PFile(const std::string& fileName, double z0, const TDoubles& freq, const TComplexes& s11,
                  const TComplexes& s21, const TComplexes& s12, const TComplexes& s22, std::string* error = nullptr);
// The bytes WriteS2PFile writes, for a writer that looks at them before it replaces a
// file. Throws std::invalid_argument when an S vector's length differs from Freq's.
std::string S2PFileText(double z0, const TDoubles& freq, const TComplexes& s11, const TComplexes& s21,
                        const TComplexes& s12, const TComplexes& s22);
