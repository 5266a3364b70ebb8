#include "tests/support/EmulatedAnalyzer/UsbBed.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <utility>

#ifdef KVEZO_HAVE_UMOCKDEV
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <umockdev.h>
#endif

namespace {

constexpr const char* PreloadLibrary = "libumockdev-preload.so.0";
constexpr const char* ReexecMark = "KVEZO_USB_BED_REEXEC";

bool PreloadInstalled() {
  for (const char* folder : {"/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib64", "/usr/lib",
                             "/lib/x86_64-linux-gnu", "/lib/aarch64-linux-gnu"}) {
    if (::access((std::string(folder) + "/" + PreloadLibrary).c_str(), R_OK) == 0) return true;
  }
  return false;
}

bool PreloadActive() {
  const char* preload = std::getenv("LD_PRELOAD");
  return preload && std::strstr(preload, "libumockdev-preload") != nullptr;
}

// The loader took the preload: it is among the process's mappings.
bool PreloadLoaded() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find("libumockdev-preload") != std::string::npos) return true;
  }
  return false;
}

}  // namespace

void RunUnderUsbBedPreload() {
  if (PreloadActive() || std::getenv(ReexecMark) || !PreloadInstalled()) return;
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> arguments;
  for (std::string argument; std::getline(cmdline, argument, '\0');) arguments.push_back(argument);
  if (arguments.empty()) return;
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::string preload = PreloadLibrary;
  if (const char* old = std::getenv("LD_PRELOAD"); old && *old) preload += std::string(":") + old;
  // The preload must come before AddressSanitizer's runtime, which otherwise refuses to run.
  std::string asan = "verify_asan_link_order=0";
  if (const char* old = std::getenv("ASAN_OPTIONS"); old && *old) asan = std::string(old) + ":" + asan;
  ::setenv("LD_PRELOAD", preload.c_str(), 1);
  ::setenv("ASAN_OPTIONS", asan.c_str(), 1);
  ::setenv(ReexecMark, "1", 1);
  ::execv("/proc/self/exe", argv.data());
  std::perror("cannot start the suite again under umockdev's preload");
}

#ifndef KVEZO_HAVE_UMOCKDEV

bool UsbBedAvailable(std::string* reason) {
  if (reason) *reason = "built without umockdev's development files (package libumockdev-dev)";
  return false;
}
struct TUsbBedState {};
struct TEmulatedBoxState {};
TUsbBed::TUsbBed() : Bed(std::make_unique<TUsbBedState>()) {}
TUsbBed::~TUsbBed() = default;
std::string TUsbBed::Root() const { return {}; }
TEmulatedAnalyzer::TEmulatedAnalyzer(TUsbBed&, TAnalyzerSetup, int, int) {}
TEmulatedAnalyzer::~TEmulatedAnalyzer() = default;
void TEmulatedAnalyzer::Unplug(TUnplugEnd) {}
void TEmulatedAnalyzer::HoldAnchorLoadAfter(int) {}
void TEmulatedAnalyzer::Plug(TPlugAs) {}
void TEmulatedAnalyzer::FailNextRead(TReadFault, int) {}
void TEmulatedAnalyzer::HoldReads(bool) {}
void TEmulatedAnalyzer::StayAwayAfterReenumeration() {}
void TEmulatedAnalyzer::PauseReenumerationAt(TReenumerationPhase) {}
void TEmulatedAnalyzer::ResumeReenumeration() {}
bool TEmulatedAnalyzer::Plugged() const { return false; }
void TEmulatedAnalyzer::SetPace(double) {}
void TEmulatedAnalyzer::WithCore(const std::function<void(TAnalyzerCore&)>&) {}
TUsbBusCounts TEmulatedAnalyzer::Counts() const { return {}; }
std::string TEmulatedAnalyzer::DeviceNode() const { return {}; }
bool TEmulatedAnalyzer::WaitUntil(const std::function<bool()>&, std::chrono::milliseconds) { return false; }

#else

bool UsbBedAvailable(std::string* reason) {
  if (!PreloadActive() || !PreloadLoaded()) {
    if (reason) {
      *reason = PreloadInstalled() ? "not running under umockdev's preload (LD_PRELOAD=libumockdev-preload.so.0)"
                                   : "umockdev's preload is not installed (package umockdev)";
    }
    return false;
  }
  return true;
}

namespace usb_bed {

constexpr int PacketSize = 512;  // high-speed bulk
constexpr std::uint8_t OutEndpoint = 0x02;
constexpr std::uint8_t InEndpoint = 0x86;
constexpr int UsbMajor = 189;

struct TNode;

struct TUrb {
  UMockdevIoctlData* Data = nullptr;    // the client's usbdevfs_urb, referenced
  UMockdevIoctlData* Buffer = nullptr;  // its data buffer, resolved within Data
  UMockdevIoctlClient* Client = nullptr;
  gulong Address = 0;  // where the client keeps the URB
  int Length = 0;
  int Actual = 0;
  usbdevfs_urb* Urb() const { return reinterpret_cast<usbdevfs_urb*>(Data->data); }
};

}  // namespace usb_bed

struct TUsbBedState {
  UMockdevTestbed* Bed = nullptr;
  std::string Root;
  std::mutex Mutex;  // guards Nodes and NextDevnum
  std::map<int, int> NextDevnum;  // per bus: addresses are never reused within a bed
  // Every node a box had in this bed.
  std::vector<std::shared_ptr<usb_bed::TNode>> Nodes;
};

namespace usb_bed {

// One device node's path in the process's one umockdev test bed, with its ioctl handler.
// umockdev gives back neither the listening socket of a handler it attached nor those of a
// test bed it ended, so both live as long as the process: every bed of a suite uses the
// same test bed, and a node path used by an earlier bed is used again, its handler with it.
// A bed hands its node to the path while the node is on the bus.
struct TNodePath {
  std::string DevName;
  UMockdevIoctlBase* Handler = nullptr;
  std::mutex Mutex;  // guards Node
  std::shared_ptr<TNode> Node;
  std::shared_ptr<TNode> Current() {
    std::lock_guard lock(Mutex);
    return Node;
  }
};

struct TSharedTestbed {
  UMockdevTestbed* Bed = nullptr;
  std::string Root;
  std::mutex Mutex;  // guards Paths
  std::map<std::string, std::unique_ptr<TNodePath>> Paths;
};

TSharedTestbed& SharedTestbed() {
  static TSharedTestbed* const shared = [] {
    auto* made = new TSharedTestbed;
    made->Bed = umockdev_testbed_new();
    gchar* root = umockdev_testbed_get_root_dir(made->Bed);
    made->Root = root;
    g_free(root);
    // The test bed is never ended (its worker would have to be joined at exit): its folder
    // goes when the process ends normally.
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(SharedTestbed().Root, ignored);
    });
    return made;
  }();
  return *shared;
}

}  // namespace usb_bed

struct TEmulatedBoxState {
  TEmulatedBoxState(TUsbBedState& bed, TAnalyzerSetup setup, int bus, int port)
      : Bed(bed), Core(std::move(setup)), Bus(bus), Port(port) {}

  TUsbBedState& Bed;
  // Held across each whole change of the box's presence: a re-enumeration's unplug and
  // plug, a test's Plug or Unplug. Taken before Mutex, never while holding it.
  std::mutex BusChange;
  mutable std::mutex Mutex;
  std::condition_variable Changed;
  std::uint64_t Changes = 0;
  TAnalyzerCore Core;
  const int Bus;
  const int Port;
  usb_bed::TNode* Current = nullptr;
  bool ReenumerateAsked = false;
  bool StayAway = false;
  TReenumerationPhase PauseAt = TReenumerationPhase::None;
  bool ReadsHeld = false;
  int AnchorLoadsBeforeHold = -1;  // -1: none is held
  std::optional<TEmulatedAnalyzer::TReadFault> ReadFault;
  int ReadFaultsLeft = 0;
  bool Stop = false;
  double Pace = 0;
  bool PaceIdle = true;
  std::chrono::steady_clock::time_point PaceMark;
  TUsbBusCounts Counts;
  std::thread Device;

  void Touch() {
    ++Changes;
    Changed.notify_all();
  }

  // The box's thread, holding `lock` (of Mutex), is at `phase` of a re-enumeration; it
  // stops there when a test asked for it.
  void PausePoint(TReenumerationPhase phase, std::unique_lock<std::mutex>& lock) {
    Counts.Phase = phase;
    Touch();
    if (PauseAt != phase) return;
    PauseAt = TReenumerationPhase::None;
    Counts.Paused = true;
    Touch();
    Changed.wait(lock, [&] { return !Counts.Paused || Stop; });
  }

  // The bus for a test's Plug or Unplug; Counts() shows the call waiting meanwhile.
  std::unique_lock<std::mutex> TakeBus() {
    std::unique_lock bus(BusChange, std::try_to_lock);
    if (bus.owns_lock()) return bus;
    {
      std::lock_guard lock(Mutex);
      ++Counts.BusCallsWaiting;
      Touch();
    }
    bus.lock();
    std::lock_guard lock(Mutex);
    --Counts.BusCallsWaiting;
    Touch();
    return bus;
  }
};

namespace usb_bed {

struct TNode {
  std::shared_ptr<TEmulatedBoxState> Box;
  int Devnum = 0;
  std::string DevName;   // /dev/bus/usb/BBB/DDD
  std::string SysPath;   // what umockdev gave back
  std::string FifoPath;  // the node in the bed
  int Fifo = -1;         // our end of the node: full while nothing waits to be reaped
  bool Gone = false;
  bool InHalted = false;  // the bulk IN endpoint stalled and was not cleared yet
  TNodePath* Path = nullptr;  // where umockdev's handler reaches it while it is on the bus
  UMockdevIoctlClient* Claimant = nullptr;
  std::deque<TUrb> PendingIn;
  std::deque<TUrb> HeldControl;  // control transfers left in flight (HoldAnchorLoadAfter)
  std::map<UMockdevIoctlClient*, std::deque<TUrb>> Done;

  // Writable for poll exactly while a finished URB waits: drained then, filled otherwise.
  void UpdateReadiness() {
    if (Fifo < 0) return;
    const bool waiting = std::any_of(Done.begin(), Done.end(), [](const auto& d) { return !d.second.empty(); });
    char block[4096];
    if (waiting) {
      while (::read(Fifo, block, sizeof block) > 0) {
      }
    } else {
      std::memset(block, 0, sizeof block);
      while (::write(Fifo, block, sizeof block) > 0) {
      }
      while (::write(Fifo, block, 1) > 0) {
      }
    }
  }

  TNode() = default;
  TNode(const TNode&) = delete;
  TNode& operator=(const TNode&) = delete;
  ~TNode() {
    if (Fifo >= 0) ::close(Fifo);
    for (auto& [client, urbs] : Done) {
      for (const TUrb& urb : urbs) g_object_unref(urb.Data);
    }
    for (const TUrb& urb : PendingIn) g_object_unref(urb.Data);
    for (const TUrb& urb : HeldControl) g_object_unref(urb.Data);
  }

  void Finish(TUrb urb, int status) {
    urb.Urb()->status = status;
    urb.Urb()->actual_length = urb.Actual;
    Done[urb.Client].push_back(urb);
    UpdateReadiness();
  }
};

std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

std::vector<std::uint8_t> Descriptors(const TUsbDeviceIds& ids) {
  auto lo = [](std::uint16_t w) { return static_cast<std::uint8_t>(w & 0xFF); };
  auto hi = [](std::uint16_t w) { return static_cast<std::uint8_t>(w >> 8); };
  return {// device: USB 2.0, vendor class, 64-byte control packets, one configuration
          18, 1, 0x00, 0x02, 0xFF, 0xFF, 0xFF, 64, lo(ids.VendorId), hi(ids.VendorId), lo(ids.ProductId),
          hi(ids.ProductId), lo(ids.DeviceRelease), hi(ids.DeviceRelease), 0, 0, 0, 1,
          // configuration with one interface
          9, 2, 32, 0, 1, 1, 0, 0x80, 50,
          // interface 0, alternate 0, two endpoints, vendor class
          9, 4, 0, 0, 2, 0xFF, 0xFF, 0xFF, 0,
          // bulk OUT 2 and bulk IN 6, 512-byte packets
          7, 5, OutEndpoint, 2, lo(PacketSize), hi(PacketSize), 0, 7, 5, InEndpoint, 2, lo(PacketSize), hi(PacketSize),
          0};
}

// Standard requests the bus side answers itself; the rest go to the box.
int StandardRequest(const TUsbDeviceIds& ids, std::uint8_t type, std::uint8_t request, std::uint16_t value,
                    std::span<std::uint8_t> data) {
  const std::vector<std::uint8_t> all = Descriptors(ids);
  switch (request) {
    case 0x00:  // GET_STATUS
      std::fill(data.begin(), data.end(), 0);
      return static_cast<int>(std::min<std::size_t>(data.size(), 2));
    case 0x06: {  // GET_DESCRIPTOR
      const int kind = value >> 8;
      std::span<const std::uint8_t> descriptor;
      if (kind == 1) descriptor = std::span(all).first(18);
      if (kind == 2) descriptor = std::span(all).subspan(18);
      if (descriptor.empty()) return -EPIPE;
      const std::size_t n = std::min(descriptor.size(), data.size());
      std::copy_n(descriptor.begin(), n, data.begin());
      return static_cast<int>(n);
    }
    case 0x08:  // GET_CONFIGURATION
    case 0x0A:  // GET_INTERFACE
      if (data.empty()) return -EPIPE;
      data[0] = request == 0x08 ? 1 : 0;
      return 1;
    case 0x01:  // CLEAR_FEATURE
    case 0x03:  // SET_FEATURE
    case 0x09:  // SET_CONFIGURATION
    case 0x0B:  // SET_INTERFACE
      return (type & 0x80) ? -EPIPE : 0;
    default:
      return -EPIPE;
  }
}

UMockdevIoctlData* Resolve(UMockdevIoctlData* data, std::size_t offset, std::size_t length) {
  GError* error = nullptr;
  UMockdevIoctlData* resolved = umockdev_ioctl_data_resolve(data, offset, length, &error);
  if (error) g_error_free(error);
  return resolved;
}

// Runs on umockdev's worker thread for every ioctl on the node's path.
gboolean HandleIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
  const std::shared_ptr<TNode> current = static_cast<TNodePath*>(self)->Current();
  if (!current) {
    // A path no bed uses now: a client of an ended bed's node.
    umockdev_ioctl_client_complete(client, -1, ENODEV);
    return TRUE;
  }
  TNode& node = *current;
  TEmulatedBoxState& box = *node.Box;
  const unsigned long request = umockdev_ioctl_client_get_request(client);
  UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
  long result = 0;
  int error = 0;
  auto fail = [&](int code) {
    result = -1;
    error = code;
  };
  std::unique_lock lock(box.Mutex);
  ++box.Counts.Ioctls;
  if (request == USBDEVFS_REAPURB || request == USBDEVFS_REAPURBNDELAY) {
    auto& done = node.Done[client];
    if (!done.empty()) {
      const TUrb urb = done.front();
      done.pop_front();
      node.UpdateReadiness();
      umockdev_ioctl_data_set_ptr(Resolve(arg, 0, sizeof(void*)), 0, urb.Data);
      g_object_unref(urb.Data);
    } else {
      fail(node.Gone ? ENODEV : EAGAIN);
    }
  } else if (node.Gone) {
    fail(ENODEV);
  } else {
    switch (request) {
      case USBDEVFS_GET_CAPABILITIES:
        // Scatter-gather: libusb hands a bulk transfer over as one URB whatever its length.
        *reinterpret_cast<std::uint32_t*>(Resolve(arg, 0, 4)->data) =
            USBDEVFS_CAP_ZERO_PACKET | USBDEVFS_CAP_BULK_SCATTER_GATHER | USBDEVFS_CAP_NO_PACKET_SIZE_LIM;
        break;
      case USBDEVFS_CLAIMINTERFACE:
      case USBDEVFS_DISCONNECT_CLAIM:
        if (node.Claimant && node.Claimant != client) {
          fail(EBUSY);
        } else {
          node.Claimant = client;
        }
        break;
      case USBDEVFS_RELEASEINTERFACE:
        if (node.Claimant == client) node.Claimant = nullptr;
        break;
      case USBDEVFS_IOCTL:
      case USBDEVFS_GETDRIVER:
        fail(ENODATA);  // no kernel driver is bound to the interface
        break;
      case USBDEVFS_CONNECTINFO: {
        auto* info = reinterpret_cast<usbdevfs_connectinfo*>(Resolve(arg, 0, sizeof(usbdevfs_connectinfo))->data);
        info->devnum = static_cast<unsigned>(node.Devnum);
        info->slow = 0;
        break;
      }
      case USBDEVFS_GET_SPEED:
        result = 3;  // high speed
        break;
      case USBDEVFS_CLEAR_HALT:
        if (*reinterpret_cast<const unsigned*>(Resolve(arg, 0, sizeof(unsigned))->data) == InEndpoint) {
          node.InHalted = false;
          ++box.Counts.HaltsCleared;
        }
        break;
      case USBDEVFS_SETINTERFACE:
      case USBDEVFS_SETCONFIGURATION:
      case USBDEVFS_RESETEP:
      case USBDEVFS_RESET:
      case USBDEVFS_DROP_PRIVILEGES:
        break;
      case USBDEVFS_DISCARDURB: {
        const gulong address = *reinterpret_cast<const gulong*>(arg->data);
        const auto held = std::find_if(node.HeldControl.begin(), node.HeldControl.end(),
                                       [&](const TUrb& urb) { return urb.Address == address && urb.Client == client; });
        if (held != node.HeldControl.end()) {
          const TUrb urb = *held;
          node.HeldControl.erase(held);
          ++box.Counts.UrbsDiscarded;
          ++box.Counts.HeldControlsCancelled;
          node.Finish(urb, -ENOENT);
          break;
        }
        const auto found = std::find_if(node.PendingIn.begin(), node.PendingIn.end(),
                                        [&](const TUrb& urb) { return urb.Address == address && urb.Client == client; });
        if (found == node.PendingIn.end()) {
          fail(EINVAL);
        } else {
          const TUrb urb = *found;
          node.PendingIn.erase(found);
          ++box.Counts.UrbsDiscarded;
          node.Finish(urb, -ENOENT);
        }
        break;
      }
      case USBDEVFS_SUBMITURB: {
        UMockdevIoctlData* data = Resolve(arg, 0, sizeof(usbdevfs_urb));
        if (!data) {
          fail(EFAULT);
          break;
        }
        TUrb urb;
        urb.Length = reinterpret_cast<usbdevfs_urb*>(data->data)->buffer_length;
        if (urb.Length > 0) {
          urb.Buffer = Resolve(data, offsetof(usbdevfs_urb, buffer), static_cast<std::size_t>(urb.Length));
          if (!urb.Buffer) {
            fail(EFAULT);
            break;
          }
        }
        urb.Data = static_cast<UMockdevIoctlData*>(g_object_ref(data));
        urb.Client = client;
        urb.Address = data->client_addr;
        ++box.Counts.UrbsSubmitted;
        const usbdevfs_urb* u = urb.Urb();
        if (u->type == USBDEVFS_URB_TYPE_CONTROL && urb.Length >= 8 && box.AnchorLoadsBeforeHold >= 0 &&
            urb.Buffer->data[0] == 0x40 && urb.Buffer->data[1] == 0xA0 && box.AnchorLoadsBeforeHold-- == 0) {
          // Left unanswered until the cable is pulled (or the host gives up on it).
          node.HeldControl.push_back(urb);
          ++box.Counts.ControlsHeld;
        } else if (u->type == USBDEVFS_URB_TYPE_CONTROL && urb.Length >= 8) {
          const std::uint8_t* setup = urb.Buffer->data;
          const std::uint16_t length = std::min<std::uint16_t>(Le16(setup + 6), static_cast<std::uint16_t>(urb.Length - 8));
          const std::span<std::uint8_t> payload(urb.Buffer->data + 8, length);
          const int moved = (setup[0] & 0x60) == 0
                                ? StandardRequest(box.Core.Ids(), setup[0], setup[1], Le16(setup + 2), payload)
                                : box.Core.Control(setup[0], setup[1], Le16(setup + 2), Le16(setup + 4), payload);
          urb.Actual = std::max(moved, 0);
          node.Finish(urb, moved < 0 ? moved : 0);
          if (box.Core.TakeReenumeration()) box.ReenumerateAsked = true;
        } else if (u->type == USBDEVFS_URB_TYPE_BULK && u->endpoint == OutEndpoint) {
          box.Core.Write(std::span<const std::uint8_t>(urb.Buffer ? urb.Buffer->data : nullptr,
                                                       static_cast<std::size_t>(urb.Length)));
          urb.Actual = urb.Length;
          box.Counts.BytesOut += static_cast<std::uint64_t>(urb.Length);
          node.Finish(urb, 0);
        } else if (u->type == USBDEVFS_URB_TYPE_BULK && u->endpoint == InEndpoint) {
          if (node.InHalted) {
            node.Finish(urb, -EPIPE);
          } else {
            node.PendingIn.push_back(urb);
          }
        } else {
          g_object_unref(urb.Data);
          fail(ENOENT);  // no such endpoint
        }
        break;
      }
      default:
        fail(ENOTTY);
        break;
    }
  }
  box.Touch();
  lock.unlock();
  umockdev_ioctl_client_complete(client, result, error);
  return TRUE;
}

void ClientVanished(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
  const std::shared_ptr<TNode> current = static_cast<TNodePath*>(self)->Current();
  if (!current) return;
  TNode& node = *current;
  std::lock_guard lock(node.Box->Mutex);
  if (node.Claimant == client) node.Claimant = nullptr;
  auto dropAll = [](std::deque<TUrb>& urbs) {
    for (const TUrb& urb : urbs) g_object_unref(urb.Data);
    urbs.clear();
  };
  std::deque<TUrb> mine;
  for (std::deque<TUrb>* inFlight : {&node.PendingIn, &node.HeldControl}) {
    for (auto it = inFlight->begin(); it != inFlight->end();) {
      if (it->Client == client) {
        mine.push_back(*it);
        it = inFlight->erase(it);
      } else {
        ++it;
      }
    }
  }
  dropAll(mine);
  if (auto done = node.Done.find(client); done != node.Done.end()) {
    dropAll(done->second);
    node.Done.erase(done);
  }
  node.UpdateReadiness();
  node.Box->Touch();
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  char pair[3];
  for (std::uint8_t b : bytes) {
    std::snprintf(pair, sizeof pair, "%02X", b);
    text += pair;
  }
  return text;
}

std::string Padded(int value, int width) {
  std::string text = std::to_string(value);
  return std::string(static_cast<std::size_t>(std::max(0, width - static_cast<int>(text.size()))), '0') + text;
}

// Puts a node for the box into the bed: handler first, then the node, then the records
// and their add uevent, so that whoever hears of the arrival finds everything in place.
// The caller holds box->BusChange.
void PlugNode(const std::shared_ptr<TEmulatedBoxState>& box, const TUsbDeviceIds& ids, bool reenumerating = false) {
  TUsbBedState& bed = box->Bed;
  int devnum = 0;
  {
    std::lock_guard lock(bed.Mutex);
    auto [next, fresh] = bed.NextDevnum.try_emplace(box->Bus, 2);
    devnum = next->second++;
  }
  auto node = std::make_shared<TNode>();
  node->Box = box;
  node->Devnum = devnum;
  const std::string bus = Padded(box->Bus, 3);
  const std::string dev = Padded(devnum, 3);
  node->DevName = "/dev/bus/usb/" + bus + "/" + dev;
  {
    std::lock_guard lock(bed.Mutex);
    bed.Nodes.push_back(node);
  }
  GError* error = nullptr;
  TSharedTestbed& shared = SharedTestbed();
  {
    std::lock_guard lock(shared.Mutex);
    std::unique_ptr<TNodePath>& path = shared.Paths[node->DevName];
    if (!path) {
      auto made = std::make_unique<TNodePath>();
      made->DevName = node->DevName;
      made->Handler = umockdev_ioctl_base_new();
      g_signal_connect(made->Handler, "handle-ioctl", G_CALLBACK(HandleIoctl), made.get());
      g_signal_connect(made->Handler, "client-vanished", G_CALLBACK(ClientVanished), made.get());
      if (!umockdev_testbed_attach_ioctl(shared.Bed, node->DevName.c_str(), made->Handler, &error)) {
        std::fprintf(stderr, "emulated analyzer: cannot attach to %s: %s\n", node->DevName.c_str(),
                     error ? error->message : "?");
        if (error) g_error_free(error);
        g_object_unref(made->Handler);
        shared.Paths.erase(node->DevName);
        return;
      }
      path = std::move(made);
    }
    node->Path = path.get();
    std::lock_guard pathLock(path->Mutex);
    path->Node = node;
  }
  const std::string folder = bed.Root + "/dev/bus/usb/" + bus;
  std::filesystem::create_directories(folder);
  node->FifoPath = folder + "/" + dev;
  ::unlink(node->FifoPath.c_str());
  ::mkfifo(node->FifoPath.c_str(), 0666);
  node->Fifo = ::open(node->FifoPath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  {
    std::unique_lock lock(box->Mutex);
    node->UpdateReadiness();
    if (reenumerating) box->PausePoint(TReenumerationPhase::Arriving, lock);
  }
  const std::string name = std::to_string(box->Bus) + "-" + std::to_string(box->Port);
  const int minor = (box->Bus - 1) * 128 + devnum - 1;
  char product[32];
  std::snprintf(product, sizeof product, "%x/%x/%x", ids.VendorId, ids.ProductId, ids.DeviceRelease);
  char vendorText[8], productText[8], releaseText[8];
  std::snprintf(vendorText, sizeof vendorText, "%04x", ids.VendorId);
  std::snprintf(productText, sizeof productText, "%04x", ids.ProductId);
  std::snprintf(releaseText, sizeof releaseText, "%04x", ids.DeviceRelease);
  std::ostringstream record;
  record << "P: /devices/" << name << "\n"
         << "E: DEVNAME=" << node->DevName << "\n"
         << "E: DEVTYPE=usb_device\n"
         << "E: DRIVER=usb\n"
         << "E: SUBSYSTEM=usb\n"
         << "E: PRODUCT=" << product << "\n"
         << "E: TYPE=255/255/255\n"
         << "E: BUSNUM=" << bus << "\n"
         << "E: DEVNUM=" << dev << "\n"
         << "E: MAJOR=" << UsbMajor << "\n"
         << "E: MINOR=" << minor << "\n"
         << "A: busnum=" << box->Bus << "\n"
         << "A: devnum=" << devnum << "\n"
         << "A: devpath=" << box->Port << "\n"
         << "A: speed=480\n"
         << "A: bConfigurationValue=1\n"
         << "A: bNumConfigurations=1\n"
         << "A: bNumInterfaces= 1\n"
         << "A: idVendor=" << vendorText << "\n"
         << "A: idProduct=" << productText << "\n"
         << "A: bcdDevice=" << releaseText << "\n"
         << "A: dev=" << UsbMajor << ":" << minor << "\n"
         << "H: descriptors=" << Hex(Descriptors(ids)) << "\n";
  if (!umockdev_testbed_add_from_string(bed.Bed, record.str().c_str(), &error)) {
    std::fprintf(stderr, "emulated analyzer: cannot add %s: %s\n", name.c_str(), error ? error->message : "?");
    if (error) g_error_free(error);
    return;
  }
  node->SysPath = "/sys/devices/" + name;
  std::lock_guard lock(box->Mutex);
  box->Current = node.get();
  ++box->Counts.Plugs;
  box->Touch();
}

// Takes the box's current node off the bus: transfers in flight end as on a disconnect,
// the remove uevent goes out, then the records and the node go. A re-enumeration the box
// asked for and has not begun is over: the box is no longer there to leave. The caller
// holds box->BusChange.
void UnplugNode(const std::shared_ptr<TEmulatedBoxState>& box, int inFlightStatus = -ESHUTDOWN) {
  TNode* node = nullptr;
  {
    std::lock_guard lock(box->Mutex);
    node = box->Current;
    if (!node) return;
    box->Current = nullptr;
    if (std::exchange(box->ReenumerateAsked, false)) ++box->Counts.ReenumerationsPulled;
    node->Gone = true;
    for (std::deque<TUrb>* inFlight : {&node->PendingIn, &node->HeldControl}) {
      while (!inFlight->empty()) {
        const TUrb urb = inFlight->front();
        inFlight->pop_front();
        node->Finish(urb, inFlightStatus);
      }
    }
    box->Core.DropReplies();
    ++box->Counts.Removals;
    box->Touch();
  }
  umockdev_testbed_uevent(box->Bed.Bed, node->SysPath.c_str(), "remove");
  umockdev_testbed_remove_device(box->Bed.Bed, node->SysPath.c_str());
  // The node in the bed goes with the records; our end stays open for clients that still
  // hold theirs, until the bed ends.
  ::unlink(node->FifoPath.c_str());
}

// The box's own thread: it re-enumerates when its controller asks, and moves replies into
// bulk IN transfers packet by packet at its pace.
void DeviceLoop(const std::shared_ptr<TEmulatedBoxState>& box) {
  using Clock = std::chrono::steady_clock;
  std::unique_lock lock(box->Mutex);
  std::vector<std::uint8_t> packet;
  while (!box->Stop) {
    if (box->ReenumerateAsked) {
      // The unplug and the plug are one change of the bus: a test's Plug or Unplug comes
      // before the pair or after it, never between.
      box->PausePoint(TReenumerationPhase::Asked, lock);
      lock.unlock();
      std::unique_lock bus(box->BusChange);
      lock.lock();
      if (!box->ReenumerateAsked) {  // the cable was pulled meanwhile
        box->Counts.Phase = TReenumerationPhase::None;
        box->Touch();
        continue;
      }
      box->ReenumerateAsked = false;
      ++box->Counts.Reenumerations;
      const bool stayAway = std::exchange(box->StayAway, false);
      box->PausePoint(TReenumerationPhase::Leaving, lock);
      lock.unlock();
      UnplugNode(box);
      lock.lock();
      box->PausePoint(TReenumerationPhase::Away, lock);
      if (!stayAway) {
        const TUsbDeviceIds ids = box->Core.Ids();
        lock.unlock();
        PlugNode(box, ids, true);
        lock.lock();
        box->PausePoint(TReenumerationPhase::Back, lock);
      }
      box->Counts.Phase = TReenumerationPhase::None;
      box->Touch();
      continue;
    }
    TNode* node = box->Current;
    if (box->ReadsHeld || (node && node->InHalted)) node = nullptr;  // nothing moves on the IN pipe
    const std::size_t ready = box->Core.RepliesReady();
    if (node && !node->PendingIn.empty() && ready == 0 && node->PendingIn.front().Actual > 0) {
      // Nothing more to send: a zero-length packet ends the transfer that holds data.
      const TUrb urb = node->PendingIn.front();
      node->PendingIn.pop_front();
      node->Finish(urb, 0);
      box->Touch();
      continue;
    }
    if (!node || node->PendingIn.empty() || ready == 0) {
      if (ready == 0) box->PaceIdle = true;
      box->Changed.wait(lock);
      continue;
    }
    if (box->ReadFault) {
      const TEmulatedAnalyzer::TReadFault fault = *box->ReadFault;
      if (--box->ReadFaultsLeft <= 0) box->ReadFault.reset();
      TUrb urb = node->PendingIn.front();
      node->PendingIn.pop_front();
      packet.clear();
      int status = 0;
      if (fault == TEmulatedAnalyzer::TReadFault::Stall) {
        node->InHalted = true;
        status = -EPIPE;
      } else if (fault == TEmulatedAnalyzer::TReadFault::Babble) {
        box->Core.TakeReplies(PacketSize / 32, packet);  // what the box sent too much of is lost
        status = -EOVERFLOW;
      } else {
        box->Core.TakeReplies(1, packet);
        const std::size_t half = 16;
        std::copy_n(packet.begin(), half, urb.Buffer->data + urb.Actual);
        urb.Actual += static_cast<int>(half);
        ++box->Counts.InPackets;
        ++box->Counts.ShortInPackets;
        box->Counts.BytesIn += half;
      }
      node->Finish(urb, status);
      box->Touch();
      continue;
    }
    const std::size_t records = std::min<std::size_t>(ready, PacketSize / 32);
    if (box->Pace > 0) {
      const auto now = Clock::now();
      if (box->PaceIdle) {
        box->PaceMark = now;
        box->PaceIdle = false;
      }
      const auto due = box->PaceMark + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(static_cast<double>(records) / box->Pace));
      if (now < due) {
        box->Changed.wait_until(lock, due);
        continue;
      }
      box->PaceMark = due;
    }
    TUrb& urb = node->PendingIn.front();
    const std::size_t room = static_cast<std::size_t>(urb.Length - urb.Actual) / 32;
    packet.clear();
    box->Core.TakeReplies(std::min(records, room), packet);
    std::copy(packet.begin(), packet.end(), urb.Buffer->data + urb.Actual);
    urb.Actual += static_cast<int>(packet.size());
    ++box->Counts.InPackets;
    box->Counts.BytesIn += packet.size();
    const bool shortPacket = packet.size() < static_cast<std::size_t>(PacketSize);
    if (shortPacket) ++box->Counts.ShortInPackets;
    if (shortPacket || urb.Length - urb.Actual < PacketSize) {
      const TUrb full = urb;
      node->PendingIn.pop_front();
      node->Finish(full, 0);
    }
    box->Touch();
  }
}

}  // namespace usb_bed

using usb_bed::DeviceLoop;
using usb_bed::PlugNode;
using usb_bed::TUrb;
using usb_bed::UnplugNode;

TUsbBed::TUsbBed() : Bed(std::make_unique<TUsbBedState>()) {
  usb_bed::TSharedTestbed& shared = usb_bed::SharedTestbed();
  Bed->Bed = shared.Bed;
  Bed->Root = shared.Root;
  // What umockdev's constructor set: children find the bed through it.
  ::setenv("UMOCKDEV_DIR", Bed->Root.c_str(), 1);
}

TUsbBed::~TUsbBed() {
  std::vector<std::shared_ptr<usb_bed::TNode>> nodes;
  {
    std::lock_guard lock(Bed->Mutex);
    nodes.swap(Bed->Nodes);
  }
  // Their paths forget them; a handler still busy with one keeps it until it returns.
  for (const auto& node : nodes) {
    if (!node->Path) continue;
    std::lock_guard lock(node->Path->Mutex);
    if (node->Path->Node == node) node->Path->Node.reset();
  }
}

std::string TUsbBed::Root() const { return Bed->Root; }

TEmulatedAnalyzer::TEmulatedAnalyzer(TUsbBed& bed, TAnalyzerSetup setup, int bus, int port)
    : Box(std::make_shared<TEmulatedBoxState>(bed.State(), std::move(setup), bus, port)) {
  {
    const std::lock_guard busChange(Box->BusChange);
    PlugNode(Box, Box->Core.Ids());
  }
  Box->Device = std::thread([box = Box] { DeviceLoop(box); });
}

TEmulatedAnalyzer::~TEmulatedAnalyzer() {
  {
    std::lock_guard lock(Box->Mutex);
    Box->Stop = true;
    Box->Touch();
  }
  Box->Device.join();
  const std::lock_guard busChange(Box->BusChange);
  UnplugNode(Box);
}

void TEmulatedAnalyzer::HoldAnchorLoadAfter(int accepted) {
  std::lock_guard lock(Box->Mutex);
  Box->AnchorLoadsBeforeHold = accepted;
}

void TEmulatedAnalyzer::Unplug(TUnplugEnd end) {
  const std::unique_lock bus = Box->TakeBus();
  UnplugNode(Box, end == TUnplugEnd::NoDevice ? -ENODEV : -ESHUTDOWN);
}

void TEmulatedAnalyzer::Plug(TPlugAs as) {
  const std::unique_lock bus = Box->TakeBus();
  TUsbDeviceIds ids;
  {
    std::lock_guard lock(Box->Mutex);
    if (Box->Current) return;
    if (as == TPlugAs::FirstPlugged) {
      Box->Core.PowerCycle();
    } else {
      Box->Core.PowerCycle(as == TPlugAs::Warm);
    }
    ids = Box->Core.Ids();
  }
  PlugNode(Box, ids);
}

void TEmulatedAnalyzer::PauseReenumerationAt(TReenumerationPhase phase) {
  std::lock_guard lock(Box->Mutex);
  Box->PauseAt = phase;
}

void TEmulatedAnalyzer::ResumeReenumeration() {
  std::lock_guard lock(Box->Mutex);
  Box->Counts.Paused = false;
  Box->Touch();
}

void TEmulatedAnalyzer::FailNextRead(TReadFault fault, int count) {
  std::lock_guard lock(Box->Mutex);
  Box->ReadFault = fault;
  Box->ReadFaultsLeft = count;
  Box->Touch();
}

void TEmulatedAnalyzer::HoldReads(bool hold) {
  std::lock_guard lock(Box->Mutex);
  Box->ReadsHeld = hold;
  Box->Touch();
}

void TEmulatedAnalyzer::StayAwayAfterReenumeration() {
  std::lock_guard lock(Box->Mutex);
  Box->StayAway = true;
}

bool TEmulatedAnalyzer::Plugged() const {
  std::lock_guard lock(Box->Mutex);
  return Box->Current != nullptr;
}

void TEmulatedAnalyzer::SetPace(double repliesPerSecond) {
  std::lock_guard lock(Box->Mutex);
  Box->Pace = std::max(repliesPerSecond, 0.0);
  Box->PaceIdle = true;
  Box->Touch();
}

namespace {
// The box whose wait is asking its condition on this thread, and how many changes the
// condition made meanwhile: a condition that reads through WithCore touches the box each
// time it is asked, and a wait that took that for news would never give up.
thread_local const TEmulatedBoxState* AskingCondition = nullptr;
thread_local std::uint64_t ConditionChanges = 0;
}  // namespace

void TEmulatedAnalyzer::WithCore(const std::function<void(TAnalyzerCore&)>& action) {
  std::lock_guard lock(Box->Mutex);
  action(Box->Core);
  Box->Touch();
  if (AskingCondition == Box.get()) ++ConditionChanges;
}

TUsbBusCounts TEmulatedAnalyzer::Counts() const {
  std::lock_guard lock(Box->Mutex);
  TUsbBusCounts counts = Box->Counts;
  counts.ReadsWaiting = Box->Current ? static_cast<int>(Box->Current->PendingIn.size()) : 0;
  return counts;
}

std::string TEmulatedAnalyzer::DeviceNode() const {
  std::lock_guard lock(Box->Mutex);
  return Box->Current ? Box->Current->DevName : std::string();
}

bool TEmulatedAnalyzer::WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds patience) {
  const auto giveUp = std::chrono::steady_clock::now() + patience;
  struct TAsking {
    const TEmulatedBoxState* Outer;
    std::uint64_t OuterChanges;
    explicit TAsking(const TEmulatedBoxState* box) : Outer(AskingCondition), OuterChanges(ConditionChanges) {
      AskingCondition = box;
      ConditionChanges = 0;
    }
    ~TAsking() {
      AskingCondition = Outer;
      ConditionChanges = OuterChanges;
    }
  };
  for (;;) {
    std::uint64_t seen = 0;
    {
      std::lock_guard lock(Box->Mutex);
      seen = Box->Changes;
    }
    {
      const TAsking asking(Box.get());
      if (condition()) return true;
      // What the condition changed itself is no news to wait for; a change from elsewhere
      // meanwhile still is.
      seen += ConditionChanges;
    }
    // A box that keeps changing (sweeping) wakes the wait again and again: the patience
    // holds all the same.
    if (std::chrono::steady_clock::now() >= giveUp) return false;
    std::unique_lock lock(Box->Mutex);
    if (!Box->Changed.wait_until(lock, giveUp, [&] { return Box->Changes != seen; })) return false;
  }
}

#endif
