/*
 * Opens, registers and closes the device server's two RPC channels, takes the device core's
 * requests and delivers events back to it. Calls on the core channel go through CoreHandler to
 * CoreCall, which runs or parks them; AbortHandler answers on the spot. The core lends a buffer
 * with EnableInputQueue, gets it back in an input event, may queue a response, and learns by an
 * output event that the response is gone. Arming a buffer and queueing a response both ask for a
 * retry of the parked calls.
 */
#include "bridge/vxi11/Vxi11Device.h"

#include "bridge/vxi11/Vxi11DeviceParked.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

constexpr std::size_t AbortRecordCap = 4096;
constexpr std::size_t RecordSlack = 64 * 1024;

}  // namespace

// Each procedure has its own result layout, so even an error is written in the layout of its call;
// the default serves the rest with a bare error. `written` counts only for a write: one that times
// out after 512 of 1000 bytes still reports the 512.
void AppendVxi11ErrorResults(std::vector<std::uint8_t>& out, std::uint32_t proc, Vxi11Error error,
                             std::uint32_t written) {
  switch (static_cast<Vxi11CoreProc>(proc)) {
    case Vxi11CoreProc::CreateLink: EncodeCreateLinkResp(out, error, 0, 0, 0); break;
    case Vxi11CoreProc::DeviceWrite: EncodeWriteResp(out, error, written); break;
    case Vxi11CoreProc::DeviceRead: EncodeReadResp(out, error, 0, {}); break;
    case Vxi11CoreProc::DeviceReadStb: EncodeReadStbResp(out, error, 0); break;
    case Vxi11CoreProc::DeviceDocmd: EncodeDocmdResp(out, error); break;
    default: EncodeError(out, error); break;
  }
}

// A trial decode whose values are thrown away. CoreCall makes it before it parks a call, which is
// why Run and its helpers can decode the same bytes again without looking at the result.
bool Vxi11ArgumentsValid(std::uint32_t proc, std::span<const std::uint8_t> args) {
  Vxi11CreateLinkParms link;
  Vxi11WriteParms write;
  Vxi11ReadParms read;
  Vxi11GenericParms generic;
  Vxi11LockParms lock;
  Vxi11EnableSrqParms srq;
  Vxi11DocmdParms docmd;
  Vxi11RemoteFunc remote;
  std::int32_t lid = 0;
  switch (static_cast<Vxi11CoreProc>(proc)) {
    case Vxi11CoreProc::CreateLink: return DecodeCreateLink(args, link);
    case Vxi11CoreProc::DeviceWrite: return DecodeWrite(args, write);
    case Vxi11CoreProc::DeviceRead: return DecodeRead(args, read);
    case Vxi11CoreProc::DeviceReadStb:
    case Vxi11CoreProc::DeviceTrigger:
    case Vxi11CoreProc::DeviceClear:
    case Vxi11CoreProc::DeviceRemote:
    case Vxi11CoreProc::DeviceLocal: return DecodeGeneric(args, generic);
    case Vxi11CoreProc::DeviceLock: return DecodeLock(args, lock);
    case Vxi11CoreProc::DeviceUnlock:
    case Vxi11CoreProc::DestroyLink: return DecodeLink(args, lid);
    case Vxi11CoreProc::DeviceEnableSrq: return DecodeEnableSrq(args, srq);
    case Vxi11CoreProc::DeviceDocmd: return DecodeDocmd(args, docmd);
    case Vxi11CoreProc::CreateIntrChan: return DecodeRemoteFunc(args, remote);
    case Vxi11CoreProc::DestroyIntrChan: return args.empty();
    default: return false;
  }
}

// Must list the same procedures as the switch in Vxi11ArgumentsValid: one listed only there is
// answered as unavailable, one listed only here as garbage arguments.
bool Vxi11KnownProc(std::uint32_t proc) {
  switch (static_cast<Vxi11CoreProc>(proc)) {
    case Vxi11CoreProc::CreateLink: case Vxi11CoreProc::DeviceWrite: case Vxi11CoreProc::DeviceRead:
    case Vxi11CoreProc::DeviceReadStb: case Vxi11CoreProc::DeviceTrigger: case Vxi11CoreProc::DeviceClear:
    case Vxi11CoreProc::DeviceRemote: case Vxi11CoreProc::DeviceLocal: case Vxi11CoreProc::DeviceLock:
    case Vxi11CoreProc::DeviceUnlock: case Vxi11CoreProc::DeviceEnableSrq: case Vxi11CoreProc::DeviceDocmd:
    case Vxi11CoreProc::DestroyLink: case Vxi11CoreProc::CreateIntrChan: case Vxi11CoreProc::DestroyIntrChan:
      return true;
    default: return false;
  }
}

class Vxi11Device::CoreHandler : public IRpcHandler {
 public:
  explicit CoreHandler(Vxi11Device& device) : Device(device) {}
  RpcDispatch Call(RpcConnId conn, const RpcCall& call, std::vector<std::uint8_t>& reply) override {
    return Device.CoreCall(conn, call, reply);
  }
  void Closed(RpcConnId conn) override { Device.ConnectionClosed(conn); }
  void InputEnded(RpcConnId conn) override { Device.ConnectionInputEnded(conn); }
  std::size_t RecordCap(RpcConnId) override { return Device.RecordCap(); }
  bool HoldsLink(RpcConnId conn) override { return Device.ConnHoldsLink(conn); }

 private:
  Vxi11Device& Device;
};

// Never parks: AbortCall ends the link's waiting calls on the core channel first, then writes the
// abort's own result.
class Vxi11Device::AbortHandler : public IRpcHandler {
 public:
  explicit AbortHandler(Vxi11Device& device) : Device(device) {}
  RpcDispatch Call(RpcConnId, const RpcCall& call, std::vector<std::uint8_t>& reply) override {
    std::int32_t lid = 0;
    if (call.Proc != Vxi11AbortProc) {
      reply = RpcAcceptedReply(call.Xid, RpcAcceptStat::ProcUnavail);
    } else if (!DecodeLink(call.Args, lid)) {
      reply = RpcAcceptedReply(call.Xid, RpcAcceptStat::GarbageArgs);
    } else {
      std::vector<std::uint8_t> results;
      Device.AbortCall(lid, results);
      reply = RpcSuccessReply(call.Xid, results);
    }
    return RpcDispatch::Replied;
  }
  void Closed(RpcConnId) override {}
  std::size_t RecordCap(RpcConnId) override { return AbortRecordCap; }
  // No link lives on the abort channel: a controller's abort connection is kept while the
  // same host holds a link on the core channel.
  bool HoldsLink(RpcConnId conn) override { return Device.PeerHoldsLink(Device.Abort->PeerAddress(conn)); }

 private:
  Vxi11Device& Device;
};

Vxi11Device::Vxi11Device(IEventLoop& loop, Vxi11Options options)
    : Loop(loop), Options(std::move(options)),
      CoreRpc(std::make_unique<CoreHandler>(*this)), AbortRpc(std::make_unique<AbortHandler>(*this)) {}

Vxi11Device::~Vxi11Device() {
  *Alive = false;
  // The timeouts started in CoreCall hold a bare `this`, so they have to be stopped while the
  // device still exists.
  DisableInterface();
}

std::uint16_t Vxi11Device::CorePort() const { return Core ? Core->Port() : 0; }
std::uint16_t Vxi11Device::AbortPort() const { return Abort ? Abort->Port() : 0; }

bool Vxi11Device::ConnHoldsLink(RpcConnId conn) const {
  for (const auto& [lid, link] : Links.All())
    if (link.Conn == conn) return true;
  return false;
}

bool Vxi11Device::PeerHoldsLink(std::uint32_t peer) const {
  if (peer == 0 || !Core) return false;
  for (const auto& [lid, link] : Links.All())
    if (Core->PeerAddress(link.Conn) == peer) return true;
  return false;
}

// While the core holds the buffer, Armed is null and BufferSize keeps the last armed size, so the
// cap does not shrink between messages. A 1024-byte buffer gives 1024 + 65536 = 66560.
std::size_t Vxi11Device::RecordCap() const {
  return (Armed != nullptr ? Armed->Size : BufferSize) + RecordSlack;
}

// Interface ----------------------------------------------------------------------------------

DeviceStatus Vxi11Device::EnableTcpIpInterface(int, const std::string&, bool) {
  if (Enabled) DisableInterface();
  Error.clear();
  // Without a portmapper, or with another instrument's server registered, no controller
  // finds us: fail before any port opens.
  if (Options.Portmapper != nullptr && !Vxi11RegistrationOpen(*Options.Portmapper, 0, Error))
    return DeviceStatus::Error;
  // Set before Serve, which refuses while it is false, and taken back if opening fails.
  Enabled = true;
  if (Options.ServeLater || Serve()) return DeviceStatus::Success;
  Enabled = false;
  return DeviceStatus::Error;
}

bool Vxi11Device::Serve() {
  if (!Enabled) {
    Error = DeviceStatusText(DeviceStatus::InterfaceNotEnabled);
    return false;
  }
  if (Core) return true;
  RpcServerOptions core;
  core.Address = Options.Address;
  core.Program = Vxi11CoreProgram;
  core.Version = Vxi11Version;
  RpcServerOptions abort = core;
  abort.Program = Vxi11AbortProgram;
  Core = std::make_unique<RpcServer>(Loop, *CoreRpc, core);
  Abort = std::make_unique<RpcServer>(Loop, *AbortRpc, abort);
  // Both channels must listen before registering, since the ports to register are read from them.
  if (!Core->Listen(Error) || !Abort->Listen(Error) ||
      (Options.Portmapper != nullptr && !RegisterVxi11(*Options.Portmapper, Core->Port(), Abort->Port(), Error))) {
    // Neither channel is kept after a failure; a Core left behind would make the next Serve report
    // success.
    Core.reset();
    Abort.reset();
    return false;
  }
  Registered = Options.Portmapper != nullptr;
  return true;
}

// Unregistering comes first because it needs both ports, which read as 0 once the servers are
// gone. Parked calls and undelivered events are dropped, and the lent buffer is forgotten, so the
// core has to arm one again after the next enable.
DeviceStatus Vxi11Device::DisableInterface() {
  if (Registered) UnregisterVxi11(*Options.Portmapper, CorePort(), AbortPort());
  Registered = false;
  StopCalls();
  Core.reset();
  Abort.reset();
  Enabled = false;
  Interrupts.CloseAll();
  Armed = nullptr;
  MessageLink = 0;
  Response = nullptr;
  Events.clear();
  return DeviceStatus::Success;
}

void Vxi11Device::StopCalls() {
  for (TParked& p : Parked) Loop.stopTimer(p.Timer);
  Parked.clear();
}

// The device core's calls --------------------------------------------------------------------

DeviceStatus Vxi11Device::EnableInputQueue(DeviceMsgBuffer& buffer) {
  if (!Enabled) return DeviceStatus::InterfaceNotEnabled;
  // RunWrite appends at DataLength and fills the buffer in place, so it must start at zero and
  // stay valid until an input event returns it.
  buffer.DataLength = 0;
  Armed = &buffer;
  BufferSize = buffer.Size;
  if (EndOnFullBuffer) {
    // The END came on the last byte of a full buffer: the message ends with an empty event.
    EndOnFullBuffer = false;
    // With a 1024-byte buffer, a 1024-byte message first came back as a full buffer; this arming
    // returns it with DataLength 0 to mark the end. Clearing MessageLink lets other links write
    // again.
    MessageLink = 0;
    HandBackInput(InputEventEndOfMessage);
  }
  RetryLater();
  return DeviceStatus::Success;
}

DeviceStatus Vxi11Device::AcknowledgeEndOfMessage() {
  return ClearDuringMessage ? DeviceStatus::DeviceClearActive : DeviceStatus::Success;
}

DeviceStatus Vxi11Device::AcknowledgeMsgUnterminated() { return DeviceStatus::Success; }

// Bit 0x40 of this byte never reaches a controller: the status read puts ServiceRequested there. A
// stored 0x50 with no request pending reads as 0x10.
DeviceStatus Vxi11Device::UpdateStatusByte(std::uint8_t statusByte) {
  StatusByte = statusByte;
  return DeviceStatus::Success;
}

DeviceStatus Vxi11Device::RequestService() {
  // A request stays pending until a status read or a cancel takes it back; asking again meanwhile
  // sends no second interrupt.
  if (ServiceRequested) return DeviceStatus::Success;
  ServiceRequested = true;
  SendServiceRequests();
  return DeviceStatus::Success;
}

void Vxi11Device::SendServiceRequests() {
  std::map<RpcConnId, std::vector<std::vector<std::uint8_t>>> handles;
  for (const auto& [lid, link] : Links.All()) {
    if (link.SrqEnabled && Interrupts.Has(link.Conn)) handles[link.Conn].push_back(link.SrqHandle);
  }
  for (const auto& [conn, list] : handles) Interrupts.SendSrq(conn, list);
}

DeviceStatus Vxi11Device::CancelRequestForService() {
  ServiceRequested = false;
  return DeviceStatus::Success;
}

DeviceStatus Vxi11Device::ReturnToLocal() {
  Post({TEventKind::RemoteLocal, RemoteLocalLocal, nullptr});
  return DeviceStatus::Success;
}

DeviceStatus Vxi11Device::QueryDetected() {
  if (ClearDuringMessage) return DeviceStatus::DeviceClearActive;
  return UnterminatedRead ? DeviceStatus::NotAvailable : DeviceStatus::Success;
}

DeviceStatus Vxi11Device::QueueResponseMsg(const DeviceMsgBuffer& buffer, bool sendEnd) {
  if (ClearDuringMessage) return DeviceStatus::DeviceClearActive;
  // A message that a read ended unterminated gets no reply: the read has timed out on it.
  if (UnterminatedRead) return DeviceStatus::Error;
  if (Response != nullptr) return DeviceStatus::ResponseAlreadyQueued;
  Response = buffer.Data;
  // Lets a read on a connection whose input has ended tell its own answer from one to another
  // controller's later message.
  ResponseOrigin = CurrentMessage;
  ResponseLength = buffer.DataLength;
  ResponseOffset = 0;
  ResponseEnd = sendEnd;
  RetryLater();
  return DeviceStatus::Success;
}

// Events ---------------------------------------------------------------------------------------

void Vxi11Device::Post(TEvent event) {
  Events.push_back(event);
  PostOnce(DeliveryPosted, &Vxi11Device::DeliverNext);
}

// Reached only through PostOnce, so the core is not called from inside the request that caused the
// event. With no sink set, events stay queued until a later Post.
void Vxi11Device::DeliverNext() {
  // One event at a time: a pump inside the core's event starts nothing else.
  if (InEvent || Events.empty() || Sink == nullptr) return;
  const TEvent event = Events.front();
  Events.pop_front();
  InEvent = true;
  if (event.Kind == TEventKind::Input) {
    ClearDuringMessage = false;
    InMessageEvent = true;
  }
  switch (event.Kind) {
    case TEventKind::Input: Sink->InputQueueEvent(event.Code, event.Buffer); break;
    case TEventKind::Output: Sink->OutputQueueEvent(event.Code); break;
    case TEventKind::Clear: Sink->DeviceClearEvent(); break;
    case TEventKind::Trigger: Sink->DeviceTriggerEvent(); break;
    case TEventKind::RemoteLocal: Sink->RemoteLocalEvent(event.Code); break;
  }
  InEvent = false;
  InMessageEvent = false;
  // A trigger is answered once the device has taken it (and acknowledged it).
  if (event.Call != 0) EventHandled(event.Call);
  // Deliveries tried by a pump inside the event returned without doing anything, so the rest is
  // asked for again here.
  if (!Events.empty()) PostOnce(DeliveryPosted, &Vxi11Device::DeliverNext);
}

void Vxi11Device::HandBackInput(int event, std::uint64_t call) {
  DeviceMsgBuffer* buffer = Armed;
  Armed = nullptr;
  // Settled anew by each hand-back, so replies are accepted again once a later message ends
  // normally.
  UnterminatedRead = event == InputEventUnterminated;
  Post({TEventKind::Input, event, buffer, call});
}

// Reads lose the response at once, while the core hears of it on a later turn. With none queued,
// no event goes out.
void Vxi11Device::DropResponse(int outputEvent) {
  if (Response == nullptr) return;
  Response = nullptr;
  Post({TEventKind::Output, outputEvent, nullptr});
}
