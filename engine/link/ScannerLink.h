#pragma once
// What the modules built over the device session see of the sweep scheduler: the
// connection hook, the instrument's temperature and its EEPROM. The scheduler implements
// it and puts itself into the ScannerLink slot.

#include <cstdint>
#include <functional>
#include <span>

#include "core/AppContext.h"
#include "core/FObject.h"
#include "engine/link/Device.h"

class TScannerLink : public ISerialNumberSource {
 public:
  // Fired with the scheduler as sender when the session came up, before the ranges'
  // hardware words are rebuilt.
  std::function<void(TObject* Sender)> OnConnect;
  // °C, from the last status reply.
  double Temperature = 0;

  // One raw read; the bytes read, 0 without a session.
  virtual int ReadEEPROM(std::uint32_t address, std::span<std::uint8_t> buffer) = 0;
  // A block and its CRC; `address` advances past both. Lets pending events run between
  // pieces, so callers re-check their state after it.
  virtual bool ReadEEPROMBlock(std::uint32_t& address, std::span<std::uint8_t> data) = 0;
};

inline constexpr TModuleRef<TScannerLink> ScannerLink{};
