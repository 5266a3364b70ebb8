#pragma once
// A device transport that plays the bus in tests: the controller's side is a set of calls
// (write, read, serial poll or status read, clear, trigger, remote and local), and the
// events they raise wait in a queue until the test lets the bridge's loop deliver them,
// one at a time, as the real transports do. Every call of the device core is logged, and
// the status of any operation can be scripted.
//
// Two flavours: GPIB (serial poll that clears RQS, GET, DCL/SDC, REN/GTL/LLO) and VXI-11
// (write with or without END, read, status read, clear, trigger, remote, local). Each
// enables only its own interface; the other answers NotAvailable.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/DeviceTransport.h"

class SimulatedTransport final : public DeviceTransport {
 public:
  enum class Flavour { Gpib, Vxi11 };
  explicit SimulatedTransport(Flavour flavour = Flavour::Vxi11) : Kind(flavour) {}
  Flavour GetFlavour() const { return Kind; }

  // The next `count` calls of the operation (named as its member, "QueryDetected")
  // return the status; after them Success again.
  void Script(const std::string& operation, DeviceStatus status, int count = 1);

  // Every call of the core in order: the operation's name and its arguments.
  std::vector<std::string> Log;
  // Only the entries of the operation, arguments included.
  std::vector<std::string> Calls(std::string_view operation) const;

  // Controller side. A write while a response is unread discards it (output event 2). A
  // write is cut into buffer-sized input events; an END that falls on the last byte of a
  // full buffer follows as an empty message.
  void Write(std::string_view bytes, bool end = true);
  // The unread response, whole, or nothing: then the device is told that a query is
  // unterminated (input event 2).
  std::optional<std::string> Read();
  // GPIB: the status byte with RQS while service is requested; the poll clears RQS.
  std::uint8_t SerialPoll();
  // VXI-11: the status byte with RQS while service is requested.
  std::uint8_t ReadStatus() const;
  // DCL, SDC or a VXI-11 clear: input and the unread response are dropped.
  void Clear();
  // GET or a VXI-11 trigger: inside an unfinished message input event 3, else a trigger.
  void Trigger();
  // Remote enable and addressing (or VXI-11 remote); go to local (GTL, VXI-11 local);
  // local lockout; REN released (local, no lockout).
  void Remote();
  void Local();
  void Lockout();
  void RenOff();
  void RaiseException(int event);

  // The bridge's loop: delivers the first event that can be delivered now (input only
  // while the device has given its buffer). False when none can.
  bool DeliverOne();
  // Delivers until nothing more can be delivered; returns the count. Bounded, so a core
  // that never re-arms cannot hang a test.
  int DeliverAll(int limit = 100000);
  bool Idle() const { return Events.empty(); }

  // What the transport holds.
  bool InputArmed() const { return Armed != nullptr; }
  bool ServiceRequested() const { return Requested; }
  std::uint8_t LastStatusByte() const { return StatusByte; }
  bool ResponseUnread() const { return Response.has_value(); }
  bool ResponseEnd() const { return LastEnd; }
  int RemoteLocalState() const { return RemoteState(); }
  bool Enabled() const { return InterfaceUp; }

  // Kept apart from bridge/vxi11/Vxi11Device.h: that transport serves controllers over RPC
  // sockets; this one takes the controller's calls in process, so no network is needed.
  // DeviceTransport.
  void SetEvents(IDeviceEvents* events) override { Sink = events; }
  DeviceStatus EnableGpibInterface(int primaryAddress, int secondaryAddress, int delay, bool hs488, int hardwareId,
                                   bool eventMsgLoop) override;
  DeviceStatus EnableTcpIpInterface(int interfaceId, const std::string& alias, bool eventMsgLoop) override;
  DeviceStatus DisableInterface() override;
  DeviceStatus EnableInputQueue(DeviceMsgBuffer& buffer) override;
  DeviceStatus AcknowledgeEndOfMessage() override;
  DeviceStatus AcknowledgeMsgUnterminated() override;
  DeviceStatus UpdateStatusByte(std::uint8_t statusByte) override;
  DeviceStatus RequestService() override;
  DeviceStatus CancelRequestForService() override;
  DeviceStatus EnableDeviceTriggerEventHandler() override;
  DeviceStatus EnableExceptionEventHandler() override;
  DeviceStatus EnableRemoteLocalEventHandler(bool enhancedMode) override;
  DeviceStatus ReturnToLocal() override;
  DeviceStatus QueryDetected() override;
  DeviceStatus QueueResponseMsg(const DeviceMsgBuffer& buffer, bool sendEnd) override;

 private:
  enum class EventKind { Input, InputEvent, Output, Clear, Trigger, RemoteLocal, Exception };
  struct Event {
    EventKind Kind;
    int Code;
  };
  struct Segment {
    std::string Bytes;
    bool End;
  };

  DeviceStatus Answer(const std::string& operation, const std::string& arguments = {});
  bool Deliverable(const Event& event) const;
  void Deliver(const Event& event);
  // Moves input into the armed buffer; the input event it completes, or -1.
  int Fill();
  void HandBack(int event);
  int RemoteState() const { return IsRemote ? (Locked ? 3 : 1) : (Locked ? 2 : 0); }
  void PostRemoteState();

  Flavour Kind;
  IDeviceEvents* Sink = nullptr;
  std::map<std::string, std::deque<DeviceStatus>> Scripted;
  std::deque<Event> Events;
  std::deque<Segment> Input;
  DeviceMsgBuffer* Armed = nullptr;
  std::optional<std::string> Response;
  bool LastEnd = false;
  std::uint8_t StatusByte = 0;
  bool Requested = false;
  bool IsRemote = false;
  bool Locked = false;
  bool InterfaceUp = false;
};
