// The instrument path under faults, as a bench user meets them: the cable pulled during a
// sweep, transfers the box stalls or garbles, a request it refuses, a firmware download that
// breaks off, a controller that never comes back. The program answers each as the device
// session is meant to (a retry for one failure, the session stopped with "Not Ready" for a
// second or for a refused request, the next arrival probed again), never by hanging or
// crashing; and after the cable is plugged back it boots and sweeps again without a restart.

#include "tests/program/instrument/InstrumentSuite.h"
#include "tests/support/EmulatedAnalyzer/ProgramOnBed.h"
#include "tests/support/EmulatedAnalyzer/KnownNetwork.h"

namespace {

using TBox = TEmulatedAnalyzer;

// What the program shows once the fault has met it.
enum class TOutcome {
  SweepsOn,       // one failure retried: still "Ready", still sweeping
  SessionStops,   // "Not Ready" (the session stopped); it answers, and waits for a replug
  ReadsWait,      // the box measures nothing more: still "Ready", the loop still turns
  NeverReady,     // at boot: the box never gets its session
};

struct TFaultCase {
  const char* Name;
  // Before the program starts (boot faults) or during a sweep.
  std::function<void(TBox&)> BeforeStart;
  std::function<void(TBox&, TProgramOnBed&)> DuringSweep;
  TOutcome Outcome;
  // At boot: true once the box is where the fault leaves it.
  std::function<bool(TBox&)> Settled = nullptr;
};

void PrintTo(const TFaultCase& c, std::ostream* out) { *out << c.Name; }

// The program's own words for its state: the automation server's Ready.
bool ProgramReady(TProgramOnBed& program) {
  const TReplyFrame ready = program.Call("Ready ?");
  return ready.Status == 0 && ready.Value.kind() == Variant::Kind::Bool && ready.Value.asBool();
}

const TFaultCase Cases[] = {
    {"the cable pulled during a sweep", nullptr, [](TBox& box, TProgramOnBed&) { box.Unplug(); },
     TOutcome::SessionStops},
    {"the cable pulled, transfers ending with ENODEV", nullptr,
     [](TBox& box, TProgramOnBed&) { box.Unplug(TBox::TUnplugEnd::NoDevice); }, TOutcome::SessionStops},
    {"a read stalls once", nullptr, [](TBox& box, TProgramOnBed&) { box.FailNextRead(TBox::TReadFault::Stall); },
     TOutcome::SweepsOn},
    {"a read stalls, and its retry too", nullptr,
     [](TBox& box, TProgramOnBed&) { box.FailNextRead(TBox::TReadFault::Stall, 2); }, TOutcome::SessionStops},
    {"a read babbles once", nullptr, [](TBox& box, TProgramOnBed&) { box.FailNextRead(TBox::TReadFault::Babble); },
     TOutcome::SweepsOn},
    {"a read babbles, and its retry too", nullptr,
     [](TBox& box, TProgramOnBed&) { box.FailNextRead(TBox::TReadFault::Babble, 2); }, TOutcome::SessionStops},
    {"a short packet ends within a record", nullptr,
     [](TBox& box, TProgramOnBed&) { box.FailNextRead(TBox::TReadFault::ShortPacket); }, TOutcome::SweepsOn},
    {"reads never complete", nullptr, [](TBox& box, TProgramOnBed&) { box.HoldReads(true); }, TOutcome::ReadsWait},
    {"the box refuses the resynchronisation of an aborted sweep", nullptr,
     [](TBox& box, TProgramOnBed& program) {
       box.WithCore([](TAnalyzerCore& core) { core.RefuseRequest(vrResync); });
       // A new sweep setting aborts the sweep in flight.
       program.Call("SCPI.SENSe(1).SWEep.POINts = 401");
     },
     TOutcome::SessionStops},
    {"an EEPROM read comes back short", [](TBox& box) {
       box.WithCore([](TAnalyzerCore& core) { core.ShortenNextEepromRead(3); });
     },
     nullptr, TOutcome::SweepsOn},
    // The program says "Error loading controller firmware" in a box (the engine's boot
    // cases hold the text); here the controller keeps its CPU held and never re-enumerates.
    {"the firmware download is refused halfway",
     [](TBox& box) { box.WithCore([](TAnalyzerCore& core) { core.RefuseAnchorLoadsAfter(3); }); }, nullptr,
     TOutcome::NeverReady,
     [](TBox& box) {
       std::size_t writes = 0;
       box.WithCore([&](TAnalyzerCore& core) { writes = core.AnchorWrites().size(); });
       return writes == 3 && box.Counts().Reenumerations == 0;
     }},
    {"the controller never comes back from its re-enumeration", [](TBox& box) { box.StayAwayAfterReenumeration(); },
     nullptr, TOutcome::NeverReady, [](TBox& box) { return !box.Plugged(); }},
};

class InstrumentFaults : public TBedTest, public ::testing::WithParamInterface<TFaultCase> {};

TEST_P(InstrumentFaults, TheProgramAnswersAsTheSessionSaysAndSweepsAgainAfterAReplug) {
  const TFaultCase& c = GetParam();
  TAnalyzerSetup setup = AnalyzerSetupForRow(2);
  setup.Network = KnownNetwork;
  setup.Eeprom.assign(TAnalyzerCore::EepromSize, 0xFF);
  TBox& box = AddBox(setup);
  if (c.BeforeStart) c.BeforeStart(box);

  TProgramOnBed program(2);
  ASSERT_TRUE(program.Started());
  if (c.Outcome == TOutcome::NeverReady) {
    ASSERT_TRUE(program.Connect()) << program.Output();
    // The box is left alone: the program answers and waits for the next arrival.
    ASSERT_TRUE(program.WaitForTrace("Loading")) << "the model was not detected";
    ASSERT_TRUE(box.WaitUntil([&] { return c.Settled(box); }));
    EXPECT_FALSE(ProgramReady(program));
    EXPECT_EQ(program.TraceCount("Ready"), 0);
    EXPECT_EQ(program.Call("NAME ?").Status, 0u);
  } else {
    ASSERT_TRUE(program.WaitForTrace("First sweep of channel 1")) << program.Output();
    ASSERT_TRUE(program.Connect()) << program.Output();
    ASSERT_TRUE(ProgramReady(program));
    const std::uint64_t before = BoxPoints(box);
    const std::int64_t injectedNs = MonotonicNs();
    if (c.DuringSweep) c.DuringSweep(box, program);
    switch (c.Outcome) {
      case TOutcome::SweepsOn:
        ASSERT_TRUE(box.WaitUntil([&] { return BoxPoints(box) >= before + 5 * 201; }));
        EXPECT_TRUE(ProgramReady(program));
        EXPECT_EQ(program.TraceCount("Disconnected"), 0);
        break;
      case TOutcome::SessionStops: {
        // The program keeps answering while it finds out; how fast is reported, not judged.
        double slowestMs = 0;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (program.TraceCount("Disconnected") < 1 && std::chrono::steady_clock::now() < giveUp) {
          const auto asked = std::chrono::steady_clock::now();
          ASSERT_EQ(program.Call("NAME ?").Status, 0u) << "NAME ? failed while the session stopped";
          slowestMs = std::max(
              slowestMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asked).count());
        }
        ASSERT_TRUE(program.WaitForTraceCount("Disconnected", 1)) << program.Output();
        const auto at = TraceTime(program.TraceLines(), "Disconnected");
        ASSERT_TRUE(at);
        std::printf("%s: \"Not Ready\" %.1f ms after the fault; NAME ? meanwhile at worst %.1f ms\n", c.Name,
                    (*at - injectedNs) / 1e6, slowestMs);
        EXPECT_FALSE(ProgramReady(program));
        EXPECT_EQ(program.Call("NAME ?").Status, 0u);
        break;
      }
      case TOutcome::ReadsWait:
        // No time-out belongs to a read: the session waits, the loop answers.
        for (int i = 0; i < 20; ++i) EXPECT_EQ(program.Call("NAME ?").Status, 0u);
        EXPECT_TRUE(ProgramReady(program));
        EXPECT_EQ(program.TraceCount("Disconnected"), 0);
        break;
      case TOutcome::NeverReady:
        break;
    }
  }

  // Whatever happened, pulling the cable and plugging it back brings the sweep back.
  const int readyBefore = program.TraceCount("Ready");
  const int reenumerationsBefore = box.Counts().Reenumerations;
  box.Unplug();
  box.HoldReads(false);
  box.WithCore([](TAnalyzerCore& core) {
    core.RefuseRequest(vrResync, 0);
    core.RefuseAnchorLoadsAfter(-1);
  });
  box.Plug(TBox::TPlugAs::Cold);
  ASSERT_TRUE(program.WaitForTraceCount("Ready", readyBefore + 1)) << program.Output();
  EXPECT_EQ(box.Counts().Reenumerations, reenumerationsBefore + 1) << "booted again from cold";
  const std::uint64_t afterReplug = BoxPoints(box);
  ASSERT_TRUE(box.WaitUntil([&] { return BoxPoints(box) >= afterReplug + 3 * 201; })) << "no sweep after the replug";
  EXPECT_TRUE(ProgramReady(program));

  // And it still ends as it should.
  program.Client.Close();
  ASSERT_TRUE(program.Process().Signal(SIGTERM));
  const auto code = program.Process().Wait(std::chrono::seconds(60));
  ASSERT_TRUE(code.has_value()) << "the program did not end on SIGTERM";
  EXPECT_EQ(*code, 0) << program.Output();
}

INSTANTIATE_TEST_SUITE_P(Table, InstrumentFaults, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<TFaultCase>& param) {
                           std::string name;
                           for (const char* p = param.param.Name; *p; ++p) {
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           }
                           return name;
                         });

}  // namespace
