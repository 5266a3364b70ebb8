#pragma once
// The bridge's one IEEE 488.2 device: it receives program messages from a transport (VXI-11
// here; GPIB where a device-mode board exists), runs them unit by unit through the SCPI
// parser, answers the common commands and the status byte itself, keeps the error queue,
// and gathers the replies of a message into one response message.
//
// Everything runs on the bridge's one thread. Transport events may arrive while a handler's
// automation call waits for the main program; the core is built so that such an event never
// starts a second message or a second automation call (see IDeviceCalls).

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>

#include "bridge/DeviceCalls.h"
#include "bridge/DeviceErrors.h"
#include "bridge/DeviceTransport.h"
#include "bridge/ExecutorHandlers.h"
#include "bridge/ScpiParser.h"

class Variant;

// Status byte bits the core keeps.
inline constexpr std::uint8_t StatusErrorQueue = 4;          // the error queue holds an entry
inline constexpr std::uint8_t StatusQuestionable = 8;        // the main program's QUEStionable summary
inline constexpr std::uint8_t StatusMessageAvailable = 16;   // MAV: a reply waits to be read
inline constexpr std::uint8_t StatusEventSummary = 32;       // EventStatus & EventStatusEnable
inline constexpr std::uint8_t StatusRequestService = 64;     // the transport's, never stored
inline constexpr std::uint8_t StatusOperation = 128;         // the main program's OPERation summary

// FORMat:DATA and FORMat:BORDer.
inline constexpr int DataFormatAscii = 0;
inline constexpr int DataFormatReal = 1;
inline constexpr int DataFormatReal32 = 2;
inline constexpr int ByteOrderNormal = 0;   // least significant byte first
inline constexpr int ByteOrderSwapped = 1;  // most significant byte first

struct DeviceOptions {
  // The longest message is one byte less than the input buffer.
  std::size_t InputBufferSize = 1048576;
  // The whole response of one message, every reply and ";" between them.
  std::size_t OutputBufferSize = 20000000;
  DeviceMsgBuffer::Allocator Allocate = &DeviceMsgBuffer::DefaultAllocate;
  // The folder whose files MMEMory:TRANsfer? may send; empty: none.
  std::string DataRoot;
};

// The four IEEE 488.2 registers. Bit 6 is never stored in StatusByte or
// ServiceRequestEnable: the transport adds RQS while service is requested.
struct DeviceRegisters {
  std::uint8_t StatusByte = 0;
  std::uint8_t ServiceRequestEnable = 0;
  std::uint8_t EventStatus = 0;
  std::uint8_t EventStatusEnable = 0;
};

class CDeviceFramework final : public IDeviceEvents {
 public:
  // The transport, the calls and the handlers outlive the device.
  CDeviceFramework(DeviceTransport& transport, IDeviceCalls& calls, const ScpiHandlerRegistry& handlers,
                   DeviceOptions options = {});
  ~CDeviceFramework() override;
  CDeviceFramework(const CDeviceFramework&) = delete;
  CDeviceFramework& operator=(const CDeviceFramework&) = delete;

  // Both message buffers were allocated; without them nothing is enabled.
  bool BuffersOk() const { return InputBuffer.Valid() && OutputBuffer.Valid(); }
  bool InterfaceEnabled() const { return Enabled; }

  // Enabling a second time disables the first interface and clears the four registers.
  // False on any failure; LastEnableStatus tells which.
  bool EnableGpibInterface(int primaryAddress);
  bool EnableTcpIpInterface();
  DeviceStatus LastEnableStatus() const { return EnableStatus; }

  // Maps the code, sets its event bit (also when the entry is then dropped) and queues it:
  // 100 entries, then one overflow entry, then nothing until one is read.
  // `reason`, the server's reason for an error of its own (link text, UTF-8), follows the
  // text as SCPI's device-dependent part: "-200, Execution error;Cannot read file ...".
  void PushError(int code, std::string_view reason = {});

  void SetStatusByte(std::uint8_t value);
  void SetServiceRequestEnable(std::uint8_t value);
  void SetEventStatus(std::uint8_t value);
  void SetEventStatusEnable(std::uint8_t value);
  // A summary of the main program: which 0 is OPERation (bit 7), any other QUEStionable
  // (bit 3); a value other than 0 sets it. Safe at any point, also while a call waits.
  void UpdateSummaryBit(int value, int which);
  // Returns the interface to local; the main program hears of it through the remote/local
  // event that follows.
  void GoToLocal();

  // Runs one program message of the buffer's DataLength bytes, then queues its response
  // and makes the remote/local calls that arrived meanwhile. Never re-entered.
  void ExecuteMessage(DeviceMsgBuffer& buffer);

  // Replies. Each reply of a message is appended to its one response, ";" between replies;
  // the response is queued with END when the message ends (at once outside a message).
  // A reply that does not fit what is left of the output buffer is cut with +404 (texts) or
  // refused with +403 (blocks); an empty reply is +403.
  void QueueResponse(std::string_view text);
  // Where the next reply goes, for replies built in place; then SendResponse with its size.
  // Taken after any automation call: a clear while the call waits empties the response.
  std::span<std::uint8_t> ResponseSpace();
  void SendResponse(std::size_t length);
  void QueueUnsigned(std::uint32_t value);
  void QueueInteger(std::int32_t value);
  void QueueReal(double value);
  void QueueBoolean(int value);
  // A definite-length block when blocks are allowed and DataFormat is not ASCii, else the
  // ASCII list. A value that is no array of doubles is -200.
  void QueueArray(const Variant& values, bool binaryAllowed);
  void QueueBinaryBlock(const Variant& values);

  const DeviceRegisters& Registers() const { return Regs; }
  const std::deque<ScpiError>& ErrorQueue() const { return Errors; }
  int DataFormat() const { return Format; }
  int ByteOrder() const { return Order; }
  std::size_t OutputCapacity() const { return OutputBuffer.Size; }
  DeviceTransport& Transport() { return Port; }

  // A message is being run (its handlers may be waiting in an automation call).
  bool Executing() const { return Running; }

  // IDeviceEvents.
  void InputQueueEvent(int event, DeviceMsgBuffer* buffer) override;
  void OutputQueueEvent(int event) override;
  void DeviceClearEvent() override;
  void DeviceTriggerEvent() override;
  void RemoteLocalEvent(int state) override;
  void ExceptionEvent(int event) override;

 private:
  bool Enable(bool gpib, int primaryAddress);
  // Writes one of the two event registers; the status byte's event summary follows.
  void SetEventRegister(std::uint8_t& reg, std::uint8_t value);
  void Rearm(DeviceMsgBuffer* buffer);
  void AfterAcknowledge(DeviceStatus status, DeviceMsgBuffer* buffer);
  void DiscardTail(int event, DeviceMsgBuffer* buffer);
  void Dispatch(const ScpiUnit& unit);
  void FlushResponse();
  void RunPendingCalls();

  // The core's own rows.
  void CommonCLS();
  void CommonEnable(const ScpiUnit& unit, bool serviceRequest);
  void CommonESR();
  void SystemError();
  void FormatSetting(const ScpiUnit& unit, bool byteOrder);
  void TransferFile(const ScpiUnit& unit);

  DeviceTransport& Port;
  IDeviceCalls& Calls;
  const ScpiHandlerRegistry& Handlers;
  std::string DataRoot;

  DeviceMsgBuffer InputBuffer;
  DeviceMsgBuffer OutputBuffer;
  bool Enabled = false;
  DeviceStatus EnableStatus = DeviceStatus::Success;

  DeviceRegisters Regs;
  std::deque<ScpiError> Errors;
  int Format = DataFormatAscii;
  int Order = ByteOrderNormal;

  ScpiParser Parser;
  ScpiUnit Unit;
  bool Running = false;
  // The rest of a message that overflowed the input buffer is dropped up to its end.
  bool DiscardingTail = false;
  // Bytes of the running message's response so far, and whether a response is queued
  // with the transport and not yet read.
  std::size_t ResponseLength = 0;
  bool ResponseQueued = false;
  // Remote/local states whose calls wait for the running message or call to end.
  std::deque<int> PendingStates;
  bool Calling = false;
  // A message that arrived while a remote/local call waited; it runs when the calls end.
  struct DeferredInput {
    int Event = 0;
    DeviceMsgBuffer* Buffer = nullptr;
    bool Waiting = false;
  } Deferred;
};
