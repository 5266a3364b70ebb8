#include "bridge/vxi11/Portmapper.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bridge/vxi11/Vxi11Messages.h"

namespace {

// A portmapper's table in memory, with a log of what was asked of it.
class FakePortmapper : public IPortmapper {
 public:
  bool Running = true;
  bool Refuse = false;
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint16_t> Table;
  std::vector<std::string> Log;

  bool Answers() override {
    Log.push_back("null");
    return Running;
  }
  bool Set(std::uint32_t program, std::uint32_t version, std::uint16_t port) override {
    Log.push_back("set " + std::to_string(program) + " " + std::to_string(port));
    // rpcbind refuses to map a program version that is mapped already.
    if (Refuse || Table.count({program, version}) != 0) return false;
    Table[{program, version}] = port;
    return true;
  }
  void Unset(std::uint32_t program, std::uint32_t version) override {
    Log.push_back("unset " + std::to_string(program));
    Table.erase({program, version});
  }
};

TEST(Portmapper, RegistrationReplacesAStaleMappingAndDisableRemovesBoth) {
  FakePortmapper pm;
  pm.Table[{Vxi11CoreProgram, 1}] = 999;  // left by a bridge that was killed
  std::string error;
  ASSERT_TRUE(RegisterVxi11(pm, 4000, 4001, error)) << error;
  EXPECT_EQ(pm.Table.at({395183, 1}), 4000);
  EXPECT_EQ(pm.Table.at({395184, 1}), 4001);
  EXPECT_EQ(pm.Log, std::vector<std::string>({"null", "unset 395183", "unset 395184", "set 395183 4000",
                                              "set 395184 4001"}));
  UnregisterVxi11(pm);
  EXPECT_TRUE(pm.Table.empty());
}

TEST(Portmapper, NoPortmapperOrARefusalFailsWithItsReasonAndLeavesNothing) {
  FakePortmapper absent;
  absent.Running = false;
  std::string error;
  EXPECT_FALSE(RegisterVxi11(absent, 4000, 4001, error));
  EXPECT_EQ(error, "no portmapper runs: start rpcbind");
  EXPECT_EQ(absent.Log, std::vector<std::string>({"null"}));

  FakePortmapper refusing;
  refusing.Refuse = true;
  EXPECT_FALSE(RegisterVxi11(refusing, 4000, 4001, error));
  EXPECT_NE(error, "no portmapper runs: start rpcbind");
  EXPECT_TRUE(refusing.Table.empty());
}

}  // namespace
