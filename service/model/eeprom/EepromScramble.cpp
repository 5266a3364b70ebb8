/*
 * Derives a keystream from a serial number and xors it over a buffer in place. Each call restarts
 * the stream, so an area must be passed whole, from its first byte.
 */
#include "service/model/eeprom/EepromScramble.h"

std::uint32_t BackupKeySeed(const std::string& serial) {
  std::uint32_t state = 0;
  for (const char c : serial) state = state * 10u + (static_cast<std::uint32_t>(static_cast<unsigned char>(c)) - '0');
  return state;
}

void ScrambleBackup(std::span<std::uint8_t> bytes, const std::string& serial) {
  std::uint32_t state = BackupKeySeed(serial);
  for (std::uint8_t& b : bytes) {
    state = state * BackupKeyMultiplier + (state >> 16) + BackupKeyAddend;
    b = static_cast<std::uint8_t>(b ^ (state & 0xFF));
  }
}
