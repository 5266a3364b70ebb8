// The active trace's processing nodes over the headless demo model: keywords parsed by the
// trace, clamps without errors, refusals that leave the value, the gate rules and the
// display change of MEMorize.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "automation/Dispatcher.h"
#include "automation/Shell.h"
#include "core/FloatText.h"
#include "engine/ranges/ScanRange.h"
#include "tests/automation/PathCalls.h"
#include "tests/support/HeadlessModel.h"
#include "traces/Trace.h"

namespace {

const std::string Sel = "CALCulate(1).SELected.";
// Built from Sel, so it has to stay below it: namespace-scope objects of one source file are
// initialised in the order they are defined.
const std::string GateTime = Sel + "FILTer.GATE.TIME.";

class MathMembersTest : public ::testing::Test {
 protected:
  // Looks the trace up again at each call, so after SetActiveTrace it returns the newly active
  // one; a stored reference would stay on the old trace.
  TTrace& Active() { return *Program.Channel(0).Trace(Program.Channel(0).ActiveTraceIndex); }
  THeadlessModel Program;
};

// The rows share one model and run in order, so Stored carries over: "maximum" stores MAX, and the
// refused "NOR" after it must still read MAX. Moving or removing a row changes what the next one
// may expect.
TEST_F(MathMembersTest, KeywordsAreTheTracesAndABadOneLeavesTheValue) {
  struct Row {
    const char* Member;
    const char* Text;
    const char* Reply;  // "ok" or the error
    const char* Stored;
  };
  const Row rows[] = {
      {"MATH.FUNCtion", "DIV", "ok", "NORM"},  // no memory yet: ignored, no error
      {"MATH.FUNCtion", "X", "error 0x800402D2 \"Invalid data math specifier\" [ISCPI_CALCulate_SELected_MATH]",
       "NORM"},
      {"FILTer.GATE.TIME.SHAPe", "maximum", "ok", "MAX"},
      {"FILTer.GATE.TIME.SHAPe", "NOR",
       "error 0x800402DA \"Invalid gating shape specifier\" [ISCPI_CALCulate_SELected_FILTer_GATE_TIME]", "MAX"},
      {"FILTer.GATE.TIME.TYPE", "notch", "ok", "NOTC"},
      {"FILTer.GATE.TIME.TYPE", "N",
       "error 0x800402DB \"Invalid gating type specifier\" [ISCPI_CALCulate_SELected_FILTer_GATE_TIME]", "NOTC"},
      {"CONVersion.FUNCtion", "ZTSH", "ok", "ZTSH"},  // not ZTR, its shorter neighbour
      {"CONVersion.FUNCtion", "Q", "error 0x800402D9 \"Invalid conversion specifier\" [ISCPI_CALCulate_SELected_CONVersion]",
       "ZTSH"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.Member) + " " + r.Text);
    // The keyword goes out in quotes and the stored one comes back in quotes, in its short
    // upper-case form whatever the case of the put.
    EXPECT_EQ(Ask(Sel + r.Member + " = \"" + r.Text + "\""), r.Reply);
    EXPECT_EQ(Ask(Sel + r.Member + " ?"), std::string("\"") + r.Stored + "\"");
  }
  // Stored while conversion is off; the switch is its own.
  EXPECT_EQ(Ask(Sel + "CONVersion.STATe ?"), "0");
  EXPECT_EQ(Ask(Sel + "CONVersion.STATe = 1"), "ok");
  EXPECT_EQ(Ask(Sel + "CONVersion.STATe ?"), "1");

  // Has to follow the table, whose first row relies on there being no memory. With memory stored,
  // the same DIV that was accepted but ignored there now takes effect.
  EXPECT_EQ(Ask(Sel + "MATH.MEMorize()"), "ok");
  EXPECT_EQ(Ask(Sel + "MATH.FUNCtion = \"subtract\""), "ok");
  EXPECT_EQ(Ask(Sel + "MATH.FUNCtion ?"), "\"SUBT\"");
  EXPECT_EQ(Ask(Sel + "MATH.FUNCtion = \"DIV\""), "ok");
  EXPECT_EQ(Ask(Sel + "MATH.FUNCtion ?"), "\"DIV\"");
}

// The path text names no trace, so the same string reaches trace 1 and then trace 0 as the active
// index changes. Checking both Smoothing flags also catches a put that lands on both traces.
TEST_F(MathMembersTest, MembersFollowTheActiveTraceOfTheMoment) {
  Program.Channel(0).SetTraceCount(2);
  Program.Channel(0).SetActiveTrace(1);
  EXPECT_EQ(Ask(Sel + "SMOothing.STATe = 1"), "ok");
  EXPECT_TRUE(Program.Channel(0).Trace(1)->Smoothing);
  EXPECT_FALSE(Program.Channel(0).Trace(0)->Smoothing);
  Program.Channel(0).SetActiveTrace(0);
  EXPECT_EQ(Ask(Sel + "SMOothing.STATe ?"), "0");
}

// Data becomes DataAndMemory, so the new memory is seen beside the data. Memory and None stay as
// they are, although the command succeeds in each case.
TEST_F(MathMembersTest, MemorizeWidensOnlyADataOnlyDisplay) {
  EXPECT_EQ(Active().TraceDisplay, TTraceDisplay::Data);
  EXPECT_EQ(Ask(Sel + "MATH.MEMorize()"), "ok");
  ASSERT_TRUE(Active().HasMemory());
  EXPECT_EQ(Active().TraceDisplay, TTraceDisplay::DataAndMemory);
  Active().SetTraceDisplay(TTraceDisplay::Memory);
  EXPECT_EQ(Ask(Sel + "MATH.MEMorize()"), "ok");
  EXPECT_EQ(Active().TraceDisplay, TTraceDisplay::Memory);
  Active().SetTraceDisplay(TTraceDisplay::None);
  EXPECT_EQ(Ask(Sel + "MATH.MEMorize()"), "ok");
  EXPECT_EQ(Active().TraceDisplay, TTraceDisplay::None);
}

// An out-of-range put answers "ok" and stores the nearest limit: an aperture of 50 reads 20 and
// one of 0 reads 0.01. The phase is clamped too, not wrapped: -400 reads -360, not -40.
TEST_F(MathMembersTest, ValuesAreClampedWithoutError) {
  struct Row {
    const char* Member;
    const char* Put;
    const char* Read;
  };
  const Row rows[] = {
      {"SMOothing.APPerture", "50", "20"},       {"SMOothing.APPerture", "0", "0.01"},
      {"SMOothing.APPerture", "3.5", "3.5"},     {"CORRection.EDELay.TIME", "11", "10"},
      {"CORRection.EDELay.TIME", "-1e-9", "-1e-09"}, {"CORRection.OFFSet.PHASe", "-400", "-360"},
      {"CORRection.OFFSet.PHASe", "45", "45"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.Member) + " " + r.Put);
    EXPECT_EQ(Ask(Sel + r.Member + " = " + r.Put), "ok");
    // The expected text goes through a double and FormatShortest, so the comparison doesn't depend
    // on how the number is spelled in the table.
    EXPECT_EQ(Ask(Sel + r.Member + " ?"), FormatShortest(std::stod(r.Read)));
  }
}

// The status 0x800402DE carries the command error in its low 16 bits, offset by 0x200: 0x2DE -
// 0x200 = 0xDE = 222, data out of range.
TEST_F(MathMembersTest, NonFiniteNumbersAreRefusedBeforeTheTrace) {
  const char* members[] = {"SMOothing.APPerture", "CORRection.EDELay.TIME", "CORRection.OFFSet.PHASe",
                           "FILTer.GATE.TIME.STARt", "FILTer.GATE.TIME.STOP", "FILTer.GATE.TIME.CENTer",
                           "FILTer.GATE.TIME.SPAN"};
  const double bad[] = {std::nan(""), std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity()};
  for (const char* member : members) {
    TPathCall read;
    std::string error;
    ASSERT_TRUE(ParsePathCall(Sel + member + " ?", read, error)) << error;
    // Read once before the loop: each refusal must leave this value, so it serves for all three
    // bad numbers.
    const Variant before = TDispatcher().Call(read).Value;
    for (double value : bad) {
      SCOPED_TRACE(std::string(member) + " " + std::to_string(value));
      // Path text can't carry NaN or an infinity, so the put is made from the parsed query: same
      // member, with the kind changed and the number placed directly in Args.
      TPathCall put = read;
      put.Kind = TMemberKind::Put;
      put.Args = {Variant(value)};
      const TAutomationReply reply = TDispatcher().Call(put);
      EXPECT_EQ(reply.Status, 0x800402DEu);
      EXPECT_EQ(TDispatcher().Call(read).Value, before);
    }
  }
}

// Adds the conditions the gate tests start from: a linear frequency sweep with a nonzero span, and
// a time range that isn't empty. A failed ASSERT in SetUp keeps the test body from running.
class GateTest : public MathMembersTest {
 protected:
  void SetUp() override {
    Range().SetSweepType(TSweepType::Linear);
    ASSERT_TRUE(Range().IsLinearFrequencySweep());
    ASSERT_NE(Range().GetFrequencySpan(), 0);
    // Taken after the sweep type is set and then kept for the whole test as the bounds to compare
    // with.
    Tmin = Active().GetTimeMinLimit();
    Tmax = Active().GetTimeMaxLimit();
    ASSERT_LT(Tmin, Tmax);
  }
  TScanRange& Range() { return *Program.Channel(0).Range; }
  // An error reply doesn't start with a number, so std::stod throws and the test fails instead of
  // going on with a wrong value.
  double Read(const char* member) { return std::stod(Ask(GateTime + member + " ?")); }
  std::string Put(const char* member, double value) {
    return Ask(GateTime + member + " = " + FormatShortest(value));
  }
  double Tmin = 0, Tmax = 0;
};

// One continuous sequence in which each step starts from the gate the previous one left. The start
// and stop are first set to -1 ns and 1 ns, so the put of 2 ns really crosses the stop and the put
// of -3 ns really crosses the start.
TEST_F(GateTest, LimitsMoveEachOtherAndStayWithinTheTimeLimits) {
  ASSERT_EQ(Put("STARt", -1e-9), "ok");
  ASSERT_EQ(Put("STOP", 1e-9), "ok");

  // A start above the stop takes the stop along; a stop below the start the start.
  EXPECT_EQ(Put("STARt", 2e-9), "ok");
  EXPECT_DOUBLE_EQ(Read("STARt"), 2e-9);
  EXPECT_DOUBLE_EQ(Read("STOP"), 2e-9);
  EXPECT_EQ(Put("STOP", -3e-9), "ok");
  EXPECT_DOUBLE_EQ(Read("STARt"), -3e-9);
  EXPECT_DOUBLE_EQ(Read("STOP"), -3e-9);

  // Six significant digits.
  EXPECT_EQ(Put("STOP", 1.23456789e-9), "ok");
  EXPECT_DOUBLE_EQ(Read("STOP"), 1.23457e-9);

  // A centre at the upper limit leaves no room: width 0 there (on six digits).
  EXPECT_EQ(Put("CENTer", Tmax), "ok");
  // Rounding to six significant digits moves a value by at most 5 parts in a million, so a
  // relative tolerance of 1e-5 covers it.
  EXPECT_NEAR(Read("CENTer"), Tmax, 1e-5 * Tmax);
  EXPECT_EQ(Read("SPAN"), 0);

  // A span wider than the limits is clamped to them.
  EXPECT_EQ(Put("SPAN", 10 * (Tmax - Tmin)), "ok");
  EXPECT_NEAR(Read("SPAN"), Tmax - Tmin, 1e-5 * (Tmax - Tmin));
  EXPECT_GE(Read("STARt"), Tmin - 1e-6 * Tmax);
  EXPECT_LE(Read("STOP"), Tmax + 1e-6 * Tmax);

  // Far outside: clamped to the limits.
  EXPECT_EQ(Put("STARt", -1e6), "ok");
  EXPECT_NEAR(Read("STARt"), Tmin, 1e-5 * Tmax);
}

// Outside a linear sweep, switching the gate on is ignored rather than refused: the reply is "ok"
// but the state reads 0.
TEST_F(GateTest, StateOnlyInALinearSweepWithASpan) {
  EXPECT_EQ(Ask(GateTime + "STATe = 1"), "ok");
  EXPECT_EQ(Ask(GateTime + "STATe ?"), "1");
  // Switched off before the sweep type changes, so the 0 read at the end comes from the ignored
  // put and not from a gate that the change itself turned off.
  EXPECT_EQ(Ask(GateTime + "STATe = 0"), "ok");
  Range().SetSweepType(TSweepType::Log);
  EXPECT_EQ(Ask(GateTime + "STATe = 1"), "ok");
  EXPECT_EQ(Ask(GateTime + "STATe ?"), "0");
}

}  // namespace
