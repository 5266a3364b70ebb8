#pragma once
// The device side of the bus, in place of a device-mode IEEE 488 framework: what the device
// core needs of a GPIB or VXI-11 interface and nothing more. A transport delivers complete
// program messages into the core's input buffer, takes one response message at a time,
// keeps the status byte the core last gave it and raises the bus events below.
//
// Contract between a transport and the core:
// - events arrive one at a time on the bridge's one thread, never while the core is inside
//   one of the operations below (they may arrive while a handler's automation call waits);
// - after an input-queue event the transport keeps its hands off the buffer until it is
//   given back with EnableInputQueue, so no message starts while another one runs;
// - a message longer than the buffer comes as buffer-full events and ends with an event 0
//   or 2 (an empty one when its END fell on the last byte of a full buffer), so that the
//   core knows where the next message starts;
// - a response still unread when the next message arrives is discarded first, with its
//   output event (2, interrupted);
// - ReturnToLocal posts the resulting remote/local event for later, never calls it back;
// - serial polls and status reads are answered by the transport from the last byte given
//   to UpdateStatusByte, with bit 6 (RQS) added while service is requested.
//
// No Qt here: the bridge links none.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// What every operation returns. Only Success is success.
enum class DeviceStatus : int {
  Success = 0,
  Error,                    // the operation failed for a reason of the transport's own
  DeviceClearActive,        // an acknowledge met a device clear that is still in progress
  ResponseAlreadyQueued,    // a second response while the first one is unread
  NoQueryDetected,          // the running message holds no query: a reply is not wanted
  InterfaceNotEnabled,      // the operation needs an enabled interface
  InsufficientMemory,       // a message buffer could not be allocated
  NotAvailable,             // this kind of interface does not exist on this system
};

// A short English text of the status, for diagnostics.
const char* DeviceStatusText(DeviceStatus status);

// A message buffer: its data area of Size bytes and the count of bytes in use. The data
// area is allocated without throwing; a buffer whose allocation failed is not Valid().
class DeviceMsgBuffer {
 public:
  // The allocator seam: returns a data area of the size, to be released with std::free,
  // or nullptr. Tests give one that fails to prove that the core then refuses to enable
  // anything.
  using Allocator = std::uint8_t* (*)(std::size_t size);
  static std::uint8_t* DefaultAllocate(std::size_t size);

  explicit DeviceMsgBuffer(std::size_t size, Allocator allocate = &DefaultAllocate);
  DeviceMsgBuffer(const DeviceMsgBuffer&) = delete;
  DeviceMsgBuffer& operator=(const DeviceMsgBuffer&) = delete;
  ~DeviceMsgBuffer();

  bool Valid() const { return Data != nullptr; }
  std::uint8_t* Data = nullptr;
  std::size_t Size = 0;
  std::size_t DataLength = 0;
};

// Input-queue events.
inline constexpr int InputEventEndOfMessage = 0;  // a complete program message is in the buffer
inline constexpr int InputEventBufferFull = 1;    // the buffer filled before the message ended
inline constexpr int InputEventUnterminated = 2;  // the controller read while a message was unterminated
inline constexpr int InputEventTrigger = 3;       // a device trigger arrived inside a program message

// Output-queue events. Every one means that the queued response is gone.
inline constexpr int OutputEventRead = 0;         // the controller read the whole response
inline constexpr int OutputEventFlushed = 1;      // a device clear discarded it
inline constexpr int OutputEventInterrupted = 2;  // a new message arrived before it was read

// Remote/local states.
inline constexpr int RemoteLocalLocal = 0;
inline constexpr int RemoteLocalRemote = 1;
inline constexpr int RemoteLocalLocalLockout = 2;
inline constexpr int RemoteLocalRemoteLockout = 3;

// The events of a transport, implemented by the device core.
class IDeviceEvents {
 public:
  virtual ~IDeviceEvents() = default;
  // `buffer` is the buffer given with EnableInputQueue, handed back; nullptr if none.
  virtual void InputQueueEvent(int event, DeviceMsgBuffer* buffer) = 0;
  virtual void OutputQueueEvent(int event) = 0;
  virtual void DeviceClearEvent() = 0;
  virtual void DeviceTriggerEvent() = 0;
  virtual void RemoteLocalEvent(int state) = 0;
  virtual void ExceptionEvent(int event) = 0;
};

class DeviceTransport {
 public:
  virtual ~DeviceTransport() = default;

  // Where the events go; set once by the device core before it enables an interface.
  virtual void SetEvents(IDeviceEvents* events) = 0;

  // GPIB: the primary address is passed on unchecked; a secondary address of 255 is none.
  virtual DeviceStatus EnableGpibInterface(int primaryAddress, int secondaryAddress, int delay, bool hs488,
                                           int hardwareId, bool eventMsgLoop) = 0;
  // VXI-11 on the LAN; an empty alias is none.
  virtual DeviceStatus EnableTcpIpInterface(int interfaceId, const std::string& alias, bool eventMsgLoop) = 0;
  virtual DeviceStatus DisableInterface() = 0;

  // Gives the buffer for the next program message; it comes back with the next input
  // event and not before.
  virtual DeviceStatus EnableInputQueue(DeviceMsgBuffer& buffer) = 0;
  virtual DeviceStatus AcknowledgeEndOfMessage() = 0;
  virtual DeviceStatus AcknowledgeMsgUnterminated() = 0;

  virtual DeviceStatus UpdateStatusByte(std::uint8_t statusByte) = 0;
  virtual DeviceStatus RequestService() = 0;
  virtual DeviceStatus CancelRequestForService() = 0;

  virtual DeviceStatus EnableDeviceTriggerEventHandler() = 0;
  virtual DeviceStatus EnableExceptionEventHandler() = 0;
  virtual DeviceStatus EnableRemoteLocalEventHandler(bool enhancedMode) = 0;
  virtual DeviceStatus ReturnToLocal() = 0;

  // Success when the running program message holds a query, so that a reply is wanted.
  virtual DeviceStatus QueryDetected() = 0;
  // Queues DataLength bytes of the buffer as the response message, END with its last byte
  // when sendEnd is set. The transport may read the response in place until it is gone
  // (its output event): the core writes no reply while one is queued, since the next
  // message discards it first.
  virtual DeviceStatus QueueResponseMsg(const DeviceMsgBuffer& buffer, bool sendEnd) = 0;

  // A text for a failed status, as this transport explains it.
  virtual std::string StatusText(DeviceStatus status) const { return DeviceStatusText(status); }
};
