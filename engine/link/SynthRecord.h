#pragma once
// The 16-byte synthesizer record (the settings of one synthesizer chain for one point)
// and the band tables that give a PLL frequency its band code.

#include <array>
#include <cstdint>
#include <span>

// Settings of one chain: the scan range stores two per point (source, then local
// oscillator) and the point requests carry them to the instrument.
struct TSynthRecord {
  std::uint64_t DdsWord = 0;     // DDS tuning word; output = W x reference / 2^48 (48 bits used)
  std::uint16_t N = 0;           // PLL reference divider
  std::uint16_t M = 0;           // PLL feedback divider
  std::uint16_t DelayTicks = 0;  // settling delay in 5 us ticks
  std::uint8_t Flags = 0;        // switch flags (see the flag constants)
  std::uint8_t Band = 0;         // band code of the PLL frequency

  static constexpr std::size_t Size = 16;
  using TBytes = std::array<std::uint8_t, Size>;

  // Little-endian layout: bytes 0-7 DdsWord, 8-9 N, 10-11 M, 12-13 DelayTicks, 14 Flags,
  // 15 Band.
  TBytes Encode() const;
  static TSynthRecord Decode(std::span<const std::uint8_t, Size> bytes);

  friend bool operator==(const TSynthRecord&, const TSynthRecord&) = default;
};

// Switch flag bits of a record.
namespace SynthFlags {
inline constexpr std::uint8_t Undivided = 0x01;     // PLL output used at its own frequency
inline constexpr std::uint8_t HalfOctaveHigh = 0x02;
inline constexpr std::uint8_t Direct = 0x04;        // rows 0-5: no down-mixing
inline constexpr std::uint8_t Multiplied = 0x04;    // row 6: output multiplier 2 or 3
inline constexpr std::uint8_t BelowTau = 0x08;      // target below the delay threshold
inline constexpr std::uint8_t AuxMixer = 0x10;      // auxiliary down-mixer oscillator
inline constexpr std::uint8_t Times3OrDirect = 0x20;  // row 6: multiplier 3, or 1 unmixed
inline constexpr std::uint8_t MultFilterHigh = 0x40;  // row 6: multiplier filter high
}  // namespace SynthFlags

// The model row from which on the second model's synthesizer (multiplier) is fitted.
inline constexpr int SecondModelRow = 6;

// One row of a band table: from StartHz on the band code applies, and the PLL comparison
// frequency must stay below ComparisonLimitHz.
struct TBandRow {
  double StartHz;
  std::uint8_t Code;
  double ComparisonLimitHz;
};

// The band table of a model row (rows 0-2 share one, rows 3-6 the other).
std::span<const TBandRow> BandTable(int modelRow);

// The margin kept below the comparison-frequency limit: 1 MHz on rows 0-2, 0.5 MHz after.
double BandMargin(int modelRow);

// The row of f: from the last row backwards, the first that starts at or below f; the first
// row for frequencies below every start (and for NaN).
const TBandRow& LookupBand(int modelRow, double f);
