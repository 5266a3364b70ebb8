// The power run of factory tests 11 to 15 on the bench, with the procedures scripted: the
// order of the procedures, the meter around the port power steps, the ramp codes, and a
// procedure that does not complete ending the run.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/model/TableGrid.h"
#include "engine/power/PowerMeter.h"
#include "service/model/Service.h"
#include "service/model/factory/FactoryReport.h"
#include "service/model/factory/FactoryTest11.h"
#include "tests/support/ServiceBench/ServiceTools.h"

namespace {

// Runs the whole power sequence with five procedures replaced by scripted steps. SetUp puts a
// lambda into each slot of the tool service; it records the procedure's name, for port powers also
// the meter state and the relative DAC code, and then reports done or cancelled. The run reads
// that modal result to go on or stop, so the tests can check both the order of the calls and the
// cells written up to a chosen procedure. CancelAt picks the procedure that is cancelled.
class FactoryPowerRunBench : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterFactoryTests11to15(Report);
    Report.Host = &Bench.Host;
    Bench.Sweep(11, 1e9, 2e9, 1000, 2);
    Bench.Connect();
    // The program's procedures are the ones the tests reach through their slot.
    TAppContext::Instance().Attach<TService>(Kit.Tools.get());
    const char* names[] = {"TestLevel", "RCompression", "TCompression", "PowerMinimum", "PortPower"};
    for (std::size_t i = 0; i < 5; ++i) {
      // The array is captured by value because the steps are called after SetUp has returned and
      // its local names are gone.
      Kit.Tools->Steps[i] = [this, i, names](TService& tools) {
        Procedures.push_back(names[i]);
        if (i == 4) {
          Meter.push_back(PowerMeter->IsConnected());
          Codes.push_back(Service->GetDACCodeRel());
        }
        // The name is recorded before this comparison, so CancelAt counts from 1 and its default 0
        // cancels nothing.
        tools.SetModalResult(Procedures.size() == CancelAt ? ProcedureCancelled : ProcedureDone);
      };
    }
  }
  // Detaches the tools while Kit still exists; the application context outlives the fixture and
  // must not keep a pointer into it.
  void TearDown() override { TAppContext::Instance().Attach<TService>(nullptr); }
  int Count(const std::string& name) const {
    int n = 0;
    for (const std::string& p : Procedures) n += p == name;
    return n;
  }

  // Bench must stay declared before Kit, which is built from it and destroyed first.
  TServiceBench Bench;
  TServiceTools Kit{Bench};
  TFactoryReport Report{true};
  std::vector<std::string> Procedures;
  std::vector<bool> Meter;
  std::vector<int> Codes;
  std::size_t CancelAt = 0;
};

TEST_F(FactoryPowerRunBench, TheProceduresRunInOrderAndTheRampSpreadsToThePlusTwoCode) {
  RunFactoryPowerTest(Report, 1);
  ASSERT_GE(Procedures.size(), 2u);
  EXPECT_EQ(Procedures[0], "TestLevel");
  EXPECT_EQ(Procedures[1], "RCompression");
  EXPECT_EQ(Procedures.back(), "PowerMinimum");
  // One reference and two fixed groups of 18 and 4 port powers are taken off; what remains are
  // search steps. For example, 26 calls leave 3.
  const int searches = Count("PortPower") - 1 - 18 - 4;
  EXPECT_GE(searches, 1);
  EXPECT_LE(searches, 10);
  // The reference at code 0, then the search from 500.
  ASSERT_GE(Codes.size(), 2u);
  EXPECT_EQ(Codes[0], 0);
  EXPECT_EQ(Codes[1], 500);
  for (bool connected : Meter) EXPECT_TRUE(connected);
  EXPECT_FALSE(PowerMeter->IsConnected());
  EXPECT_EQ(Service->PwrTunPort, 1);

  const TTableGridModel* gr13a = Report.Grid("gr13a");
  ASSERT_TRUE(gr13a->GetIsNumber(1, 0));
  EXPECT_EQ(gr13a->GetCell(0, 0), "");
  const TTableGridModel* gr14 = Report.Grid("gr14");
  const int first = Service->DACCode;
  const int second = Service->DACCode2;
  EXPECT_EQ(second - first, static_cast<int>(gr13a->GetValues(1, 0)));
  // The nine codes divide the span into eighths, multiplying before the integer division: a span
  // of 500 adds 62 in row 1 and the full 500 in row 8.
  for (int k = 0; k < 9; ++k) EXPECT_EQ(gr14->GetCell(5, k), std::to_string(first + (second - first) * k / 8)) << k;
  EXPECT_TRUE(Service->DACRamp);
  for (int col = 9; col <= 16; ++col) EXPECT_TRUE(Report.Grid("gr13")->GetIsNumber(col, 8)) << col;
  EXPECT_EQ(Report.Grid("gr13")->GetCell(1, 0), "");  // port 1's columns untouched
  EXPECT_TRUE(Report.Grid("gr15")->GetIsNumber(1, 1));
  EXPECT_TRUE(Report.Grid("gr11")->GetIsNumber(1, 1));
}

TEST_F(FactoryPowerRunBench, AProcedureNotCompletedEndsTheRunKeepingWhatWasWritten) {
  CancelAt = 2;  // the reference receiver's compression
  RunFactoryPowerTest(Report, 0);
  EXPECT_EQ(Procedures, (std::vector<std::string>{"TestLevel", "RCompression"}));
  EXPECT_TRUE(Report.Grid("gr11")->GetIsNumber(1, 0));
  EXPECT_EQ(Report.Grid("gr12")->GetCell(1, 0), "");
  EXPECT_EQ(Report.Grid("gr13a")->GetCell(0, 0), "");

  // CancelAt is compared with the length of this list, so it must be emptied before the second
  // run.
  Procedures.clear();
  CancelAt = 4;  // the second port power: the first step of the search
  RunFactoryPowerTest(Report, 0);
  EXPECT_EQ(Procedures.size(), 4u);
  EXPECT_EQ(Report.Grid("gr13a")->GetCell(0, 0), "");
  EXPECT_FALSE(PowerMeter->IsConnected());
}

TEST_F(FactoryPowerRunBench, TheTestReceiversOfBothPorts) {
  RunFactoryTCompression(Report);
  EXPECT_EQ(Procedures, (std::vector<std::string>{"TCompression", "TCompression"}));
  EXPECT_TRUE(Report.Grid("gr12")->GetIsNumber(2, 0));
  EXPECT_TRUE(Report.Grid("gr12")->GetIsNumber(2, 1));
  Procedures.clear();
  // Emptied so that the value of the first run cannot pass for one written after the cancellation
  // at port 1.
  Report.Grid("gr12")->SetCell(2, 1, "");
  CancelAt = 1;
  RunFactoryTCompression(Report);
  EXPECT_EQ(Procedures, (std::vector<std::string>{"TCompression"}));
  EXPECT_EQ(Report.Grid("gr12")->GetCell(2, 1), "");
}

TEST_F(FactoryPowerRunBench, ShowingTheTabSetsTheLimitAndTheTestLevel) {
  // Starts from a level other than the expected 10, so the check proves that showing the tab
  // writes it.
  Service->SetTestLevel(5);
  FactoryTest11Show(Report);
  EXPECT_DOUBLE_EQ(Service->TestLevel, 10);
  EXPECT_DOUBLE_EQ(Service->FreqLimit, Bench.View->Channel->Range->GetStopFrequency());
  std::vector<bool> enabled;
  // The callback is switched off before the zeroing and on again after it.
  FactoryTest11ZeroSensor(Report, [&](bool on) { enabled.push_back(on); });
  EXPECT_EQ(enabled, (std::vector<bool>{false, true}));
  EXPECT_EQ(Bench.Host.Calls, (std::vector<std::string>{"Preset", "ZeroPowerSensor"}));
}

}  // namespace
