// The clock of the window system's key stamps set against the program's, and the wait
// after a cancel.

#include <gtest/gtest.h>

#include <cstdint>

#include "controls/model/HoldAfterCancel.h"

namespace {

// The window system's clock set against the program's by the quickest event seen: a key
// read late is placed when it was pressed, one read at once when it is read; stamps wrap
// at 32 bits.
TEST(HoldAfterCancelClocks, AKeyIsPlacedByItsStampAgainstTheQuickestKeySeen) {
  const struct {
    const char* Name;
    std::uint64_t Origin;  // the window system's clock at the program's 0
  } clocks[] = {{"ahead", 5'000'000}, {"behind, beyond 32 bits", (1ULL << 40) - 7}, {"about to wrap", 0xFFFFFF00}};
  for (const auto& c : clocks) {
    SCOPED_TRACE(c.Name);
    THoldAfterCancel hold;
    const auto stamp = [&](std::int64_t ms) { return static_cast<std::uint32_t>(c.Origin + static_cast<std::uint64_t>(ms)); };
    // The first key, read 30 ms late, is the measure until a quicker one comes.
    EXPECT_EQ(hold.PressedAt(stamp(1000), 1030), 1030);
    EXPECT_EQ(hold.PressedAt(stamp(2000), 2010), 2010);
    EXPECT_EQ(hold.PressedAt(stamp(3000), 3500), 3010);
    EXPECT_EQ(hold.PressedAt(stamp(4100), 4100), 4100);
    EXPECT_EQ(hold.PressedAt(stamp(5000), 9000), 5000);
    EXPECT_EQ(hold.PressedAt(0, 9100), 9100);
    hold.Cancelled(10000);
    EXPECT_TRUE(hold.Holds(hold.PressedAt(stamp(11000), 60000)));
    EXPECT_FALSE(hold.Holds(hold.PressedAt(stamp(11001), 11001)));
    hold.End();
    EXPECT_FALSE(hold.Holds(10001));
  }
}

}  // namespace
