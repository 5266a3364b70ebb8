/*
 * Packs a synthesizer record into its fixed 16 bytes and back, and finds the band row for a PLL
 * frequency. Encode and Decode must agree on every offset, or a stored record comes back with its
 * fields mixed up. The band half picks one of two constant tables by model row; BandTable and
 * BandMargin share that one test, so a row's limits and its margin stay matched.
 */
#include "engine/link/SynthRecord.h"

#include "engine/link/LittleEndian.h"

TSynthRecord::TBytes TSynthRecord::Encode() const {
  TBytes b{};
  PutLE(&b[0], DdsWord, 8);
  PutLE16(&b[8], N);
  PutLE16(&b[10], M);
  PutLE16(&b[12], DelayTicks);
  b[14] = Flags;
  b[15] = Band;
  return b;
}

TSynthRecord TSynthRecord::Decode(std::span<const std::uint8_t, Size> b) {
  TSynthRecord r;
  r.DdsWord = GetLE(&b[0], 8);
  r.N = GetLE16(&b[8]);
  r.M = GetLE16(&b[10]);
  r.DelayTicks = GetLE16(&b[12]);
  r.Flags = b[14];
  r.Band = b[15];
  return r;
}

namespace {
constexpr double MHz = 1e6;

// The starts must ascend, because LookupBand takes the first match from the end.
constexpr TBandRow EarlyBands[] = {
    {1600 * MHz, 9, 3 * MHz},  {1650 * MHz, 18, 3 * MHz}, {1700 * MHz, 27, 3 * MHz},
    {1800 * MHz, 36, 3 * MHz}, {2000 * MHz, 45, 3 * MHz}, {2400 * MHz, 54, 3 * MHz},
    {2800 * MHz, 63, 3 * MHz}, {3200 * MHz, 63, 3 * MHz},
};

constexpr TBandRow LateBands[] = {
    {1600 * MHz, 9, 3.0 * MHz},  {1650 * MHz, 9, 3.4 * MHz},  {1700 * MHz, 9, 3.7 * MHz},
    {1750 * MHz, 9, 4.1 * MHz},  {1800 * MHz, 9, 4.5 * MHz},  {1850 * MHz, 9, 4.9 * MHz},
    {1900 * MHz, 18, 3.6 * MHz}, {1950 * MHz, 18, 3.9 * MHz}, {2000 * MHz, 18, 4.2 * MHz},
    {2050 * MHz, 18, 4.4 * MHz}, {2100 * MHz, 18, 4.7 * MHz}, {2150 * MHz, 18, 5.0 * MHz},
    {2200 * MHz, 27, 3.9 * MHz}, {2250 * MHz, 27, 4.1 * MHz}, {2300 * MHz, 27, 4.2 * MHz},
    {2350 * MHz, 27, 4.4 * MHz}, {2400 * MHz, 27, 4.5 * MHz}, {2450 * MHz, 36, 3.7 * MHz},
    {2500 * MHz, 36, 3.8 * MHz}, {2550 * MHz, 36, 3.9 * MHz}, {2600 * MHz, 36, 4.0 * MHz},
    {2650 * MHz, 45, 3.4 * MHz}, {2700 * MHz, 45, 3.5 * MHz}, {2750 * MHz, 45, 3.6 * MHz},
    {2800 * MHz, 45, 3.7 * MHz}, {2850 * MHz, 54, 3.2 * MHz}, {2900 * MHz, 54, 3.4 * MHz},
    {2950 * MHz, 54, 3.5 * MHz}, {3000 * MHz, 54, 3.7 * MHz}, {3050 * MHz, 63, 3.5 * MHz},
    {3100 * MHz, 63, 3.8 * MHz}, {3150 * MHz, 63, 4.1 * MHz}, {3190 * MHz, 63, 4.4 * MHz},
    {3200 * MHz, 63, 4.6 * MHz},
};

bool UsesEarlyTable(int modelRow) { return modelRow <= 2; }
}  // namespace

std::span<const TBandRow> BandTable(int modelRow) {
  if (UsesEarlyTable(modelRow)) return EarlyBands;
  return LateBands;
}

double BandMargin(int modelRow) { return UsesEarlyTable(modelRow) ? 1 * MHz : 0.5 * MHz; }

const TBandRow& LookupBand(int modelRow, double f) {
  const std::span<const TBandRow> table = BandTable(modelRow);
  // The index is compared before it is decremented, so the body sees the last row down to row 0.
  // On model row 3, 2220 MHz passes over the 2250 MHz start and takes 2200 MHz: code 27, limit 3.9
  // MHz.
  for (std::size_t i = table.size(); i-- > 0;) {
    if (table[i].StartHz <= f) return table[i];
  }
  return table.front();
}
