// Factory tests 11 to 15 on the bench with the real levelling procedures: the simulated
// source's attenuator and DAC law read by the meter stand-in, both power runs and the test
// receivers' compression judged by the protocol.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "controls/model/TableGrid.h"
#include "engine/power/PowerModule.h"
#include "service/model/Service.h"
#include "service/model/factory/FactoryProtocol.h"
#include "service/model/factory/FactoryReport.h"
#include "service/model/factory/FactoryTest11.h"
#include "service/model/levelling/LevellingService.h"
#include "tests/service/levelling/LevellingBench.h"
#include "tests/support/ServiceBench/FakeProcedureWindow.h"

namespace {

class FactoryPowerModelBench : public LevellingBenchTest {
 protected:
  void SetUp() override {
    LevellingBenchTest::SetUp();
    // The level at step 0 just below the test level at the low end, rising slowly with frequency.
    ASSERT_TRUE(UseNominalSource(9.8, 0.2));
    Bench.Fake->SetResponder([this](const TCmdRequest& request) { return Model.Respond(request); });
    Bench.Connect();
    auto window = std::make_unique<TFakeProcedureWindow>(Bench.Loop);
    window->CancelAfterMs = 6 * 3'600'000LL;
    Tools = std::make_unique<TService>(&Host, std::move(window));
    InstallLevellingSteps(*Tools);
    TAppContext::Instance().Attach<TService>(Tools.get());
    RegisterFactoryTests11to15(Report);
    Report.Host = &Host;
  }
  void TearDown() override {
    TAppContext::Instance().Attach<TService>(nullptr);
    Tools.reset();
    LevellingBenchTest::TearDown();
  }
  void RunAll() {
    for (int port = 0; port < 2; ++port) {
      ReadSensor(port);
      RunFactoryPowerTest(Report, port);
    }
    RunFactoryTCompression(Report);
  }
  std::string Conclusion(int test) const { return Report.Protocol()->GetCell(4, FactoryProtocolRow[test - 1]); }
  std::string Dump() const {
    std::string text;
    for (const char* name : {"gr11", "gr12", "gr13a", "gr13", "gr14", "gr15"}) {
      const TTableGridModel* g = Report.Grid(name);
      text += std::string("\n") + name + ":";
      for (int r = 0; r < g->RowCount(); ++r) {
        text += "\n ";
        for (int c = 0; c < g->ColCount(); ++c) text += " [" + g->GetCell(c, r) + "]";
      }
    }
    return text;
  }

  std::unique_ptr<TService> Tools;
  TFactoryReport Report{true};
};

TEST_F(FactoryPowerModelBench, ANominalInstrumentPassesTests11To15) {
  RunAll();
  SCOPED_TRACE(Dump());
  for (int test = 11; test <= 15; ++test) EXPECT_EQ(Conclusion(test), Report.PassText) << test;
  // The +2 dB code found raises the meter's level by 2 dB at every row and frequency.
  const TTableGridModel* gr13 = Report.Grid("gr13");
  for (int row = 0; row < gr13->RowCount(); ++row) {
    for (int col : {5, 6, 7, 8, 13, 14, 15, 16}) EXPECT_NEAR(gr13->GetValues(col, row), 2, 0.05) << col << " " << row;
  }
}

TEST_F(FactoryPowerModelBench, AnAttenuatorStepOffBy07DbAtSetting7FailsTest13) {
  std::vector<double> errors(64, 0.0);
  errors[7] = 0.7;
  ASSERT_TRUE(Model.Source.SetStepErrors(errors));
  RunAll();
  SCOPED_TRACE(Dump());
  EXPECT_EQ(Conclusion(13), Report.FailText);
  for (int test : {12, 15}) EXPECT_EQ(Conclusion(test), Report.PassText) << test;
}

}  // namespace
