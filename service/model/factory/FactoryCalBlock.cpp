/*
 * Builds the headers, stamps and packed lists of the factory calibrations and writes them block by
 * block through a TEepromWriter. Both write functions run in the same order: check the input and
 * the end address, take the snapshot, read the old header, merge the other port's stamp into the
 * new one, then write. A running address passes from block to block, each WriteBlock moving it on,
 * and the first block that fails ends the write. The power block's end address goes into the
 * directory, from which the port calibration later learns where its own block starts.
 */
#include "service/model/factory/FactoryCalBlock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

#include "core/DataFolders.h"
#include "engine/sweep/Scanner.h"
#include "platform/LocalClock.h"
#include "service/model/eeprom/EepromWriter.h"

using namespace EepromLayout;

namespace {

// Where one port's stamp lies in a header: flag, date, time and temperature offsets.
struct TFactoryStampOffsets {
  std::size_t Flag, Date, Time, Temperature;
};
// Valid for ports 0 and 1 only, so callers reduce the port first. Port 1 has its flag at 19 and
// its temperature at 66; in the system header below every offset is 10 lower.
constexpr TFactoryStampOffsets FactoryPowerStampAt(int port) {
  const auto q = static_cast<std::size_t>(port);
  return {18 + q, 20 + DateSize * q, 44 + TimeSize * q, 64 + 2 * q};
}
constexpr TFactoryStampOffsets FactorySystemStampAt(int port) {
  const auto q = static_cast<std::size_t>(port);
  return {8 + q, 10 + DateSize * q, 34 + TimeSize * q, 54 + 2 * q};
}
// The power header's fields before the stamps: type, grid, top, level, counts, offset.
constexpr std::size_t FactoryPowerFieldsSize = 18;

// Both spans must be headers of the same layout, as one set of offsets serves for reading and
// writing.
void CopyFactoryCalStamp(std::span<std::uint8_t> to, std::span<const std::uint8_t> from, TFactoryStampOffsets at) {
  to[at.Flag] = from[at.Flag];
  const auto copy = [&](std::size_t offset, std::size_t size) {
    for (std::size_t i = offset; i < offset + size; ++i) to[i] = from[i];
  };
  copy(at.Date, DateSize);
  copy(at.Time, TimeSize);
  copy(at.Temperature, 2);
}

bool FactoryCalValidCode(int code) { return code >= 0 && code <= std::numeric_limits<std::int16_t>::max(); }

bool WriteFactoryCalLists(TEepromWriter& writer, std::uint32_t& address, const std::vector<TDoubles>& lists) {
  for (const TDoubles& list : lists)
    if (!WritePackedList(writer, address, list)) return false;
  return true;
}

}  // namespace

std::uint32_t PowerAreaSize(int hardwareType, int points, int stepCount) {
  return PowerPortStride(hardwareType, points, stepCount, static_cast<int>(PowerTableSteps.size()));
}

bool PackableList(std::span<const double> values) {
  // minmax_element returns the end iterator for an empty list, which must not be dereferenced
  // below.
  if (values.empty()) return false;
  for (double v : values)
    if (!std::isfinite(v)) return false;
  const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
  // Rounding outward makes any fraction past a limit count as over it: a highest value of 327.675
  // becomes 32768 and the list is refused.
  return std::floor(*lo * 100) >= std::numeric_limits<std::int16_t>::min() &&
         std::ceil(*hi * 100) <= std::numeric_limits<std::int16_t>::max();
}

// K sets the number of points that every other list must match. P may hold 1 to MaxStepCount
// lists, while H and F need exactly one per entry of PowerTableSteps.
bool PowerListsWritable(const TPowerCalLists& lists, int hardwareType) {
  const std::size_t n = lists.K.size();
  const std::size_t tables = PowerTableSteps.size();
  if (n == 0 || lists.P.empty() || lists.P.size() > static_cast<std::size_t>(MaxStepCount)) return false;
  if (lists.H.size() != tables || lists.F.size() != tables) return false;
  auto fits = [n](const TDoubles& list) { return list.size() == n && PackableList(list); };
  auto allFit = [&fits](const std::vector<TDoubles>& group) { return std::all_of(group.begin(), group.end(), fits); };
  if (!allFit(lists.P) || !allFit(lists.H) || !allFit(lists.F) || !fits(lists.K)) return false;
  // The same condition decides in WritePowerBlockTo whether X is written, so the two must change
  // together.
  if (hardwareType >= 4 && !fits(lists.X)) return false;
  return FactoryCalValidCode(lists.Dac0) && FactoryCalValidCode(lists.Dac15);
}

TPortStamp CalibrationStamp(double temperature) {
  const TLocalDateTime now = WallClock().Now();
  char date[16], time[16];
  std::snprintf(date, sizeof date, "%04d/%02d/%02d", now.Year % 10000, now.Month % 100, now.Day % 100);
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", now.Hour % 100, now.Minute % 100, now.Second % 100);
  TPortStamp stamp;
  stamp.Present = 1;
  stamp.Date = date;
  stamp.Time = time;
  stamp.Temperature = SaturatingRound<std::int16_t>(temperature);
  return stamp;
}

// MergedSystemHeader compares this whole number, so two limits that round to the same MHz count as
// the same grid.
std::int32_t GridTopMHz(double frequency) { return SaturatingRound<std::int32_t>(frequency / 1e6); }

TPowerHeaderBytes MergedPowerHeader(const TPowerBlockSetup& setup, int stepCount, const TPortStamp& stamp,
                                    const std::optional<TPowerHeaderBytes>& old) {
  TPowerHeader header;
  header.HardwareType = static_cast<std::uint16_t>(setup.HardwareType);
  header.GridType = PowerGridType;
  header.MaxCalFrequencyMHz = GridTopMHz(setup.FreqLimit);
  header.MaxCalPowerMilli = SaturatingRound<std::int32_t>(setup.MaxCalLevel * 1000);
  header.StepCount = static_cast<std::uint16_t>(stepCount);
  header.GainStepCount = static_cast<std::uint16_t>(PowerTableSteps.size());
  header.DacOffset = static_cast<std::uint16_t>(setup.DacOffset);
  const int port = setup.Port == 1 ? 1 : 0;
  header.Ports[port] = stamp;
  TPowerHeaderBytes bytes = EncodePowerHeader(header);
  // The other port's tables were laid out for the old header's fields. If the step count changes,
  // for example, the port areas change size and those tables no longer lie where the new header
  // implies, so the stamp is not carried over.
  if (old && std::equal(bytes.begin(), bytes.begin() + FactoryPowerFieldsSize, old->begin()))
    CopyFactoryCalStamp(bytes, *old, FactoryPowerStampAt(1 - port));
  return bytes;
}

TSystemHeaderBytes MergedSystemHeader(std::int32_t topMHz, int port, const TPortStamp& stamp,
                                      const std::optional<TSystemHeaderBytes>& old) {
  TSystemHeader header;
  header.Format = 1;
  header.GridType = PortCalGridType;
  header.MaxCalFrequencyMHz = topMHz;
  port = port == 1 ? 1 : 0;
  header.Ports[port] = stamp;
  TSystemHeaderBytes bytes = EncodeSystemHeader(header);
  if (old) {
    const TSystemHeader before = DecodeSystemHeader(*old);
    // An erased header has Format 0 and fails here, so the first write after an erase does not
    // bring back the other port's stamp.
    if (before.Format == 1 && before.GridType == PortCalGridType && before.MaxCalFrequencyMHz == topMHz)
      CopyFactoryCalStamp(bytes, *old, FactorySystemStampAt(1 - port));
  }
  return bytes;
}

// Works on a copy, so the caller keeps the complete header for the final write. Only the flag
// changes; date, time and temperature stay.
TPowerHeaderBytes WithPortCleared(TPowerHeaderBytes header, int port) {
  header[FactoryPowerStampAt(port == 1 ? 1 : 0).Flag] = 0;
  return header;
}

std::optional<TPowerHeaderBytes> ReadPowerHeader(TScanner& scanner) {
  TPowerHeaderBytes bytes{};
  std::uint32_t address = PowerBlockAddress;
  if (!scanner.ReadEEPROMBlock(address, bytes)) return std::nullopt;
  return bytes;
}

std::optional<TSystemHeaderBytes> ReadSystemHeader(TScanner& scanner, std::uint32_t address) {
  TSystemHeaderBytes bytes{};
  if (!scanner.ReadEEPROMBlock(address, bytes)) return std::nullopt;
  return bytes;
}

std::optional<std::uint32_t> ReadSystemAddress(TScanner& scanner) {
  std::array<std::uint8_t, DirectorySize> bytes{};
  std::uint32_t address = DirectoryAddress;
  if (!scanner.ReadEEPROMBlock(address, bytes)) return std::nullopt;
  return DecodeDirectory(bytes).SystemAddress;
}

// The values should have passed PackableList. The address ends up behind the block's CRC, so
// successive calls lay lists back to back.
bool WritePackedList(TEepromWriter& writer, std::uint32_t& address, std::span<const double> values) {
  const TBytes bytes = EncodeWords(PackRow(values));
  return writer.WriteBlock(address, bytes);
}

TBlockWrite WritePowerBlockTo(TEepromWriter& writer, const TPowerBlockSetup& setup, const TPowerCalLists& lists,
                              const TPortStamp& stamp) {
  if (!PowerListsWritable(lists, setup.HardwareType)) return TBlockWrite::Refused;
  const int port = setup.Port == 1 ? 1 : 0;
  const int points = static_cast<int>(lists.K.size());
  const int stepCount = static_cast<int>(lists.P.size());
  const int tables = static_cast<int>(PowerTableSteps.size());
  const std::uint32_t size = PowerAreaSize(setup.HardwareType, points, stepCount);
  // Ports are 0 and 1, so the address of a port 2 is the first byte after both areas. The port
  // calibration block starts there.
  const std::uint32_t systemAddress = PowerPortAddress(2, tables, size);
  if (systemAddress > EepromMap::AreaSize) return TBlockWrite::Refused;
  if (!writer.BeginAreaWrite()) return TBlockWrite::Refused;

  // The old header has to be read before the interim one overwrites it, or the other port's stamp
  // could not be merged.
  const TPowerHeaderBytes header = MergedPowerHeader(setup, stepCount, stamp, ReadPowerHeader(writer.Scanner()));
  const TPowerHeaderBytes interim = WithPortCleared(header, port);
  std::uint32_t address = PowerBlockAddress;
  if (!writer.WriteBlock(address, interim)) return TBlockWrite::Failed;

  address = PowerPortAddress(port, tables, size);
  // Halves are whole-number divisions: a Dac0 of 1001 is stored as 500 and 1001.
  const TPortCodes codes{static_cast<std::uint16_t>(lists.Dac0 / 2), static_cast<std::uint16_t>(lists.Dac0),
                         static_cast<std::uint16_t>(lists.Dac15 / 2), static_cast<std::uint16_t>(lists.Dac15)};
  if (!writer.WriteBlock(address, EncodePortCodes(codes))) return TBlockWrite::Failed;
  // The address runs on from the port codes, so this order fixes where each list lies.
  if (!WriteFactoryCalLists(writer, address, lists.P) || !WriteFactoryCalLists(writer, address, lists.H) ||
      !WriteFactoryCalLists(writer, address, lists.F) || !WritePackedList(writer, address, lists.K))
    return TBlockWrite::Failed;
  if (setup.HardwareType >= 4 && !WritePackedList(writer, address, lists.X)) return TBlockWrite::Failed;

  address = GainStepsAddress;
  if (!writer.WriteBlock(address, EncodeWords(PowerTableSteps))) return TBlockWrite::Failed;
  address = DirectoryAddress;
  if (!writer.WriteBlock(address, EncodeDirectory({DirectoryMarker, systemAddress}))) return TBlockWrite::Failed;
  // A failure after the interim header returns before this point and leaves the port's flag at 0.
  address = PowerBlockAddress;
  if (!writer.WriteBlock(address, header)) return TBlockWrite::Failed;
  return TBlockWrite::Written;
}

TBlockWrite WritePortCalTo(TEepromWriter& writer, std::uint32_t systemAddress, std::int32_t topMHz, int port,
                           const TPortCalTerms& terms, const TPortStamp& stamp) {
  const std::size_t n = terms.Term1.size();
  if (n == 0 || terms.Term2.size() != n || terms.Term3.size() != n || terms.Transmission.size() != n)
    return TBlockWrite::Refused;
  port = port == 1 ? 1 : 0;
  // Room is counted for both ports even though one is written. The sum is 64-bit because the
  // address comes from the EEPROM, and a value near the 32-bit limit would wrap to a small,
  // acceptable-looking end.
  const std::uint64_t end = std::uint64_t{systemAddress} + SystemHeaderSize + CrcSize +
                            2 * (std::uint64_t{n} * SystemRecordSize + CrcSize);
  if (end > EepromMap::AreaSize) return TBlockWrite::Failed;
  if (!writer.BeginAreaWrite()) return TBlockWrite::Refused;

  const TSystemHeaderBytes header =
      MergedSystemHeader(topMHz, port, stamp, ReadSystemHeader(writer.Scanner(), systemAddress));
  const TSystemTerms data{terms.Term1, terms.Term2, terms.Term3, terms.Transmission};
  // The port's place depends on the number of points, so both ports must be written with the same
  // grid.
  std::uint32_t address = SystemPortAddress(systemAddress, port, static_cast<int>(n));
  if (!writer.WriteBlock(address, EncodeSystemData(data))) return TBlockWrite::Failed;
  address = systemAddress;
  if (!writer.WriteBlock(address, header)) return TBlockWrite::Failed;
  return TBlockWrite::Written;
}

// Only a header is built; the error terms behind it are not touched by the erase.
TSystemHeaderBytes ErasedSystemHeader() {
  TSystemHeader header;
  header.Format = 0;
  header.GridType = 0;
  header.MaxCalFrequencyMHz = 0;
  return EncodeSystemHeader(header);
}

void DeleteOutdatedBackup(TScanner& scanner) {
  const std::string serial = scanner.GetSerialNumber();
  // Without a serial the name would be just ".bin".
  if (serial.empty()) return;
  std::error_code ec;
  // With the error code overload a missing file or a failed removal is ignored instead of
  // throwing.
  std::filesystem::remove(GetBackupFolder(false) + serial + ".bin", ec);
}
