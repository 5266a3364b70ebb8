#pragma once
// The bench of the levelling procedures: the service bench with the simulated instrument
// answering the link, the program's power meter module in its slot over the fake meter
// library, whose sensor reads the driven port of the model exactly (no noise), and a host
// whose preset shows the first channel window.

#include <gtest/gtest.h>

#include <memory>

#include "engine/power/PowerMeter.h"
#include "engine/power/PowerModule.h"
#include "platform/SettingsStore.h"
#include "tests/support/FakePowerMeter.h"
#include "tests/support/ServiceBench/ExternalInstruments.h"
#include "tests/support/ServiceBench/InstrumentModel.h"
#include "service/model/ServiceHost.h"
#include "tests/support/ServiceBench/ServiceBench.h"

// The bench's host, whose preset also shows the first channel window, as the main
// window's layout does after its preset (the bench's preset leaves the windows hidden).
class TLevellingBenchHost : public IServiceHost {
 public:
  explicit TLevellingBenchHost(TFakeServiceHost& inner) : Inner(inner) {}
  void Preset() override {
    Inner.Preset();
    if (TView* view = Inner.ActiveView()) view->SetEnabled(true);
  }
  TChannel* ActiveChannel() override { return Inner.ActiveChannel(); }
  TView* ActiveView() override { return Inner.ActiveView(); }
  TTrace* ActiveTrace() override { return Inner.ActiveTrace(); }
  void SetTraceLayout(int layout) override { Inner.SetTraceLayout(layout); }
  void SetShowSegmBaseOrder(bool on) override { Inner.SetShowSegmBaseOrder(on); }
  bool WaitForMeasurement() override { return Inner.WaitForMeasurement(); }
  bool WaitForCalibration() override { return Inner.WaitForCalibration(); }
  TCalibrator* Calibrator() override { return Inner.Calibrator(); }
  void ZeroPowerSensor() override { Inner.ZeroPowerSensor(); }
  void BeforeFileDialog() override { Inner.BeforeFileDialog(); }
  void AfterFileDialog(PageId page) override { Inner.AfterFileDialog(page); }
  void ShowCalibrationPage() override { Inner.ShowCalibrationPage(); }
  void SetCalibrationReturn(TCalibrationPage page, std::function<void()> onHide) override {
    Inner.SetCalibrationReturn(page, std::move(onHide));
  }

 private:
  TFakeServiceHost& Inner;
};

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

  // The sensor on `port` answers the meter's readings, each taking 50 ms as a real
  // sensor's do, so a reading follows a setting made just before it.
  void ReadSensor(int port) {
    Library.SetCompleteAfter("rsnrpz_chan_isMeasurementComplete", 5);
    Sensor = std::make_unique<TSensorStandIn>(Model, port);
    Library.SetReadingProvider([this](double frequency) { return Sensor->Watts(frequency); });
  }

  TServiceBench Bench;
  TLevellingBenchHost Host{Bench.Host};
  TInstrumentModel Model{7};
  TFakeMeter Library;
  std::unique_ptr<TSensorStandIn> Sensor;
};
