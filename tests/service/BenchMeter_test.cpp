// The power meter on the bench: the real meter module over the fake meter library reads
// the simulated instrument's output; the stand-ins of the other outside instruments.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/Lang.h"
#include "engine/power/PowerMeter.h"
#include "platform/base/SettingsStore.h"
#include "tests/support/FakePowerMeter.h"
#include "tests/support/ServiceBench/ExternalInstruments.h"
#include "tests/support/ServiceBench/ServiceBench.h"

namespace {

const char* const FetchEntry = "rsnrpz_meass_fetchMeasurement";

class BenchMeterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TAppContext& context = TAppContext::Instance();
    // A store that is already installed is reused. The library entries are written for each test,
    // before the meter is created.
    if (!Settings) context.Install(std::make_unique<TSettingsStore>(Bench.Dir.Path("settings.ini")));
    Settings->WriteString(TLang::GetRegistryKey(), "PowerSensorLibrary", FakeMeterPath);
    Settings->WriteString(TLang::GetRegistryKey(), "VisaLibrary", FakeMeterPath);
    Model.SetLookup(Bench.Scanner->EmulationLookup());
    ASSERT_TRUE(Model.Source.SetMaxLevel(5, -0.3));
    ASSERT_TRUE(Model.Source.SetDbPerStep(0.5));
    ASSERT_TRUE(Model.SetLeakage(-90));
    Model.Attach(*Bench.Fake);
    // Eleven points from 1 to 3 GHz; only the fifth (1.8 GHz) from port 1 is measured.
    Bench.Sweep(11, 1e9, 3e9, 1000, 2);
    // The points are 2 GHz / 10 = 0.2 GHz apart, so index 4 is 1 + 0.8 = 1.8 GHz.
    Bench.View->Channel->Range->SetSinglePointMode(0, 4);
    Bench.Connect();
    // The tests read the model's present frequency, step and code, which are meaningful only after
    // the instrument has been driven through a measurement.
    ASSERT_TRUE(Bench.Host.WaitForMeasurement());
    Meter = std::make_unique<TPowerMeter>();
  }
  void TearDown() override {
    // Members are destroyed in reverse order, so Model goes before Bench. The callbacks are
    // cleared here so that the fake instrument cannot call into a model that no longer exists.
    Meter.reset();
    Bench.Fake->SetRequestHook(nullptr);
    Bench.Fake->SetResponder(nullptr);
    Bench.Fake->SetTemperatureSource(nullptr);
  }

  TServiceBench Bench;
  TInstrumentModel Model{11};
  TFakeMeter Library;
  std::unique_ptr<TPowerMeter> Meter;
};

TEST_F(BenchMeterTest, SensorReadsThePortsLevelAtThePointMeasuredAndTheLeakageElsewhere) {
  const double f = 1.8e9;
  ASSERT_DOUBLE_EQ(Model.FrequencyNow(), f);
  ASSERT_EQ(Model.DrivenPort(), 0);
  const double level = Model.Source.Level(f, Model.LastStep(), Model.LastCode());
  for (int port : {0, 1}) {
    SCOPED_TRACE(port);
    TSensorStandIn sensor(Model, port, 5);
    ASSERT_TRUE(sensor.SetNoise(0.01));  // 1 %: 0.043 dB
    // The provider holds a reference to a sensor that lives for one turn of the loop, so each turn
    // installs a new one before it connects and disconnects before the sensor ends.
    Library.SetReadingProvider([&sensor](double frequency) { return sensor.Watts(frequency); });
    ASSERT_TRUE(Meter->Connect());
    for (int i = 0; i < 20; ++i) {
      double dbm = 0;
      ASSERT_TRUE(Meter->MeasureDBm(f, dbm));
      EXPECT_NEAR(dbm, port == 0 ? level : level - 90, 0.18) << i;  // four sigma
    }
    Meter->Disconnect();
  }
  // Without noise the reading is the level to the last bit a watt carries.
  TSensorStandIn exact(Model, 0);
  Library.SetReadingProvider([&exact](double frequency) { return exact.Watts(frequency); });
  ASSERT_TRUE(Meter->Connect());
  double dbm = 0;
  ASSERT_TRUE(Meter->MeasureDBm(f, dbm));
  EXPECT_NEAR(dbm, level, 1e-9);
  EXPECT_FALSE(TSensorStandIn(Model, 0).SetNoise(-0.1));
}

TEST_F(BenchMeterTest, TheNthReadingFailsAndARefusedConnectFailsConnect) {
  TSensorStandIn sensor(Model, 0);
  Library.SetReadingProvider([&sensor](double frequency) { return sensor.Watts(frequency); });
  ASSERT_TRUE(Meter->Connect());
  // Each fetch takes one queued status. The third gets -1 and fails; by the fourth the queue is
  // empty and the reading succeeds again, so one error does not end the connection.
  Library.QueueStatus(FetchEntry, 0);
  Library.QueueStatus(FetchEntry, 0);
  Library.QueueStatus(FetchEntry, -1);
  for (int n = 1; n <= 4; ++n) {
    double dbm = 99;
    EXPECT_EQ(Meter->MeasureDBm(1.8e9, dbm), n != 3) << n;
  }
  Meter->Disconnect();
  Library.QueueStatus("rsnrpz_init", -1);
  EXPECT_FALSE(Meter->Connect());
  EXPECT_FALSE(Meter->IsConnected());
}

TEST_F(BenchMeterTest, OutsideInstrumentsReadTheModel) {
  const double f = 1.8e9;
  const double level = Model.OutputAt(0, f);

  TCounterStandIn counter(Model);
  ASSERT_TRUE(counter.SetError(2.5));
  // The error is given in parts per million: 2.5 shifts 1.8 GHz by 4500 Hz.
  EXPECT_DOUBLE_EQ(counter.Frequency(), f * (1 + 2.5e-6));
  EXPECT_FALSE(counter.SetError(std::nan("")));

  ASSERT_TRUE(Model.SetSpurs({{2.2e9, -70}}));
  TSpectrumStandIn analyser(Model, 0);
  ASSERT_TRUE(analyser.SetHarmonics({-30, -45}));
  ASSERT_TRUE(analyser.SetResolution(1e3));
  ASSERT_TRUE(analyser.SetFloor(-110));
  // Harmonics are relative to the carrier, while the spur and the floor are absolute levels. With
  // a resolution of 1 kHz, a reading 500 Hz beside the second harmonic still finds it, but one 5
  // kHz beside the carrier shows the floor, as does the fourth harmonic, which was not set.
  struct {
    double Frequency, Level;
  } readings[] = {{f, level},          {2 * f + 500, level - 30}, {3 * f, level - 45},
                  {4 * f, -110},       {2.2e9, -70},              {f + 5e3, -110}};
  for (const auto& r : readings) EXPECT_DOUBLE_EQ(analyser.LevelAt(r.Frequency), r.Level) << r.Frequency;
  // The other port carries the leakage.
  EXPECT_DOUBLE_EQ(TSpectrumStandIn(Model, 1).LevelAt(f), level - 90);
  EXPECT_FALSE(analyser.SetResolution(0));

  TRawPortErrors errors;
  errors.SourceMatch = TComplex(0.1, 0);
  errors.LoadMatch = TComplex(0, 0.05);
  ASSERT_TRUE(Model.SetErrors(errors));
  TNetworkAnalyserStandIn vna(Model);
  EXPECT_EQ(vna.Match(0), errors.SourceMatch);
  EXPECT_EQ(vna.Match(1), errors.LoadMatch);
  // Return loss is -20 log10 of the magnitude: 0.1 gives 20 dB and 0.05 gives 26.0206 dB.
  EXPECT_NEAR(vna.ReturnLoss(0), 20, 1e-12);
  EXPECT_NEAR(vna.ReturnLoss(1), 26.0206, 1e-4);
}

}  // namespace
