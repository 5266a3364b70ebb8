// Factory test 16: the transient rows against their limits, and the run on the bench.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/model/TableGrid.h"
#include "service/model/factory/FactoryReport.h"
#include "engine/link/UsbProtocol.h"
#include "engine/power/PowerModule.h"
#include "service/model/factory/FactoryTest16.h"
#include "tests/support/ServiceBench/ServiceBench.h"

namespace {

// Checks the four transient rows of gr16, first as typed cells against their limits, then as
// measured on the instrument model. The evaluation takes the larger of two ports into column 3,
// copies it to protocol rows 45 to 48 and concludes in row 44. On the bench, RunFactoryTest16
// fills the grid row by row, both ports of a row before the next, and stops where a measurement
// does not complete. Its last row depends on the DAC codes in gr13a, which must be there
// beforehand.
class FactoryTransients : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterFactoryTest16(Report);
    Grid = Report.Grid("gr16");
  }
  void Fill(const char* port1, const char* port2) {
    for (int row = 0; row < 4; ++row) {
      Grid->SetCell(1, row, port1);
      Grid->SetCell(2, row, port2);
    }
  }
  std::string Conclusion() const { return Report.Protocol()->GetCell(4, 44); }
  TFactoryReport Report{true};
  TTableGridModel* Grid = nullptr;
};

TEST_F(FactoryTransients, EachRowMeetsItsLimit) {
  const char* limits[4] = {"0.1", "0.05", "0.4", "0.05"};
  const char* above[4] = {"0.101", "0.051", "0.401", "0.051"};
  Fill("0.01", "0.02");
  // Port 2 sits exactly on each limit and port 1 far below, so column 3 must show the limit and
  // still pass.
  for (int row = 0; row < 4; ++row) Grid->SetCell(2, row, limits[row]);
  EvaluateFactoryTest16(Report);
  for (int row = 0; row < 4; ++row) {
    EXPECT_EQ(Grid->GetCell(3, row), limits[row]) << row;
    EXPECT_EQ(Report.Protocol()->GetCell(3, 45 + row), limits[row]) << row;
  }
  EXPECT_EQ(Conclusion(), Report.PassText);
  for (int row = 0; row < 4; ++row) {
    SCOPED_TRACE(row);
    Grid->SetCell(1, row, above[row]);
    EvaluateFactoryTest16(Report);
    EXPECT_EQ(Grid->GetCell(3, row), above[row]);
    EXPECT_EQ(Conclusion(), Report.FailText);
    // Put back below the limit, so that the next failure comes from the next row alone.
    Grid->SetCell(1, row, "0.01");
  }
}

TEST_F(FactoryTransients, AMissingCellShowsTheRowButGivesNoConclusion) {
  Fill("0.01", "0.02");
  Grid->SetCell(2, 3, "");
  // A dash is no number and counts like the empty cell: the row shows the other port's value.
  Grid->SetCell(1, 2, "-");
  EvaluateFactoryTest16(Report);
  EXPECT_EQ(Grid->GetCell(3, 3), "0.01");
  EXPECT_EQ(Grid->GetCell(3, 2), "0.02");
  // Even the two complete rows stay out of the protocol while any cell is lacking.
  for (int row = 0; row < 4; ++row) EXPECT_EQ(Report.Protocol()->GetCell(3, 45 + row), "") << row;
  EXPECT_EQ(Conclusion(), "");
}

// The run on the instrument model, on a short sweep.
class FactoryTransientBench : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterFactoryTest16(Report);
    // The grid of DAC codes belongs to the tests 11 to 15, which are not registered here, so it is
    // added by hand with one column per port.
    Report.AddGrid("gr13a", 2, 1);
    Report.Host = &Bench.Host;
    Bench.Sweep(11, 1e9, 2e9, 1000, 1);
    Bench.Connect();
  }
  TServiceBench Bench;
  TFactoryReport Report{true};
};

TEST_F(FactoryTransientBench, WithoutTheDacCodesTheRunStopsBeforeTheDacStep) {
  double worst = 0;
  // Text that merely begins with digits is no code. The measurement must refuse before it touches
  // the host, hence no calls and no waits.
  Report.Grid("gr13a")->SetCell(0, 0, "12a");
  EXPECT_FALSE(MeasureDacStep(Report, 0, worst, 1e6));
  EXPECT_TRUE(Bench.Host.Calls.empty());
  EXPECT_EQ(Bench.Host.Waits(), 0);

  RunFactoryTest16(Report);
  const TTableGridModel* g = Report.Grid("gr16");
  for (int row = 0; row < 3; ++row) {
    for (int col = 1; col <= 2; ++col) EXPECT_TRUE(g->GetIsNumber(col, row)) << col << " " << row;
    EXPECT_TRUE(g->GetIsNumber(3, row)) << row;
  }
  EXPECT_EQ(g->GetCell(1, 3), "");
  EXPECT_EQ(g->GetCell(2, 3), "");
  // Port switch and retune at two frequencies per port with four sweeps each, the ramp once
  // per port with four.
  EXPECT_EQ(Bench.Host.Waits(), 2 * (2 * 2 * 4) + 2 * 4);
  // Row 3 has no values, so the three measured rows alone give no conclusion.
  EXPECT_EQ(Report.Protocol()->GetCell(4, 44), "");
  // The last measurement's state stays: the ramp of port 2 on R2.
  EXPECT_EQ(Bench.View->Channel->Trace(0)->Parameter, MeasParam::R2);
  EXPECT_TRUE(Service->StepRamp);
  EXPECT_EQ(Service->StepAtt, 62);
  EXPECT_EQ(Service->StepAtt2, 0);
}

TEST_F(FactoryTransientBench, ACancelledSweepEndsTheRunKeepingTheCellsBefore) {
  // Both codes are present, so only the cancelled wait can end this run.
  Report.Grid("gr13a")->SetCell(0, 0, "480");
  Report.Grid("gr13a")->SetCell(1, 0, "480");
  constexpr int row0 = 2 * 2 * 4;              // two ports, two frequencies, four sweeps
  // Sixteen waits complete row 0 for both ports; the 18th falls into port 1 of row 1, whose cell
  // therefore stays empty.
  Bench.Host.CancelWaitAt(row0 + 2);  // the retune of port 1, its second sweep
  RunFactoryTest16(Report);
  const TTableGridModel* g = Report.Grid("gr16");
  EXPECT_TRUE(g->GetIsNumber(1, 0));
  EXPECT_TRUE(g->GetIsNumber(2, 0));
  EXPECT_EQ(g->GetCell(1, 1), "");
  EXPECT_EQ(Bench.Host.Waits(), row0 + 2);
}

TEST_F(FactoryTransientBench, TheDacStepSwitchesToTheCodeAndBack) {
  Report.Grid("gr13a")->SetCell(1, 0, "480.7");
  // The worst value is passed in and only raised, so a caller can gather it over several
  // frequencies. Starting at 0.5 shows that a smaller transient does not lower it.
  double worst = 0.5;
  ASSERT_TRUE(MeasureDacStep(Report, 1, worst, 3.2e9));
  EXPECT_DOUBLE_EQ(worst, 0.5);  // only raised
  EXPECT_EQ(Bench.Host.Waits(), 4);
  // The relative code is back at 0 after the step, so the shifted level does not stay on for what
  // follows.
  EXPECT_EQ(Service->GetDACCodeRel(), 0);
  EXPECT_EQ(Bench.View->Channel->Trace(0)->Parameter, MeasParam::R2);
  EXPECT_DOUBLE_EQ(Bench.View->Channel->Range->IFBW, 1000);
  EXPECT_EQ(Bench.View->Channel->Trace(0)->DataMath, TDataMath::Div);
}

TEST_F(FactoryTransientBench, TheAttenuatorRampRunsFrom62To0OverThePoints) {
  double worst = 0;
  // Leaves only the requests of the ramp itself in the log.
  Bench.Fake->ClearLog();
  ASSERT_TRUE(MeasureAttRamp(Report, 0, worst, 3.2e9));
  EXPECT_EQ(Bench.Host.Waits(), 4);
  EXPECT_EQ(Bench.View->Channel->Range->GetPointCount(), 63);
  // The attenuator words of the point requests of the last sweep, in order.
  std::vector<std::uint16_t> words;
  // One bulk write may carry several command records, so it is cut at the record size; a remainder
  // shorter than a record is not read.
  for (const TFakeCall& call : Bench.Fake->Log()) {
    if (call.Kind != TFakeCall::BulkWrite) continue;
    for (std::size_t at = 0; at + CmdRecordSize <= call.Data.size(); at += CmdRecordSize) {
      TCmdRequest request;
      std::copy_n(call.Data.begin() + static_cast<std::ptrdiff_t>(at), CmdRecordSize, request.Bytes.begin());
      // Records with codes from 0xFF00 up are not point requests and would give meaningless
      // attenuator words.
      if (request.Code() < 0xFF00) words.push_back(TPointRequest::Decode(request).AttenuatorWord);
    }
  }
  // Guards the iterator arithmetic below, which would step before the start of the vector with
  // fewer than 63 words.
  ASSERT_GE(words.size(), 63u);
  const std::vector<std::uint16_t> last(words.end() - 63, words.end());
  // One point per dB: point 0 carries the word for 62 dB, point 31 the one for 31 dB and point 62
  // the one for 0 dB.
  for (int i = 0; i < 63; ++i) EXPECT_EQ(last[static_cast<std::size_t>(i)], PowerModule->GetAttenuatorWord(62 - i)) << i;
}

}  // namespace
