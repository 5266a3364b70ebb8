#pragma once
// The device session between the scanner and the instrument: it claims one of eight device
// numbers for this program instance, recognises the model row of the attached instrument,
// boots it (controller firmware, DSP program), then runs the reader and the writer that
// move replies and requests, and resynchronises the stream when the scanner abandons a
// sweep in flight.
//
// Everything here runs on the GUI thread; the two worker threads reach it only through
// the events they post to its receiver. After a firmware download the controller leaves
// the bus and returns with its warm ids; the session ignores the first notice of that and
// probes again at the second.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/link/IoThreads.h"
#include "engine/link/RequestBatch.h"
#include "engine/link/SessionEvents.h"
#include "engine/link/VendorPort.h"
#include "platform/UsbTransport.h"
#include "platform/base/DeviceLock.h"

class TScannerThreads : public IVendorPort {
 public:
  using TNotify = std::function<void(TScannerThreads* sender)>;

  // Subscribes to the installed transport's device-tree notices and takes its receiver on
  // the application's event loop (without one: the command error 300 "Error --
  // AllocateHWnd(ThreadsWndProc);"). The device-number claims live in `lockFolder`.
  explicit TScannerThreads(const std::string& lockFolder = DeviceLockFolder());
  // Stops the session, closes the device and gives up the subscription (when that
  // transport is still the installed one and no later session has subscribed since).
  ~TScannerThreads() override;
  TScannerThreads(const TScannerThreads&) = delete;
  TScannerThreads& operator=(const TScannerThreads&) = delete;

  static constexpr int DeviceNumbers = 8;
  // The claim of device number n is named this followed by n.
  static constexpr const char* ClaimName = "KvezoRunningMutex-";
  // The operator notices of the boot: a failed load (closed when an instrument boots), and
  // why no device number could be claimed.
  static constexpr const char* LoadFailureTopic = "instrument load";
  static constexpr const char* ClaimProblemTopic = "instrument claim";

  std::string DeviceName;  // "Ezusb-" and the claimed number
  TDeviceLock Claim;       // the claimed device number
  TUsbHandle DeviceHandle = NoUsbHandle;
  // 0 normal; 1 the firmware was just downloaded and the controller is re-enumerating, so
  // the next device-tree change is ignored; 2 that change has been seen.
  int ProbeState = 0;
  // Inside Probe.
  bool Probing = false;
  unsigned char Active = 0;  // the session is up: threads running

  // Replies are waiting (see LockReplies).
  TNotify OnReplies;
  // Fired after an I/O error has stopped the session.
  TNotify OnIOError;
  // The session has become active.
  TNotify OnDeviceReady;
  // A model row matched before its firmware load.
  TNotify OnModelDetected;
  // A load after OnModelDetected ended without booting the instrument: refused, failed, or
  // broken off because the instrument left. Nothing loads any more until the next arrival.
  TNotify OnLoadFailed;
  // The session is stopping; fired while it is still active.
  TNotify OnSessionStopped;

  // When set, the probe calls this instead of StartThreads: a bench that exercises only
  // the boot stands in for the threads with it.
  std::function<bool(TScannerThreads& session)> ThreadStarter;
  // When set, handed to each writer the session starts (TOutThread::OnTaken): a bench holds
  // the writer between taking a batch and writing it.
  std::function<void(const TRequestBatch& batch)> WriterTook;

  // The first free device number claimed and its device opened. False when no number is
  // free, or when the open at the first free number fails (then the claim is released and
  // no further number is tried). When every number is held by other instances, or the
  // folder of the claims cannot be used, the operator is told at once which it is (once
  // per problem, until a claim succeeds).
  bool OpenDevice();
  // Closes the device and releases the claim.
  void CloseDevice();
  // The claim problem last told to the operator; empty once a claim succeeds.
  std::string ClaimProblem;
  std::string RefusedNumbers;  // the last report of numbers refused for permission
  // Recognises and boots the instrument; on success the session is active. Nothing while
  // the session is active.
  void Probe();
  // The selected row's DSP program loaded again, as its kind allows (LoadDspProgram): a
  // row without a DSP program and the row that boots from a stream keep theirs. False when
  // not active or the load failed; a load that failed because the device left stops the
  // session as an I/O error.
  bool ReloadDspProgram();

  // A device arrived or left: probes while the session is not active.
  void DeviceTreeChanged();

  // Starts the reader and the writer on the claimed device; false (and nothing left
  // running) when either cannot be started.
  bool StartThreads();
  // Ends both threads, even when they are blocked in the driver. Events they posted before
  // do nothing.
  void StopThreads();
  // While active: OnSessionStopped, the threads stopped, inactive, device closed and claim
  // released.
  void Stop();
  // Stop, then OnIOError.
  void IOError();

  // While active: the batch joins the back of the writer's queue and the writer is woken.
  // The batch is shared and never changed once queued.
  void QueueBatch(TSharedBatch batch);
  // While active and replies wait: true, with the reader's lock held until ReleaseReplies.
  // The reader meanwhile waits before it adds anything.
  bool LockReplies();
  // The waiting replies; valid between LockReplies returning true and ReleaseReplies.
  const std::vector<TCmdReply>& GetReplies() const;
  // The replies taken: the queue emptied and the reader's lock left.
  void ReleaseReplies();
  // Abandons whatever was queued or is being written: replies are dropped until the
  // instrument echoes a fresh marker; behind the marker go only the last init,
  // reference-source and RF-output requests of the abandoned batches, the one being written
  // included. A rejected resynchronisation request stops the session as an I/O error.
  void Resync();

  // Vendor requests on the session's device handle, only while active; false when not
  // active or rejected, and a rejection (a time-out included) stops the session as an I/O
  // error. `bytes` (may be null) receives the bytes of the data stage.
  bool VendorOut(std::uint8_t request, std::uint16_t value, std::size_t length, void* data, std::uint16_t index);
  bool VendorIn(std::uint8_t request, std::uint16_t value, int* bytes, std::size_t length, void* data,
                std::uint16_t index);

  void SetReplyHandler(TNotify handler);

  // IVendorPort, so the EEPROM operations run over the session.
  bool SessionActive() const override { return Active != 0; }
  TVendorResult VendorRequest(const TVendorRequest& request, std::span<std::uint8_t> data) override;

 private:
  // What the worker threads posted.
  void ThreadsWndProc(int message, int wParam);
  bool Vendor(std::uint8_t request, std::uint16_t value, int* bytes, std::size_t length, void* data,
              TUsbDirection direction, std::uint16_t index);
  // Tells the failure of a load, with what went wrong when the loader knows it: the
  // operator's notice (replacing the one of an earlier failure) and one line on standard
  // error; then OnLoadFailed.
  void ReportLoadFailure(const std::string& text, const std::string& problem);
  // When the failed load of `what` failed because the device left: the device closed, the
  // disconnect told, true.
  bool LeftDuringLoad(const char* what);
  // Tells the operator why no device number could be claimed, unless just told so.
  void ReportClaimProblem(const std::string& text);
  void ReportRefusedNumbers(const std::string& text);

  IUsbTransport* SubscribedTo = nullptr;
  TSessionReceiver Receiver;
  std::unique_ptr<TInThread> Reader;
  std::unique_ptr<TOutThread> Writer;
  // The reader whose lock the scanner holds (LockReplies, nestable), and how often.
  TInThread* LockedReader = nullptr;
  int ReplyLocks = 0;
  // A reader stopped while the scanner held its lock: it may be waiting for that lock, so
  // it is waited for only once the scanner has released the replies.
  std::unique_ptr<TInThread> RetiredReader;
  bool Stopping = false;
  // A change of the device tree came while the session was active (and was not probed).
  bool TreeChangedWhileActive = false;
};
