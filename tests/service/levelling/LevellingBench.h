#pragma once
// The bench of the levelling procedures: the service bench with the simulated instrument
// answering the link, the program's power meter module in its slot over the fake meter
// library, whose sensor reads the driven port of the model exactly (no noise).

#include <gtest/gtest.h>

#include <memory>

#include "engine/power/PowerMeter.h"
#include "engine/power/PowerModule.h"
#include "platform/base/SettingsStore.h"
#include "tests/support/FakePowerMeter.h"
#include "tests/support/ServiceBench/ExternalInstruments.h"
#include "tests/support/ServiceBench/InstrumentModel.h"
#include "tests/support/ServiceBench/ServiceBench.h"

class LevellingBenchTest : public ::testing::Test {
 protected:
  // The instrument of model row `row`.
  explicit LevellingBenchTest(int row = TServiceBench::SecondModelRow) : Bench(row) {}

  void SetUp() override {
    TAppContext& context = TAppContext::Instance();
    if (!Settings) context.Install(std::make_unique<TSettingsStore>(Bench.Dir.Path("settings.ini")));
    Settings->WriteString(TLang::GetRegistryKey(), "PowerSensorLibrary", FakeMeterPath);
    Settings->WriteString(TLang::GetRegistryKey(), "VisaLibrary", FakeMeterPath);
    context.Install(std::make_unique<TPowerMeter>());
    Model.SetLookup(Bench.Scanner->EmulationLookup());
    Model.Attach(*Bench.Fake);
    ReadSensor(0);
  }
  void TearDown() override {
    if (PowerMeter) PowerMeter->Disconnect();
    Bench.Fake->SetRequestHook(nullptr);
    Bench.Fake->SetResponder(nullptr);
    Bench.Fake->SetTemperatureSource(nullptr);
  }

  // The source the levelling and factory runs are tried on: 1 dB per attenuator step, a
  // linear DAC of 4500 codes per unit of amplitude and the receivers coupled at -20 dB;
  // `maxLevel` dBm at step 0 rising by `slope` dB per GHz.
  ::testing::AssertionResult UseNominalSource(double maxLevel, double slope = 0) {
    if (!Model.Source.SetMaxLevel(maxLevel, slope) || !Model.Source.SetDbPerStep(1) ||
        !Model.Source.SetDacLaw(0, 1.0 / 4500, TPowerModule::GetDacOffset()) || !Model.SetCoupling(-20))
      return ::testing::AssertionFailure() << "source model refused";
    return ::testing::AssertionSuccess();
  }

  // The sensor on `port` answers the meter's readings, each taking 50 ms as a real
  // sensor's do, so a reading follows a setting made just before it.
  void ReadSensor(int port) {
    Library.SetCompleteAfter("rsnrpz_chan_isMeasurementComplete", 5);
    Sensor = std::make_unique<TSensorStandIn>(Model, port);
    Library.SetReadingProvider([this](double frequency) { return Sensor->Watts(frequency); });
  }

  TServiceBench Bench;
  TFakeServiceHost& Host = Bench.Host;
  TInstrumentModel Model{7};
  TFakeMeter Library;
  std::unique_ptr<TSensorStandIn> Sensor;
};
