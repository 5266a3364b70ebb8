#pragma once
// The 16-byte identity record the instrument's USB controller boots from: a C0 record
// (cold ids, little-endian, and the configuration byte) followed by the 8-character serial.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "platform/UsbTransport.h"

inline std::array<std::uint8_t, 16> MakeIdentityRecord(const TUsbDeviceIds& cold, const std::string& serial) {
  std::array<std::uint8_t, 16> record{};
  record[0] = 0xC0;
  const std::uint16_t words[3] = {cold.VendorId, cold.ProductId, cold.DeviceRelease};
  for (int i = 0; i < 3; ++i) {
    record[1 + 2 * i] = static_cast<std::uint8_t>(words[i] & 0xFF);
    record[2 + 2 * i] = static_cast<std::uint8_t>(words[i] >> 8);
  }
  record[7] = 0x01;
  // Short serials are padded with spaces, long ones cut to the eight characters stored.
  for (std::size_t i = 0; i < 8; ++i) record[8 + i] = i < serial.size() ? static_cast<std::uint8_t>(serial[i]) : ' ';
  return record;
}
