#pragma once
// The two worker threads of a device session. The writer sends queued request batches to
// the bulk OUT pipe; the reader reads reply blocks from the bulk IN pipe into its queue and
// tells the session that replies wait. They do nothing but move bytes, retry a failed
// transfer once and report what failed; everything else happens on the GUI thread.
//
// Each thread opens its own handle of the device and has its own re-entrant lock; neither
// ever takes the other's. Whoever takes both takes the reader's first.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/link/AutoResetEvent.h"
#include "engine/link/ReplyQueue.h"
#include "engine/link/RequestBatch.h"
#include "engine/link/SessionEvents.h"
#include "platform/UsbTransport.h"

class TCustomThread {
 public:
  TCustomThread(IUsbTransport& transport, std::string deviceName, TSessionSender sender);
  // The owner stops the thread first; a thread still running is waited for.
  virtual ~TCustomThread();
  TCustomThread(const TCustomThread&) = delete;
  TCustomThread& operator=(const TCustomThread&) = delete;

  // The pause before the one retry of a failed transfer.
  static constexpr int RetryPauseMs = 100;
  // How often a stop looks whether the thread has ended.
  static constexpr int StopPollMs = 10;

  // Starts the thread; false when the system gives none.
  bool Start();
  // Asks the loop to end at its next look; a transfer in flight goes on until it ends, a
  // retry's pause ends at once.
  void Terminate();
  bool Terminated() const { return TerminateRequested.load(); }
  // The thread has left its loop and closed its handle.
  bool Finished() const { return IsFinished.load(); }
  // Returns once the thread has ended.
  void WaitFor();
  // Ends the thread and waits for it: termination asked, the thread woken, then its pipe
  // aborted again and again until the thread has left its loop (an abort reaches only a
  // transfer already in flight, so one may miss a transfer that starts right after it).
  // The aborts go through the thread's own handle, which stays open until it has ended.
  void Stop();
  // Asks the loop to end and aborts the transfer in flight, without waiting.
  void RequestStop();
  // Real-time scheduling, so a busy desktop cannot starve the transfers; false (and the
  // normal priority kept) when the system refuses.
  bool RaisePriority();

  std::recursive_mutex& Lock() { return ThreadLock; }
  // The thread's own handle of the device; NoUsbHandle while it has none open.
  TUsbHandle Handle() const { return DeviceHandle.load(); }

 protected:
  // Runs on the thread, after the derived object is complete.
  virtual void Execute() = 0;
  // Wakes the thread from a wait of its own that no transfer abort ends.
  virtual void WakeUp() {}
  // The pipe the thread's transfers use.
  virtual int Pipe() const = 0;
  // Opens the thread's own handle; a failure is reported as this thread's I/O error.
  bool OpenOwnHandle(int ioErrorCode);
  void CloseOwnHandle();
  void PostIOError(int ioErrorCode) const;
  // Aborts the transfer in flight on the thread's pipe, if any.
  void AbortTransfer();
  // Waits the pause before the one retry of a failed transfer, or until a stop.
  void RetryPause();

  IUsbTransport& Transport;
  const std::string DeviceName;
  const TSessionSender Sender;
  std::recursive_mutex ThreadLock;

 private:
  std::thread Thread;
  std::atomic<TUsbHandle> DeviceHandle{NoUsbHandle};
  std::atomic<bool> TerminateRequested{false};
  // The pause before a retry waits here, so that a stop does not wait it out.
  std::mutex PauseMutex;
  std::condition_variable PauseWake;
  std::atomic<bool> IsFinished{false};
};

class TInThread final : public TCustomThread {
 public:
  using TCustomThread::TCustomThread;
  ~TInThread() override;

  // The queue, guarded by Lock().
  TReplyQueue& Replies() { return Queue; }
  // Under the lock: the next counter, the queue emptied, replies dropped until the
  // instrument echoes the marker with that counter.
  std::uint16_t BeginResync();

 protected:
  void Execute() override;
  int Pipe() const override { return UsbInPipe; }

 private:
  // Appends what a read brought and says whether replies wait.
  bool Store(std::span<const std::uint8_t> bytes);
  TReplyQueue Queue;
  // A replies notice waits in the loop: the reader posts one per read only while none
  // does, so a fast instrument never floods the GUI thread with notices.
  const std::shared_ptr<std::atomic<bool>> NoticePending = std::make_shared<std::atomic<bool>>(false);
};

class TOutThread final : public TCustomThread {
 public:
  using TCustomThread::TCustomThread;
  ~TOutThread() override;

  // Under the lock: the batch joins the back of the queue. Wake() sends the writer to it.
  void QueueBatch(TSharedBatch batch);
  void Wake() { WakeEvent.Set(); }
  void WakeUp() override { Wake(); }
  // Ends the write of the current batch: nothing after the chunk in flight goes out, and
  // that chunk is aborted. Neither a retry nor an I/O error follows.
  void CancelWrite();
  // Under the lock: the current write cancelled, and every request the instrument may not
  // have received taken off the writer, in the order they would have gone out: what the
  // batch being written holds beyond its completed chunks (from the moment the batch was
  // taken until its write has ended: a cancelled transfer may have delivered any part of
  // its chunk, or none), then the queued batches.
  std::deque<TSharedBatch> Abandon();

  // Bytes of the batch being written that are still to go; 0 (or below) ends its writing.
  std::atomic<std::int64_t> Remaining{0};

  // When set (before Start), called on the writer's thread with every batch it has taken,
  // before the batch's first chunk goes out: a bench holds the writer there.
  std::function<void(const TRequestBatch& batch)> OnTaken;

 protected:
  void Execute() override;
  int Pipe() const override { return UsbOutPipe; }

 private:
  // The next batch with requests in it, or null; it becomes the current batch, and
  // Remaining its size.
  TSharedBatch TakeNext();
  // The current batch's write has ended (completed, failed or cancelled).
  void WriteEnded();
  void WriteBatch(const TRequestBatch& batch);
  // Stops the chunk loop: the session stops or the batch was cancelled.
  bool Abandoned() const { return Terminated() || Remaining.load() <= 0; }

  std::deque<TSharedBatch> Batches;
  // The batch taken for writing, until its write has ended; guarded by the lock, so that
  // a batch is always either queued, being written or done, never out of sight.
  TSharedBatch Current;
  // Bytes of the current batch in chunks whose transfers completed.
  std::atomic<std::size_t> CurrentSent{0};
  TAutoResetEvent WakeEvent;
};
