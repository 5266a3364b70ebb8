// The device core: enabling, the transport's events, the status registers and the error
// queue.

#include "bridge/DeviceFramework.h"

#include <utility>

CDeviceFramework::CDeviceFramework(DeviceTransport& transport, IDeviceCalls& calls,
                                   const ScpiHandlerRegistry& handlers, DeviceOptions options)
    : Port(transport),
      Calls(calls),
      Handlers(handlers),
      DataRoot(std::move(options.DataRoot)),
      InputBuffer(options.InputBufferSize, options.Allocate),
      OutputBuffer(options.OutputBufferSize, options.Allocate) {
  Port.SetEvents(this);
}

CDeviceFramework::~CDeviceFramework() {
  if (Enabled) Port.DisableInterface();
  Port.SetEvents(nullptr);
}

bool CDeviceFramework::EnableGpibInterface(int primaryAddress) { return Enable(true, primaryAddress); }

bool CDeviceFramework::EnableTcpIpInterface() { return Enable(false, 0); }

bool CDeviceFramework::Enable(bool gpib, int primaryAddress) {
  if (!BuffersOk()) {
    EnableStatus = DeviceStatus::InsufficientMemory;
    return false;
  }
  const auto failed = [&](DeviceStatus status) {
    EnableStatus = status;
    return status != DeviceStatus::Success;
  };
  if (Enabled) {
    if (failed(Port.DisableInterface())) return false;
    Enabled = false;
    Regs = {};
  }
  if (failed(Port.EnableDeviceTriggerEventHandler())) return false;
  if (failed(Port.EnableExceptionEventHandler())) return false;
  if (failed(Port.EnableRemoteLocalEventHandler(true))) return false;
  const DeviceStatus status = gpib ? Port.EnableGpibInterface(primaryAddress, 255, 1, true, 0, true)
                                   : Port.EnableTcpIpInterface(0, std::string(), true);
  if (failed(status)) return false;
  Enabled = true;
  return !failed(Port.EnableInputQueue(InputBuffer));
}

// Input-queue events --------------------------------------------------------------------

void CDeviceFramework::Rearm(DeviceMsgBuffer* buffer) {
  if (buffer) Port.EnableInputQueue(*buffer);
}

// After an acknowledge: a failure other than a clear in progress leaves the input queue
// disabled, so that nothing more is received.
void CDeviceFramework::AfterAcknowledge(DeviceStatus status, DeviceMsgBuffer* buffer) {
  if (status == DeviceStatus::Success || status == DeviceStatus::DeviceClearActive) Rearm(buffer);
}

void CDeviceFramework::InputQueueEvent(int event, DeviceMsgBuffer* buffer) {
  // A transport that hands in a message while one runs breaks its contract; running it
  // would re-enter the executor, so it is left alone.
  if (Running) return;
  // A message may arrive between messages while a remote/local call waits: it runs when
  // the calls are done, not inside one of them. The transport sends nothing more until
  // the buffer is back.
  if (Calling) {
    if (!Deferred.Waiting) Deferred = {event, buffer, true};
    return;
  }
  if (DiscardingTail) {
    DiscardTail(event, buffer);
    return;
  }
  switch (event) {
    case InputEventEndOfMessage:
      if (buffer) ExecuteMessage(*buffer);
      AfterAcknowledge(Port.AcknowledgeEndOfMessage(), buffer);
      break;
    case InputEventBufferFull:
      PushError(115);
      if (buffer) ExecuteMessage(*buffer);
      // What follows is the rest of a message that cannot run as a whole; running it from
      // the cut would execute a stranger's half of a command.
      DiscardingTail = true;
      Rearm(buffer);
      break;
    case InputEventUnterminated:
      PushError(420);
      if (buffer && buffer->DataLength != 0) ExecuteMessage(*buffer);
      AfterAcknowledge(Port.AcknowledgeMsgUnterminated(), buffer);
      break;
    case InputEventTrigger:
      PushError(105);
      if (!buffer) return;
      if (buffer->DataLength != 0) ExecuteMessage(*buffer);
      Rearm(buffer);
      break;
    default:
      Rearm(buffer);
      break;
  }
}

// The rest of an overlong message: dropped up to its end (or a clear), with no further
// error, then messages run again.
void CDeviceFramework::DiscardTail(int event, DeviceMsgBuffer* buffer) {
  switch (event) {
    case InputEventEndOfMessage:
      DiscardingTail = false;
      AfterAcknowledge(Port.AcknowledgeEndOfMessage(), buffer);
      break;
    case InputEventUnterminated:
      DiscardingTail = false;
      AfterAcknowledge(Port.AcknowledgeMsgUnterminated(), buffer);
      break;
    case InputEventTrigger:
      PushError(105);
      Rearm(buffer);
      break;
    default:
      Rearm(buffer);
      break;
  }
}

// Other events ---------------------------------------------------------------------------

void CDeviceFramework::OutputQueueEvent(int event) {
  if (event == OutputEventInterrupted) PushError(410);
  ResponseQueued = false;
  // Replies that the running message has gathered are still to come.
  if (ResponseLength == 0) SetStatusByte(Regs.StatusByte & ~StatusMessageAvailable);
}

void CDeviceFramework::DeviceClearEvent() {
  DiscardingTail = false;
  // A clear empties the output queue, and with it what the running message has gathered.
  if (ResponseLength != 0) {
    ResponseLength = 0;
    if (!ResponseQueued) SetStatusByte(Regs.StatusByte & ~StatusMessageAvailable);
  }
}

// A trigger from the bus does not trigger the instrument: *TRG does.
void CDeviceFramework::DeviceTriggerEvent() { Port.AcknowledgeEndOfMessage(); }

void CDeviceFramework::ExceptionEvent(int) {}

void CDeviceFramework::RemoteLocalEvent(int state) {
  if (state < RemoteLocalLocal || state > RemoteLocalRemoteLockout) return;
  // A state that repeats the last one waiting would only repeat its call.
  if (PendingStates.empty() || PendingStates.back() != state) PendingStates.push_back(state);
  // Inside a message or a call the main program is busy with us: a call now would nest in
  // the one that waits. The calls follow in order when it is done.
  if (Running || Calling) return;
  RunPendingCalls();
}

void CDeviceFramework::RunPendingCalls() {
  if (Running || Calling) return;
  Calling = true;
  while (!PendingStates.empty()) {
    const int state = PendingStates.front();
    PendingStates.pop_front();
    int code = 0;
    switch (state) {
      case RemoteLocalLocal:
      case RemoteLocalLocalLockout: code = Calls.LOCal(); break;
      case RemoteLocalRemote: code = Calls.REMote(); break;
      case RemoteLocalRemoteLockout: code = Calls.RWLock(); break;
      default: break;
    }
    if (code != 0) PushError(code);
  }
  Calling = false;
  if (Deferred.Waiting) {
    const DeferredInput input = Deferred;
    Deferred = {};
    InputQueueEvent(input.Event, input.Buffer);
  }
}

void CDeviceFramework::GoToLocal() { Port.ReturnToLocal(); }

// Status registers ------------------------------------------------------------------------

void CDeviceFramework::SetStatusByte(std::uint8_t value) {
  value &= static_cast<std::uint8_t>(~StatusRequestService);
  if (value == Regs.StatusByte) return;
  const bool before = (Regs.StatusByte & Regs.ServiceRequestEnable) != 0;
  Regs.StatusByte = value;
  if (Port.UpdateStatusByte(value) != DeviceStatus::Success) return;
  const bool after = (Regs.StatusByte & Regs.ServiceRequestEnable) != 0;
  if (before != after) after ? Port.RequestService() : Port.CancelRequestForService();
}

void CDeviceFramework::SetServiceRequestEnable(std::uint8_t value) {
  value &= static_cast<std::uint8_t>(~StatusRequestService);
  if (value == Regs.ServiceRequestEnable) return;
  const bool before = (Regs.StatusByte & Regs.ServiceRequestEnable) != 0;
  Regs.ServiceRequestEnable = value;
  const bool after = (Regs.StatusByte & Regs.ServiceRequestEnable) != 0;
  if (before != after) after ? Port.RequestService() : Port.CancelRequestForService();
}

namespace {

std::uint8_t WithBit(std::uint8_t byte, std::uint8_t bit, bool set) {
  return set ? static_cast<std::uint8_t>(byte | bit) : static_cast<std::uint8_t>(byte & ~bit);
}

}  // namespace

void CDeviceFramework::SetEventRegister(std::uint8_t& reg, std::uint8_t value) {
  if (value == reg) return;
  const bool before = (Regs.EventStatus & Regs.EventStatusEnable) != 0;
  reg = value;
  const bool after = (Regs.EventStatus & Regs.EventStatusEnable) != 0;
  if (before != after) SetStatusByte(WithBit(Regs.StatusByte, StatusEventSummary, after));
}

void CDeviceFramework::SetEventStatus(std::uint8_t value) { SetEventRegister(Regs.EventStatus, value); }

void CDeviceFramework::SetEventStatusEnable(std::uint8_t value) { SetEventRegister(Regs.EventStatusEnable, value); }

void CDeviceFramework::UpdateSummaryBit(int value, int which) {
  const std::uint8_t bit = which == 0 ? StatusOperation : StatusQuestionable;
  SetStatusByte(WithBit(Regs.StatusByte, bit, value != 0));
}

// The error queue --------------------------------------------------------------------------

void CDeviceFramework::PushError(int code, std::string_view reason) {
  const ScpiErrorMapping mapping = MapErrorCode(code);
  SetEventStatus(static_cast<std::uint8_t>(Regs.EventStatus | mapping.EventBit));
  if (Errors.size() < ErrorQueueCapacity) {
    Errors.push_back({mapping.Number, ErrorTextWithReason(mapping.Text, reason, DataRoot)});
  } else if (Errors.size() == ErrorQueueCapacity) {
    Errors.push_back({ErrorQueueOverflowNumber, ErrorQueueOverflowText});
  } else {
    return;
  }
  SetStatusByte(static_cast<std::uint8_t>(Regs.StatusByte | StatusErrorQueue));
}
