#pragma once
// A calibrator over real channels: the sweep scheduler with the device session's threads,
// a fake instrument whose replies tell which point and source port they answer, channels
// with real calibration data, the fake main window and a counting beeper, all on the fake
// clock.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "KvezoResources.h"
#include "calibration/CalData.h"
#include "calibration/Calibrator.h"
#include "core/AppContext.h"
#include "core/DataFolders.h"
#include "core/Errors.h"
#include "core/FastIni.h"
#include "core/Lang.h"
#include "core/ResourceFile.h"
#include "engine/Device.h"
#include "engine/InstrumentConfig.h"
#include "engine/PowerModule.h"
#include "engine/ScanRange.h"
#include "engine/Scanner.h"
#include "engine/ScannerThreads.h"
#include "engine/ServiceSettings.h"
#include "engine/Synthez716.h"
#include "engine/ThreadsSession.h"
#include "engine/UsbProtocol.h"
#include "tests/calibration/FakeCalibratorHost.h"
#include "tests/core/TempDir.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeInstrument.h"
#include "tests/support/ManualEventLoop.h"
#include "tests/support/RecordingNotifier.h"
#include "traces/Channel.h"
#include "traces/Trace.h"
#include "traces/View.h"

// A channel window that only holds its channel.
class TPlainView : public TView {
 public:
  void UpdateLayout() override {}
  void RequestUpdate() override {}
  void InvalidatePanels() override {}
  void SetMaximizeTrace(bool on) override { MaximizeTrace = on; }
  void SaveToIni(TCustomIniFile* ini, const std::string& section, int saveType) override {
    if (Channel) Channel->SaveToIni(ini, section, saveType);
  }
  void LoadFromIni(TCustomIniFile* ini, const std::string& section, int saveType) override {
    if (Channel) Channel->LoadFromIni(ini, section, saveType);
  }
  TChannel* Channel = nullptr;
};

// The manual loop moves the fake clock over idle time at once; the session's threads work
// in real time. Before the clock moves, they get a moment to post what they have.
class TThreadFriendlyLoop : public ManualEventLoop {
 public:
  using ManualEventLoop::ManualEventLoop;

 protected:
  bool WaitUntil(std::int64_t deadlineNs) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (HasPosts()) return true;
    return ManualEventLoop::WaitUntil(deadlineNs);
  }
};

// What the fake instrument answers at a point: the port-1 test receiver, the port-2 test
// receiver and the reference receiver, each told apart by point and source port.
inline TFakeReadings TaggedReadings(int point, int sourcePort) {
  const double i = point;
  TFakeReadings r;
  if (sourcePort == 0) {
    r.A = TComplex(0.1 + 0.001 * i, 0.2);   // S11
    r.B = TComplex(0.3, 0.01 + 0.001 * i);  // S21
  } else {
    r.A = TComplex(0.4, -0.02 - 0.001 * i);  // S12
    r.B = TComplex(-0.5 + 0.001 * i, 0.05);  // S22
  }
  r.R = TComplex(2.0, 0.0);
  return r;
}

class CalibratorBench : public ::testing::Test {
 protected:
  static constexpr int Row = 6;
  static constexpr int Points = 11;

  void SetUp() override {
    SetDataRoot(Dir.Path("data"));
    std::filesystem::create_directories(Dir.Path("locks"));
    std::filesystem::permissions(Dir.Path("locks"), std::filesystem::perms::owner_all);
    TAppContext& context = TAppContext::Instance();
    context.Attach<IOperatorNotifier>(&Notifier);
    context.Install(std::make_unique<TResourceTable>(KvezoResources()));
    context.Install(std::make_unique<TInstrumentConfig>(TInstrumentConfig::Load()));
    context.Attach<IEventLoop>(&Loop);
    context.Attach<IClock>(&Clock);
    context.Install(std::make_unique<TLang>())->UsesEnglish = 1;
    InstallCalDataFactory();
    context.Install(std::make_unique<TServiceSettings>());
    context.Attach<ICalibratorHost>(&Host);
    context.Attach<IWarningBeeper>(&Beeper);

    TDevice* device = context.Install(std::make_unique<TDevice>());
    device->DataModuleCreate();
    device->SetModelIndex(Row);
    TScannerModule* module = context.Install(std::make_unique<TScannerModule>());
    module->DataModuleCreate();
    Scanner = module->Scanner.get();
    context.Install(std::make_unique<TPowerModule>())->DataModuleCreate();
    context.Install(std::make_unique<TSynt716>());
    Scanner->SessionFactory = [folder = Dir.Path("locks")] {
      return std::make_unique<TThreadsSession>(std::make_unique<TScannerThreads>(folder));
    };
    Fake = std::make_unique<FakeInstrument>(Loop, FakeInstrument::ForRow(Row, true));
    Fake->SetResponder([this](const TCmdRequest& request) { return Respond(request); });
    context.Attach<IUsbTransport>(Fake.get());

    Channel = AddChannel(View);
  }

  void TearDown() override {
    Calibrator.Cancel();
    Channel2.Reset();
    Channel.Reset();
    if (TScannerModule* module = ScannerModule.get()) module->DataModuleDestroy();
    TAppContext::Instance().Attach<IUsbTransport>(nullptr);
    Fake.reset();
    TAppContext::Instance().Reset();
  }

  // The replies, by default tagged by point and source port; a test may script its own.
  TFakeReadings Respond(const TCmdRequest& request) {
    const TPointCode code = DecodePointCode(request.Code());
    std::lock_guard lock(ResponderLock);
    if (Responder) return Responder(code);
    return TaggedReadings(code.Index, code.SourcePort);
  }
  void SetResponder(std::function<TFakeReadings(const TPointCode&)> responder) {
    std::lock_guard lock(ResponderLock);
    Responder = std::move(responder);
  }

  // A channel with its own window, its traces measured, over 1..2 GHz without the
  // factory correction, so that the stored values are the instrument's ratios.
  TOwned<TChannel> AddChannel(TPlainView& view, double start = 1e9, double stop = 2e9) {
    TOwned<TChannel> channel = MakeOwned<TChannel>(&view, Scanner);
    view.Channel = channel.get();
    TScanRange& range = *channel->Range;
    range.BeginUpdate();
    range.SetSweepType(TSweepType::Linear);
    range.SetStartFrequency(start);
    range.SetStopFrequency(stop);
    range.SetPoints(Points);
    range.SetSystemCorrection(false);
    range.EndUpdate();
    channel->SetEnabled(true);
    return channel;
  }

  void Open() {
    Scanner->OpenSession();
    ASSERT_TRUE(PumpUntil([&] { return Scanner->Active != 0; }));
    ASSERT_TRUE(PumpUntil([&] { return Scanner->CycleCount >= 2; }));
  }

  bool PumpUntil(const std::function<bool()>& condition) {
    // A hang guard only: the instrument answers at once.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > giveUp) return false;
      Loop.pumpUntil(condition, 100);
    }
    return true;
  }
  bool WaitIdle() {
    return PumpUntil([&] { return Calibrator.State == 0; });
  }

  static TStrings SaveText(TChannel& channel, int saveType = 1) {
    TFastIni ini("");
    channel.SaveToIni(&ini, "Channel0", saveType);
    return ini.GetStrings();
  }
  static TCalData& Data(TChannel& channel) { return CalDataOf(*channel.CalData); }

  static int ErrorCode(const std::function<void()>& call) {
    try {
      call();
    } catch (const ECommandError& e) {
      return e.Code;
    }
    return 0;
  }

  TTempDir Dir;
  FakeClock Clock;
  TThreadFriendlyLoop Loop{Clock};
  TRecordingNotifier Notifier;
  TFakeCalibratorHost Host;
  TCountingBeeper Beeper;
  std::unique_ptr<FakeInstrument> Fake;
  std::mutex ResponderLock;
  std::function<TFakeReadings(const TPointCode&)> Responder;
  TScanner* Scanner = nullptr;
  TPlainView View;
  TPlainView View2;
  TOwned<TChannel> Channel;
  TOwned<TChannel> Channel2;
  TCalibrator Calibrator;
};
