#include "bridge/vxi11/Portmapper.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bridge/vxi11/Vxi11Messages.h"
#include "tests/support/FakePortmapper.h"

namespace {

TEST(Portmapper, RegistrationReplacesAStaleMappingAndDisableRemovesBoth) {
  TFakePortmapper pm;
  pm.Table[{Vxi11CoreProgram, 1}] = 999;  // left by a bridge that was killed
  std::string error;
  ASSERT_TRUE(RegisterVxi11(pm, 4000, 4001, error)) << error;
  EXPECT_EQ(pm.Table.at({395183, 1}), 4000);
  EXPECT_EQ(pm.Table.at({395184, 1}), 4001);
  EXPECT_EQ(pm.Log, std::vector<std::string>({"null", "ping 999", "unset 395183", "unset 395184", "set 395183 4000",
                                              "set 395184 4001"}));
  UnregisterVxi11(pm, 4000, 4001);
  EXPECT_TRUE(pm.Table.empty());
}

// Another server that answers at its mapping keeps it: the second one refuses to start
// and touches nothing; and at exit a bridge removes only what still names its own ports.
TEST(Portmapper, ARunningServersMappingStaysItsOwn) {
  TFakePortmapper pm;
  pm.Table[{Vxi11CoreProgram, 1}] = 5000;
  pm.Table[{Vxi11AbortProgram, 1}] = 5001;
  pm.Serving = {5000};
  std::string error;
  EXPECT_FALSE(RegisterVxi11(pm, 4000, 4001, error));
  EXPECT_EQ(error, "another instrument already serves VXI-11 on this machine");
  EXPECT_EQ(pm.Log, std::vector<std::string>({"null", "ping 5000"}));
  UnregisterVxi11(pm, 4000, 4001);
  EXPECT_EQ(pm.Table.size(), 2u);
  EXPECT_EQ(pm.Table.at({Vxi11CoreProgram, 1}), 5000);
  // Our own mapping, found again: registering twice is no conflict, and it goes at exit.
  TFakePortmapper own;
  own.Serving = {4000};
  ASSERT_TRUE(RegisterVxi11(own, 4000, 4001, error)) << error;
  ASSERT_TRUE(RegisterVxi11(own, 4000, 4001, error)) << error;
  own.Table[{Vxi11AbortProgram, 1}] = 6001;  // taken over by someone since
  UnregisterVxi11(own, 4000, 4001);
  EXPECT_EQ(own.Table.size(), 1u);
  EXPECT_EQ(own.Table.at({Vxi11AbortProgram, 1}), 6001);
}

TEST(Portmapper, NoPortmapperOrARefusalFailsWithItsReasonAndLeavesNothing) {
  TFakePortmapper absent;
  absent.Running = false;
  std::string error;
  EXPECT_FALSE(RegisterVxi11(absent, 4000, 4001, error));
  EXPECT_EQ(error, "no portmapper runs: start rpcbind");
  EXPECT_EQ(absent.Log, std::vector<std::string>({"null"}));

  TFakePortmapper refusing;
  refusing.Refuse = true;
  EXPECT_FALSE(RegisterVxi11(refusing, 4000, 4001, error));
  EXPECT_NE(error, "no portmapper runs: start rpcbind");
  EXPECT_TRUE(refusing.Table.empty());
}

// A bridge that ends while the portmapper stops: each call waits its second at most, and
// the first one left unanswered, or a removal not confirmed, ends its removals: nothing is
// asked after it, and what was not removed stays mapped (on the bridge's record, for its
// main program).
TEST(Portmapper, AtExitTheFirstCallLeftUnansweredEndsTheRemovals) {
  const struct {
    const char* Unanswered;
    std::vector<std::string> Asked;  // look-ups and removals, in order
    std::size_t Left;                // mappings left
  } cases[] = {
      {"lookup 395183", {"lookup 395183"}, 2},
      {"unset 395183", {"lookup 395183", "unset 395183"}, 2},
      {"lookup 395184", {"lookup 395183", "unset 395183", "lookup 395184"}, 1},
      {"unset 395184", {"lookup 395183", "unset 395183", "lookup 395184", "unset 395184"}, 1},
      {"", {"lookup 395183", "unset 395183", "lookup 395184", "unset 395184"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Unanswered);
    TFakePortmapper pm;
    pm.Table = {{{Vxi11CoreProgram, 1}, 4000}, {{Vxi11AbortProgram, 1}, 4001}};
    if (*c.Unanswered) pm.Unanswered = {c.Unanswered};
    std::vector<std::string> asked;
    pm.OnCall = [&](const std::string& call) { asked.push_back(call); };
    UnregisterVxi11(pm, 4000, 4001);
    EXPECT_EQ(asked, c.Asked);
    EXPECT_EQ(pm.Table.size(), c.Left);
  }
}

// A portmapper that runs but leaves a call unanswered (rpcbind stopped) is told as such,
// not as none running, at the first call and at a mapping; the mapping left unanswered may
// be made once it goes on, and stays on the bridge's record (the record's suite).
TEST(Portmapper, AnUnansweredCallIsToldAsSuchNotAsNoPortmapper) {
  const struct {
    const char* Unanswered;
    const char* Error;
  } cases[] = {
      {"null", "rpcbind did not answer within 1 s"},
      {"set 395183", "rpcbind did not answer within 1 s"},
      {"set 395184", "rpcbind did not answer within 1 s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Unanswered);
    TFakePortmapper pm;
    pm.Unanswered = {c.Unanswered};
    std::string error;
    EXPECT_FALSE(RegisterVxi11(pm, 4000, 4001, error));
    EXPECT_EQ(error, c.Error);
  }
}

}  // namespace
