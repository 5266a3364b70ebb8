#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/bridge/GoldenTable.h"
#include "tests/bridge/LinkFixture.h"

TEST(MemoryHandlers, GoldenTable) {
  RunGoldenTable(ReadGoldenTable(std::string(KVEZO_BRIDGE_TESTS_DIR) + "/MemoryHandlers.golden"));
}

// The main program's note beside a save that succeeded (the columns of a Touchstone file
// that hold zeros, not measurements) is for automation clients: the bus gets neither a
// reply nor an entry in the error queue; the file's titles say it.
TEST(MemoryHandlers, ANoteBesideASaveReachesNoQueue) {
  LinkFixture f;
  f.Server.Notes["MMEMory.STORe.SNP.DATA"] = "Not measured, written as zeros: S12, S22";
  f.Send("MMEM:STOR:SNP 'd.s2p'");
  EXPECT_EQ(f.Server.Log, std::vector<std::string>{"MMEMory.STORe.SNP.DATA put BSTR d.s2p"});
  EXPECT_FALSE(f.Bus.ResponseUnread());
  EXPECT_TRUE(f.Errors().empty());
}
