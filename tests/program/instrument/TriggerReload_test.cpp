// Leaving the external trigger, directly, with a new sweep setting right behind, or through
// a reference-source change made while it is in force, on the rows whose DSP programs
// differ in kind: none (row 0), boot records (row 2) and the boot stream that loads only
// before re-enumeration (row 6). The automation calls return, no box opens, the sweep goes
// on, and the box saw the sweep abandoned before anything touched its DSP, then the init
// request, however soon a second abort followed the first. Each change comes more than
// once, the reference source and the points each time to the other value.

#include <string>
#include <vector>

#include "tests/program/instrument/InstrumentLog.h"
#include "tests/program/instrument/InstrumentSuite.h"
#include "tests/support/EmulatedAnalyzer/KnownNetwork.h"

namespace {

class TriggerReload : public TBedTest, public ::testing::WithParamInterface<int> {};

TEST_P(TriggerReload, LeavingTheExternalTriggerAbortsFirstLoadsWhatTheRowAllowsAndSweepsOn) {
  const int row = GetParam();
  TAnalyzerSetup setup = AnalyzerSetupForRow(row);
  setup.Network = KnownNetwork;
  TEmulatedAnalyzer& box = AddBox(setup);
  TProgramOnBed program(row);
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(program.WaitForTrace("First sweep of channel 1")) << program.Output();
  ASSERT_TRUE(program.Connect()) << program.Output();

  struct TStep {
    std::string Name;
    // Made one after the other while the external trigger is in force.
    std::vector<std::string> Changes;
    int Points;  // of channel 1's sweep afterwards
  };
  std::vector<TStep> steps;
  for (int round = 1; round <= 3; ++round) {
    const std::string suffix = ", round " + std::to_string(round);
    const bool odd = round % 2 != 0;
    const int points = odd ? 401 : 201;
    const std::string internal = "TRIGger.SEQuence.SOURce = \"INTernal\"";
    steps.push_back({"external then internal" + suffix, {internal}, odd ? 201 : 401});
    steps.push_back({"internal, and at once another number of points" + suffix,
                     {internal, "SCPI.SENSe(1).SWEep.POINts = " + std::to_string(points)}, points});
    steps.push_back({"the reference source while external" + suffix,
                     {std::string("SENSe(1).ROSCillator.SOURce = ") + (odd ? "\"EXTernal\"" : "\"INTernal\"")},
                     points});
  }
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.Name);
    const TReplyFrame external = program.Call("TRIGger.SEQuence.SOURce = \"EXTernal\"");
    ASSERT_EQ(external.Status, 0u) << external.Message;
    const std::uint64_t armed = BoxPoints(box);
    ASSERT_TRUE(box.WaitUntil([&] { return BoxPoints(box) >= armed + 201; }))
        << "no sweep under the external trigger";

    const std::size_t mark = BoxLogSize(box);
    for (const std::string& call : step.Changes) {
      const TReplyFrame change = program.Call(call, 60'000);
      ASSERT_EQ(change.Status, 0u) << call << ": " << change.Message;
    }
    // The vendor requests went out within the call; the init request follows on the
    // writer's pipe.
    box.WaitUntil([&] {
      const std::vector<std::string> sent = BoxLogFrom(box, mark);
      return FirstEntry(sent, "record FFFE") < sent.size();
    });
    const std::vector<std::string> log = BoxLogFrom(box, mark);
    const std::size_t resync = FirstEntry(log, "control 6 ");
    const std::size_t bootBegin = FirstEntry(log, "control 7 ");
    const std::size_t init = FirstEntry(log, "record FFFE");
    ASSERT_LT(resync, log.size()) << "the sweep was not abandoned: " << Joined(log);
    ASSERT_LT(init, log.size()) << "no init request: " << Joined(log);
    EXPECT_LT(resync, init) << Joined(log);
    if (row == 2) {
      // Boot records: loaded again, after the abort, read back and started, then the init.
      ASSERT_LT(bootBegin, log.size()) << Joined(log);
      EXPECT_LT(resync, bootBegin) << Joined(log);
      EXPECT_LT(bootBegin, FirstEntry(log, "control 10 ")) << Joined(log);
      EXPECT_LT(FirstEntry(log, "control 10 "), init) << Joined(log);
      EXPECT_GT(CountEntries(log, "control 8 "), 0u) << Joined(log);
    } else {
      // No DSP program (row 0), or one that loads only before re-enumeration (row 6): the
      // DSP is kept and the init request alone sets the hardware up again.
      EXPECT_EQ(CountEntries(log, "control 7 "), 0u) << Joined(log);
      EXPECT_EQ(CountEntries(log, "control 8 "), 0u) << Joined(log);
      EXPECT_EQ(CountEntries(log, "control 10 "), 0u) << Joined(log);
    }

    const std::uint64_t after = BoxPoints(box);
    ASSERT_TRUE(box.WaitUntil([&] { return BoxPoints(box) >= after + 3 * step.Points; })) << "the sweep stopped";
    EXPECT_TRUE(AutomationReady(program));
  }
  const TReplyFrame source = program.Call("TRIGger.SEQuence.SOURce ?");
  ASSERT_EQ(source.Status, 0u);
  EXPECT_EQ(source.Value.asString(), "EXT");
  const TNotices notices = ProgramNotices(program);
  EXPECT_TRUE(notices.Opened.empty()) << Joined(notices.Opened);
}

INSTANTIATE_TEST_SUITE_P(Rows, TriggerReload, ::testing::Values(0, 2, 6),
                         [](const ::testing::TestParamInfo<int>& param) { return "Row" + std::to_string(param.param); });

}  // namespace
