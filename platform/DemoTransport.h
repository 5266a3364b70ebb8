#pragma once
// The demo instrument: a USB transport with no device behind it. It presents the
// configured model's controller (cold ids until the firmware "load", warm ids after), makes
// the instrument arrive a second after it is first opened, answers the vendor requests
// the program sends, and answers every request record written to the bulk pipe with one
// reply record: points from the demonstration table with a little noise, at the pace a
// real sweep would take.
//
// Like the instrument, the demo leaves the bus and comes back after every firmware load,
// not only after the first open: a session opened again (a reopen after a calibration
// write, an erase, a restore) loads the firmware once more and waits for that return.
//
// Requests and replies pass through a single slot: the writer takes one request, the
// reader makes its reply, and only then is the next request taken. An abort releases a
// waiting write or read as cancelled and never makes or drops a reply, so every request
// taken gets exactly one reply, in order, whatever the aborts around a resynchronisation.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>

#include "platform/DemoSetup.h"
#include "platform/DemoTable.h"
#include "platform/UsbTransport.h"
#include "platform/base/Clock.h"
#include "platform/base/EventLoop.h"

class TDemoTransport final : public IUsbTransport {
 public:
  // How long after the first open, or after a firmware load, the instrument "arrives".
  static constexpr std::int64_t ArrivalDelayMs = 1000;
  // Point time gathers until it exceeds this, then the writer sleeps it off.
  static constexpr double SleepThreshold = 0.020;
  // How often a waiting transfer looks whether the program shuts down.
  static constexpr std::int64_t ShutdownPollMs = 50;

  // `loop` and `clock` must outlive the transport; the arrival timer keeps nothing of it.
  TDemoTransport(IEventLoop& loop, IClock& clock, TDemoSetup setup);
  // An arrival still due afterwards reaches nobody.
  ~TDemoTransport() override;
  TDemoTransport(const TDemoTransport&) = delete;
  TDemoTransport& operator=(const TDemoTransport&) = delete;

  // The first open loads the table and starts the arrival timer; every open succeeds.
  bool OpenDevice(const std::string& name, TUsbHandle& handle) override;
  void CloseDevice(TUsbHandle handle) override;
  bool CheckDriver(TUsbHandle handle) override;
  bool ReadDeviceIds(TUsbHandle handle, TUsbDeviceIds& ids) override;

  // Whole 32-byte records only; a trailing part of a record is accepted and ignored.
  TUsbTransfer BulkWrite(TUsbHandle handle, std::span<const std::uint8_t> data) override;
  // One reply per call, whatever the buffer's size; a buffer smaller than a record fails.
  TUsbTransfer BulkRead(TUsbHandle handle, std::span<std::uint8_t> buffer) override;
  bool AbortPipe(TUsbHandle handle, int pipe) override;

  bool VendorRequest(TUsbHandle handle, TUsbDirection direction, std::uint8_t request, std::uint16_t value,
                     std::uint16_t index, std::span<std::uint8_t> data, int& transferred) override;
  bool AnchorDownload(TUsbHandle handle, std::uint16_t address, std::span<const std::uint8_t> data) override;

  void SetDeviceTreeChanged(std::function<void()> handler) override;

  bool IsEmulation() const override { return true; }
  // Warm ids from now on, and the instrument arrives again unless an arrival is already
  // due (the first open's covers the first load).
  void MarkFirmwareLoaded() override;

  // The table as loaded by the first open (empty before it).
  const TDemoTable& Table() const { return DemoTable; }

 private:
  struct TNotice {
    std::function<void()> Handler;
    // An arrival is timed or its notices are posted and not yet all delivered.
    std::atomic<bool> ArrivalDue{false};
    void Fire() const {
      if (Handler) Handler();
    }
  };
  // The request in the slot and the point settings its reply is made from.
  struct TSlot {
    std::uint16_t Code = 0;
    std::uint16_t Word2 = 0;  // bytes 2-3 of the request
    TEmulationPoint Point;
  };
  using TRecord = std::array<std::uint8_t, 32>;

  // Two device-tree notices ArrivalDelayMs from now, unless an arrival is already due.
  void StartArrival();
  bool OpenLocked(TUsbHandle handle) const { return Handles.count(handle) != 0; }
  // Waits under `lock` until `ready` holds, the pipe is aborted or the program shuts
  // down; true when `ready` holds and nothing ended the wait.
  template <class Ready>
  bool WaitLocked(std::unique_lock<std::mutex>& lock, int pipe, int abortAtStart, Ready ready);
  // Adds a point's time and sleeps once enough has gathered (writer thread).
  void PacePoint(const TEmulationPoint& point, bool resyncPending);
  TRecord MakeReplyLocked(const TSlot& slot);
  double NextUniform();

  IEventLoop& Loop;
  IClock& Clock;
  const TDemoSetup Setup;
  const std::shared_ptr<TNotice> Notice = std::make_shared<TNotice>();

  // One write and one read at a time; each is taken before Mutex.
  std::mutex WriteMutex;
  std::mutex ReadMutex;

  std::mutex Mutex;
  std::condition_variable Changed;
  std::set<TUsbHandle> Handles;
  TUsbHandle LastHandle = NoUsbHandle;
  bool Started = false;
  bool FirmwareLoaded = false;
  bool ResyncPending = false;
  std::uint16_t ResyncCounter = 0;
  bool SlotFull = false;
  TSlot Slot;
  int InFlight[2] = {0, 0};
  int AbortGeneration[2] = {0, 0};
  TDemoTable DemoTable;  // loaded by the first open, before any transfer
  std::mt19937_64 Noise;

  // The writer's own: the last point settings found and the time not yet slept.
  TEmulationPoint LastPoint;
  double Accumulated = 0.0;
};
