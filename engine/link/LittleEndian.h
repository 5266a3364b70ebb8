#pragma once
// Little-endian field access on byte buffers: the instrument's records are packed and
// little-endian, and reading them byte by byte keeps them right on any host.

#include <cstddef>
#include <cstdint>

inline void PutLE(std::uint8_t* p, std::uint64_t value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline std::uint64_t GetLE(const std::uint8_t* p, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) value |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  return value;
}

inline void PutLE16(std::uint8_t* p, std::uint16_t v) { PutLE(p, v, 2); }
inline void PutLE32(std::uint8_t* p, std::uint32_t v) { PutLE(p, v, 4); }
inline std::uint16_t GetLE16(const std::uint8_t* p) { return static_cast<std::uint16_t>(GetLE(p, 2)); }
inline std::uint32_t GetLE32(const std::uint8_t* p) { return static_cast<std::uint32_t>(GetLE(p, 4)); }
