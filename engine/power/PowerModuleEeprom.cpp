// Reading the factory tables out of the instrument's EEPROM. Every block read lets other
// events run, among them a reconnect that starts a newer reading: after each read the
// reading checks that it is still the newest (and that the program is not shutting down)
// before it touches a field, and gives up otherwise.

#include <array>

#include "engine/link/ScannerLink.h"
#include "engine/power/PowerModule.h"
#include "platform/base/EventLoop.h"

using namespace EepromLayout;

namespace {
bool ReadWord(std::uint32_t address, std::uint16_t& word) {
  std::array<std::uint8_t, 2> bytes{};
  if (!ScannerLink || ScannerLink->ReadEEPROM(address, bytes) != 2) return false;
  word = static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
  return true;
}

bool ReadBlock(std::uint32_t& address, std::span<std::uint8_t> data) {
  return ScannerLink && ScannerLink->ReadEEPROMBlock(address, data);
}
}  // namespace

bool TPowerModule::Abandoned(unsigned generation) const {
  return generation != ReadGeneration || (EventLoop && EventLoop->shuttingDown());
}

bool TPowerModule::ReadCalibrationTables() {
  const unsigned generation = ++ReadGeneration;
  for (int p = 0; p < 2; ++p) PowerCalPresent[p] = SystemCalPresent[p] = ReceiverCalPresent[p] = 0;

  std::array<std::uint8_t, DirectorySize> directory{};
  std::uint32_t address = DirectoryAddress;
  const bool haveDirectory = ReadBlock(address, directory);
  if (Abandoned(generation)) return false;
  if (!haveDirectory) return true;

  std::uint16_t powerType = 0;
  const bool havePowerType = ReadWord(PowerBlockAddress, powerType);
  if (Abandoned(generation)) return false;
  if (havePowerType && powerType >= 1 && powerType <= 4 && !ReadPowerBlock(PowerBlockAddress, generation))
    return false;

  const std::uint32_t systemAddress = DecodeDirectory(directory).SystemAddress;
  std::uint16_t format = 0;
  const bool haveFormat = ReadWord(systemAddress, format);
  if (Abandoned(generation)) return false;
  if (haveFormat && format == 1) return ReadSystemBlock(systemAddress, generation);
  return true;
}

// False only when the reading was abandoned; a damaged block just ends this part.
bool TPowerModule::ReadPowerBlock(std::uint32_t address, unsigned generation) {
  for (int p = 0; p < 2; ++p) PowerCalPresent[p] = ReceiverCalPresent[p] = 0;

  TPowerHeaderBytes bytes{};
  const bool haveHeader = ReadBlock(address, bytes);
  if (Abandoned(generation)) return false;
  if (!haveHeader) return true;
  PowerHeader = bytes;
  const TPowerHeader header = DecodePowerHeader(bytes);
  HardwareType = header.HardwareType;
  MaxCalFrequency = header.MaxCalFrequencyMHz * 1e6;
  MaxCalPower = header.MaxCalPowerMilli * 0.001;
  StepCount = header.StepCount;
  GainStepCount = header.GainStepCount;
  DacOffset = header.DacOffset;
  PowerGridType = header.GridType;
  if (!BuildFrequencyGrid(PowerGridType, PowerGrid)) return true;
  // Counts beyond any model's attenuators come from a damaged header: nothing is sized
  // from them.
  if (StepCount > MaxStepCount || GainStepCount > StepCount) return true;

  std::vector<std::uint8_t> steps(2 * static_cast<std::size_t>(GainStepCount));
  const bool haveSteps = ReadBlock(address, steps);
  if (Abandoned(generation)) return false;
  if (!haveSteps) return true;
  const std::vector<std::uint16_t> words = DecodeWords(steps);
  GainSteps.assign(words.begin(), words.end());

  for (int p = 0; p < 2; ++p) {
    if (!header.Ports[p].Present) continue;
    std::uint32_t at = PowerPortAddress(p, GainStepCount, PowerPortStride(HardwareType, static_cast<int>(PowerGrid.size()), StepCount, GainStepCount));
    std::array<std::uint8_t, PortHeaderSize> codeBytes{};
    const bool haveCodes = ReadBlock(at, codeBytes);
    if (Abandoned(generation)) return false;
    if (!haveCodes) continue;
    const TPortCodes codes = DecodePortCodes(codeBytes);
    CodeA0[p] = codes.CodeA0;
    CodeB0[p] = codes.CodeB0;
    CodeA[p] = codes.CodeA;
    CodeB[p] = codes.CodeB;

    const std::size_t n = PowerGrid.size();
    const bool packed = IsPackedRowType(HardwareType);
    std::vector<std::uint8_t> rowBytes(2 * static_cast<std::size_t>(RowWordCount(HardwareType, static_cast<int>(n))));
    // Reads the next row block into `row` (sized to the grid). False ends the reading:
    // `rowFailed` tells a damaged block from an abandoned reading.
    enum class TRowKind { Level, Gain };
    bool rowFailed = false;
    auto readRow = [&](TDoubles& row, TRowKind kind) {
      row.assign(n, 0.0);
      const bool ok = ReadBlock(at, rowBytes);
      if (Abandoned(generation)) return false;
      if (!ok) {
        rowFailed = true;
        return false;
      }
      const std::vector<std::uint16_t> w = DecodeWords(rowBytes);
      if (packed) {
        UnpackRow(w, row);
      } else if (kind == TRowKind::Level) {
        DecodePlainLevelRow(w, MaxCalPower, row);
      } else {
        DecodePlainGainRow(w, row);
      }
      return true;
    };
    // The tables are sized before the rows are read, one row at a time: a row read may let
    // a newer reading in, which resizes them, so no reference is kept across a read.
    LevelTable[p].assign(static_cast<std::size_t>(StepCount), TDoubles(n));
    GainTableA[p].assign(static_cast<std::size_t>(GainStepCount), TDoubles(n));
    GainTableB[p].assign(static_cast<std::size_t>(GainStepCount), TDoubles(n));
    TDoubles row;
    auto readInto = [&](std::vector<TDoubles>& table, std::size_t i, TRowKind kind) {
      if (!readRow(row, kind)) return false;
      table[i] = row;
      return true;
    };
    for (int i = 0; i < StepCount; ++i)
      if (!readInto(LevelTable[p], static_cast<std::size_t>(i), TRowKind::Level)) return rowFailed;
    for (int i = 0; i < GainStepCount; ++i)
      if (!readInto(GainTableA[p], static_cast<std::size_t>(i), TRowKind::Gain)) return rowFailed;
    for (int i = 0; i < GainStepCount; ++i)
      if (!readInto(GainTableB[p], static_cast<std::size_t>(i), TRowKind::Gain)) return rowFailed;
    if (HardwareType >= 3) {
      if (!readRow(row, TRowKind::Gain)) return rowFailed;
      ReceiverTable[p] = row;
      ReceiverCalPresent[p] = 1;
    }
    if (HardwareType >= 4) {
      if (!readRow(row, TRowKind::Gain)) return rowFailed;
      ZeroCodeTable[p] = row;
    }
    PowerCalPresent[p] = 1;
  }
  return true;
}

bool TPowerModule::ReadSystemBlock(std::uint32_t address, unsigned generation) {
  SystemCalPresent[0] = SystemCalPresent[1] = 0;

  TSystemHeaderBytes bytes{};
  std::uint32_t at = address;
  const bool haveHeader = ReadBlock(at, bytes);
  if (Abandoned(generation)) return false;
  if (!haveHeader) return true;
  SystemHeader = bytes;
  const TSystemHeader header = DecodeSystemHeader(bytes);
  SystemGridType = header.GridType;
  if (!BuildFrequencyGrid(SystemGridType, SystemGrid)) return true;

  const int m = static_cast<int>(SystemGrid.size());
  std::vector<std::uint8_t> data(static_cast<std::size_t>(m) * SystemRecordSize);
  for (int p = 0; p < 2; ++p) {
    if (!header.Ports[p].Present) continue;
    std::uint32_t portAddress = SystemPortAddress(address, p, m);
    const bool ok = ReadBlock(portAddress, data);
    if (Abandoned(generation)) return false;
    if (!ok) continue;
    TSystemTerms terms;
    DecodeSystemData(data, terms);
    SysTracking[p] = std::move(terms.Tracking);
    SysDirectivity[p] = std::move(terms.Directivity);
    SysSourceMatch[p] = std::move(terms.SourceMatch);
    SysTransmission[p] = std::move(terms.Transmission);
    SystemCalPresent[p] = 1;
  }
  return true;
}
