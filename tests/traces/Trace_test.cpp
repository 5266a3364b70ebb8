/*
 * Drives traces of a measurement channel through a fixture and checks what they store, show and
 * report. A test usually sets up the sweep, creates a trace, puts raw values in with Measure or
 * MeasureSweep and hands listed points on with Notify. It then reads WorkData, the result of math,
 * offset, delay and conversion, and DisplayData, the formatted result. The channel records change
 * notices, marker moves and selections in separate lists, so tests often clear Changes before the
 * step they check. Points, ports and markers are counted from zero, and the order of calls
 * matters, since later steps build on the trace state left by earlier ones.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "core/AppContext.h"
#include "core/Errors.h"
#include "core/Lang.h"
#include "engine/CalKitsBase.h"
#include "tests/support/CommandErrorCheck.h"
#include "tests/support/TempDir.h"
#include "tests/traces/TraceFixture.h"

namespace {

// Non-finite arguments for the clamping setters, which must leave the stored value alone and send
// no notice.
constexpr double Nan = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// Compares real and imaginary parts separately against an absolute tolerance, so a failure names
// the part that is off. The default of 1e-9 leaves room for rounding in rotations and divisions.
void ExpectNear(const TComplex& actual, const TComplex& expected, double tolerance = 1e-9) {
  EXPECT_NEAR(actual.Re, expected.Re, tolerance);
  EXPECT_NEAR(actual.Im, expected.Im, tolerance);
}

// One MAX segment at `level` from 1 to 2 GHz.
void FlatMaxLine(TLimitLine& line, double level) {
  // Inserting at index 0 puts the new row ahead of rows already in the table, so a filled table
  // grows by one instead of losing its first row. The loaded-table test relies on this when it
  // expects Rows + 1 segments.
  line.InsertSegment(0);
  line.SetType(0, TLimitType::Max);
  line.SetStimulusEnd(0, 2e9);
  line.SetStimulusBeg(0, 1e9);
  line.SetResponseBeg(0, level);
  line.SetResponseEnd(0, level);
}

// --- Construction ------------------------------------------------------------------------

TEST_F(TraceTest, NewTraceHoldsZerosNoMemoryAndTheDefaults) {
  TTrace* trace = NewTrace(MeasParam::S21);
  // The time-domain buffer waits for gating or transform, the formatted one for smoothing.
  EXPECT_TRUE(trace->TimeData.empty());
  EXPECT_TRUE(trace->FormattedData.empty());
  // Both vectors have their full length before anything is measured, so a partly filled sweep can
  // be read at any index and gives zeros for the points still to come.
  for (const TComplexes* v : {&trace->WorkData, &trace->DisplayData}) {
    ASSERT_EQ(v->size(), 201u);
    for (const TComplex& z : *v) EXPECT_EQ(z, TComplex());
  }
  EXPECT_FALSE(trace->HasMemory());
  EXPECT_TRUE(trace->Memory.empty());
  EXPECT_EQ(trace->Parameter, MeasParam::S21);
  EXPECT_EQ(trace->InitialParameter, MeasParam::S21);
  EXPECT_EQ(trace->DataMath, TDataMath::Norm);
  EXPECT_EQ(trace->TraceDisplay, TTraceDisplay::Data);
  EXPECT_EQ(trace->GatingShape, TGatingShape::Norm);
  EXPECT_EQ(trace->FunctionType, "PTP");
  // -1 means that no point has been taken yet. After a successful Notify this holds the index of
  // the last accepted point.
  EXPECT_EQ(trace->LastPoint, -1);
  EXPECT_EQ(trace->SmoAperture, 1);
  EXPECT_EQ(trace->TransformStart, -1e-8);
  EXPECT_EQ(trace->GatingStop, 1e-8);
  EXPECT_EQ(trace->TransformKiser, 6);
  EXPECT_EQ(trace->FunctionPeakExcursion, 3);
  EXPECT_EQ(trace->FunctionTargetTransition, 2);
  EXPECT_EQ(trace->AxisKind, AxisKind::Linear);
  EXPECT_EQ(trace->AxisStart, 1e9);
  EXPECT_EQ(trace->AxisStop, 3e9);
  EXPECT_EQ(trace->Range, Range);
  EXPECT_EQ(Channel->Count(), 1);
  EXPECT_EQ(Channel->Child(0), trace);
  // The formats are the trace's own children, one for each format type, in the same way as the
  // trace is a child of the channel.
  ASSERT_EQ(trace->Count(), FormatCount);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(trace->Markers->Marker(i)->Index, i);
  EXPECT_FALSE(trace->Markers->Marker(0)->Enabled);
  EXPECT_EQ(trace->Markers->Marker(0)->Position, 0.5);
  ASSERT_NE(trace->LimitLine, nullptr);
  EXPECT_EQ(trace->LimitLine->Trace, trace);
  EXPECT_EQ(trace->RippleLimit->Trace, trace);
  // Creating a trace is not a change: setting the defaults must not reach the channel.
  EXPECT_TRUE(Channel->Changes.empty());
}

TEST_F(TraceTest, FormatTextsFollowTheLanguageOfConstruction) {
  // This trace is created before the test installs a language object and gets the Russian texts.
  // The second one is created with UsesEnglish set, so the two can be compared side by side.
  TTrace* russian = NewTrace();
  auto* lang = TAppContext::Instance().Install(std::make_unique<TLang>());
  lang->UsesEnglish = 1;
  TTrace* english = NewTrace();
  EXPECT_EQ(russian->GetFormat(TFormatType::LogMag).Name, "Ампл лог");
  EXPECT_EQ(english->GetFormat(TFormatType::LogMag).Name, "Log Mag");
  EXPECT_EQ(russian->GetFormat(TFormatType::ExPhase).Name, "Фаза>180");
  EXPECT_EQ(english->GetFormat(TFormatType::SmithRX).Name, "Smith(R+jX)");
  EXPECT_EQ(russian->GetFormat(TFormatType::SmithRX).ValueUnit, "@");
  EXPECT_EQ(russian->GetFormat(TFormatType::Phase).DivUnit, "`/дел");
  EXPECT_EQ(english->GetFormat(TFormatType::Phase).DivUnit, "`/Div");
  EXPECT_EQ(russian->GetFormat(TFormatType::SmithGB).ValueUnit, "См");
  EXPECT_EQ(english->GetFormat(TFormatType::LinMag).ValueUnit, "U");
  EXPECT_EQ(russian->GetFormat(TFormatType::LinMag).ValueUnit, "");
  EXPECT_EQ(english->GetFormat(TFormatType::PolarLog).DivUnit, "U FS");
  // A later change of language leaves the texts of existing traces alone.
  lang->UsesEnglish = 0;
  // The name was copied into the format when the trace was created, so switching the language back
  // does not change it.
  EXPECT_EQ(english->GetFormatName(), "Log Mag");
}

TEST_F(TraceTest, FormatDefaultsAndChartKindsComeFromTheTable) {
  TTrace* trace = NewTrace();
  for (int i = 0; i < FormatCount; ++i) {
    SCOPED_TRACE(i);
    const TFormat& format = trace->GetFormat(static_cast<TFormatType>(i));
    // Index 1 is the one format whose reference is not zero at position 5: it starts at value 1 on
    // position 0.
    const bool swr = i == 1;
    EXPECT_EQ(format.ReferencePosition, swr ? 0 : 5);
    EXPECT_EQ(format.ReferenceValue, swr ? 1 : 0);
    // The order of the format types carries meaning: 0 to 7 are rectangular, 8 to 12 Smith and the
    // rest polar. A type inserted in the middle would shift these bounds.
    EXPECT_EQ(format.ChartKind, i < 8 ? TChartKind::Rectangular : i < 13 ? TChartKind::Smith : TChartKind::Polar);
    if (i >= 8) {
      EXPECT_EQ(format.ScaleDiv, 1);
    }
  }
  EXPECT_EQ(trace->GetFormat(TFormatType::LogMag).ScaleDiv, 10);
  EXPECT_EQ(trace->GetFormat(TFormatType::ExPhase).ScaleDiv, 100);
  EXPECT_EQ(trace->GetFormat(TFormatType::Delay).ScaleDiv, 1e-8);
}

// --- Parameter and ports -----------------------------------------------------------------

TEST_F(TraceTest, InvalidParameterOrPortThrows208AndChangesNothing) {
  TTrace* trace = NewTrace();
  // The codes lie below zero and at several places above it. 513 and 0x300 have the low bytes 1
  // and 0, so a check made on the low byte alone would mistake them for small codes.
  for (int code : {-1, 4, 255, 260, 511, 513, 0x300}) {
    SCOPED_TRACE(code);
    ExpectCommandError([&] { trace->SetParameter(code); }, 208, "Invalid measurement parameter specifier");
  }
  for (int port : {-1, 2, 100}) {
    SCOPED_TRACE(port);
    ExpectCommandError([&] { trace->SetSPort(port); }, 208);
  }
  // The check has to come before the assignment: after the exceptions the trace still holds its
  // initial parameter and port, and the channel has heard nothing.
  EXPECT_EQ(trace->Parameter, MeasParam::S11);
  EXPECT_EQ(trace->SPort, 0);
  EXPECT_TRUE(Channel->Changes.empty());
}

TEST_F(TraceTest, PortsOfEveryParameter) {
  struct TCase {
    TMeasParam Parameter;
    int SPort, Source, Receiver;
  };
  // R1 and R2 have fixed ports, whatever SPort says: R1 with SPort 1 still gives 0 and 0, and R2
  // with SPort 0 gives 1 and 1. For A, B and the power sensor SPort is the source port, while the
  // receiver is 0 for A and 1 for B.
  const TCase cases[] = {
      {MeasParam::S11, 0, 0, 0}, {MeasParam::S21, 0, 0, 1}, {MeasParam::S12, 0, 1, 0},
      {MeasParam::S22, 0, 1, 1}, {MeasParam::R1, 1, 0, 0},  {MeasParam::R2, 0, 1, 1},
      {MeasParam::A, 0, 0, 0},   {MeasParam::A, 1, 1, 0},   {MeasParam::B, 1, 1, 1},
      {MeasParam::PowerSensor, 1, 1, 0},
  };
  TTrace* trace = NewTrace();
  for (const TCase& c : cases) {
    // Labels a failing row with one number, the parameter code times ten plus the port.
    SCOPED_TRACE(c.Parameter * 10 + c.SPort);
    trace->SetParameter(c.Parameter);
    trace->SetSPort(c.SPort);
    EXPECT_EQ(trace->GetSourcePort(), c.Source);
    EXPECT_EQ(trace->GetReceiverPort(), c.Receiver);
  }
}

TEST_F(TraceTest, ParameterAndPortSelectWhatTheTraceReads) {
  TTrace* trace = NewTrace();
  // Both values go into point 7 but under different parameter and port keys, so the display shows
  // which key the trace is reading.
  Measure(MeasParam::B, 1, {7}, TComplex(0.25));
  Measure(MeasParam::S22, 0, {7}, TComplex(0.5, 0.5));
  Notify();
  trace->SetFormatType(TFormatType::Real);
  Channel->Changes.clear();
  trace->SetParameter(MeasParam::S22);
  EXPECT_EQ(trace->DisplayData[7].Re, 0.5);
  trace->SetParameter(MeasParam::B);
  EXPECT_EQ(trace->DisplayData[7].Re, 0);  // B(1) was not measured
  trace->SetSPort(1);
  // For this receiver the Real format shows the squared magnitude times 0.001, not the real part:
  // 0.25 * 0.25 * 0.001 = 6.25e-5. The S22 value above is shown unscaled.
  EXPECT_DOUBLE_EQ(trace->DisplayData[7].Re, 0.25 * 0.25 * 0.001);
  trace->SetSPort(1);
  trace->SetParameter(MeasParam::B);
  // Three notices for five calls: S22, B and port 1 were changes, while the last two calls repeat
  // the current values and stay silent.
  EXPECT_EQ(Channel->Changes, (std::vector<TObject*>{trace, trace, trace}));
}

// --- The per-point pipeline --------------------------------------------------------------

TEST_F(TraceTest, DataMathPhaseOffsetAndDelayActOnEveryPoint) {
  Sweep(250e6, 1e9, 4);  // 250, 500, 750, 1000 MHz
  TTrace* trace = NewTrace(MeasParam::S21);
  trace->StimulusChanged();
  const TComplex s(0.5, 0.25);
  Measure(MeasParam::S21, 0, {0, 1, 2, 3}, s);
  Notify();
  // Memory must be stored before the next measurement replaces s, as the math rows below need data
  // and memory to differ.
  trace->StoreDataToMemory();
  const TComplex m = s;
  const TComplex data(0.2, -0.4);
  Measure(MeasParam::S21, 0, {0, 1, 2, 3}, data);
  Notify();
  struct TCase {
    const char* Name;
    TDataMath Math;
    double Offset, Delay;
    TComplex At250, At1000;
  };
  const TComplex j(0, 1);
  // The last row fixes the order of the steps. Data minus memory is (-0.3, -0.65), and turning it
  // by -90 degrees gives (-0.65, 0.3). Turning the data first and subtracting afterwards would
  // give (-0.9, -0.45).
  const TCase cases[] = {
      {"norm", TDataMath::Norm, 0, 0, data, data},
      {"div", TDataMath::Div, 0, 0, data / m, data / m},
      {"mult", TDataMath::Mult, 0, 0, data * m, data * m},
      {"subt", TDataMath::Subt, 0, 0, data - m, data - m},
      {"add", TDataMath::Add, 0, 0, data + m, data + m},
      {"offset turns counter-clockwise", TDataMath::Norm, 90, 0, data * j, data * j},
      {"offset below the zero tolerance", TDataMath::Norm, 1e-13, 0, data, data},
      {"1 ns: 90 degrees at 250 MHz, a whole turn at 1 GHz", TDataMath::Norm, 0, 1e-9, data * j, data},
      {"math before offset", TDataMath::Subt, -90, 0, (data - m) * -j, (data - m) * -j},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each row sets all three values, so nothing carries over from the row before. The setters
    // recalculate, and WorkData can be read at once without another Notify.
    trace->SetDataMath(c.Math);
    trace->SetPhaseOffset(c.Offset);
    trace->SetElectricalDelay(c.Delay);
    ExpectNear(trace->WorkData[0], c.At250);
    // Point 3 lies at 1 GHz. Only the delay row expects a result different from point 0, because a
    // delay turns by an angle proportional to frequency while math and offset do not depend on it.
    ExpectNear(trace->WorkData[3], c.At1000);
  }
}

TEST_F(TraceTest, DivisionByAZeroMemoryPointGivesZero) {
  TTrace* trace = NewTrace();
  // Point 5 is zero in this sweep, which becomes the memory. The second sweep gives it a normal
  // value, so the division there has a nonzero numerator over zero.
  MeasureSweep(MeasParam::S11, 0, [](int i) { return i == 5 ? TComplex() : TComplex(0.3, 0.1); });
  trace->StoreDataToMemory();
  ASSERT_TRUE(trace->HasMemory());
  trace->SetDataMath(TDataMath::Div);
  MeasureSweep(MeasParam::S11, 0, [](int) { return TComplex(0.3, 0.1); });
  for (int i = 0; i < 201; ++i) {
    SCOPED_TRACE(i);
    if (i == 5) {
      EXPECT_EQ(trace->WorkData[5], TComplex());
      // The logarithm of zero has no finite value, so the format shows -200 dB for it.
      EXPECT_EQ(trace->DisplayData[5].Re, -200);
    } else {
      // An unchanged measurement over its own memory is 0 dB.
      EXPECT_NEAR(trace->DisplayData[i].Re, 0, 1e-12);
    }
  }
}

TEST_F(TraceTest, ConversionsUseTheReceiverPortImpedanceAndGiveZeroAtSingularPoints) {
  struct TCase {
    const char* Name;
    TMeasParam Parameter;
    TConvFunction Function;
    TComplex Value;
    bool PortConversion;  // the range's port impedances 50 and 75 ohm
    double SystemZ0;
    TComplex Expected;
  };
  // ZREF is Z0(1 + S)/(1 - S), ZTR is 2Z0(1 - S)/S and ZTSH is Z0 S/(2(1 - S)). With S = 0.5 and
  // 50 ohm the last two give 100 and 25. The Y functions are the inverses, 0.01 and 0.04. A
  // denominator that is zero or nearly so gives 0, and inverting 0 gives 0 again, so no infinities
  // reach the formats.
  const TCase cases[] = {
      {"ZREF of a match", MeasParam::S11, TConvFunction::ZRef, 0, false, 50, 50},
      {"ZREF of an open", MeasParam::S11, TConvFunction::ZRef, 1, false, 50, 0},
      {"ZREF of a short", MeasParam::S11, TConvFunction::ZRef, -1, false, 50, 0},
      {"ZREF nearly open", MeasParam::S11, TConvFunction::ZRef, TComplex(1 - 1e-13, 1e-13), false, 50, 0},
      {"YREF of a short inverts 0", MeasParam::S11, TConvFunction::YRef, -1, false, 50, 0},
      {"YREF of a match", MeasParam::S11, TConvFunction::YRef, 0, false, 50, 0.02},
      {"ZTR of a thru", MeasParam::S21, TConvFunction::ZTr, 1, false, 50, 0},
      {"ZTR of a half", MeasParam::S21, TConvFunction::ZTr, 0.5, false, 50, 100},
      {"ZTR of no transmission", MeasParam::S21, TConvFunction::ZTr, 0, false, 50, 0},
      {"YTR of a half", MeasParam::S21, TConvFunction::YTr, 0.5, false, 50, 0.01},
      {"YTSH of a half", MeasParam::S21, TConvFunction::YTSh, 0.5, false, 50, 0.04},
      {"ZTSH of a half", MeasParam::S21, TConvFunction::ZTSh, 0.5, false, 50, 25},
      {"ZTSH of a thru inverts 0", MeasParam::S21, TConvFunction::ZTSh, 1, false, 50, 0},
      {"INV", MeasParam::S11, TConvFunction::Inv, TComplex(0, 0.5), false, 50, TComplex(0, -2)},
      {"INV of zero", MeasParam::S11, TConvFunction::Inv, 0, false, 50, 0},
      {"CONJ", MeasParam::S11, TConvFunction::Conj, TComplex(0.1, 0.2), false, 50, TComplex(0.1, -0.2)},
      {"a code beyond the list converts nothing", MeasParam::S11, static_cast<TConvFunction>(9), TComplex(0.1, 0.2),
       false, 50, TComplex(0.1, 0.2)},
      {"the system impedance", MeasParam::S11, TConvFunction::ZRef, 0, false, 75, 75},
      {"port 1 impedance on S11", MeasParam::S11, TConvFunction::ZRef, 0, true, 50, 50},
      {"port 2 impedance on S22", MeasParam::S22, TConvFunction::ZRef, 0, true, 50, 75},
      {"port 2 impedance on S12", MeasParam::S12, TConvFunction::ZRef, 0, true, 50, 50},
      {"both impedances on S21", MeasParam::S21, TConvFunction::ZTr, 1, true, 50, 2 * std::sqrt(3750.0) - 125},
  };
  // The kit base supplies the system impedance, which is used while the range's port conversion is
  // off. The rows change it directly through this pointer.
  auto* kits = TAppContext::Instance().Install(std::make_unique<TCalKitsDMBase>());
  // With port conversion on, reflection functions take the impedance of the receiver port: S12
  // receives at port 0 and gets 50 ohm, S22 at port 1 gets 75. Transmission uses both ports, 2
  // sqrt(50 * 75)/S - (50 + 75), which for S = 1 is about -2.53 ohm.
  Range->SetZConvValue(0, 50);
  Range->SetZConvValue(1, 75);
  TTrace* trace = NewTrace();
  trace->SetConversion(true);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    kits->SystemZ0 = c.SystemZ0;
    Range->SetZConvEnabled(c.PortConversion);
    trace->SetParameter(c.Parameter);
    Measure(c.Parameter, 0, {3}, c.Value);
    // This passes point 3 on while the function of the row before is still set.
    Notify();
    trace->SetConvFunction(c.Function);
    // Many rows repeat the function of the row before, for which the setter sees no change. The
    // full pass makes sure that the result belongs to this row's function, impedance and value.
    trace->Recalculate();
    ExpectNear(trace->WorkData[3], c.Expected);
  }
}

TEST_F(TraceTest, ConversionFunctionRecalculatesOnlyWhileConversionIsOn) {
  TTrace* trace = NewTrace(MeasParam::S21);
  Measure(MeasParam::S21, 0, {0}, 0.5);
  Notify();
  trace->SetConvFunction(TConvFunction::Inv);
  // The function is stored while conversion is off, but the data stay as measured. Switching
  // conversion on then applies the stored function: 1 / 0.5 = 2.
  EXPECT_EQ(trace->WorkData[0], TComplex(0.5));
  trace->SetConversion(true);
  ExpectNear(trace->WorkData[0], 2);
  trace->SetConvFunction(TConvFunction::Conj);
  ExpectNear(trace->WorkData[0], 0.5);
  // Each of the three setters notified once, including the first, which had nothing to
  // recalculate.
  EXPECT_EQ(Channel->Changes.size(), 3u);
}

// --- Setters ----------------------------------------------------------------------------

TEST_F(TraceTest, ClampingSettersCompareBeforeClampingAndIgnoreNonFiniteValues) {
  struct TCase {
    const char* Name;
    void (TTrace::*Set)(double);
    double TTrace::*Field;
    double Value, Stored;
    bool Notifies;
  };
  // The rows run in order on one trace, and each starts from the value the last one left. Offset,
  // delay and aperture compare the raw argument, so 400 against a stored 360 counts as a change
  // although 360 is stored again. The readout positions clamp first, so 5 against a stored 1 is no
  // change. Moving a row changes what the rows after it should expect.
  const TCase cases[] = {
      {"offset above", &TTrace::SetPhaseOffset, &TTrace::PhaseOffset, 400, 360, true},
      {"offset at the limit", &TTrace::SetPhaseOffset, &TTrace::PhaseOffset, 360, 360, false},
      {"offset above again differs before clamping", &TTrace::SetPhaseOffset, &TTrace::PhaseOffset, 400, 360, true},
      {"offset below", &TTrace::SetPhaseOffset, &TTrace::PhaseOffset, -1000, -360, true},
      {"offset NaN", &TTrace::SetPhaseOffset, &TTrace::PhaseOffset, Nan, -360, false},
      {"offset infinite", &TTrace::SetPhaseOffset, &TTrace::PhaseOffset, -Inf, -360, false},
      {"delay", &TTrace::SetElectricalDelay, &TTrace::ElectricalDelay, 1e-9, 1e-9, true},
      {"delay within tolerance", &TTrace::SetElectricalDelay, &TTrace::ElectricalDelay, 1e-9 * (1 + 1e-13), 1e-9,
       false},
      {"delay above", &TTrace::SetElectricalDelay, &TTrace::ElectricalDelay, 11, 10, true},
      {"delay NaN", &TTrace::SetElectricalDelay, &TTrace::ElectricalDelay, Nan, 10, false},
      {"aperture below", &TTrace::SetSmoAperture, &TTrace::SmoAperture, 0, 0.01, true},
      {"aperture above", &TTrace::SetSmoAperture, &TTrace::SmoAperture, 25, 20, true},
      {"aperture infinite", &TTrace::SetSmoAperture, &TTrace::SmoAperture, Inf, 20, false},
      {"readout x above", &TTrace::SetMarkerXPos, &TTrace::MarkerXPos, 3, 1, true},
      {"readout x above again: equal after clamping", &TTrace::SetMarkerXPos, &TTrace::MarkerXPos, 5, 1, false},
      {"readout x NaN", &TTrace::SetMarkerXPos, &TTrace::MarkerXPos, Nan, 1, false},
      {"readout y below", &TTrace::SetMarkerYPos, &TTrace::MarkerYPos, -1, 0, false},
      {"readout y", &TTrace::SetMarkerYPos, &TTrace::MarkerYPos, 0.25, 0.25, true},
  };
  TTrace* trace = NewTrace();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Cleared for each row, so that the count below is this call's notices alone.
    Channel->Changes.clear();
    (trace->*c.Set)(c.Value);
    EXPECT_EQ(trace->*c.Field, c.Stored);
    EXPECT_EQ(Channel->Changes.size(), c.Notifies ? 1u : 0u);
  }
}

TEST_F(TraceTest, SwitchesNotifyOnlyOnChange) {
  TTrace* trace = NewTrace();
  // These calls pass the values a new trace already has, which also fixes the defaults: all four
  // switches off, LogMag and ZREF.
  trace->SetConversion(false);
  trace->SetSmoothing(false);
  trace->SetLimitTest(false);
  trace->SetRippleLimitTest(false);
  trace->SetFormatType(TFormatType::LogMag);
  trace->SetConvFunction(TConvFunction::ZRef);
  EXPECT_TRUE(Channel->Changes.empty());
  trace->SetConversion(true);
  trace->SetSmoothing(true);
  trace->SetLimitTest(true);
  trace->SetRippleLimitTest(true);
  EXPECT_EQ(Channel->Changes.size(), 4u);
  // With the tests on but both tables empty there is no limit to break, so neither fails.
  EXPECT_FALSE(trace->LimitLine->GetFail());
  EXPECT_FALSE(trace->RippleLimit->GetFail());
}

TEST_F(TraceTest, LimitAndRippleChangesReachTheChannelWithTheirSender) {
  TTrace* trace = NewTrace();
  trace->LimitLine->OnChange(trace->LimitLine.get());
  trace->RippleLimit->OnChange(trace->RippleLimit.get());
  trace->NotifyMarkerMoved(trace->Markers->Marker(2));
  // The sender is the limit object, not the trace that owns it, so the channel can tell the two
  // apart. A moved marker goes into the separate Moves list and does not count as a change.
  EXPECT_EQ(Channel->Changes, (std::vector<TObject*>{trace->LimitLine.get(), trace->RippleLimit.get()}));
  EXPECT_EQ(Channel->Moves, (std::vector<TObject*>{trace->Markers->Marker(2)}));
}

TEST_F(TraceTest, LimitAndRippleTestsRunOverTheDisplayedPointsWhileOn) {
  Sweep(1e9, 2e9, 11);  // 100 MHz steps
  TTrace* trace = NewTrace(MeasParam::S21);
  // -20 dB everywhere but -5 dB at 1.3 GHz.
  MeasureSweep(MeasParam::S21, 0, [](int i) { return TComplex(i == 3 ? std::pow(10, -0.25) : 0.1); });
  TLimitLine& line = *trace->LimitLine;
  FlatMaxLine(line, -10);
  EXPECT_FALSE(line.GetFail());  // the test is off
  trace->SetLimitTest(true);
  EXPECT_EQ(line.GetFailPoints(), std::vector<int>{3});
  // New points rerun it; a change of the line reruns it and reaches the channel.
  Measure(MeasParam::S21, 0, {3}, 0.1);
  // Point 3 is back at -20 dB and point 8 rises to 0 dB, so the failure has to move from one to
  // the other and must not pile up.
  Measure(MeasParam::S21, 0, {8}, 1);
  Notify();
  EXPECT_EQ(line.GetFailPoints(), std::vector<int>{8});
  Channel->Changes.clear();
  // The limit now climbs from -10 dB at 1 GHz to 10 dB at 2 GHz. At point 8, 1.8 GHz, it is -10 +
  // 0.8 * 20 = 6 dB, and the 0 dB measured there passes.
  line.SetResponseEnd(0, 10);
  EXPECT_TRUE(line.GetFailPoints().empty());
  EXPECT_EQ(Channel->Changes, std::vector<TObject*>{&line});

  TRippleLimit& ripple = *trace->RippleLimit;
  ripple.InsertBand(0);
  ripple.SetType(0, TRippleLimitType::On);
  ripple.SetStimulusEnd(0, 1.5e9);
  ripple.SetStimulusBeg(0, 1e9);
  // The band from 1 to 1.5 GHz allows 1 dB of ripple. Point 8 still stands 20 dB above the others
  // but lies outside the band, so the first check passes.
  ripple.SetValue(0, 1);
  trace->SetRippleLimitTest(true);
  EXPECT_FALSE(ripple.GetFail());
  Measure(MeasParam::S21, 0, {2}, 0.2);  // about 6 dB above its neighbours
  Notify();
  EXPECT_TRUE(ripple.GetFail());
  // Point 2 lies inside the band and is twice as large as the other points there, so maximum minus
  // minimum is 20 log10(2), about 6.02 dB.
  EXPECT_NEAR(ripple.GetBandMax(0) - ripple.GetBandMin(0), 20 * std::log10(2.0), 1e-12);
}

// A long table loaded while the test is on: the test runs and the channel hears of it
// once, with the table as loaded, not once for every value the load sets.
TEST_F(TraceTest, ALoadedLimitTableRerunsTheTestOnce) {
  Sweep(1e9, 2e9, 11);
  TTrace* trace = NewTrace(MeasParam::S21);
  MeasureSweep(MeasParam::S21, 0, [](int i) { return TComplex(i == 3 ? std::pow(10, -0.25) : 0.1); });
  // The source table has no trace behind it and serves only to write the file, so building it
  // reruns no test and sends nothing to the channel under test.
  TLimitLine source(nullptr);
  constexpr int Rows = 1000;
  for (int i = 0; i < Rows; ++i) {
    source.InsertSegment(i);
    source.SetStimulusEnd(i, 1e9 + 1e6 * i);
    source.SetResponseBeg(i, -i);
  }
  FlatMaxLine(source, -10);  // the first row: MAX at -10 dB over the sweep
  TTempDir dir;
  const std::string path = dir.Path("long.lim");
  source.SaveToFile(path);

  TLimitLine& line = *trace->LimitLine;
  trace->SetLimitTest(true);
  // The test is on but the table is still empty, so the failing point found later must come from
  // the load.
  EXPECT_TRUE(line.GetFailPoints().empty());
  Channel->Changes.clear();
  line.LoadFromFile(path);
  // The thousand rows plus the one that FlatMaxLine put in front of them. A wrong count would make
  // the checks below meaningless, hence the assertion.
  ASSERT_EQ(line.Count(), Rows + 1);
  EXPECT_EQ(line.GetFailPoints(), std::vector<int>{3});
  EXPECT_EQ(Channel->Changes, std::vector<TObject*>{&line});
}

// --- Memory ----------------------------------------------------------------------------

TEST_F(TraceTest, MathAndMemoryDisplayNeedMemory) {
  // Without memory, each math mode and each display mode that needs it is refused silently: no
  // exception, no change of state and no notice. Hiding the trace needs no memory and is accepted.
  TTrace* trace = NewTrace();
  for (TDataMath math : {TDataMath::Div, TDataMath::Mult, TDataMath::Subt, TDataMath::Add})
    trace->SetDataMath(math);
  trace->SetTraceDisplay(TTraceDisplay::Memory);
  trace->SetTraceDisplay(TTraceDisplay::DataAndMemory);
  EXPECT_EQ(trace->DataMath, TDataMath::Norm);
  EXPECT_EQ(trace->TraceDisplay, TTraceDisplay::Data);
  EXPECT_TRUE(Channel->Changes.empty());
  trace->SetTraceDisplay(TTraceDisplay::None);
  EXPECT_EQ(trace->TraceDisplay, TTraceDisplay::None);

  trace->StoreDataToMemory();
  EXPECT_EQ(trace->Memory.size(), 201u);
  EXPECT_EQ(trace->GetDisplayMemory().size(), 201u);
  // Storing leaves what is shown to the caller.
  EXPECT_EQ(trace->TraceDisplay, TTraceDisplay::None);
  trace->SetDataMath(TDataMath::Div);
  trace->SetTraceDisplay(TTraceDisplay::DataAndMemory);
  EXPECT_EQ(trace->DataMath, TDataMath::Div);
  EXPECT_EQ(trace->TraceDisplay, TTraceDisplay::DataAndMemory);
}

// Values equal part by part (a zero's sign aside, which a sum may turn).
bool SameValues(const TComplexes& a, const TComplexes& b) {
  // Unequal lengths are ruled out first, so the loop can index both vectors. A NaN differs even
  // from itself, so the result also becomes false if a NaN turns up in either vector.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].Re != b[i].Re || a[i].Im != b[i].Im) return false;
  return true;
}

// Without smoothing the formats write straight into the shown vector, with it through
// FormattedData; the memory display is kept while shown, else made when first read. Every
// route gives the values of the others in every format, under data math, and a memory
// display made on reading leaves the data pass (and a sweep going on from it) as it was.
TEST_F(TraceTest, EveryFormatShowsTheSameValuesWhicheverWayItsBuffersAreMade) {
  const struct {
    const char* Name;
    TDataMath Math;
  } maths[] = {{"norm", TDataMath::Norm}, {"div", TDataMath::Div}, {"subt", TDataMath::Subt}};
  // The shift gives a second curve that differs from the first, so data and memory are not the
  // same and division and subtraction have something to show.
  const auto wave = [](double shift) {
    return [shift](int i) { return TComplex(0.5 * std::cos(0.05 * i + shift), 0.3 * std::sin(0.07 * i - shift) + 0.01); };
  };
  for (const auto& m : maths) {
    for (int f = 0; f < FormatCount; ++f) {
      SCOPED_TRACE(std::string(m.Name) + ", format " + std::to_string(f));
      // Each round starts again from the unshifted curve, since the round before left other values
      // and a replanned range.
      MeasureSweep(MeasParam::S21, 0, wave(0));
      // Memory shown; memory not shown; memory not shown and smoothing over one point,
      // which leaves every value as it is but takes the smoothing's buffers.
      TTrace* shown = NewTrace(MeasParam::S21);
      TTrace* hidden = NewTrace(MeasParam::S21);
      TTrace* smoothed = NewTrace(MeasParam::S21);
      const TTrace* all[] = {shown, hidden, smoothed};
      for (TTrace* t : {shown, hidden, smoothed}) {
        // The traces are created after the sweep was measured, so a full pass brings its values in
        // before they are stored as memory.
        t->Recalculate();
        t->StoreDataToMemory();
      }
      MeasureSweep(MeasParam::S21, 0, wave(0.4));
      smoothed->SetSmoAperture(0.01);
      smoothed->SetSmoothing(true);
      for (TTrace* t : {shown, hidden, smoothed}) {
        t->SetFormatType(static_cast<TFormatType>(f));
        t->SetDataMath(m.Math);
      }
      shown->SetTraceDisplay(TTraceDisplay::DataAndMemory);
      EXPECT_FALSE(shown->DisplayMemory.empty());
      EXPECT_TRUE(hidden->DisplayMemory.empty());
      EXPECT_TRUE(smoothed->DisplayMemory.empty());
      EXPECT_TRUE(shown->FormattedData.empty());
      EXPECT_EQ(smoothed->FormattedData.size(), 201u);
      // Copies are taken before the memory display is requested. Building it runs the same
      // pipeline, and the checks below show that it leaves the trace's own buffers as they were.
      const TComplexes work = smoothed->WorkData;
      const TComplexes formatted = smoothed->FormattedData;

      EXPECT_TRUE(SameValues(hidden->GetDisplayMemory(), shown->DisplayMemory));
      EXPECT_TRUE(SameValues(smoothed->GetDisplayMemory(), shown->DisplayMemory));
      EXPECT_TRUE(SameValues(smoothed->WorkData, work));
      EXPECT_TRUE(SameValues(smoothed->FormattedData, formatted));
      for (const TTrace* t : all) EXPECT_TRUE(SameValues(t->DisplayData, shown->DisplayData));

      // A sweep goes on point by point from the data pass.
      Measure(MeasParam::S21, 0, {0, 1, 2, 100, 101}, TComplex(0.125, -0.25));
      Notify();
      for (const TTrace* t : all) EXPECT_TRUE(SameValues(t->DisplayData, shown->DisplayData));
      // Memory and its display go with a new plan of another length.
      Replan(1e9, 2e9, 11);
      for (const TTrace* t : all) {
        EXPECT_FALSE(t->HasMemory());
        EXPECT_TRUE(t->GetDisplayMemory().empty());
      }
      Replan(1e9, 3e9, 201);
      // Freed in each round, so the traces of earlier formats do not stay in the channel and get
      // processed again with each sweep.
      for (TTrace* t : {shown, hidden, smoothed}) FreeFObject(t);
    }
  }
}

TEST_F(TraceTest, MemoryTakesTheMeasuredValueBeforeMathOffsetDelayAndConversion) {
  TTrace* trace = NewTrace();
  Measure(MeasParam::S11, 0, {0}, TComplex(0.5, 0.1));
  Notify();
  trace->SetPhaseOffset(30);
  trace->SetConversion(true);
  trace->StoreDataToMemory();
  // Offset and conversion are both on by now, yet memory holds the raw measured value. Storing the
  // processed value would apply them twice when the memory is shown.
  EXPECT_EQ(trace->Memory[0], TComplex(0.5, 0.1));
  // The memory display passes offset and conversion as the data do, but no math.
  EXPECT_EQ(trace->GetDisplayMemory()[0], trace->DisplayData[0]);
  const TComplex shown = trace->GetDisplayMemory()[0];
  trace->SetDataMath(TDataMath::Subt);
  EXPECT_EQ(trace->GetDisplayMemory()[0], shown);
  // Data minus memory is 0, which the reflection impedance makes 50 ohm.
  EXPECT_NEAR(trace->DisplayData[0].Re, 20 * std::log10(50.0), 1e-9);
}

TEST_F(TraceTest, ANewPointCountDropsMemoryAndTheSameCountKeepsIt) {
  struct TCase {
    TTraceDisplay Before;
    int Points;
    TTraceDisplay After;
    bool Kept;
  };
  // When memory goes, the display falls back to what is left of it: data and memory becomes data,
  // memory alone becomes none. The rows with 201 points still change the stop frequency, so it is
  // the length alone that decides.
  const TCase cases[] = {
      {TTraceDisplay::DataAndMemory, 101, TTraceDisplay::Data, false},
      {TTraceDisplay::Memory, 101, TTraceDisplay::None, false},
      {TTraceDisplay::None, 101, TTraceDisplay::None, false},
      {TTraceDisplay::Data, 101, TTraceDisplay::Data, false},
      {TTraceDisplay::Memory, 201, TTraceDisplay::Memory, true},
      {TTraceDisplay::DataAndMemory, 201, TTraceDisplay::DataAndMemory, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Before) * 1000 + c.Points);
    // Starts each row from 201 points, since the row before may have left 101.
    Replan(1e9, 3e9, 201);
    TTrace* trace = NewTrace();
    trace->StoreDataToMemory();
    trace->SetDataMath(TDataMath::Div);
    trace->SetTraceDisplay(c.Before);
    Channel->Changes.clear();
    Replan(1e9, 2e9, c.Points);
    EXPECT_EQ(trace->HasMemory(), c.Kept);
    EXPECT_EQ(trace->Memory.size(), c.Kept ? 201u : 0u);
    EXPECT_EQ(trace->DataMath, c.Kept ? TDataMath::Div : TDataMath::Norm);
    EXPECT_EQ(trace->TraceDisplay, c.After);
    EXPECT_EQ(trace->DisplayData.size(), static_cast<std::size_t>(c.Points));
    // Dropping the memory resets math and display without a notice, unlike the same changes made
    // through the setters.
    EXPECT_TRUE(Channel->Changes.empty());
    FreeFObject(trace);
  }
}

// --- Sweeps and plan changes -------------------------------------------------------------

TEST_F(TraceTest, NewPointsPassThePipelineInListOrder) {
  TTrace* trace = NewTrace(MeasParam::S21);
  TTrace* other = NewTrace(MeasParam::S11);
  trace->SetFormatType(TFormatType::LinMag);
  Channel->Changes.clear();
  // The list is neither sorted nor all in range: 400 and -1 are skipped, and LastPoint ends at 3,
  // the last accepted entry, not at 5, the highest.
  Measure(MeasParam::S21, 0, {5, 3, 400, -1}, TComplex(0, 0.5));
  EXPECT_TRUE(Notify());
  EXPECT_EQ(trace->LastPoint, 3);
  EXPECT_EQ(trace->DisplayData[5].Re, 0.5);
  EXPECT_EQ(trace->DisplayData[3].Re, 0.5);
  EXPECT_EQ(trace->DisplayData[4].Re, 0);
  EXPECT_EQ(other->LastPoint, -1);
  // Nothing listed for the parameter, or nothing inside the range: no change.
  EXPECT_FALSE(Notify());
  // With 201 points the highest index is 200, so 201 is the first one out of range.
  Measure(MeasParam::S21, 0, {201, 1000}, 1);
  EXPECT_FALSE(Notify());
  EXPECT_TRUE(Channel->Changes.empty());
}

TEST_F(TraceTest, WithGatingOnlyWorkDataFillsUntilTheEndOfTheSweep) {
  TTrace* trace = NewTrace(MeasParam::S11);
  // Without gating there is nothing to finish at the end of a sweep, and the call reports that by
  // returning false.
  EXPECT_FALSE(trace->FinishSweep());
  trace->Gating = true;
  // A band-pass gate over the whole unambiguous range, 200 / 2e9 s, passes the data.
  trace->GatingStart = -5e-8;
  trace->GatingStop = 5e-8;
  Measure(MeasParam::S11, 0, {0, 1}, 0.1);
  // The points were taken, as LastPoint shows, but nothing is ready to draw. A gate needs the
  // whole sweep, so the display keeps its old zeros until the sweep is reported done.
  EXPECT_FALSE(Notify());
  EXPECT_EQ(trace->LastPoint, 1);
  EXPECT_EQ(trace->WorkData[1], TComplex(0.1));
  EXPECT_EQ(trace->DisplayData[1], TComplex());
  bool redraw = false;
  Range->NotifySweepDone(redraw);
  EXPECT_TRUE(redraw);
  EXPECT_NEAR(trace->DisplayData[1].Re, -20, 1e-9);
  // Point 2 was never measured in this sweep and stays at the bottom of the scale after gating.
  EXPECT_LE(trace->DisplayData[2].Re, -200);
}

// During a sweep a smoothed point reads neighbours that still hold the sweep before; at
// the end of the sweep the whole curve is smoothed again from this sweep's values, so the
// shown values, the tracking markers and the limit verdicts are those of one sweep.
TEST_F(TraceTest, SmoothedValuesAreOneSweepsOnceTheSweepEnds) {
  Sweep(1e9, 2e9, 11);  // 100 MHz steps
  TTrace* trace = NewTrace(MeasParam::S21);
  trace->SetFormatType(TFormatType::LinMag);
  trace->SetSmoothing(true);
  trace->SetSmoAperture(20);  // one neighbour each side, weights 1/2, 1, 1/2
  TLimitLine& line = *trace->LimitLine;
  FlatMaxLine(line, 0.2);
  trace->SetLimitTest(true);
  trace->Markers->SetSearchRange(true);
  // The search range leaves out point 3, the true peak, so the marker has to choose among points 4
  // to 10, where the stale value at point 5 would win.
  trace->Markers->SetSearchMin(1.4e9);
  trace->Markers->SetSearchMax(2e9);
  TMarker& marker = *trace->Markers->Marker(0);
  marker.Enabled = true;
  marker.SetSearchType(TMarkerSearchType::Maximum);
  marker.SetTracking(true);

  bool redraw = false;
  // The sweep before peaks at point 6, this one at point 3, point by point.
  MeasureSweep(MeasParam::S21, 0, [](int i) { return TComplex(i == 6 ? 1.0 : 0.1); });
  Range->NotifySweepDone(redraw);
  // One point at a time, so that each is smoothed while its right neighbour still holds the old
  // sweep.
  for (int i = 0; i < 11; ++i) {
    Measure(MeasParam::S21, 0, {i}, TComplex(i == 3 ? 0.8 : 0.1));
    Notify();
  }
  // Halfway values are checked first, as the rest proves nothing without a stale one: (0.1/2 + 0.1
  // + 1.0/2) / 2 = 0.325. An assertion stops the test if the mix is not there.
  ASSERT_NEAR(trace->DisplayData[5].Re, 0.325, 1e-12) << "point 5 smoothed with the old point 6";

  redraw = false;
  Range->NotifySweepDone(redraw);
  EXPECT_TRUE(redraw);
  const TComplexes shown = trace->DisplayData;
  trace->Recalculate();
  for (std::size_t i = 0; i < shown.size(); ++i) {
    // Compares bit patterns, which is stricter than ==: the end of the sweep must give exactly
    // what a full recalculation gives, down to the sign of a zero.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(shown[i].Re), std::bit_cast<std::uint64_t>(trace->DisplayData[i].Re)) << i;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(shown[i].Im), std::bit_cast<std::uint64_t>(trace->DisplayData[i].Im)) << i;
  }
  // Point 4 is now (0.8/2 + 0.1 + 0.1/2) / 2 = 0.275, and point 2 is the same by symmetry. Point 3
  // is 0.45, so these three exceed the limit of 0.2.
  EXPECT_NEAR(shown[4].Re, 0.275, 1e-12);
  EXPECT_NEAR(shown[5].Re, 0.1, 1e-12);
  EXPECT_EQ(line.GetFailPoints(), (std::vector<int>{2, 3, 4}));
  EXPECT_TRUE(marker.Found);
  // The maximum within the range is at point 4, 1.4 GHz, which is 0.4 of the way from 1 to 2 GHz.
  // With the stale 0.325 the marker would sit at 0.5.
  EXPECT_NEAR(marker.Position, 0.4, 1e-12);

  // Without smoothing the end of a sweep has nothing to do.
  trace->SetSmoothing(false);
  // The flag is reset before each call, so a value left from an earlier one cannot pass for this
  // call's answer.
  redraw = false;
  Range->NotifySweepDone(redraw);
  EXPECT_FALSE(redraw);
}

TEST_F(TraceTest, PlanChangesClampTheTimeRangeOrSwitchTheTimeDomainOffQuietly) {
  TTrace* trace = NewTrace();
  // The fields are written directly, which goes around the setters, so the out-of-range values
  // stay until the new plan clamps them.
  trace->TransformStart = -1;
  trace->TransformStop = 1;
  trace->GatingStart = -2e-8;
  trace->GatingStop = 3;
  trace->Transform = true;
  trace->Gating = true;
  Replan(1e9, 2e9, 101);
  // 101 points over 1 GHz make 100 intervals, and 100 / 1e9 is 1e-7 s. The gate start of -2e-8
  // already lies within the limits and is kept, while the other three ends are clamped.
  EXPECT_DOUBLE_EQ(trace->GetTimeMaxLimit(), 1e-7);
  EXPECT_EQ(trace->TransformStart, trace->GetTimeMinLimit());
  EXPECT_EQ(trace->TransformStop, trace->GetTimeMaxLimit());
  EXPECT_EQ(trace->GatingStart, -2e-8);
  EXPECT_EQ(trace->GatingStop, trace->GetTimeMaxLimit());
  EXPECT_TRUE(trace->Transform);
  EXPECT_EQ(trace->AxisKind, AxisKind::Time);
  EXPECT_EQ(trace->AxisStop, trace->GetTimeMaxLimit());

  // A logarithmic sweep turns transform and gating off altogether instead of clamping them, and
  // the axis goes back from time to the sweep's frequencies.
  Range->SetSweepType(TSweepType::Log);
  trace->StimulusChanged();
  EXPECT_FALSE(trace->Transform);
  EXPECT_FALSE(trace->Gating);
  EXPECT_EQ(trace->AxisKind, AxisKind::Log);
  EXPECT_EQ(trace->AxisStart, 1e9);
  EXPECT_EQ(trace->AxisStop, 2e9);
  EXPECT_TRUE(Channel->Changes.empty());
}

TEST_F(TraceTest, TimeLimitsFollowPointsAndSpan) {
  TTrace* trace = NewTrace();
  Replan(10e6, 1e9, 201);
  // 200 intervals over 990 MHz give 2.0202e-7 s, with the minimum as its mirror image.
  EXPECT_NEAR(trace->GetTimeMinLimit(), -2.0202e-7, 1e-11);
  EXPECT_NEAR(trace->GetTimeMaxLimit(), 2.0202e-7, 1e-11);
  Range->SetStartFrequency(1e9);
  Range->SetStopFrequency(1e9);
  // Equal start and stop make the span zero, and dividing by it would give infinity, so fixed
  // limits of 1e5 s either way take its place.
  EXPECT_EQ(trace->GetTimeMinLimit(), -1e5);
  EXPECT_EQ(trace->GetTimeMaxLimit(), 1e5);
}

// --- Markers and the channel ------------------------------------------------------------

class TSearchLog : public TTrace {
 public:
  using TTrace::TTrace;
  struct TSearch {
    int Marker;
    double Lo, Hi;
  };
  std::vector<TSearch> Searches;
  // Records each search with its bounds and reports nothing found. A searched marker therefore
  // ends with Found false, and the test sees only which markers were asked for.
  bool ExecuteMarkerSearch(TMarker* marker, double lo, double hi) override {
    Searches.push_back({marker->Index, lo, hi});
    return false;
  }

 protected:
  // The destructor is protected, so objects of this type cannot be deleted directly and the tests
  // release them with FreeFObject.
  ~TSearchLog() override = default;
};

TEST_F(TraceTest, TrackingSearchesRunUpToTheFirstDisabledMarkerThenTheReference) {
  struct TCase {
    const char* Name;
    std::vector<int> Enabled;
    bool Coupled;
    int Active;
    bool SearchRange;
    std::vector<int> Searched;
    std::vector<int> Untouched;  // enabled, but not reached by the scan
  };
  // The scan goes up from marker 0 and stops at the first disabled one, then looks at the
  // reference, 15, separately. With 0, 1 and 3 enabled it stops at 2, so 3 is neither searched nor
  // cleared. With coupled markers only the active trace searches, but the other one still clears
  // its results.
  const TCase cases[] = {
      {"1, 2 and 4 enabled", {0, 1, 3}, false, 0, false, {0, 1}, {3}},
      {"with the reference", {0, 1, 3, 15}, false, 0, false, {0, 1, 15}, {3}},
      {"reference alone", {15}, false, 0, false, {15}, {}},
      {"first disabled", {1, 2}, false, 0, false, {}, {1, 2}},
      {"coupled, active trace", {0, 1}, true, 0, false, {0, 1}, {}},
      {"coupled, other trace active", {0, 1}, true, 1, false, {}, {}},
      {"search range", {0}, false, 0, true, {0}, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto* trace = NewTrace<TSearchLog>();
    // A second trace, so that active index 1 in the coupled row stands for a real trace other than
    // the one under test.
    NewTrace();
    Channel->MarkersCoupled = c.Coupled;
    Channel->ActiveTraceIndex = c.Active;
    trace->Markers->SearchRange = c.SearchRange;
    trace->Markers->SearchMin = 1.5e9;
    trace->Markers->SearchMax = 2.5e9;
    for (int i = 0; i < TMarkers::MarkerCount; ++i) {
      TMarker* marker = trace->Markers->Marker(i);
      marker->Tracking = true;
      // Set beforehand on each marker, so that one the scan reaches can be told by its cleared
      // flag.
      marker->Found = true;
      marker->Enabled = std::find(c.Enabled.begin(), c.Enabled.end(), i) != c.Enabled.end();
    }
    // Any change that is notified sets the scan off, and this switch serves as the trigger. It
    // comes after the markers are set up, so exactly this state is scanned.
    trace->SetSmoothing(true);
    std::vector<int> searched;
    for (const auto& s : trace->Searches) {
      searched.push_back(s.Marker);
      // Without a search range the bounds are those of the sweep, 1 to 3 GHz.
      EXPECT_EQ(s.Lo, c.SearchRange ? 1.5e9 : 1e9);
      EXPECT_EQ(s.Hi, c.SearchRange ? 2.5e9 : 3e9);
    }
    EXPECT_EQ(searched, c.Searched);
    // Every marker the scan reaches loses its last result, searched or not.
    for (int i : c.Enabled) {
      const bool untouched = std::find(c.Untouched.begin(), c.Untouched.end(), i) != c.Untouched.end();
      EXPECT_EQ(trace->Markers->Marker(i)->Found, untouched) << i;
    }
    while (Channel->Count() > 0) FreeFObject(Channel->Child(0));
  }
}

TEST_F(TraceTest, NonTrackingMarkersAreNotSearched) {
  auto* trace = NewTrace<TSearchLog>();
  trace->Markers->Marker(0)->Enabled = true;
  // The marker is enabled but tracking is off by default, so a change of the trace must not move
  // it.
  trace->NotifyChanged();
  EXPECT_TRUE(trace->Searches.empty());
}

TEST_F(TraceTest, ActivationGoesThroughTheChannel) {
  TTrace* first = NewTrace();
  TTrace* second = NewTrace();
  EXPECT_TRUE(first->IsActive());
  EXPECT_FALSE(second->IsActive());
  first->Activate();
  second->Activate();
  // The first trace was already active, so its call asks for nothing. Only the second one sends a
  // selection to the channel.
  EXPECT_EQ(Channel->Selections, (std::vector<TTrace*>{second}));
  // An index past the two traces means that none is active, and asking must cope with that.
  Channel->ActiveTraceIndex = 7;
  EXPECT_FALSE(first->IsActive());
}

}  // namespace
