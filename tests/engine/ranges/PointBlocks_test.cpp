#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/ranges/PointBlocks.h"

namespace {

// What the room handed out must keep: every piece aligned, no two overlapping, and what
// was written into a piece still there after the unused rest of a reservation went back,
// also on the page the last piece ends in. Reservations below and above the size from
// which pages are made present at once, pieces that end on a page's edge or just over it.
TEST(PointBlocks, PiecesKeepWhatIsWrittenAcrossTrimAndGrowth) {
  struct TCase {
    const char* Name;
    std::size_t Reserved;  // pieces announced
    std::size_t Size;
    std::size_t Alignment;
    std::size_t Taken;  // before the trim
    std::size_t After;  // taken after the trim
  };
  constexpr std::size_t Large = TPointBlocks::PrefaultBlockBytes;
  const TCase cases[] = {
      {"small, all used", 100, 72, 8, 100, 0},
      {"small, none announced", 0, 72, 8, 1000, 0},
      {"large, all used", Large / 72 + 1000, 72, 8, Large / 72 + 1000, 10},
      {"large, a few used", Large / 72 + 1000, 72, 8, 3, 600},
      {"large, none used", Large / 72 + 1000, 72, 8, 0, 5},
      {"large, ends on a page edge", Large / 64 + 512, 64, 16, 4096 / 64 * 7, 300},
      {"large, one over a page edge", Large / 64 + 512, 64, 16, 4096 / 64 * 7 + 1, 300},
      {"large points", 12000, 648, 8, 11999, 3},
      {"more than announced", Large / 104 + 1, 104, 8, Large / 104 + 700, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TPointBlocks blocks;
    blocks.Reserve(c.Reserved, c.Size, c.Alignment);
    std::vector<unsigned char*> pieces;
    const auto take = [&](std::size_t count) {
      for (std::size_t i = 0; i < count; ++i) {
        auto* p = static_cast<unsigned char*>(blocks.Take(c.Size, c.Alignment));
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(p) % c.Alignment, 0u);
        std::memset(p, static_cast<int>(pieces.size() % 251 + 1), c.Size);
        pieces.push_back(p);
      }
    };
    take(c.Taken);
    blocks.TrimLast();
    take(c.After);
    blocks.TrimLast();
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      const auto expected = static_cast<unsigned char>(i % 251 + 1);
      for (std::size_t b = 0; b < c.Size; ++b)
        if (pieces[i][b] != expected) FAIL() << "piece " << i << " byte " << b << " lost";
    }
    EXPECT_EQ(blocks.PrefaultedBlockCount(), c.Reserved * c.Size >= Large ? 1u : 0u);
    blocks.Release();
    EXPECT_EQ(blocks.BlockCount(), 0u);
  }
}

}  // namespace
