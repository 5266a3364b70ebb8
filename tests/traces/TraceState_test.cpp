/*
 * Drives a trace's keyword, parameter and axis setters and its markers, then compares what the
 * getters and fields report afterwards. Traces come from the fixture's NewTrace, while Replan and
 * the shared Channel and Range change the sweep underneath them. Order matters in places: memory
 * has to be stored before a division is accepted, and after a sweep setting is changed directly on
 * the range, StimulusChanged runs before the trace's axis is read. Most checks are tables of cases
 * run through one loop.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/AppContext.h"
#include "core/Errors.h"
#include "core/Lang.h"
#include "tests/traces/TraceFixture.h"

namespace {

class TraceStateTest : public TraceTest {};

// Bundles a setter with the getter that reads it back, so that one loop can check five keyword
// families with different method names.
struct KeywordCase {
  const char* Name;
  std::function<void(TTrace*, const std::string&)> Set;
  std::function<std::string(const TTrace*)> Get;
  std::string Text;
  std::string Expected;  // the getter's text afterwards; empty when the setter aborts
  // Zero selects the accepting path and compares Expected; any other value means the setter must
  // throw an ECommandError with this code and AbortMessage.
  int AbortCode = 0;
  std::string AbortMessage = {};
};

TEST_F(TraceStateTest, KeywordSettersTakeTheFirstPrefixMatchCaseIgnoredOrAbort) {
  auto format = [](TTrace* t, const std::string& s) { t->SetFormatText(s); };
  auto formatText = [](const TTrace* t) { return t->GetFormatText(); };
  auto math = [](TTrace* t, const std::string& s) { t->SetDataMathText(s); };
  auto mathText = [](const TTrace* t) { return t->GetDataMathText(); };
  auto conv = [](TTrace* t, const std::string& s) { t->SetConvFunctionText(s); };
  auto convText = [](const TTrace* t) { return t->GetConvFunctionText(); };
  auto shape = [](TTrace* t, const std::string& s) { t->SetGatingShapeText(s); };
  auto shapeText = [](const TTrace* t) { return t->GetGatingShapeText(); };
  auto gtype = [](TTrace* t, const std::string& s) { t->SetGatingTypeText(s); };
  auto gtypeText = [](const TTrace* t) { return t->GetGatingTypeText(); };
  // A text is accepted when it begins with a keyword, not when it is merely part of one. "MINIMUM"
  // begins with "MIN" and reads back as "MIN", while "MI" is too short and aborts with 218. Each
  // family has its own abort code and message.
  const std::vector<KeywordCase> cases = {
      {"format exact", format, formatText, "UPH", "UPH"},
      {"format lower long", format, formatText, "phase", "PHAS"},
      {"format polar", format, formatText, "POLAR", "POL"},
      {"format smith", format, formatText, "SMITH", "SMIT"},
      {"format too short", format, formatText, "MLO", "", 209, "Invalid format specifier"},
      {"format unknown", format, formatText, "XYZ", "", 209, "Invalid format specifier"},
      {"math normal", math, mathText, "normal", "NORM"},
      {"math unknown", math, mathText, "DI", "", 210, "Invalid data math specifier"},
      {"conv long", conv, convText, "ytshunt", "YTSH"},
      {"conv first match", conv, convText, "ZTRANS", "ZTR"},
      {"conv unknown", conv, convText, "Z", "", 217, "Invalid conversion specifier"},
      {"shape wide", shape, shapeText, "Wide", "WIDE"},
      {"shape minimum", shape, shapeText, "MINIMUM", "MIN"},
      {"shape unknown", shape, shapeText, "MI", "", 218, "Invalid gating shape specifier"},
      {"gate notch", gtype, gtypeText, "notch", "NOTC"},
      {"gate unknown", gtype, gtypeText, "LPAS", "", 219, "Invalid gating type specifier"},
  };
  for (const KeywordCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Every row gets a new trace, so a keyword accepted in one row cannot hide a setter that does
    // nothing in the next.
    TTrace* trace = NewTrace();
    const std::string before = c.Get(trace);
    if (c.AbortCode == 0) {
      c.Set(trace, c.Text);
      EXPECT_EQ(c.Get(trace), c.Expected);
    } else {
      try {
        c.Set(trace, c.Text);
        // ADD_FAILURE records the failure without leaving the test, so the check of the unchanged
        // state below still runs.
        ADD_FAILURE() << "no abort";
      } catch (const ECommandError& e) {
        EXPECT_EQ(e.Code, c.AbortCode);
        EXPECT_EQ(std::string(e.what()), c.AbortMessage);
      }
      // An aborted setter must leave the setting as it was, so the text equals the one read before
      // the call.
      EXPECT_EQ(c.Get(trace), before);
    }
  }
}

// A known word whose condition is not met is ignored without an abort: "DIVIDE" leaves "NORM"
// until data has been stored to memory, and then the same call gives "DIV". An unknown word aborts
// with 210 instead.
TEST_F(TraceStateTest, DataMathNeedsMemoryEvenThroughItsKeyword) {
  TTrace* trace = NewTrace();
  trace->SetDataMathText("DIVIDE");
  EXPECT_EQ(trace->GetDataMathText(), "NORM");
  trace->StoreDataToMemory();
  trace->SetDataMathText("DIVIDE");
  EXPECT_EQ(trace->GetDataMathText(), "DIV");
}

// Two words, type and stimulus, describe only three transform types, because there is no band-pass
// step. Each setter therefore starts from the current type: "step" on a band-pass trace also moves
// it to low-pass, and "BPAS" on a low-pass step turns it into an impulse. Words that do not match,
// such as "IM", change nothing and do not abort.
TEST_F(TraceStateTest, TransformTypeAndStimulusKeywordsFollowTheCurrentType) {
  struct Case {
    TTransformType Start;
    bool Stimulus;  // the stimulus setter, else the type setter
    const char* Text;
    TTransformType Expected;
  };
  const std::vector<Case> cases = {
      {TTransformType::BandPassImpulse, false, "LPAS", TTransformType::LowPassImpulse},
      {TTransformType::LowPassStep, false, "lpass", TTransformType::LowPassStep},
      {TTransformType::LowPassStep, false, "BPAS", TTransformType::BandPassImpulse},
      {TTransformType::LowPassImpulse, false, "other", TTransformType::LowPassImpulse},
      {TTransformType::BandPassImpulse, true, "IMP", TTransformType::BandPassImpulse},
      {TTransformType::BandPassImpulse, true, "step", TTransformType::LowPassStep},
      {TTransformType::LowPassStep, true, "IMPULSE", TTransformType::LowPassImpulse},
      {TTransformType::LowPassImpulse, true, "IM", TTransformType::LowPassImpulse},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    TTrace* trace = NewTrace();
    trace->SetTransformType(c.Start);
    if (c.Stimulus) trace->SetTransformStimulusText(c.Text);
    else trace->SetTransformTypeText(c.Text);
    EXPECT_EQ(trace->TransformType, c.Expected);
  }
  // Each type maps to its type word and then its stimulus word; "IMP" appears twice, so only both
  // words together identify the type.
  const std::vector<std::pair<TTransformType, std::pair<std::string, std::string>>> texts = {
      {TTransformType::BandPassImpulse, {"BPAS", "IMP"}},
      {TTransformType::LowPassStep, {"LPAS", "STEP"}},
      {TTransformType::LowPassImpulse, {"LPAS", "IMP"}},
  };
  TTrace* trace = NewTrace();
  for (const auto& [type, words] : texts) {
    trace->SetTransformType(type);
    EXPECT_EQ(trace->GetTransformTypeText(), words.first);
    EXPECT_EQ(trace->GetTransformStimulusText(), words.second);
  }
}

// Unlike the keyword setters, this one ignores neither case nor a trailing space, and a text it
// does not know leaves the parameter alone without an abort.
TEST_F(TraceStateTest, ParameterTextIsExactAndNamesCarryTheSourcePort) {
  TTrace* trace = NewTrace(MeasParam::S21);
  trace->SetParameterText("s11");
  EXPECT_EQ(trace->GetParameterText(), "S21");
  trace->SetParameterText("S11 ");
  EXPECT_EQ(trace->GetParameterText(), "S21");
  trace->SetParameterText("R1");
  EXPECT_EQ(trace->GetParameterText(), "R1(1)");
  trace->SetParameterText("B");
  // The port is counted from zero here but from one in the text, so 1 reads as "(2)".
  trace->SetSPort(1);
  EXPECT_EQ(trace->GetParameterText(), "B(2)");
  EXPECT_EQ(trace->GetParameterName(MeasParam::A), "A(2)");
  EXPECT_EQ(trace->GetParameterName(MeasParam::R2), "R2(2)");
  EXPECT_EQ(trace->GetParameterName(MeasParam::PowerSensor), "Power Sensor(2)");
  // A number without a parameter name gives an empty text.
  EXPECT_EQ(trace->GetParameterName(4), "");
}

TEST_F(TraceStateTest, MarkersKeepTheirFrequencyWhenTheSweepLimitsChange) {
  struct Case {
    const char* Name;
    bool Reference;  // the reference marker on at 1.2 GHz, the marker relative to it
    bool Active;     // with coupled markers only the active trace moves its markers back
    double Stimulus;
  };
  const std::vector<Case> cases = {
      {"alone", false, true, 1.5e9},
      {"with reference marker", true, true, 1.5e9},
      {"coupled, inactive trace", false, false, 2e9},  // keeps its relative position
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The previous row ended on a 1 to 3 GHz sweep, so each row first goes back to 1 to 2 GHz.
    Replan(1e9, 2e9, 201);
    TTrace* trace = NewTrace();
    // Count() is one past the last index, so in the inactive case no trace is the active one.
    Channel->ActiveTraceIndex = c.Active ? Channel->Count() - 1 : Channel->Count();  // the new trace is the last
    TMarker* marker = trace->Markers->Marker(0);
    TMarker* reference = trace->Markers->Marker(TMarkers::ReferenceMarker);
    if (c.Reference) {
      reference->SetEnabled(true);
      reference->SetX(1.2e9);
    }
    marker->SetEnabled(true);
    // With the reference on, X is an offset from it: 1.2 GHz + 0.3 GHz gives the same 1.5 GHz as
    // the marker alone.
    marker->SetX(c.Reference ? 0.3e9 : 1.5e9);
    // 1.5 GHz is halfway through the old sweep. A marker that only keeps its relative position
    // ends halfway through the new one, at 1 + 0.5 x 2 = 2 GHz.
    Replan(1e9, 3e9, 201);
    EXPECT_NEAR(marker->GetStimulus(), c.Stimulus, 1);
    if (c.Reference) {
      EXPECT_NEAR(marker->GetX(), 0.3e9, 1);
      EXPECT_NEAR(reference->GetStimulus(), 1.2e9, 1);
    }
  }
}

// A frequency has no counterpart on a power axis, so here the stored Position must survive
// unchanged, rather than the stimulus as in the test above.
TEST_F(TraceStateTest, SwitchingToThePowerSweepKeepsRelativePositions) {
  Replan(1e9, 2e9, 201);
  TTrace* trace = NewTrace();
  TMarker* marker = trace->Markers->Marker(0);
  marker->SetEnabled(true);
  marker->SetX(1.25e9);
  const double position = marker->Position;
  Range->SetSweepType(TSweepType::Power);
  trace->StimulusChanged();
  EXPECT_EQ(trace->AxisKind, AxisKind::Power);
  EXPECT_DOUBLE_EQ(marker->Position, position);
  EXPECT_FALSE(trace->IsAxisFrequencyOrTime());
}

// The same axis setters have two targets. With the transform off they change the range's
// frequencies; with it on they change TransformStart and TransformStop and leave the sweep alone.
TEST_F(TraceStateTest, AxisSettersActOnTheTimeRangeWhileTheTransformIsOn) {
  auto* lang = TAppContext::Instance().Install(std::make_unique<TLang>());
  lang->UsesEnglish = 1;
  Replan(1e9, 2e9, 201);
  TTrace* trace = NewTrace();
  auto settle = [&] { trace->StimulusChanged(); };  // the channel does this on a plan change
  trace->SetAxisStop(3e9);
  settle();
  EXPECT_DOUBLE_EQ(Range->GetStopFrequency(), 3e9);
  EXPECT_DOUBLE_EQ(trace->AxisStop, 3e9);
  trace->SetAxisCenter(2.5e9);
  settle();
  EXPECT_DOUBLE_EQ(trace->GetAxisCenter(), 2.5e9);
  // The centre stays at 2.5 GHz, so a span of 1 GHz puts the start at 2.5 - 0.5 = 2 GHz.
  trace->SetAxisSpan(1e9);
  settle();
  EXPECT_DOUBLE_EQ(trace->AxisStart, 2e9);
  EXPECT_DOUBLE_EQ(trace->GetAxisSpan(), 1e9);
  EXPECT_EQ(trace->GetAxisUnitText(), "Hz");
  EXPECT_DOUBLE_EQ(trace->GetAxisMaxLimit(), Range->GetAxisMaxLimit());

  trace->SetTransform(true);
  ASSERT_TRUE(trace->Transform);
  EXPECT_EQ(trace->AxisKind, AxisKind::Time);
  EXPECT_EQ(trace->GetAxisUnitText(), "s");
  lang->UsesEnglish = 0;
  // The expected unit is the Cyrillic letter, which only looks like a Latin c. The text follows
  // the language at the time of the call.
  EXPECT_EQ(trace->GetAxisUnitText(), "с");
  EXPECT_TRUE(trace->IsAxisFrequencyOrTime());
  EXPECT_DOUBLE_EQ(trace->GetAxisMinLimit(), trace->GetTimeMinLimit());
  EXPECT_DOUBLE_EQ(trace->GetAxisMaxLimit(), trace->GetTimeMaxLimit());
  trace->SetAxisStart(-5e-9);
  trace->SetAxisStop(5e-9);
  EXPECT_NEAR(trace->TransformStart, -5e-9, 1e-12);
  EXPECT_NEAR(trace->TransformStop, 5e-9, 1e-12);
  trace->SetAxisCenter(1e-9);
  EXPECT_NEAR(trace->GetTransformCenter(), 1e-9, 1e-12);
  EXPECT_DOUBLE_EQ(trace->AxisStart, trace->TransformStart);
  EXPECT_DOUBLE_EQ(trace->AxisStop, trace->TransformStop);
  // The time-axis calls above must not have reached the sweep, whose stop is still the 3 GHz set
  // earlier.
  EXPECT_DOUBLE_EQ(Range->GetStopFrequency(), 3e9);

  // Exact ends: the last point is not the sum of steps.
  trace->SetTransformStart(-1e-8);
  trace->SetTransformStop(1e-8);
  const int last = Range->Points - 1;
  EXPECT_EQ(trace->GetPointTime(0), trace->TransformStart);
  EXPECT_EQ(trace->GetPointTime(last), trace->TransformStop);
  EXPECT_EQ(trace->GetPointStimulus(last), trace->TransformStop);
  // Point 100 of 0 to 200 lies at -1e-8 + 100 x 1e-10 = 0 s; unlike the ends it may carry a
  // rounding error.
  EXPECT_NEAR(trace->GetPointTime(last / 2), 0, 1e-20);
}

}  // namespace
