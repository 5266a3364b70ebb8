// The CALCulate branch over the headless demo model: traces addressed by number, their
// parameter texts and ports, the active trace's format keywords, and the four data arrays
// against the trace's and the range's own vectors, bit for bit.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "automation/Dispatcher.h"
#include "automation/Shell.h"
#include "engine/ranges/MeasParam.h"
#include "engine/ranges/ScanRange.h"
#include "tests/automation/PathCalls.h"
#include "tests/support/HeadlessModel.h"
#include "traces/Trace.h"

namespace {

// The pairs of a complex vector as the arrays carry them.
std::vector<double> Pairs(const TComplexes& v) {
  // Each complex value becomes two neighbouring doubles, real part at 2i and imaginary part at 2i
  // + 1, so 51 points give 102 numbers.
  std::vector<double> out;
  for (const TComplex& c : v) {
    out.push_back(c.Re);
    out.push_back(c.Im);
  }
  return out;
}

// The sizes are compared first, which keeps memcmp within both buffers. Comparing bytes is
// stricter than ==: 0.0 and -0.0 differ here, while NaNs with identical bits match.
bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

const std::string Calc = "CALCulate(1).";
const std::string Data = "CALCulate(1).SELected.DATA.";
// The low part 0x2CA is the base 0x200 plus 0xCA, that is command error 202.
const std::string TraceError = "error 0x800402CA \"Trace index out of range\" [ISCPI_CALCulate]";

// GoogleTest builds a new fixture for each test, so the model starts afresh and no trace count,
// format or selection carries over. The accessors take zero-based indices, while the paths count
// from 1.
class CalculateMembersTest : public ::testing::Test {
 protected:
  TChannel& Channel(int i = 0) const { return Program.Channel(i); }
  TScanRange& Range() const { return *Channel().Range; }
  TTrace& Trace(int i) const { return *Channel().Trace(i); }
  // The index is looked up at each call, so the result follows a selection made in the middle of a
  // test.
  TTrace& Active() const { return *Channel().Trace(Channel().ActiveTraceIndex); }

  // 51 points, every one measured with distinct values, the traces recomputed.
  void Measure() {
    Range().SetPoints(51);
    ASSERT_EQ(Range().Count(), 51);
    for (int p = 0; p < Range().Count(); ++p) {
      TScanPoint& point = *Range().ScanPoint(p);
      // S11, S21 and both B readings change with p, so an array shifted by a point would not
      // match.
      point.S11 = {0.1 + 1e-3 * p, -0.3};
      point.S21 = {0.9 - 7e-3 * p, 0.05 + 1e-3 * p};
      point.S12 = {0.85, -0.07};
      point.S22 = {0.2, 0.1};
      // The two elements are the readings for source ports 1 and 2. They start at 0.25 and 0.5 and
      // differ at every point, so taking the wrong port shows up.
      point.BValue = {0.25 + 1e-4 * p, 0.5 + 3e-4 * p};
    }
    // This has to follow the filling loop: the traces derive their display vectors from the
    // range's points.
    for (int t = 0; t < Channel().Count(); ++t) Trace(t).Recalculate();
  }

  THeadlessModel Program;
};

TEST_F(CalculateMembersTest, TraceNumbersAreCheckedAgainstTheChannelsCount) {
  Channel().SetTraceCount(5);
  EXPECT_EQ(Call(Calc + "PARameter(5).DEFine ?").Status, 0u);
  EXPECT_EQ(Ask(Calc + "PARameter(6).DEFine ?"), TraceError);
  EXPECT_EQ(Ask(Calc + "PARameter(0).DEFine ?"), TraceError);
  // The lowest integer guards the step to a zero-based index, where subtracting 1 before checking
  // the range would overflow.
  EXPECT_EQ(Ask(Calc + "PARameter(-2147483648).DEFine ?"), TraceError);

  // COUNt is the channel's, clamped; the node's own trace does not matter.
  EXPECT_EQ(Ask(Calc + "PARameter(1).COUNt ?"), "5");
  const struct {
    std::int32_t Put;
    const char* Reads;
  } counts[] = {{0, "1"}, {99, "16"}, {3, "3"}, {INT32_MIN, "1"}, {INT32_MAX, "16"}};
  for (const auto& c : counts) {
    SCOPED_TRACE(c.Put);
    const Variant value(c.Put);
    // The variant takes the place of the 0 written in the path: 99 reads back as 16, whereas a
    // real 0 would read back as 1.
    EXPECT_EQ(Call(Calc + "PARameter(1).COUNt = 0", &value).Status, 0u);
    EXPECT_EQ(Ask(Calc + "PARameter(1).COUNt ?"), c.Reads);
  }
  // Relies on the last row of the table, which left the count clamped at 16.
  EXPECT_EQ(Call(Calc + "PARameter(16).DEFine ?").Status, 0u);

  // A node kept past a lowered count reports the getter's error, not a missing trace.
  TPathCall call;
  std::string error;
  // Parsing succeeds while trace 16 still exists. The count drops to 2 before the dispatch, so the
  // trace can only be found missing when the call runs.
  ASSERT_TRUE(ParsePathCall(Calc + "PARameter(16).SPORt ?", call, error));
  Channel().SetTraceCount(2);
  EXPECT_EQ(TDispatcher().Call(call).Status, 0x800402CAu);
}

TEST_F(CalculateMembersTest, DefineTakesOnlyTheExactTextsAndReadsWithThePort) {
  EXPECT_EQ(Ask(Calc + "PARameter(1).DEFine = \"S12\""), "ok");
  EXPECT_EQ(Trace(0).Parameter, MeasParam::S12);
  // An unknown text is answered "ok" and leaves S12 in place, so only the trace itself shows the
  // refusal. Matching is exact in case and spaces, and even "Power Sensor", the name used when
  // reading, is not accepted.
  for (const char* text : {"s12", " S21", "S21 ", "Power Sensor", "", "A(1)", "S2"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Ask(Calc + "PARameter(1).DEFine = \"" + text + "\""), "ok");
    EXPECT_EQ(Trace(0).Parameter, MeasParam::S12);
  }

  Channel().SetTraceCount(2);
  EXPECT_EQ(Ask(Calc + "PARameter(2).DEFine = \"B\""), "ok");
  EXPECT_EQ(Ask(Calc + "PARameter(2).DEFine ?"), "\"B(1)\"");
  Trace(1).SetParameter(MeasParam::PowerSensor);
  // The stored port is zero-based, so 1 reads as "(2)". It survives the change of parameter below,
  // which is why R2 then reads as "R2(2)".
  Trace(1).SetSPort(1);
  EXPECT_EQ(Ask(Calc + "PARameter(2).DEFine ?"), "\"Power Sensor(2)\"");
  EXPECT_EQ(Ask(Calc + "PARameter(2).DEFine = \"R2\""), "ok");
  EXPECT_EQ(Ask(Calc + "PARameter(2).DEFine ?"), "\"R2(2)\"");
}

TEST_F(CalculateMembersTest, SourcePortIsStoredForAllButReportedByTheParameter) {
  Channel().SetTraceCount(2);
  Ask(Calc + "PARameter(1).DEFine = \"S21\"");
  Ask(Calc + "PARameter(2).DEFine = \"B\"");
  for (int tr : {1, 2}) {
    const std::string node = Calc + "PARameter(" + std::to_string(tr) + ").SPORt";
    EXPECT_EQ(Ask(node + " = 2"), "ok");
    EXPECT_EQ(Trace(tr - 1).SPort, 1);
  }
  EXPECT_EQ(Ask(Calc + "PARameter(1).SPORt ?"), "1");  // S21 keeps its source port
  EXPECT_EQ(Ask(Calc + "PARameter(2).SPORt ?"), "2");

  const std::string refused =
      "error 0x800402D0 \"Invalid measurement parameter specifier\" [ISCPI_CALCulate_PARameter]";
  for (std::int32_t bad : {0, 3, INT32_MAX, INT32_MIN, -1}) {
    SCOPED_TRACE(bad);
    const Variant value(bad);
    const TAutomationReply reply = Call(Calc + "PARameter(2).SPORt = 0", &value);
    // Formatting the reply as a put gives the same text form that Ask returns, so code, message
    // and interface are checked together.
    EXPECT_EQ(FormatReply(reply, TMemberKind::Put), refused);
    EXPECT_EQ(Ask(Calc + "PARameter(2).SPORt ?"), "2");
  }
  EXPECT_EQ(Ask(Calc + "PARameter(2).SPORt = 1"), "ok");
  EXPECT_EQ(Ask(Calc + "PARameter(2).DEFine ?"), "\"B(1)\"");
}

TEST_F(CalculateMembersTest, SelectMakesTheWindowAndItsTraceActive) {
  Program.Model->SetChannelLayout(4);
  // The test addresses channel 3, index 2, so the layout must show at least three channels.
  ASSERT_GE(Program.Model->ChannelCount, 3);
  Channel(2).SetTraceCount(4);
  EXPECT_EQ(Ask("CALCulate(3).PARameter(4).SELect()"), "ok");
  EXPECT_EQ(Program.Model->ActiveViewIndex, 2);
  EXPECT_EQ(Channel(2).ActiveTraceIndex, 3);
  EXPECT_EQ(Program.Model->ActiveTrace(), Channel(2).Trace(3));
  EXPECT_EQ(Ask("CALCulate(1).PARameter(1).SELect()"), "ok");
  EXPECT_EQ(Program.Model->ActiveViewIndex, 0);
  EXPECT_EQ(Channel(2).ActiveTraceIndex, 3);  // the other channel keeps its choice
}

TEST_F(CalculateMembersTest, FormatKeywordsInTableOrderAndRefusals) {
  // The text must begin with a whole keyword, in either case, and whatever follows is ignored:
  // "SMITH chart" gives SMIT. A shorter text fails, as "PH" does below for PHAS.
  const struct {
    const char* Text;
    const char* Reads;
  } good[] = {{"Phase", "PHAS"}, {"uphase", "UPH"}, {"SMITH chart", "SMIT"}, {"plin", "PLIN"},
              {"Polar", "POL"},  {"MLOGarithmic", "MLOG"}, {"slinear", "SLIN"}, {"gdelay", "GDEL"}};
  for (const auto& g : good) {
    SCOPED_TRACE(g.Text);
    EXPECT_EQ(Ask(Calc + "SELected.FORMat = \"" + g.Text + "\""), "ok");
    EXPECT_EQ(Ask(Calc + "SELected.FORMat ?"), std::string("\"") + g.Reads + "\"");
  }
  for (const char* bad : {"SL", "m", "PH", "", " MLOG"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(Ask(Calc + "SELected.FORMat = \"" + bad + "\""),
              "error 0x800402D1 \"Invalid format specifier\" [ISCPI_CALCulate_SELected]");
    // GDEL is what the last accepted row set, so reordering that table changes this expectation.
    EXPECT_EQ(Ask(Calc + "SELected.FORMat ?"), "\"GDEL\"");
  }
}

TEST_F(CalculateMembersTest, FormattedDataIsTheDisplayedVectorBitForBit) {
  Measure();
  Ask(Calc + "SELected.FORMat = \"MLOG\"");
  const std::vector<double> mlog = Doubles(Data + "FDATa ?");
  ASSERT_EQ(mlog.size(), 102u);
  // A log magnitude is a single real number, so each odd element, the imaginary half of a pair,
  // must be zero.
  for (std::size_t i = 1; i < mlog.size(); i += 2) EXPECT_EQ(mlog[i], 0.0) << i;
  EXPECT_TRUE(SameBits(mlog, Pairs(Active().DisplayData)));
  // Point 0 has the magnitude sqrt(0.01 + 0.09), about 0.316, which is -10 dB. The tolerance
  // allows for rounding in a different calculation of the same value.
  EXPECT_NEAR(mlog[0], 20 * std::log10(std::hypot(0.1, -0.3)), 1e-9);

  Ask(Calc + "SELected.FORMat = \"SMIT\"");
  const std::vector<double> smith = Doubles(Data + "FDATa ?");
  EXPECT_TRUE(SameBits(smith, Pairs(Active().DisplayData)));
  // A non-zero imaginary part shows that the new format took effect and the array is not the old
  // log magnitude.
  EXPECT_NE(smith[1], 0.0);

  // The data of whichever trace is active at the call.
  Channel().SetTraceCount(2);
  Trace(1).SetParameter(MeasParam::S21);
  Channel().SetActiveTrace(1);
  // Compared with trace 1 by index rather than through Active(), so a selection that failed to
  // move would be noticed.
  EXPECT_TRUE(SameBits(Doubles(Data + "FDATa ?"), Pairs(Trace(1).DisplayData)));
}

TEST_F(CalculateMembersTest, MemoryArraysAreEmptyUntilStored) {
  Measure();
  EXPECT_TRUE(Doubles(Data + "FMEMory ?").empty());
  EXPECT_TRUE(Doubles(Data + "SMEMory ?").empty());
  EXPECT_EQ(Ask(Calc + "SELected.MATH.MEMorize()"), "ok");
  const std::vector<double> formatted = Doubles(Data + "FMEMory ?");
  const std::vector<double> raw = Doubles(Data + "SMEMory ?");
  ASSERT_EQ(formatted.size(), 102u);
  ASSERT_EQ(raw.size(), 102u);
  EXPECT_TRUE(SameBits(formatted, Pairs(Active().DisplayMemory)));
  EXPECT_TRUE(SameBits(raw, Pairs(Active().Memory)));
  // Exact equality is fair: at p = 0 the stored value is 0.1 itself, and the raw array is copied
  // without arithmetic.
  EXPECT_EQ(raw[0], 0.1);  // the measured S11, unformatted
  EXPECT_EQ(raw[1], -0.3);

  // Should the two ever differ in length, the shorter bounds the raw copy.
  Active().Memory.resize(10);
  // The formatted memory still has 51 points, so the 10 left in the raw one set the length: 10
  // pairs, 20 numbers.
  EXPECT_EQ(Doubles(Data + "SMEMory ?").size(), 20u);
  Active().Memory.clear();
  EXPECT_TRUE(Doubles(Data + "SMEMory ?").empty());
}

TEST_F(CalculateMembersTest, MeasuredDataComesFromTheRangeByParameter) {
  Measure();
  Ask(Calc + "PARameter(1).DEFine = \"S21\"");
  std::vector<double> expected;
  for (int p = 0; p < Range().Count(); ++p) {
    const TComplex& v = *Range().GetSParameter(MeasParam::S21, p);
    expected.push_back(v.Re);
    expected.push_back(v.Im);
  }
  EXPECT_TRUE(SameBits(Doubles(Data + "SDATa ?"), expected));

  // B on port 2: the readings of source port 2, imaginary parts zero.
  Ask(Calc + "PARameter(1).DEFine = \"B\"");
  // Port 2 selects BValue[1], which the loop below compares with the real parts.
  Ask(Calc + "PARameter(1).SPORt = 2");
  const std::vector<double> b = Doubles(Data + "SDATa ?");
  ASSERT_EQ(b.size(), 102u);
  for (int p = 0; p < 51; ++p) {
    EXPECT_EQ(b[2 * p], Range().ScanPoint(p)->BValue[1]) << p;
    EXPECT_EQ(b[2 * p + 1], 0.0) << p;
  }

  // Over the range's points, whatever the trace's vectors hold.
  Active().DisplayData.resize(3);
  // Still 51 pairs although the display vector now holds 3, so the length comes from the range.
  EXPECT_EQ(Doubles(Data + "SDATa ?").size(), 102u);
}

}  // namespace
