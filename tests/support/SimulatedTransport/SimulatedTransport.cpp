/*
 * Plays both ends of an instrument bus in one process. Controller calls change state and queue
 * events, and DeliverOne passes these to the sink later, so no callback runs inside a controller
 * call. Written bytes wait in Input until Fill moves them into the buffer armed by
 * EnableInputQueue; HandBack then returns that buffer, and input stops until the device arms one
 * again. Responses go the other way, from QueueResponseMsg to Read, one at a time. Device calls go
 * through Answer first, and a status other than Success leaves the device state unchanged.
 */
#include "tests/support/SimulatedTransport.h"

#include <algorithm>
#include <cstring>

// Statuses line up behind those already scripted: A twice, then B once, answers A, A, B and then
// Success.
void SimulatedTransport::Script(const std::string& operation, DeviceStatus status, int count) {
  for (int i = 0; i < count; ++i) Scripted[operation].push_back(status);
}

std::vector<std::string> SimulatedTransport::Calls(std::string_view operation) const {
  std::vector<std::string> out;
  for (const std::string& entry : Log) {
    // An entry without arguments has no space; find then gives npos and substr keeps the whole
    // entry.
    const std::string_view name = std::string_view(entry).substr(0, entry.find(' '));
    if (name == operation) out.push_back(entry);
  }
  return out;
}

DeviceStatus SimulatedTransport::Answer(const std::string& operation, const std::string& arguments) {
  // Logged before the status is chosen, so calls that are made to fail appear in the log too.
  Log.push_back(arguments.empty() ? operation : operation + " " + arguments);
  auto found = Scripted.find(operation);
  if (found == Scripted.end() || found->second.empty()) return DeviceStatus::Success;
  const DeviceStatus status = found->second.front();
  found->second.pop_front();
  return status;
}

// Controller side ----------------------------------------------------------------------------

void SimulatedTransport::Write(std::string_view bytes, bool end) {
  if (Response) {
    Response.reset();
    Events.push_back({EventKind::Output, OutputEventInterrupted});
  }
  Input.push_back({std::string(bytes), end});
  // Events and segments need not match one to one. After Write("ab", false) and Write("c"), the
  // first event can deliver "abc", and the second then finds Input empty and does nothing.
  Events.push_back({EventKind::Input, 0});
}

std::optional<std::string> SimulatedTransport::Read() {
  if (!Response) {
    Events.push_back({EventKind::InputEvent, InputEventUnterminated});
    return std::nullopt;
  }
  // Moving from an optional leaves it engaged, so without the reset the next Read would return a
  // leftover string and QueueResponseMsg would refuse a new response.
  std::optional<std::string> out = std::move(Response);
  Response.reset();
  Events.push_back({EventKind::Output, OutputEventRead});
  return out;
}

std::uint8_t SimulatedTransport::SerialPoll() {
  // Taken before the request is dropped: with status byte 0x10 and service requested, the first
  // poll gives 0x50 and the next 0x10.
  const std::uint8_t byte = ReadStatus();
  Requested = false;
  return byte;
}

std::uint8_t SimulatedTransport::ReadStatus() const {
  return static_cast<std::uint8_t>((StatusByte & ~0x40) | (Requested ? 0x40 : 0));
}

void SimulatedTransport::Clear() {
  Input.clear();
  // Events tied to the dropped input go with it; output, trigger, remote and exception events stay
  // queued.
  std::erase_if(Events, [](const Event& e) { return e.Kind == EventKind::Input || e.Kind == EventKind::InputEvent; });
  // The buffer stays armed, but a partial message in it is forgotten, or the next write would be
  // appended to it.
  if (Armed) Armed->DataLength = 0;
  if (Response) {
    Response.reset();
    Events.push_back({EventKind::Output, OutputEventFlushed});
  }
  Events.push_back({EventKind::Clear, 0});
}

void SimulatedTransport::Trigger() {
  // A write without END may have moved wholly into the armed buffer, leaving Input empty, so the
  // buffer's length counts as well.
  const bool inMessage = !Input.empty() || (Armed && Armed->DataLength != 0);
  Events.push_back(inMessage ? Event{EventKind::InputEvent, InputEventTrigger} : Event{EventKind::Trigger, 0});
}

// The state is taken when posted, not when delivered: Remote, Lockout, Local queues 1, 3, 2, since
// Local keeps the lockout.
void SimulatedTransport::PostRemoteState() { Events.push_back({EventKind::RemoteLocal, RemoteState()}); }

void SimulatedTransport::Remote() {
  IsRemote = true;
  PostRemoteState();
}

void SimulatedTransport::Local() {
  IsRemote = false;
  PostRemoteState();
}

void SimulatedTransport::Lockout() {
  Locked = true;
  PostRemoteState();
}

void SimulatedTransport::RenOff() {
  IsRemote = false;
  Locked = false;
  PostRemoteState();
}

void SimulatedTransport::RaiseException(int event) { Events.push_back({EventKind::Exception, event}); }

// The bridge's loop --------------------------------------------------------------------------

bool SimulatedTransport::Deliverable(const Event& event) const {
  // Both kinds end by handing back the armed buffer, so they wait for one. Other events may
  // overtake them meanwhile.
  if (event.Kind == EventKind::Input || event.Kind == EventKind::InputEvent) return Armed != nullptr;
  return true;
}

bool SimulatedTransport::DeliverOne() {
  if (!Sink) return false;
  const auto found = std::find_if(Events.begin(), Events.end(), [&](const Event& e) { return Deliverable(e); });
  if (found == Events.end()) return false;
  // Copied and erased before delivery, because the sink may call back into the transport and
  // change the queue, which would invalidate the iterator.
  const Event event = *found;
  Events.erase(found);
  Deliver(event);
  return true;
}

int SimulatedTransport::DeliverAll(int limit) {
  int count = 0;
  while (count < limit && DeliverOne()) ++count;
  return count;
}

void SimulatedTransport::HandBack(int event) {
  DeviceMsgBuffer* buffer = Armed;
  // Disarmed before the callback, so that a sink which arms its next buffer inside InputQueueEvent
  // does not have that buffer cleared afterwards.
  Armed = nullptr;
  Sink->InputQueueEvent(event, buffer);
}

void SimulatedTransport::Deliver(const Event& event) {
  switch (event.Kind) {
    case EventKind::Input: {
      const int completed = Fill();
      // Neither full nor ended: the bytes stay in the armed buffer, and the sink hears nothing
      // until a later write completes it.
      if (completed < 0) return;
      // The rest of the input waits for the buffer to come back.
      if (!Input.empty()) Events.push_front({EventKind::Input, 0});
      HandBack(completed);
      return;
    }
    case EventKind::InputEvent: HandBack(event.Code); return;
    case EventKind::Output: Sink->OutputQueueEvent(event.Code); return;
    case EventKind::Clear: Sink->DeviceClearEvent(); return;
    case EventKind::Trigger: Sink->DeviceTriggerEvent(); return;
    case EventKind::RemoteLocal: Sink->RemoteLocalEvent(event.Code); return;
    case EventKind::Exception: Sink->ExceptionEvent(event.Code); return;
  }
}

// Joins segments until one ends the message or the buffer is full; Armed must be set. With a
// 4-byte buffer, "ABCDEF" with END gives "ABCD" as buffer full, then "EF" as end of message.
int SimulatedTransport::Fill() {
  while (!Input.empty()) {
    Segment& segment = Input.front();
    const std::size_t take = std::min(Armed->Size - Armed->DataLength, segment.Bytes.size());
    if (take != 0) std::memcpy(Armed->Data + Armed->DataLength, segment.Bytes.data(), take);
    Armed->DataLength += take;
    segment.Bytes.erase(0, take);
    if (Armed->DataLength == Armed->Size) {
      // An END on the buffer's last byte stays behind as an empty segment: it ends the
      // message with an empty event of its own.
      if (segment.Bytes.empty() && !segment.End) Input.pop_front();
      return InputEventBufferFull;
    }
    // Saved first, since pop_front destroys the segment that the reference names.
    const bool end = segment.End;
    Input.pop_front();
    if (end) return InputEventEndOfMessage;
  }
  return -1;
}

// The device core's calls ----------------------------------------------------------------------

DeviceStatus SimulatedTransport::EnableGpibInterface(int primaryAddress, int secondaryAddress, int delay, bool hs488,
                                                     int hardwareId, bool eventMsgLoop) {
  const DeviceStatus status =
      Answer("EnableGpibInterface", std::to_string(primaryAddress) + " " + std::to_string(secondaryAddress) + " " +
                                        std::to_string(delay) + " " + std::to_string(hs488) + " " +
                                        std::to_string(hardwareId) + " " + std::to_string(eventMsgLoop));
  if (status != DeviceStatus::Success) return status;
  // The flavour is checked after Answer, so a call on the wrong interface is still logged, and a
  // scripted failure takes precedence over NotAvailable.
  if (Kind != Flavour::Gpib) return DeviceStatus::NotAvailable;
  InterfaceUp = true;
  return status;
}

DeviceStatus SimulatedTransport::EnableTcpIpInterface(int interfaceId, const std::string& alias, bool eventMsgLoop) {
  const DeviceStatus status = Answer("EnableTcpIpInterface", std::to_string(interfaceId) + " '" + alias + "' " +
                                                                 std::to_string(eventMsgLoop));
  if (status != DeviceStatus::Success) return status;
  if (Kind != Flavour::Vxi11) return DeviceStatus::NotAvailable;
  InterfaceUp = true;
  return status;
}

DeviceStatus SimulatedTransport::DisableInterface() {
  const DeviceStatus status = Answer("DisableInterface");
  if (status == DeviceStatus::Success) {
    InterfaceUp = false;
    // Forgets the device's buffer, so input still queued cannot be written into it.
    Armed = nullptr;
  }
  return status;
}

DeviceStatus SimulatedTransport::EnableInputQueue(DeviceMsgBuffer& buffer) {
  const DeviceStatus status = Answer("EnableInputQueue");
  if (status != DeviceStatus::Success) return status;
  buffer.DataLength = 0;
  // Only the address is kept: the buffer must stay alive until it is handed back or the interface
  // is disabled.
  Armed = &buffer;
  return status;
}

DeviceStatus SimulatedTransport::AcknowledgeEndOfMessage() { return Answer("AcknowledgeEndOfMessage"); }

DeviceStatus SimulatedTransport::AcknowledgeMsgUnterminated() { return Answer("AcknowledgeMsgUnterminated"); }

DeviceStatus SimulatedTransport::UpdateStatusByte(std::uint8_t statusByte) {
  const DeviceStatus status = Answer("UpdateStatusByte", std::to_string(statusByte));
  if (status == DeviceStatus::Success) StatusByte = statusByte;
  return status;
}

DeviceStatus SimulatedTransport::RequestService() {
  const DeviceStatus status = Answer("RequestService");
  if (status == DeviceStatus::Success) Requested = true;
  return status;
}

DeviceStatus SimulatedTransport::CancelRequestForService() {
  const DeviceStatus status = Answer("CancelRequestForService");
  if (status == DeviceStatus::Success) Requested = false;
  return status;
}

DeviceStatus SimulatedTransport::EnableDeviceTriggerEventHandler() { return Answer("EnableDeviceTriggerEventHandler"); }

DeviceStatus SimulatedTransport::EnableExceptionEventHandler() { return Answer("EnableExceptionEventHandler"); }

DeviceStatus SimulatedTransport::EnableRemoteLocalEventHandler(bool enhancedMode) {
  return Answer("EnableRemoteLocalEventHandler", std::to_string(enhancedMode));
}

DeviceStatus SimulatedTransport::ReturnToLocal() {
  const DeviceStatus status = Answer("ReturnToLocal");
  if (status == DeviceStatus::Success) {
    // The lockout stays, so a device in state 3 reports 2.
    IsRemote = false;
    PostRemoteState();
  }
  return status;
}

DeviceStatus SimulatedTransport::QueryDetected() { return Answer("QueryDetected"); }

DeviceStatus SimulatedTransport::QueueResponseMsg(const DeviceMsgBuffer& buffer, bool sendEnd) {
  const DeviceStatus status =
      Answer("QueueResponseMsg", std::to_string(buffer.DataLength) + (sendEnd ? " END" : ""));
  if (status != DeviceStatus::Success) return status;
  // An unread response is kept and the new one refused; the attempt is already in the log.
  if (Response) return DeviceStatus::ResponseAlreadyQueued;
  // The bytes are copied, so the device may reuse its buffer at once.
  Response.emplace(reinterpret_cast<const char*>(buffer.Data), buffer.DataLength);
  LastEnd = sendEnd;
  return status;
}
