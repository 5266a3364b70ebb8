// The factory tests' set-ups and measurements on the service bench: the factory segment
// sweep on both models, the channel names of the grids, the factory preset, and test 4's
// requests row by row, with a cancelled wait.

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "controls/model/TableGrid.h"
#include "engine/link/UsbProtocol.h"
#include "engine/power/PowerModule.h"
#include "service/model/factory/FactoryReport.h"
#include "service/model/factory/FactorySweep.h"
#include "service/model/factory/FactoryTests.h"
#include "tests/support/ServiceBench/ServiceBench.h"

namespace {

// Checks how the factory tests prepare the channel and what they measure, with the fake device
// answering the sweeps. The set-up tests call a function and inspect the channel, the service
// settings and the host's recorded calls. The measuring tests connect first, run a measurement
// through the report, then read its grid and the protocol evaluated from it. Cells filled
// beforehand with a marker value show which rows a cancelled wait left alone. For test 4 the
// fake's log is also decoded, to see which settings really went out.
TEST(FactorySweep, ElevenSegmentsWithDoubledPointsEndAtTheModelsTop) {
  // Both tables are in MHz and are rounded to whole Hz when compared. From 361.000001 on, a
  // segment starts 2 Hz above the stop before it: 360999999 Hz, then 361000001 Hz. There are only
  // ten stops because the last segment ends at the model's own limit.
  const double starts[11] = {0.3, 1, 3.1, 10.1, 31.1, 125.6, 361.000001, 800.000001, 1000.000001, 1600.000001,
                             2200.000001};
  const double stops[10] = {0.95, 2.95, 9.6, 29.6, 122.1, 360.999999, 799.999999, 999.999999, 1599.999999,
                            2199.999999};
  const int points[11] = {28, 28, 28, 28, 54, 70, 122, 54, 154, 154, 254};
  for (int row : {3, TServiceBench::SecondModelRow}) {
    SCOPED_TRACE(row);
    TServiceBench bench(row);
    bench.Host.Preset();
    TScanRange& range = *bench.View->Channel->Range;
    SetFactorySegmentSweep(bench.Host);
    EXPECT_EQ(range.SweepType, TSweepType::Segment);
    ASSERT_EQ(range.GetSegmentCount(), 11);
    for (int i = 0; i < 11; ++i) {
      EXPECT_EQ(range.GetSegmentPoints(i), points[i]) << i;
      EXPECT_DOUBLE_EQ(range.GetSegmentStart(i), std::round(starts[i] * 1e6)) << i;
      EXPECT_DOUBLE_EQ(range.GetSegmentStop(i), i < 10 ? std::round(stops[i] * 1e6) : range.GetAxisMaxLimit()) << i;
    }
    // The sum of the points above: 4 * 28 + 54 + 70 + 122 + 54 + 154 + 154 + 254.
    EXPECT_EQ(range.GetPointCount(), 974);
    EXPECT_DOUBLE_EQ(range.GetAxisStop(), range.GetAxisMaxLimit());
  }
}

TEST(FactorySweep, TheFactoryPresetPutsTheAttenuatorUnderControl) {
  TServiceBench bench;
  TServiceSettings& service = *Service;
  // Switched on first, so that finding it off afterwards proves the preset cleared it.
  service.SetStepMeander(true);
  FactoryPreset(bench.Host);
  EXPECT_EQ(bench.Host.Calls, (std::vector<std::string>{"Preset"}));
  EXPECT_FALSE(service.StepMeander);
  EXPECT_TRUE(service.AttControl);
  EXPECT_EQ(service.StepAtt, 10);
  EXPECT_EQ(service.GetDACCodeRel(), 0);
  EXPECT_EQ(service.DACCode, TPowerModule::DacOffsetForType(TPowerModule::GetHardwareType()));
}

TEST(FactorySweep, ChannelNamesSetTraceOnesParameterAndPort) {
  TServiceBench bench;
  bench.Sweep(11, 1e9, 2e9, 1000, 2);
  TChannel* channel = bench.View->Channel;
  TTrace* trace = channel->Trace(0);
  // The steps share one trace, so their order matters: "S 11" and the empty name come right after
  // S22 and must leave it in place. The number in brackets counts from one, the port from zero, so
  // B(2) gives port 1.
  const struct {
    const char* Name;
    TMeasParam Parameter;
    int Port;
  } steps[] = {
      {"B(2)", MeasParam::B, 1}, {"R1", MeasParam::R1, 1},  {"A(1)", MeasParam::A, 0}, {"R2", MeasParam::R2, 0},
      {"S22", MeasParam::S22, 0}, {"S 11", MeasParam::S22, 0}, {"", MeasParam::S22, 0}, {"S11", MeasParam::S11, 0},
  };
  for (const auto& s : steps) {
    SetTraceChannel(channel, s.Name);
    EXPECT_EQ(trace->Parameter, s.Parameter) << s.Name;
    EXPECT_EQ(trace->SPort, s.Port) << s.Name;
  }
  // The second trace must not follow the changes made to the first.
  EXPECT_EQ(channel->Trace(1)->Parameter, MeasParam::S21);
}

TEST(FactorySweep, TheShowHandlersSetUpTheirTests) {
  TServiceBench bench;
  TFactoryReport report(true);
  RegisterFactoryTests2349(report);
  report.Host = &bench.Host;
  TChannel* channel = bench.View->Channel;
  FactoryTest3Show(report);
  EXPECT_EQ(channel->Range->SweepType, TSweepType::Segment);
  EXPECT_DOUBLE_EQ(channel->Range->IFBW, 1000);
  EXPECT_FALSE(channel->Range->SystemCorrection);
  EXPECT_TRUE(Service->AttControl);
  FactoryTest9Show(report);
  EXPECT_DOUBLE_EQ(channel->Range->IFBW, 100);
  ASSERT_NE(channel->Trace(1), nullptr);
  EXPECT_EQ(channel->Trace(0)->Parameter, MeasParam::S11);
  EXPECT_EQ(channel->Trace(1)->Parameter, MeasParam::S22);
  EXPECT_DOUBLE_EQ(channel->Trace(1)->GetCurrentFormat().ScaleDiv, 0.01);
  // Each of the two handlers presets the host once, so test 9 does not build on what test 3 set.
  EXPECT_EQ(bench.Host.Calls, (std::vector<std::string>{"Preset", "Preset"}));
}

// Test 4 on the instrument, on a short linear sweep after the factory preset.
class FactoryNoiseBench : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterFactoryTests2349(Report);
    Report.Host = &Bench.Host;
    // The preset comes before the short sweep, so that the sweep's 11 points and range are the
    // ones in force when the measurement starts.
    FactoryPreset(Bench.Host);
    Bench.Sweep(11, 1e9, 2e9, 1000, 1);
    Bench.Connect();
  }
  // The IF code and attenuator word of every point request, in the order sent, with
  // repeats of the same pair dropped.
  std::vector<std::pair<std::uint16_t, std::uint16_t>> Settings() const {
    std::vector<std::pair<std::uint16_t, std::uint16_t>> seen;
    // Kept across records and across writes: a point request carries no IF code of its own here,
    // so it is paired with the last setup seen before it.
    std::uint16_t ifCode = 0;
    for (const TFakeCall& call : Bench.Fake->Log()) {
      if (call.Kind != TFakeCall::BulkWrite) continue;
      // One bulk write may hold many records back to back; a tail shorter than a record is not
      // decoded.
      for (std::size_t at = 0; at + CmdRecordSize <= call.Data.size(); at += CmdRecordSize) {
        TCmdRequest request;
        std::copy_n(call.Data.begin() + static_cast<std::ptrdiff_t>(at), CmdRecordSize, request.Bytes.begin());
        const std::uint16_t code = request.Code();
        if (code == scPointSetup) {
          ifCode = TPointSetupRequest::Decode(request).IFCode;
        } else if (code < 0xFF00) {
          const std::pair<std::uint16_t, std::uint16_t> now{ifCode, TPointRequest::Decode(request).AttenuatorWord};
          // Only neighbours are compared, so a pair that comes back after a different one is
          // listed again.
          if (seen.empty() || seen.back() != now) seen.push_back(now);
        }
      }
    }
    return seen;
  }

  // Declared before Report and therefore destroyed after it, because Report.Host points into the
  // bench.
  TServiceBench Bench;
  TFactoryReport Report{true};
};

TEST_F(FactoryNoiseBench, EachRowSweepsAtATenthThenAtItsBandwidthWithItsStep) {
  // Drops the requests sent since connecting, which carry the set-up's settings and not those of a
  // row.
  Bench.Fake->ClearLog();
  MeasureFactoryTest4(Report);
  const TTableGridModel* g = Report.Grid("gr4");
  for (int r = 0; r < 20; ++r) EXPECT_TRUE(g->GetIsNumber(3, r)) << r << " " << g->GetCell(3, r);
  // Two waits for each of the 20 rows, one per sweep.
  EXPECT_EQ(Bench.Host.Waits(), 40);
  // What the rows ask for, in order: a tenth, then the whole bandwidth, at the row's step.
  std::vector<std::pair<std::uint16_t, std::uint16_t>> expected;
  const double kHz[20] = {30, 30, 30, 30, 1, 1, 1, 1, 30, 30, 30, 30, 30, 30, 3, 3, 3, 3, 3, 3};
  const int steps[20] = {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 30, 30, 50, 50, 10, 10, 30, 30, 50, 50};
  for (int r = 0; r < 20; ++r) {
    const std::uint16_t word = PowerModule->GetAttenuatorWord(steps[r]);
    // The table is in kHz, so 30 gives 3000 Hz for the first sweep and 30000 Hz for the second.
    for (double hz : {kHz[r] * 100, kHz[r] * 1000}) {
      const std::pair<std::uint16_t, std::uint16_t> now{MakeIFCode(hz), word};
      if (expected.empty() || expected.back() != now) expected.push_back(now);
    }
  }
  const auto seen = Settings();
  // Every row's settings come in the row's order; a batch rebuilt between two settings
  // of one row may show a mix, which the measurement's sweeps never use.
  std::size_t at = 0;
  for (const auto& pair : seen) {
    // Advances only on a match, so extra pairs in between are passed over; reaching the end means
    // that all expected pairs came in the right order.
    if (at < expected.size() && pair == expected[at]) ++at;
  }
  EXPECT_EQ(at, expected.size());
  // The loop above ignores extras, so this one limits them: even a mixed pair must be one that
  // some row asks for.
  for (const auto& pair : seen) {
    EXPECT_NE(std::find(expected.begin(), expected.end(), pair), expected.end())
        << "IF code " << pair.first << " attenuator " << pair.second;
  }
}

TEST_F(FactoryNoiseBench, ACancelledWaitKeepsTheRowsNotMeasuredAndStillEvaluates) {
  TTableGridModel* g = Report.Grid("gr4");
  for (int r = 0; r < 20; ++r) g->SetCell(3, r, "0.5");
  // Rows 0 to 4 use up waits 1 to 10, two each.
  Bench.Host.CancelWaitAt(11);  // row 5's first wait
  MeasureFactoryTest4(Report);
  for (int r = 0; r < 5; ++r) EXPECT_NE(g->GetCell(3, r), "0.5") << r;
  for (int r = 5; r < 20; ++r) EXPECT_EQ(g->GetCell(3, r), "0.5") << r;
  // No further wait follows the cancelled one, so the remaining rows are not even started.
  EXPECT_EQ(Bench.Host.Waits(), 11);
  // Evaluated: the first group is the new rows', the others the old values'.
  double worst = 0;
  // Column 3, rows 0 to 3: the group whose result is written beside its first row.
  RangeExtremum(worst, 3, 0, 3, 3, g, false);
  EXPECT_EQ(g->GetCell(4, 0), PerfValueText(worst));
  EXPECT_EQ(Report.Protocol()->GetCell(3, 8), "0.5");
  EXPECT_EQ(Report.Protocol()->GetCell(4, 6), "Fail");
}

}  // namespace

namespace {

// Tests 3 and 9 on the instrument, on a short linear sweep of S11 and S22.
class FactoryTraceBench : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterFactoryTests2349(Report);
    Report.Host = &Bench.Host;
    Bench.Sweep(11, 1e9, 2e9, 1000, 2);
    // Set before connecting, so the first sweeps already measure S22 on the second trace.
    Bench.View->Channel->Trace(1)->SetParameter(MeasParam::S22);
    Bench.Connect();
  }
  TServiceBench Bench;
  TFactoryReport Report{true};
};

TEST_F(FactoryTraceBench, Test3MeasuresEveryRowOrStopsAtACancelledWait) {
  TTableGridModel* g = Report.Grid("gr3");
  MeasureFactoryTest3(Report);
  EXPECT_EQ(Bench.Host.Waits(), 6);
  for (int r = 0; r < 6; ++r) EXPECT_TRUE(g->GetIsNumber(1, r)) << r << " " << g->GetCell(1, r);
  // The measurement switches the first trace from row to row and leaves it on the last parameter
  // it used.
  EXPECT_EQ(Bench.View->Channel->Trace(0)->Parameter, MeasParam::S22);
  EXPECT_NE(Report.Protocol()->GetCell(4, 3), "");

  for (int r = 0; r < 6; ++r) g->SetCell(1, r, "9");
  // Counts from this call, not from the six waits already made: rows 0 and 1 are measured again,
  // and row 2 and those after it keep the 9.
  Bench.Host.CancelWaitAt(3);
  MeasureFactoryTest3(Report);
  EXPECT_NE(g->GetCell(1, 1), "9");
  for (int r = 2; r < 6; ++r) EXPECT_EQ(g->GetCell(1, r), "9") << r;
  // Evaluation still runs after the cancelled wait, so the protocol takes up the old 9 and judges
  // it.
  EXPECT_EQ(Report.Protocol()->GetCell(3, 5), "9");
  EXPECT_EQ(Report.Protocol()->GetCell(4, 3), "Fail");
}

TEST_F(FactoryTraceBench, Test9JudgesTheChangeAgainstTheReferenceOfEachPort) {
  TChannel* channel = Bench.View->Channel;
  // Both ports reflect a tenth: -20 dB, the same at every sweep.
  Bench.Fake->SetResponder([](const TCmdRequest&) { return TFakeReadings{{0.1, 0}, {0.1, 0}, {1, 0}}; });
  FactoryTest9Before(Report, 0);
  EXPECT_TRUE(channel->Trace(0)->HasMemory());
  // With the reference in memory the trace shows data divided by memory, so an unchanged
  // reflection reads 0 dB instead of -20 dB.
  EXPECT_EQ(channel->Trace(0)->DataMath, TDataMath::Div);
  FactoryTest9After(Report, 0);
  TTrace* trace = channel->Trace(0);
  // The change may go either way, so the larger magnitude of the minimum and the maximum counts.
  const double change = std::fmax(std::fabs(trace->GetDataMin()), std::fabs(trace->GetDataMax()));
  EXPECT_LT(change, 0.0001);  // the same reflection: no change
  EXPECT_EQ(Report.Grid("gr9")->GetCell(1, 0), FactoryRoundedText(change, 0.0001));
  EXPECT_EQ(Report.Protocol()->GetCell(4, 24), "");  // port 2 not measured

  // Without a reference port 2 measures what its trace shows; a cancelled wait stores
  // nothing.
  Bench.Host.CancelWaitAt(1);
  FactoryTest9Before(Report, 1);
  EXPECT_FALSE(channel->Trace(1)->HasMemory());
  // Set again because the earlier request was used up by its one wait; the call after this one
  // runs through.
  Bench.Host.CancelWaitAt(1);
  FactoryTest9After(Report, 1);
  EXPECT_EQ(Report.Grid("gr9")->GetCell(1, 1), "");
  FactoryTest9After(Report, 1);
  TTrace* s22 = channel->Trace(1);
  const double level = std::fmax(std::fabs(s22->GetDataMin()), std::fabs(s22->GetDataMax()));
  EXPECT_EQ(Report.Grid("gr9")->GetCell(1, 1), FactoryRoundedText(level, 0.0001));
  // No memory to divide by, so the full -20 dB counts as the change and the verdict becomes Fail.
  EXPECT_NEAR(level, 20, 0.01);
  EXPECT_EQ(Report.Protocol()->GetCell(4, 24), "Fail");
  EXPECT_NE(Report.Protocol()->GetCell(3, 25), "");
}

}  // namespace
