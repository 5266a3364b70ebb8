#pragma once
// The device session of the USB link and its I/O threads, as the sweep scheduler uses it.

#include <memory>

#include "engine/link/ScannerSession.h"
#include "engine/link/ScannerThreads.h"

class TThreadsSession final : public IScannerSession {
 public:
  // Takes over the session's notifications and hands them on as this session's.
  explicit TThreadsSession(std::unique_ptr<TScannerThreads> threads);
  ~TThreadsSession() override;

  void Probe() override { Threads->Probe(); }
  void Stop() override { Threads->Stop(); }
  bool Active() const override { return Threads->Active != 0; }
  bool Arriving() const override { return Threads->Probing || Threads->ProbeState != 0; }
  void QueueBatch(TSharedBatch batch) override { Threads->QueueBatch(std::move(batch)); }
  bool LockReplies() override { return Threads->LockReplies(); }
  const std::vector<TCmdReply>& GetReplies() override { return Threads->GetReplies(); }
  void ReleaseReplies() override { Threads->ReleaseReplies(); }
  void Resync() override { Threads->Resync(); }
  bool ReloadDspProgram() override { return Threads->ReloadDspProgram(); }
  TVendorResult VendorRequest(const TVendorRequest& request, std::span<std::uint8_t> data) override {
    return Threads->VendorRequest(request, data);
  }

  TScannerThreads& GetThreads() { return *Threads; }

 private:
  std::unique_ptr<TScannerThreads> Threads;
};

// A session on the installed transport; the command error 300 without an event loop.
std::unique_ptr<IScannerSession> MakeThreadsSession();
