#pragma once
// The EEPROM pattern test: every 32-bit word written with its own offset, then read back.
// It erases the factory calibration: callers take the snapshot first (the writer refuses
// the area without one) and put the identity record back afterwards.

#include <cstdint>
#include <functional>

#include "service/model/eeprom/EepromWriter.h"

// The test of addresses from .. to - 1 (a multiple of 4 bytes): word k at from + 4k holds
// 4k, little-endian, written in chunks of 250 words (the last one shorter), then every
// chunk read back and compared. The position goes 0..50 over the writes and 50..100 over
// the reads, with a pump after each chunk. At the first chunk that differs (or comes back
// short) the box "EEPROM error. Test failed at address: " with the chunk's start as
// "%08x" (title "Test Fail") and false. Both phases end early, with true, once `stop`
// answers true (the dialog is closing).
bool EepromPatternTest(TEepromWriter& writer, std::uint32_t from, std::uint32_t to, IEepromProgress* progress,
                       const std::function<bool()>& stop);
