#pragma once
// The emulated analyzer on the kernel's USB interface: a umockdev test bed with a USB
// device for every box (its sysfs and udev records, its node under /dev/bus/usb) and an
// ioctl handler that answers the usbdevfs calls libusb makes, so that the program's own
// libusb transport, unchanged, boots and sweeps it. Processes started from a test that
// holds a bed talk to the same boxes (they inherit UMOCKDEV_DIR and the preload).
//
// Only a process started with umockdev's preload sees the bed: a suite calls
// RunUnderUsbBedPreload first, which starts it again with the preload when that is missing.
//
// Like the kernel, a box's node polls writable only while a finished transfer waits to be
// reaped, so libusb's threads sleep in poll as they do on a real bus.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/EmulatedAnalyzer/AnalyzerCore.h"

// Starts this program again, with the same arguments, under umockdev's preload (and with
// AddressSanitizer told that the preload comes first), unless it already runs under it or
// the preload is not installed. Call it before anything else in the process (a suite does
// from a global constructor).
void RunUnderUsbBedPreload();

// Whether a bed can work here; else `reason` says why (for the skip message).
bool UsbBedAvailable(std::string* reason = nullptr);

struct TUsbBedState;

// One test bed; a process has at most one at a time. Made and destroyed on one thread.
class TUsbBed {
 public:
  TUsbBed();
  ~TUsbBed();
  TUsbBed(const TUsbBed&) = delete;
  TUsbBed& operator=(const TUsbBed&) = delete;

  // The bed's root: what children need as UMOCKDEV_DIR (set in this process already).
  std::string Root() const;

  TUsbBedState& State() const { return *Bed; }

 private:
  std::unique_ptr<TUsbBedState> Bed;
};

// Where a box's re-enumeration is: asked by its controller (its thread not yet on the
// bus), leaving (the bus held, the old node still plugged), away (the old node gone),
// arriving (the new node's handler and node in place, its records not yet added), back
// (plugged again, the bus not yet given back).
enum class TReenumerationPhase { None, Asked, Leaving, Away, Arriving, Back };

// What the box's bus side saw, for the tests.
struct TUsbBusCounts {
  int Plugs = 0;             // arrivals, re-enumerations included
  int Removals = 0;
  int Reenumerations = 0;
  int ReenumerationsPulled = 0;  // asked, but the cable was pulled before the box left
  int BusCallsWaiting = 0;   // Plug and Unplug calls waiting for a re-enumeration to end
  TReenumerationPhase Phase = TReenumerationPhase::None;  // of the re-enumeration under way
  bool Paused = false;       // its thread stopped there (PauseReenumerationAt)
  std::uint64_t Ioctls = 0;  // every call on the box's nodes
  int ReadsWaiting = 0;      // bulk IN transfers in flight now
  int HaltsCleared = 0;      // CLEAR_HALT of the bulk IN endpoint
  int UrbsSubmitted = 0;
  int UrbsDiscarded = 0;
  std::uint64_t InPackets = 0;
  std::uint64_t ShortInPackets = 0;
  std::uint64_t BytesIn = 0;
  std::uint64_t BytesOut = 0;
  int ControlsHeld = 0;      // anchor loads left in flight (HoldAnchorLoadAfter)
  int HeldControlsCancelled = 0;  // of those, cancelled by the host before a pull
};

struct TEmulatedBoxState;

// One analyzer plugged into a port of the bed: bus `bus`, port `port` (sysfs name
// "<bus>-<port>"), so boxes are numbered by port path as the kernel numbers them.
class TEmulatedAnalyzer {
 public:
  TEmulatedAnalyzer(TUsbBed& bed, TAnalyzerSetup setup, int bus = 1, int port = 1);
  ~TEmulatedAnalyzer();
  TEmulatedAnalyzer(const TEmulatedAnalyzer&) = delete;
  TEmulatedAnalyzer& operator=(const TEmulatedAnalyzer&) = delete;

  // How transfers in flight end when the cable is pulled: the host controller's
  // ESHUTDOWN, or ENODEV as some drivers report it.
  enum class TUnplugEnd { Shutdown, NoDevice };
  // The box leaves the bus: transfers in flight end (`end`), every later call on its node
  // fails with ENODEV, the remove uevent goes out and its records vanish.
  void Unplug(TUnplugEnd end = TUnplugEnd::Shutdown);
  // A pull or a plug while the box re-enumerates waits until it is back (or away for good):
  // a pull is never lost, and the box never has two nodes. A pull before the box left
  // ends the re-enumeration it asked for.
  //
  // Comes back at a new address on the same port, as first plugged (cold unless the setup
  // says warm), cold, or warm (switched off and on, or only the cable pulled); the EEPROM
  // keeps what was written.
  enum class TPlugAs { FirstPlugged, Cold, Warm };
  void Plug(TPlugAs as = TPlugAs::FirstPlugged);
  bool Plugged() const;

  // Faults of the bulk IN pipe, for the next read that would carry replies: a stall (EPIPE,
  // and the endpoint stays halted, failing every read, until the host clears it), babble
  // (EOVERFLOW, a packet's replies lost) or a short packet that ends within a record (the
  // rest of that record lost).
  enum class TReadFault { Stall, Babble, ShortPacket };
  // `count` reads in a row meet the fault.
  void FailNextRead(TReadFault fault, int count = 1);
  // While held, reads never complete: the box measures nothing more.
  void HoldReads(bool hold);
  // After `accepted` more anchor loads the next one is left in flight, unanswered, until
  // the cable is pulled (Unplug ends it as it ends every transfer in flight) or the host
  // cancels it: a pull at a known point of the firmware download. Counts().ControlsHeld
  // tells when it came. Holds once; a negative count holds none.
  void HoldAnchorLoadAfter(int accepted);
  // The next re-enumeration leaves the bus for good: the box comes back only at Plug.
  void StayAwayAfterReenumeration();

  // The box's thread stops at `phase` of its next re-enumeration until
  // ResumeReenumeration, so that a test can pull or plug there; Counts().Paused tells when
  // it stopped. A phase is armed once.
  void PauseReenumerationAt(TReenumerationPhase phase);
  void ResumeReenumeration();

  // Replies per second the box measures; 0 (the default) answers as fast as it can.
  void SetPace(double repliesPerSecond);

  // Runs `action` on the box's behaviour under its lock (keep it short: the bus waits).
  void WithCore(const std::function<void(TAnalyzerCore&)>& action);
  TUsbBusCounts Counts() const;
  // The node of the box as plugged now ("/dev/bus/usb/001/002"); empty while unplugged.
  std::string DeviceNode() const;

  // Waits until `condition` (which may call WithCore and Counts) holds, looking again at
  // every change on the bus; false when it never does, at the latest once the patience is
  // over, however much the box changes meanwhile. What the condition's own WithCore calls
  // do is no change to look again for. The patience only keeps a broken build from hanging.
  bool WaitUntil(const std::function<bool()>& condition,
                 std::chrono::milliseconds patience = std::chrono::seconds(60));

 private:
  std::shared_ptr<TEmulatedBoxState> Box;
};
