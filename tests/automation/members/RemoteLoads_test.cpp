// The six loads by a client's name (limit, ripple limit, segment table, kit, loss table,
// fixture file) over the headless model on a temporary data root: a name with no file
// behind it, the empty name and a folder are the file-name error; a file there but not of
// its kind the execution error with the reason; and each leaves every table and kit as it
// was. Beside them what must keep taking a missing file: the factory restore of the kits
// without a factory file and a state whose fixture file is gone. And the channel
// registers: a name that is no register, and an empty register.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "automation/ModelAccess.h"
#include "calibration/CalData.h"
#include "calibration/CalKit.h"
#include "calibration/CalKitsDM.h"
#include "calibration/LossCompen.h"
#include "core/DataFolders.h"
#include "core/FileIO.h"
#include "engine/ranges/ScanRange.h"
#include "tests/automation/PathCalls.h"
#include "tests/support/HeadlessModel.h"
#include "tests/support/TempDir.h"
#include "traces/Channel.h"
#include "traces/ChannelStore.h"
#include "traces/LimitLine.h"
#include "traces/RippleLimit.h"
#include "traces/Trace.h"

namespace kvezo_remote_loads_test {

namespace fs = std::filesystem;

constexpr const char* TwoPoints =
    "# GHz S RI R 50\r\n"
    "1 0.1 0 0.9 0 0.9 0 0.1 0\r\n"
    "2 0.2 0 0.8 0 0.8 0 0.2 0\r\n";

// The code of a failed call and its message, or "ok".
std::string Outcome(const std::string& text) {
  const TAutomationReply reply = Call(text);
  if (reply.Ok()) return "ok";
  return std::to_string(static_cast<int>(reply.Status & 0xFFFFu) - 0x200) + " " + reply.Message;
}

class RemoteLoads : public ::testing::Test {
 protected:
  RemoteLoads() {
    Root = GetDataRoot();
    if (Root.back() != '/') Root += '/';
    fs::create_directories(Root + "folder.lim");
    fs::create_directories(Root + "FixtureSim");
    SaveFileBytes(Root + "FixtureSim/fixture.s2p", TwoPoints);
  }

  TNode Active() const {
    TNode node;
    node.Capture(Program.Model->ActiveViewIndex);
    return node;
  }
  TTrace& Trace() const { return NodeActiveTrace(Active()); }
  TScanRange& Range() const { return NodeRange(Active()); }
  TCalData& CalData() const { return CalDataOf(*NodeChannel(Active()).CalData); }
  TCalKit& Kit() const { return *GetCalKitStore()->GetKit(0); }

  // Every table and kit a load can replace, and the fixture port's network, switch and name.
  std::string Tables() const {
    const TScanRange& range = Range();
    return "limit " + std::to_string(Trace().LimitLine->Count()) + ", ripple " +
           std::to_string(Trace().RippleLimit->Count()) + ", segments " + std::to_string(range.GetSegmentCount()) +
           ", kit " + Kit().Label + "/" + std::to_string(Kit().GetStdCount()) + ", loss " +
           std::to_string(CalData().LossCompen[0]->Count()) + ", fixture " +
           std::to_string(range.DeembNetwork[0].Frequencies.size()) + "/" + std::to_string(range.DeembEnabled[0]) +
           "/" + range.DeembFile[0];
  }

  // Tables none of which is the default: what a load read as empty would wipe.
  void FillTables() {
    Trace().LimitLine->InsertSegment(0);
    Trace().LimitLine->InsertSegment(0);
    Trace().RippleLimit->InsertBand(0);
    Range().InsertSegment(0);
    Range().InsertSegment(0);
    CalData().LossCompen[0]->InsertPoint(0);
    CalData().LossCompen[0]->InsertPoint(0);
    ASSERT_EQ(Ask("CALCulate(1).FSIMulator.SENDed.DEEMbed.PORT(1).USER.FILename = \"fixture\""), "ok");
    ASSERT_EQ(Ask("CALCulate(1).FSIMulator.SENDed.DEEMbed.PORT(1).STATe = 1"), "ok");
  }

  THeadlessModel Program{false};
  std::string Root;
};

const struct {
  const char* Put;  // the load, its name following
  const char* Section;
  bool Table;  // its saver writes an empty or default table as an empty file
} Loads[] = {
    {"MMEMory.LOAD.LIMit = ", "Limit Line Data", true},
    {"MMEMory.LOAD.RLIMit = ", "Ripple Limit Data", true},
    {"MMEMory.LOAD.SEGMent = ", "Segment Sweep Data", true},
    {"MMEMory.LOAD.CKIT(1) = ", "CalKit", false},
    {"MMEMory.LOAD.PLOSs(1) = ", "Loss Compenation", true},
    {"CALCulate(1).FSIMulator.SENDed.DEEMbed.PORT(1).USER.FILename = ", nullptr, false},
};

std::string LoadCall(const char* put, const std::string& name) { return put + Quoted(name); }

TEST_F(RemoteLoads, NoFileTheEmptyNameAndAFolderAreRefusedAndChangeNothing) {
  FillTables();
  const std::string before = Tables();
  ASSERT_EQ(before.find("limit 0"), std::string::npos) << before;
  for (const auto& load : Loads) {
    for (const char* name : {"nosuch.xyz", "", "folder.lim"}) {
      SCOPED_TRACE(LoadCall(load.Put, name));
      const std::string outcome = Outcome(LoadCall(load.Put, name));
      EXPECT_EQ(outcome.rfind("256 File name not found: \"", 0), 0u) << outcome;
      EXPECT_EQ(Tables(), before);
    }
  }
  EXPECT_EQ(Outcome(LoadCall(Loads[0].Put, "nosuch.xyz")), "256 File name not found: \"" + Root + "nosuch.xyz\"");
  EXPECT_TRUE(Program.Notifier.Messages.empty());
  EXPECT_TRUE(Program.Notifier.Boxes.empty());
}

// A file of another kind is no empty table: each table file holds the section its kind
// writes, and a file without it is refused with the reason. A file of the right kind
// still loads.
TEST_F(RemoteLoads, AFileWithoutTheSectionOfItsKindIsRefusedWithTheReason) {
  FillTables();
  const std::string before = Tables();
  SaveFileBytes(Root + "other.txt", "[Something Else]\r\nCount=0\r\n");
  SaveFileBytes(Root + "empty.txt", "");
  for (const auto& load : Loads) {
    for (const std::string name : {"other.txt", "empty.txt"}) {
      if (load.Table && name == "empty.txt") continue;  // the empty table: below
      SCOPED_TRACE(LoadCall(load.Put, "/" + name));
      const std::string outcome = Outcome(LoadCall(load.Put, "/" + name));
      if (load.Section) {
        EXPECT_EQ(outcome, "200 Execution error: Cannot read file \"" + Root + name + "\": it holds no section [" +
                               load.Section + "]");
      } else {
        EXPECT_EQ(outcome.rfind("200 Execution error: The fixture file was not loaded", 0), 0u) << outcome;
      }
      EXPECT_EQ(Tables(), before);
    }
  }

  ASSERT_EQ(Ask("MMEMory.STORe.LIMit = \"kept.lim\""), "ok");
  Trace().LimitLine->InsertSegment(0);
  EXPECT_EQ(Ask("MMEMory.LOAD.LIMit = \"kept.lim\""), "ok");
  EXPECT_EQ(Tables(), before);
}

// A table stored empty, or the default segment table, is an empty file, and loading it
// back gives that table again: a save that answered ok can be loaded.
TEST_F(RemoteLoads, ATableStoredEmptyLoadsBackEmpty) {
  const std::string kit = "kit " + Kit().Label;
  auto tableCounts = [this] {
    return "limit " + std::to_string(Trace().LimitLine->Count()) + ", ripple " +
           std::to_string(Trace().RippleLimit->Count()) + ", segments " + std::to_string(Range().GetSegmentCount()) +
           ", loss " + std::to_string(CalData().LossCompen[0]->Count());
  };
  const std::string defaults = tableCounts();
  const char* stores[] = {"MMEMory.STORe.LIMit = \"e.lim\"", "MMEMory.STORe.RLIMit = \"e.rlm\"",
                          "MMEMory.STORe.SEGMent = \"e.seg\"", "MMEMory.STORe.PLOSs(1) = \"e.lct\""};
  for (const char* store : stores) ASSERT_EQ(Ask(store), "ok") << store;
  for (const char* name : {"e.lim", "e.rlm", "e.seg", "e.lct"}) {
    ASSERT_TRUE(fs::exists(Root + name)) << name;
    EXPECT_EQ(fs::file_size(Root + name), 0u) << name;
  }
  FillTables();
  ASSERT_NE(tableCounts(), defaults);
  for (const char* load : {"MMEMory.LOAD.LIMit = \"e.lim\"", "MMEMory.LOAD.RLIMit = \"e.rlm\"",
                           "MMEMory.LOAD.SEGMent = \"e.seg\"", "MMEMory.LOAD.PLOSs(1) = \"e.lct\""})
    EXPECT_EQ(Ask(load), "ok") << load;
  EXPECT_EQ(tableCounts(), defaults);
  EXPECT_EQ("kit " + Kit().Label, kit);
}

// What keeps taking a missing file: the kits without a factory file restore to "Empty",
// and a state whose fixture file is gone recalls with the fixture off.
TEST_F(RemoteLoads, RestoredUserKitsAndAStateWithoutItsFixtureFileStillLoad) {
  TCalKitsDM& kits = *GetCalKitStore();
  for (int index = 6; index <= 10; ++index) {
    SCOPED_TRACE(index);
    kits.GetKit(index)->AddStd();
    kits.RestoreFactoryKit(index);
    EXPECT_EQ(kits.GetKit(index)->Label, "Empty");
    EXPECT_EQ(kits.GetKit(index)->GetStdCount(), 0);
  }

  FillTables();
  ASSERT_EQ(Ask("MMEMory.STORe.STATe = \"withfixture\""), "ok");
  fs::remove(Root + "FixtureSim/fixture.s2p");
  Range().SetPoints(51);
  EXPECT_EQ(Ask("MMEMory.LOAD.STATe = \"withfixture\""), "ok");
  EXPECT_NE(Range().Count(), 51);
  EXPECT_EQ(Range().DeembEnabled[0], 0);
  EXPECT_TRUE(Range().DeembNetwork[0].Frequencies.empty());
}

// "Q" is no register: the illegal value, for a store and a recall alike. A register that
// holds nothing is refused by name. Neither changes the channel or the registers.
TEST_F(RemoteLoads, ARegisterThatIsNotThereOrEmptyIsRefused) {
  TChannelStore& store = *ChannelStore;
  Range().SetPoints(51);
  EXPECT_EQ(Outcome("MMEMory.STORe.CHANnel.STATe = \"Q\""), "224 Illegal parameter value");
  EXPECT_EQ(Outcome("MMEMory.LOAD.CHANnel.STATe = \"Q\""), "224 Illegal parameter value");
  EXPECT_EQ(Outcome("MMEMory.LOAD.CHANnel.STATe = \"\""), "224 Illegal parameter value");
  for (int i = 0; i < TChannelStore::RegisterCount; ++i) EXPECT_FALSE(store.IsOccupied(i));
  EXPECT_EQ(Outcome("MMEMory.LOAD.CHANnel.STATe = \"a\""), "200 Execution error: register A is empty");
  EXPECT_EQ(Outcome("MMEMory.LOAD.CHANnel.STATe = \"D\""), "200 Execution error: register D is empty");
  EXPECT_EQ(Range().Count(), 51);

  EXPECT_EQ(Ask("MMEMory.STORe.CHANnel.STATe = \"d\""), "ok");
  Range().SetPoints(101);
  EXPECT_EQ(Ask("MMEMory.LOAD.CHANnel.STATe = \"D\""), "ok");
  EXPECT_EQ(Range().Count(), 51);
}

}  // namespace kvezo_remote_loads_test
