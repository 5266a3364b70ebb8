#include "platform/DemoTransport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "core/Types.h"

namespace {

// What the demo needs of the instrument's protocol: the record size, the vendor requests
// it answers and the control codes whose replies carry more than the code.
constexpr std::size_t RecordBytes = 32;
constexpr std::uint8_t EepromReadRequest = 3;
constexpr std::uint8_t ResyncRequest = 6;
constexpr std::uint16_t FirstControlCode = 0xFF00;
constexpr std::uint16_t ResyncMarkerCode = 0xFFFB;
constexpr std::uint16_t StatusCode = 0xFFF4;

// The serial number the demo instrument reports for an 8-byte EEPROM read.
constexpr char SerialNumber[] = "00000007";
// The status reply's temperature: 45.0 degrees in quarter-degree steps, byte 2 the upper
// eight bits, the top of byte 3 the lower two.
constexpr std::uint8_t StatusByte2 = 45;
constexpr std::uint8_t StatusByte3 = 0;

// The time a point takes beyond its settling delay: a fixed part and the IF filter's
// settling, which shrinks as the bandwidth grows.
constexpr double PointOverhead = 0.0001;
constexpr double FilterSettlingHz = 1.18;
// The noise's full width per hertz of IF bandwidth.
constexpr double NoisePerHz = 5e-8;

std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

void Put16(std::uint8_t* p, std::uint16_t value) {
  p[0] = static_cast<std::uint8_t>(value);
  p[1] = static_cast<std::uint8_t>(value >> 8);
}

void PutFloat(std::uint8_t* p, double value) {
  const float single = static_cast<float>(value);
  std::uint32_t bits = 0;
  std::memcpy(&bits, &single, sizeof bits);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

bool ValidPipe(int pipe) { return pipe == UsbOutPipe || pipe == UsbInPipe; }

}  // namespace

TDemoTransport::TDemoTransport(IEventLoop& loop, IClock& clock, TDemoSetup setup)
    : Loop(loop), Clock(clock), Setup(std::move(setup)), Noise(Setup.NoiseSeed) {}

TDemoTransport::~TDemoTransport() { Notice->Handler = nullptr; }

bool TDemoTransport::OpenDevice(const std::string&, TUsbHandle& handle) {
  std::lock_guard lock(Mutex);
  handle = ++LastHandle;
  Handles.insert(handle);
  if (!Started) {
    Started = true;
    // The instrument arrives a second after the open: loading the table is the program's
    // own work and goes on meanwhile, under the lock, so no transfer meets a half table.
    StartArrival();
    DemoTable = TDemoTable::Load(Setup.TableResource, Setup.MinFrequency, Setup.MaxFrequency);
  }
  return true;
}

void TDemoTransport::CloseDevice(TUsbHandle handle) {
  std::lock_guard lock(Mutex);
  if (Handles.erase(handle) != 0) Changed.notify_all();
}

bool TDemoTransport::CheckDriver(TUsbHandle handle) {
  std::lock_guard lock(Mutex);
  return OpenLocked(handle);
}

bool TDemoTransport::ReadDeviceIds(TUsbHandle handle, TUsbDeviceIds& ids) {
  std::lock_guard lock(Mutex);
  if (!OpenLocked(handle)) return false;
  ids = FirmwareLoaded ? Setup.WarmIds : Setup.ColdIds;
  return true;
}

void TDemoTransport::MarkFirmwareLoaded() {
  {
    std::lock_guard lock(Mutex);
    FirmwareLoaded = true;
  }
  // A probe that loads the firmware waits for the controller to come back; without a
  // second arrival every session opened after the first would wait for ever.
  StartArrival();
}

void TDemoTransport::StartArrival() {
  if (Notice->ArrivalDue.exchange(true)) return;
  // The instrument arrives like a plugged-in one: two device-tree notices, the first for
  // the controller leaving the bus after its firmware load, the second for its return.
  TPoster poster = Loop.poster();
  Loop.startTimer(ArrivalDelayMs, false, [poster, notice = Notice] {
    poster.post([notice] { notice->Fire(); });
    poster.post([notice] {
      notice->ArrivalDue = false;
      notice->Fire();
    });
  });
}

void TDemoTransport::SetDeviceTreeChanged(std::function<void()> handler) { Notice->Handler = std::move(handler); }

bool TDemoTransport::AnchorDownload(TUsbHandle handle, std::uint16_t, std::span<const std::uint8_t>) {
  std::lock_guard lock(Mutex);
  return OpenLocked(handle);
}

bool TDemoTransport::VendorRequest(TUsbHandle handle, TUsbDirection direction, std::uint8_t request,
                                   std::uint16_t value, std::uint16_t, std::span<std::uint8_t> data,
                                   int& transferred) {
  transferred = 0;
  std::lock_guard lock(Mutex);
  if (!OpenLocked(handle)) return false;
  if (request == ResyncRequest && direction == TUsbDirection::Out) {
    ResyncCounter = value;
    ResyncPending = true;
  } else if (request == EepromReadRequest && direction == TUsbDirection::In &&
             data.size() == sizeof SerialNumber - 1) {
    std::memcpy(data.data(), SerialNumber, data.size());
    transferred = static_cast<int>(data.size());
  }
  return true;
}

bool TDemoTransport::AbortPipe(TUsbHandle handle, int pipe) {
  std::lock_guard lock(Mutex);
  if (!OpenLocked(handle) || !ValidPipe(pipe)) return false;
  // Only a transfer in progress is cancelled; an abort is not kept for the next one.
  if (InFlight[pipe] > 0) ++AbortGeneration[pipe];
  Changed.notify_all();
  return true;
}

template <class Ready>
bool TDemoTransport::WaitLocked(std::unique_lock<std::mutex>& lock, int pipe, int abortAtStart, Ready ready) {
  for (;;) {
    if (AbortGeneration[pipe] != abortAtStart || Loop.shuttingDown()) return false;
    if (ready()) return true;
    // The program's shutdown is not announced to waiters, so look now and then.
    Changed.wait_for(lock, std::chrono::milliseconds(ShutdownPollMs));
  }
}

TUsbTransfer TDemoTransport::BulkWrite(TUsbHandle handle, std::span<const std::uint8_t> data) {
  std::lock_guard writing(WriteMutex);
  std::unique_lock lock(Mutex);
  if (!OpenLocked(handle)) return {};
  ++InFlight[UsbOutPipe];
  const int abortAtStart = AbortGeneration[UsbOutPipe];
  TUsbTransfer result{TUsbStatus::Ok, data.size()};
  for (std::size_t offset = 0; offset + RecordBytes <= data.size(); offset += RecordBytes) {
    if (!WaitLocked(lock, UsbOutPipe, abortAtStart, [&] { return !SlotFull || !OpenLocked(handle); })) {
      result = {TUsbStatus::Cancelled, offset};
      break;
    }
    if (!OpenLocked(handle)) {
      result = {TUsbStatus::Failed, offset};
      break;
    }
    const std::uint16_t code = Get16(&data[offset]);
    const std::uint16_t word2 = Get16(&data[offset + 2]);
    if (ResyncPending && code == ResyncMarkerCode && word2 == ResyncCounter) ResyncPending = false;
    const bool pending = ResyncPending;
    lock.unlock();
    // The look-up and the sleep run unlocked: an abort or a vendor request must not wait
    // for them. The slot stays empty meanwhile, so the reader still waits for this request.
    TEmulationPoint point;
    if (Setup.GetEmulationPoint && Setup.GetEmulationPoint(code, point)) {
      LastPoint = point;
      PacePoint(point, pending);
    }
    lock.lock();
    Slot = {code, word2, LastPoint};
    SlotFull = true;
    Changed.notify_all();
  }
  --InFlight[UsbOutPipe];
  return result;
}

void TDemoTransport::PacePoint(const TEmulationPoint& point, bool resyncPending) {
  // A bandwidth that is not positive, or settings that are not finite numbers, make the
  // time infinite or meaningless; such a point takes no time rather than stalling the
  // writer.
  const bool usable = std::isfinite(point.Delay) && std::isfinite(point.IFBW) && point.IFBW > 0;
  const double time = point.Delay + PointOverhead + FilterSettlingHz / point.IFBW;
  if (usable && time > 0) Accumulated += time;
  // Requests sent before a resynchronisation are thrown away unmeasured.
  if (resyncPending) Accumulated = 0;
  if (Accumulated > SleepThreshold) {
    Clock.SleepMs(SaturatingCast<std::int64_t>(Accumulated * 1000.0));
    Accumulated = 0;
  }
}

TUsbTransfer TDemoTransport::BulkRead(TUsbHandle handle, std::span<std::uint8_t> buffer) {
  std::lock_guard reading(ReadMutex);
  std::unique_lock lock(Mutex);
  if (!OpenLocked(handle) || buffer.size() < RecordBytes) return {};
  ++InFlight[UsbInPipe];
  const int abortAtStart = AbortGeneration[UsbInPipe];
  const bool ready = WaitLocked(lock, UsbInPipe, abortAtStart, [&] { return SlotFull || !OpenLocked(handle); });
  --InFlight[UsbInPipe];
  if (!ready) return {TUsbStatus::Cancelled, 0};
  if (!OpenLocked(handle)) return {};
  const TRecord reply = MakeReplyLocked(Slot);
  std::copy(reply.begin(), reply.end(), buffer.begin());
  SlotFull = false;
  Changed.notify_all();
  return {TUsbStatus::Ok, RecordBytes};
}

TDemoTransport::TRecord TDemoTransport::MakeReplyLocked(const TSlot& slot) {
  TRecord reply{};
  Put16(&reply[0], slot.Code);
  if (slot.Code == ResyncMarkerCode) {
    // The marker's own counter, as the instrument echoes it: answering an older marker with
    // the newest counter would end the resynchronisation before the stale replies are gone.
    Put16(&reply[2], slot.Word2);
  } else if (slot.Code == StatusCode) {
    reply[2] = StatusByte2;
    reply[3] = StatusByte3;
  } else if (slot.Code < FirstControlCode && !DemoTable.Empty()) {
    const TEmulationPoint& point = slot.Point;
    std::array<double, 4> values = DemoTable.ValuesAt(point.Frequency, (point.PortBits & 3) != 0 ? 1 : 0);
    const double amplitude = std::isfinite(point.IFBW) && point.IFBW > 0 ? NoisePerHz * point.IFBW : 0.0;
    for (double& value : values) value += (0.5 - NextUniform()) * amplitude;
    for (std::size_t k = 0; k < values.size(); ++k) PutFloat(&reply[2 + 4 * k], values[k]);
    PutFloat(&reply[18], 1.0);  // the reference receiver
    PutFloat(&reply[22], 0.0);
  }
  return reply;
}

double TDemoTransport::NextUniform() { return static_cast<double>(Noise() >> 11) * 0x1.0p-53; }
