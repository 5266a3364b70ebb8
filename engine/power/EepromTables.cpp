/*
 * Converts the instrument's calibration area between EEPROM bytes and program structures, and
 * rebuilds the frequency grids its tables are measured on. The encoders return plain data, to
 * which MakeBlock appends the checksum; the decoders check neither checksum nor field values.
 * Reading runs from directory and headers to the grid: its point count gives the port stride, the
 * stride gives the port addresses, and the rows found there are decoded into values. The functions
 * keep no state between calls and share only the constant grid table.
 */
#include "engine/power/EepromTables.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "core/Crc32.h"
#include "core/TextCodec.h"
#include "engine/link/LittleEndian.h"

using namespace EepromLayout;

// The CRC covers the input span, not the grown block, so the four appended bytes never enter it.
// Empty data still gives a block of four bytes.
TBytes MakeBlock(std::span<const std::uint8_t> data) {
  TBytes block(data.begin(), data.end());
  block.resize(data.size() + CrcSize);
  PutLE32(block.data() + data.size(), Crc32Update(0, data.data(), data.size()));
  return block;
}

// Bytes 2 and 3 belong to no field and stay zero.
std::array<std::uint8_t, DirectorySize> EncodeDirectory(const TEepromDirectory& directory) {
  std::array<std::uint8_t, DirectorySize> bytes{};
  PutLE16(&bytes[0], directory.Marker);
  PutLE32(&bytes[4], directory.SystemAddress);
  return bytes;
}

// The marker is returned as stored, without comparison to DirectoryMarker, so any eight bytes
// decode. The initialisation is positional and depends on the member order of TEepromDirectory.
TEepromDirectory DecodeDirectory(std::span<const std::uint8_t, DirectorySize> bytes) {
  return {GetLE16(&bytes[0]), GetLE32(&bytes[4])};
}

namespace {
// The bit pattern is kept and only reread as two's complement: 0xFFFB becomes -5.
std::int16_t GetLE16s(const std::uint8_t* p) { return std::bit_cast<std::int16_t>(GetLE16(p)); }
std::int32_t GetLE32s(const std::uint8_t* p) { return std::bit_cast<std::int32_t>(GetLE32(p)); }

// The field is cleared first and at most size - 1 bytes are copied, so a NUL always remains and no
// old text survives behind a shorter one. The cut comes after the conversion to CP1251, which has
// one byte per character, so it cannot split a character.
void PutText(std::uint8_t* field, std::size_t size, const std::string& text) {
  std::memset(field, 0, size);
  const std::string bytes = Utf8ToCp1251(text);
  std::memcpy(field, bytes.data(), std::min(bytes.size(), size - 1));
}

// When the field has no NUL, find returns its end and the whole field is the text.
std::string GetText(const std::uint8_t* field, std::size_t size) {
  const auto* end = std::find(field, field + size, std::uint8_t{0});
  return Cp1251ToUtf8(std::string_view(reinterpret_cast<const char*>(field), static_cast<std::size_t>(end - field)));
}

// Both headers keep the two ports' stamps in parallel fields from `flags` on.
struct TStampOffsets {
  std::size_t Flags, Dates, Times, Temperatures;
};
// The offsets follow from the field sizes: two flags at 18, two 12-byte dates from 20, two 10-byte
// times from 44 and two 16-bit temperatures from 64, which ends at 68, the power header size. The
// system stamps are the same layout ten bytes lower, ending at 58. A change to DateSize or
// TimeSize must move these too.
constexpr TStampOffsets PowerStamps{18, 20, 44, 64};
constexpr TStampOffsets SystemStamps{8, 10, 34, 54};

// The stamps are interleaved by field, not by port: both flags, then both dates, and so on. Port
// 1's date in a power header is thus at 20 + 12 = 32.
void PutStamps(std::uint8_t* b, const TStampOffsets& at, const TPortStamp (&ports)[2]) {
  for (std::size_t p = 0; p < 2; ++p) {
    b[at.Flags + p] = ports[p].Present;
    PutText(b + at.Dates + p * DateSize, DateSize, ports[p].Date);
    PutText(b + at.Times + p * TimeSize, TimeSize, ports[p].Time);
    PutLE16(b + at.Temperatures + 2 * p, std::bit_cast<std::uint16_t>(ports[p].Temperature));
  }
}

void GetStamps(const std::uint8_t* b, const TStampOffsets& at, TPortStamp (&ports)[2]) {
  for (std::size_t p = 0; p < 2; ++p) {
    ports[p].Present = b[at.Flags + p];
    ports[p].Date = GetText(b + at.Dates + p * DateSize, DateSize);
    ports[p].Time = GetText(b + at.Times + p * TimeSize, TimeSize);
    ports[p].Temperature = GetLE16s(b + at.Temperatures + 2 * p);
  }
}
}  // namespace

TPowerHeaderBytes EncodePowerHeader(const TPowerHeader& h) {
  TPowerHeaderBytes b{};
  PutLE16(&b[0], h.HardwareType);
  PutLE16(&b[2], h.GridType);
  PutLE32(&b[4], std::bit_cast<std::uint32_t>(h.MaxCalFrequencyMHz));
  PutLE32(&b[8], std::bit_cast<std::uint32_t>(h.MaxCalPowerMilli));
  PutLE16(&b[12], h.StepCount);
  PutLE16(&b[14], h.GainStepCount);
  PutLE16(&b[16], h.DacOffset);
  PutStamps(b.data(), PowerStamps, h.Ports);
  return b;
}

// Counts and types come back unchecked; a caller has to bound them before using them for strides
// and addresses.
TPowerHeader DecodePowerHeader(std::span<const std::uint8_t, PowerHeaderSize> b) {
  TPowerHeader h;
  h.HardwareType = GetLE16(&b[0]);
  h.GridType = GetLE16(&b[2]);
  h.MaxCalFrequencyMHz = GetLE32s(&b[4]);
  h.MaxCalPowerMilli = GetLE32s(&b[8]);
  h.StepCount = GetLE16(&b[12]);
  h.GainStepCount = GetLE16(&b[14]);
  h.DacOffset = GetLE16(&b[16]);
  GetStamps(b.data(), PowerStamps, h.Ports);
  return h;
}

TSystemHeaderBytes EncodeSystemHeader(const TSystemHeader& h) {
  TSystemHeaderBytes b{};
  PutLE16(&b[0], h.Format);
  PutLE16(&b[2], h.GridType);
  PutLE32(&b[4], std::bit_cast<std::uint32_t>(h.MaxCalFrequencyMHz));
  PutStamps(b.data(), SystemStamps, h.Ports);
  return b;
}

TSystemHeader DecodeSystemHeader(std::span<const std::uint8_t, SystemHeaderSize> b) {
  TSystemHeader h;
  h.Format = GetLE16(&b[0]);
  h.GridType = GetLE16(&b[2]);
  h.MaxCalFrequencyMHz = GetLE32s(&b[4]);
  GetStamps(b.data(), SystemStamps, h.Ports);
  return h;
}

std::array<std::uint8_t, PortHeaderSize> EncodePortCodes(const TPortCodes& c) {
  std::array<std::uint8_t, PortHeaderSize> b{};
  PutLE16(&b[0], c.CodeA0);
  PutLE16(&b[2], c.CodeB0);
  PutLE16(&b[4], c.CodeA);
  PutLE16(&b[6], c.CodeB);
  return b;
}

// Positional as well: the members of TPortCodes must stay in the order of the stored words.
TPortCodes DecodePortCodes(std::span<const std::uint8_t, PortHeaderSize> b) {
  return {GetLE16(&b[0]), GetLE16(&b[2]), GetLE16(&b[4]), GetLE16(&b[6])};
}

TBytes EncodeWords(std::span<const std::uint16_t> words) {
  TBytes bytes(words.size() * 2);
  for (std::size_t i = 0; i < words.size(); ++i) PutLE16(&bytes[2 * i], words[i]);
  return bytes;
}

// An odd last byte is dropped. A CRC left on the span would decode as two more words, so pass the
// data alone.
std::vector<std::uint16_t> DecodeWords(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint16_t> words(bytes.size() / 2);
  for (std::size_t i = 0; i < words.size(); ++i) words[i] = GetLE16(&bytes[2 * i]);
  return words;
}

// Each row is a block with its own CRC, and every gain step has two rows. Type 4 with 100 points,
// 8 steps and 2 gain steps has 8 + 4 + 1 + 1 = 14 rows of 2 x 102 + 4 = 208 bytes, so the stride
// is 12 + 14 x 208 = 2924.
std::uint32_t PowerPortStride(int hardwareType, int points, int stepCount, int gainStepCount) {
  const int rows = stepCount + 2 * gainStepCount + (hardwareType >= 3 ? 1 : 0) + (hardwareType >= 4 ? 1 : 0);
  const std::uint32_t rowBlock = 2 * static_cast<std::uint32_t>(RowWordCount(hardwareType, points)) + CrcSize;
  return static_cast<std::uint32_t>(PortHeaderSize + CrcSize) + static_cast<std::uint32_t>(rows) * rowBlock;
}

// The ports start behind the gain steps, one word each, and their CRC. With 2 gain steps port 0 is
// at 136 + 4 + 4 = 144, and with a stride of 2924 port 1 is at 3068.
std::uint32_t PowerPortAddress(int port, int gainStepCount, std::uint32_t stride) {
  return GainStepsAddress + 2 * static_cast<std::uint32_t>(gainStepCount) + static_cast<std::uint32_t>(CrcSize) +
         static_cast<std::uint32_t>(port) * stride;
}

namespace {
std::uint16_t Signed16Word(double x) {
  return std::bit_cast<std::uint16_t>(SaturatingRound<std::int16_t>(x));
}
}  // namespace

std::vector<std::uint16_t> PackRow(std::span<const double> values) {
  std::vector<std::uint16_t> words(values.size() + 2, 0);
  if (values.empty()) return words;
  const auto [minIt, maxIt] = std::minmax_element(values.begin(), values.end());
  // Rounding outwards keeps every value between the two limits, as long as these fit 16 bits in
  // 0.01 dB.
  const std::int16_t lo = SaturatingCast<std::int16_t>(std::floor(*minIt * 100));
  const std::int16_t hi = SaturatingCast<std::int16_t>(std::ceil(*maxIt * 100));
  words[0] = std::bit_cast<std::uint16_t>(lo);
  words[1] = std::bit_cast<std::uint16_t>(hi);
  // Leaves the codes zero and avoids dividing by a zero range; UnpackRow then returns lo / 100 for
  // each value.
  if (lo == hi) return words;
  const double low = lo / 100.0, high = hi / 100.0, mid = (low + high) / 2;
  // The limits map to -32000 and 32000, inside the signed 16-bit range. For values from -10 to
  // 0.5, the middle is -4.75 and the range 10.5, so -10 gives -5.25 / 10.5 x 64000 = -32000.
  for (std::size_t i = 0; i < values.size(); ++i) words[i + 2] = Signed16Word((values[i] - mid) / (high - low) * 64000);
  return words;
}

void UnpackRow(std::span<const std::uint16_t> words, TDoubles& row) {
  // Without both range words there is nothing to scale by, and the row keeps its old contents.
  if (words.size() < 2) return;
  const double lo = std::bit_cast<std::int16_t>(words[0]) / 100.0;
  const double hi = std::bit_cast<std::int16_t>(words[1]) / 100.0;
  const double mid = (lo + hi) / 2;
  const std::size_t n = std::min(row.size(), words.size() - 2);
  // 1.5625e-5 is 1 / 64000; lo and hi are already in dB here. Code -32000 over -10 to 0.5 gives
  // -4.75 - 5.25 = -10.
  for (std::size_t j = 0; j < n; ++j) row[j] = mid + std::bit_cast<std::int16_t>(words[j + 2]) * (hi - lo) * 1.5625e-5;
}

// Counts grow downwards from the maximum: with 10 dBm, a level of -3.5 is stored as 13500. The
// unsigned word spans 65.535 dB, and decoding needs the same maximum.
std::vector<std::uint16_t> EncodePlainLevelRow(std::span<const double> values, double maxCalPower) {
  std::vector<std::uint16_t> words(values.size());
  for (std::size_t i = 0; i < values.size(); ++i)
    words[i] = SaturatingRound<std::uint16_t>((maxCalPower - values[i]) * 1000);
  return words;
}

std::vector<std::uint16_t> EncodePlainGainRow(std::span<const double> values) {
  std::vector<std::uint16_t> words(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) words[i] = SaturatingRound<std::uint16_t>(values[i] * 1000);
  return words;
}

void DecodePlainLevelRow(std::span<const std::uint16_t> words, double maxCalPower, TDoubles& row) {
  const std::size_t n = std::min(row.size(), words.size());
  for (std::size_t j = 0; j < n; ++j) row[j] = maxCalPower - 0.001 * words[j];
}

void DecodePlainGainRow(std::span<const std::uint16_t> words, TDoubles& row) {
  const std::size_t n = std::min(row.size(), words.size());
  for (std::size_t j = 0; j < n; ++j) row[j] = 0.001 * words[j];
}

// Each port has one CRC over all its records. For 100 points port 0 starts 62 bytes after the
// system address and port 1 another 3204 bytes on.
std::uint32_t SystemPortAddress(std::uint32_t systemAddress, int port, int points) {
  return systemAddress + static_cast<std::uint32_t>(SystemHeaderSize + CrcSize) +
         static_cast<std::uint32_t>(port) * (static_cast<std::uint32_t>(points) * SystemRecordSize + CrcSize);
}

TBytes EncodeSystemData(const TSystemTerms& terms) {
  const std::size_t m = terms.Tracking.size();
  TBytes bytes(m * SystemRecordSize);
  const TComplexes* vectors[4] = {&terms.Tracking, &terms.Directivity, &terms.SourceMatch, &terms.Transmission};
  for (std::size_t j = 0; j < m; ++j) {
    for (std::size_t k = 0; k < 4; ++k) {
      // A shorter vector is padded with zeros so that every record keeps its full 32 bytes.
      const TComplex z = j < vectors[k]->size() ? (*vectors[k])[j] : TComplex();
      std::uint8_t* at = &bytes[j * SystemRecordSize + k * 8];
      // Narrowing to float limits what survives a round trip to single precision.
      PutLE32(at, std::bit_cast<std::uint32_t>(static_cast<float>(z.Re)));
      PutLE32(at + 4, std::bit_cast<std::uint32_t>(static_cast<float>(z.Im)));
    }
  }
  return bytes;
}

void DecodeSystemData(std::span<const std::uint8_t> bytes, TSystemTerms& terms) {
  // The division drops an incomplete record, so a trailing 4-byte CRC does no harm: 3204 bytes
  // still give 100 points.
  const std::size_t m = bytes.size() / SystemRecordSize;
  TComplexes* vectors[4] = {&terms.Tracking, &terms.Directivity, &terms.SourceMatch, &terms.Transmission};
  for (std::size_t k = 0; k < 4; ++k) {
    vectors[k]->resize(m);
    for (std::size_t j = 0; j < m; ++j) {
      const std::uint8_t* at = &bytes[j * SystemRecordSize + k * 8];
      (*vectors[k])[j] = {std::bit_cast<float>(GetLE32(at)), std::bit_cast<float>(GetLE32(at + 4))};
    }
  }
}

// A single point is handled apart because count - 1 would divide by zero; a count of 0 appends
// nothing. From 0.3 to 0.9 with 7 points the step is 0.6 / 6 = 0.1.
void AppendLinearSegment(TDoubles& grid, int count, double start, double stop) {
  if (count == 1) {
    grid.push_back(start);
    return;
  }
  for (int i = 0; i < count; ++i) grid.push_back(start + i * (stop - start) / (count - 1));
}

namespace {
using TSegment = TGridSegment;

// The low decades are the same few patterns in every grid.
#define KVEZO_COARSE_LOW {0.3, 0.9, 7}, {1, 2.8, 7}, {3.1, 9.1, 7}, {10.1, 28.1, 7}
// Fourteen points give half the coarse spacing: 0.65 / 13 = 0.05 against 0.6 / 6 = 0.1 in the
// first segment.
#define KVEZO_FINE_LOW {0.3, 0.95, 14}, {1, 2.95, 14}, {3.1, 9.6, 14}, {10.1, 29.6, 14}

// Indexed by grid type minus one. The counts fix which stored word belongs to which frequency, and
// through the point count the port strides, so changing one misplaces existing calibration data.
const std::vector<TSegment> Grids[9] = {
    {KVEZO_COARSE_LOW, {31.1, 91.1, 7}, {101.1, 0, 165}},
    {KVEZO_COARSE_LOW, {31.1, 122.1, 14}, {129.1, 800, 42}, {800, 1600, 45}, {1600, 0, 100}},
    {KVEZO_FINE_LOW, {31.1, 122.1, 27}, {125.6, 800, 83}, {800, 1600, 89}, {1600, 0, 200}},
    {KVEZO_COARSE_LOW, {31.1, 122.1, 14}, {129.1, 800, 46}, {800, 1000, 14}, {1000, 1600, 39}, {1600, 2200, 39},
     {2200, 0, 64}},
    {KVEZO_FINE_LOW, {31.1, 122.1, 27}, {125.6, 800, 92}, {800, 1000, 27}, {1000, 1600, 77}, {1600, 2200, 77},
     {2200, 0, 127}},
    {KVEZO_COARSE_LOW, {31.1, 122.1, 14}, {129.1, 400, 20}, {400, 800, 28}, {800, 1000, 14}, {1000, 1600, 39},
     {1600, 2200, 39}, {2200, 0, 64}},
    {KVEZO_FINE_LOW, {31.1, 122.1, 27}, {125.6, 400, 40}, {400, 800, 55}, {800, 1000, 27}, {1000, 1600, 77},
     {1600, 2200, 77}, {2200, 0, 127}},
    {KVEZO_COARSE_LOW, {31.1, 122.1, 14}, {129.1, 361, 18}, {361, 800, 31}, {800, 1000, 14}, {1000, 1600, 39},
     {1600, 2200, 39}, {2200, 0, 64}},
    {KVEZO_FINE_LOW, {31.1, 122.1, 27}, {125.6, 361, 35}, {361, 800, 61}, {800, 1000, 27}, {1000, 1600, 77},
     {1600, 2200, 77}, {2200, 0, 127}},
};

#undef KVEZO_COARSE_LOW
#undef KVEZO_FINE_LOW
}  // namespace

// The span views the static table, so it stays valid after the call and the caller owns nothing.
std::span<const TGridSegment> GridSegments(int gridType) {
  if (gridType < 1 || gridType > 9) return {};
  return Grids[gridType - 1];
}

// The table is in MHz but the result and `maxCalFrequency` are in Hz. Where one segment ends at
// the next one's start, as at 800 MHz in type 2, that frequency appears twice; both entries count
// as points and must not be merged.
bool BuildFrequencyGrid(int gridType, TDoubles& grid, double maxCalFrequency) {
  grid.clear();
  if (gridType < 1 || gridType > 9) return false;
  const std::span<const TSegment> segments = GridSegments(gridType);
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const TSegment& s = segments[i];
    const double stop = i + 1 == segments.size() ? maxCalFrequency : s.Stop * 1e6;
    AppendLinearSegment(grid, s.Count, s.Start * 1e6, stop);
  }
  return true;
}
