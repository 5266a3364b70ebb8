#pragma once
// The instrument's USB link as the engine sees it: devices named "Ezusb-" and a number,
// the two bulk pipes (0 out, 1 in), vendor requests on the control endpoint, downloads
// into the controller's memory, and a notice when instruments arrive or leave. The real
// link runs on libusb; the demonstration and the tests plug in their own.
//
// Every call may come from any thread: the GUI thread opens, probes and sends vendor
// requests while the reader and the writer block in their bulk transfers.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "core/AppContext.h"

// A handle of one open; 0 is none.
using TUsbHandle = std::int64_t;
inline constexpr TUsbHandle NoUsbHandle = 0;

inline constexpr const char* UsbDeviceNamePrefix = "Ezusb-";

// The bulk pipes: requests go out on 0, replies come in on 1.
inline constexpr int UsbOutPipe = 0;
inline constexpr int UsbInPipe = 1;

struct TUsbDeviceIds {
  std::uint16_t VendorId = 0;
  std::uint16_t ProductId = 0;
  std::uint16_t DeviceRelease = 0;
  friend bool operator==(const TUsbDeviceIds&, const TUsbDeviceIds&) = default;
};

enum class TUsbStatus {
  Ok,
  Cancelled,  // aborted through AbortPipe
  Failed,     // an I/O error, a lost device or a bad handle
};

struct TUsbTransfer {
  TUsbStatus Status = TUsbStatus::Failed;
  std::size_t Bytes = 0;  // moved before the transfer ended
  bool Ok() const { return Status == TUsbStatus::Ok; }
};

enum class TUsbDirection { Out, In };

class IUsbTransport {
 public:
  virtual ~IUsbTransport() = default;

  // Opens "Ezusb-<n>". Opens of one name share the device until the last is closed.
  virtual bool OpenDevice(const std::string& name, TUsbHandle& handle) = 0;
  // An unknown handle or NoUsbHandle is ignored.
  virtual void CloseDevice(TUsbHandle handle) = 0;
  // The device is open and its interface is ours.
  virtual bool CheckDriver(TUsbHandle handle) = 0;
  virtual bool ReadDeviceIds(TUsbHandle handle, TUsbDeviceIds& ids) = 0;

  // Block until the transfer ends; no time-out. AbortPipe on any handle of the same device
  // ends the transfer in flight on that pipe as Cancelled.
  virtual TUsbTransfer BulkWrite(TUsbHandle handle, std::span<const std::uint8_t> data) = 0;
  virtual TUsbTransfer BulkRead(TUsbHandle handle, std::span<std::uint8_t> buffer) = 0;
  virtual bool AbortPipe(TUsbHandle handle, int pipe) = 0;

  // A vendor request to the device with `data` as its data stage (sent or filled by the
  // direction). False when the device rejects it or does not answer in time.
  virtual bool VendorRequest(TUsbHandle handle, TUsbDirection direction, std::uint8_t request,
                             std::uint16_t value, std::uint16_t index, std::span<std::uint8_t> data,
                             int& transferred) = 0;
  // Stores the bytes in the controller's memory at `address`.
  virtual bool AnchorDownload(TUsbHandle handle, std::uint16_t address,
                              std::span<const std::uint8_t> data) = 0;

  // A request on this open failed because its device has left the bus (unplugged, or gone
  // to re-enumerate), not because the device refused it. A transport that cannot tell
  // says no.
  virtual bool DeviceLeft(TUsbHandle handle) {
    (void)handle;
    return false;
  }

  // Called on the GUI thread once per arrival or departure of an instrument. One
  // subscriber; null clears it.
  virtual void SetDeviceTreeChanged(std::function<void()> handler) = 0;

  // The demonstration plays the instrument: its loaders only mark the firmware as loaded.
  virtual bool IsEmulation() const { return false; }
  // The transfers wait in the kernel for the device, so the threads that run them may
  // take real-time priority without keeping anything else from the processor. A transport
  // that does its work in user space (a simulation, a test double) says no: a real-time
  // thread that computes or hands over between threads would starve the GUI thread.
  virtual bool TransfersBlockInKernel() const { return false; }
  virtual void MarkFirmwareLoaded() {}
};

inline constexpr TModuleRef<IUsbTransport> UsbTransport{};

// The number n of "Ezusb-<n>" (decimal digits only, below 256), or -1.
int UsbDeviceNumber(const std::string& name);

// The vendor request that stores bytes in an EZ-USB controller's memory (value = address).
inline constexpr std::uint8_t AnchorLoadRequest = 0xA0;
// The controllers' CPU control registers: writing 1 holds the CPU in reset, 0 lets it run.
inline constexpr std::uint16_t Fx2CpuControlAddress = 0xE600;
inline constexpr std::uint16_t EzUsbCpuControlAddress = 0x7F92;
