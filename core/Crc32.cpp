/*
 * Runs a byte-wise CRC driven by a lookup table whose 256 entries are fixed at compile time.
 */
#include "core/Crc32.h"

#include <array>

namespace {

// Reflected polynomial 0x04C11DB7. Built at compile time, so there is no first-use race.
constexpr std::array<std::uint32_t, 256> MakeTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    table[i] = c;
  }
  return table;
}

constexpr std::array<std::uint32_t, 256> Table = MakeTable();

}  // namespace

std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::size_t len) {
  if (data == nullptr) return 0;
  const auto* p = static_cast<const unsigned char*>(data);
  // Undoes the closing inversion of the previous call, so pieces chain; a starting crc of 0
  // becomes the register 0xFFFFFFFF.
  std::uint32_t c = ~crc;
  for (std::size_t i = 0; i < len; ++i) c = Table[(c ^ p[i]) & 0xFFu] ^ (c >> 8);
  return ~c;
}
