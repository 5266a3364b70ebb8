#pragma once
// The service bench: the program's data modules on the fake clock, the fake instrument of
// the two-port model on the link behind the loopback session, one channel window (display
// model, no widget) with all four S-parameters, and the fake service host over them.
// Nothing runs on another thread; every wait is bounded in fake time.

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "calibration/CalData.h"
#include "KvezoResources.h"
#include "core/AppContext.h"
#include "core/DataFolders.h"
#include "core/Lang.h"
#include "core/ResourceFile.h"
#include "engine/DataModules.h"
#include "engine/link/InstrumentConfig.h"
#include "display/model/View.h"
#include "engine/link/Device.h"
#include "engine/ranges/ScanRange.h"
#include "engine/sweep/Scanner.h"
#include "engine/sweep/ServiceSettings.h"
#include "tests/support/BootFixture.h"
#include "tests/support/FakeInstrument.h"
#include "tests/support/ServiceBench/FakeServiceHost.h"
#include "tests/support/ServiceBench/LoopbackSession.h"
#include "tests/support/ManualEventLoop.h"
#include "tests/support/RecordingNotifier.h"
#include "tests/support/TempDir.h"
#include "traces/Channel.h"
#include "traces/Trace.h"

// With no thread to wait for, the loop moves the fake clock over idle time at once.
class TServiceBench {
 public:
  static constexpr int SecondModelRow = 6;

  // The instrument of model row `row` (the second model's by default).
  explicit TServiceBench(int row = SecondModelRow) : Row(row) {
    SetDataRoot(Dir.Path("data"));
    std::filesystem::create_directories(LockFolder());
    std::filesystem::permissions(LockFolder(), std::filesystem::perms::owner_all);
    TAppContext& context = TAppContext::Instance();
    context.Attach<IOperatorNotifier>(&Notifier);
    context.Install(std::make_unique<TResourceTable>(KvezoResources()));
    // The first model's controller firmware and DSP programs, loaded at every boot, in a
    // folder of the bench's own.
    std::filesystem::create_directories(Dir.Path("firmware"));
    WriteBytes(Dir.Path("firmware/EZFirmware716"), SmallHexFixture);
    for (const char* name : {"DSPFirmware716", "DSPFirmware7161", "DSPFirmware7164"}) {
      WriteBytes(Dir.Path(std::string("firmware/") + name),
                 BootRecordsText({{0, 0x100, {0x11223344, 0x55667788}}, {2, 0x180, {0xCAFEF00D}}}));
    }
    TStrings lines = TInstrumentConfig::Load("").Lines();
    for (std::string& line : lines) {
      if (line.rfind("Folder=", 0) == 0) line = "Folder=" + Dir.Path("firmware");
      if (line.rfind("DspStartWord=", 0) == 0) line = "DspStartWord=A1B2C3";
    }
    context.Install(std::make_unique<TInstrumentConfig>(lines, "bench"));
    context.Attach<IEventLoop>(&Loop);
    context.Attach<IClock>(&Clock);
    InstallCalDataFactory();
    TDataModuleSteps steps;
    steps.LangReady = [](TLang& lang) { lang.UsesEnglish = 1; };
    steps.DeviceReady = [this, &context](TDevice& device) {
      device.SetModelIndex(Row);
      device.CopyModelRow();
      // The attenuator's step count follows the row's DSP kind.
      context.Install(std::make_unique<TServiceSettings>(TServiceSettings::StepCountFor(device.DspKind)));
    };
    steps.ScannerReady = [this](TScanner& scanner) {
      scanner.SessionFactory = [this] {
        auto session = std::make_unique<TLoopbackSession>(*Fake, Loop, Clock, LockFolder());
        Session = session.get();
        return session;
      };
    };
    Scanner = &InstallDataModules(steps);
    Fake = std::make_unique<FakeInstrument>(Loop, FakeInstrument::ForRow(Row, true));
    context.Attach<IUsbTransport>(Fake.get());
    View = std::make_unique<TView>(Scanner);
    Host.Views = {View.get()};
    // As the main window does: the overrides change the active range's power codes.
    if (TServiceSettings* service = Service.get()) {
      service->OnChange = [this](TObject*) {
        if (TChannel* channel = Host.ActiveChannel(); channel && channel->Range) channel->Range->UpdatePowerCodes();
      };
    }
  }
  ~TServiceBench() {
    if (TServiceSettings* service = Service.get()) service->OnChange = nullptr;
    Host.Views.clear();
    View.reset();
    if (TScannerModule* module = ScannerModule.get()) module->DataModuleDestroy();
    TAppContext::Instance().Attach<IUsbTransport>(nullptr);
    Fake.reset();
    TAppContext::Instance().Reset();
  }
  TServiceBench(const TServiceBench&) = delete;
  TServiceBench& operator=(const TServiceBench&) = delete;

  // The channel: a linear sweep of `points` from start to stop at the IF bandwidth without
  // the factory correction, shown, with S11, S21, S12, S22 as its first `traces` traces (two:
  // port 1 drives alone), then the reference receiver R1 when asked.
  void Sweep(int points, double start, double stop, double ifbw, int traces = 4, bool withR1 = false) {
    TChannel& channel = *View->Channel;
    TScanRange& range = *channel.Range;
    range.BeginUpdate();
    range.SetSweepType(TSweepType::Linear);
    range.SetStartFrequency(start);
    range.SetStopFrequency(stop);
    range.SetPoints(points);
    range.SetIFBW(ifbw);
    range.SetSystemCorrection(false);
    range.EndUpdate();
    channel.SetTraceCount(traces + (withR1 ? 1 : 0));
    const TMeasParam parameters[] = {MeasParam::S11, MeasParam::S21, MeasParam::S12, MeasParam::S22};
    for (int t = 0; t < traces && t < 4; ++t) channel.Trace(t)->SetParameter(parameters[t]);
    if (withR1) channel.Trace(traces)->SetParameter(MeasParam::R1);
    channel.SetEnabled(true);
  }

  // The session up (through the scanner's start-up wait).
  void Connect() {
    Scanner->OpenSession();
    if (Loop.pumpUntil([this] { return Scanner->Active != 0; }, 60'000) != TPumpResult::ConditionMet) {
      std::string told;
      for (const std::string& message : Notifier.Messages) told += " [" + message + "]";
      throw std::runtime_error("the session did not come up;" + told);
    }
  }

  std::string LockFolder() const { return Dir.Path("locks"); }

  const int Row;

  TTempDir Dir;
  FakeClock Clock;
  ManualEventLoop Loop{Clock};
  TRecordingNotifier Notifier;
  TScanner* Scanner = nullptr;
  std::unique_ptr<FakeInstrument> Fake;
  TLoopbackSession* Session = nullptr;  // the scanner's, while it has one
  std::unique_ptr<TView> View;
  TFakeServiceHost Host{Loop};
};
