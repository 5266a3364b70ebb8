#pragma once
// The device session between the scanner and the instrument: it claims one of eight device
// numbers for this program instance, recognises the model row of the attached instrument,
// boots it (controller firmware, DSP program) and then starts the I/O threads.
//
// Everything here runs on the GUI thread. After a firmware download the controller leaves
// the bus and returns with its warm ids; the session ignores the first notice of that and
// probes again at the second.

#include <functional>
#include <string>

#include "platform/DeviceLock.h"
#include "platform/UsbTransport.h"

class TScannerThreads {
 public:
  // Subscribes to the installed transport's device-tree notices. The device-number claims
  // live in `lockFolder`.
  explicit TScannerThreads(const std::string& lockFolder = DeviceLockFolder());
  // Closes the device and gives up the subscription (when that transport is still the
  // installed one).
  ~TScannerThreads();
  TScannerThreads(const TScannerThreads&) = delete;
  TScannerThreads& operator=(const TScannerThreads&) = delete;

  static constexpr int DeviceNumbers = 8;
  // The claim of device number n is named this followed by n.
  static constexpr const char* ClaimName = "KvezoRunningMutex-";

  std::string DeviceName;  // "Ezusb-" and the claimed number
  TDeviceLock Claim;       // the claimed device number
  TUsbHandle DeviceHandle = NoUsbHandle;
  // 0 normal; 1 the firmware was just downloaded and the controller is re-enumerating, so
  // the next device-tree change is ignored; 2 that change has been seen.
  int ProbeState = 0;
  unsigned char Active = 0;  // the session is up: threads running

  // A model row matched before its firmware load.
  std::function<void(TScannerThreads* sender)> OnModelDetected;
  // The session has become active.
  std::function<void(TScannerThreads* sender)> OnDeviceReady;

  // Starts the I/O threads of a booted instrument; true when they run. The session's
  // threads install it; without one the session cannot come up.
  std::function<bool(TScannerThreads& session)> StartThreads;

  // The first free device number claimed and its device opened. False when no number is
  // free, or when the open at the first free number fails (then the claim is released and
  // no further number is tried).
  bool OpenDevice();
  // Closes the device and releases the claim.
  void CloseDevice();
  // Recognises and boots the instrument; on success the session is active.
  void Probe();
  // The selected row's DSP program loaded again.
  bool ReloadDspProgram();

  // A device arrived or left: probes while the session is not active.
  void DeviceTreeChanged();

 private:
  // Shows the failure of a load, with what went wrong when the loader knows it.
  static void ReportLoadFailure(const std::string& text, const std::string& problem);
  IUsbTransport* SubscribedTo = nullptr;
};
