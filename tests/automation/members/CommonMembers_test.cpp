// The instrument-wide nodes over the headless model: the software triggers against every
// trigger source and state, INITiate's modes, *RST against the layout, OUTPut, the SYSTem
// switches and the date and time on a fake wall clock.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "automation/CommandErrors.h"
#include "automation/Dispatcher.h"
#include "automation/Shell.h"
#include "core/DataFolders.h"
#include "engine/ranges/ScanRange.h"
#include "engine/sweep/Scanner.h"
#include "remote/PathText.h"
#include "tests/automation/PathCalls.h"
#include "tests/support/FakeLocalClock.h"
#include "tests/support/HeadlessModel.h"
#include "ui/model/MiscSetup.h"

namespace {

// "ok", or the command error's code and message.
std::string Outcome(const TAutomationReply& reply) {
  if (reply.Ok()) return "ok";
  const int code = static_cast<int>(reply.Status & 0xFFFFu) - 0x200;
  return std::to_string(code) + " " + reply.Message;
}

// The demo instrument ready, the trigger source BUS and the scanner waiting for a trigger.
::testing::AssertionResult WaitingOnBusTrigger(THeadlessModel& program) {
  if (!program.PumpUntilReady()) return ::testing::AssertionFailure() << "the instrument never became ready";
  const std::string set = Ask("TRIGger.SEQuence.SOURce = \"BUS\"");
  if (set != "ok") return ::testing::AssertionFailure() << "setting the BUS source answered " << set;
  TScanner& scanner = *program.Scanner;
  if (!program.PumpUntil([&] { return scanner.TriggerState == TTriggerState::Waiting; }))
    return ::testing::AssertionFailure() << "the scanner never waited for the trigger";
  return ::testing::AssertionSuccess();
}

TTriggerMode Mode(THeadlessModel& program, int ch) { return program.Channel(ch).Range->TriggerMode; }

TEST(CommonMembers, SoftwareTriggersCheckTheStateThenTheSource) {
  // The link stays down: a trigger that passes the checks starts nothing, so both refuse
  // it at once: SINGle neither waits for a sweep that never comes nor calls it done.
  THeadlessModel program(false);
  TScanner& scanner = *program.Scanner;
  const std::string notWaiting = "211 Trigger system is not in the trigger wait state";
  const std::string external = "211 Invalid trigger source";
  const std::string notReady = "240 Hardware error: the instrument is not ready to sweep";
  const std::string notBus = "211 Trigger ignored: the trigger source is not BUS";
  struct Row {
    TTriggerSource Source;
    TTriggerState State;
    std::string Expected;
    std::string StarTrg;  // *TRG triggers the bus source only
  };
  const std::vector<Row> rows = {
      {TTriggerSource::Internal, TTriggerState::Hold, notWaiting, notWaiting},
      {TTriggerSource::Internal, TTriggerState::Measuring, notWaiting, notWaiting},
      {TTriggerSource::Internal, TTriggerState::Waiting, notReady, notBus},
      {TTriggerSource::External, TTriggerState::Hold, notWaiting, notWaiting},
      {TTriggerSource::External, TTriggerState::Waiting, external, notBus},
      {TTriggerSource::External, TTriggerState::Measuring, notWaiting, notWaiting},
      {TTriggerSource::Manual, TTriggerState::Waiting, notReady, notBus},
      {TTriggerSource::Manual, TTriggerState::Measuring, notWaiting, notWaiting},
      {TTriggerSource::Bus, TTriggerState::Waiting, notReady, notReady},
      {TTriggerSource::Bus, TTriggerState::Hold, notWaiting, notWaiting},
  };
  for (const Row& row : rows) {
    for (const char* member : {"TRIGger.SEQuence.IMMediate()", "TRIGger.SEQuence.SINGle()", "IEEE4882.TRG()"}) {
      SCOPED_TRACE(std::string(member) + " source " + std::to_string(int(row.Source)) + " state " +
                   std::to_string(int(row.State)));
      scanner.TriggerSource = row.Source;
      scanner.TriggerState = row.State;
      const int cycles = scanner.CycleCount;
      EXPECT_EQ(Outcome(Call(member)), std::string(member) == "IEEE4882.TRG()" ? row.StarTrg : row.Expected);
      EXPECT_EQ(scanner.TriggerState, row.State);
      EXPECT_EQ(scanner.CycleCount, cycles);
    }
  }
}

TEST(CommonMembers, TriggerSourceKeywordsAndTheBusOnlyStarTrg) {
  THeadlessModel program(false);
  TScanner& scanner = *program.Scanner;
  EXPECT_EQ(Ask("TRIGger.SEQuence.SOURce = \"bus\""), "ok");
  EXPECT_EQ(scanner.TriggerSource, TTriggerSource::Bus);
  EXPECT_EQ(Ask("TRIGger.SEQuence.SOURce ?"), "\"BUS\"");
  EXPECT_EQ(Outcome(Call("TRIGger.SEQuence.SOURce = \"B\"")), "205 Invalid trigger source specifier");
  EXPECT_EQ(scanner.TriggerSource, TTriggerSource::Bus);
  EXPECT_EQ(Ask("TRIGger.SEQuence.SOURce = \"manual\""), "ok");
  EXPECT_EQ(scanner.TriggerSource, TTriggerSource::Manual);
  // With MAN the bus trigger starts nothing, and says so whatever the state.
  for (TTriggerState state : {TTriggerState::Hold, TTriggerState::Waiting}) {
    scanner.TriggerState = state;
    EXPECT_EQ(Outcome(Call("IEEE4882.TRG()")).substr(0, 4), "211 ");
    EXPECT_EQ(scanner.TriggerState, state);
  }
  EXPECT_EQ(Ask("IEEE4882.WAI()"), "ok");
  EXPECT_EQ(Ask("IEEE4882.CLS()"), "ok");
}

TEST(CommonMembers, InitiateSwitchesHoldToSingleOnceAndContinuousReadsOnlyContinuous) {
  THeadlessModel program(false);
  EXPECT_EQ(Ask("INITiate(1).CONTinuous ?"), "1");
  EXPECT_EQ(Outcome(Call("INITiate(1).IMMediate()")), "213 Init ignored");
  EXPECT_EQ(Ask("INITiate(1).CONTinuous = 0"), "ok");
  EXPECT_EQ(Mode(program, 0), TTriggerMode::Hold);
  EXPECT_EQ(Ask("INITiate(1).IMMediate()"), "ok");
  EXPECT_EQ(Mode(program, 0), TTriggerMode::Single);
  EXPECT_EQ(Ask("INITiate(1).CONTinuous ?"), "0");
  EXPECT_EQ(Outcome(Call("INITiate(1).IMMediate()")), "213 Init ignored");
  EXPECT_EQ(Mode(program, 0), TTriggerMode::Single);
  EXPECT_EQ(Ask("INITiate(1).CONTinuous = 7"), "ok");
  EXPECT_EQ(Mode(program, 0), TTriggerMode::Continuous);
  // A channel beyond the layout is refused by the getter.
  const std::string beyond = std::to_string(program.Model->ChannelCount + 1);
  EXPECT_EQ(Outcome(Call("INITiate(" + beyond + ").IMMediate()")), "201 Channel index out of range");
}

TEST(CommonMembers, ResetHoldsTheShownChannelsOnly) {
  THeadlessModel program(false);
  program.Model->SetChannelLayout(4);
  EXPECT_EQ(Ask("IEEE4882.RST()"), "ok");
  const int shown = program.Model->ChannelCount;
  ASSERT_GE(shown, 1);
  for (int ch = 0; ch < TMain::ViewCount; ++ch) {
    SCOPED_TRACE(ch);
    EXPECT_EQ(Mode(program, ch), ch < shown ? TTriggerMode::Hold : TTriggerMode::Continuous);
  }
  // SYSTem:PRESet leaves the preset's mode.
  EXPECT_EQ(Ask("SYSTem.PRESet()"), "ok");
  EXPECT_EQ(Mode(program, 0), TTriggerMode::Continuous);
}

TEST(CommonMembers, OutputAnyNonZeroIsOn) {
  THeadlessModel program(false);
  EXPECT_EQ(Ask("OUTPut.STATe = 0"), "ok");
  EXPECT_EQ(program.Scanner->RFOut, 0);
  EXPECT_EQ(Ask("OUTPut.STATe ?"), "0");
  EXPECT_EQ(Ask("OUTPut.STATe = -1"), "ok");
  EXPECT_EQ(Ask("OUTPut.STATe ?"), "1");
}

TEST(CommonMembers, SingleWaitsForTheCycleOnTheDemoInstrument) {
  THeadlessModel program;
  ASSERT_TRUE(WaitingOnBusTrigger(program));
  TScanner& scanner = *program.Scanner;
  const int cycles = scanner.CycleCount;
  EXPECT_EQ(Ask("TRIGger.SEQuence.SINGle()"), "ok");
  EXPECT_EQ(scanner.CycleCount, cycles + 1);
  // IMMediate returns before the sweep is done.
  ASSERT_TRUE(program.PumpUntil([&] { return scanner.TriggerState == TTriggerState::Waiting; }));
  EXPECT_EQ(Ask("TRIGger.SEQuence.IMMediate()"), "ok");
  EXPECT_EQ(scanner.TriggerState, TTriggerState::Measuring);
}

// Runs SINGle while `interrupt` is called from inside its wait, once the sweep is under
// way; true when the sweep was still being measured then. The demo's sweep stands at its
// next pause until the timer has met it: on a loaded machine it could otherwise be measured
// whole before the timer runs. The hold is let go before the interruption, which may join
// the threads it keeps waiting; the replies that come meanwhile are handled only once the
// timer has returned. The timer also checks that other callers are served meanwhile.
bool SingleInterrupted(THeadlessModel& program, const std::function<void()>& interrupt, std::string& outcome) {
  TScanner& scanner = *program.Scanner;
  const auto held = program.Clock.Hold();
  std::string answered;
  bool interrupted = false;
  program.Loop.startTimer(0, false, [&] {
    answered = Ask("TRIGger.SEQuence.SOURce ?");
    program.Clock.Release();
    if (scanner.TriggerState != TTriggerState::Measuring) return;
    interrupted = true;
    interrupt();
  });
  outcome = Outcome(Call("TRIGger.SEQuence.SINGle()"));
  EXPECT_EQ(answered, "\"BUS\"");
  return interrupted;
}

// How many of channel 1's points hold the placeholder (-200 dB in the log magnitude).
int Unmeasured() {
  const std::vector<double> data = Doubles("CALCulate(1).SELected.DATA.FDATa ?");
  int count = 0;
  for (std::size_t i = 0; i < data.size(); i += 2) count += data[i] == -200 ? 1 : 0;
  return count;
}

// An ABORt, any restart of the triggered cycle and a shutdown end the wait without that
// cycle measured, and each is an execution error that says which: answered done, the next
// cycle's data, of another set-up, would pass for the sweep asked for. A restart counts
// whatever the trigger source after it: the preset, the recall and the source change below
// leave the internal one, which sweeps the new set-up at once.
TEST(CommonMembers, SingleEndsWithAnErrorOnAbortRestartOrShutdown) {
  const std::string anew = "200 Execution error: the sweep was started anew before it was measured";
  const struct {
    const char* Name;
    std::vector<std::string> Calls;  // sent while the sweep runs; none for the shutdown
    std::string Outcome;
  } kinds[] = {
      {"abort", {"ABORt()"}, "200 Execution error: the sweep was aborted before it was measured"},
      {"points", {"SENSe(1).SWEep.POINts = 301"}, anew},
      {"start", {"SENSe(1).FREQuency.STARt = 2e8"}, anew},
      {"averaging cleared", {"SENSe(1).AVERage.CLEar()"}, anew},
      {"preset", {"SYSTem.PRESet()"}, anew},
      {"*RST", {"IEEE4882.RST()"}, anew},
      {"recall of a state with the internal source", {"MMEMory.LOAD.STATe = \"internal\""}, anew},
      {"source INT, then points", {"TRIGger.SEQuence.SOURce = \"INT\"", "SENSe(1).SWEep.POINts = 301"}, anew},
      // The sweep waits for a trigger nobody gave: never a wait without end.
      {"source MAN", {"TRIGger.SEQuence.SOURce = \"MAN\""}, anew},
      {"shutdown", {}, "200 Execution error"},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.Name);
    THeadlessModel program;
    ASSERT_TRUE(program.PumpUntilReady());
    std::filesystem::create_directories(GetDataRoot());
    ASSERT_EQ(Ask("MMEMory.STORe.STATe = \"internal\""), "ok");
    ASSERT_TRUE(WaitingOnBusTrigger(program));
    TScanner& scanner = *program.Scanner;
    const int cycles = scanner.CycleCount;
    std::string outcome;
    const bool interrupted = SingleInterrupted(
        program,
        [&] {
          if (kind.Calls.empty()) return program.Loop.requestShutdown();
          for (const std::string& call : kind.Calls) EXPECT_EQ(Ask(call), "ok") << call;
        },
        outcome);
    EXPECT_TRUE(interrupted) << "the sweep ended before the timer";
    EXPECT_EQ(outcome, kind.Outcome);
    // Returned at once: no cycle was measured meanwhile.
    EXPECT_EQ(scanner.CycleCount, cycles);
  }
}

// Changes that leave the sweep's set-up as it was answer done after the one triggered
// sweep, with every point measured: a marker, a colour, the limit test, the active window,
// the same points again, and the trigger source alone, to the internal one, which measures
// the set-up again at once.
TEST(CommonMembers, SingleIsDoneAfterChangesThatKeepTheSetUp) {
  const struct {
    const char* Name;
    std::string Call;
  } changes[] = {
      {"marker", "CALCulate(1).SELected.MARKer(2).STATe = 1"},
      {"colour", "DISPlay.COLor.BACK = [40,50,60]"},
      {"limit test", "CALCulate(1).SELected.LIMit.STATe = 1"},
      {"active window", "DISPlay.WINDow(2).ACTivate()"},
      {"the same points", "SENSe(1).SWEep.POINts = 401"},
      {"source INT", "TRIGger.SEQuence.SOURce = \"INT\""},
  };
  for (const auto& change : changes) {
    SCOPED_TRACE(change.Name);
    THeadlessModel program;
    ASSERT_TRUE(program.PumpUntilReady());
    ASSERT_EQ(Ask("DISPlay.SPLit = 2"), "ok");
    ASSERT_EQ(Ask("SENSe(1).SWEep.POINts = 401"), "ok");
    ASSERT_TRUE(WaitingOnBusTrigger(program));
    TScanner& scanner = *program.Scanner;
    const int cycles = scanner.CycleCount;
    std::string outcome;
    EXPECT_TRUE(SingleInterrupted(program, [&] { EXPECT_EQ(Ask(change.Call), "ok"); }, outcome));
    EXPECT_EQ(outcome, "ok");
    EXPECT_EQ(scanner.CycleCount, cycles + 1);
    EXPECT_EQ(Ask("SENSe(1).SWEep.POINts ?"), "401");
    EXPECT_EQ(Unmeasured(), 0);
  }
}

TEST(SystemMembers, RemoteStateBeepersAndSystemCorrection) {
  THeadlessModel program(false);
  EXPECT_EQ(Ask("SYSTem.RWLock()"), "ok");
  EXPECT_EQ(program.Model->RemoteState, 2);
  EXPECT_EQ(Ask("SYSTem.REMote()"), "ok");
  EXPECT_EQ(program.Model->RemoteState, 1);
  EXPECT_EQ(Ask("SYSTem.LOCal()"), "ok");
  EXPECT_EQ(program.Model->RemoteState, 0);

  TMiscSetup& setup = *MiscSetup;
  EXPECT_EQ(Ask("SYSTem.BEEPer.COMPlete.STATe = 0"), "ok");
  EXPECT_FALSE(setup.BeepCompleteEnable);
  EXPECT_TRUE(setup.BeepWarningEnable);
  EXPECT_EQ(Ask("SYSTem.BEEPer.COMPlete.STATe ?"), "0");
  EXPECT_EQ(Ask("SYSTem.BEEPer.WARNing.STATe = 0"), "ok");
  EXPECT_EQ(Ask("SYSTem.BEEPer.WARNing.STATe ?"), "0");
  EXPECT_EQ(Ask("SYSTem.BEEPer.COMPlete.IMMediate()"), "ok");
  EXPECT_EQ(Ask("SYSTem.BEEPer.WARNing.IMMediate()"), "ok");

  // Every channel switches, shown or not; the active channel's is read back.
  EXPECT_EQ(Ask("SYSTem.CORRection.STATe = 0"), "ok");
  for (int ch = 0; ch < TMain::ViewCount; ++ch) EXPECT_FALSE(program.Channel(ch).Range->SystemCorrection) << ch;
  EXPECT_EQ(Ask("SYSTem.CORRection.STATe ?"), "0");
  program.Channel(program.Model->ActiveViewIndex).Range->SetSystemCorrection(true);
  EXPECT_EQ(Ask("SYSTem.CORRection.STATe ?"), "1");
}

TEST(SystemMembers, DateAndTimeOnTheWallClock) {
  THeadlessModel program(false);
  TFakeLocalClock clock;
  EXPECT_EQ(FormatPathValue(Call("SYSTem.DATE ?").Value), FormatPathValue(Variant(std::vector<double>{2025, 6, 15})));
  EXPECT_EQ(FormatPathValue(Call("SYSTem.TIME ?").Value), FormatPathValue(Variant(std::vector<double>{8, 45, 10})));

  const Variant time{std::vector<double>{12, 30, 5}};
  EXPECT_EQ(Outcome(CallWith("SYSTem.TIME", time)), "ok");
  EXPECT_EQ(clock.Time.Hour, 12);
  EXPECT_EQ(clock.Time.Minute, 30);
  EXPECT_EQ(clock.Time.Second, 5);
  EXPECT_EQ(clock.Time.Day, 15);

  const Variant leap{std::vector<double>{2024, 2, 29}, 1};  // any lower bound
  EXPECT_EQ(Outcome(CallWith("SYSTem.DATE", leap)), "ok");
  EXPECT_EQ(clock.Time.Year, 2024);
  EXPECT_EQ(clock.Time.Day, 29);
  EXPECT_EQ(clock.Time.Hour, 12);

  // Put in the right form, but not a date or time that exists: nothing set, nothing said.
  const TLocalDateTime before = clock.Time;
  for (const std::vector<double>& date : {std::vector<double>{2023, 2, 29}, std::vector<double>{2023, 13, 1}}) {
    const Variant v{date};
    EXPECT_EQ(Outcome(CallWith("SYSTem.DATE", v)), "ok");
  }
  const Variant midnight{std::vector<double>{24, 0, 0}};
  EXPECT_EQ(Outcome(CallWith("SYSTem.TIME", midnight)), "ok");
  EXPECT_EQ(clock.Sets, 2);
  EXPECT_EQ(clock.Time.Year, before.Year);
  EXPECT_EQ(clock.Time.Hour, before.Hour);

  // The system refusing is not reported either.
  clock.Refuse = true;
  const Variant noon{std::vector<double>{12, 0, 0}};
  EXPECT_EQ(Outcome(CallWith("SYSTem.TIME", noon)), "ok");
  EXPECT_EQ(clock.Time.Hour, 12);
  EXPECT_EQ(clock.Time.Minute, 30);
  clock.Refuse = false;

  // Bad forms and values: 220 for the form, 222 for NaN, a conversion error (no code) for
  // the rest; nothing set.
  const int sets = clock.Sets;
  struct Bad {
    const char* Member;
    Variant Value;
    std::string Expected;  // "" for a conversion error
  };
  const std::vector<Bad> bad = {
      {"SYSTem.DATE", Variant(2024.0), "220 Parameter error"},
      {"SYSTem.DATE", Variant(std::vector<double>{2024, 2}), "220 Parameter error"},
      {"SYSTem.TIME", Variant(std::vector<double>{1, 2, 3, 4}), "220 Parameter error"},
      {"SYSTem.TIME", Variant(std::vector<double>{1, std::nan(""), 3}), "222 Data out of range"},
      {"SYSTem.DATE", Variant(VariantArray{Variant("x"), Variant(1.0), Variant(1.0)}), ""},
      {"SYSTem.DATE", Variant(std::vector<double>{1e300, 1, 1}), ""},
      {"SYSTem.DATE", Variant(std::vector<double>{2024, 300, 1}), ""},
      {"SYSTem.TIME", Variant(std::vector<double>{-1, 0, 0}), ""},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(std::string(b.Member) + " " + FormatPathValue(b.Value));
    const TAutomationReply reply = CallWith(b.Member, b.Value);
    ASSERT_FALSE(reply.Ok());
    if (b.Expected.empty()) {
      EXPECT_EQ(reply.Status, CommandErrorStatus(0)) << reply.Message;
    } else {
      EXPECT_EQ(Outcome(reply), b.Expected);
    }
  }
  EXPECT_EQ(clock.Sets, sets);
}

TEST(CommonMembers, EveryMemberOfTheInstrumentWideNodesIsBuilt) {
  const TContract& contract = TContract::Get();
  const TMemberTable& table = TMemberTable::Program();
  for (const char* name :
       {"ISCPI_IEEE4882", "ISCPI_INITiate", "ISCPI_SYSTem", "ISCPI_SYSTem_BEEPer", "ISCPI_SYSTem_BEEPer_COMPlete",
        "ISCPI_SYSTem_BEEPer_WARNing", "ISCPI_SYSTem_CORRection", "ISCPI_TRIGger", "ISCPI_TRIGger_SEQuence",
        "ISCPI_OUTPut"}) {
    const int iface = contract.FindInterface(name);
    ASSERT_NE(iface, NoInterface) << name;
    for (int m : contract.Interfaces[static_cast<std::size_t>(iface)].Members)
      EXPECT_NE(table.Find(m), nullptr) << name << "." << contract.Members[static_cast<std::size_t>(m)].Name;
  }
}

}  // namespace
