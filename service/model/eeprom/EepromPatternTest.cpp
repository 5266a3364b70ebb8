/*
 * Checks an address range by writing a different value to each 32-bit word and comparing
 * everything afterwards. The two passes are separate on purpose: all writes finish before the
 * first read, so a write that also disturbed an earlier address shows up. Both passes build their
 * expected bytes with FillPatternChunk and ask for a stop before each chunk.
 */
#include "service/model/eeprom/EepromPatternTest.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/OperatorNotifier.h"

namespace {

constexpr std::uint32_t ChunkWords = 250;

// The expected bytes of the chunk starting at word `first`.
void FillPatternChunk(std::vector<std::uint8_t>& chunk, std::uint32_t first, std::uint32_t count) {
  chunk.resize(std::size_t{count} * 4);
  for (std::uint32_t i = 0; i < count; ++i) {
    // Counts from the start of the tested range, not from address 0. Word 251 holds 1004 (0x3EC),
    // stored as EC 03 00 00.
    const std::uint32_t value = (first + i) * 4;
    for (int b = 0; b < 4; ++b)
      chunk[i * 4 + static_cast<std::uint32_t>(b)] = static_cast<std::uint8_t>(value >> (8 * b));
  }
}

void ShowPatternStep(IEepromProgress* progress, int base, std::uint32_t done, std::uint32_t words) {
  if (!progress) return;
  // Each pass fills half the bar: 250 of 1000 words give 12 while writing and 62 while reading.
  // The caller's early return keeps words above zero.
  progress->SetPosition(base + static_cast<int>(std::uint64_t{done} * 50 / words));
  progress->Pump();
}

}  // namespace

bool EepromPatternTest(TEepromWriter& writer, std::uint32_t from, std::uint32_t to, IEepromProgress* progress,
                       const std::function<bool()>& stop) {
  // A reversed range gives 0 instead of wrapping around, and leftover bytes are ignored: 10 bytes
  // make 2 words.
  const std::uint32_t words = to > from ? (to - from) / 4 : 0;
  if (words == 0) return true;
  const auto stopped = [&stop] { return stop && stop(); };
  std::vector<std::uint8_t> expected;

  for (std::uint32_t k = 0; k < words; k += ChunkWords) {
    if (stopped()) return true;
    const std::uint32_t count = std::min(ChunkWords, words - k);
    FillPatternChunk(expected, k, count);
    // A refused write leaves the chunk as it was; the read-back finds it.
    writer.WriteRaw(from + 4 * k, expected);
    ShowPatternStep(progress, 0, k + count, words);
  }

  std::vector<std::uint8_t> actual;
  for (std::uint32_t k = 0; k < words; k += ChunkWords) {
    if (stopped()) return true;
    const std::uint32_t count = std::min(ChunkWords, words - k);
    FillPatternChunk(expected, k, count);
    // Clears the previous chunk's data and fits the buffer to a shorter last chunk.
    actual.assign(expected.size(), 0);
    const std::uint32_t address = from + 4 * k;
    if (writer.Read(address, actual) != static_cast<int>(actual.size()) || actual != expected) {
      char text[16];
      std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(address));
      ShowOperatorMessageBox("Test Fail", std::string("EEPROM error. Test failed at address: ") + text,
                             TMessageIcon::Error);
      return false;
    }
    ShowPatternStep(progress, 50, k + count, words);
  }
  return true;
}
