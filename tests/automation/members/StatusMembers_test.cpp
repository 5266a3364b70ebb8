// The STATus branch through the program's dispatcher on the headless demo model: 16-bit
// puts and signed reads, the register nodes' errors without a tree and outside channels
// 1..14, and the tree's life across sessions and the bridge's stop.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "automation/Dispatcher.h"
#include "automation/Gpib.h"
#include "automation/Sessions.h"
#include "automation/Shell.h"
#include "tests/automation/GpibModuleFixture.h"
#include "tests/automation/PathCalls.h"
#include "tests/support/FakeBridge.h"
#include "tests/support/HeadlessModel.h"

namespace {

// Commands go as text through Ask to the dispatcher, and the replies are compared word for word
// with what the register tree behind Gpib should hold. A register member answers only once the
// tree exists, so a test first calls CreateStatusRegisters or opens a session; otherwise the reply
// is NoTree. The two constants stop short of the interface name in brackets, which the tests
// append because it differs from node to node. The Registers table runs the same checks over plain
// and per-channel nodes.
const std::string NoTree = "error 0x8004032E \"Status Reporting System Creation Error\"";
const std::string BadChannel = "error 0x800402C9 \"Channel index out of range\"";

// The sessions' view of the registers, as the program's host gives it.
class TModuleTree : public IStatusRegisterTree {
 public:
  // Both calls ask ProgramGpib() anew, so the adapter keeps no pointer to a module.
  void CreateStatusRegisters() override { ProgramGpib()->CreateStatusRegisters(); }
  void DeleteStatusRegisters() override { ProgramGpib()->DeleteStatusRegisters(); }
};

class StatusMembersTest : public GpibModuleTest {};

// Every register node, with the interface its errors name.
const struct {
  // Ends with a dot, so that a member name can be appended directly.
  const char* Path;
  // Goes in brackets at the end of an error; it carries no channel number, unlike Path.
  const char* Interface;
} Registers[] = {
    {"STATus.OPERation.", "ISCPI_STATus_OPERation"},
    {"STATus.QUEStionable.", "ISCPI_STATus_QUEStionable"},
    {"STATus.QUEStionable.LIMit.", "ISCPI_STATus_QUEStionable_LIMit"},
    {"STATus.QUEStionable.RLIMit.", "ISCPI_STATus_QUEStionable_RLIMit"},
    {"STATus.QUEStionable.LIMit.CHANnel(1).", "ISCPI_STATus_QUEStionable_LIMit_CHANnel"},
    {"STATus.QUEStionable.RLIMit.CHANnel(14).", "ISCPI_STATus_QUEStionable_RLIMit_CHANnel"},
};

// A put never fails for size: the value is cut to 16 bits and read back with bit 15 as the sign.
// 65552 is 0x10010, which leaves 0x0010 and reads 16; 32768 is 0x8000 and reads -32768;
// -2147483648 has only zeros in its low half and reads 0.
TEST_F(StatusMembersTest, PutsKeepTheLow16BitsAndGetsReadThemAsSigned) {
  Gpib->CreateStatusRegisters();
  const struct {
    const char* Put;
    const char* Read;
  } values[] = {{"32767", "32767"},   {"32768", "-32768"},      {"131071", "-1"},   {"65535", "-1"},
                {"65536", "0"},       {"-1", "-1"},             {"-32768", "-32768"}, {"-2147483648", "0"},
                {"2147483647", "-1"}, {"65552", "16"}};
  for (const auto& r : Registers) {
    for (const char* member : {"ENABle", "NTRansition", "PTRansition"}) {
      for (const auto& v : values) {
        SCOPED_TRACE(std::string(r.Path) + member + " = " + v.Put);
        EXPECT_EQ(Ask(std::string(r.Path) + member + " = " + v.Put), "ok");
        EXPECT_EQ(Ask(std::string(r.Path) + member + " ?"), v.Read);
      }
    }
  }
}

TEST_F(StatusMembersTest, AFreshTreeReadsItsInitialValuesAndEventsStay) {
  Gpib->CreateStatusRegisters();
  for (const auto& r : Registers) {
    SCOPED_TRACE(r.Path);
    // All 16 bits set read as -1: at first every rising condition bit passes to the event
    // register, and no falling one does.
    EXPECT_EQ(Ask(std::string(r.Path) + "PTRansition ?"), "-1");
    EXPECT_EQ(Ask(std::string(r.Path) + "NTRansition ?"), "0");
    EXPECT_EQ(Ask(std::string(r.Path) + "ENABle ?"), "0");
    EXPECT_EQ(Ask(std::string(r.Path) + "EVENt ?"), "0");
    EXPECT_EQ(Ask(std::string(r.Path) + "CONDition ?"), "0");
  }
  // Both bits rise from 0 and the positive filter is all ones, so both are latched as events.
  // 0x8002 is 32770, which as a signed 16-bit number is 32770 - 65536 = -32766.
  Gpib->GetLimitRegister()->SetCondition(0x8002);
  EXPECT_EQ(Ask("STATus.QUEStionable.LIMit.CONDition ?"), "-32766");
  EXPECT_EQ(Ask("STATus.QUEStionable.LIMit.EVENt ?"), "-32766");
  EXPECT_EQ(Ask("STATus.QUEStionable.LIMit.EVENt ?"), "-32766") << "reading does not clear";
  // PRESet keeps the events.
  EXPECT_EQ(Ask("STATus.QUEStionable.LIMit.ENABle = 2"), "ok");
  // ENABle was made 2 just before, so its return to 0 proves that the preset acted and that the
  // kept event is no accident.
  EXPECT_EQ(Ask("STATus.PRESet"), "ok");
  EXPECT_EQ(Ask("STATus.QUEStionable.LIMit.ENABle ?"), "0");
  EXPECT_EQ(Ask("STATus.QUEStionable.LIMit.EVENt ?"), "-32766");
}

TEST_F(StatusMembersTest, ChannelNodesOutsideOneToFourteenAreMadeButEveryMemberFails) {
  Gpib->CreateStatusRegisters();
  for (const char* branch : {"LIMit", "RLIMit"}) {
    for (const char* ch : {"0", "15", "16", "-2147483648", "2147483647"}) {
      const std::string node = std::string("STATus.QUEStionable.") + branch + ".CHANnel(" + ch + ")";
      SCOPED_TRACE(node);
      // rfind from position 0 matches only at the start, so this checks that the reply begins with
      // "node ". The bad index is accepted here and reported only by the members.
      EXPECT_EQ(Ask(node + " ?").rfind("node ", 0), 0u);
      const std::string iface = std::string(" [ISCPI_STATus_QUEStionable_") + branch + "_CHANnel]";
      for (const char* get : {"CONDition", "ENABle", "EVENt", "NTRansition", "PTRansition"})
        EXPECT_EQ(Ask(node + "." + get + " ?"), BadChannel + iface) << get;
      for (const char* put : {"ENABle", "NTRansition", "PTRansition"})
        EXPECT_EQ(Ask(node + "." + put + " = 1"), BadChannel + iface) << put;
    }
  }
  // Channels up to 14 have registers whatever the layout shows.
  Program.Model->SetChannelLayout(0);
  EXPECT_EQ(Ask("STATus.QUEStionable.LIMit.CHANnel(14).ENABle = 4"), "ok");
  EXPECT_EQ(Ask("STATus.QUEStionable.LIMit.CHANnel(14).ENABle ?"), "4");
}

// The 302 is the status code's low word less 0x200: 0x032E is 814, and 814 - 512 = 302. By the
// same sum the channel error 0x02C9 is 201.
TEST_F(StatusMembersTest, WithoutATreeEveryRegisterMemberFailsFirstWith302AndPresetIsFine) {
  for (const auto& r : Registers) {
    SCOPED_TRACE(r.Path);
    const std::string tail = std::string(" [") + r.Interface + "]";
    EXPECT_EQ(Ask(std::string(r.Path) + "EVENt ?"), NoTree + tail);
    EXPECT_EQ(Ask(std::string(r.Path) + "ENABle = 1"), NoTree + tail);
  }
  EXPECT_EQ(Ask("STATus.QUEStionable.LIMit.CHANnel(15).EVENt ?"),
            NoTree + " [ISCPI_STATus_QUEStionable_LIMit_CHANnel]") << "302 comes before the channel check";
  EXPECT_EQ(Ask("STATus.PRESet"), "ok");
  // The settings-only base in the slot (no automation module) answers the same.
  TGPIBBase base;
  TAppContext::Instance().Attach<TGPIBBase>(&base);
  EXPECT_EQ(Ask("STATus.OPERation.CONDition ?"), NoTree + " [ISCPI_STATus_OPERation]");
  EXPECT_EQ(Ask("STATus.PRESet"), "ok");
  // Must run while base still exists, or the context would keep a pointer to a destroyed local.
  // The checks above are EXPECT, so a failed one does not leave the test before this line.
  TAppContext::Instance().Attach<TGPIBBase>(Gpib.get());
}

TEST_F(StatusMembersTest, TheTreeLivesFromTheFirstSessionToTheLastOrTheBridgesStop) {
  TModuleTree tree;
  TAutomationSessions sessions(tree, false);
  // Nothing here calls CreateStatusRegisters: opening the first session makes the tree, which is
  // why the put after it succeeds.
  const int a = sessions.Open(TSessionRole::Bridge, 1);
  EXPECT_EQ(Ask("STATus.OPERation.ENABle = 16"), "ok");
  const int b = sessions.Open(TSessionRole::Client, 2);
  sessions.Close(b);
  EXPECT_EQ(Ask("STATus.OPERation.ENABle ?"), "16") << "a second client leaves A's masks alone";
  // Session a is still open, yet the stop takes the tree away.
  EXPECT_TRUE(Gpib->StopBridge());
  EXPECT_EQ(Ask("STATus.OPERation.ENABle ?"), NoTree + " [ISCPI_STATus_OPERation]");
  // Opening c makes a tree again although a was never closed; the mask of 16 is gone with the old
  // tree.
  const int c = sessions.Open(TSessionRole::Client, 3);
  EXPECT_EQ(Ask("STATus.OPERation.ENABle ?"), "0") << "a new tree starts over";
  sessions.Close(c);
  sessions.Close(a);
  EXPECT_FALSE(Gpib->StatusRegistersExist());
}

}  // namespace
