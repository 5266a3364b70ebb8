// The power-meter acquisition over the headless demo model with the calibrator's test host
// and the fake meter library: the table lands on the node's channel and port, the active
// window and the calibration port come back however the run ends, other clients are
// served over the socket while the meter is read, and the program may end meanwhile.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "automation/Dispatcher.h"
#include "automation/Shell.h"
#include "automation/SocketHandler.h"
#include "calibration/CalData.h"
#include "calibration/Calibrator.h"
#include "core/Errors.h"
#include "core/Lang.h"
#include "engine/power/PowerMeter.h"
#include "engine/ranges/CorrRange.h"
#include "engine/ranges/ScanRange.h"
#include "platform/base/SettingsStore.h"
#include "remote/AutomationClient.h"
#include "tests/automation/PathCalls.h"
#include "tests/support/FakeCalibratorHost.h"
#include "tests/support/FakePowerMeter.h"
#include "tests/support/HeadlessModel.h"

namespace {

// Path texts count channels and ports from 1 while the code counts from 0, so this run belongs to
// channel index 1 and port index 1 in the checks below.
const std::string Acquire = "SOURce(2).POWer.PORT(2).CORRection.COLLect.ACQuire()";
constexpr double Watts = 1e-3;  // 0 dBm
constexpr int Points = 5;

// Shows two windows with the first active while the runs measure the second, so a run has to
// switch windows and a missing restore is visible.
class AcquireTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TAppContext& context = TAppContext::Instance();
    context.Attach<ICalibratorHost>(&Host);
    context.Attach<IWarningBeeper>(&Beeper);
    // The store must be installed before UseMeterLibrary writes the library paths into the
    // settings.
    context.Install(std::make_unique<TSettingsStore>(Program.Dir.Path("meter-settings.ini")));
    UseMeterLibrary(FakeMeterPath);
    Meter.Reset();
    Meter.SetReading(Watts);
    // Two windows shown, the first active.
    for (int layout = 0; Program.Model->ChannelCount != 2; ++layout) {
      // Layouts are tried in turn from 0 until one shows two channels; the bound makes the setup
      // fail instead of looping on.
      ASSERT_LT(layout, 16);
      Program.Model->SetChannelLayout(layout);
    }
    Program.Model->SetActiveView(0);
    TScanRange& range = *Second().Range;
    range.SetPoints(Points);
    // The fixed level of -5 dBm against a meter that reads 0 dBm gives the table value the first
    // test expects.
    range.SetFixedPower(-5);
    ASSERT_EQ(range.Count(), Points);
  }

  // Points both library settings at one path and then installs a new TPowerMeter, in that order,
  // so that the meter object in use was made after the paths were written.
  void UseMeterLibrary(const std::string& path) {
    Settings->WriteString(TLang::GetRegistryKey(), "PowerSensorLibrary", path);
    Settings->WriteString(TLang::GetRegistryKey(), "VisaLibrary", path);
    TAppContext::Instance().Install(std::make_unique<TPowerMeter>());
  }

  TChannel& Second() { return Program.Channel(1); }
  // The port the second channel calibrates, counted from 0.
  int CalPort() { return CalDataOf(*Second().CalData).PowerCalPort; }

  // Declared before the program, so that they outlive its shutdown.
  TFakeCalibratorHost Host;
  TCountingBeeper Beeper;
  TFakeMeter Meter;
  THeadlessModel Program;
};

TEST_F(AcquireTest, TheTableLandsOnTheNodesChannelAndPortAndTheWindowsComeBack) {
  std::vector<int> activeDuring;
  std::vector<int> portDuring;
  // The hook runs inside the acquisition, before each reading, and so sees the switched state that
  // is gone again once Ask returns.
  Host.BeforeReading = [&](int) {
    activeDuring.push_back(Program.Model->ActiveViewIndex);
    portDuring.push_back(CalPort());
    Meter.SetReading(Watts);
  };
  EXPECT_EQ(Ask(Acquire), "ok");

  // Five entries of 1 prove two things at once: the hook ran once per point, and the second window
  // was active at each of them.
  EXPECT_EQ(activeDuring, std::vector<int>(Points, 1));
  EXPECT_EQ(portDuring, std::vector<int>(Points, 1));
  const TPowerCorrRange* table = Second().Range->GetPowerCorrRange(1);
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->Count(), Points);
  for (int i = 0; i < Points; ++i) {
    SCOPED_TRACE(i);
    EXPECT_DOUBLE_EQ(table->Point(i).Stimulus, Second().Range->ScanPoint(i)->Frequency);
    EXPECT_NEAR(table->Point(i).Value, -5, 1e-12);  // set -5 dBm, read 0 dBm
  }
  EXPECT_EQ(Ask("SOURce(2).POWer.PORT(2).CORRection.STATe ?"), "1");
  // The table belongs to one port of one channel: the same channel's other port and the same port
  // of the other channel must still have none.
  EXPECT_EQ(Second().Range->GetPowerCorrRange(0), nullptr);
  EXPECT_EQ(Program.Channel(0).Range->GetPowerCorrRange(1), nullptr);
  EXPECT_EQ(Beeper.Completions, 1);
  EXPECT_EQ(Program.Model->ActiveViewIndex, 0);
  EXPECT_EQ(CalPort(), 0);
}

// A run that measured nothing is no acquisition: the client is told why (the meter's own
// reason where it gave one), and no table is installed.
TEST_F(AcquireTest, EveryOtherEndRestoresTheActiveWindowAndTheCalibrationPort) {
  // Arrange runs after the loop has put everything back to a working meter, so it states only what
  // goes wrong. Reply is compared as a prefix, so a row can leave out the meter's own wording.
  struct Case {
    const char* Name;
    std::function<void()> Arrange;
    std::string Reply;  // its beginning
    int Warnings;
  };
  const std::string meterError = "error 0x800402F0 \"Hardware error: power meter: ";
  const Case cases[] = {
      {"no meter library", [&] { UseMeterLibrary(Program.Dir.Path("missing.so")); }, meterError, 1},
      {"no sensor", [&] { Meter.SetStatus("rsnrpz_init", -1); },
       meterError + "Connection Error\" [ISCPI_SOURce_POWer_PORT_CORRection_COLLect]", 1},
      {"a reading refused",
       [&] { Host.BeforeReading = [&](int i) {
               if (i == 2) Meter.SetStatus("rsnrpz_meass_fetchMeasurement", -1);
             }; },
       meterError, 1},
      {"the operator's abort",
       [&] { Host.BeforeReading = [&](int i) {
               // The flag is raised by a posted task, not by the hook itself, so it goes up only
               // when the loop is next pumped, with the run already past its hook.
               if (i == 2) Program.Loop.post([&] { Host.AbortFlag = true; });
             }; },
       meterError + "no reading\" [ISCPI_SOURce_POWer_PORT_CORRection_COLLect]", 1},
      {"a failure in the main window",
       [&] { Host.BeforeReading = [](int i) {
               // An exception from the host is no meter error: its own text reaches the client
               // under another code, and no warning is sounded.
               if (i == 3) throw std::runtime_error("main window failed");
             }; },
       "error 0x80040200 \"main window failed\" [ISCPI_SOURce_POWer_PORT_CORRection_COLLect]", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Undoes the previous row's arrangement, including a failing meter status or a hook that would
    // otherwise carry over.
    UseMeterLibrary(FakeMeterPath);
    Meter.Reset();
    Meter.SetReading(Watts);
    Host.BeforeReading = nullptr;
    Beeper = TCountingBeeper();
    // Channel 2 calibrates port 1 by its own choice; the node asks for port 2.
    CalDataOf(*Second().CalData).SetPowerCalPort(0);
    c.Arrange();
    const std::string reply = Ask(Acquire);
    EXPECT_EQ(reply.substr(0, c.Reply.size()), c.Reply) << reply;
    EXPECT_EQ(Beeper.Warnings, c.Warnings);
    EXPECT_EQ(Beeper.Completions, 0);
    EXPECT_EQ(Second().Range->GetPowerCorrRange(1), nullptr);
    EXPECT_EQ(Program.Model->ActiveViewIndex, 0);
    EXPECT_EQ(CalPort(), 0);
    // The run's flag has to be down on each of these ways out, the thrown exception included.
    EXPECT_FALSE(Program.Model->Calibrator->PowerRunActive);
  }
}

TEST_F(AcquireTest, ASecondAcquisitionDuringTheWaitIsRefusedWithoutSwitchingAnything) {
  std::string nested;
  int activeDuringNested = -1;
  // The nested call is made from within the outer run's own hook, at the second point only, so it
  // arrives while the first acquisition is certainly in progress.
  Host.BeforeReading = [&](int i) {
    if (i != 1) return;
    nested = Ask("SOURce(1).POWer.PORT(1).CORRection.COLLect.ACQuire()");
    activeDuringNested = Program.Model->ActiveViewIndex;
  };
  EXPECT_EQ(Ask(Acquire), "ok");
  EXPECT_EQ(nested, "error 0x800402C8 \"Execution error\" [ISCPI_SOURce_POWer_PORT_CORRection_COLLect]");
  // The nested call named channel 1, yet the active index is still that of the outer run, so the
  // refusal left the window alone.
  EXPECT_EQ(activeDuringNested, 1);
  EXPECT_NE(Second().Range->GetPowerCorrRange(1), nullptr);
  EXPECT_EQ(Program.Channel(0).Range->GetPowerCorrRange(0), nullptr);
  EXPECT_EQ(Program.Model->ActiveViewIndex, 0);
}

TEST_F(AcquireTest, AWindowTheLayoutNoLongerShowsIsNotMeasured) {
  // A node kept from before the layout shrank to one window.
  TPathCall call;
  std::string error;
  ASSERT_TRUE(ParsePathCall("SOURce(2).POWer.PORT(2).CORRection.COLLect ?", call, error)) << error;
  // The reply to a node query carries the node itself, which stays in hand after the layout
  // changes.
  const TAutomationReply node = TDispatcher().Call(call);
  ASSERT_TRUE(node.Node.has_value());
  Program.Model->SetChannelLayout(0);
  ASSERT_EQ(Program.Model->ChannelCount, 1);
  const TMemberTable& table = TMemberTable::Program();
  const TContract& contract = TContract::Get();
  const int member = contract.FindMember(contract.FindInterface("ISCPI_SOURce_POWer_PORT_CORRection_COLLect"),
                                         "ACQuire", TMemberKind::Method);
  ASSERT_NE(table.Find(member), nullptr);
  try {
    // The body is run straight from the table with the kept node, since a path text would have to
    // be resolved again under the new layout. The refusal therefore arrives here as an exception
    // and not as a reply.
    table.Find(member)->Body(*node.Node, {});
    ADD_FAILURE() << "measured a window that is not shown";
  } catch (const ECommandError& e) {
    EXPECT_EQ(e.Code, 201);
  }
  // The host was not started, so the refusal came before any measuring began.
  EXPECT_EQ(Host.Runs, 0);
  EXPECT_EQ(Program.Model->ActiveViewIndex, 0);
}

// The sessions need a register tree to work with; this one does nothing, as the registers play no
// part here.
class NoRegisters : public IStatusRegisterTree {
 public:
  void CreateStatusRegisters() override {}
  void DeleteStatusRegisters() override {}
};

TEST_F(AcquireTest, AnotherClientIsAnsweredOverTheSocketWhileTheMeterIsRead) {
  NoRegisters registers;
  TAutomationSessions sessions(registers, false);
  const TDispatcher dispatcher;
  TSocketHandler handler(sessions, dispatcher);
  TAutomationServer server(Program.Loop, handler);
  ASSERT_TRUE(server.Claim(Program.Dir.Path("run"))) << server.Error();
  ASSERT_TRUE(server.Listen()) << server.Error();

  TAutomationClient client;
  std::vector<TReplyFrame> replies;
  client.OnReply = [&replies](const TReplyFrame& reply) { replies.push_back(reply); };
  ASSERT_EQ(client.Start(server.socketPath(), TPeerRole::Client, "second"), 0u);
  for (int i = 0; i < 400 && !client.Welcomed(); ++i) {
    // Server and client share this thread, so each round pumps the loop for the server and then
    // lets the client read. The condition is never true, so a pump ends by its time limit, and the
    // count of rounds bounds the whole wait.
    Program.Loop.pumpUntil([] { return false; }, 5);
    client.processIncoming();
  }
  ASSERT_TRUE(client.Welcomed());

  // Every reading polls the meter a few times, each poll pumping the loop.
  Meter.SetCompleteAfter("rsnrpz_chan_isMeasurementComplete", 4);
  // Stays at -1 until a reply is first seen, then keeps the index of that reading.
  int answeredAt = -1;
  Host.BeforeReading = [&](int i) {
    // The request goes out before the first reading, and the later readings only collect. An
    // ASSERT in here leaves the hook, not the test.
    if (i == 0) {
      TPathCall call;
      std::string error;
      ASSERT_TRUE(ParsePathCall("SERVice.PORT.COUNt ?", call, error)) << error;
      ASSERT_NE(client.send(call), 0u);
      return;
    }
    client.processIncoming();
    if (answeredAt < 0 && !replies.empty()) answeredAt = i;
  };
  EXPECT_EQ(Ask(Acquire), "ok");
  // An index above 0 means the answer came between two readings; a reply held back until the run
  // was over would leave -1.
  EXPECT_GT(answeredAt, 0);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(FormatReplyText(replies[0], TMemberKind::Get), "2");
  EXPECT_NE(Second().Range->GetPowerCorrRange(1), nullptr);
  client.Close();
  server.Stop();
}

TEST_F(AcquireTest, TheProgramMayEndWhileTheMeterIsRead) {
  // The window closes while the meter's reading pumps the loop.
  Meter.SetCompleteAfter("rsnrpz_chan_isMeasurementComplete", 3);
  Host.BeforeReading = [&](int i) {
    if (i != 2) return;
    // The shutdown is posted so that it runs from the loop the meter's polling pumps, in the
    // middle of the reading, and not from inside the hook.
    Program.Loop.post([&] {
      Program.Model->Shutdown();
      Host.Shutdown = true;
    });
  };
  // Nothing was measured: the execution error, as for a single sweep the end cut short.
  EXPECT_EQ(Ask(Acquire), "error 0x800402C8 \"Execution error\" [ISCPI_SOURce_POWer_PORT_CORRection_COLLect]");
  EXPECT_TRUE(Program.Model->ShutdownDone());
  // The model has let go of its calibrator although the acquisition was started through it, so the
  // run must end without touching it again, and neither beep may sound.
  EXPECT_EQ(Program.Model->Calibrator, nullptr);
  EXPECT_EQ(Beeper.Warnings + Beeper.Completions, 0);
}

}  // namespace
