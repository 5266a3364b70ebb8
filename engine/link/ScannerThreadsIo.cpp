// The running half of the device session: its two threads, the request and reply queues,
// resynchronisation and vendor requests, and the events the threads post to it.

#include <thread>
#include <utility>

#include "engine/link/ScannerThreads.h"
#include "engine/link/UsbLink.h"

void TScannerThreads::ThreadsWndProc(int message, int /*wParam*/) {
  switch (message) {
    case WM_SCANNER_IOERROR:
      IOError();
      break;
    case WM_SCANNER_REPLIES:
      if (OnReplies) OnReplies(this);
      break;
    default:
      break;
  }
}

bool TScannerThreads::StartThreads() {
  // Threads of an earlier run must have been stopped: replacing one would wait for it.
  if (!UsbTransport || Reader || Writer) return false;
  const TSessionSender sender = Receiver.Connect();
  Reader = std::make_unique<TInThread>(*UsbTransport, DeviceName, sender);
  Writer = std::make_unique<TOutThread>(*UsbTransport, DeviceName, sender);
  Writer->OnTaken = WriterTook;
  if (!Reader->Start() || !Writer->Start()) {
    StopThreads();
    return false;
  }
  // Only threads that sleep in the kernel between transfers go real-time; a system that
  // refuses real-time scheduling leaves the normal priority, and that is no fault.
  if (UsbTransport->TransfersBlockInKernel()) {
    Writer->RaisePriority();
    Reader->RaisePriority();
  }
  return true;
}

void TScannerThreads::StopThreads() {
  // Events the threads posted before they ended must find nothing to act on.
  Receiver.Disconnect();
  if (Writer) {
    Writer->Stop();
    Writer.reset();
  }
  if (!Reader) return;
  if (Reader.get() == LockedReader) {
    // The scanner holds the reader's lock further up this very call, and the reader may be
    // waiting for it: it ends once the scanner releases the replies.
    Reader->RequestStop();
    RetiredReader = std::move(Reader);
  } else {
    Reader->Stop();
    Reader.reset();
  }
}

void TScannerThreads::Stop() {
  // A stop from inside OnSessionStopped (a vendor request it sends being rejected, say)
  // would fire it again and again.
  if (!Active || Stopping) return;
  struct TStopping {
    bool& Flag;
    explicit TStopping(bool& flag) : Flag(flag) { Flag = true; }
    ~TStopping() { Flag = false; }
  } stopping(Stopping);
  if (OnSessionStopped) OnSessionStopped(this);
  StopThreads();
  Active = 0;
  CloseDevice();
}

void TScannerThreads::IOError() {
  // The stop under way ends the session anyway, and reports nothing further.
  if (Stopping) return;
  Stop();
  if (OnIOError) OnIOError(this);
  // A cable pulled and plugged back within the retry's 100 ms arrives while the session
  // still runs, and that arrival would be lost: the instrument would stay silent until the
  // next change of the device tree. Probe once now instead.
  if (std::exchange(TreeChangedWhileActive, false) && !Active) Probe();
}

void TScannerThreads::QueueBatch(TSharedBatch batch) {
  if (!Active || !Writer || !batch) return;
  Writer->QueueBatch(std::move(batch));
  Writer->Wake();
  std::this_thread::yield();
}

bool TScannerThreads::LockReplies() {
  if (!Active || !Reader) return false;
  // The replies of a stopped session's reader are still held further up: nothing of a new
  // run mixes with them.
  if (LockedReader && LockedReader != Reader.get()) return false;
  Reader->Lock().lock();
  if (Reader->Replies().Empty()) {
    Reader->Lock().unlock();
    return false;
  }
  LockedReader = Reader.get();
  ++ReplyLocks;
  return true;
}

const std::vector<TCmdReply>& TScannerThreads::GetReplies() const {
  static const std::vector<TCmdReply> none;
  return LockedReader ? LockedReader->Replies().Replies() : none;
}

void TScannerThreads::ReleaseReplies() {
  if (!LockedReader) return;
  LockedReader->Replies().Clear();
  LockedReader->Lock().unlock();
  if (--ReplyLocks == 0) {
    LockedReader = nullptr;
    if (RetiredReader) {
      RetiredReader->Stop();
      RetiredReader.reset();
    }
  }
  std::this_thread::yield();
}

void TScannerThreads::Resync() {
  if (!Active || !Reader || !Writer) return;
  // The reader's lock is taken and left before the writer's.
  const std::uint16_t counter = Reader->BeginResync();
  const TVendorRequest resync = ResyncRequest(counter);
  if (!VendorOut(resync.Request, resync.Value, 0, nullptr, resync.Index)) return;
  {
    std::lock_guard lock(Writer->Lock());
    // The abandoned chunk ends as cancelled, which the writer neither retries nor reports.
    // What the writer had not finished sending counts as unsent, as the queued batches do:
    // an init, a reference source or an RF output in it goes again after the marker, since
    // nobody can tell whether the instrument got it, and a second one sets what the first
    // did.
    const TKeptRequests kept = KeepControlRequests(Writer->Abandon());
    for (TSharedBatch& batch : ResyncBatches(counter, kept)) Writer->QueueBatch(std::move(batch));
  }
  Writer->Wake();
  std::this_thread::yield();
}

bool TScannerThreads::VendorOut(std::uint8_t request, std::uint16_t value, std::size_t length, void* data,
                                std::uint16_t index) {
  return Vendor(request, value, nullptr, length, data, TUsbDirection::Out, index);
}

bool TScannerThreads::VendorIn(std::uint8_t request, std::uint16_t value, int* bytes, std::size_t length, void* data,
                               std::uint16_t index) {
  return Vendor(request, value, bytes, length, data, TUsbDirection::In, index);
}

bool TScannerThreads::Vendor(std::uint8_t request, std::uint16_t value, int* bytes, std::size_t length, void* data,
                             TUsbDirection direction, std::uint16_t index) {
  if (bytes) *bytes = 0;
  if (!Active) return false;
  if (UsbVendorRequest(DeviceHandle, request, value, bytes, length, data, direction, index)) return true;
  IOError();
  return false;
}

TVendorResult TScannerThreads::VendorRequest(const TVendorRequest& request, std::span<std::uint8_t> data) {
  TVendorResult result;
  const bool in = request.Direction == TVendorDirection::In;
  result.Accepted = Vendor(request.Request, request.Value, &result.Transferred, data.size(),
                           data.empty() ? nullptr : data.data(), in ? TUsbDirection::In : TUsbDirection::Out,
                           request.Index);
  return result;
}

void TScannerThreads::SetReplyHandler(TNotify handler) { OnReplies = std::move(handler); }
