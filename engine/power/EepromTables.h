#pragma once
// The factory calibration area of the instrument's EEPROM: the layout of its blocks, the
// frequency grids of its tables and the coding of table rows. The power module decodes it
// at every connection; the service procedures and the tests encode it.
//
// A block is its data followed by the CRC-32 of the data, little-endian. The directory at
// 0 holds the system block's address; the power block sits at 64: its header, the gain
// steps, then per port a header of four DAC codes and the table rows. The system block
// holds a header and per port one record of eight floats per grid point.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/Types.h"

using TBytes = std::vector<std::uint8_t>;

namespace EepromLayout {
inline constexpr std::uint32_t DirectoryAddress = 0;
inline constexpr std::size_t DirectorySize = 8;
inline constexpr std::uint32_t PowerBlockAddress = 64;
inline constexpr std::size_t PowerHeaderSize = 68;
inline constexpr std::uint32_t GainStepsAddress = 136;
inline constexpr std::size_t PortHeaderSize = 8;
inline constexpr std::size_t SystemHeaderSize = 58;
// Eight 32-bit floats: tracking, directivity, source match, transmission (re, im each).
inline constexpr std::size_t SystemRecordSize = 32;
inline constexpr std::size_t CrcSize = 4;
inline constexpr std::size_t DateSize = 12;
inline constexpr std::size_t TimeSize = 10;
// More attenuator steps than any model has: a larger count is a damaged header.
inline constexpr int MaxStepCount = 77;
inline constexpr std::uint16_t DirectoryMarker = 0xAA55;
}  // namespace EepromLayout

// The data followed by its CRC-32, little-endian.
TBytes MakeBlock(std::span<const std::uint8_t> data);

struct TEepromDirectory {
  std::uint16_t Marker = EepromLayout::DirectoryMarker;  // not read back
  std::uint32_t SystemAddress = 0;
};
std::array<std::uint8_t, EepromLayout::DirectorySize> EncodeDirectory(const TEepromDirectory& directory);
TEepromDirectory DecodeDirectory(std::span<const std::uint8_t, EepromLayout::DirectorySize> bytes);

// One port's calibration stamp in a header. Texts are read up to their NUL, never past
// their field, and written cut to leave room for it.
struct TPortStamp {
  std::uint8_t Present = 0;
  std::string Date = "0000/00/00";
  std::string Time = "00:00:00";
  std::int16_t Temperature = 0;  // whole degrees Celsius
};

using TPowerHeaderBytes = std::array<std::uint8_t, EepromLayout::PowerHeaderSize>;
using TSystemHeaderBytes = std::array<std::uint8_t, EepromLayout::SystemHeaderSize>;

struct TPowerHeader {
  std::uint16_t HardwareType = 0;  // 1..4
  std::uint16_t GridType = 0;      // 1..9
  std::int32_t MaxCalFrequencyMHz = 0;
  std::int32_t MaxCalPowerMilli = 0;  // 0.001 dBm
  std::uint16_t StepCount = 0;
  std::uint16_t GainStepCount = 0;
  std::uint16_t DacOffset = 0;
  TPortStamp Ports[2];
};
TPowerHeaderBytes EncodePowerHeader(const TPowerHeader& header);
TPowerHeader DecodePowerHeader(std::span<const std::uint8_t, EepromLayout::PowerHeaderSize> bytes);

struct TSystemHeader {
  std::uint16_t Format = 1;
  std::uint16_t GridType = 0;
  std::int32_t MaxCalFrequencyMHz = 0;  // not read back
  TPortStamp Ports[2];
};
TSystemHeaderBytes EncodeSystemHeader(const TSystemHeader& header);
TSystemHeader DecodeSystemHeader(std::span<const std::uint8_t, EepromLayout::SystemHeaderSize> bytes);

// The DAC codes (relative to the DAC offset) the gain rows of a port were measured at:
// the first pair for attenuator step 0, the second for every other step.
struct TPortCodes {
  std::uint16_t CodeA0 = 0;
  std::uint16_t CodeB0 = 0;
  std::uint16_t CodeA = 0;
  std::uint16_t CodeB = 0;
};
std::array<std::uint8_t, EepromLayout::PortHeaderSize> EncodePortCodes(const TPortCodes& codes);
TPortCodes DecodePortCodes(std::span<const std::uint8_t, EepromLayout::PortHeaderSize> bytes);

TBytes EncodeWords(std::span<const std::uint16_t> words);
std::vector<std::uint16_t> DecodeWords(std::span<const std::uint8_t> bytes);

// Types 3 and 4 pack their rows (two range words before the codes) and carry a receiver
// row; type 4 carries a zero-code row too.
constexpr bool IsPackedRowType(int hardwareType) { return hardwareType >= 3; }
// Words of a row over a grid of n points.
constexpr int RowWordCount(int hardwareType, int points) { return IsPackedRowType(hardwareType) ? points + 2 : points; }
// The bytes of one port's area: its header block and every row block.
std::uint32_t PowerPortStride(int hardwareType, int points, int stepCount, int gainStepCount);
std::uint32_t PowerPortAddress(int port, int gainStepCount, std::uint32_t stride);

// Packed rows: lo = floor(min x 100), hi = ceil(max x 100) in 0.01 dB, then one code per
// value rounded half away from zero, (hi - lo) / 64000 dB apart around the middle; 0 for
// every code when lo = hi.
std::vector<std::uint16_t> PackRow(std::span<const double> values);
// Decodes as many values as `row` holds (words.size() - 2 at most; the rest are left).
void UnpackRow(std::span<const std::uint16_t> words, TDoubles& row);

// Plain rows of types 1 and 2, in 0.001 dB counts: a level row below the maximum power, a
// gain row above zero.
std::vector<std::uint16_t> EncodePlainLevelRow(std::span<const double> values, double maxCalPower);
std::vector<std::uint16_t> EncodePlainGainRow(std::span<const double> values);
void DecodePlainLevelRow(std::span<const std::uint16_t> words, double maxCalPower, TDoubles& row);
void DecodePlainGainRow(std::span<const std::uint16_t> words, TDoubles& row);

// System terms of one port over m grid points: records of eight floats.
std::uint32_t SystemPortAddress(std::uint32_t systemAddress, int port, int points);
struct TSystemTerms {
  TComplexes Tracking, Directivity, SourceMatch, Transmission;
};
// Length of the tracking vector; the others must be as long (missing values are 0).
TBytes EncodeSystemData(const TSystemTerms& terms);
// Sizes every vector to bytes.size() / 32.
void DecodeSystemData(std::span<const std::uint8_t> bytes, TSystemTerms& terms);

// One segment of a grid type's table: `Count` points from `Start` to `Stop` (MHz), both
// ends included. The row order is part of the EEPROM format; a `Stop` of 0 (always the
// last row) stands for the upper calibration frequency.
struct TGridSegment {
  double Start, Stop;
  int Count;
};
// The rows of grid type 1..9; empty for another type.
std::span<const TGridSegment> GridSegments(int gridType);

// The frequency grid (Hz) of a grid type 1..9: segments of c points from a to b, both
// ends included; the last segment ends at `maxCalFrequency`. False, with the grid empty,
// for another type.
bool BuildFrequencyGrid(int gridType, TDoubles& grid, double maxCalFrequency);
void AppendLinearSegment(TDoubles& grid, int count, double start, double stop);
