#pragma once
// The CRC-32 of IEEE 802.3 and zlib, used to guard the blocks of the instrument's memory.

#include <cstddef>
#include <cstdint>

// Continues a CRC over `len` more bytes: `crc` is the result of the previous call, 0 to
// start, so a block may be fed in pieces. A null `data` gives 0; an empty block returns
// `crc` unchanged.
std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::size_t len);
