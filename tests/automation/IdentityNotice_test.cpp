// The identification the bridge answers *IDN? with, against the program's own. The bridge's
// link keeps the text between queries; the remote-control module tells it of every change.
// Over the headless program with the fake instrument and the real dispatcher: after the
// session comes up, a serial number is written, the session closes and comes up again,
// the link answers the identification of that moment, and asks the program at most once.

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "automation/Dispatcher.h"
#include "automation/Gpib.h"
#include "bridge/AutomationLink.h"
#include "tests/automation/RemoteCalBench.h"
#include "tests/support/FakeBridge.h"

namespace {

// The socket between the module and the bridge's link, short-circuited: a call goes to the
// dispatcher at once, and what the module sent before the reply arrives before it.
class TDirectPeer final : public IAutomationPeer, public IBridgeSink {
 public:
  int Calls = 0;

  std::string SocketPath() const override { return {}; }
  bool Notify(TNotifyKind kind, std::int32_t a, std::int32_t b) override {
    Notes.push_back({kind, a, b});
    return true;
  }
  void SetBridgeCheck(std::function<bool(std::int64_t)>) override {}
  void SetOnBridgeOpened(std::function<void()>) override {}

  std::uint32_t Open() override { return 0; }
  std::uint32_t Send(const TPathCall& call) override {
    ++Calls;
    const TAutomationReply reply = TDispatcher().Call(call);
    Reply = TReplyFrame{++LastId, reply.Status, reply.Value, reply.Message, reply.Interface, reply.Source};
    HasReply = true;
    return LastId;
  }
  bool Poll() override {
    while (!Notes.empty()) {
      const TNotifyFrame note = Notes.front();
      Notes.pop_front();
      if (OnNotify) OnNotify(note);
    }
    if (HasReply) {
      HasReply = false;
      if (OnReply) OnReply(Reply);
    }
    return true;
  }
  std::uint32_t Status() const override { return 0; }

 private:
  std::deque<TNotifyFrame> Notes;
  TReplyFrame Reply;
  bool HasReply = false;
  std::uint32_t LastId = 0;
};

TEST(IdentityNotice, TheBridgeAnswersTheIdentificationOfTheMomentThroughSessionsAndSerialNumbers) {
  TRemoteCalBench bench;
  TScanner& scanner = *bench.Program.Scanner;
  TDirectPeer peer;
  TFakeLauncher launcher;
  TGPIBSetup setup;
  setup.Sink = &peer;
  setup.Launcher = &launcher;
  TGPIB gpib(setup);
  AutomationLink link(peer, {});
  ASSERT_EQ(link.Connect(), 0u);
  TPathCall name;
  name.Member = "NAME";
  const auto answer = [&] {
    Variant value;
    EXPECT_EQ(link.Call(name, value), 0u);
    return value.kind() == Variant::Kind::String ? value.asString() : std::string("?");
  };
  const std::uint8_t serial[] = {'0', '0', 'K', 'Z', '0', '7', '1', '6'};

  struct Step {
    const char* Name;
    std::function<void()> Change;
  };
  const std::vector<Step> steps = {
      {"the session up", [] {}},
      {"a serial number written", [&] { scanner.WriteEEPROM(TEepromAccess::SerialNumberAddress, serial); }},
      {"the session closed", [&] { scanner.CloseSession(); }},
      {"the session up again",
       [&] {
         scanner.OpenSession();
         ASSERT_TRUE(bench.Program.PumpUntil([&] { return scanner.Active != 0; }));
       }},
  };
  std::string previous;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.Name);
    step.Change();
    const std::string now = Device->GetIdentification();
    EXPECT_NE(now, previous);
    const int calls = peer.Calls;
    EXPECT_EQ(answer(), now);
    EXPECT_EQ(answer(), now);
    EXPECT_EQ(peer.Calls - calls, 1);
    previous = now;
  }
  EXPECT_NE(previous.find("00KZ0716"), std::string::npos) << previous;
}

}  // namespace
