#include "engine/link/IoThreads.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>
#include <vector>


TCustomThread::TCustomThread(IUsbTransport& transport, std::string deviceName, TSessionSender sender)
    : Transport(transport), DeviceName(std::move(deviceName)), Sender(std::move(sender)) {}

TCustomThread::~TCustomThread() { WaitFor(); }

bool TCustomThread::Start() {
  try {
    Thread = std::thread([this] {
      // Named, so that a profile or the system's thread list tells the two apart.
      pthread_setname_np(pthread_self(), Pipe() == UsbInPipe ? "usb-reader" : "usb-writer");
      Execute();
      IsFinished = true;
    });
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

void TCustomThread::Terminate() {
  TerminateRequested = true;
  // Taken so the pausing thread is either before its look at the flag or already waiting.
  { std::lock_guard lock(PauseMutex); }
  PauseWake.notify_all();
}

// The pause before the one retry of a failed transfer: 100 ms, or until a stop asks the
// thread to end, so that the GUI thread stopping a session after a lost cable does not wait
// the pause out.
void TCustomThread::RetryPause() {
  std::unique_lock lock(PauseMutex);
  PauseWake.wait_for(lock, std::chrono::milliseconds(RetryPauseMs), [this] { return Terminated(); });
}

void TCustomThread::WaitFor() {
  if (Thread.joinable()) Thread.join();
}

void TCustomThread::Stop() {
  if (!Thread.joinable()) return;
  std::this_thread::yield();
  if (!Finished()) {
    Terminate();
    std::this_thread::yield();
    WakeUp();
    std::this_thread::sleep_for(std::chrono::milliseconds(StopPollMs));
    while (!Finished()) {
      AbortTransfer();
      std::this_thread::sleep_for(std::chrono::milliseconds(StopPollMs));
    }
  }
  WaitFor();
}

void TCustomThread::RequestStop() {
  Terminate();
  WakeUp();
  AbortTransfer();
}

void TCustomThread::AbortTransfer() {
  const TUsbHandle handle = Handle();
  if (handle != NoUsbHandle) Transport.AbortPipe(handle, Pipe());
}

bool TCustomThread::RaisePriority() {
  if (!Thread.joinable()) return false;
  // The lowest real-time level already puts the transfers ahead of every ordinary thread
  // without competing with the system's own real-time work.
  sched_param param{};
  param.sched_priority = sched_get_priority_min(SCHED_FIFO);
  return pthread_setschedparam(Thread.native_handle(), SCHED_FIFO, &param) == 0;
}

bool TCustomThread::OpenOwnHandle(int ioErrorCode) {
  if (Terminated()) return false;
  TUsbHandle handle = NoUsbHandle;
  if (Transport.OpenDevice(DeviceName, handle)) {
    DeviceHandle = handle;
    return true;
  }
  // Without its handle the thread can move nothing; a session that stayed up would wait
  // for ever, so this counts as the thread's I/O error.
  if (!Terminated()) PostIOError(ioErrorCode);
  return false;
}

void TCustomThread::CloseOwnHandle() {
  const TUsbHandle handle = DeviceHandle.exchange(NoUsbHandle);
  if (handle != NoUsbHandle) Transport.CloseDevice(handle);
}

void TCustomThread::PostIOError(int ioErrorCode) const { Sender.Post(WM_SCANNER_IOERROR, ioErrorCode); }

// Reader.

TInThread::~TInThread() { WaitFor(); }

std::uint16_t TInThread::BeginResync() {
  std::lock_guard lock(ThreadLock);
  return Queue.BeginResync();
}

bool TInThread::Store(std::span<const std::uint8_t> bytes) {
  std::lock_guard lock(ThreadLock);
  Queue.Append(bytes);
  return !Queue.Empty();
}

void TInThread::Execute() {
  if (!OpenOwnHandle(IOErrorOfReader)) return;
  std::vector<std::uint8_t> buffer(ReplyBlockBytes);
  const TUsbHandle handle = Handle();
  // What a transfer moved counts even when it then failed: those replies are whole packets
  // the instrument sent once and will not send again.
  auto moved = [&buffer](const TUsbTransfer& read) {
    return std::span<const std::uint8_t>(buffer.data(), std::min(read.Bytes, buffer.size()));
  };
  while (!Terminated()) {
    TUsbTransfer read = Transport.BulkRead(handle, buffer);
    // A read cancelled by the stop ends here and is no I/O error.
    if (Terminated()) break;
    if (!read.Ok()) {
      Store(moved(read));
      RetryPause();
      if (Terminated()) break;
      read = Transport.BulkRead(handle, buffer);
      if (Terminated()) break;
      if (!read.Ok()) {
        PostIOError(IOErrorOfReader);
        break;
      }
    }
    const bool waiting = Store(moved(read));
    if (waiting && !Terminated()) Sender.PostOnce(WM_SCANNER_REPLIES, 1, NoticePending);
  }
  CloseOwnHandle();
}

// Writer.

TOutThread::~TOutThread() { WaitFor(); }

void TOutThread::QueueBatch(TSharedBatch batch) {
  std::lock_guard lock(ThreadLock);
  Batches.push_back(std::move(batch));
}

void TOutThread::CancelWrite() {
  Remaining = 0;
  AbortTransfer();
}

std::deque<TSharedBatch> TOutThread::Abandon() {
  std::lock_guard lock(ThreadLock);
  CancelWrite();
  std::deque<TSharedBatch> unsent = std::exchange(Batches, {});
  const TSharedBatch current = std::exchange(Current, nullptr);
  // The writer may complete a chunk while this looks: what it has not counted yet is sent
  // once more, never less.
  const std::size_t sent = std::min(CurrentSent.load() / CmdRecordSize, current ? current->size() : 0);
  if (current && sent == 0) {
    unsent.push_front(current);
  } else if (current && sent < current->size()) {
    unsent.push_front(MakeBatch(TRequestBatch(current->begin() + static_cast<std::ptrdiff_t>(sent), current->end())));
  }
  return unsent;
}

TSharedBatch TOutThread::TakeNext() {
  std::lock_guard lock(ThreadLock);
  Remaining = 0;
  while (!Batches.empty()) {
    TSharedBatch batch = std::move(Batches.front());
    Batches.pop_front();
    if (batch && !batch->empty()) {
      Remaining = static_cast<std::int64_t>(batch->size() * CmdRecordSize);
      Current = batch;
      CurrentSent = 0;
      return batch;
    }
  }
  return nullptr;
}

void TOutThread::WriteEnded() {
  std::lock_guard lock(ThreadLock);
  Current = nullptr;
}

void TOutThread::WriteBatch(const TRequestBatch& batch) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(batch.data());
  const std::size_t total = batch.size() * CmdRecordSize;
  const TUsbHandle handle = Handle();
  std::size_t offset = 0;
  while (offset < total && !Terminated()) {
    const std::int64_t remaining = Remaining.load();
    if (remaining <= 0) return;
    const std::size_t chunk = std::min({static_cast<std::size_t>(remaining), MaxBulkWriteBytes, total - offset});
    TUsbTransfer write = Transport.BulkWrite(handle, {data + offset, chunk});
    // A cancelled chunk ends the batch: its rest is abandoned, and that is no I/O error.
    if (write.Status == TUsbStatus::Cancelled) return;
    if (write.Status == TUsbStatus::Failed) {
      if (Abandoned()) return;
      RetryPause();
      if (Abandoned()) return;
      // Only what did not go out is sent again, so no request reaches the instrument twice.
      const std::size_t sent = std::min(write.Bytes, chunk);
      write = Transport.BulkWrite(handle, {data + offset + sent, chunk - sent});
      if (write.Status == TUsbStatus::Cancelled || Abandoned()) return;
      if (write.Status == TUsbStatus::Failed) {
        PostIOError(IOErrorOfWriter);
        return;
      }
    }
    offset += chunk;
    CurrentSent = offset;
    // A cancel during the chunk has set 0, and the remainder goes below 0.
    Remaining -= static_cast<std::int64_t>(chunk);
  }
}

void TOutThread::Execute() {
  if (!OpenOwnHandle(IOErrorOfWriter)) return;
  while (!Terminated()) {
    const TSharedBatch batch = TakeNext();
    if (Terminated()) break;
    if (batch) {
      if (OnTaken) OnTaken(*batch);
      WriteBatch(*batch);
      WriteEnded();
    } else {
      WakeEvent.Wait();
    }
  }
  CloseOwnHandle();
}
