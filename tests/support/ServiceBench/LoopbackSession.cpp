/*
 * Runs a scanner session on an event loop by replaying queued batches against a fake instrument.
 * QueueBatch works out when the instrument would finish and starts a timer; Answer then writes the
 * batch, collects the replies and hands them over in blocks through OnReplies, where LockReplies,
 * GetReplies and ReleaseReplies give access to them. BusyUntilNs puts the batches one behind the
 * other, and Pending must stay in the order of its timers, because Answer takes the front entry.
 */
#include "tests/support/ServiceBench/LoopbackSession.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::int64_t TickNs = 5000;  // the point setup's delays count 5 us ticks

}  // namespace

// Forwards the events as engine/link/ThreadsSession.cpp does, with steps of its own on
// device ready and session stopped and no reply handler: the wiring stays apart.
TLoopbackSession::TLoopbackSession(FakeInstrument& fake, IEventLoop& loop, const IClock& clock,
                                   const std::string& lockFolder)
    : Fake(fake), Loop(loop), Clock(clock), Threads(std::make_unique<TScannerThreads>(lockFolder)) {
  // Reports success without starting a thread; the event loop's timers do the transfers instead.
  Threads->ThreadStarter = [](TScannerThreads&) { return true; };
  Threads->OnDeviceReady = [this](TScannerThreads*) {
    BusyUntilNs = Clock.NowNs();
    if (SendsStatus) StartStatusTimer();
    if (OnDeviceReady) OnDeviceReady();
  };
  Threads->OnModelDetected = [this](TScannerThreads*) {
    if (OnModelDetected) OnModelDetected();
  };
  Threads->OnLoadFailed = [this](TScannerThreads*) {
    if (OnLoadFailed) OnLoadFailed();
  };
  Threads->OnIOError = [this](TScannerThreads*) {
    if (OnIOError) OnIOError();
  };
  // The session's own timers are cleared before the callback is forwarded, and nothing is touched
  // after it.
  Threads->OnSessionStopped = [this](TScannerThreads*) {
    DropPending();
    StopStatusTimer();
    if (OnSessionStopped) OnSessionStopped();
  };
}

// Timers and handlers capture this object, so they are removed before the threads object is
// destroyed and can no longer call back into it.
TLoopbackSession::~TLoopbackSession() {
  *Alive = false;
  DropPending();
  StopStatusTimer();
  Threads->OnDeviceReady = nullptr;
  Threads->OnModelDetected = nullptr;
  Threads->OnLoadFailed = nullptr;
  Threads->OnIOError = nullptr;
  Threads->OnSessionStopped = nullptr;
  Threads.reset();
}

double TLoopbackSession::DecodeIFCode(std::uint16_t code) {
  const int exponent = static_cast<std::int8_t>(code >> 8);
  const int mantissa = code & 0xFF;
  const double bandwidth = mantissa * std::pow(10.0, exponent);
  return std::isfinite(bandwidth) && bandwidth > 0 ? bandwidth : 1.0;
}

std::int64_t TLoopbackSession::BatchDurationNs(const TRequestBatch& batch) {
  double periodNs = 1e6;
  std::int64_t delayNs = 0;
  std::int64_t switchNs = 0;
  int port = -1;
  double total = 0;
  for (const TCmdRequest& request : batch) {
    const std::uint16_t code = request.Code();
    if (code == scPointSetup) {
      const TPointSetupRequest setup = TPointSetupRequest::Decode(request);
      periodNs = 1e9 / DecodeIFCode(setup.IFCode);
      delayNs = setup.DelayTicks * TickNs;
      switchNs = setup.PortSwitchTicks * TickNs;
      continue;
    }
    if (IsControlCode(code)) continue;
    const int source = DecodePointCode(code).SourcePort;
    if (port >= 0 && source != port) total += static_cast<double>(switchNs);
    port = source;
    total += periodNs + static_cast<double>(delayNs);
  }
  return static_cast<std::int64_t>(std::ceil(total));
}

void TLoopbackSession::Stop() {
  DropPending();
  StopStatusTimer();
  Threads->Stop();
}

void TLoopbackSession::QueueBatch(TSharedBatch batch) {
  if (!Active() || !batch) return;
  const std::int64_t now = Clock.NowNs();
  // An idle instrument starts now, a busy one after its current work: busy until 5 ms, a 3 ms
  // batch ends at 8 ms.
  BusyUntilNs = std::max(BusyUntilNs, now) + BatchDurationNs(*batch);
  // Rounds up to whole milliseconds so that the answer does not come early: 1,000,001 ns waits 2
  // ms.
  const std::int64_t waitMs = (BusyUntilNs - now + 999'999) / 1'000'000;
  TPending pending{std::move(batch), 0};
  pending.Timer = Loop.startTimer(waitMs, false, [this] { Answer(); });
  Pending.push_back(std::move(pending));
}

void TLoopbackSession::Answer() {
  if (Pending.empty()) return;
  // The batch leaves the queue before any transfer, so a callback that clears Pending cannot
  // release the requests still being read here.
  const TSharedBatch batch = std::move(Pending.front().Batch);
  Pending.pop_front();
  const TUsbHandle handle = Threads->DeviceHandle;
  const std::span<const TCmdRequest> requests(*batch);
  // Splits the batch at the transfer limit; ten records with a limit of four would go as 4, 4 and
  // 2. The cast needs the requests to lie back to back, CmdRecordSize bytes each.
  for (std::size_t first = 0; first < requests.size(); first += MaxBulkWriteRecords) {
    const std::size_t count = std::min(MaxBulkWriteRecords, requests.size() - first);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(requests.data() + first);
    if (!Fake.BulkWrite(handle, {bytes, count * CmdRecordSize}).Ok()) {
      Threads->IOError();
      return;
    }
  }
  std::vector<TCmdReply> replies;
  replies.reserve(batch->size());
  std::vector<std::uint8_t>& buffer = ReadBuffer;
  while (Fake.PendingReplies() > 0) {
    const TUsbTransfer read = Fake.BulkRead(handle, buffer);
    if (!read.Ok()) {
      Threads->IOError();
      return;
    }
    // A partial record at the end of a transfer is left out.
    for (std::size_t offset = 0; offset + CmdRecordSize <= read.Bytes; offset += CmdRecordSize) {
      TCmdReply reply;
      std::copy_n(buffer.begin() + static_cast<std::ptrdiff_t>(offset), CmdRecordSize, reply.Bytes.begin());
      replies.push_back(reply);
    }
  }
  // A callback may destroy this session, after which members cannot be read. The local weak
  // pointer is therefore tested first, and the resync count is compared with its value from before
  // the first block.
  const std::weak_ptr<bool> alive = Alive;
  const std::size_t resyncs = static_cast<std::size_t>(ResyncCount);
  for (std::size_t first = 0; first < replies.size(); first += ReplyBlockRecords) {
    const std::size_t count = std::min(ReplyBlockRecords, replies.size() - first);
    Waiting.insert(Waiting.end(), replies.begin() + static_cast<std::ptrdiff_t>(first),
                   replies.begin() + static_cast<std::ptrdiff_t>(first + count));
    if (OnReplies) OnReplies();
    // The scanner may end the session or abandon the batch while it takes the replies.
    if (alive.expired() || !Active() || static_cast<std::size_t>(ResyncCount) != resyncs) return;
  }
}

// Locked is a plain flag, not a mutex; its use is to tell Resync that the replies are being read.
bool TLoopbackSession::LockReplies() {
  if (!Active() || Waiting.empty()) return false;
  Locked = true;
  return true;
}

void TLoopbackSession::ReleaseReplies() {
  Waiting.clear();
  Locked = false;
}

void TLoopbackSession::Resync() {
  ++ResyncCount;
  DropPending();
  // The dropped batches no longer take up time, so the next one is timed from now.
  BusyUntilNs = Clock.NowNs();
  // Replies the scanner holds right now stay readable until it releases them.
  if (!Locked) Waiting.clear();
}

// A timer left running would answer whichever batch came to the front later, before its time.
void TLoopbackSession::DropPending() {
  for (const TPending& pending : Pending) Loop.stopTimer(pending.Timer);
  Pending.clear();
}

void TLoopbackSession::StartStatusTimer() {
  StopStatusTimer();
  // The status request goes through the same queue as the points, so it is answered in its turn.
  StatusTimer = Loop.startTimer(StatusIntervalMs, true, [this] { QueueBatch(MakeBatch(MakeControlRequest(scStatus))); });
}

void TLoopbackSession::StopStatusTimer() {
  if (StatusTimer != 0) Loop.stopTimer(StatusTimer);
  StatusTimer = 0;
}
