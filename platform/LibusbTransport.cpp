/*
 * Turns device names into shared libusb handles and moves bulk and control data over them. A name
 * gives a number, the number picks the n-th configured device in port order, and later opens of
 * that name reuse the same record. A bulk transfer is submitted asynchronously and its calling
 * thread handles libusb events until it ends; the GUI thread handles them too, from socket
 * notifiers or a timer. Hotplug callbacks or periodic scans post a device-tree notice to the event
 * loop. One mutex guards the name and handle tables, another in each device record guards its
 * transfers in flight.
 */
#include "platform/LibusbTransport.h"

#include <libusb.h>
#include <poll.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <numeric>
#include <set>

#include "core/Lang.h"
#include "platform/OperatorNotifier.h"

// Rounds down to a multiple of the least common multiple of 32 and the packet size; a packet size
// of 0 or less counts as 512. With 64-byte packets 1000 gives 960, with 512-byte packets it gives
// 512, and 500 with 512-byte packets gives 0.
std::size_t WholePacketReadSize(std::size_t size, int maxPacketSize) {
  const std::size_t packet = maxPacketSize > 0 ? static_cast<std::size_t>(maxPacketSize) : 512;
  const std::size_t unit = std::lcm<std::size_t>(32, packet);
  return size / unit * unit;
}

namespace {

// Counted over the whole process, not per transport, and atomic because transfers begin and end on
// whichever thread asks for them.
std::atomic<long> LiveTransfers{0};
std::atomic<long> LiveHandles{0};

// libusb takes 0 as no time-out, so a bulk transfer lasts until it completes, fails or is
// cancelled.
constexpr int TimeoutlessTransfer = 0;

// libusb's request-type parts are separate enumerations; combine them as bytes.
constexpr std::uint8_t RequestType(int direction, int type, int recipient) {
  return static_cast<std::uint8_t>(direction | type | recipient);
}
constexpr std::uint8_t VendorToDevice(bool in) {
  return RequestType(in ? LIBUSB_ENDPOINT_IN : LIBUSB_ENDPOINT_OUT, LIBUSB_REQUEST_TYPE_VENDOR,
                     LIBUSB_RECIPIENT_DEVICE);
}
constexpr std::int64_t RescanIntervalMs = 1000;

// One device opened by name; the session's, reader's and writer's opens share it.
struct TOpenDevice {
  // The key in ByName, kept here so that the last close can erase the entry.
  std::string Name;
  // Null until opened and again after Release, which uses that to do nothing the second time.
  libusb_device_handle* Handle = nullptr;
  // The number of entries in Handles that point here; changed only under the transport's Mutex.
  int Users = 0;
  std::uint8_t Endpoints[2] = {0, 0};  // pipe 0 out, pipe 1 in; 0 when missing
  // Stays at 512 when libusb cannot tell the packet size of the IN endpoint.
  int InPacketSize = 512;
  TUsbDeviceIds Ids;
  std::mutex Mutex;  // guards InFlight
  // Indexed by pipe and not owning: Transfer allocates and frees what is noted here. There is one
  // slot per pipe, so a pipe carries one transfer at a time.
  libusb_transfer* InFlight[2] = {nullptr, nullptr};
  // A transfer on it ended because the device is gone from the bus.
  std::atomic<bool> Left = false;
};

// The GUI-thread subscriber of the device-tree notice; posted work keeps it alive.
struct TTreeNotice {
  std::function<void()> Handler;
  void Fire() const {
    // Calls a copy, so a handler that installs another one does not destroy the function it is
    // running in.
    const auto handler = Handler;
    if (handler) handler();
  }
};

// Runs on whichever thread is handling events, not necessarily the one that waits. It only raises
// the waiter's flag; the waiter reads the status and frees the transfer itself.
void LIBUSB_CALL TransferDone(libusb_transfer* transfer) { *static_cast<int*>(transfer->user_data) = 1; }

// The bus number followed by the port at each hub level, for example {1, 2, 3} for port 3 of a hub
// on port 2 of bus 1. An error gives a negative count, the loop does not run and the bus number
// stands alone.
std::vector<std::uint8_t> PortPath(libusb_device* device) {
  std::uint8_t ports[8];
  const int count = libusb_get_port_numbers(device, ports, sizeof ports);
  std::vector<std::uint8_t> path;
  path.reserve(9);
  path.push_back(libusb_get_bus_number(device));
  for (int i = 0; i < count; ++i) path.push_back(ports[i]);
  return path;
}

class TLibusbTransport : public IUsbTransport {
 public:
  TLibusbTransport(IEventLoop& loop, TLibusbOptions options)
      : Loop(loop), Poster(loop.poster()), Options(std::move(options)) {
    const int result = libusb_init(&Context);
    if (result != LIBUSB_SUCCESS) {
      // A null Context marks a transport that never started: OpenDevice refuses on it and the
      // destructor has nothing of libusb to undo.
      Context = nullptr;
      ShowOperatorMessage(std::string(LangText("The USB library could not be started (",
                                               "Не удалось запустить библиотеку USB (")) +
                          libusb_error_name(result) +
                          LangText("): the program runs without an instrument.",
                                   "): программа работает без прибора."));
      return;
    }
    if (Options.UseHotplug && libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG)) {
      // Without the enumerate flag libusb reports only later changes, not the devices attached
      // already.
      HasHotplug = libusb_hotplug_register_callback(
                       Context,
                       static_cast<libusb_hotplug_event>(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED |
                                                         LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
                       LIBUSB_HOTPLUG_NO_FLAGS, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
                       LIBUSB_HOTPLUG_MATCH_ANY, &TLibusbTransport::HotplugEvent, this,
                       &HotplugHandle) == LIBUSB_SUCCESS;
    }
    // The first scan is the baseline, so devices attached at start are not told as arrivals by the
    // first Rescan.
    if (!HasHotplug) Present = ScanPresent();
    WatchPollDescriptors();
    // The timer stands in for whichever half is missing: it handles events when no descriptors are
    // watched, and also compares scans when there is no hotplug. With both present it is not
    // started.
    if (!HasHotplug || !WatchingDescriptors) {
      std::weak_ptr<int> alive = Alive;
      RescanTimer = Loop.startTimer(RescanIntervalMs, true, [this, alive] {
        if (alive.expired()) return;
        HandleEventsNow();
        if (!HasHotplug) Rescan();
      });
    }
  }

  ~TLibusbTransport() override {
    // Expires the weak pointers first, so a rebuild still queued in the loop finds the transport
    // gone and leaves `this` alone.
    Alive.reset();
    if (RescanTimer) Loop.stopTimer(RescanTimer);
    if (!Context) return;
    // The callbacks are removed and the notifiers destroyed before libusb_exit, which closes the
    // descriptors they watch.
    libusb_set_pollfd_notifiers(Context, nullptr, nullptr, nullptr);
    Notifiers.clear();
    if (HasHotplug) libusb_hotplug_deregister_callback(Context, HotplugHandle);
    {
      std::lock_guard lock(Mutex);
      // Device handles must be closed while the context still exists, whatever their user counts
      // say.
      for (auto& [name, device] : ByName) Release(*device);
      ByName.clear();
      Handles.clear();
    }
    libusb_exit(Context);
  }

  // Gives each caller a handle of its own on one shared record. Three opens of the same name make
  // three handle numbers, Users at 3 and a single libusb handle, since interface 0 is claimed only
  // once. On failure the handle is left as NoUsbHandle.
  bool OpenDevice(const std::string& name, TUsbHandle& handle) override {
    handle = NoUsbHandle;
    const int number = UsbDeviceNumber(name);
    if (!Context || number < 0) return false;
    // Held through the probe as well, so two threads opening the same name cannot both miss it in
    // ByName and open the device twice.
    std::lock_guard lock(Mutex);
    auto known = ByName.find(name);
    if (known == ByName.end()) {
      auto device = OpenNth(number);
      if (!device) return false;
      device->Name = name;
      known = ByName.emplace(name, std::move(device)).first;
    }
    ++known->second->Users;
    // Numbers count up and are not taken again after a close, so an old handle does not come to
    // mean a newer device.
    handle = ++LastHandle;
    Handles.emplace(handle, known->second);
    return true;
  }

  // Drops one user; the device itself is closed when the count reaches 0. An unknown or already
  // closed handle is ignored.
  void CloseDevice(TUsbHandle handle) override {
    std::lock_guard lock(Mutex);
    const auto found = Handles.find(handle);
    if (found == Handles.end()) return;
    // Keeps the record alive after both tables have let go of it, for Release to work on.
    const std::shared_ptr<TOpenDevice> device = found->second;
    Handles.erase(found);
    if (--device->Users > 0) return;
    ByName.erase(device->Name);
    Release(*device);
  }

  // Asks nothing of the device: an open handle is proof enough, because Open succeeds only after
  // claiming the interface.
  bool CheckDriver(TUsbHandle handle) override { return Find(handle) != nullptr; }
  bool TransfersBlockInKernel() const override { return true; }

  bool ReadDeviceIds(TUsbHandle handle, TUsbDeviceIds& ids) override {
    const auto device = Find(handle);
    if (!device) return false;
    // Read once at open, so this causes no bus traffic and still answers after the device has
    // left.
    ids = device->Ids;
    return true;
  }

  TUsbTransfer BulkWrite(TUsbHandle handle, std::span<const std::uint8_t> data) override {
    const auto device = Find(handle);
    if (!device) return {};
    // libusb takes a mutable buffer for either direction; an OUT transfer only reads it.
    return Transfer(*device, UsbOutPipe, const_cast<std::uint8_t*>(data.data()), data.size());
  }

  TUsbTransfer BulkRead(TUsbHandle handle, std::span<std::uint8_t> buffer) override {
    const auto device = Find(handle);
    if (!device) return {};
    // The tail of the buffer beyond whole packets stays unused, and a buffer too small for one
    // unit starts no transfer.
    const std::size_t size = WholePacketReadSize(buffer.size(), device->InPacketSize);
    if (size == 0) return {};
    return Transfer(*device, UsbInPipe, buffer.data(), size);
  }

  // Only asks for the cancel; the thread inside Transfer then sees the transfer end and returns.
  // True is also the answer when the pipe was idle.
  bool AbortPipe(TUsbHandle handle, int pipe) override {
    const auto device = Find(handle);
    if (!device || (pipe != UsbOutPipe && pipe != UsbInPipe)) return false;
    // Transfer clears the slot under this mutex before it frees, so the pointer cannot go stale
    // between the test and the cancel.
    std::lock_guard lock(device->Mutex);
    if (device->InFlight[pipe]) libusb_cancel_transfer(device->InFlight[pipe]);
    return true;
  }

  bool VendorRequest(TUsbHandle handle, TUsbDirection direction, std::uint8_t request, std::uint16_t value,
                     std::uint16_t index, std::span<std::uint8_t> data, int& transferred) override {
    transferred = 0;
    const auto device = Find(handle);
    // The length field of a control request has 16 bits, so anything longer is refused rather than
    // cut by the cast.
    if (!device || data.size() > 0xFFFF) return false;
    const std::uint8_t type = VendorToDevice(direction == TUsbDirection::In);
    // The time-out is at least 1 ms because libusb would take 0 as waiting without limit. A short
    // answer still succeeds, with its length in `transferred`.
    const int result = libusb_control_transfer(device->Handle, type, request, value, index, data.data(),
                                               static_cast<std::uint16_t>(data.size()),
                                               static_cast<unsigned>(std::max(Options.ControlTimeoutMs, 1)));
    if (result < 0) {
      if (result == LIBUSB_ERROR_NO_DEVICE) device->Left = true;
      return false;
    }
    transferred = result;
    return true;
  }

  bool DeviceLeft(TUsbHandle handle) override {
    const auto device = Find(handle);
    // Set by a failed transfer or request and not cleared again in this record; after the last
    // close a new open starts with a fresh one.
    return device && device->Left;
  }

  bool AnchorDownload(TUsbHandle handle, std::uint16_t address, std::span<const std::uint8_t> data) override {
    const auto device = Find(handle);
    if (!device || data.size() > 0xFFFF) return false;
    // libusb wants a mutable buffer, so the bytes are copied.
    std::vector<std::uint8_t> bytes(data.begin(), data.end());
    const int result = libusb_control_transfer(
        device->Handle, VendorToDevice(false),
        AnchorLoadRequest, address, 0, bytes.data(), static_cast<std::uint16_t>(bytes.size()),
        static_cast<unsigned>(std::max(Options.ControlTimeoutMs, 1)));
    if (result == static_cast<int>(bytes.size())) return true;
    // Noted before the reset case is judged, so a download can succeed and still leave the device
    // marked as gone.
    if (result == LIBUSB_ERROR_NO_DEVICE) device->Left = true;
    // Released from reset, the controller may run firmware that leaves the bus before the
    // request is acknowledged.
    const bool releasesCpu = (address == Fx2CpuControlAddress || address == EzUsbCpuControlAddress) &&
                             bytes.size() == 1 && bytes[0] == 0;
    return releasesCpu && (result == LIBUSB_ERROR_IO || result == LIBUSB_ERROR_NO_DEVICE ||
                           result == LIBUSB_ERROR_PIPE);
  }

  // Notices already queued hold the shared TTreeNotice rather than a copy of the handler, so they
  // call the one installed when they run.
  void SetDeviceTreeChanged(std::function<void()> handler) override { Notice->Handler = std::move(handler); }

 private:
  // Returns a shared pointer taken under the lock, so the record outlives a close by another
  // thread while the caller uses it.
  std::shared_ptr<TOpenDevice> Find(TUsbHandle handle) {
    std::lock_guard lock(Mutex);
    const auto found = Handles.find(handle);
    return found == Handles.end() ? nullptr : found->second;
  }

  bool Configured(libusb_device* device) const {
    libusb_device_descriptor descriptor;
    if (libusb_get_device_descriptor(device, &descriptor) != LIBUSB_SUCCESS) return false;
    return std::find(Options.Pairs.begin(), Options.Pairs.end(),
                     std::pair(descriptor.idVendor, descriptor.idProduct)) != Options.Pairs.end();
  }

  // The configured devices attached now, in the order of their numbers, each referenced.
  std::vector<libusb_device*> ConfiguredDevices() {
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(Context, &list);
    std::vector<libusb_device*> devices;
    for (ssize_t i = 0; i < count; ++i) {
      // Takes a reference of its own, because freeing the list below drops the one the list holds.
      if (Configured(list[i])) devices.push_back(libusb_ref_device(list[i]));
    }
    if (count >= 0) libusb_free_device_list(list, 1);
    // Vectors compare element by element as numbers: {1, 2} comes before {1, 2, 3}, and that
    // before {1, 10}.
    std::sort(devices.begin(), devices.end(),
              [](libusb_device* a, libusb_device* b) { return PortPath(a) < PortPath(b); });
    return devices;
  }

  std::shared_ptr<TOpenDevice> OpenNth(int number) {
    std::vector<libusb_device*> devices = ConfiguredDevices();
    std::shared_ptr<TOpenDevice> opened;
    if (number < static_cast<int>(devices.size())) opened = Open(devices[number]);
    // The opened handle holds its own reference to the device, so the whole list can be let go.
    for (libusb_device* device : devices) libusb_unref_device(device);
    return opened;
  }

  // Either returns a device with interface 0 claimed or leaves nothing open. A refusal for lack of
  // rights is told to the operator from both steps that can meet it.
  std::shared_ptr<TOpenDevice> Open(libusb_device* usbDevice) {
    auto device = std::make_shared<TOpenDevice>();
    const int opened = libusb_open(usbDevice, &device->Handle);
    if (opened != LIBUSB_SUCCESS) {
      if (opened == LIBUSB_ERROR_ACCESS) TellPermissionOnce();
      return nullptr;
    }
    ++LiveHandles;
    // Must come before the claim, which is the call that detaches a kernel driver; libusb attaches
    // it again on release.
    libusb_set_auto_detach_kernel_driver(device->Handle, 1);
    const int claimed = libusb_claim_interface(device->Handle, 0);
    if (claimed != LIBUSB_SUCCESS) {
      if (claimed == LIBUSB_ERROR_ACCESS) TellPermissionOnce();
      libusb_close(device->Handle);
      --LiveHandles;
      return nullptr;
    }
    libusb_device_descriptor descriptor;
    if (libusb_get_device_descriptor(usbDevice, &descriptor) == LIBUSB_SUCCESS) {
      device->Ids = {descriptor.idVendor, descriptor.idProduct, descriptor.bcdDevice};
    }
    FindEndpoints(usbDevice, *device);
    return device;
  }

  void FindEndpoints(libusb_device* usbDevice, TOpenDevice& device) const {
    // The interface's current alternate setting (GET_INTERFACE); the first when it will not say.
    std::uint8_t alternate = 0;
    if (libusb_control_transfer(device.Handle, RequestType(LIBUSB_ENDPOINT_IN, LIBUSB_REQUEST_TYPE_STANDARD, LIBUSB_RECIPIENT_INTERFACE),
                                LIBUSB_REQUEST_GET_INTERFACE, 0, 0, &alternate, 1,
                                static_cast<unsigned>(std::max(Options.ControlTimeoutMs, 1))) != 1) {
      alternate = 0;
    }
    libusb_config_descriptor* config = nullptr;
    if (libusb_get_active_config_descriptor(usbDevice, &config) == LIBUSB_SUCCESS && config->bNumInterfaces > 0) {
      const libusb_interface& interface = config->interface[0];
      for (int a = 0; a < interface.num_altsetting; ++a) {
        const libusb_interface_descriptor& setting = interface.altsetting[a];
        if (setting.bAlternateSetting != alternate) continue;
        for (int pipe = 0; pipe < 2 && pipe < setting.bNumEndpoints; ++pipe) {
          // Taken by position, not by direction: the first endpoint becomes pipe 0 and the second
          // pipe 1. A missing one stays 0, and Transfer refuses it.
          device.Endpoints[pipe] = setting.endpoint[pipe].bEndpointAddress;
        }
      }
    }
    if (config) libusb_free_config_descriptor(config);
    // Configured addresses override the descriptors, and the packet size is looked up only
    // afterwards so that it belongs to the endpoint really used.
    if (Options.OutEndpoint >= 0) device.Endpoints[UsbOutPipe] = static_cast<std::uint8_t>(Options.OutEndpoint);
    if (Options.InEndpoint >= 0) device.Endpoints[UsbInPipe] = static_cast<std::uint8_t>(Options.InEndpoint);
    if (device.Endpoints[UsbInPipe]) {
      const int packet = libusb_get_max_packet_size(usbDevice, device.Endpoints[UsbInPipe]);
      if (packet > 0) device.InPacketSize = packet;
    }
  }

  void Release(TOpenDevice& device) {
    if (!device.Handle) return;
    libusb_release_interface(device.Handle, 0);
    libusb_close(device.Handle);
    --LiveHandles;
    device.Handle = nullptr;
  }

  void TellPermissionOnce() {
    // The exchange lets exactly one caller through, even when two threads are refused together.
    if (PermissionTold.exchange(true)) return;
    // Told from inside a probe: the notice holds no call in progress.
    ShowOperatorNotice("instrument access", std::string(LangText(
                            "Access to the instrument on USB was refused. Install the udev rule file ",
                            "Доступ к прибору на USB запрещён. Установите файл правил udev ")) +
                        UsbUdevRuleFile +
                        LangText(" (from the program's scripts folder) into /etc/udev/rules.d/, then "
                                 "reconnect the instrument.",
                                 " (из папки scripts программы) в /etc/udev/rules.d/ и переподключите "
                                 "прибор."));
  }

  // Runs one bulk transfer to its end on the calling thread. The buffer, `completed` and the
  // transfer belong to libusb until the callback has run, so once submitted there is no early
  // return. A default result means nothing was started.
  TUsbTransfer Transfer(TOpenDevice& device, int pipe, std::uint8_t* data, std::size_t size) {
    const std::uint8_t endpoint = device.Endpoints[pipe];
    if (!endpoint || size > static_cast<std::size_t>(std::numeric_limits<int>::max())) return {};
    libusb_transfer* transfer = libusb_alloc_transfer(0);
    if (!transfer) return {};
    ++LiveTransfers;
    int completed = 0;
    libusb_fill_bulk_transfer(transfer, device.Handle, endpoint, data, static_cast<int>(size), TransferDone,
                              &completed, TimeoutlessTransfer);
    {
      // Submitting and noting the transfer are one step under the lock; otherwise an AbortPipe
      // between them would find the slot empty and cancel nothing.
      std::lock_guard lock(device.Mutex);
      if (libusb_submit_transfer(transfer) != LIBUSB_SUCCESS) {
        libusb_free_transfer(transfer);
        --LiveTransfers;
        return {};
      }
      device.InFlight[pipe] = transfer;
    }
    bool cancelled = false;
    while (!completed) {
      // Returns also when another thread handled the event, since libusb checks `completed`
      // itself.
      const int result = libusb_handle_events_completed(Context, &completed);
      if (result < 0 && result != LIBUSB_ERROR_INTERRUPTED && !cancelled) {
        // When event handling fails the transfer is cancelled once, but the loop goes on until the
        // callback confirms the end, because the flag is on this stack.
        libusb_cancel_transfer(transfer);
        cancelled = true;
      }
    }
    {
      std::lock_guard lock(device.Mutex);
      device.InFlight[pipe] = nullptr;
    }
    // A stalled endpoint stays halted until the host clears it: without this the retry
    // that follows a failure would meet the same stall.
    if (transfer->status == LIBUSB_TRANSFER_STALL) libusb_clear_halt(device.Handle, endpoint);
    TUsbTransfer outcome;
    // Bytes moved before a cancel or failure are still reported.
    outcome.Bytes = static_cast<std::size_t>(std::max(transfer->actual_length, 0));
    outcome.Status = transfer->status == LIBUSB_TRANSFER_COMPLETED   ? TUsbStatus::Ok
                     : transfer->status == LIBUSB_TRANSFER_CANCELLED ? TUsbStatus::Cancelled
                                                                     : TUsbStatus::Failed;
    // A cancel made here because of an event error is a failure; Cancelled is left for one that
    // came from elsewhere, such as AbortPipe.
    if (cancelled && outcome.Status == TUsbStatus::Cancelled) outcome.Status = TUsbStatus::Failed;
    if (transfer->status == LIBUSB_TRANSFER_NO_DEVICE) device.Left = true;
    libusb_free_transfer(transfer);
    --LiveTransfers;
    return outcome;
  }

  // Any thread that handles libusb's events; the GUI thread hears of it by a post.
  static int LIBUSB_CALL HotplugEvent(libusb_context*, libusb_device* device, libusb_hotplug_event, void* self) {
    auto* transport = static_cast<TLibusbTransport*>(self);
    if (transport->Configured(device)) transport->PostTreeChanged();
    // Returning 0 keeps the callback registered; 1 would remove it.
    return 0;
  }

  void PostTreeChanged() {
    Poster.post([notice = Notice] { notice->Fire(); });
  }

  // A device is known by where it is, what it is and its address on the bus: a controller
  // that re-enumerates on the same port between two scans (cold to warm differs only in the
  // release on most rows, a second download not at all) comes back at a new address, and
  // both changes are told, as hotplug tells them.
  std::set<std::vector<std::uint8_t>> ScanPresent() {
    std::set<std::vector<std::uint8_t>> present;
    for (libusb_device* device : ConfiguredDevices()) {
      std::vector<std::uint8_t> key = PortPath(device);
      key.push_back(libusb_get_device_address(device));
      libusb_device_descriptor descriptor;
      if (libusb_get_device_descriptor(device, &descriptor) == LIBUSB_SUCCESS) {
        for (std::uint16_t word : {descriptor.idVendor, descriptor.idProduct, descriptor.bcdDevice}) {
          // High byte first, so 0x1234 adds 0x12 and 0x34.
          key.push_back(static_cast<std::uint8_t>(word >> 8));
          key.push_back(static_cast<std::uint8_t>(word));
        }
      }
      present.insert(std::move(key));
      libusb_unref_device(device);
    }
    return present;
  }

  void Rescan() {
    std::set<std::vector<std::uint8_t>> now = ScanPresent();
    std::size_t changes = 0;
    // Counts keys found in only one of the two scans. A device back at a new address has its old
    // key gone and a new one present, which makes 2 changes and 2 notices. Present is replaced
    // only after both loops have used it.
    for (const auto& key : now) changes += Present.count(key) ? 0 : 1;
    for (const auto& key : Present) changes += now.count(key) ? 0 : 1;
    Present = std::move(now);
    for (std::size_t i = 0; i < changes; ++i) PostTreeChanged();
  }

  void HandleEventsNow() {
    // A zero time-out takes what is ready and returns, so the GUI thread does not wait for USB
    // traffic.
    timeval zero{0, 0};
    libusb_handle_events_timeout_completed(Context, &zero, nullptr);
  }

  // Socket notifiers on libusb's poll descriptors, rebuilt on the GUI thread whenever
  // libusb adds or removes one. Without a Qt application the rescan timer handles events.
  void WatchPollDescriptors() {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread()) return;
    WatchingDescriptors = true;
    // Set before the callbacks are registered, since PollfdRemoved compares against it.
    GuiThread = QThread::currentThread();
    libusb_set_pollfd_notifiers(Context, &TLibusbTransport::PollfdAdded, &TLibusbTransport::PollfdRemoved, this);
    RebuildNotifiers();
  }

  static void LIBUSB_CALL PollfdAdded(int, short, void* self) { static_cast<TLibusbTransport*>(self)->PostRebuild(); }
  // libusb says so before it closes the descriptor: on the GUI thread Qt stops watching it
  // at once, or its next poll meets a closed descriptor (and says so on standard error).
  static void LIBUSB_CALL PollfdRemoved(int fd, void* self) {
    auto* transport = static_cast<TLibusbTransport*>(self);
    if (QThread::currentThread() == transport->GuiThread) {
      for (const auto& notifier : transport->Notifiers) {
        if (notifier->socket() == fd) notifier->setEnabled(false);
      }
    }
    transport->PostRebuild();
  }

  // Posted rather than done at once: libusb may report a change from inside HandleEventsNow, where
  // clearing Notifiers would destroy the notifier whose signal is running. It also brings changes
  // seen on other threads to the GUI thread.
  void PostRebuild() {
    std::weak_ptr<int> alive = Alive;
    Poster.post([this, alive] {
      if (!alive.expired()) RebuildNotifiers();
    });
  }

  void RebuildNotifiers() {
    Notifiers.clear();
    const libusb_pollfd** descriptors = libusb_get_pollfds(Context);
    if (!descriptors) return;
    for (const libusb_pollfd** p = descriptors; *p; ++p) {
      // A QSocketNotifier watches one kind of event, so a descriptor polled for both reading and
      // writing gets two.
      for (const auto& [mask, type] : {std::pair(POLLIN, QSocketNotifier::Read), std::pair(POLLOUT, QSocketNotifier::Write)}) {
        if (!((*p)->events & mask)) continue;
        auto notifier = std::make_unique<QSocketNotifier>((*p)->fd, type);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, [this] { HandleEventsNow(); });
        Notifiers.push_back(std::move(notifier));
      }
    }
    libusb_free_pollfds(descriptors);
  }

  IEventLoop& Loop;
  TPoster Poster;
  TLibusbOptions Options;
  libusb_context* Context = nullptr;
  // Its value is unused; queued work holds weak pointers to it and checks whether it has expired.
  std::shared_ptr<int> Alive = std::make_shared<int>(0);
  std::shared_ptr<TTreeNotice> Notice = std::make_shared<TTreeNotice>();
  std::mutex Mutex;  // guards ByName, Handles and LastHandle
  std::map<std::string, std::shared_ptr<TOpenDevice>> ByName;
  std::map<TUsbHandle, std::shared_ptr<TOpenDevice>> Handles;
  TUsbHandle LastHandle = NoUsbHandle;
  std::atomic<bool> PermissionTold{false};
  bool HasHotplug = false;
  libusb_hotplug_callback_handle HotplugHandle = 0;
  bool WatchingDescriptors = false;
  QThread* GuiThread = nullptr;
  TTimerId RescanTimer = 0;
  // The last scan's keys, kept up only when there is no hotplug.
  std::set<std::vector<std::uint8_t>> Present;
  std::vector<std::unique_ptr<QSocketNotifier>> Notifiers;
};

}  // namespace

TLibusbLiveObjects LibusbLiveObjects() { return {LiveTransfers.load(), LiveHandles.load()}; }

std::unique_ptr<IUsbTransport> MakeLibusbTransport(IEventLoop& loop, TLibusbOptions options) {
  return std::make_unique<TLibusbTransport>(loop, std::move(options));
}
