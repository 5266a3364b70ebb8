// The fixture simulator nodes over the headless program on a temporary data root: network
// files by bare name, by a Windows path inside the root and refused when they climb out of
// it; loads that find no file or no network refused, changing nothing; the switches that
// stay off without a network; and the port impedances.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "automation/Dispatcher.h"
#include "automation/Shell.h"
#include "core/DataFolders.h"
#include "core/FileIO.h"
#include "engine/ranges/ScanRange.h"
#include "tests/automation/PathCalls.h"
#include "tests/automation/members/ChangeRecorder.h"
#include "tests/support/HeadlessModel.h"

namespace {

namespace fs = std::filesystem;

// The reply in the path form, a command error shortened to "E" and its code.
std::string AskFixture(const std::string& text) {
  const std::string reply = RunPathText(TDispatcher(), "CALCulate(1).FSIMulator.SENDed." + text);
  if (reply.rfind("error 0x8004", 0) != 0) return reply;
  return "E" + std::to_string(std::stoul(reply.substr(6, 10), nullptr, 16) - 0x80040200u);
}

constexpr const char* TwoPoints =
    "! a two-point fixture\r\n"
    "# GHz S RI R 50\r\n"
    "1 0.1 0 0.9 0 0.9 0 0.1 0\r\n"
    "2 0.2 0 0.8 0 0.8 0 0.2 0\r\n";

// One of the two network branches as the test sees it.
struct TBranchView {
  const char* Node;
  std::array<std::uint8_t, 2> TScanRange::*Enabled;
  std::array<std::string, 2> TScanRange::*File;
  std::array<TFixtParam, 2> TScanRange::*Network;
};

const TBranchView Branches[] = {
    {"DEEMbed", &TScanRange::DeembEnabled, &TScanRange::DeembFile, &TScanRange::DeembNetwork},
    {"PMCircuit", &TScanRange::EmbEnabled, &TScanRange::EmbFile, &TScanRange::EmbNetwork},
};

class FixtureMembersTest : public ::testing::Test {
 protected:
  FixtureMembersTest() {
    Root = GetDataRoot();
    if (Root.back() != '/') Root += '/';
    fs::create_directories(Root + "FixtureSim/folder.s2p");
    SaveFileBytes(Root + "FixtureSim/fixture.s2p", TwoPoints);
    SaveFileBytes(Root + "FixtureSim/broken.s2p", "# GHz S RI R 50\r\nnot a number\r\n");
    SaveFileBytes(Root + "FixtureSim/one.s2p", "# GHz S RI R 50\r\n1 0 0 1 0 1 0 0 0\r\n");
    // Two-port lines under a four-port name: refused for its port count.
    SaveFileBytes(Root + "FixtureSim/four.s4p", TwoPoints);
    // A valid network beside the data root, which no client may reach.
    SaveFileBytes(Root + "../outside.s2p", TwoPoints);
  }

  TScanRange& Range() const { return *Program.Channel(0).Range; }

  std::string Path(const TBranchView& b, int port, const std::string& rest) const {
    return std::string(b.Node) + ".PORT(" + std::to_string(port) + ")." + rest;
  }
  std::string Load(const TBranchView& b, int port, const std::string& name) const {
    return AskFixture(Path(b, port, "USER.FILename = " + Quoted(name)));
  }
  std::size_t Points(const TBranchView& b, int port) const {
    return (Range().*b.Network)[static_cast<std::size_t>(port - 1)].Frequencies.size();
  }

  THeadlessModel Program;
  std::string Root;
};

TEST_F(FixtureMembersTest, ABareNameLoadsFromTheFixtureFolderAndStaysOff) {
  for (const TBranchView& b : Branches) {
    SCOPED_TRACE(b.Node);
    EXPECT_EQ(AskFixture(Path(b, 2, "STATe = 1")), "ok");
    EXPECT_EQ(AskFixture(Path(b, 2, "STATe ?")), "0");
    EXPECT_EQ(Load(b, 2, "fixture"), "ok");
    EXPECT_EQ(Points(b, 2), 2u);
    EXPECT_EQ(Points(b, 1), 0u);
    EXPECT_EQ(AskFixture(Path(b, 2, "USER.FILename ?")), "\"fixture\"");
    EXPECT_EQ(AskFixture(Path(b, 2, "STATe ?")), "0");
    EXPECT_EQ(AskFixture(Path(b, 2, "STATe = 1")), "ok");
    EXPECT_EQ(AskFixture(Path(b, 2, "STATe ?")), "1");
    EXPECT_EQ((Range().*b.Enabled)[1], 1);
    EXPECT_EQ((Range().*b.Enabled)[0], 0);
  }
}

// Names with a drive or folders count from the data root; the name kept is the client's.
TEST_F(FixtureMembersTest, AWindowsPathInsideTheRootLoadsTheSameFile) {
  for (const char* name : {"C:\\FixtureSim\\fixture", "\\FixtureSim\\fixture.s2p", "FixtureSim/../FixtureSim/fixture"}) {
    SCOPED_TRACE(name);
    Range().TakeDeembNetwork(0, TFixtParam(), "");  // back to an empty port
    EXPECT_EQ(Points(Branches[0], 1), 0u);
    EXPECT_EQ(Load(Branches[0], 1, name), "ok");
    EXPECT_EQ(Points(Branches[0], 1), 2u);
    EXPECT_EQ(Range().DeembFile[0], name);
  }
}

// A name that climbs out of the root is refused before any file is read: the network, the
// switch and the name stay, and the range reports nothing.
TEST_F(FixtureMembersTest, ANameOutsideTheRootIsRefusedAndChangesNothing) {
  for (const TBranchView& b : Branches) {
    SCOPED_TRACE(b.Node);
    ASSERT_EQ(Load(b, 1, "fixture"), "ok");
    ASSERT_EQ(AskFixture(Path(b, 1, "STATe = 1")), "ok");
    TChangeRecorder recorder(Range());
    for (const char* name : {"..\\..\\x", "..\\outside", "C:..\\outside.s2p", "/../outside", "a/../../outside", ".."}) {
      EXPECT_EQ(Load(b, 1, name), "E200") << name;
      EXPECT_EQ(Load(b, 2, name), "E200") << name;
    }
    TPathCall call;
    std::string error;
    ASSERT_TRUE(ParsePathCall("CALCulate(1).FSIMulator.SENDed." + Path(b, 1, "USER.FILename = \"\""), call, error));
    call.Args.back() = Variant(std::string("fixture\0x", 9));
    EXPECT_EQ(TDispatcher().Call(call).Status, 0x800402C8u);
    EXPECT_EQ(recorder.Reports(), 0);
    EXPECT_EQ(Points(b, 1), 2u);
    EXPECT_EQ(Points(b, 2), 0u);
    EXPECT_EQ((Range().*b.Enabled)[0], 1);
    EXPECT_EQ((Range().*b.File)[0], "fixture");
    EXPECT_EQ((Range().*b.File)[1], "");
  }
}

// A name with no file behind it (the empty name and folders included) is the file-name
// error, and a file that gives no network the execution error with the reason: on an empty
// port and on a loaded, switched-on one alike the network, its switch and its name stay,
// and the range reports nothing (no sweep restarted).
TEST_F(FixtureMembersTest, ANameThatGivesNoNetworkIsRefusedAndChangesNothing) {
  const struct {
    const char* Name;
    const char* Error;
  } cases[] = {
      {"missing", "E256"}, {"folder.s2p", "E256"}, {"FixtureSim/", "E256"}, {"", "E256"},
      {"C:\\", "E256"},   {"broken", "E200"},     {"one", "E200"},         {"four.s4p", "E200"},
  };
  for (const TBranchView& b : Branches) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(b.Node) + " " + c.Name);
      (Range().*b.File)[0] = "kept";
      {
        TChangeRecorder recorder(Range());
        EXPECT_EQ(Load(b, 1, c.Name), c.Error);
        EXPECT_EQ(recorder.Reports(), 0);
      }
      EXPECT_EQ(AskFixture(Path(b, 1, "USER.FILename ?")), "\"kept\"");
      EXPECT_EQ(AskFixture(Path(b, 1, "STATe ?")), "0");

      ASSERT_EQ(Load(b, 1, "fixture"), "ok");
      ASSERT_EQ(AskFixture(Path(b, 1, "STATe = 1")), "ok");
      {
        TChangeRecorder recorder(Range());
        EXPECT_EQ(Load(b, 1, c.Name), c.Error);
        EXPECT_EQ(recorder.Reports(), 0);
      }
      EXPECT_EQ(Points(b, 1), 2u);
      EXPECT_EQ(AskFixture(Path(b, 1, "STATe ?")), "1");
      EXPECT_EQ(AskFixture(Path(b, 1, "USER.FILename ?")), "\"fixture\"");
      Range().TakeDeembNetwork(0, TFixtParam(), "");
      Range().TakeEmbNetwork(0, TFixtParam(), "");
    }
  }
  // What the client is told names the file and the reason.
  EXPECT_EQ(RunPathText(TDispatcher(), "CALCulate(1).FSIMulator.SENDed.DEEMbed.PORT(1).USER.FILename = \"missing\""),
            "error 0x80040300 \"File name not found: \\\"" + Root + "FixtureSim/missing.s2p\\\"\" [ISCPI_CALCulate_FSIMulator_SENDed_DEEMbed_PORT_USER]");
  EXPECT_EQ(RunPathText(TDispatcher(), "CALCulate(1).FSIMulator.SENDed.DEEMbed.PORT(1).USER.FILename = \"four.s4p\""),
            "error 0x800402C8 \"Execution error: The fixture file was not loaded: it is not a two-port network file "
            "(.s2p)\" [ISCPI_CALCulate_FSIMulator_SENDed_DEEMbed_PORT_USER]");
  // A remote load tells nobody on the screen.
  EXPECT_TRUE(Program.Notifier.Messages.empty());
  EXPECT_TRUE(Program.Notifier.Boxes.empty());
}

TEST_F(FixtureMembersTest, ReplacingALoadedNetworkKeepsItsSwitch) {
  ASSERT_EQ(Load(Branches[1], 1, "fixture"), "ok");
  ASSERT_EQ(AskFixture(Path(Branches[1], 1, "STATe = 1")), "ok");
  EXPECT_EQ(Load(Branches[1], 1, "FixtureSim/fixture.s2p"), "ok");
  EXPECT_EQ(Range().EmbEnabled[0], 1);
  EXPECT_EQ(Range().EmbFile[0], "FixtureSim/fixture.s2p");
}

TEST_F(FixtureMembersTest, ImpedanceConversionIsOneSwitchWithAnImpedancePerPort) {
  EXPECT_EQ(AskFixture("ZCONversion.STATe = 1"), "ok");
  EXPECT_EQ(Range().ZConvEnabled, 1);
  EXPECT_EQ(AskFixture("ZCONversion.STATe ?"), "1");
  EXPECT_EQ(AskFixture("ZCONversion.PORT(2).Z0.R = 75"), "ok");
  EXPECT_EQ(Range().ZConvValue[1], 75.0);
  EXPECT_EQ(Range().ZConvValue[0], 50.0);
  EXPECT_EQ(AskFixture("ZCONversion.PORT(1).Z0.R ?"), "50");
  EXPECT_EQ(AskFixture("ZCONversion.PORT(2).Z0.R ?"), "75");
  EXPECT_EQ(AskFixture("ZCONversion.PORT(1).Z0.R = 0"), "ok");
  EXPECT_EQ(Range().ZConvValue[0], 1e-6);
  EXPECT_EQ(AskFixture("ZCONversion.PORT(1).Z0.R = 1e9"), "ok");
  EXPECT_EQ(Range().ZConvValue[0], 1e6);
  EXPECT_EQ(AskFixture("ZCONversion.PORT(1).Z0.R = -5"), "ok");
  EXPECT_EQ(Range().ZConvValue[0], 1e-6);
  EXPECT_EQ(Range().ZConvValue[1], 75.0);
  EXPECT_EQ(AskFixture("ZCONversion.STATe = 0"), "ok");
  EXPECT_EQ(Range().ZConvEnabled, 0);
}

}  // namespace
