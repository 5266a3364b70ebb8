#pragma once
// Access to the instrument's EEPROM through the controller's vendor requests: raw reads and
// writes, blocks guarded by a trailing CRC-32, and the serial number. The scanner, which
// owns the device session, hands its EEPROM operations to this class.

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "engine/link/Device.h"
#include "engine/link/VendorPort.h"

class TCustomIniFile;

// The two values the write-enable request carries to unlock the next EEPROM write.
struct TEepromGuards {
  std::uint16_t Value = 0;
  std::uint16_t Index = 0;
};

// The guards of section "Eeprom" of the instrument configuration ("WriteEnableValue" and
// "WriteEnableIndex", decimal or hexadecimal); a missing key or one outside 16 bits is 0.
TEepromGuards ReadEepromGuards(const TCustomIniFile& config);

// The guards of the current instrument configuration.
TEepromGuards LoadEepromGuards();

// Handles the pending events of the application's event loop once; false when the program
// is shutting down. Without an event loop there is nothing to handle.
bool ProcessPendingEvents();

class TEepromAccess : public ISerialNumberSource {
 public:
  // The configured guards; pending events go through the application's event loop.
  explicit TEepromAccess(IVendorPort& port);
  // `processMessages` handles the pending events once and returns false when the program is
  // shutting down.
  TEepromAccess(IVendorPort& port, TEepromGuards guards, std::function<bool()> processMessages);

  static constexpr std::uint32_t SerialNumberAddress = 0x27FC8;
  static constexpr int SerialNumberLength = 8;
  static constexpr std::size_t MaxPiece = 1024;  // bytes per request within a block

  // One read request for buffer.size() bytes; the bytes the driver reports (never more than
  // asked), 0 without a session or when the request fails.
  int ReadEEPROM(std::uint32_t address, std::span<std::uint8_t> buffer);

  // The write-enable request, then one write request; nothing without a session.
  void WriteEEPROM(std::uint32_t address, std::span<const std::uint8_t> data);

  // Reads data.size() bytes and the CRC that follows them, in pieces, handling pending
  // events between pieces. `address` advances past every piece read and past the CRC. False
  // for an empty block, a short piece, a shutdown, a short CRC or a CRC that differs.
  bool ReadEEPROMBlock(std::uint32_t& address, std::span<std::uint8_t> data);

  // Writes the data in pieces and its CRC after it, then reads the block back from
  // `address` (which thereby advances past the CRC); true when it reads back unchanged.
  bool WriteEEPROMBlock(std::uint32_t& address, std::span<const std::uint8_t> data);

  // The 8 characters at the serial number's address when all are ASCII letters or digits,
  // else empty. Read from the EEPROM at every call.
  std::string GetSerialNumber() override;
  // The serial number in the 8 bytes read at its address: they as text when all are ASCII
  // letters or digits, else empty.
  static std::string SerialNumberFrom(std::span<const std::uint8_t, SerialNumberLength> bytes);
  // Whether `size` bytes written from `address` reach the serial number.
  static bool CoversSerialNumber(std::uint32_t address, std::size_t size) {
    return address < SerialNumberAddress + SerialNumberLength && SerialNumberAddress < address + size;
  }

 private:
  IVendorPort& Port;
  TEepromGuards Guards;
  std::function<bool()> ProcessMessages;
};
