/*
 * Exercises the table of links that controllers open on the instrument and the one exclusive lock
 * those links share. Each test builds its own Vxi11Links, creates links on behalf of numbered
 * connections and then follows the lids through the later calls, so the order of the steps
 * matters. A lid comes back through the last argument of Create and stands for the link until
 * Destroy or the close of its connection.
 */
#include "bridge/vxi11/Vxi11Links.h"

#include <gtest/gtest.h>

namespace {

TEST(Vxi11Links, CreatesOnlyInst0UpToSixteenLinks) {
  Vxi11Links links;
  std::int32_t lid = 0;
  struct Case {
    const char* Device;
    Vxi11Error Expected;
  };
  const Case cases[] = {{"inst0", Vxi11Error::NoError}, {"INST0", Vxi11Error::NoError}, {"Inst0", Vxi11Error::NoError},
                        {"inst1", Vxi11Error::DeviceNotAccessible}, {"inst", Vxi11Error::DeviceNotAccessible},
                        {"", Vxi11Error::DeviceNotAccessible}, {"gpib0,5", Vxi11Error::DeviceNotAccessible}};
  // The three accepted spellings leave three links open on connection 1, so the loop below adds
  // thirteen more to reach sixteen.
  for (const Case& c : cases) EXPECT_EQ(links.Create(1, 0, c.Device, lid), c.Expected) << c.Device;
  while (links.Count() < Vxi11Links::MaxLinks) ASSERT_EQ(links.Create(2, 0, "inst0", lid), Vxi11Error::NoError);
  EXPECT_EQ(links.Create(2, 0, "inst0", lid), Vxi11Error::OutOfResources) << "a 17th link";
  // The refused Create must have left lid naming a live link, or this first Destroy would fail.
  EXPECT_EQ(links.Destroy(lid), Vxi11Error::NoError);
  EXPECT_EQ(links.Destroy(lid), Vxi11Error::InvalidLinkIdentifier);
  std::int32_t fresh = 0;
  EXPECT_EQ(links.Create(2, 0, "inst0", fresh), Vxi11Error::NoError);
  EXPECT_NE(fresh, lid) << "a destroyed lid is not handed out again at once";
}

TEST(Vxi11Links, OneExclusiveLockFreedByUnlockDestroyOrClose) {
  Vxi11Links links;
  std::int32_t a = 0, b = 0, c = 0;
  ASSERT_EQ(links.Create(1, 0, "inst0", a), Vxi11Error::NoError);
  ASSERT_EQ(links.Create(1, 0, "inst0", b), Vxi11Error::NoError);
  ASSERT_EQ(links.Create(2, 0, "inst0", c), Vxi11Error::NoError);
  EXPECT_EQ(links.Unlock(a), Vxi11Error::NoLockHeldByThisLink);
  EXPECT_EQ(links.Unlock(99), Vxi11Error::InvalidLinkIdentifier);
  EXPECT_TRUE(links.TryLock(a));
  EXPECT_TRUE(links.TryLock(a)) << "locking again holds it still";
  EXPECT_TRUE(links.MayAct(a));
  EXPECT_FALSE(links.MayAct(c));
  EXPECT_FALSE(links.TryLock(c));
  EXPECT_EQ(links.Unlock(c), Vxi11Error::NoLockHeldByThisLink);
  EXPECT_EQ(links.Unlock(a), Vxi11Error::NoError);
  EXPECT_TRUE(links.TryLock(c));
  EXPECT_EQ(links.Destroy(c), Vxi11Error::NoError);
  // Holder gives 0 when no link has the lock.
  EXPECT_EQ(links.Holder(), 0);
  EXPECT_TRUE(links.TryLock(b));
  // The connection's close takes both of its links and the lock one held.
  EXPECT_EQ(links.DropConnection(1), std::vector<std::int32_t>({a, b}));
  EXPECT_EQ(links.Holder(), 0);
  EXPECT_EQ(links.Count(), 0u);
}

}  // namespace
