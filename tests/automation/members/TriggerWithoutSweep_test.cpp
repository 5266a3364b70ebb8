// The software triggers while the scanner waits for the bus but nothing can sweep: before
// the instrument arrived, while it loads, while it settles, after it was pulled and after a
// load failed. A trigger that started no sweep (*TRG as well) is refused (240), never
// reported done with the placeholders as data; the data keep them. A sweep that the
// instrument leaves half done fails the same way.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/AppContext.h"
#include "engine/link/Device.h"
#include "engine/link/InstrumentConfig.h"
#include "engine/sweep/Scanner.h"
#include "tests/automation/PathCalls.h"
#include "tests/support/FakeInstrument.h"
#include "tests/support/HeadlessModel.h"
#include "tests/support/ManualEventLoop.h"
#include "tests/support/TempDir.h"

namespace {

const std::string RefusedNotReady = "240 Hardware error: the instrument is not ready to sweep";
const std::string RefusedWentAway = "240 Hardware error: the instrument went away during the sweep";
const std::string RefusedNotWaiting = "211 Trigger system is not in the trigger wait state";

// "ok", or the command error's code and message.
std::string TriggerOutcome(const std::string& text) {
  const TAutomationReply reply = Call(text);
  if (reply.Ok()) return "ok";
  return std::to_string(static_cast<int>(reply.Status & 0xFFFFu) - 0x200) + " " + reply.Message;
}

std::string SingleSweep() { return TriggerOutcome("TRIGger.SEQuence.SINGle()"); }
std::string TriggerNow() { return TriggerOutcome("TRIGger.SEQuence.IMMediate()"); }

// How many of channel 1's points hold the placeholder (-200 dB in the log magnitude).
int PlaceholderCount() {
  const std::vector<double> data = Doubles("CALCulate(1).SELected.DATA.FDATa ?");
  int count = 0;
  for (std::size_t i = 0; i < data.size(); i += 2) count += data[i] == -200 ? 1 : 0;
  return count;
}

int PointCount() { return static_cast<int>(Doubles("CALCulate(1).SELected.DATA.FDATa ?").size() / 2); }

// What a phase answered, with what the scanner and the data showed after. The bus is
// chosen anew before each try, as a script that switches to it and back does.
struct TPhaseSeen {
  std::string SingleOutcome;
  std::string ImmediateOutcome;
  std::string StarTrgOutcome;  // *TRG
  bool NoCycle = false;
  bool DataUntouched = false;
};

TPhaseSeen TryTriggers(TScanner& scanner) {
  TPhaseSeen seen;
  const int cycles = scanner.CycleCount;
  const std::vector<double> data = Doubles("CALCulate(1).SELected.DATA.FDATa ?");
  EXPECT_EQ(Ask("TRIGger.SEQuence.SOURce = \"INT\""), "ok");
  EXPECT_EQ(Ask("TRIGger.SEQuence.SOURce = \"BUS\""), "ok");
  seen.SingleOutcome = SingleSweep();
  seen.ImmediateOutcome = TriggerNow();
  seen.StarTrgOutcome = TriggerOutcome("IEEE4882.TRG()");
  seen.NoCycle = scanner.CycleCount == cycles;
  seen.DataUntouched = Doubles("CALCulate(1).SELected.DATA.FDATa ?") == data;
  return seen;
}

// Tries the triggers the first time each phase shows: from a timer of the loop, the
// settling one from inside the scanner's own wait, and from the turn after the model's
// detection where the instrument then boots at once.
class TPhaseWatch {
 public:
  TPhaseWatch(ManualEventLoop& loop, TScanner& scanner) : Loop(loop), Scanner(scanner) {
    Timer = Loop.startTimer(50, true, [this] { TryOnce(); });
    Detected = Scanner.OnModelDetected;
    Scanner.OnModelDetected = [this](TObject* sender) {
      if (Detected) Detected(sender);
      Loop.post([this] { TryOnce(); });
    };
  }
  ~TPhaseWatch() {
    Loop.stopTimer(Timer);
    Scanner.OnModelDetected = Detected;
  }
  TPhaseWatch(const TPhaseWatch&) = delete;
  TPhaseWatch& operator=(const TPhaseWatch&) = delete;

  std::string Phase() const {
    if (Scanner.Active) return "";
    if (!Scanner.GetSession()) return "before the arrival";
    if (!Scanner.InstrumentKnown()) return Scanner.InstrumentArriving() ? "loading" : "";
    return "settling";
  }

  std::map<std::string, TPhaseSeen> Seen;

 private:
  void TryOnce() {
    const std::string now = Phase();
    if (!now.empty() && !Seen.count(now)) Seen[now] = TryTriggers(Scanner);
  }

  ManualEventLoop& Loop;
  TScanner& Scanner;
  TTimerId Timer = 0;
  TScanner::TEvent Detected;
};

// Every phase of a start answers with an error, never "done" with placeholders.
void ExpectRefused(const std::map<std::string, TPhaseSeen>& seen, const std::map<std::string, std::string>& expected) {
  for (const auto& [name, outcome] : expected) {
    SCOPED_TRACE(name);
    const auto it = seen.find(name);
    ASSERT_NE(it, seen.end()) << "the phase was never seen";
    EXPECT_EQ(it->second.SingleOutcome, outcome);
    EXPECT_EQ(it->second.ImmediateOutcome, outcome);
    EXPECT_EQ(it->second.StarTrgOutcome, outcome);
    EXPECT_TRUE(it->second.NoCycle);
    EXPECT_TRUE(it->second.DataUntouched);
  }
}

// The demo instrument's first start on the fake clock. Until the instrument settles the
// scanner has nothing to sweep and does not wait (211, as ever); while it settles it waits
// for the bus, but the trigger can start nothing.
TEST(TriggerWithoutSweep, EveryPhaseBeforeTheInstrumentIsReadyRefusesTheTrigger) {
  THeadlessModel program;
  TScanner& scanner = *program.Scanner;
  ASSERT_GT(PointCount(), 0);
  std::map<std::string, TPhaseSeen> seen;
  {
    TPhaseWatch watch(program.Loop, scanner);
    watch.Seen["before the arrival"] = TryTriggers(scanner);
    ASSERT_TRUE(program.PumpUntilReady());
    seen = watch.Seen;
  }
  ExpectRefused(seen, {{"before the arrival", RefusedNotWaiting},
                       {"loading", RefusedNotWaiting},
                       {"settling", RefusedNotReady}});

  // Once ready, the same call waits for its sweep and the data are measured.
  ASSERT_TRUE(program.PumpUntil([&] { return scanner.Active && scanner.TriggerState == TTriggerState::Waiting; }));
  const int cycles = scanner.CycleCount;
  EXPECT_EQ(SingleSweep(), "ok");
  EXPECT_EQ(scanner.CycleCount, cycles + 1);
  EXPECT_EQ(PlaceholderCount(), 0);
}

// A fake instrument of the two-port row on the link in place of the demo: it boots cold
// from a boot stream in a firmware folder of the test's own.
class FakeOnTheLink : public ::testing::Test {
 protected:
  static constexpr int Row = 6;

  FakeOnTheLink() {
    Device->SetModelIndex(Row);
    Device->CopyModelRow();
    TStrings lines = TInstrumentConfig::Load("").Lines();
    for (std::string& line : lines) {
      if (line.rfind("Folder=", 0) == 0) line = "Folder=" + program.Dir.Path("firmware");
    }
    std::filesystem::create_directories(program.Dir.Path("firmware"));
    WriteBytes(BootStream(), "0x01\r\n0x02\r\n");
    TAppContext::Instance().Install(std::make_unique<TInstrumentConfig>(lines, "test"));
    Fake = std::make_unique<FakeInstrument>(program.Loop, FakeInstrument::ForRow(Row, false));
    Fake->SetResponder([](const TCmdRequest&) { return TFakeReadings{{0.5, 0.1}, {0.25, -0.2}, {1.0, 0.0}}; });
    TAppContext::Instance().Attach<IUsbTransport>(Fake.get());
  }
  ~FakeOnTheLink() override { Fake->SetResponder(nullptr); }

  std::string BootStream() const { return program.Dir.Path("firmware/DSPFirmware9281"); }
  TScanner& Scanner() { return *program.Scanner; }
  bool PanelSays(const char* text) {
    return program.PumpUntil([&] { return program.Model->Panel(TStatusPanel::Ready).Text == text; });
  }

  // Declared first: the instrument outlives the model's session.
  std::unique_ptr<FakeInstrument> Fake;
  THeadlessModel program;
};

// The instrument measures, is pulled during a triggered sweep, comes back (loading,
// settling), is pulled again and comes back with a load that fails. Whenever the scanner
// waits for the bus but nothing can sweep, a trigger is refused; only a measured sweep is
// done.
TEST_F(FakeOnTheLink, PullsReturnsAndAFailedLoadNeverAnswerDone) {
  ASSERT_TRUE(PanelSays("Ready"));
  ASSERT_TRUE(program.PumpUntil([&] { return Scanner().Active != 0; }));
  ASSERT_EQ(Ask("TRIGger.SEQuence.SOURce = \"BUS\""), "ok");
  EXPECT_EQ(SingleSweep(), "ok");
  EXPECT_EQ(PlaceholderCount(), 0);
  const std::vector<double> measured = Doubles("CALCulate(1).SELected.DATA.FDATa ?");

  // Pulled while the triggered sweep is on its way out: the wait ends without the cycle,
  // and the call says why. The pull waits until the writer holds the blocked write: pulled
  // before it got there (a loaded machine), the block would stay armed for the next plug's
  // sweep, which then never ends.
  Fake->BlockNextWrite();
  const int cycles = Scanner().CycleCount;
  program.Loop.startTimer(0, false, [&] {
    EXPECT_EQ(Scanner().TriggerState, TTriggerState::Measuring);
    EXPECT_TRUE(Fake->WaitUntil([&] { return Fake->InFlight(UsbOutPipe) == 1; }));
    Fake->Unplug();
  });
  EXPECT_EQ(SingleSweep(), RefusedWentAway);
  EXPECT_EQ(Scanner().CycleCount, cycles);
  ASSERT_TRUE(PanelSays("Not Ready"));
  // The link dropped: the scanner holds, and a trigger is refused as ever.
  EXPECT_EQ(Scanner().TriggerState, TTriggerState::Hold);
  EXPECT_EQ(SingleSweep(), RefusedNotWaiting);
  // The bus chosen again after the pull: the scanner waits, but nothing can sweep.
  const TPhaseSeen afterPull = TryTriggers(Scanner());
  EXPECT_EQ(afterPull.SingleOutcome, RefusedNotReady);
  EXPECT_EQ(afterPull.ImmediateOutcome, RefusedNotReady);
  EXPECT_EQ(afterPull.StarTrgOutcome, RefusedNotReady);
  EXPECT_TRUE(afterPull.NoCycle);
  EXPECT_TRUE(afterPull.DataUntouched);
  EXPECT_EQ(Scanner().TriggerState, TTriggerState::Waiting);

  // Plugged back: it boots again and settles, each phase refused.
  std::map<std::string, TPhaseSeen> seen;
  {
    TPhaseWatch watch(program.Loop, Scanner());
    Fake->Plug();
    ASSERT_TRUE(program.PumpUntil([&] { return Scanner().Active != 0; }));
    seen = watch.Seen;
  }
  ExpectRefused(seen, {{"loading", RefusedNotReady}, {"settling", RefusedNotReady}});
  ASSERT_TRUE(PanelSays("Ready"));
  ASSERT_TRUE(program.PumpUntil([&] { return Scanner().TriggerState == TTriggerState::Waiting; }));
  EXPECT_EQ(SingleSweep(), "ok");

  // Pulled once more, and back with its boot stream gone: the load fails.
  Fake->Unplug();
  ASSERT_TRUE(PanelSays("Not Ready"));
  std::filesystem::remove(BootStream());
  program.Notifier.OpenNotices.clear();
  Fake->Plug();
  ASSERT_TRUE(program.PumpUntil([&] { return !program.Notifier.OpenNotices.empty(); }));
  ASSERT_TRUE(PanelSays("Not Ready"));
  EXPECT_FALSE(Scanner().Active);
  const TPhaseSeen afterFailedLoad = TryTriggers(Scanner());
  EXPECT_EQ(afterFailedLoad.SingleOutcome, RefusedNotReady);
  EXPECT_EQ(afterFailedLoad.ImmediateOutcome, RefusedNotReady);
  EXPECT_EQ(afterFailedLoad.StarTrgOutcome, RefusedNotReady);
  EXPECT_TRUE(afterFailedLoad.NoCycle);
  EXPECT_TRUE(afterFailedLoad.DataUntouched);
  EXPECT_EQ(measured.size(), Doubles("CALCulate(1).SELected.DATA.FDATa ?").size());
}

}  // namespace
