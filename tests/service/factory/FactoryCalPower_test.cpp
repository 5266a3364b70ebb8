// The whole factory power calibration on the bench: the simulated source with its step
// attenuator and DAC law, the meter over the fake sensor, the power block written into
// the fake instrument's EEPROM, and the source control of the reopened session closing
// the loop through it.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "controls/model/Inplaced.h"
#include "engine/link/Device.h"
#include "engine/power/PowerModule.h"
#include "engine/link/UsbProtocol.h"
#include "service/model/factory/FactoryCal.h"
#include "service/model/factory/FactoryCalBlock.h"
#include "service/model/levelling/LevellingService.h"
#include "service/model/Service.h"
#include "tests/service/levelling/LevellingBench.h"
#include "tests/support/ServiceBench/FakeProcedureWindow.h"
#include "tests/support/SourceModel.h"

namespace {

class FactoryPowerCal : public LevellingBenchTest {
 protected:
  explicit FactoryPowerCal(int row = TServiceBench::SecondModelRow) : LevellingBenchTest(row) {}

  void SetUp() override {
    LevellingBenchTest::SetUp();
    ASSERT_TRUE(UseNominalSource(15));
    Bench.Fake->SetResponder([this](const TCmdRequest& request) { return Model.Respond(request); });
    Bench.Connect();
    auto window = std::make_unique<TFakeProcedureWindow>(Bench.Loop);
    Window = window.get();
    Window->CancelAfterMs = 6 * 3'600'000LL;
    Tools = std::make_unique<TService>(&Host, std::move(window));
    InstallLevellingSteps(*Tools);
    InstallFactoryCalSteps(*Tools);
  }
  void TearDown() override {
    Tools.reset();
    LevellingBenchTest::TearDown();
  }

  std::vector<TFakeCall> EepromWrites() const {
    std::vector<TFakeCall> writes;
    for (const TFakeCall& call : Bench.Fake->ControlLog())
      if (call.Kind == TFakeCall::Vendor && call.Request == vrEepromWrite) writes.push_back(call);
    return writes;
  }

  void Reopen() {
    Bench.Scanner->CloseSession();
    Bench.Connect();
    Bench.Loop.pumpUntil([] { return false; }, 3000);
  }

  // A calibration the script answers to the end, its block written and read back by the
  // power module of a reopened session, port 1 calibrated.
  void CalibrateAndReopen() {
    Tools->FactoryPowerCal();
    Bench.Notifier.ExpectScriptDone();
    ASSERT_FALSE(EepromWrites().empty());
    Reopen();
    ASSERT_EQ(PowerModule->PowerCalPresent[0], 1);
  }

  // The summary up to the DAC codes the search finds: the model's steps are 1 dB, its
  // lowest level 15 - (StepCount - 1) dBm.
  std::string SummaryStart() const {
    const double lowest = 15.0 - (Service->StepCount - 1);
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", lowest);
    return std::string("Minimum Attenuator Step:        1.00 dB\n") + "Maximum Attenuator Step:        1.00 dB\n" +
           "Minimum Power Level:            " + text + " dBm\nDAC Code +2 dB for Step 0:      ";
  }

  TFakeProcedureWindow* Window = nullptr;
  std::unique_ptr<TService> Tools;
};

TEST_F(FactoryPowerCal, TheWrittenBlockLevelsThePortThroughThePowerModule) {
  Bench.Notifier.Expect({SummaryStart(), TBoxButtons::OKCancel, BoxOK, "Calibration Complete.", true});
  Tools->FactoryPowerCal();
  ASSERT_EQ(Bench.Notifier.Boxes.size(), 1u);
  EXPECT_EQ(Window->Caption(), "Port 1 Power Cal");
  EXPECT_EQ(Window->Message(), "Save Calibration Data in EEPROM...");
  EXPECT_EQ(Window->ModalResult(), ProcedureCancelled);
  EXPECT_EQ(Device->ExtendedRange, 0);
  EXPECT_EQ(Service->AttControl, 0);
  EXPECT_TRUE(Bench.View->Channel->Range->SystemCorrection);
  ASSERT_FALSE(EepromWrites().empty());

  Reopen();
  const TPowerModule& module = *PowerModule;
  ASSERT_EQ(module.PowerCalPresent[0], 1);
  EXPECT_EQ(module.PowerCalPresent[1], 0);
  EXPECT_EQ(module.StepCount, Service->StepCount);
  for (double frequency : {1e6, 30e6, 300e6, 900e6, module.MaxCalFrequency}) {
    for (double dbm : {-40.0, -10.0, 0.0, 8.0}) {
      const TPowerCode code = module.GetPowerCode(0, frequency, dbm);
      EXPECT_NEAR(Model.Source.Level(frequency, code.Step, code.Dac), dbm, 0.2)
          << dbm << " dBm at " << frequency << " Hz: step " << code.Step << ", DAC " << code.Dac;
    }
  }
}

TEST_F(FactoryPowerCal, AnInvertedStepAsksAndIgnoreHoldsForTheRun) {
  // Step 31 loses 1.5 dB less than its neighbours: from 30 to 31 the level rises.
  std::vector<double> errors(77, 0.0);
  errors[31] = -1.5;
  ASSERT_TRUE(Model.Source.SetStepErrors(errors));
  const std::string box = "Power Level Step30 - Step31 < 0 (-0.500 dB)! Frequency: ";
  // Abort: nothing written, the window closes.
  Bench.Notifier.Expect({box, TBoxButtons::AbortRetryIgnore, BoxAbort, "Calibration Error.", true});
  Bench.Fake->ClearLog();
  Tools->FactoryPowerCal();
  EXPECT_TRUE(EepromWrites().empty());
  EXPECT_EQ(Window->ModalResult(), ProcedureCancelled);

  // Ignore once, then the summary; a second calibration shows only its summary.
  Bench.Notifier.Expect({box, TBoxButtons::AbortRetryIgnore, BoxIgnore, "Calibration Error.", true});
  Bench.Notifier.Expect({"Minimum Attenuator Step:        -0.50 dB\n", TBoxButtons::OKCancel, BoxCancel,
                         "Calibration Complete.", true});
  Tools->FactoryPowerCal();
  Bench.Notifier.Expect({"Minimum Attenuator Step:        -0.50 dB\n", TBoxButtons::OKCancel, BoxCancel,
                         "Calibration Complete.", true});
  Tools->FactoryPowerCal();
  EXPECT_TRUE(EepromWrites().empty()) << "Cancel in the summary writes nothing";
}

TEST_F(FactoryPowerCal, RetryGoesOnToTheNextPointAndTheMeasuredStepIsWritten) {
  // From 30 to 31 the level rises by 0.5 dB at every frequency.
  std::vector<double> errors(77, 0.0);
  errors[31] = -1.5;
  ASSERT_TRUE(Model.Source.SetStepErrors(errors));
  TDoubles grid;
  ASSERT_TRUE(BuildFrequencyGrid(PowerGridType, grid, Service->FreqLimit));
  ASSERT_EQ(grid.size(), 247u);
  const std::string box = "Power Level Step30 - Step31 < 0 (-0.500 dB)! Frequency: ";
  // Retry asks again at the next point, so every point of the grid shows its box, in
  // sweep order, and then the calibration goes on as measured.
  for (double frequency : grid)
    Bench.Notifier.Expect({box + Str_Mult(frequency) + "Hz", TBoxButtons::AbortRetryIgnore, BoxRetry, "Calibration Error."});
  Bench.Notifier.Expect({"Minimum Attenuator Step:        -0.50 dB\n", TBoxButtons::OKCancel, BoxOK,
                         "Calibration Complete.", true});
  Bench.Fake->ClearLog();
  ASSERT_NO_FATAL_FAILURE(CalibrateAndReopen());
  const TPowerModule& module = *PowerModule;
  ASSERT_EQ(module.LevelTable[0].size(), static_cast<std::size_t>(Service->StepCount));
  const TDoubles& step30 = module.LevelTable[0][30];
  const TDoubles& step31 = module.LevelTable[0][31];
  ASSERT_EQ(step30.size(), grid.size());
  for (std::size_t i = 0; i < grid.size(); ++i) EXPECT_NEAR(step31[i] - step30[i], 0.5, 0.005) << "point " << i;

  // Retry does not silence the box: the next calibration asks again.
  Bench.Notifier.Expect({box + Str_Mult(grid.front()) + "Hz", TBoxButtons::AbortRetryIgnore, BoxAbort, "Calibration Error."});
  Bench.Fake->ClearLog();
  Tools->FactoryPowerCal();
  EXPECT_TRUE(EepromWrites().empty());
  EXPECT_EQ(Window->ModalResult(), ProcedureCancelled);
}

TEST_F(FactoryPowerCal, ADacWithoutEffectEndsTheSearchWithItsBoxAndWritesNothing) {
  // The DAC moves nothing: the first sweep's mean is 0 and the slope has no finite value,
  // so the code stays where it is for all ten sweeps.
  ASSERT_TRUE(Model.Source.SetDacLaw(0, 0, TPowerModule::GetDacOffset()));
  Bench.Notifier.Expect({"Error Setting DAC Level +2 dBm", TBoxButtons::OK, BoxOK, ""});
  Bench.Fake->ClearLog();
  Tools->FactoryPowerCal();
  ASSERT_EQ(Bench.Notifier.Boxes.size(), 1u);
  EXPECT_EQ(Bench.Notifier.Boxes[0].Caption, "");
  EXPECT_EQ(Service->GetDACCodeRel(), 500) << "no step without a finite slope";
  EXPECT_TRUE(EepromWrites().empty());
}

// The first model's fourth revision: hardware type 4, whose block adds the list of DAC code
// 0 below the last table step, so the power module levels below the lowest step.
class FactoryPowerCalType4 : public FactoryPowerCal {
 protected:
  FactoryPowerCalType4() : FactoryPowerCal(4) {}
};

TEST_F(FactoryPowerCalType4, TheZeroCodeListLevelsThePortBelowItsLowestStep) {
  ASSERT_EQ(TPowerModule::GetHardwareType(), 4);
  ASSERT_EQ(Service->StepCount, 63);
  Bench.Notifier.Expect({SummaryStart(), TBoxButtons::OKCancel, BoxOK, "Calibration Complete.", true});
  ASSERT_NO_FATAL_FAILURE(CalibrateAndReopen());
  const TPowerModule& module = *PowerModule;
  EXPECT_EQ(module.HardwareType, 4);
  const int offset = TPowerModule::GetDacOffset();
  ASSERT_EQ(offset, 2048);
  // X: code 0 against the offset code at the last table step, the same at every frequency.
  const double zero = Model.Source.DacGain(0) - Model.Source.DacGain(offset);
  ASSERT_LT(zero, -5);
  ASSERT_EQ(module.ZeroCodeTable[0].size(), module.PowerGrid.size());
  for (std::size_t i = 0; i < module.PowerGrid.size(); ++i)
    EXPECT_NEAR(module.ZeroCodeTable[0][i], zero, 0.01) << "point " << i;

  // The lowest step gives 15 - 62 = -47 dBm; below it only the DAC lowers the level.
  const double lowest = 15.0 - (Service->StepCount - 1);
  for (double frequency : {1e6, 30e6, 300e6, 900e6, module.MaxCalFrequency}) {
    for (double dbm : {-51.5, -49.0, -40.0, 0.0, 8.0}) {
      const TPowerCode code = module.GetPowerCode(0, frequency, dbm);
      EXPECT_NEAR(Model.Source.Level(frequency, code.Step, code.Dac), dbm, 0.2)
          << dbm << " dBm at " << frequency << " Hz: step " << code.Step << ", DAC " << code.Dac;
      if (dbm < lowest) {
        EXPECT_EQ(code.Step, Service->StepCount - 1) << dbm << " dBm at " << frequency << " Hz";
        EXPECT_LT(code.Dac, offset) << dbm << " dBm at " << frequency << " Hz";
      }
    }
  }
}

TEST(FactoryPowerCalTexts, TheBoxesReadAsTheOperatorExpects) {
  // The frequency in the program's engineering form, prefix in the interface language.
  EXPECT_EQ(PowerLevelStepText(12, -0.12345, 1.5e9),
            "Power Level Step11 - Step12 < 0 (-0.123 dB)! Frequency: " + Str_Mult(1.5e9) + "Hz");
  EXPECT_EQ(PowerLevelStepText(1, -2, 30e6), "Power Level Step0 - Step1 < 0 (-2.000 dB)! Frequency: " + Str_Mult(30e6) + "Hz");
  EXPECT_EQ(PowerCalSummaryText(0.954, 1.046, -52.06, 1165, 1170),
            "Minimum Attenuator Step:        0.95 dB\n"
            "Maximum Attenuator Step:        1.05 dB\n"
            "Minimum Power Level:            -52.1 dBm\n"
            "DAC Code +2 dB for Step 0:      1165\n"
            "DAC Code +2 dB for Step 15:     1170\n"
            "Write EEPROM ?\n");
}

}  // namespace
