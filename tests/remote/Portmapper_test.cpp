// The client of the system's portmapper against one that takes every connection and never
// answers, as rpcbind does while it is stopped (SIGSTOP): the kernel completes each
// connection, and no reply comes. Every call comes back unanswered, having given up its
// connection, and asks where it should: look-ups and the NULL call on the portmapper's
// port, mappings made and removed in our name on its local socket (where it learns our
// uid), on the port only when there is no local socket. Its bound in time is the
// benchmark's (bench/Portmapper_bench.cpp).

#include "remote/Portmapper.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "tests/support/SilentListener.h"
#include "tests/support/TempDir.h"

// Named: the suites of this folder are built as one unit.
namespace portmapper_test {

TEST(SystemPortmapper, EveryCallToAPortmapperThatDoesNotAnswerComesBackUnanswered) {
  const struct {
    const char* Call;
    bool LocalSocket;  // the portmapper has one
    bool OnLocal;      // the call goes there
    std::function<bool(IPortmapper&)> Answered;
  } cases[] = {
      {"NULL", true, false, [](IPortmapper& pm) { return pm.Answers(); }},
      {"look-up", true, false, [](IPortmapper& pm) { return pm.Lookup(395183, 1).has_value(); }},
      {"mapping", true, true, [](IPortmapper& pm) { return pm.Set(395183, 1, 4000); }},
      {"removal", true, true, [](IPortmapper& pm) { return pm.Unset(395183, 1); }},
      {"mapping without a local socket", false, false, [](IPortmapper& pm) { return pm.Set(395183, 1, 4000); }},
      {"removal without a local socket", false, false, [](IPortmapper& pm) { return pm.Unset(395183, 1); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Call);
    TTempDir dir;
    TSilentListener port;
    ASSERT_TRUE(port.Ok);
    const std::string path = dir.Path("rpcbind.sock");
    std::unique_ptr<TSilentListener> local;
    if (c.LocalSocket) {
      local = std::make_unique<TSilentListener>(path);
      ASSERT_TRUE(local->Ok);
    }
    const std::unique_ptr<IPortmapper> pm = MakeSystemPortmapper({path, port.Port});
    EXPECT_FALSE(c.Answered(*pm));
    int gaveUp = 0, came = 0;
    port.Look(gaveUp, came);
    EXPECT_EQ(came, c.OnLocal ? 0 : 1) << "on the port";
    EXPECT_EQ(gaveUp, came) << "its request sent, it closed the connection";
    if (local) {
      local->Look(gaveUp, came);
      EXPECT_EQ(came, c.OnLocal ? 1 : 0) << "on the local socket";
      EXPECT_EQ(gaveUp, came) << "its request sent, it closed the connection";
    }
  }
}

}  // namespace portmapper_test
