/*
 * Turns EEPROM reads and writes into vendor requests on the port and builds CRC-checked blocks on
 * top of them. All transfers go through ReadEEPROM or WriteEEPROM, which test for a session at
 * each call, so a session lost midway makes the next piece of a block read fail. WriteEEPROM
 * reports nothing; a caller that needs proof must read back, as WriteEEPROMBlock does.
 */
#include "engine/link/Eeprom.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "core/Crc32.h"
#include "core/FastIni.h"
#include "core/IniFiles.h"
#include "engine/link/InstrumentConfig.h"
#include "engine/link/LittleEndian.h"
#include "platform/base/EventLoop.h"

namespace {
std::uint16_t ReadGuard(const TCustomIniFile& config, const char* key) {
  const int value = config.ReadInteger("Eeprom", key, 0);
  return value >= 0 && value <= 0xFFFF ? static_cast<std::uint16_t>(value) : 0;
}
}  // namespace

TEepromGuards ReadEepromGuards(const TCustomIniFile& config) {
  return {ReadGuard(config, "WriteEnableValue"), ReadGuard(config, "WriteEnableIndex")};
}

TEepromGuards LoadEepromGuards() { return ReadEepromGuards(*CurrentInstrumentConfig().MakeIni()); }

bool ProcessPendingEvents() {
  IEventLoop* loop = EventLoop.get();
  if (!loop) return true;
  return loop->pumpUntil([] { return false; }, 0) != TPumpResult::ShuttingDown && !loop->shuttingDown();
}

TEepromAccess::TEepromAccess(IVendorPort& port)
    : TEepromAccess(port, LoadEepromGuards(), ProcessPendingEvents) {}

TEepromAccess::TEepromAccess(IVendorPort& port, TEepromGuards guards,
                             std::function<bool()> processMessages)
    : Port(port), Guards(guards), ProcessMessages(std::move(processMessages)) {}

int TEepromAccess::ReadEEPROM(std::uint32_t address, std::span<std::uint8_t> buffer) {
  if (!Port.SessionActive()) return 0;
  const TVendorResult result = Port.VendorRequest(EepromReadRequest(address), buffer);
  if (!result.Accepted) return 0;
  // A negative count becomes 0 and one beyond the buffer is cut to its size, so callers can
  // compare the result with what they asked for.
  return std::clamp(result.Transferred, 0, static_cast<int>(buffer.size()));
}

void TEepromAccess::WriteEEPROM(std::uint32_t address, std::span<const std::uint8_t> data) {
  if (!Port.SessionActive()) return;
  // Sent before each write request, as the unlock serves only the next write; when it is refused,
  // no data goes out.
  if (!Port.VendorRequest(EepromWriteEnableRequest(Guards.Value, Guards.Index), {}).Accepted) return;
  // The port's data stage is one buffer for both directions.
  std::vector<std::uint8_t> out(data.begin(), data.end());
  Port.VendorRequest(EepromWriteRequest(address), out);
  if (CoversSerialNumber(address, data.size())) NoteIdentificationChange();
}

bool TEepromAccess::ReadEEPROMBlock(std::uint32_t& address, std::span<std::uint8_t> data) {
  if (data.empty()) return false;
  // A block of 2500 bytes is read as 1024, 1024 and 452; the CRC then lies at offset 2500 and
  // address ends 2504 further on. A short piece leaves address at that piece's start.
  for (std::size_t offset = 0; offset < data.size(); offset += MaxPiece) {
    const std::span<std::uint8_t> piece = data.subspan(offset, std::min(MaxPiece, data.size() - offset));
    if (ReadEEPROM(address, piece) < static_cast<int>(piece.size())) return false;
    address += static_cast<std::uint32_t>(piece.size());
    if (ProcessMessages && !ProcessMessages()) return false;
  }
  const std::uint32_t crc = Crc32Update(0, data.data(), data.size());
  std::array<std::uint8_t, 4> stored{};
  const int got = ReadEEPROM(address, stored);
  address += 4;
  return got == 4 && GetLE32(stored.data()) == crc;
}

bool TEepromAccess::WriteEEPROMBlock(std::uint32_t& address, std::span<const std::uint8_t> data) {
  if (data.empty()) return false;
  const std::uint32_t crc = Crc32Update(0, data.data(), data.size());
  // A separate cursor, so that address still marks the start of the block for the read-back.
  std::uint32_t at = address;
  for (std::size_t offset = 0; offset < data.size(); offset += MaxPiece) {
    const auto piece = data.subspan(offset, std::min(MaxPiece, data.size() - offset));
    WriteEEPROM(at, piece);
    at += static_cast<std::uint32_t>(piece.size());
  }
  std::array<std::uint8_t, 4> crcBytes{};
  PutLE32(crcBytes.data(), crc);
  WriteEEPROM(at, crcBytes);

  std::vector<std::uint8_t> readBack(data.size());
  // The CRC alone would not be enough: if the writes were refused, an older intact block of the
  // same length would pass it, so the bytes are compared too.
  return ReadEEPROMBlock(address, readBack) && std::equal(readBack.begin(), readBack.end(), data.begin());
}

namespace {
bool IsAsciiLetterOrDigit(std::uint8_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
}  // namespace

std::string TEepromAccess::SerialNumberFrom(std::span<const std::uint8_t, SerialNumberLength> bytes) {
  // One unfitting byte empties the whole text, so an area filled with 0xFF gives no serial number.
  if (!std::all_of(bytes.begin(), bytes.end(), IsAsciiLetterOrDigit)) return {};
  return std::string(bytes.begin(), bytes.end());
}

std::string TEepromAccess::GetSerialNumber() {
  std::array<std::uint8_t, SerialNumberLength> bytes{};
  if (ReadEEPROM(SerialNumberAddress, bytes) != SerialNumberLength) return {};
  return SerialNumberFrom(bytes);
}
