// The server's life around the calls: sessions and the status registers, the start-up
// switches, and ABORt over the channels.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "automation/Abort.h"
#include "automation/ServerSwitches.h"
#include "automation/Sessions.h"
#include "core/AppContext.h"
#include "tests/support/FakeClock.h"
#include "tests/support/ManualEventLoop.h"

namespace {

// Keeps the calls in order and, in Exists, the state the last of them left, so a test can check
// both the sequence and whether the registers are there now.
class RecordingRegisters : public IStatusRegisterTree {
 public:
  void CreateStatusRegisters() override {
    Calls.push_back("create");
    Exists = true;
  }
  void DeleteStatusRegisters() override {
    Calls.push_back("delete");
    Exists = false;
  }
  std::vector<std::string> Calls;
  bool Exists = false;
};

class SessionsTest : public ::testing::Test {
 protected:
  // The quit is posted through the event loop found in the application context, so Loop is
  // attached before a test opens sessions. TearDown runs while the fixture's members still exist,
  // so the context lets go of the pointer before Loop is destroyed.
  void SetUp() override { TAppContext::Instance().Attach<IEventLoop>(&Loop); }
  void TearDown() override { TAppContext::Instance().Reset(); }
  FakeClock Clock;
  // Loop takes Clock in its initializer, so Clock has to stay declared above it.
  ManualEventLoop Loop{Clock};
  RecordingRegisters Registers;
};

TEST_F(SessionsTest, TheRegistersLiveFromTheFirstOpenToTheLastClose) {
  TAutomationSessions sessions(Registers, false);
  const int bridge = sessions.Open(TSessionRole::Bridge, 100);
  EXPECT_TRUE(Registers.Exists);
  // A second open asks for the registers again, which is why the log below holds two "create"
  // entries and one "delete". An implementation of CreateStatusRegisters must therefore accept a
  // call while its tree exists.
  const int script = sessions.Open(TSessionRole::Client, 200);
  EXPECT_EQ(sessions.LockCount(), 2);
  sessions.Close(script);  // a second client leaving keeps the bridge's registers
  EXPECT_TRUE(Registers.Exists);
  sessions.Close(script);  // twice: ignored
  // Were the repeated close counted, two opens less two closes would give 0 and the bridge would
  // lose its registers while still connected.
  EXPECT_EQ(sessions.LockCount(), 1);
  sessions.Close(bridge);
  EXPECT_FALSE(Registers.Exists);
  EXPECT_EQ(Registers.Calls, (std::vector<std::string>{"create", "create", "delete"}));
  EXPECT_EQ(sessions.LockCount(), 0);
}

TEST_F(SessionsTest, OnlyAProgramStartedForAutomationQuitsAtZero) {
  for (bool automation : {true, false}) {
    int quits = 0;
    TAutomationSessions sessions(Registers, automation);
    sessions.OnQuit = [&quits] { ++quits; };
    const int a = sessions.Open(TSessionRole::Client, 1);
    const int b = sessions.Open(TSessionRole::Client, 2);
    sessions.Close(a);
    // The condition never holds, so the call serves only to run what has been posted. With one
    // session still open, nothing may have been.
    Loop.pumpUntil([] { return false; }, 0);
    EXPECT_EQ(quits, 0);
    sessions.Close(b);
    EXPECT_EQ(quits, 0);  // posted, not run inside the close
    Loop.pumpUntil([] { return false; }, 0);
    // The loop is pumped in the non-automation pass too, so that a quit posted by mistake would
    // show up here.
    EXPECT_EQ(quits, automation ? 1 : 0);
  }
}

class RecordingRegistration : public IServerRegistration {
 public:
  void Register() override { ++Registered; }
  void Unregister() override { ++Unregistered; }
  int Registered = 0;
  int Unregistered = 0;
};

TEST(ServerSwitches, TheSwitchesDecideRegistrationAndEnd) {
  struct Case {
    std::vector<std::string> Args;
    bool End;
    int Registered;
    int Unregistered;
    bool Automation;
  };
  // A switch is one slash or dash and the whole word, in any letter case. Two dashes, no prefix or
  // a shortened word count as a normal start, which registers and goes on. Given both switches,
  // registering wins although it comes second. The last two rows neither register nor end, and
  // only /Automation marks the start as made for automation.
  const Case cases[] = {
      {{"/RegServer"}, true, 1, 0, false},
      {{"-REGSERVER"}, true, 1, 0, false},
      {{"-unregserver"}, true, 0, 1, false},
      {{"-unregserver", "/regserver"}, true, 1, 0, false},
      {{"--regserver"}, false, 1, 0, false},
      {{"regserver"}, false, 1, 0, false},
      {{"/Reg"}, false, 1, 0, false},
      {{}, false, 1, 0, false},
      {{"/Automation"}, false, 0, 0, true},
      {{"-EMBEDDING"}, false, 0, 0, false},
  };
  for (const Case& k : cases) {
    // The row without arguments has no element 0 to name it by.
    SCOPED_TRACE(k.Args.empty() ? std::string("(none)") : k.Args[0]);
    RecordingRegistration registration;
    const TServerStartup startup = RunServerSwitches(k.Args, registration);
    EXPECT_EQ(startup.EndProgram, k.End);
    EXPECT_EQ(startup.ExitCode, 0);
    EXPECT_EQ(registration.Registered, k.Registered);
    EXPECT_EQ(registration.Unregistered, k.Unregistered);
    EXPECT_EQ(startup.StartedForAutomation, k.Automation);
  }
}

// The two calls throw different texts, so the message shows which of them was made.
class FailingRegistration : public IServerRegistration {
 public:
  void Register() override { throw std::runtime_error("no record store"); }
  void Unregister() override { throw std::runtime_error("record locked"); }
};

TEST(ServerSwitches, AFailedRegistrationSwitchSaysWhichAndEndsWithCodeOne) {
  struct Case {
    const char* Switch;
    const char* Said;
  };
  const Case cases[] = {
      {"/RegServer", "Cannot register the automation server: no record store\n"},
      {"-UnregServer", "Cannot unregister the automation server: record locked\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Switch);
    FailingRegistration registration;
    testing::internal::CaptureStderr();
    const TServerStartup startup = RunServerSwitches({k.Switch}, registration);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), k.Said);
    EXPECT_TRUE(startup.EndProgram);
    EXPECT_EQ(startup.ExitCode, 1);
    EXPECT_FALSE(startup.StartedForAutomation);
    // After a switch the failure goes to stderr and the exit code; RegistrationError is filled
    // only when the program goes on running.
    EXPECT_TRUE(startup.RegistrationError.empty());
  }
  // A normal start keeps going and carries the failure for the operator.
  FailingRegistration registration;
  const TServerStartup normal = RunServerSwitches({}, registration);
  EXPECT_FALSE(normal.EndProgram);
  EXPECT_EQ(normal.ExitCode, 0);
  EXPECT_EQ(normal.RegistrationError, "no record store");
}

// Modes may hold more channels than Shown reports, and at() throws on an index outside it,
// negative ones included, since the cast makes them huge.
class FakeAbortTarget : public IAbortTarget {
 public:
  void Abort() override { Log.push_back("abort"); }
  int ChannelCount() const override { return Shown; }
  TTriggerMode TriggerMode(int channel) const override { return Modes.at(static_cast<std::size_t>(channel)); }
  void SetTriggerMode(int channel, TTriggerMode mode) override {
    Log.push_back("set " + std::to_string(channel));
    Modes.at(static_cast<std::size_t>(channel)) = mode;
  }
  void StartSweepCycle() override { Log.push_back("start"); }
  int Shown = 4;
  std::vector<TTriggerMode> Modes;
  std::vector<std::string> Log;
};

TEST(Abort, SingleChannelsGoOnHoldBetweenTheAbortAndTheNewCycle) {
  using M = TTriggerMode;
  FakeAbortTarget target;
  // With four channels shown, 0 and 3 go from Single to Hold. Channel 5 is Single too but lies
  // beyond the count and keeps its mode. Channel 2 is on Hold already and gets no write, so the
  // log has only "set 0" and "set 3".
  target.Modes = {M::Single, M::Continuous, M::Hold, M::Single, M::Hold, M::Single};
  RunAbort(target);
  EXPECT_EQ(target.Modes, (std::vector<M>{M::Hold, M::Continuous, M::Hold, M::Hold, M::Hold, M::Single}));
  EXPECT_EQ(target.Log, (std::vector<std::string>{"abort", "set 0", "set 3", "start"}));
}

}  // namespace
