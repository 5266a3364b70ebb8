/*
 * Simulates a USB instrument behind one mutex, so methods ending in Locked expect the caller to
 * hold it. An open records the current Generation; unplugging or re-enumerating steps that number,
 * which makes earlier handles stale and ends their waiting transfers. BulkWrite turns request
 * records into queued Replies and BulkRead waits for them and hands them out in order. Vendor
 * requests and anchor downloads pass the scripted losses and rejections before they touch the
 * memories. A cold device turns warm by one of two boot paths: releasing the held CPU after a
 * download, or closing the last handle after a DSP stream.
 */
#include "tests/support/FakeInstrument.h"

#include <algorithm>
#include <cstring>

#include "engine/link/Device.h"
#include "engine/link/LittleEndian.h"

// Builds the set-up from the row's own values, so a test follows the model table instead of
// repeating its ids. ModelIndex is set before CopyModelRow, and IsFX2 and DspKind are read only
// after it.
FakeInstrument::TSetup FakeInstrument::ForRow(int row, bool startsWarm) {
  TDevice device;
  device.ModelIndex = static_cast<std::uint8_t>(row);
  device.CopyModelRow();
  TSetup setup;
  setup.Cold = {device.GetColdVendorId(row), device.GetColdProductId(row), device.GetColdDeviceRelease(row)};
  setup.Warm = {device.GetWarmVendorId(row), device.GetWarmProductId(row), device.GetWarmDeviceRelease(row)};
  setup.CpuControlAddress = device.IsFX2 ? Fx2CpuControlAddress : EzUsbCpuControlAddress;
  setup.StreamBoot = device.DspKind == 2;
  setup.HexDsp = !device.IsFX2;
  setup.StartsWarm = startsWarm;
  setup.Guards = LoadEepromGuards();
  return setup;
}

FakeInstrument::FakeInstrument(IEventLoop& loop, TSetup setup)
    : Poster(loop.poster()), Setup(setup), IsWarm(setup.StartsWarm), SetupCold(setup.Cold), SetupWarm(setup.Warm) {
  // The image is still all 0xFF here, so no identity record is found and the given ids stand until
  // LoadEeprom and a later Plug.
  TakeIdsFromImageLocked();
}

void FakeInstrument::TakeIdsFromImageLocked() {
  // Starting again from the constructor's ids matters when an image that had a record is replaced
  // by one without: the ids of the earlier record must not linger.
  Setup.Cold = SetupCold;
  Setup.Warm = SetupWarm;
  const std::uint8_t* record = EepromImage.data() + IdentityAddress;
  if (record[0] != 0xC0) return;
  // The ids are stored low byte first: the bytes 34 12 give 0x1234. Vendor, product and release
  // follow the C0 marker at offsets 1, 3 and 5.
  const auto word = [&](int offset) { return static_cast<std::uint16_t>(record[offset] | (record[offset + 1] << 8)); };
  const TUsbDeviceIds cold{word(1), word(3), word(5)};
  Setup.Cold = cold;
  TDevice device;
  // The first row with these cold ids supplies the warm ones. When no row matches, the record's
  // cold ids are kept together with the set-up's warm ids.
  for (int row = 0; row < TDevice::GetModelRowCount(); ++row) {
    const TUsbDeviceIds rowCold{device.GetColdVendorId(row), device.GetColdProductId(row),
                                device.GetColdDeviceRelease(row)};
    if (rowCold == cold) {
      Setup.Warm = {device.GetWarmVendorId(row), device.GetWarmProductId(row), device.GetWarmDeviceRelease(row)};
      return;
    }
  }
}

void FakeInstrument::LoadEeprom(std::span<const std::uint8_t> bytes, std::uint32_t address) {
  std::lock_guard lock(Mutex);
  // Checked before the subtraction below, which is unsigned and would wrap to a huge count for an
  // address past the end.
  if (address >= EepromSize) return;
  const std::size_t count = std::min(bytes.size(), EepromSize - address);
  std::copy_n(bytes.begin(), count, EepromImage.begin() + address);
}

FakeInstrument::~FakeInstrument() {
  // Posted notices share ownership of the handler slot and may run after the fake is gone;
  // emptying the slot turns them into no-ops.
  std::lock_guard lock(Mutex);
  *Notice = nullptr;
}

// A handle is usable while the device is plugged and has not left since the open. The Generation
// test is what keeps an old handle invalid after Unplug and Plug, when Plugged is true again.
bool FakeInstrument::ValidLocked(TUsbHandle handle) const {
  const auto found = Opens.find(handle);
  return Plugged && found != Opens.end() && found->second.Generation == Generation;
}

// Stepping Changes together with the notification lets WaitUntil notice a new log entry even if it
// was not yet waiting when the call came.
void FakeInstrument::LogLocked(TFakeCall call) {
  Calls.push_back(std::move(call));
  ++Changes;
  Changed.notify_all();
}

void FakeInstrument::PostNoticeLocked() {
  // The task captures the shared slot, not this, and looks up the handler only when it runs, so a
  // handler replaced after the post is the one called. It runs from the event loop without the
  // fake's lock, which leaves the handler free to call the fake.
  Poster.post([notice = Notice] {
    const auto handler = *notice;
    if (handler) handler();
  });
}

// The controller leaves the bus and comes back running the downloaded firmware.
void FakeInstrument::ReenumerateLocked() {
  // Handles opened before this stay in Opens until they are closed, but ValidLocked now refuses
  // them. Plugged stays true, so a new open succeeds at once and finds the warm ids.
  ++Generation;
  ++Reenumerated;
  IsWarm = true;
  Downloaded = false;
  CpuHeld = false;
  StreamSent = false;
  // Two notices, one for the departure and one for the return.
  PostNoticeLocked();
  PostNoticeLocked();
  Changed.notify_all();
}

bool FakeInstrument::OpenDevice(const std::string& name, TUsbHandle& handle) {
  std::lock_guard lock(Mutex);
  handle = NoUsbHandle;
  const bool ours = Plugged && UsbDeviceNumber(name) == Setup.Number;
  LogLocked({TFakeCall::Open, 0, TUsbDirection::Out, static_cast<std::uint16_t>(UsbDeviceNumber(name)), 0, {}, ours});
  if (!ours) return false;
  // Handle numbers are not reused, so a closed handle cannot come to mean a later open.
  handle = ++LastHandle;
  Opens[handle] = {Generation};
  return true;
}

void FakeInstrument::CloseDevice(TUsbHandle handle) {
  std::lock_guard lock(Mutex);
  const auto found = Opens.find(handle);
  if (found == Opens.end()) return;
  // Taken before the erase, which invalidates the iterator. Closing a stale handle is logged but
  // cannot trigger the stream boot below.
  const bool current = found->second.Generation == Generation;
  Opens.erase(found);
  LogLocked({TFakeCall::Close, 0, TUsbDirection::Out, 0, 0, {}, true});
  if (!current || !Setup.StreamBoot || !StreamSent) return;
  // Only handles of the present generation hold the device on the bus; stale ones still waiting to
  // be closed do not delay re-enumeration.
  const bool lastOpen = std::none_of(Opens.begin(), Opens.end(),
                                     [this](const auto& open) { return open.second.Generation == Generation; });
  if (lastOpen) ReenumerateLocked();
}

bool FakeInstrument::CheckDriver(TUsbHandle handle) {
  std::lock_guard lock(Mutex);
  return ValidLocked(handle);
}

bool FakeInstrument::DeviceLeft(TUsbHandle handle) {
  std::lock_guard lock(Mutex);
  // Differs from a failed CheckDriver: a handle that was never opened, or is already closed, gives
  // false here, since only an open handle can have lost its device.
  return Opens.count(handle) != 0 && !ValidLocked(handle);
}

bool FakeInstrument::ReadDeviceIds(TUsbHandle handle, TUsbDeviceIds& ids) {
  std::lock_guard lock(Mutex);
  if (!ValidLocked(handle)) return false;
  ids = IsWarm ? Setup.Warm : Setup.Cold;
  return true;
}

// Waits with the lock released until data is ready, the pipe is aborted or the handle goes stale.
// A blocked transfer ignores `ready`, so only an abort or a departure ends it. The caller fills in
// the byte count, as Ok comes back with 0.
TUsbTransfer FakeInstrument::WaitLocked(std::unique_lock<std::mutex>& lock, int pipe, bool blocked,
                                        TUsbHandle handle, const std::function<bool()>& ready) {
  // Aborts are counted rather than flagged: each waiter compares with the count it started from,
  // so an abort ends every transfer waiting on the pipe and does not touch one begun later.
  const int abortAtStart = AbortGeneration[pipe];
  // Counted and announced before the wait, so that a test can use WaitUntil with InFlight to be
  // sure a transfer is pending before it aborts or unplugs.
  ++InFlightCount[pipe];
  ++Changes;
  Changed.notify_all();
  Changed.wait(lock, [&] {
    return !ValidLocked(handle) || AbortGeneration[pipe] != abortAtStart || (!blocked && ready());
  });
  --InFlightCount[pipe];
  ++Changes;
  Changed.notify_all();
  // Departure is tested first, so a transfer that was both aborted and cut off reports Failed, not
  // Cancelled.
  if (!ValidLocked(handle)) return {TUsbStatus::Failed, 0};
  if (AbortGeneration[pipe] != abortAtStart) return {TUsbStatus::Cancelled, 0};
  return {TUsbStatus::Ok, 0};
}

TUsbTransfer FakeInstrument::BulkWrite(TUsbHandle handle, std::span<const std::uint8_t> data) {
  std::unique_lock lock(Mutex);
  LogLocked({TFakeCall::BulkWrite, 0, TUsbDirection::Out, 0, 0, {data.begin(), data.end()}, true});
  if (!ValidLocked(handle)) return {};
  // A scripted failure drops the whole write: its records reach neither the hook nor the responder
  // and produce no replies. It also leaves the WritesBeforeBlock countdown alone.
  if (WriteFailures > 0) {
    --WriteFailures;
    return {};
  }
  // With BlockNextWrite(2) the count goes 2, 1, 0 over two writes that pass, and the third lands
  // here. Resetting to -1 makes the block happen once; the blocked write's records are never
  // answered.
  if (WritesBeforeBlock == 0) {
    WritesBeforeBlock = -1;
    return WaitLocked(lock, UsbOutPipe, true, handle, [] { return true; });
  }
  if (WritesBeforeBlock > 0) --WritesBeforeBlock;
  // Only whole records are answered; leftover bytes at the end are ignored, though the returned
  // count includes them.
  for (std::size_t offset = 0; offset + CmdRecordSize <= data.size(); offset += CmdRecordSize) {
    TCmdRequest request;
    std::memcpy(request.Bytes.data(), data.data() + offset, CmdRecordSize);
    AnswerLocked(request);
  }
  // Wakes a reader once the replies to the entire write are queued, so it can collect them in one
  // transfer.
  Changed.notify_all();
  return {TUsbStatus::Ok, data.size()};
}

void FakeInstrument::AnswerLocked(const TCmdRequest& request) {
  const std::uint16_t code = request.Code();
  // Runs ahead of the reply, so a hook can change the state that the responder or the temperature
  // source uses for this same record.
  if (RequestHook) RequestHook(request);
  // Each point request gets exactly one reply; without a responder, it carries the default
  // readings, with R at 1. Of the control codes, only the three below are answered, so a reader
  // must not expect a reply to the others.
  if (!IsControlCode(code)) {
    const TFakeReadings readings = Responder ? Responder(request) : TFakeReadings{};
    Replies.push_back(EncodePointReply(code, readings.A, readings.B, readings.R));
  } else if (code == scEndOfBatch) {
    Replies.push_back(EncodeControlReply(scEndOfBatch));
  } else if (code == scResyncMarker) {
    Replies.push_back(EncodeControlReply(scResyncMarker, request.Word2()));
  } else if (code == scStatus) {
    if (TemperatureSource) Temperature = TemperatureSource();
    Replies.push_back(EncodeStatusReply(Temperature));
  }
}

TUsbTransfer FakeInstrument::BulkRead(TUsbHandle handle, std::span<std::uint8_t> buffer) {
  std::unique_lock lock(Mutex);
  if (!ValidLocked(handle) || buffer.size() < CmdRecordSize) {
    LogLocked({TFakeCall::BulkRead, 0, TUsbDirection::In, 0, 0, {}, false});
    return {};
  }
  // A scripted failure leaves the queued replies in place for the next read.
  if (ReadFailures > 0) {
    --ReadFailures;
    LogLocked({TFakeCall::BulkRead, 0, TUsbDirection::In, 0, 0, {}, false});
    return {};
  }
  const bool blocked = ReadBlocked;
  // Cleared before waiting, so the block applies to this read alone and a retry after the abort
  // behaves normally.
  ReadBlocked = false;
  const TUsbTransfer waited = WaitLocked(lock, UsbInPipe, blocked, handle, [this] { return !Replies.empty(); });
  if (!waited.Ok()) {
    LogLocked({TFakeCall::BulkRead, 0, TUsbDirection::In, 0, 0, {}, false});
    return waited;
  }
  // Hands over as many whole replies as are queued and fit: with five queued and room for three,
  // three go out and two stay for the next read.
  const std::size_t count = std::min(Replies.size(), buffer.size() / CmdRecordSize);
  for (std::size_t i = 0; i < count; ++i) {
    std::memcpy(buffer.data() + i * CmdRecordSize, Replies[i].Bytes.data(), CmdRecordSize);
  }
  Replies.erase(Replies.begin(), Replies.begin() + static_cast<std::ptrdiff_t>(count));
  const std::size_t bytes = count * CmdRecordSize;
  LogLocked({TFakeCall::BulkRead, 0, TUsbDirection::In, 0, 0, {buffer.begin(), buffer.begin() + bytes}, true});
  return {TUsbStatus::Ok, bytes};
}

bool FakeInstrument::AbortPipe(TUsbHandle handle, int pipe) {
  std::lock_guard lock(Mutex);
  const bool ok = ValidLocked(handle) && (pipe == UsbOutPipe || pipe == UsbInPipe);
  LogLocked({TFakeCall::Abort, 0, TUsbDirection::Out, static_cast<std::uint16_t>(pipe), 0, {}, ok});
  if (!ok) return false;
  if (InFlightCount[pipe] > 0) ++AbortGeneration[pipe];
  Changed.notify_all();
  return true;
}

// Runs each request through the same stages: valid handle, scripted loss, scripted rejection, then
// the device's own handling. Whatever the outcome, the request is logged with its final result.
bool FakeInstrument::VendorRequest(TUsbHandle handle, TUsbDirection direction, std::uint8_t request,
                                   std::uint16_t value, std::uint16_t index, std::span<std::uint8_t> data,
                                   int& transferred) {
  std::lock_guard lock(Mutex);
  transferred = 0;
  TFakeCall call{TFakeCall::Vendor, request, direction, value, index, {}, false};
  if (direction == TUsbDirection::Out) call.Data.assign(data.begin(), data.end());
  bool accepted = ValidLocked(handle);
  if (accepted) {
    auto loss = SessionLosses.find(request);
    // The countdown moves only for requests on a valid handle. With nth = 2 the first request
    // takes it to 1 and goes on; the second reaches 0 and unplugs the device. A request that is
    // rejected below has still been counted.
    if (loss != SessionLosses.end() && --loss->second == 0) {
      SessionLosses.erase(loss);
      UnplugLocked();
      accepted = false;
    }
  }
  if (accepted) {
    auto rejection = Rejections.find(request);
    // A positive count is used up one request at a time, a negative one lasts until it is
    // replaced, and 0 rejects nothing.
    if (rejection != Rejections.end() && rejection->second != 0) {
      if (rejection->second > 0) --rejection->second;
      accepted = false;
    }
  }
  if (accepted) accepted = HandleVendorLocked(direction, request, value, index, data, transferred);
  // Any other request ends the write permission, including the EEPROM write that just used it, so
  // every write needs its own enable directly before it. This must follow the handling above,
  // which still has to see the flag.
  if (request != vrEepromWriteEnable) WriteEnabled = false;
  if (direction == TUsbDirection::In && accepted) {
    call.Data.assign(data.begin(), data.begin() + transferred);
  }
  call.Accepted = accepted;
  LogLocked(std::move(call));
  return accepted;
}

bool FakeInstrument::HandleVendorLocked(TUsbDirection direction, std::uint8_t request, std::uint16_t value,
                                        std::uint16_t index, std::span<std::uint8_t> data, int& transferred) {
  const bool dataIn = request == vrDspRead || request == vrEepromRead;
  const bool dataOut = request == vrDspWrite || request == vrEepromWrite;
  if ((dataIn && direction != TUsbDirection::In) || (dataOut && direction != TUsbDirection::Out)) return false;
  // The index supplies the upper half of the address: value 0x7FC0 with index 2 gives 0x27FC0, the
  // identity record.
  const std::uint32_t eepromAddress = value | (static_cast<std::uint32_t>(index) << 16);
  switch (request) {
    case vrDspBootBegin:
      Started = false;
      return true;
    case vrDspStart:
      Started = true;
      return true;
    case vrDspWrite: {
      // While a stream-boot device is cold, value is a byte offset into the boot stream and index
      // the length. The stream grows to fit each piece. StreamSent then arms the re-enumeration in
      // CloseDevice.
      if (Setup.StreamBoot && !IsWarm) {
        if (data.size() != index) return false;
        if (Stream.size() < value + data.size()) Stream.resize(value + data.size());
        std::copy(data.begin(), data.end(), Stream.begin() + value);
        StreamSent = true;
        return true;
      }
      // The two loaders swap the roles of value and index. For the hex one, value 2 and index
      // 0x100 with 6 bytes store 3-byte words at 0x100 and 0x101; a length that does not match the
      // word count is refused.
      const std::size_t wordBytes = Setup.HexDsp ? 3 : 4;
      const std::uint16_t words = Setup.HexDsp ? value : index;
      const std::uint32_t address = Setup.HexDsp ? index : value;
      if (data.size() != words * wordBytes) return false;
      for (std::size_t w = 0; w < words; ++w) {
        DspMemory[address + static_cast<std::uint32_t>(w)].assign(data.begin() + w * wordBytes,
                                                                 data.begin() + (w + 1) * wordBytes);
      }
      transferred = static_cast<int>(data.size());
      return true;
    }
    case vrDspRead: {
      if (data.size() < std::size_t{index} * 4) return false;
      for (std::size_t w = 0; w < index; ++w) {
        const auto found = DspMemory.find(value + static_cast<std::uint32_t>(w));
        for (std::size_t b = 0; b < 4; ++b) {
          // Reads return 4 bytes per word whatever was stored: a word never written reads as four
          // 0xFF, and a 3-byte word gets 0xFF as its fourth.
          data[w * 4 + b] = found != DspMemory.end() && b < found->second.size() ? found->second[b] : 0xFF;
        }
      }
      // Flips the lowest bit of the first byte in the returned copy only; DspMemory and DspWord
      // keep the true value.
      if (CorruptReadBack && index > 0) data[0] ^= 0x01;
      transferred = index * 4;
      return true;
    }
    case vrEepromRead: {
      // A read starting past the end is accepted but moves nothing, and does not use up a scripted
      // shortfall.
      if (eepromAddress >= EepromSize) return true;
      // Clipped at the end of the memory, then shortened: 128 bytes asked for at 0x27FC0 become
      // 64, and a shortfall of 4 leaves 60. The inner minimum stops the count from going below
      // zero.
      std::size_t count = std::min(data.size(), EepromSize - eepromAddress);
      count -= std::min<std::size_t>(count, static_cast<std::size_t>(std::max(EepromShortfall, 0)));
      EepromShortfall = 0;
      std::copy_n(EepromImage.begin() + eepromAddress, count, data.begin());
      // Stuck bytes are laid over the result of the read. The image keeps what was written, so
      // Eeprom() can differ from what a read returns.
      for (const auto& [address, stuck] : StuckBytes) {
        if (address >= eepromAddress && address - eepromAddress < count) data[address - eepromAddress] = stuck;
      }
      transferred = static_cast<int>(count);
      return true;
    }
    case vrEepromWriteEnable:
      // Wrong guard values are accepted like right ones but leave writing disabled, so the mistake
      // shows only when the next write is refused.
      WriteEnabled = value == Setup.Guards.Value && index == Setup.Guards.Index;
      return true;
    case vrEepromWrite: {
      // A write that would cross the end is refused whole, unlike a read, which is clipped.
      if (!WriteEnabled || eepromAddress + data.size() > EepromSize) {
        ++RefusedWrites;
        return false;
      }
      // Counts only writes that passed the check above. The dropped one reports its full length,
      // so only reading back reveals the loss.
      const bool dropped = EepromWritesToDrop > 0 && --EepromWritesToDrop == 0;
      if (!dropped) std::copy(data.begin(), data.end(), EepromImage.begin() + eepromAddress);
      transferred = static_cast<int>(data.size());
      return true;
    }
    default:
      return true;
  }
}

bool FakeInstrument::AnchorDownload(TUsbHandle handle, std::uint16_t address, std::span<const std::uint8_t> data) {
  std::lock_guard lock(Mutex);
  // The same order of loss and then rejection as in VendorRequest, counted under
  // AnchorLoadRequest. A block that would run past the controller RAM is refused and advances
  // neither count.
  bool ok = ValidLocked(handle) && address + data.size() <= AnchorRam.size();
  if (const auto loss = SessionLosses.find(AnchorLoadRequest);
      ok && loss != SessionLosses.end() && --loss->second == 0) {
    SessionLosses.erase(loss);
    UnplugLocked();
    ok = false;
  }
  auto rejection = Rejections.find(AnchorLoadRequest);
  if (ok && rejection != Rejections.end() && rejection->second != 0) {
    if (rejection->second > 0) --rejection->second;
    ok = false;
  }
  LogLocked({TFakeCall::Anchor, AnchorLoadRequest, TUsbDirection::Out, address, 0, {data.begin(), data.end()}, ok});
  if (!ok) return false;
  // A single byte at the control address drives the CPU and is not stored in AnchorRam. The boot
  // needs this order: write 1 to hold, download at least one byte, write 0 to release. A release
  // with nothing downloaded just lets the CPU run on.
  if (address == Setup.CpuControlAddress && data.size() == 1) {
    if (data[0] == 1) {
      CpuHeld = true;
    } else if (data[0] == 0 && CpuHeld) {
      CpuHeld = false;
      if (Downloaded) ReenumerateLocked();
    }
    return true;
  }
  std::copy(data.begin(), data.end(), AnchorRam.begin() + address);
  // Bytes loaded while the CPU runs are stored but do not count as firmware, so a later hold and
  // release alone will not re-enumerate.
  if (CpuHeld && !data.empty()) Downloaded = true;
  return true;
}

void FakeInstrument::SetDeviceTreeChanged(std::function<void()> handler) {
  std::lock_guard lock(Mutex);
  *Notice = std::move(handler);
}

std::vector<TFakeCall> FakeInstrument::Log() const {
  std::lock_guard lock(Mutex);
  return Calls;
}

void FakeInstrument::ClearLog() {
  std::lock_guard lock(Mutex);
  Calls.clear();
}

std::vector<TFakeCall> FakeInstrument::ControlLog() const {
  std::lock_guard lock(Mutex);
  std::vector<TFakeCall> control;
  std::copy_if(Calls.begin(), Calls.end(), std::back_inserter(control), [](const TFakeCall& call) {
    return call.Kind == TFakeCall::Vendor || call.Kind == TFakeCall::Anchor;
  });
  return control;
}

bool FakeInstrument::Warm() const {
  std::lock_guard lock(Mutex);
  return IsWarm;
}

int FakeInstrument::OpenHandles() const {
  std::lock_guard lock(Mutex);
  return static_cast<int>(Opens.size());
}

int FakeInstrument::Reenumerations() const {
  std::lock_guard lock(Mutex);
  return Reenumerated;
}

bool FakeInstrument::DspStarted() const {
  std::lock_guard lock(Mutex);
  return Started;
}

std::vector<std::uint8_t> FakeInstrument::DspWord(std::uint32_t address) const {
  std::lock_guard lock(Mutex);
  const auto found = DspMemory.find(address);
  return found == DspMemory.end() ? std::vector<std::uint8_t>{} : found->second;
}

std::vector<std::uint8_t> FakeInstrument::DspStream() const {
  std::lock_guard lock(Mutex);
  return Stream;
}

std::vector<std::uint8_t> FakeInstrument::Eeprom() const {
  std::lock_guard lock(Mutex);
  return EepromImage;
}

std::uint8_t FakeInstrument::AnchorByte(std::uint16_t address) const {
  std::lock_guard lock(Mutex);
  // A 16-bit address cannot leave the 0x10000 bytes of RAM, so no range check is needed.
  return AnchorRam[address];
}

int FakeInstrument::RefusedEepromWrites() const {
  std::lock_guard lock(Mutex);
  return RefusedWrites;
}

int FakeInstrument::InFlight(int pipe) const {
  std::lock_guard lock(Mutex);
  // The pipe number indexes a two-element array, so other numbers must be answered without
  // touching it.
  return pipe == UsbOutPipe || pipe == UsbInPipe ? InFlightCount[pipe] : 0;
}

bool FakeInstrument::WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds patience) const {
  const auto giveUp = std::chrono::steady_clock::now() + patience;
  for (;;) {
    std::uint64_t seen = 0;
    {
      std::lock_guard lock(Mutex);
      // Noted before the condition is evaluated: a change that arrives while it runs makes Changes
      // differ from `seen`, so the wait below returns at once instead of missing it.
      seen = Changes;
    }
    // Called with the lock released, because the accessors it may use take the same non-recursive
    // mutex.
    if (condition()) return true;
    std::unique_lock lock(Mutex);
    if (!Changed.wait_until(lock, giveUp, [&] { return Changes != seen; })) return false;
  }
}

void FakeInstrument::SetResponder(std::function<TFakeReadings(const TCmdRequest&)> responder) {
  std::lock_guard lock(Mutex);
  Responder = std::move(responder);
}

void FakeInstrument::SetTemperature(double celsius) {
  std::lock_guard lock(Mutex);
  Temperature = celsius;
}

void FakeInstrument::SetRequestHook(std::function<void(const TCmdRequest&)> hook) {
  std::lock_guard lock(Mutex);
  RequestHook = std::move(hook);
}

void FakeInstrument::SetTemperatureSource(std::function<double()> source) {
  std::lock_guard lock(Mutex);
  TemperatureSource = std::move(source);
}

std::size_t FakeInstrument::PendingReplies() const {
  std::lock_guard lock(Mutex);
  return Replies.size();
}

void FakeInstrument::FailReads(int count) {
  std::lock_guard lock(Mutex);
  ReadFailures = count;
}

void FakeInstrument::FailWrites(int count) {
  std::lock_guard lock(Mutex);
  WriteFailures = count;
}

void FakeInstrument::BlockNextRead() {
  std::lock_guard lock(Mutex);
  ReadBlocked = true;
}

void FakeInstrument::BlockNextWrite(int completeFirst) {
  std::lock_guard lock(Mutex);
  WritesBeforeBlock = completeFirst;
}

void FakeInstrument::RejectVendorRequest(std::uint8_t request, int count) {
  std::lock_guard lock(Mutex);
  Rejections[request] = count;
}

void FakeInstrument::ShortenNextEepromRead(int missing) {
  std::lock_guard lock(Mutex);
  EepromShortfall = missing;
}

void FakeInstrument::CorruptDspReadBack(bool corrupt) {
  std::lock_guard lock(Mutex);
  CorruptReadBack = corrupt;
}

void FakeInstrument::StickEepromByte(std::uint32_t address, std::uint8_t value) {
  std::lock_guard lock(Mutex);
  StuckBytes[address] = value;
}

void FakeInstrument::DropEepromWrite(int nth) {
  std::lock_guard lock(Mutex);
  // A negative count becomes 0, which cancels a pending drop.
  EepromWritesToDrop = std::max(nth, 0);
}

void FakeInstrument::LoseSessionAt(std::uint8_t request, int nth) {
  std::lock_guard lock(Mutex);
  // Zero or less withdraws a loss scripted earlier for this request; a new positive count replaces
  // it.
  if (nth > 0) {
    SessionLosses[request] = nth;
  } else {
    SessionLosses.erase(request);
  }
}

void FakeInstrument::Unplug() {
  std::lock_guard lock(Mutex);
  UnplugLocked();
}

void FakeInstrument::UnplugLocked() {
  // Leaving twice has no further effect, so LoseSessionAt followed by Unplug posts a single
  // notice.
  if (!Plugged) return;
  Plugged = false;
  // Even if Plug follows before a waiting transfer wakes, the new generation still makes that
  // transfer fail.
  ++Generation;
  Replies.clear();
  PostNoticeLocked();
  Changed.notify_all();
}

void FakeInstrument::Plug() {
  std::lock_guard lock(Mutex);
  if (Plugged) return;
  Plugged = true;
  // Identity bytes written or loaded since the last plugging take effect here. EEPROM, controller
  // RAM and DSP memory keep their contents; only the boot state below starts over.
  TakeIdsFromImageLocked();
  IsWarm = Setup.StartsWarm;
  Downloaded = false;
  CpuHeld = false;
  StreamSent = false;
  PostNoticeLocked();
  Changed.notify_all();
}
