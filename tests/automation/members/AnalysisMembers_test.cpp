// The statistics, analysis-function and time-domain nodes over the headless model, with
// traces written point by point so every expected value follows from the model's own
// calculations over the stated range.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "automation/Dispatcher.h"
#include "automation/Shell.h"
#include "engine/link/Device.h"
#include "engine/ranges/ScanRange.h"
#include "engine/sweep/SweepGrid.h"
#include "tests/automation/PathCalls.h"
#include "tests/support/HeadlessModel.h"
#include "traces/Marker.h"
#include "traces/Trace.h"

namespace {

// Every path below starts here: the active trace of channel 1, which is channel index 0 in the
// fixture.
const std::string Calc = "CALCulate(1).SELected.";
const std::string Time = Calc + "TRANsform.TIME.";

// The helpers look up the channel and its active trace on each call, so they follow a test that
// changes which trace is active.
class AnalysisMembersTest : public ::testing::Test {
 protected:
  TChannel& Channel() const { return Program.Channel(0); }
  TScanRange& Range() const { return *Channel().Range; }
  TTrace& Active() const { return *Channel().Trace(Channel().ActiveTraceIndex); }
  TMarkers& Markers() const { return *Active().Markers; }

  // start..stop in n points, the active trace showing shape(f).
  template <class F>
  void Show(double start, double stop, int n, F shape) {
    Range().SetPoints(n);
    Range().SetStartFrequency(start);
    Range().SetStopFrequency(stop);
    ASSERT_EQ(Range().FrequencyStop, stop);
    TTrace& t = Active();
    t.DisplayData.assign(static_cast<std::size_t>(n), TComplex());
    for (int i = 0; i < n; ++i) t.DisplayData[static_cast<std::size_t>(i)] = TComplex(shape(t.GetPointStimulus(i)));
  }
  void PlaceMarker(int index, double x) {
    // A marker's position is held as a fraction of the axis, so the axis must already be set by
    // Show when a stimulus is converted here.
    TMarker* m = Markers().Marker(index);
    m->SetEnabled(true);
    m->SetPosition(Active().AxisValueToFraction(x));
  }

  THeadlessModel Program;
};

// A parabola in GHz plus a step of 0, 1 or 2 that changes every 10 MHz, which is the point spacing
// of 201 points over 1 to 3 GHz. At 1.50 GHz it gives 2.25 - 4.5 + 0 = -2.25, and at 1.51 GHz
// 2.2801 - 4.53 + 1 = -1.2499, so neighbouring points differ clearly.
double Bumpy(double f) {
  const double g = f / 1e9;
  return g * g - 3 * g + (static_cast<long long>(f / 1e7) % 3);
}

TEST_F(AnalysisMembersTest, StatisticsRunBetweenTheRangeMarkersOrOverTheWholeAxis) {
  Show(1e9, 3e9, 201, Bumpy);
  // Asks the trace for the same three numbers, in the order in which the query returns them.
  auto expected = [this](double start, double stop) {
    double mean = 0, deviation = 0, peakToPeak = 0;
    Active().GetStatistics(start, stop, mean, deviation, peakToPeak);
    return std::vector<double>{mean, deviation, peakToPeak};
  };
  const std::vector<double> whole = expected(1e9, 3e9);
  EXPECT_EQ(Doubles(Calc + "MSTatistics.DATA ?"), whole);

  // Either order of the markers gives the same range.
  for (const auto& [first, second] : {std::pair{1.5e9, 2.5e9}, std::pair{2.5e9, 1.5e9}}) {
    PlaceMarker(0, first);
    PlaceMarker(1, second);
    EXPECT_EQ(Ask(Calc + "MSTatistics.DOMain.STATe = 1"), "ok");
    EXPECT_EQ(Ask(Calc + "MSTatistics.DOMain.STATe ?"), "1");
    EXPECT_EQ(Doubles(Calc + "MSTatistics.DATA ?"), expected(1.5e9, 2.5e9));
  }
  // Guards the loop above: if both ranges gave the same numbers, a query that ignored the markers
  // would pass too.
  EXPECT_NE(expected(1.5e9, 2.5e9), whole);

  // With the stop marker off the range is refused and the whole axis counts.
  Ask(Calc + "MSTatistics.DOMain.STATe = 0");
  // Marker index 1 is the stop of the range here. The put still answers ok, so only reading the
  // state back tells a client that the range was not taken.
  Markers().Marker(1)->SetEnabled(false);
  EXPECT_EQ(Ask(Calc + "MSTatistics.DOMain.STATe = 1"), "ok");
  EXPECT_EQ(Ask(Calc + "MSTatistics.DOMain.STATe ?"), "0");
  EXPECT_EQ(Doubles(Calc + "MSTatistics.DATA ?"), whole);

  Ask(Calc + "MSTatistics.STATe = 1");
  EXPECT_TRUE(Markers().Statistics);

  // A trace shorter than its plan gives zeros.
  Active().DisplayData.resize(1);
  EXPECT_EQ(Doubles(Calc + "MSTatistics.DATA ?"), (std::vector<double>{0, 0, 0}));
}

TEST_F(AnalysisMembersTest, StatisticsRangeMarkersAreOneBasedAndClamped) {
  // The extremes show that the change to an index from 0 does not wrap: taking 1 from INT32_MIN
  // before clamping would overflow, yet it has to read back as 1. In the ordinary cases 0 reads as
  // 1 and 17 as 16.
  const struct {
    std::int32_t Put;
    const char* Reads;
  } cases[] = {{3, "3"}, {16, "16"}, {0, "1"}, {17, "16"}, {INT32_MIN, "1"}, {INT32_MAX, "16"}};
  for (const char* member : {"STARt", "STOP"}) {
    for (const auto& c : cases) {
      const std::string path = Calc + "MSTatistics.DOMain.MARKer." + member;
      SCOPED_TRACE(path + " " + std::to_string(c.Put));
      const Variant value(c.Put);
      EXPECT_EQ(Call(path + " = 0", &value).Status, 0u);
      EXPECT_EQ(Ask(path + " ?"), c.Reads);
    }
  }
  Ask(Calc + "MSTatistics.DOMain.MARKer.STARt = 3");
  // The path's 3 is kept as 2, since the markers are held from index 0.
  EXPECT_EQ(Markers().StatStart, 2);
}

TEST_F(AnalysisMembersTest, FunctionsKeepTheirListUntilAKnownFunctionRuns) {
  Show(1e9, 3e9, 201, Bumpy);
  // Before any run the list is empty and not a zero result, and the type already has its default.
  EXPECT_EQ(Doubles(Calc + "FUNCtion.DATA ?"), std::vector<double>{});
  EXPECT_EQ(Ask(Calc + "FUNCtion.POINts ?"), "0");
  EXPECT_EQ(Ask(Calc + "FUNCtion.TYPE ?"), "\"PTP\"");

  Ask(Calc + "FUNCtion.TYPE = \"max\"");
  EXPECT_EQ(Ask(Calc + "FUNCtion.EXECute()"), "ok");
  double x = 0, value = 0;
  // The expected pair comes from the trace's own search over the whole axis. The query returns the
  // value first and the stimulus second.
  ASSERT_TRUE(Active().SearchMaxMin(true, x, 1e9, 3e9, value));
  EXPECT_EQ(Ask(Calc + "FUNCtion.POINts ?"), "1");
  EXPECT_EQ(Doubles(Calc + "FUNCtion.DATA ?"), (std::vector<double>{value, x}));

  // An unknown keyword is stored as it stands and runs nothing.
  EXPECT_EQ(Ask(Calc + "FUNCtion.TYPE = \"xyz\""), "ok");
  EXPECT_EQ(Ask(Calc + "FUNCtion.TYPE ?"), "\"xyz\"");
  // Running an unknown function is no error, and the result of the last known one has to survive
  // it.
  EXPECT_EQ(Ask(Calc + "FUNCtion.EXECute()"), "ok");
  EXPECT_EQ(Ask(Calc + "FUNCtion.POINts ?"), "1");
  EXPECT_EQ(Doubles(Calc + "FUNCtion.DATA ?"), (std::vector<double>{value, x}));

  // Over the domain while it is on.
  Ask(Calc + "FUNCtion.TYPE = \"MIN\"");
  // The domain leaves out the lowest sample of the whole axis, -2.25 at 1.5 GHz. The lowest one
  // inside it is at 2.22 GHz, 4.9284 - 6.66 + 0 = -1.7316, so a search that ignored the domain
  // would give a different answer.
  Ask(Calc + "FUNCtion.DOMain.STARt = 2.2e9");
  Ask(Calc + "FUNCtion.DOMain.STOP = 2.8e9");
  Ask(Calc + "FUNCtion.DOMain.STATe = 1");
  Ask(Calc + "FUNCtion.EXECute()");
  ASSERT_TRUE(Active().SearchMaxMin(false, x, 2.2e9, 2.8e9, value));
  EXPECT_EQ(Doubles(Calc + "FUNCtion.DATA ?"), (std::vector<double>{value, x}));

  // A trace with fewer than 2 points runs without reading outside it.
  Active().DisplayData.resize(1);
  EXPECT_EQ(Ask(Calc + "FUNCtion.EXECute()"), "ok");
  // Zero or one result is accepted for a trace this short; what matters is that the run ends in
  // order.
  EXPECT_LE(Value(Calc + "FUNCtion.POINts ?").asInt(), 1);
}

TEST_F(AnalysisMembersTest, FunctionSettingsTakeKeywordsAndNumbersAsTheyStand) {
  // Keywords match in any case, in a short or a long spelling, and read back in the short one. The
  // order of the rows matters: "x" is unknown and reads NEG only because the row before it stored
  // NEG.
  const struct {
    const char* Member;
    const char* Put;
    const char* Reads;
  } cases[] = {
      {"PPOLarity", "negative", "NEG"}, {"PPOLarity", "N", "NEG"},       {"PPOLarity", "both", "BOTH"},
      {"PPOLarity", "Pos", "POS"},      {"TTRansition", "neg", "NEG"},   {"TTRansition", "x", "NEG"},
      {"TTRansition", "BOTH", "BOTH"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Member) + " " + c.Put);
    EXPECT_EQ(Ask(Calc + "FUNCtion." + c.Member + " = \"" + c.Put + "\""), "ok");
    EXPECT_EQ(Ask(Calc + "FUNCtion." + c.Member + " ?"), std::string("\"") + c.Reads + "\"");
  }
  for (const std::string member : {"PEXCursion", "TARGet", "DOMain.STARt", "DOMain.STOP"}) {
    SCOPED_TRACE(member);
    EXPECT_EQ(Ask(Calc + "FUNCtion." + member + " = -12.5"), "ok");
    EXPECT_EQ(Ask(Calc + "FUNCtion." + member + " ?"), "-12.5");
  }
  // A NaN cannot be written in a path text, so it goes in as a value. It is refused, and the -12.5
  // from the loop above must still be there afterwards.
  const Variant nan(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(Call(Calc + "FUNCtion.TARGet = 0", &nan).Status, 0x800402DEu);
  EXPECT_EQ(Call(Calc + "FUNCtion.DOMain.STARt = 0", &nan).Status, 0x800402DEu);
  EXPECT_EQ(Ask(Calc + "FUNCtion.TARGet ?"), "-12.5");

  // Coupling copies the active trace's domain into every trace.
  Channel().SetTraceCount(3);
  Channel().SetActiveTrace(1);
  Ask(Calc + "FUNCtion.DOMain.STARt = 1.5e9");
  Ask(Calc + "FUNCtion.DOMain.STOP = 2.5e9");
  Ask(Calc + "FUNCtion.DOMain.STATe = 1");
  // Still 0 before the coupling, which shows that the puts above reached only the active trace.
  EXPECT_EQ(Channel().Trace(2)->FunctionDomainStart, 0);
  EXPECT_EQ(Ask(Calc + "FUNCtion.DOMain.COUPle = 1"), "ok");
  EXPECT_EQ(Ask(Calc + "FUNCtion.DOMain.COUPle ?"), "1");
  for (int i : {0, 2}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Channel().Trace(i)->FunctionDomainStart, 1.5e9);
    EXPECT_EQ(Channel().Trace(i)->FunctionDomainStop, 2.5e9);
    EXPECT_TRUE(Channel().Trace(i)->FunctionDomainState);
  }
}

TEST_F(AnalysisMembersTest, TransformTypeAndStimulusFollowTheirTransitionRules) {
  // A band pass has only the impulse stimulus, so asking it for a step moves the trace to the low
  // pass. The other way, going from band pass to low pass starts with the impulse, while a trace
  // that is already a low-pass step keeps its step. An unknown word changes nothing.
  struct Case {
    TTransformType From;
    const char* Put;
    TTransformType To;
  } cases[] = {
      {TTransformType::BandPassImpulse, "TYPE = \"LPAS\"", TTransformType::LowPassImpulse},
      {TTransformType::LowPassStep, "TYPE = \"lpass\"", TTransformType::LowPassStep},
      {TTransformType::LowPassImpulse, "TYPE = \"BPASs\"", TTransformType::BandPassImpulse},
      {TTransformType::LowPassStep, "TYPE = \"xyz\"", TTransformType::LowPassStep},
      {TTransformType::BandPassImpulse, "STIMulus = \"IMP\"", TTransformType::BandPassImpulse},
      {TTransformType::BandPassImpulse, "STIMulus = \"step\"", TTransformType::LowPassStep},
      {TTransformType::LowPassStep, "STIMulus = \"impulse\"", TTransformType::LowPassImpulse},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Put);
    // Each row sets its own starting type, so no row depends on the result of the one before.
    Active().SetTransformType(c.From);
    EXPECT_EQ(Ask(Time + c.Put), "ok");
    EXPECT_EQ(Active().TransformType, c.To);
  }
  Active().SetTransformType(TTransformType::LowPassStep);
  EXPECT_EQ(Ask(Time + "TYPE ?"), "\"LPAS\"");
  EXPECT_EQ(Ask(Time + "STIMulus ?"), "\"STEP\"");
  Active().SetTransformType(TTransformType::BandPassImpulse);
  EXPECT_EQ(Ask(Time + "TYPE ?"), "\"BPAS\"");
  EXPECT_EQ(Ask(Time + "STIMulus ?"), "\"IMP\"");
}

TEST_F(AnalysisMembersTest, TransformSettingsGoThroughTheTracesClamps) {
  // A finite value out of range is not refused: 20 is stored as 13, the upper limit.
  EXPECT_EQ(Ask(Time + "KBESsel = 20"), "ok");
  EXPECT_EQ(Ask(Time + "KBESsel ?"), "13");
  // Infinity is refused instead of being clamped like the 20 above, and the stored 13 stays.
  const Variant inf(std::numeric_limits<double>::infinity());
  EXPECT_EQ(Call(Time + "KBESsel = 0", &inf).Status, 0x800402DEu);
  EXPECT_EQ(Call(Time + "STARt = 0", &inf).Status, 0x800402DEu);
  EXPECT_EQ(Ask(Time + "KBESsel ?"), "13");

  for (TTransformType type : {TTransformType::BandPassImpulse, TTransformType::LowPassStep,
                              TTransformType::LowPassImpulse}) {
    Active().SetTransformType(type);
    // The impulse width and the step rise time are two names for one number, whichever transform
    // type is set.
    const double width = Value(Time + "IMPulse.WIDTh ?").asDouble();
    EXPECT_EQ(width, Active().GetTransformWidth());
    EXPECT_EQ(Value(Time + "STEP.RTIMe ?").asDouble(), width);
  }
  // Writing one width writes the other; beyond beta 13 it reads back as the widest.
  Active().SetTransformType(TTransformType::BandPassImpulse);
  Ask(Time + "STEP.RTIMe = 1");
  EXPECT_EQ(Value(Time + "IMPulse.WIDTh ?").asDouble(), Active().GetMaxTransformWidth());

  // With -2 ns and 4 ns the centre is (-2 + 4) / 2 = 1 ns and the span 4 - (-2) = 6 ns. These are
  // computed values, hence the comparison with a tolerance where start and stop are compared
  // exactly.
  Ask(Time + "STARt = -2e-9");
  Ask(Time + "STOP = 4e-9");
  EXPECT_EQ(Active().TransformStart, -2e-9);
  EXPECT_EQ(Active().TransformStop, 4e-9);
  EXPECT_DOUBLE_EQ(Value(Time + "CENTer ?").asDouble(), 1e-9);
  EXPECT_DOUBLE_EQ(Value(Time + "SPAN ?").asDouble(), 6e-9);
  Ask(Time + "CENTer = 0");
  EXPECT_DOUBLE_EQ(Active().GetTransformCenter(), 0);
  Ask(Time + "SPAN = 2e-9");
  EXPECT_DOUBLE_EQ(Active().GetTransformSpan(), 2e-9);

  EXPECT_EQ(Ask(Time + "STATe = 1"), "ok");
  EXPECT_EQ(Ask(Time + "STATe ?"), "1");
  // Turned off before the sweep type changes, so that the 0 read at the end shows the last put had
  // no effect. That put answers ok all the same.
  Ask(Time + "STATe = 0");
  Range().SetSweepType(TSweepType::Log);
  EXPECT_EQ(Ask(Time + "STATe = 1"), "ok");
  EXPECT_EQ(Ask(Time + "STATe ?"), "0");
}

TEST_F(AnalysisMembersTest, LowPassGridPutsThePointsOnMultiplesOfTheStart) {
  // The limits are taken from the instrument, so the rows written as multiples of them keep their
  // meaning on another model.
  const double min = Device->MinFrequency, max = Range().GetMaxFrequency();
  const struct {
    int Points;
    double Start, Stop;
  } cases[] = {
      {201, 10e6, 3e9},          // the stop ends 27 Hz below 3 GHz
      {1601, 10e6, 0.9 * max},   // above N x the minimum
      {11, 2 * min, 5 * min},    // below: only the stop moves
      {201, 2 * min, 100 * min}, // below
      {3, 1e9, 1.5e9},           // the stop clamps to the instrument
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Points) + " points to " + std::to_string(c.Stop));
    Range().SetPoints(c.Points);
    Range().SetStartFrequency(c.Start);
    Range().SetStopFrequency(c.Stop);
    // The settings are read back after the setters, because a clamped value and not the row's is
    // what the member starts from. If n times the minimum fits below the stop, the new start is
    // the stop divided by n, rounded to 1 Hz; otherwise the start stays. The stop then becomes n
    // times the start within the limits: 11 points from 2 x min aim at 22 x min.
    const double n = Range().Points, start0 = Range().FrequencyStart, stop0 = Range().FrequencyStop;
    double start = start0;
    if (n * min <= stop0) start = ClampTo(RoundToGrid(stop0 / n, 1), min, max);
    const double stop = ClampTo(RoundToGrid(n * start, 1), start, max);

    EXPECT_EQ(Ask(Time + "LPFRequency()"), "ok");
    EXPECT_EQ(Range().FrequencyStart, start);
    EXPECT_EQ(Range().FrequencyStop, stop);
    // States the second branch on its own: where the stop is too low for the grid, the start must
    // not move at all.
    if (n * min > stop0) {
      EXPECT_EQ(Range().FrequencyStart, start0);
    }
  }
  Range().SetPoints(201);
  Range().SetStartFrequency(10e6);
  Range().SetStopFrequency(3e9);
  Ask(Time + "LPFRequency()");
  // Plain numbers here check the rule without the formula used in the loop: 3e9 / 201 is
  // 14925373.13, rounded to 14925373, and 201 times that is 2999999973, which is 27 Hz below 3
  // GHz.
  EXPECT_EQ(Range().FrequencyStart, 14925373);
  EXPECT_EQ(Range().FrequencyStop, 3e9 - 27);
}

}  // namespace
