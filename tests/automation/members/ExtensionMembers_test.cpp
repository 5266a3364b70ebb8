// The port extension, system impedance and receiver calibration nodes over the headless
// demo program: which port each member addresses, the loss members' port selection (kept
// even when the term is refused, and reported to the range only when it moves), the term
// numbers at their extremes, and the receiver measurement through the real scanner with
// the ways its wait ends.

#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <memory>
#include <string>

#include "automation/Dispatcher.h"
#include "automation/Shell.h"
#include "calibration/CalKitsDM.h"
#include "calibration/Calibrator.h"
#include "engine/ranges/ScanRange.h"
#include "engine/sweep/Scanner.h"
#include "tests/automation/members/ChangeRecorder.h"
#include "tests/support/HeadlessModel.h"

namespace {

// The reply in the path form, a command error shortened to "E" and its code.
std::string AskExtension(const std::string& text) {
  const std::string reply = RunPathText(TDispatcher(), text);
  if (reply.rfind("error 0x8004", 0) != 0) return reply;
  return "E" + std::to_string(std::stoul(reply.substr(6, 10), nullptr, 16) - 0x80040200u);
}

std::string Port(int port, const std::string& rest) {
  return "SENSe(1).CORRection.EXTension.PORT(" + std::to_string(port) + ")." + rest;
}

class ExtensionMembersTest : public ::testing::Test {
 protected:
  TScanRange& Range() const { return *Program.Channel(0).Range; }
  TCalibrator& Calibrator() const { return *Program.Model->Calibrator; }

  THeadlessModel Program;
};

TEST_F(ExtensionMembersTest, DelayAndSwitchAddressTheNodesPort) {
  EXPECT_EQ(AskExtension(Port(2, "TIME = 1e-10")), "ok");
  EXPECT_DOUBLE_EQ(Range().Extension[1], 100e-12);
  EXPECT_EQ(Range().Extension[0], 0.0);
  EXPECT_EQ(AskExtension(Port(2, "TIME ?")), "1E-10");
  EXPECT_EQ(AskExtension(Port(1, "TIME ?")), "0");

  EXPECT_EQ(AskExtension("SENSe(1).CORRection.EXTension.STATe = 1"), "ok");
  EXPECT_EQ(Range().PortExtensionsEnabled, 1);
  EXPECT_EQ(AskExtension("SENSe(1).CORRection.EXTension.STATe ?"), "1");
  // Another channel has a range of its own.
  EXPECT_EQ(Program.Channel(1).Range->PortExtensionsEnabled, 0);

  // A value that is no number never reaches the range.
  TPathCall call;
  std::string error;
  ASSERT_TRUE(ParsePathCall(Port(2, "TIME = 0"), call, error));
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity()}) {
    call.Args.back() = Variant(bad);
    EXPECT_EQ(TDispatcher().Call(call).Status, 0x800402DEu);
    EXPECT_DOUBLE_EQ(Range().Extension[1], 100e-12);
  }
}

// Each loss member writes its own field of the node's port and reads it back; the other
// port keeps its values.
TEST_F(ExtensionMembersTest, LossMembersReachTheirFieldOfTheNodesPort) {
  struct Case {
    const char* Member;
    std::array<double, 2> TScanRange::*Field;
    double Value;
  };
  const Case cases[] = {
      {"LDC", &TScanRange::ExtLossAtDC, 0.25},   {"LOSS(1)", &TScanRange::ExtLoss1, 1.5},
      {"LOSS(2)", &TScanRange::ExtLoss2, 2.5},   {"FREQuency(1)", &TScanRange::ExtFreq1, 2e9},
      {"FREQuency(2)", &TScanRange::ExtFreq2, 3e9},
  };
  for (int port : {1, 2}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.Member) + " port " + std::to_string(port));
      const double other = (Range().*c.Field)[static_cast<std::size_t>(2 - port)];
      const double value = c.Value * port;
      EXPECT_EQ(AskExtension(Port(port, std::string(c.Member) + " = " + std::to_string(value))), "ok");
      EXPECT_DOUBLE_EQ((Range().*c.Field)[static_cast<std::size_t>(port - 1)], value);
      EXPECT_EQ((Range().*c.Field)[static_cast<std::size_t>(2 - port)], other);
      EXPECT_EQ(Range().ExtSelectPort, port - 1);
      // Read back after the other port was selected: the get selects its own again.
      Range().SetExtSelectPort(2 - port);
      EXPECT_DOUBLE_EQ(std::stod(AskExtension(Port(port, std::string(c.Member) + " ?"))), value);
    }
  }
}

TEST_F(ExtensionMembersTest, AGetSelectsItsPortAndOnlyAMoveIsReported) {
  Range().SetExtSelectPort(0);
  Range().ExtLoss1 = {1.0, 7.0};
  TChangeRecorder recorder(Range());
  EXPECT_EQ(AskExtension(Port(2, "LOSS(1) ?")), "7");
  EXPECT_EQ(Range().ExtSelectPort, 1);
  EXPECT_EQ(recorder.Reports(), 1);
  EXPECT_TRUE(recorder.Saw(RangeChange::Setting));
  EXPECT_EQ(AskExtension(Port(2, "LOSS(1) ?")), "7");
  EXPECT_EQ(AskExtension(Port(2, "LDC ?")), "0");
  EXPECT_EQ(recorder.Reports(), 1);
}

// A refused term number has still selected the port, and changed no field. The numbers
// are compared as given, so the extremes of an I4 fail like any other.
TEST_F(ExtensionMembersTest, ARefusedTermStillSelectsThePort) {
  const char* refused[] = {"LOSS(3) = 2", "LOSS(0) ?", "LOSS(-2147483648) = 1", "LOSS(2147483647) ?",
                           "FREQuency(3) = 1e9", "FREQuency(-1) ?", "INCLude(3).STATe = 1",
                           "INCLude(0).STATe ?", "INCLude(-2147483648).STATe = 1",
                           "INCLude(-2147483648).STATe ?", "INCLude(2147483647).STATe ?"};
  for (const char* member : refused) {
    SCOPED_TRACE(member);
    Range().SetExtSelectPort(1);
    const auto loss1 = Range().ExtLoss1;
    const auto loss2 = Range().ExtLoss2;
    const auto freq1 = Range().ExtFreq1;
    const auto freq2 = Range().ExtFreq2;
    const auto include1 = Range().ExtLoss1Enabled;
    const auto include2 = Range().ExtLoss2Enabled;
    EXPECT_EQ(AskExtension(Port(1, member)), "E222");
    EXPECT_EQ(Range().ExtSelectPort, 0);
    EXPECT_EQ(Range().ExtLoss1, loss1);
    EXPECT_EQ(Range().ExtLoss2, loss2);
    EXPECT_EQ(Range().ExtFreq1, freq1);
    EXPECT_EQ(Range().ExtFreq2, freq2);
    EXPECT_EQ(Range().ExtLoss1Enabled, include1);
    EXPECT_EQ(Range().ExtLoss2Enabled, include2);
  }
  // The node itself is made whatever its term.
  EXPECT_EQ(AskExtension(Port(1, "INCLude(3) ?")).rfind("node", 0), 0u);
  EXPECT_EQ(AskExtension(Port(1, "INCLude(-2147483648) ?")).rfind("node", 0), 0u);
}

TEST_F(ExtensionMembersTest, IncludeSwitchesTheNodesTermOfTheNodesPort) {
  EXPECT_EQ(AskExtension(Port(1, "INCLude(2).STATe = 1")), "ok");
  EXPECT_EQ(Range().ExtLoss2Enabled[0], 1);
  EXPECT_EQ(Range().ExtLoss1Enabled[0], 0);
  EXPECT_EQ(Range().ExtLoss2Enabled[1], 0);
  EXPECT_EQ(AskExtension(Port(2, "INCLude(1).STATe = 5")), "ok");
  EXPECT_EQ(Range().ExtLoss1Enabled[1], 1);
  EXPECT_EQ(Range().ExtSelectPort, 1);
  EXPECT_EQ(AskExtension(Port(1, "INCLude(2).STATe ?")), "1");
  EXPECT_EQ(AskExtension(Port(1, "INCLude(1).STATe ?")), "0");
  EXPECT_EQ(AskExtension(Port(2, "INCLude(1).STATe ?")), "1");
  EXPECT_EQ(AskExtension(Port(2, "INCLude(1).STATe = 0")), "ok");
  EXPECT_EQ(Range().ExtLoss1Enabled[1], 0);
}

TEST_F(ExtensionMembersTest, TheSystemImpedanceIsOneForEveryChannel) {
  const TCalKitsDM& kits = *GetCalKitStore();
  EXPECT_EQ(AskExtension("SENSe(1).CORRection.IMPedance.INPut.MAGNitude = 75"), "ok");
  EXPECT_EQ(kits.SystemZ0, 75.0);
  const int shown = Program.Model->ChannelCount;
  ASSERT_GE(shown, 1);
  for (int n = 1; n <= shown; ++n)
    EXPECT_EQ(AskExtension("SENSe(" + std::to_string(n) + ").CORRection.IMPedance.INPut.MAGNitude ?"), "75") << n;
  // No range test: any finite number is stored.
  EXPECT_EQ(AskExtension("SENSe(1).CORRection.IMPedance.INPut.MAGNitude = -3"), "ok");
  EXPECT_EQ(kits.SystemZ0, -3.0);
}

TEST_F(ExtensionMembersTest, TheReceiverSwitchBelongsToTheNodesPort) {
  EXPECT_EQ(AskExtension("SENSe(1).CORRection.RECeiver(2).STATe = 1"), "ok");
  EXPECT_EQ(Range().RcvCorrEnabled[1], 1);
  EXPECT_EQ(Range().RcvCorrEnabled[0], 0);
  EXPECT_EQ(AskExtension("SENSe(1).CORRection.RECeiver(2).STATe ?"), "1");
  EXPECT_EQ(AskExtension("SENSe(1).CORRection.RECeiver(1).STATe ?"), "0");
}

// Refusals come before anything is measured: a source port outside 1..2 (compared as
// given), then a link that is down.
TEST_F(ExtensionMembersTest, ARefusedReceiverMeasurementLeavesTheCalibratorIdle) {
  ASSERT_TRUE(Program.PumpUntilReady());
  for (const char* source : {"3", "0", "-2147483648", "2147483647"}) {
    EXPECT_EQ(AskExtension(std::string("SENSe(1).CORRection.RECeiver(1).COLLect.ACQuire = ") + source), "E222")
        << source;
    EXPECT_EQ(Calibrator().State, 0);
  }
  Program.Scanner->CloseSession();
  ASSERT_EQ(Program.Scanner->Active, 0);
  EXPECT_EQ(AskExtension("SENSe(1).CORRection.RECeiver(1).COLLect.ACQuire = 1"), "E200");
  EXPECT_EQ(Calibrator().State, 0);
  EXPECT_EQ(Range().RcvCorrEnabled[0], 0);
}

TEST_F(ExtensionMembersTest, TheReceiverMeasurementReturnsWithTheCorrectionOn) {
  ASSERT_TRUE(Program.PumpUntilReady());
  const int traces = Program.Channel(0).Count();
  EXPECT_EQ(AskExtension("SENSe(1).CORRection.RECeiver(2).COLLect.ACQuire = 1"), "ok");
  EXPECT_EQ(Calibrator().State, 0);
  EXPECT_TRUE(Range().RcvCorrRange[1]);
  EXPECT_FALSE(Range().RcvCorrRange[0]);
  EXPECT_EQ(AskExtension("SENSe(1).CORRection.RECeiver(2).STATe ?"), "1");
  EXPECT_EQ(AskExtension("SENSe(1).CORRection.RECeiver(1).STATe ?"), "0");
  // The channel is back as it was before the measurement prepared it.
  EXPECT_EQ(Program.Channel(0).Count(), traces);
}

// A shutdown inside the wait: the call fails and touches nothing of the freed model.
TEST_F(ExtensionMembersTest, AShutdownDuringTheReceiverMeasurementEndsTheCall) {
  ASSERT_TRUE(Program.PumpUntilReady());
  TMain* model = Program.Model;
  // The instrument's sweep stands at its next pause until the shutdown has met the running
  // measurement: the measurement cannot end first, however the threads are scheduled.
  const auto held = Program.Clock.Hold();
  auto timer = std::make_shared<TTimerId>(0);
  auto shutDownWhileMeasuring = [this, model, timer] {
    if (!model->Calibrator || model->Calibrator->State != 1 || Program.Loop.shuttingDown()) return false;
    Program.Loop.stopTimer(*timer);
    // Let go first: the shutdown joins the threads the hold keeps waiting.
    Program.Clock.Release();
    model->Shutdown();
    Program.Loop.requestShutdown();
    return true;
  };
  // Whichever comes first once the measurement runs: the post, when the wait's first pump
  // is the first one after the start, or the timer, which the loop's idle time reaches
  // while the sweep stands.
  Program.Loop.post([shutDownWhileMeasuring] { shutDownWhileMeasuring(); });
  *timer = Program.Loop.startTimer(1, true, [shutDownWhileMeasuring] { shutDownWhileMeasuring(); });
  EXPECT_EQ(AskExtension("SENSe(1).CORRection.RECeiver(1).COLLect.ACQuire = 2"), "E200");
  EXPECT_FALSE(model->Calibrator);
}

}  // namespace
