#pragma once
// The VXI-11 device server as the device core's transport: the core channel's links and
// calls and the abort channel, on the bridge's event loop. Bus events are posted and
// delivered one at a time while the core is in no event, so a pump inside a waiting
// automation call serves status reads, clears, aborts, links and locks but starts no
// other message.
//
// A call that cannot finish now (no buffer armed, no response yet, the lock or another
// link's message in the way) is parked on its connection and tried again whenever the
// device's state changes, until its own timeout, an abort or its connection's close.
//
// Once a connection's input has ended (its controller half-closed, or was killed: they look
// the same) nothing of it can end a wait any more, so none holds the others: a wait for the
// lock ends at once with error 11, and a read whose answer is not on its way (no response
// of a message written before the end, or on its own links, queued, being carried out or
// waiting for its END) ends at once with error 15, as its timeout would. A read whose
// answer is on its way waits for it. The connection then closes after its last reply, and
// its links and lock go with it.

#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/DeviceTransport.h"
#include "bridge/rpc/RpcServer.h"
#include "bridge/vxi11/Portmapper.h"
#include "bridge/vxi11/Vxi11Interrupts.h"
#include "bridge/vxi11/Vxi11Links.h"
#include "platform/base/EventLoop.h"

struct Vxi11Options {
  // IPv4 address the channels listen on; tests give 127.0.0.1.
  std::string Address = "0.0.0.0";
  // Null: run unregistered (tests that reach the ports directly).
  IPortmapper* Portmapper = nullptr;
  // The largest write data a client should send in one call.
  std::uint32_t MaxRecvSize = 1024;
  // Enabling only checks that the channels could be registered; they listen and register
  // at Serve, once the device can answer what a controller asks first.
  bool ServeLater = false;
};

// How long a message may lie unfinished (no END) with no write of its link arriving: until
// then every other link's write waits for it; after it the message is dropped, the others
// go on, and its link's writes are refused up to and with the END that closes it, so no
// fragment of it ever runs. A controller sends a message's chunks back to back.
inline constexpr std::int64_t PartialMessageIdleMs = 10'000;
// How long a message may lie unfinished at all, counted from its first chunk: a link that
// trickles a byte now and then is never idle, yet must not hold the others for ever. It
// then expires as an idle one does.
inline constexpr std::int64_t PartialMessageLimitMs = 60'000;

class Vxi11Device final : public DeviceTransport {
 public:
  Vxi11Device(IEventLoop& loop, Vxi11Options options);
  ~Vxi11Device() override;

  std::uint16_t CorePort() const;
  std::uint16_t AbortPort() const;
  // With ServeLater: opens both channels and registers them (at once otherwise, by the
  // enable). False with the reason in LastError; true when they are open already.
  bool Serve();
  // Why the last enable failed, in one line.
  const std::string& LastError() const { return Error; }

  // DeviceTransport.
  void SetEvents(IDeviceEvents* events) override { Sink = events; }
  DeviceStatus EnableGpibInterface(int, int, int, bool, int, bool) override { return DeviceStatus::NotAvailable; }
  DeviceStatus EnableTcpIpInterface(int interfaceId, const std::string& alias, bool eventMsgLoop) override;
  DeviceStatus DisableInterface() override;
  DeviceStatus EnableInputQueue(DeviceMsgBuffer& buffer) override;
  DeviceStatus AcknowledgeEndOfMessage() override;
  DeviceStatus AcknowledgeMsgUnterminated() override;
  DeviceStatus UpdateStatusByte(std::uint8_t statusByte) override;
  DeviceStatus RequestService() override;
  DeviceStatus CancelRequestForService() override;
  DeviceStatus EnableDeviceTriggerEventHandler() override { return DeviceStatus::Success; }
  DeviceStatus EnableExceptionEventHandler() override { return DeviceStatus::Success; }
  DeviceStatus EnableRemoteLocalEventHandler(bool) override { return DeviceStatus::Success; }
  DeviceStatus ReturnToLocal() override;
  DeviceStatus QueryDetected() override;
  DeviceStatus QueueResponseMsg(const DeviceMsgBuffer& buffer, bool sendEnd) override;

 private:
  class CoreHandler;
  class AbortHandler;
  struct TParked;
  enum class TOutcome { Done, Wait };
  enum class TEventKind { Input, Output, Clear, Trigger, RemoteLocal };
  struct TEvent {
    TEventKind Kind;
    int Code;
    DeviceMsgBuffer* Buffer;  // handed back with an input event
    std::uint64_t Call = 0;   // a parked call answered once the event is handled
  };

  RpcDispatch CoreCall(RpcConnId conn, const RpcCall& call, std::vector<std::uint8_t>& reply);
  void AbortCall(std::int32_t lid, std::vector<std::uint8_t>& results);
  void ConnectionClosed(RpcConnId conn);
  void ConnectionInputEnded(RpcConnId conn);
  // For a connection whose input has ended: the last message begun before the end, as
  // MessageSeq counts; nothing while its input goes on.
  std::optional<std::uint64_t> InputEndOf(RpcConnId conn) const;
  // Whether a response for the ended connection's read may still come.
  bool AnswerMayCome(RpcConnId conn, std::uint64_t endSeq) const;
  std::size_t RecordCap() const;
  bool ConnHoldsLink(RpcConnId conn) const;
  // True while a core connection from this IPv4 address (host order) holds a link.
  bool PeerHoldsLink(std::uint32_t peer) const;

  // Runs a core procedure once, appending its results to `results` when Done; Wait
  // leaves `parked` to be tried again and `results` as it was.
  TOutcome Run(TParked& parked, std::vector<std::uint8_t>& results);
  TOutcome RunWrite(TParked& parked, std::vector<std::uint8_t>& results);
  TOutcome RunRead(TParked& parked, std::vector<std::uint8_t>& results);
  // True when the lock keeps the link from acting now: then `results` holds error 11 or
  // the call waits.
  bool LockedOut(TParked& parked, std::uint32_t flags, std::uint32_t lockTimeout, TOutcome& outcome,
                 std::vector<std::uint8_t>& results);
  // What every call on a link passes first: a link that exists and a lock that lets it
  // act. True when the call ends or waits here, as `outcome` says.
  bool LinkRefused(TParked& parked, std::uint32_t flags, std::uint32_t lockTimeout, TOutcome& outcome,
                   std::vector<std::uint8_t>& results);
  TOutcome Wait(TParked& parked, Vxi11Error error, std::uint32_t timeoutMs);
  void ParkedTimeout(std::uint64_t serial);
  void RetryLater();
  // Runs `work` on a later turn of the loop, once however often it is asked for before
  // that turn; nothing runs once the device is gone.
  void PostOnce(bool& posted, void (Vxi11Device::*work)());
  void LinkGone(std::int32_t lid);
  void ArmPartialExpiry();
  void ArmPartialLimit(std::int64_t delayMs);
  void PartialMessageIdle(std::uint64_t chunk);
  void PartialMessageOverLimit(std::uint64_t message);
  // True while the device holds a full buffer of the unfinished message or a write of it
  // waits for room: it is moving, whatever its link does.
  bool PartialMessageMoving() const;
  // Drops the unfinished message and refuses the rest of it from its link.
  void ExpirePartialMessage();
  // Ends the unfinished message without running more of it: what the core has not taken
  // goes, and a core that took a full buffer of it (and so drops input up to an end) gets
  // an empty end, now or when it gives its buffer back.
  void AbandonPartialMessage();
  // A reply record in a buffer of the core channel's server, its head written.
  std::vector<std::uint8_t> ReplyRecord(std::uint32_t xid);
  // Answers the parked call with `reply`, a whole record from ReplyRecord.
  void Finish(std::list<TParked>::iterator it, std::vector<std::uint8_t> reply);
  void RetryParked();
  void StopCalls();

  void Post(TEvent event);
  void DeliverNext();
  void HandBackInput(int event, std::uint64_t call = 0);
  void DropResponse(int outputEvent);
  void EventHandled(std::uint64_t call);
  // Sends device_intr_srq for every link with service requests enabled.
  void SendServiceRequests();

  IEventLoop& Loop;
  Vxi11Options Options;
  IDeviceEvents* Sink = nullptr;
  std::unique_ptr<CoreHandler> CoreRpc;
  std::unique_ptr<AbortHandler> AbortRpc;
  std::unique_ptr<RpcServer> Core;
  std::unique_ptr<RpcServer> Abort;
  bool Enabled = false;
  bool Registered = false;
  std::string Error;

  // Where a message came from: its number (MessageSeq) and its link's connection.
  struct TMessageOrigin {
    std::uint64_t Seq = 0;
    RpcConnId Conn = 0;
  };

  Vxi11Links Links;
  // Connections whose input ended, with MessageSeq at the end.
  std::map<RpcConnId, std::uint64_t> InputEnds;
  std::uint64_t MessageSeq = 0;    // counts messages begun
  TMessageOrigin CurrentMessage;   // the last message begun
  TMessageOrigin ResponseOrigin;   // the message the queued response answers
  std::list<TParked> Parked;
  std::uint64_t LastSerial = 0;
  bool RetryPosted = false;

  // The device side.
  DeviceMsgBuffer* Armed = nullptr;
  std::int32_t MessageLink = 0;  // the link whose message lacks its END, or 0
  bool EndOnFullBuffer = false;  // an END fell on a full buffer's last byte: an empty event 0 follows
  bool PartHanded = false;       // a full buffer of the unfinished message went to the core
  TTimerId PartialTimer = 0;
  std::uint64_t PartialChunk = 0;  // counts the unfinished message's chunks, for its timer
  TTimerId LimitTimer = 0;
  std::uint64_t PartialMessage = 0;  // counts unfinished messages, for the limit's timer
  bool UnterminatedRead = false; // the running message was ended by a read
  bool ClearDuringMessage = false;
  bool InMessageEvent = false;
  std::size_t BufferSize = 0;
  // The queued response, read in place from the core's output buffer: the core leaves it
  // alone until the response is gone with an output event.
  const std::uint8_t* Response = nullptr;
  std::size_t ResponseLength = 0;
  std::size_t ResponseOffset = 0;
  bool ResponseEnd = false;
  std::uint8_t StatusByte = 0;
  bool ServiceRequested = false;

  Vxi11Interrupts Interrupts{Loop};

  std::deque<TEvent> Events;
  bool InEvent = false;
  bool DeliveryPosted = false;
  std::shared_ptr<bool> Alive = std::make_shared<bool>(true);
};
