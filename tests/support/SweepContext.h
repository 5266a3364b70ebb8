#pragma once
// What a test needs to sweep through the real scanner over the device session's threads on
// the fake clock: a data root and a locks folder of its own, the notifier, the resources,
// the configuration, the loop and the clock, then the program's data modules in English.
// The caller installs its own pieces before and between the modules (the calibration
// data, the device's model, the kit store) and puts an instrument on the link.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "KvezoResources.h"
#include "core/AppContext.h"
#include "core/DataFolders.h"
#include "core/Lang.h"
#include "core/ResourceFile.h"
#include "engine/DataModules.h"
#include "engine/link/InstrumentConfig.h"
#include "engine/sweep/Scanner.h"
#include "engine/link/ScannerThreads.h"
#include "engine/link/ThreadsSession.h"
#include "tests/support/TempDir.h"
#include "tests/support/FakeClock.h"
#include "tests/support/ManualEventLoop.h"
#include "tests/support/RecordingNotifier.h"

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

// A clock whose sleeps on the session's threads can be held. The demo instrument paces its
// sweep by sleeping on the clock, and a fake sleep passes at once (a real one goes on
// while the test looks elsewhere), so a loaded machine may see a whole sweep arrive before
// the test looks; while held, a thread other than the test's own waits in its sleep until
// the test lets it go, and the sweep stands at its next pause.
template <class TClockBase>
class TGatedSleeps : public TClockBase {
 public:
  void SleepMs(std::int64_t ms) override {
    if (std::this_thread::get_id() != Owner) {
      std::unique_lock lock(Mutex);
      Opened.wait(lock, [this] { return !Held; });
    }
    TClockBase::SleepMs(ms);
  }

  // Holds the sleeps until Release or the end of the returned hold, whichever comes first:
  // a failing test must not leave the threads it joins waiting.
  [[nodiscard]] std::shared_ptr<void> Hold() {
    {
      std::lock_guard lock(Mutex);
      Held = true;
    }
    return std::shared_ptr<void>(nullptr, [this](void*) { Release(); });
  }
  void Release() {
    {
      std::lock_guard lock(Mutex);
      Held = false;
    }
    Opened.notify_all();
  }

 private:
  const std::thread::id Owner = std::this_thread::get_id();
  std::mutex Mutex;
  std::condition_variable Opened;
  bool Held = false;
};

// The fake clock so held.
using TGatedClock = TGatedSleeps<FakeClock>;

class TSweepContext {
 public:
  // How long a pump may wait for something before it gives up. It only keeps a broken
  // build from hanging; nothing measures time with it.
  static constexpr auto Patience = std::chrono::seconds(120);

  // The data root and the locks folder, the notifier attached.
  TSweepContext() {
    SetDataRoot(Dir.Path("data"));
    std::filesystem::create_directories(LockFolder());
    std::filesystem::permissions(LockFolder(), std::filesystem::perms::owner_all);
    TAppContext::Instance().Attach<IOperatorNotifier>(&Notifier);
  }
  TSweepContext(const TSweepContext&) = delete;
  TSweepContext& operator=(const TSweepContext&) = delete;

  std::string LockFolder() const { return Dir.Path("locks"); }

  // The resources, the configuration, the loop and the clock.
  void InstallBasics() {
    TAppContext& context = TAppContext::Instance();
    context.Install(std::make_unique<TResourceTable>(KvezoResources()));
    context.Install(std::make_unique<TInstrumentConfig>(TInstrumentConfig::Load()));
    context.Attach<IEventLoop>(&Loop);
    context.Attach<IClock>(&Clock);
  }

  // The data modules in the program's order, speaking English unless `steps` says
  // otherwise; the scanner's sessions run the real threads with the locks folder, before
  // the caller's own scanner step.
  TScanner* InstallModules(TDataModuleSteps steps = {}) {
    if (!steps.LangReady) steps.LangReady = [](TLang& lang) { lang.UsesEnglish = 1; };
    steps.ScannerReady = [folder = LockFolder(), then = std::move(steps.ScannerReady)](TScanner& scanner) {
      scanner.SessionFactory = [folder] {
        return std::make_unique<TThreadsSession>(std::make_unique<TScannerThreads>(folder));
      };
      if (then) then(scanner);
    };
    Scanner = &InstallDataModules(steps);
    return Scanner;
  }

  // Ends the scanner module's session and threads; the caller has dropped its channels.
  static void DestroyScanner() {
    if (TScannerModule* module = ScannerModule.get()) module->DataModuleDestroy();
  }

  // Handles the threads' events until the condition holds; false when it never does.
  bool PumpUntil(const std::function<bool()>& condition) {
    const auto giveUp = std::chrono::steady_clock::now() + Patience;
    while (!condition()) {
      if (std::chrono::steady_clock::now() > giveUp) return false;
      Loop.pumpUntil(condition, 100);
    }
    return true;
  }

  TTempDir Dir;
  TGatedClock Clock;
  TThreadFriendlyLoop Loop{Clock};
  TRecordingNotifier Notifier;
  TScanner* Scanner = nullptr;
};
