// The levelling and compression procedures on the bench: the simulated source with its
// DAC law and receiver compression, the program's meter module over the fake sensor, a
// service window that records its texts.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/link/Device.h"
#include "engine/link/UsbProtocol.h"
#include "engine/ranges/MeasParam.h"
#include "service/model/levelling/LevellingMath.h"
#include "service/model/levelling/LevellingProcedures.h"
#include "service/model/levelling/LevellingSteps.h"
#include "service/model/levelling/LevellingTables.h"
#include "service/model/levelling/LevellingTexts.h"
#include "tests/service/levelling/LevellingBench.h"
#include "service/model/levelling/LevellingService.h"
#include "service/model/Service.h"
#include "tests/support/ServiceBench/FakeProcedureWindow.h"

namespace {

struct TDriven {
  int Step = -1;
  int Code = -1;
};

class LevellingProcedures : public LevellingBenchTest {
 protected:
  void SetUp() override {
    LevellingBenchTest::SetUp();
    DacGain = InitialDacGain;
    ASSERT_TRUE(UseNominalSource(15));
    // The last settings each point index was driven with, by source port.
    Bench.Fake->SetResponder([this](const TCmdRequest& request) {
      const TFakeReadings readings = Model.Respond(request);
      const TPointCode code = DecodePointCode(TPointRequest::Decode(request).Code);
      Driven[code.SourcePort][code.Index] = {Model.LastStep(), Model.LastCode()};
      return readings;
    });
    Bench.Connect();
    auto window = std::make_unique<TFakeProcedureWindow>(Bench.Loop);
    Window = window.get();
    // A window left open with an error closes with the operator's "Cancel", six hours on
    // (long after any of the procedures here ends).
    Window->CancelAfterMs = 6 * 3'600'000LL;
    Window->OnPress = [this] {
      if (!ScriptedCancel) MessageAtCancel = Window->Message();
    };
    Tools = std::make_unique<TService>(&Host, std::move(window));
    InstallLevellingSteps(*Tools);
  }
  void TearDown() override {
    Tools.reset();
    LevellingBenchTest::TearDown();
  }

  // The operator presses "Cancel" during the meter's n-th reading from now.
  void CancelAtReading(int n) {
    Library.SetReadingProvider([this, n, count = 0](double frequency) mutable {
      if (++count == n) {
        ScriptedCancel = true;
        Window->Press(ProcedureCancelled);
      }
      return Sensor->Watts(frequency);
    });
  }

  TScanRange& Range() { return *Bench.View->Channel->Range; }
  double PortFrequency(int port, int i) { return LevellingPortFrequency(Range(), port, i); }

  void ExpectLeftInHold(bool attControl) {
    EXPECT_EQ(Service->AttControl, attControl ? 1 : 0);
    EXPECT_EQ(Range().SystemCorrection, 1);
    EXPECT_EQ(Device->ExtendedRange, 0);
    EXPECT_FALSE(Range().StoreSuppressed);
    EXPECT_EQ(Range().TriggerMode, TTriggerMode::Hold);
    EXPECT_FALSE(Range().GetSinglePointMode());
  }

  // The texts the window showed (the run frame's clearing left out).
  std::vector<std::string> Shown() const {
    std::vector<std::string> shown;
    for (const std::string& m : Window->Messages) {
      if (!m.empty()) shown.push_back(m);
    }
    return shown;
  }
  std::string Told() const {
    std::string told;
    for (const std::string& m : Shown()) told += " [" + m + "]";
    for (const std::string& m : Bench.Notifier.Messages) told += " {" + m + "}";
    return told;
  }
  // The window stayed open with its error text until the operator's "Cancel".
  bool WaitedForCancel() const { return !MessageAtCancel.empty(); }

  TFakeProcedureWindow* Window = nullptr;
  std::string MessageAtCancel;
  bool ScriptedCancel = false;
  std::unique_ptr<TService> Tools;

  std::map<int, TDriven> Driven[2];
  TLevellingTables Tables() { return LevellingTablesOf(*Tools); }
};

TEST_F(LevellingProcedures, TestLevelReachesTheLevelAtEveryPointOfThePlan) {
  Service->SetPwrTunPort(0);
  ASSERT_TRUE(Tools->CalibrateTestLevel());
  EXPECT_EQ(Window->Caption(), "Port 1 Test Power Level");
  EXPECT_EQ(Shown(), std::vector<std::string>{"Calibration:   10 dBm..."});
  const int n = Range().Count();
  ASSERT_EQ(n, 247);
  ASSERT_TRUE(Tables().HasTestLevel(0, n));
  EXPECT_FALSE(Tables().HasTestLevel(1, n));
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(i);
    const std::size_t k = static_cast<std::size_t>(i);
    const int step = Tables().TLStepSettings[0][k], code = Tables().TLDacCodes[0][k];
    // The meter model at the tabled settings gives the test level, and the last request of
    // the point carried exactly those settings.
    EXPECT_NEAR(Model.Source.Level(PortFrequency(0, i), step, code), 10, 0.01);
    EXPECT_NEAR(Tables().TLPowers[0][k], 10, 0.01);
    EXPECT_EQ(Driven[0][i].Step, step);
    EXPECT_EQ(Driven[0][i].Code, code);
    // Trace 1 shows the step setting, trace 2 the DAC's share of the level.
    TChannel& channel = *Bench.View->Channel;
    ASSERT_EQ(channel.Trace(0)->DisplayData.size(), static_cast<std::size_t>(n));
    EXPECT_DOUBLE_EQ(channel.Trace(0)->DisplayData[k].Re, step);
    const double atOffset = Model.Source.Level(PortFrequency(0, i), step, TPowerModule::GetDacOffset());
    EXPECT_NEAR(channel.Trace(1)->DisplayData[k].Re, Tables().TLPowers[0][k] - atOffset, 1e-9);
  }
  EXPECT_EQ(Bench.Host.Calls, (std::vector<std::string>{"Preset", "SetTraceLayout 1", "SetShowSegmBaseOrder 1"}));
  EXPECT_EQ(Bench.View->Channel->Children().size(), 2u);
  ExpectLeftInHold(true);
  EXPECT_FALSE(PowerMeter->IsConnected());
}

TEST_F(LevellingProcedures, CancelHalfwayEmptiesTheTestLevelTables) {
  Service->SetPwrTunPort(1);
  ReadSensor(1);
  Tables().SizeTestLevel(1, 247);  // an earlier run's
  CancelAtReading(400);
  EXPECT_FALSE(Tools->CalibrateTestLevel());
  EXPECT_FALSE(WaitedForCancel());
  // Cancelled on the way: port 2 was driven, but not up to the last point.
  EXPECT_FALSE(Driven[1].empty());
  EXPECT_EQ(Driven[1].count(246), 0u);
  EXPECT_TRUE(Tables().TLStepSettings[1].empty());
  EXPECT_TRUE(Tables().TLDacCodes[1].empty());
  EXPECT_TRUE(Tables().TLPowers[1].empty());
  EXPECT_EQ(Shown().size(), 1u) << "no error text after a cancel";
  ExpectLeftInHold(true);
}

TEST_F(LevellingProcedures, TestLevelOutOfReachFailsWithItsText) {
  // 40 dB below the target at step 0 with the DAC at its offset: neither stage reaches it.
  ASSERT_TRUE(Model.Source.SetMaxLevel(-30));
  EXPECT_FALSE(Tools->CalibrateTestLevel());
  EXPECT_TRUE(WaitedForCancel());
  EXPECT_EQ(Shown().back(), "*** Calibration 10 dBm Error ***");
  EXPECT_TRUE(Tables().TLStepSettings[0].empty());
  ExpectLeftInHold(true);
}

TEST_F(LevellingProcedures, CompressionNeedsTheResultsBeforeIt) {
  // R compression of port 2 without its test level: only the text, nothing else changes.
  Service->SetPwrTunPort(1);
  Service->SetStepAtt(33);
  EXPECT_FALSE(Tools->MeasureRCompression());
  EXPECT_EQ(Shown(), std::vector<std::string>{"Source Port2 Test Level Not Calibrated"});
  EXPECT_TRUE(WaitedForCancel());
  EXPECT_TRUE(Bench.Host.Calls.empty()) << "no preset";
  EXPECT_EQ(Service->StepAtt, 33);
  EXPECT_EQ(Service->AttControl, 0);

  // T compression with port 2 under test needs port 1's R-receiver results.
  Window->Messages.clear();
  EXPECT_FALSE(Tools->MeasureTCompression());
  EXPECT_EQ(Shown(), std::vector<std::string>{"Not Measured Compression Receiver R1"});
  EXPECT_TRUE(Bench.Host.Calls.empty());

  // Tables of another plan count as none: the text, and no index past their end.
  Tables().SizeTestLevel(1, 11);
  Window->Messages.clear();
  EXPECT_FALSE(Tools->MeasureRCompression());
  EXPECT_EQ(Shown().back(), "Source Port2 Test Level Not Calibrated");
  EXPECT_TRUE(Tables().RCompMeterLevels[1].empty());
}

TEST_F(LevellingProcedures, ReceiverCompressionAtTheTestLevel) {
  // 0.02 dB per dB above 5 dBm: 0.1 dB at the test level, none 18 dB lower.
  ASSERT_TRUE(Model.SetCompression(5, 0.02));
  ASSERT_TRUE(Tools->CalibrateTestLevel());
  const int n = Range().Count();
  Window->Messages.clear();
  ASSERT_TRUE(Tools->MeasureRCompression()) << Told();
  EXPECT_EQ(Shown(), std::vector<std::string>{"R-Receiver Compression at 10 dBm..."});
  ASSERT_TRUE(Tables().HasRCompression(0, n));
  for (int j = 0; j < n; ++j) {
    SCOPED_TRACE(j);
    const std::size_t k = static_cast<std::size_t>(j);
    EXPECT_NEAR(Tables().RCompMeterLevels[0][k], Tables().TLPowers[0][k] - 18, 1e-6);
    // The reference receiver at the test level, 20 dB coupling and 0.1 dB compressed.
    EXPECT_NEAR(Tables().RCompRefLevels[0][k], Tables().TLPowers[0][k] - 20 - 0.02 * (Tables().TLPowers[0][k] - 5), 1e-6);
    // The R trace shows the compression.
    EXPECT_NEAR(20 * std::log10(Range().GetAbsoluteValue(MeasParam::R1, 0, j)),
                0.02 * (Tables().TLPowers[0][k] - 5), 1e-6);
  }
  EXPECT_EQ(Bench.Host.ActiveTrace()->Parameter, MeasParam::R1);
  ExpectLeftInHold(true);
}

TEST_F(LevellingProcedures, AReceiverDropOutsideTheWindowFailsRAndEmptiesItsTables) {
  ASSERT_TRUE(Tools->CalibrateTestLevel());
  // The receiver reads 4 dB high at the test level only: a 22 dB drop against 18.
  ASSERT_TRUE(Model.SetCompression(0, -0.4));
  Tables().SizeRCompression(0, 247);
  EXPECT_FALSE(Tools->MeasureRCompression());
  EXPECT_EQ(Shown().back(), "*** R-Receiver Compression Mesurement Error ***");
  EXPECT_TRUE(WaitedForCancel());
  EXPECT_TRUE(Tables().RCompMeterLevels[0].empty());
  EXPECT_TRUE(Tables().RCompRefLevels[0].empty());
  EXPECT_TRUE(Tables().HasTestLevel(0, 247)) << "the test level stays";
  // The pass went on to the last point after the first failure.
  EXPECT_EQ(Driven[0][246].Step, Tables().TLStepSettings[0][246] + 18);
  ExpectLeftInHold(true);
}

TEST_F(LevellingProcedures, TCompressionDrivesTheOtherPortAndChangesNoTable) {
  ASSERT_TRUE(Tools->CalibrateTestLevel());
  ASSERT_TRUE(Tools->MeasureRCompression()) << Told();
  const auto steps = Tools->TLStepSettings, codes = Tools->TLDacCodes;
  const auto meter = Tools->RCompMeterLevels, reference = Tools->RCompRefLevels;
  Service->SetPwrTunPort(1);
  Driven[0].clear();
  Window->Messages.clear();
  ASSERT_TRUE(Tools->MeasureTCompression()) << Told();
  EXPECT_EQ(Window->Caption(), "Port 2 T-Receiver Compression");
  EXPECT_EQ(Shown(), std::vector<std::string>{"T-Receiver Compression at 10 dBm..."});
  const int n = Range().Count();
  for (int j = 0; j < n; ++j) {
    const std::size_t k = static_cast<std::size_t>(j);
    EXPECT_EQ(Driven[0][j].Step, steps[0][k] + 18) << j;
    EXPECT_EQ(Driven[0][j].Code, codes[0][k]) << j;
  }
  EXPECT_EQ(Tools->TLStepSettings, steps);
  EXPECT_EQ(Tools->RCompMeterLevels, meter);
  EXPECT_EQ(Tools->RCompRefLevels, reference);
  TTrace* trace = Bench.Host.ActiveTrace();
  EXPECT_EQ(trace->Parameter, MeasParam::B);
  ExpectLeftInHold(true);
}

TEST_F(LevellingProcedures, PortPowerStopsAtAFailedReadingAndKeepsTheWindowOpen) {
  Bench.Sweep(11, 1e9, 3e9, 1000, 2);
  // The channel sweeps on meanwhile: the operator is quick.
  Window->CancelAfterMs = 60'000;
  for (const bool connectedBefore : {false, true}) {
    SCOPED_TRACE(connectedBefore);
    Library.Reset();
    ReadSensor(0);
    if (connectedBefore) {
      ASSERT_TRUE(PowerMeter->Connect());
    }
    for (int i = 0; i < 5; ++i) Library.QueueStatus("rsnrpz_meass_fetchMeasurement", 0);
    Library.QueueStatus("rsnrpz_meass_fetchMeasurement", -1);
    Window->Messages.clear();
    MessageAtCancel.clear();
    EXPECT_FALSE(Tools->MeasurePortPower());
    EXPECT_EQ(Shown(), (std::vector<std::string>{" Power Measurement in Progress...",
                                                         "*** Power Mesurement Error ***"}));
    EXPECT_TRUE(WaitedForCancel());
    EXPECT_EQ(Window->Caption(), "Port 1 Power Measurement");
    for (int i = 0; i < 11; ++i) {
      const double watts = Range().GetAbsoluteValue(MeasParam::PowerSensor, 0, i);
      if (i < 5) {
        EXPECT_NEAR(10 * std::log10(watts * 1000), Model.Source.Level(PortFrequency(0, i), Driven[0][i].Step, Driven[0][i].Code), 1e-6)
            << i;
      } else {
        EXPECT_LT(watts, 1e-20) << i;
      }
    }
    EXPECT_EQ(PowerMeter->IsConnected(), connectedBefore);
    const std::vector<std::string> log = Library.Log();
    const auto calls = [&log](const std::string& entry) {
      return std::count_if(log.begin(), log.end(), [&](const std::string& line) { return line.rfind(entry + "(", 0) == 0; });
    };
    EXPECT_EQ(calls("rsnrpz_init"), 1);
    EXPECT_EQ(calls("rsnrpz_close"), connectedBefore ? 0 : 1);
    PowerMeter->Disconnect();
  }
}

TEST_F(LevellingProcedures, PortPowerReadsEveryPointAtItsPortFrequency) {
  Bench.Sweep(11, 1e9, 3e9, 1000, 2);
  Service->SetAttControl(true);
  ASSERT_TRUE(Tools->MeasurePortPower());
  EXPECT_FALSE(WaitedForCancel());
  EXPECT_TRUE(Bench.Host.Calls.empty()) << "no preset";
  TTrace* trace = Bench.Host.ActiveTrace();
  EXPECT_EQ(trace->Parameter, MeasParam::PowerSensor);
  for (int i = 0; i < 11; ++i) {
    EXPECT_NEAR(10 * std::log10(Range().GetAbsoluteValue(MeasParam::PowerSensor, 0, i) * 1000),
                Model.Source.Level(PortFrequency(0, i), Service->StepAtt, Service->DACCode), 1e-6)
        << i;
  }
  EXPECT_FALSE(PowerMeter->IsConnected());
}

TEST_F(LevellingProcedures, PowerMinimumShowsTheLowestLevelAtEveryPoint) {
  ASSERT_TRUE(Tools->MeasurePowerMinimum()) << Told();
  const int n = Range().Count();
  ASSERT_EQ(n, 51);
  TChannel& channel = *Bench.View->Channel;
  EXPECT_EQ(channel.ActiveTraceIndex, 1);
  EXPECT_EQ(channel.Trace(1)->Parameter, MeasParam::R1);
  for (int i = 0; i < n; ++i) {
    const double lowest = Model.Source.Level(PortFrequency(0, i), Service->StepCount - 1, 0);
    EXPECT_NEAR(20 * std::log10(Range().GetAbsoluteValue(MeasParam::R1, 0, i)), lowest, 0.1) << i;
  }
  // The sensor's floor of -10 dBm gives the reference setting 20.
  EXPECT_EQ(Shown().front(), "Power Measurement (Step Att = 20 dB)...");
  ExpectLeftInHold(false);
  EXPECT_EQ(Service->DACCode, 0);
}

TEST_F(LevellingProcedures, PowerMinimumRestoresTheChannelWhenItsMeasurementFails) {
  Library.QueueStatus("rsnrpz_meass_fetchMeasurement", 0);
  Library.QueueStatus("rsnrpz_meass_fetchMeasurement", -1);
  EXPECT_FALSE(Tools->MeasurePowerMinimum());
  EXPECT_EQ(Shown().back(), "*** Power Mesurement Error ***");
  EXPECT_TRUE(WaitedForCancel());
  EXPECT_EQ(Service->AttControl, 0);
  EXPECT_EQ(Range().SystemCorrection, 1);
  EXPECT_FALSE(Range().StoreSuppressed);
  EXPECT_EQ(Range().TriggerMode, TTriggerMode::Hold);
}

}  // namespace

namespace {

TEST_F(LevellingProcedures, ImplausibleCurvesAreMeasuredAgainOnRetryAndAbortEndTheRun) {
  // A 3 dB ripple of 400 MHz period: neighbouring points of the 51 differ by more than 1 dB.
  ASSERT_TRUE(Model.Source.SetRipple(3, 400e6));
  int readings = 0;
  Library.SetReadingProvider([this, &readings](double frequency) {
    ++readings;
    return Sensor->Watts(frequency);
  });
  const std::string warning = "Warning: Adjacent Points Difference - ";
  Bench.Notifier.Expect({warning, TBoxButtons::AbortRetryIgnore, BoxRetry, "Power", true});
  Bench.Notifier.Expect({warning, TBoxButtons::AbortRetryIgnore, BoxAbort, "Power", true});
  EXPECT_FALSE(Tools->MeasurePowerMinimum());
  EXPECT_EQ(readings, 2 * 51) << "measured again after Retry";
  EXPECT_EQ(Window->ModalResult(), ProcedureCancelled);
  EXPECT_FALSE(WaitedForCancel()) << "Abort closes the window itself";
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Power Measurement (Step Att = 20 dB)..."}));
  EXPECT_EQ(Service->AttControl, 0);
  EXPECT_EQ(Range().SystemCorrection, 1);
}

}  // namespace

namespace {

TEST_F(LevellingProcedures, EighteenStepsAboveTheLastSettingClampToIt) {
  // The test level needs settings near 65: 18 more is past the last one.
  ASSERT_TRUE(Model.Source.SetMaxLevel(75));
  ASSERT_TRUE(Tools->CalibrateTestLevel());
  ASSERT_GT(Tools->TLStepSettings[0].front() + 18, Service->StepCount - 1);
  EXPECT_FALSE(Tools->MeasureRCompression());
  for (int j : {0, 100, 246}) EXPECT_EQ(Driven[0][j].Step, Service->StepCount - 1) << j;
  // Less than 18 dB lower at the meter: outside the window.
  EXPECT_EQ(Shown().back(), "*** R-Receiver Compression Mesurement Error ***");
  EXPECT_TRUE(Tools->RCompMeterLevels[0].empty());
}

}  // namespace
