/*
 * Checks Crc32Update against known check values, with each text hashed whole, split in two and
 * byte by byte. The result of one call is the first argument of the next, starting from 0, so a
 * chain needs no finishing step.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/Crc32.h"

namespace {

TEST(Crc32, CheckValuesWholeOrInPieces) {
  struct Row {
    std::string text;
    std::uint32_t crc;
  } rows[] = {
      {"123456789", 0xCBF43926u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
      {"a", 0xE8B7BE43u},
      {std::string(1, '\0'), 0xD202EF8Du},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Crc32Update(0, row.text.data(), row.text.size()), row.crc) << row.text;
    // Every split into two pieces, and one byte at a time.
    for (std::size_t cut = 0; cut <= row.text.size(); ++cut) {
      // At cut 0 and at the full length one piece is empty and must leave the value unchanged.
      const std::uint32_t first = Crc32Update(0, row.text.data(), cut);
      EXPECT_EQ(Crc32Update(first, row.text.data() + cut, row.text.size() - cut), row.crc)
          << row.text << " cut at " << cut;
    }
    std::uint32_t crc = 0;
    for (char c : row.text) crc = Crc32Update(crc, &c, 1);
    EXPECT_EQ(crc, row.crc) << row.text;
  }
}

TEST(Crc32, EmptyBlockKeepsTheCrcAndNullGivesZero) {
  const char byte = 'x';
  for (std::uint32_t crc : {0u, 0xCBF43926u, 0xFFFFFFFFu}) {
    EXPECT_EQ(Crc32Update(crc, &byte, 0), crc);
    // With null the running value is dropped, whatever the length.
    EXPECT_EQ(Crc32Update(crc, nullptr, 0), 0u);
    EXPECT_EQ(Crc32Update(crc, nullptr, 9), 0u);
  }
}

}  // namespace
