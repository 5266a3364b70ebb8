#pragma once
// One channel with the real calibration data, measured by the real scanner over the
// device session's threads from a fake instrument whose replies the caller sets point by
// point and per source port. The kit store holds the factory kits of the resources; the
// calibrator's host and the beeper are fakes that count what they are asked. Used by the
// calibration probes (no test framework) and test suites alike: nothing here asserts,
// failures throw std::runtime_error.
//
// The replies carry R = 1 and the factory correction of the range is off, averaging too,
// so the raw S-parameters of a point are exactly what the instrument sent: each value
// rounded to single precision, as the reply records carry it (AsSent).
//
// Threads: the instrument answers on the session's writer thread; the reply table is
// swapped under its own lock, so the caller may change it at any time. Everything else
// runs on the calling thread, which pumps the event loop.

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "KvezoResources.h"
#include "calibration/CalData.h"
#include "calibration/CalKitsDM.h"
#include "calibration/CalibratorHost.h"
#include "core/AppContext.h"
#include "core/DataFolders.h"
#include "core/Lang.h"
#include "core/ResourceFile.h"
#include "engine/Device.h"
#include "engine/InstrumentConfig.h"
#include "engine/PowerModule.h"
#include "engine/ScanRange.h"
#include "engine/Scanner.h"
#include "engine/ScannerThreads.h"
#include "engine/Synthez716.h"
#include "engine/ThreadsSession.h"
#include "engine/UsbProtocol.h"
#include "tests/core/TempDir.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeInstrument.h"
#include "tests/support/ManualEventLoop.h"
#include "tests/support/RecordingNotifier.h"
#include "traces/Channel.h"
#include "traces/Trace.h"
#include "traces/View.h"
#include "traces/WarningBeeper.h"

// S11, S21, S12, S22 of one point, in the order of the parameter codes.
using TSParams = std::array<TComplex, 4>;

class TCalSweepHarness {
 public:
  // The fake instrument's model row: the two-port model.
  static constexpr int Row = 6;
  // How long a pump may wait for something before the harness gives up. It only keeps a
  // broken build from hanging; nothing measures time with it.
  static constexpr auto Patience = std::chrono::seconds(120);

  // A channel window that counts what it is asked to do.
  class TView : public ::TView {
   public:
    int Layouts = 0;
    int Updates = 0;
    void UpdateLayout() override { ++Layouts; }
    void RequestUpdate() override { ++Updates; }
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

  class THost : public ICalibratorHost {
   public:
    bool Answer = true;  // to every question
    int Questions = 0;
    bool ProgressShown = false;
    int ProgressChanges = 0;
    bool AskYesNo(const std::string&, const std::string&) override {
      ++Questions;
      return Answer;
    }
    void ShowCalProgress(bool visible) override {
      ProgressShown = visible;
      ++ProgressChanges;
    }
    // No power meter on this bench.
    bool MeasurePowerSensor(TChannel*, int) override { return false; }
    bool ShutdownDone() const override { return false; }
  };

  class TBeeper : public IWarningBeeper {
   public:
    int Warnings = 0;
    int Completions = 0;
    void BeepWarning() override { ++Warnings; }
    void BeepComplete() override { ++Completions; }
  };

  // The sweep: linear, points from start to stop (Hz), all four S-parameters as traces
  // 1 to 4, the channel enabled. No instrument yet (Connect).
  TCalSweepHarness(int points, double start, double stop) {
    std::filesystem::create_directories(Dir.Path("firmware"));
    std::filesystem::create_directories(Dir.Path("locks"));
    std::filesystem::permissions(Dir.Path("locks"), std::filesystem::perms::owner_all);
    SetDataRoot(Dir.Path("data"));
    TAppContext& context = TAppContext::Instance();
    context.Attach<IOperatorNotifier>(&Notifier);
    context.Attach<IEventLoop>(&Loop);
    context.Attach<IClock>(&Clock);
    context.Attach<ICalibratorHost>(&Host);
    context.Attach<IWarningBeeper>(&Beeper);
    context.Install(std::make_unique<TLang>())->UsesEnglish = 1;
    context.Install(std::make_unique<TResourceTable>(KvezoResources()));
    TStrings lines = TInstrumentConfig::Load("").Lines();
    for (std::string& line : lines) {
      if (line.rfind("Folder=", 0) == 0) line = "Folder=" + Dir.Path("firmware");
      if (line.rfind("DspStartWord=", 0) == 0) line = "DspStartWord=A1B2C3";
    }
    context.Install(std::make_unique<TInstrumentConfig>(lines, "test"));
    TDevice* device = context.Install(std::make_unique<TDevice>());
    device->SetModelIndex(Row);
    device->CopyModelRow();
    context.Install(std::make_unique<TPowerModule>())->DataModuleCreate();
    context.Install(std::make_unique<TSynt716>());
    Kits = context.Install<TCalKitsDMBase>(std::make_unique<TCalKitsDM>());
    Kits->DataModuleCreate();
    InstallCalDataFactory();
    TScannerModule* module = context.Install(std::make_unique<TScannerModule>());
    module->DataModuleCreate();
    Scanner = module->Scanner.get();
    Scanner->SessionFactory = [folder = Dir.Path("locks")] {
      return std::make_unique<TThreadsSession>(std::make_unique<TScannerThreads>(folder));
    };

    Channel = MakeOwned<TChannel>(&View, Scanner);
    View.Channel = Channel.get();
    Range = Channel->Range;
    Data = &CalDataOf(*Channel->CalData);
    Range->BeginUpdate();
    Range->SetSweepType(TSweepType::Linear);
    Range->SetStartFrequency(start);
    Range->SetStopFrequency(stop);
    Range->SetPoints(points);
    Range->SetSystemCorrection(false);
    Range->EndUpdate();
    if (Range->Count() != points) throw std::runtime_error("the sweep has " + std::to_string(Range->Count()) + " points");
    Channel->SetTraceCount(4);
    const TMeasParam parameters[] = {MeasParam::S11, MeasParam::S21, MeasParam::S12, MeasParam::S22};
    for (int t = 0; t < 4; ++t) Channel->Trace(t)->SetParameter(parameters[t]);
    Channel->SetEnabled(true);
    Range->OnSweepComplete = [this](TObject*) { ++Sweeps; };
    Replies->Values.assign(static_cast<std::size_t>(points), TSParams{});
  }

  ~TCalSweepHarness() {
    for (TScanner::TEvent* event : {&Scanner->OnCycleStart, &Scanner->OnRangeDone, &Scanner->OnCycleDone}) {
      *event = nullptr;
    }
    Channel.Reset();
    if (TScannerModule* module = ScannerModule.get()) module->DataModuleDestroy();
    TAppContext::Instance().Attach<IUsbTransport>(nullptr);
    Fake.reset();
    TAppContext::Instance().Reset();
  }

  TCalSweepHarness(const TCalSweepHarness&) = delete;
  TCalSweepHarness& operator=(const TCalSweepHarness&) = delete;

  // The instrument on the link and the session up; the scanner sweeps continuously from
  // here on.
  void Connect() {
    Fake = std::make_unique<FakeInstrument>(Loop, FakeInstrument::ForRow(Row, true));
    Fake->SetResponder([replies = Replies](const TCmdRequest& request) {
      const TPointCode point = DecodePointCode(request.Code());
      TFakeReadings readings;
      std::lock_guard lock(replies->Mutex);
      if (point.Index < 0 || point.Index >= static_cast<int>(replies->Values.size())) return readings;
      const TSParams& s = replies->Values[static_cast<std::size_t>(point.Index)];
      // Source port 1: A is port 1's reflection, B the transmission to port 2; source
      // port 2: A the transmission to port 1, B port 2's reflection.
      readings.A = point.SourcePort ? s[2] : s[0];
      readings.B = point.SourcePort ? s[3] : s[1];
      return readings;
    });
    TAppContext::Instance().Attach<IUsbTransport>(Fake.get());
    Scanner->OpenSession();
    if (!PumpUntil([&] { return Scanner->Active != 0; })) throw std::runtime_error("the session did not come up");
  }

  // What every later point request is answered with, by point index.
  void SetReplies(std::vector<TSParams> values) {
    if (values.size() != static_cast<std::size_t>(Range->Count())) throw std::runtime_error("one reply per point");
    std::lock_guard lock(Replies->Mutex);
    Replies->Values = std::move(values);
  }
  std::vector<TSParams> GetReplies() const {
    std::lock_guard lock(Replies->Mutex);
    return Replies->Values;
  }

  // A value as a reply record carries it.
  static TComplex AsSent(const TComplex& z) {
    return TComplex(static_cast<float>(z.Re), static_cast<float>(z.Im));
  }
  static TSParams AsSent(const TSParams& s) { return {AsSent(s[0]), AsSent(s[1]), AsSent(s[2]), AsSent(s[3])}; }

  // Handles the threads' events until the condition holds; false when it never does.
  bool PumpUntil(const std::function<bool()>& condition) {
    const auto giveUp = std::chrono::steady_clock::now() + Patience;
    while (!condition()) {
      if (std::chrono::steady_clock::now() > giveUp) return false;
      Loop.pumpUntil(condition, 100);
    }
    return true;
  }

  // True when every point's raw S-parameters are the replies set now, as sent.
  bool RawPointsMatchReplies() const {
    const std::vector<TSParams> values = GetReplies();
    for (int i = 0; i < Range->Count(); ++i) {
      const TScanPoint& p = *Range->ScanPoint(i);
      const TSParams sent = AsSent(values[static_cast<std::size_t>(i)]);
      const TSParams raw{p.RawS11, p.RawS21, p.RawS12, p.RawS22};
      for (int k = 0; k < 4; ++k) {
        if (raw[k].Re != sent[k].Re || raw[k].Im != sent[k].Im) return false;
      }
    }
    return true;
  }

  // Restarts the sweep and waits for one that measured every point from the replies
  // set now (a sweep under way when they changed may still bring older values).
  void SweepOnce() {
    Range->RequestRestart();
    for (int attempt = 0; attempt < 4; ++attempt) {
      const int before = Sweeps;
      if (!PumpUntil([&] { return Sweeps > before; })) throw std::runtime_error("no sweep completed");
      if (RawPointsMatchReplies()) return;
    }
    throw std::runtime_error("the sweeps kept bringing values other than the replies set");
  }

  // The corrected S-parameters of every point, as the traces read them.
  std::vector<TSParams> Corrected() const {
    std::vector<TSParams> out;
    for (int i = 0; i < Range->Count(); ++i) {
      const TScanPoint& p = *Range->ScanPoint(i);
      out.push_back({p.S11, p.S21, p.S12, p.S22});
    }
    return out;
  }

  TTempDir Dir;
  FakeClock Clock;
  // The fake clock moves over idle time at once; the session's threads work in real time,
  // so they get a moment to post what they have before it does.
  class TLoop : public ManualEventLoop {
   public:
    using ManualEventLoop::ManualEventLoop;

   protected:
    bool WaitUntil(std::int64_t deadlineNs) override {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (HasPosts()) return true;
      return ManualEventLoop::WaitUntil(deadlineNs);
    }
  } Loop{Clock};
  TRecordingNotifier Notifier;
  THost Host;
  TBeeper Beeper;
  TView View;
  TCalKitsDM* Kits = nullptr;
  TScanner* Scanner = nullptr;
  std::unique_ptr<FakeInstrument> Fake;
  TOwned<TChannel> Channel;
  TScanRange* Range = nullptr;
  TCalData* Data = nullptr;
  int Sweeps = 0;  // sweeps completed, counted from the range's sweep-complete event

 private:
  struct TReplies {
    std::mutex Mutex;
    std::vector<TSParams> Values;
  };
  std::shared_ptr<TReplies> Replies = std::make_shared<TReplies>();
};
