#pragma once
// A device session with no threads, for the service bench: a real TScannerThreads boots
// the fake instrument (model detection, firmware loads, the power module's EEPROM reading
// on connect) with its thread starter filled in, and vendor requests go through that
// session as on hardware, a rejected one stopping it. Queued batches are written to the
// fake one after the other; each one's replies come back, in blocks of at most 1000, once
// its modelled duration has passed on the event loop's clock. Nothing sleeps and nothing
// runs concurrently, so a run is the same every time.

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/link/ScannerSession.h"
#include "engine/link/ScannerThreads.h"
#include "platform/base/Clock.h"
#include "platform/base/EventLoop.h"
#include "tests/support/FakeInstrument.h"

class TLoopbackSession final : public IScannerSession {
 public:
  // The fake is the installed transport; the device-number claims live in `lockFolder`.
  TLoopbackSession(FakeInstrument& fake, IEventLoop& loop, const IClock& clock, const std::string& lockFolder);
  ~TLoopbackSession() override;
  TLoopbackSession(const TLoopbackSession&) = delete;
  TLoopbackSession& operator=(const TLoopbackSession&) = delete;

  // How long the instrument takes over a batch: per point one IF period and the settling
  // delay of the point-setup request before it, plus its port-switch time whenever the
  // source port changes. Before any point setup a point takes one period of 1 kHz.
  static std::int64_t BatchDurationNs(const TRequestBatch& batch);
  // The bandwidth an IF code stands for (the inverse of MakeIFCode); 1 Hz for a code that
  // stands for none.
  static double DecodeIFCode(std::uint16_t code);
  static constexpr std::int64_t StatusIntervalMs = 10000;

  // While up, a status request every 10 s, as the main window's timer sends it; a bench
  // with the main window installed turns it off before the session comes up.
  bool SendsStatus = true;

  void Probe() override { Threads->Probe(); }
  void Stop() override;
  bool Active() const override { return Threads->Active != 0; }
  void QueueBatch(TSharedBatch batch) override;
  bool LockReplies() override;
  const std::vector<TCmdReply>& GetReplies() override { return Waiting; }
  void ReleaseReplies() override;
  // The batches not yet answered are dropped with their timers: the fake never sees them.
  void Resync() override;
  bool ReloadDspProgram() override { return Threads->ReloadDspProgram(); }
  TVendorResult VendorRequest(const TVendorRequest& request, std::span<std::uint8_t> data) override {
    return Threads->VendorRequest(request, data);
  }

  TScannerThreads& GetThreads() { return *Threads; }
  // Batches queued and not yet answered.
  int BatchesInFlight() const { return static_cast<int>(Pending.size()); }
  int Resyncs() const { return ResyncCount; }

 private:
  struct TPending {
    TSharedBatch Batch;
    TTimerId Timer = 0;
  };
  void Answer();
  void DropPending();
  void StartStatusTimer();
  void StopStatusTimer();

  FakeInstrument& Fake;
  IEventLoop& Loop;
  const IClock& Clock;
  std::unique_ptr<TScannerThreads> Threads;
  std::deque<TPending> Pending;
  std::int64_t BusyUntilNs = 0;
  std::vector<TCmdReply> Waiting;
  std::vector<std::uint8_t> ReadBuffer = std::vector<std::uint8_t>(ReplyBlockBytes);
  bool Locked = false;
  TTimerId StatusTimer = 0;
  int ResyncCount = 0;
  // Cleared when this session goes, so a callback that ends it is noticed.
  std::shared_ptr<bool> Alive = std::make_shared<bool>(true);
};
