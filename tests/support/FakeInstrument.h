#pragma once
// An instrument on a fake USB link, for tests of everything above the transport. It boots
// like the real one (cold ids until its firmware runs, then it leaves the bus and returns
// with warm ids), keeps its controller RAM, DSP memory and EEPROM, answers request records
// with reply records, logs every call and plays scripted faults.
//
// Thread-safe: the reader and the writer may block in bulk transfers while the test thread
// aborts, unplugs or feeds data. Notices of arrival and departure are posted to the event
// loop given at construction.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "core/Types.h"
#include "engine/link/Eeprom.h"
#include "engine/link/UsbProtocol.h"
#include "platform/UsbTransport.h"
#include "platform/base/EventLoop.h"

struct TFakeCall {
  enum TKind { Open, Close, Vendor, Anchor, BulkWrite, BulkRead, Abort };
  TKind Kind = Vendor;
  std::uint8_t Request = 0;  // Vendor
  TUsbDirection Direction = TUsbDirection::Out;
  std::uint16_t Value = 0;  // Vendor; the address of an Anchor download; the pipe of an Abort
  std::uint16_t Index = 0;
  std::vector<std::uint8_t> Data;  // the bytes sent, or those returned by an In request
  bool Accepted = true;
};

// The readings a point request is answered with.
struct TFakeReadings {
  TComplex A, B, R{1.0, 0.0};
};

class FakeInstrument : public IUsbTransport {
 public:
  struct TSetup {
    TUsbDeviceIds Cold;
    TUsbDeviceIds Warm;
    std::uint16_t CpuControlAddress = Fx2CpuControlAddress;
    // The DSP boot stream is sent before re-enumeration: the device leaves when the stream's
    // handle is closed.
    bool StreamBoot = false;
    // DSP writes carry 3-byte words addressed by index (the hex loader), not 4-byte words
    // addressed by value.
    bool HexDsp = false;
    bool StartsWarm = false;
    int Number = 0;  // answers to "Ezusb-<Number>"
    TEepromGuards Guards;
  };

  // Model row `row` of a device module built from the current configuration.
  static TSetup ForRow(int row, bool startsWarm = false);

  static constexpr std::size_t EepromSize = 0x28000;
  // Where the identity record starts: a C0 record there gives the ids the device plugs with.
  static constexpr std::uint32_t IdentityAddress = 0x27FC0;

  FakeInstrument(IEventLoop& loop, TSetup setup);
  ~FakeInstrument() override;

  // Kept apart from platform/DemoTransport.h: the demo plays its built-in table to the user,
  // this double boots as the hardware does, keeps its memories and plays scripted faults.
  // IUsbTransport
  bool OpenDevice(const std::string& name, TUsbHandle& handle) override;
  void CloseDevice(TUsbHandle handle) override;
  bool CheckDriver(TUsbHandle handle) override;
  bool ReadDeviceIds(TUsbHandle handle, TUsbDeviceIds& ids) override;
  TUsbTransfer BulkWrite(TUsbHandle handle, std::span<const std::uint8_t> data) override;
  TUsbTransfer BulkRead(TUsbHandle handle, std::span<std::uint8_t> buffer) override;
  bool AbortPipe(TUsbHandle handle, int pipe) override;
  bool VendorRequest(TUsbHandle handle, TUsbDirection direction, std::uint8_t request, std::uint16_t value,
                     std::uint16_t index, std::span<std::uint8_t> data, int& transferred) override;
  bool AnchorDownload(TUsbHandle handle, std::uint16_t address, std::span<const std::uint8_t> data) override;
  void SetDeviceTreeChanged(std::function<void()> handler) override;
  // The open's device was unplugged or re-enumerated since.
  bool DeviceLeft(TUsbHandle handle) override;

  // What happened.
  std::vector<TFakeCall> Log() const;
  void ClearLog();
  // Only the vendor requests and anchor downloads of the log.
  std::vector<TFakeCall> ControlLog() const;
  bool Warm() const;
  int OpenHandles() const;
  int Reenumerations() const;
  bool DspStarted() const;
  // Word `address` of the DSP memory (3 or 4 bytes); empty when never written.
  std::vector<std::uint8_t> DspWord(std::uint32_t address) const;
  std::vector<std::uint8_t> DspStream() const;
  std::vector<std::uint8_t> Eeprom() const;
  std::uint8_t AnchorByte(std::uint16_t address) const;
  int RefusedEepromWrites() const;

  // Transfers waiting in the fake on the pipe (UsbOutPipe or UsbInPipe) at this moment.
  int InFlight(int pipe) const;
  // Waits until the condition (which may call the accessors above) holds, looking again
  // after every change; false when it never does. The patience only keeps a broken build
  // from hanging; nothing measures time with it.
  bool WaitUntil(const std::function<bool()>& condition,
                 std::chrono::milliseconds patience = std::chrono::seconds(20)) const;

  // Replies.
  void SetResponder(std::function<TFakeReadings(const TCmdRequest&)> responder);
  void SetTemperature(double celsius);
  // Sees every request record in the order written, control records (the point setup)
  // included, before it is answered. Runs under the fake's lock: it must not call the fake.
  void SetRequestHook(std::function<void(const TCmdRequest&)> hook);
  // Asked for the temperature before each status reply (a curve over fake time); the set
  // temperature while none is installed. Runs under the fake's lock as well.
  void SetTemperatureSource(std::function<double()> source);
  std::size_t PendingReplies() const;

  // Faults.
  void FailReads(int count);
  void FailWrites(int count);
  // The next read or write waits, whatever the data, until its pipe is aborted; for a
  // write, the one after `completeFirst` more writes that go through.
  void BlockNextRead();
  void BlockNextWrite(int completeFirst = 0);
  // `count` requests of that code are rejected; -1 rejects all of them. AnchorLoadRequest
  // stands for the anchor downloads.
  void RejectVendorRequest(std::uint8_t request, int count = -1);
  // The next EEPROM read moves this many bytes fewer.
  void ShortenNextEepromRead(int missing);
  // DSP read-backs return one byte changed.
  void CorruptDspReadBack(bool corrupt = true);
  // The device leaves (every transfer and open fails, waiting ones at once) or comes back
  // as it was first plugged; one notice each.
  void Unplug();
  void Plug();
  // EEPROM byte `address` always reads `value`, whatever is written to it.
  void StickEepromByte(std::uint32_t address, std::uint8_t value);
  // The `nth` EEPROM write from now on (1 the next) is acknowledged but not stored.
  void DropEepromWrite(int nth);
  // The device leaves at the `nth` vendor request of code `request` from now on (1 the
  // next): that request and everything after it fail, as when unplugged. AnchorLoadRequest
  // stands for the anchor downloads.
  void LoseSessionAt(std::uint8_t request, int nth);
  // Puts `bytes` into the EEPROM from `address` on (a whole image by default); what lies
  // past the end is left out. The ids follow a new identity record at the next Plug.
  void LoadEeprom(std::span<const std::uint8_t> bytes, std::uint32_t address = 0);

 private:
  struct TOpen {
    int Generation;
  };
  bool ValidLocked(TUsbHandle handle) const;
  void ReenumerateLocked();
  void PostNoticeLocked();
  void LogLocked(TFakeCall call);
  TUsbTransfer WaitLocked(std::unique_lock<std::mutex>& lock, int pipe, bool blocked, TUsbHandle handle,
                          const std::function<bool()>& ready);
  bool HandleVendorLocked(TUsbDirection direction, std::uint8_t request, std::uint16_t value, std::uint16_t index,
                          std::span<std::uint8_t> data, int& transferred);
  void AnswerLocked(const TCmdRequest& request);

  TPoster Poster;
  TSetup Setup;
  mutable std::mutex Mutex;
  mutable std::condition_variable Changed;
  std::uint64_t Changes = 0;  // every call and every change of a transfer counts one
  std::shared_ptr<std::function<void()>> Notice = std::make_shared<std::function<void()>>();

  bool IsWarm;
  bool Plugged = true;
  int Generation = 0;
  int Reenumerated = 0;
  std::map<TUsbHandle, TOpen> Opens;
  TUsbHandle LastHandle = NoUsbHandle;
  std::vector<TFakeCall> Calls;

  std::vector<std::uint8_t> AnchorRam = std::vector<std::uint8_t>(0x10000, 0);
  bool CpuHeld = false;
  bool Downloaded = false;
  std::map<std::uint32_t, std::vector<std::uint8_t>> DspMemory;
  std::vector<std::uint8_t> Stream;
  bool StreamSent = false;
  bool Started = false;
  std::vector<std::uint8_t> EepromImage = std::vector<std::uint8_t>(EepromSize, 0xFF);
  bool WriteEnabled = false;
  int RefusedWrites = 0;

  std::function<TFakeReadings(const TCmdRequest&)> Responder;
  double Temperature = 25.0;
  std::function<void(const TCmdRequest&)> RequestHook;
  std::function<double()> TemperatureSource;
  std::vector<TCmdReply> Replies;

  int ReadFailures = 0;
  int WriteFailures = 0;
  bool ReadBlocked = false;
  int WritesBeforeBlock = -1;  // -1: none blocked
  std::map<std::uint8_t, int> Rejections;
  int EepromShortfall = 0;
  bool CorruptReadBack = false;
  std::map<std::uint32_t, std::uint8_t> StuckBytes;
  int EepromWritesToDrop = 0;  // counts down to the dropped write; 0: none
  std::map<std::uint8_t, int> SessionLosses;
  void UnplugLocked();
  // The cold ids from a C0 identity record in the image and the warm ids of the model row
  // with those cold ids; the set-up's ids without a record.
  void TakeIdsFromImageLocked();
  TUsbDeviceIds SetupCold, SetupWarm;
  int InFlightCount[2] = {0, 0};
  int AbortGeneration[2] = {0, 0};
};
