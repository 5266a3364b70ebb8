// The core channel's procedures of the VXI-11 device server.

#include <algorithm>
#include <cstring>
#include <utility>

#include "bridge/vxi11/Vxi11Device.h"
#include "bridge/vxi11/Vxi11DeviceParked.h"

RpcDispatch Vxi11Device::CoreCall(RpcConnId conn, const RpcCall& call, std::vector<std::uint8_t>& reply) {
  if (!Vxi11KnownProc(call.Proc)) {
    reply = RpcAcceptedReply(call.Xid, RpcAcceptStat::ProcUnavail);
    return RpcDispatch::Replied;
  }
  if (!Vxi11ArgumentsValid(call.Proc, call.Args)) {
    reply = RpcAcceptedReply(call.Xid, RpcAcceptStat::GarbageArgs);
    return RpcDispatch::Replied;
  }
  Parked.push_back(TParked{++LastSerial, conn, call.Xid, call.Proc,
                           std::vector<std::uint8_t>(call.Args.begin(), call.Args.end())});
  auto it = std::prev(Parked.end());
  // The results go straight behind the head in the server's buffer: a read's data is
  // copied once, from the core's response into the record that is sent.
  reply.clear();
  AppendRpcSuccessHead(reply, call.Xid);
  if (Run(*it, reply) == TOutcome::Done) {
    Parked.erase(it);
    RetryLater();
    return RpcDispatch::Replied;
  }
  reply.clear();
  const std::uint64_t serial = it->Serial;
  it->Timer = Loop.startTimer(it->TimeoutMs, false, [this, serial] { ParkedTimeout(serial); });
  return RpcDispatch::Parked;
}

Vxi11Device::TOutcome Vxi11Device::Wait(TParked& parked, Vxi11Error error, std::uint32_t timeoutMs) {
  // The first wait sets the call's timeout; later ones keep it running.
  if (parked.Timer == 0) {
    parked.TimeoutError = error;
    parked.TimeoutMs = timeoutMs;
  }
  return TOutcome::Wait;
}

bool Vxi11Device::LockedOut(TParked& parked, std::uint32_t flags, std::uint32_t lockTimeout, TOutcome& outcome,
                            std::vector<std::uint8_t>& results) {
  if (Links.MayAct(parked.Lid)) return false;
  // A controller whose input ended can no longer give up its wait: it would hold its link,
  // and the lock it may hold besides, for the whole lock timeout.
  if ((flags & Vxi11FlagWaitLock) != 0 && lockTimeout != 0 && !InputEndOf(parked.Conn)) {
    outcome = Wait(parked, Vxi11Error::DeviceLockedByAnotherLink, lockTimeout);
  } else {
    AppendVxi11ErrorResults(results, parked.Proc, Vxi11Error::DeviceLockedByAnotherLink, parked.Written);
    outcome = TOutcome::Done;
  }
  return true;
}

bool Vxi11Device::LinkRefused(TParked& parked, std::uint32_t flags, std::uint32_t lockTimeout, TOutcome& outcome,
                              std::vector<std::uint8_t>& results) {
  if (Links.Find(parked.Lid) == nullptr) {
    AppendVxi11ErrorResults(results, parked.Proc, Vxi11Error::InvalidLinkIdentifier, parked.Written);
    outcome = TOutcome::Done;
    return true;
  }
  return LockedOut(parked, flags, lockTimeout, outcome, results);
}

Vxi11Device::TOutcome Vxi11Device::Run(TParked& p, std::vector<std::uint8_t>& results) {
  const auto proc = static_cast<Vxi11CoreProc>(p.Proc);
  const auto done = [&](Vxi11Error error) {
    AppendVxi11ErrorResults(results, p.Proc, error, p.Written);
    return TOutcome::Done;
  };
  TOutcome outcome = TOutcome::Done;
  switch (proc) {
    case Vxi11CoreProc::CreateLink: {
      Vxi11CreateLinkParms parms;
      DecodeCreateLink(p.Args, parms);
      if (parms.LockDevice && Links.Holder() != 0) {
        if (parms.LockTimeout == 0 || InputEndOf(p.Conn)) return done(Vxi11Error::DeviceLockedByAnotherLink);
        return Wait(p, Vxi11Error::DeviceLockedByAnotherLink, parms.LockTimeout);
      }
      std::int32_t lid = 0;
      const Vxi11Error error = Links.Create(p.Conn, parms.ClientId, parms.Device, lid);
      if (error != Vxi11Error::NoError) return done(error);
      if (parms.LockDevice) Links.TryLock(lid);
      EncodeCreateLinkResp(results, Vxi11Error::NoError, lid, AbortPort(), Options.MaxRecvSize);
      return TOutcome::Done;
    }
    case Vxi11CoreProc::DestroyLink: {
      DecodeLink(p.Args, p.Lid);
      if (Links.Find(p.Lid) == nullptr) return done(Vxi11Error::InvalidLinkIdentifier);
      LinkGone(p.Lid);
      Links.Destroy(p.Lid);
      return done(Vxi11Error::NoError);
    }
    case Vxi11CoreProc::DeviceWrite: return RunWrite(p, results);
    case Vxi11CoreProc::DeviceRead: return RunRead(p, results);
    case Vxi11CoreProc::DeviceLock: {
      Vxi11LockParms parms;
      DecodeLock(p.Args, parms);
      p.Lid = parms.Lid;
      if (Links.Find(p.Lid) == nullptr) return done(Vxi11Error::InvalidLinkIdentifier);
      if (Links.TryLock(p.Lid)) return done(Vxi11Error::NoError);
      if (LockedOut(p, parms.Flags, parms.LockTimeout, outcome, results)) return outcome;
      return done(Vxi11Error::DeviceLockedByAnotherLink);
    }
    case Vxi11CoreProc::DeviceUnlock:
      DecodeLink(p.Args, p.Lid);
      return done(Links.Unlock(p.Lid));
    case Vxi11CoreProc::DeviceEnableSrq: {
      Vxi11EnableSrqParms parms;
      DecodeEnableSrq(p.Args, parms);
      Vxi11Links::Link* link = Links.Find(parms.Lid);
      if (link == nullptr) return done(Vxi11Error::InvalidLinkIdentifier);
      link->SrqEnabled = parms.Enable;
      link->SrqHandle = parms.Enable ? parms.Handle : std::vector<std::uint8_t>{};
      return done(Vxi11Error::NoError);
    }
    case Vxi11CoreProc::DeviceDocmd: {
      Vxi11DocmdParms parms;
      DecodeDocmd(p.Args, parms);
      if (Links.Find(parms.Lid) == nullptr) return done(Vxi11Error::InvalidLinkIdentifier);
      return done(Vxi11Error::OperationNotSupported);
    }
    case Vxi11CoreProc::CreateIntrChan: {
      Vxi11RemoteFunc target;
      DecodeRemoteFunc(p.Args, target);
      return done(Interrupts.Create(p.Conn, Core ? Core->PeerAddress(p.Conn) : 0, target));
    }
    case Vxi11CoreProc::DestroyIntrChan: return done(Interrupts.Destroy(p.Conn));
    default: break;
  }
  // The generic calls: readstb, trigger, clear, remote, local.
  // A trigger handed to the device waits for it alone, whatever happens to locks meanwhile.
  if (p.EventPosted) return TOutcome::Wait;
  Vxi11GenericParms parms;
  DecodeGeneric(p.Args, parms);
  p.Lid = parms.Lid;
  if (LinkRefused(p, parms.Flags, parms.LockTimeout, outcome, results)) return outcome;
  switch (proc) {
    case Vxi11CoreProc::DeviceReadStb: {
      const std::uint8_t stb = static_cast<std::uint8_t>((StatusByte & ~0x40) | (ServiceRequested ? 0x40 : 0));
      // The status read clears the request, as a serial poll does.
      ServiceRequested = false;
      EncodeReadStbResp(results, Vxi11Error::NoError, stb);
      return TOutcome::Done;
    }
    case Vxi11CoreProc::DeviceTrigger:
      // The reply waits until the device has handled the trigger, so a controller that
      // triggers and then asks finds the trigger's effects (or its error) in place.
      p.EventPosted = true;
      if (MessageLink != 0 && Armed != nullptr) {
        MessageLink = 0;
        HandBackInput(InputEventTrigger, p.Serial);
      } else {
        Post({TEventKind::Trigger, 0, nullptr, p.Serial});
      }
      return Wait(p, Vxi11Error::IoTimeout, parms.IoTimeout);
    case Vxi11CoreProc::DeviceClear:
      // The partial message and the unread response go; a running message's reply is
      // refused until the next message.
      if (Armed != nullptr) Armed->DataLength = 0;
      MessageLink = 0;
      EndOnFullBuffer = false;
      // The clearing link starts afresh: nothing of an expired message of its own is left.
      Links.Find(p.Lid)->DiscardUntilEnd = false;
      if (InMessageEvent) ClearDuringMessage = true;
      DropResponse(OutputEventFlushed);
      Post({TEventKind::Clear, 0, nullptr});
      return done(Vxi11Error::NoError);
    case Vxi11CoreProc::DeviceRemote:
      Post({TEventKind::RemoteLocal, RemoteLocalRemote, nullptr});
      return done(Vxi11Error::NoError);
    case Vxi11CoreProc::DeviceLocal:
      Post({TEventKind::RemoteLocal, RemoteLocalLocal, nullptr});
      return done(Vxi11Error::NoError);
    default: return done(Vxi11Error::OperationNotSupported);
  }
}

Vxi11Device::TOutcome Vxi11Device::RunWrite(TParked& p, std::vector<std::uint8_t>& results) {
  Vxi11WriteParms parms;
  DecodeWrite(p.Args, parms);
  p.Lid = parms.Lid;
  TOutcome outcome = TOutcome::Done;
  if (LinkRefused(p, parms.Flags, parms.LockTimeout, outcome, results)) return outcome;
  const bool end = (parms.Flags & Vxi11FlagEnd) != 0;
  if (Vxi11Links::Link* link = Links.Find(p.Lid); link->DiscardUntilEnd) {
    if (end) link->DiscardUntilEnd = false;
    AppendVxi11ErrorResults(results, p.Proc, Vxi11Error::IoError, 0);
    return TOutcome::Done;
  }
  // Another link's message lacks its END: this one waits for it.
  if (MessageLink != 0 && MessageLink != p.Lid) return Wait(p, Vxi11Error::IoTimeout, parms.IoTimeout);
  if (Armed == nullptr) return Wait(p, Vxi11Error::IoTimeout, parms.IoTimeout);
  if (p.Written == 0) DropResponse(OutputEventInterrupted);
  const std::size_t left = parms.Data.size() - p.Written;
  const std::size_t take = std::min(left, Armed->Size - Armed->DataLength);
  if (take != 0) std::memcpy(Armed->Data + Armed->DataLength, parms.Data.data() + p.Written, take);
  Armed->DataLength += take;
  p.Written += static_cast<std::uint32_t>(take);
  const bool first = MessageLink == 0;
  if (first) {
    PartHanded = false;
    CurrentMessage = {++MessageSeq, p.Conn};
  }
  MessageLink = p.Lid;
  const bool all = p.Written == parms.Data.size();
  if (!(all && end)) {
    if (first) {
      ++PartialMessage;
      ArmPartialLimit(PartialMessageLimitMs);
    }
    ArmPartialExpiry();
  }
  if (Armed->DataLength == Armed->Size) {
    if (all && end) EndOnFullBuffer = true;
    PartHanded = true;
    HandBackInput(InputEventBufferFull);
    if (!all) return Wait(p, Vxi11Error::IoTimeout, parms.IoTimeout);
  } else if (end) {
    MessageLink = 0;
    HandBackInput(InputEventEndOfMessage);
  }
  EncodeWriteResp(results, Vxi11Error::NoError, p.Written);
  return TOutcome::Done;
}

Vxi11Device::TOutcome Vxi11Device::RunRead(TParked& p, std::vector<std::uint8_t>& results) {
  const auto done = [&](Vxi11Error error) {
    AppendVxi11ErrorResults(results, p.Proc, error);
    return TOutcome::Done;
  };
  Vxi11ReadParms parms;
  DecodeRead(p.Args, parms);
  p.Lid = parms.Lid;
  TOutcome outcome = TOutcome::Done;
  if (LinkRefused(p, parms.Flags, parms.LockTimeout, outcome, results)) return outcome;
  if (Response == nullptr) {
    // A read while a message lacks its END makes it an unterminated query. A read that
    // finds the device idle, with nothing queued and no message that could still answer
    // it, is one too, with nothing to run. Either is said once per read; the read then
    // waits for a response all the same, until its timeout.
    if (Armed != nullptr && !EndOnFullBuffer && !p.Unterminated) {
      p.Unterminated = true;
      MessageLink = 0;
      HandBackInput(InputEventUnterminated);
    }
    if (const auto end = InputEndOf(p.Conn); end && !AnswerMayCome(p.Conn, *end))
      return done(Vxi11Error::IoTimeout);
    return Wait(p, Vxi11Error::IoTimeout, parms.IoTimeout);
  }
  // Another controller's answer, to a message written after this connection's input
  // ended: this read's own answer can no longer come, and the response stays for its
  // owner.
  if (const auto end = InputEndOf(p.Conn);
      end && ResponseOrigin.Conn != p.Conn && ResponseOrigin.Seq > *end)
    return done(Vxi11Error::IoTimeout);
  std::size_t count = std::min<std::size_t>(parms.RequestSize, ResponseLength - ResponseOffset);
  std::uint32_t reason = 0;
  const std::uint8_t* begin = Response + ResponseOffset;
  if ((parms.Flags & Vxi11FlagTermCharSet) != 0) {
    const std::uint8_t* found = std::find(begin, begin + count, parms.TermChar);
    if (found != begin + count) {
      count = static_cast<std::size_t>(found - begin) + 1;
      reason |= Vxi11ReasonChr;
    }
  }
  const std::span<const std::uint8_t> piece(begin, count);
  ResponseOffset += count;
  const bool last = ResponseOffset == ResponseLength;
  if (last && ResponseEnd) reason |= Vxi11ReasonEnd;
  if (count == parms.RequestSize && !(reason & Vxi11ReasonEnd)) reason |= Vxi11ReasonReqCnt;
  EncodeReadResp(results, Vxi11Error::NoError, reason, piece);
  if (last) {
    Response = nullptr;
    Post({TEventKind::Output, OutputEventRead, nullptr});
  }
  return TOutcome::Done;
}

void Vxi11Device::EventHandled(std::uint64_t call) {
  auto it = std::find_if(Parked.begin(), Parked.end(), [call](const TParked& p) { return p.Serial == call; });
  if (it == Parked.end()) return;  // timed out, aborted or its connection gone
  std::vector<std::uint8_t> reply = ReplyRecord(it->Xid);
  EncodeError(reply, Vxi11Error::NoError);
  Finish(it, std::move(reply));
}

void Vxi11Device::ParkedTimeout(std::uint64_t serial) {
  auto it = std::find_if(Parked.begin(), Parked.end(), [serial](const TParked& p) { return p.Serial == serial; });
  if (it == Parked.end()) return;
  it->Timer = 0;
  std::vector<std::uint8_t> reply = ReplyRecord(it->Xid);
  AppendVxi11ErrorResults(reply, it->Proc, it->TimeoutError, it->Written);
  Finish(it, std::move(reply));
}

std::vector<std::uint8_t> Vxi11Device::ReplyRecord(std::uint32_t xid) {
  std::vector<std::uint8_t> reply = Core ? Core->TakeBuffer() : std::vector<std::uint8_t>{};
  AppendRpcSuccessHead(reply, xid);
  return reply;
}

void Vxi11Device::Finish(std::list<TParked>::iterator it, std::vector<std::uint8_t> reply) {
  Loop.stopTimer(it->Timer);
  const RpcConnId conn = it->Conn;
  Parked.erase(it);
  if (Core) Core->Reply(conn, std::move(reply));
  RetryLater();
}

void Vxi11Device::RetryLater() { PostOnce(RetryPosted, &Vxi11Device::RetryParked); }

void Vxi11Device::PostOnce(bool& posted, void (Vxi11Device::*work)()) {
  if (posted) return;
  posted = true;
  Loop.post([this, &posted, work, alive = std::weak_ptr<bool>(Alive)] {
    if (alive.expired()) return;
    posted = false;
    (this->*work)();
  });
}

void Vxi11Device::RetryParked() {
  // Oldest first, so waiting writes keep their order.
  for (auto it = Parked.begin(); it != Parked.end();) {
    if (it->Timer == 0) {
      ++it;
      continue;
    }
    std::vector<std::uint8_t> reply = ReplyRecord(it->Xid);
    if (Run(*it, reply) == TOutcome::Done) {
      auto done = it++;
      Finish(done, std::move(reply));
    } else {
      if (Core) Core->ReturnBuffer(std::move(reply));
      ++it;
    }
  }
}

void Vxi11Device::AbortCall(std::int32_t lid, std::vector<std::uint8_t>& results) {
  if (Links.Find(lid) == nullptr) {
    EncodeError(results, Vxi11Error::InvalidLinkIdentifier);
    return;
  }
  for (auto it = Parked.begin(); it != Parked.end();) {
    auto current = it++;
    if (current->Lid == lid && current->Timer != 0) {
      std::vector<std::uint8_t> reply = ReplyRecord(current->Xid);
      AppendVxi11ErrorResults(reply, current->Proc, Vxi11Error::Abort, current->Written);
      Finish(current, std::move(reply));
    }
  }
  EncodeError(results, Vxi11Error::NoError);
}

void Vxi11Device::ArmPartialExpiry() {
  Loop.stopTimer(PartialTimer);
  const std::uint64_t chunk = ++PartialChunk;
  PartialTimer = Loop.startTimer(PartialMessageIdleMs, false, [this, chunk, alive = std::weak_ptr<bool>(Alive)] {
    if (alive.expired()) return;
    PartialTimer = 0;
    PartialMessageIdle(chunk);
  });
}

void Vxi11Device::ArmPartialLimit(std::int64_t delayMs) {
  Loop.stopTimer(LimitTimer);
  const std::uint64_t message = PartialMessage;
  LimitTimer = Loop.startTimer(delayMs, false, [this, message, alive = std::weak_ptr<bool>(Alive)] {
    if (alive.expired()) return;
    LimitTimer = 0;
    PartialMessageOverLimit(message);
  });
}

bool Vxi11Device::PartialMessageMoving() const {
  return Armed == nullptr || std::any_of(Parked.begin(), Parked.end(), [this](const TParked& p) {
           return p.Lid == MessageLink && p.Timer != 0 &&
                  p.Proc == static_cast<std::uint32_t>(Vxi11CoreProc::DeviceWrite);
         });
}

void Vxi11Device::PartialMessageIdle(std::uint64_t chunk) {
  if (chunk != PartialChunk || MessageLink == 0) return;  // ended, cleared or gone meanwhile
  if (PartialMessageMoving()) {
    ArmPartialExpiry();
    return;
  }
  ExpirePartialMessage();
}

void Vxi11Device::PartialMessageOverLimit(std::uint64_t message) {
  if (message != PartialMessage || MessageLink == 0) return;
  // Over its time, yet moving: looked at again when it may have stopped.
  if (PartialMessageMoving()) {
    ArmPartialLimit(PartialMessageIdleMs);
    return;
  }
  ExpirePartialMessage();
}

void Vxi11Device::ExpirePartialMessage() {
  if (Vxi11Links::Link* link = Links.Find(MessageLink)) link->DiscardUntilEnd = true;
  AbandonPartialMessage();
}

void Vxi11Device::AbandonPartialMessage() {
  const bool handed = PartHanded;
  MessageLink = 0;
  PartHanded = false;
  EndOnFullBuffer = false;
  if (Armed != nullptr) {
    Armed->DataLength = 0;
    if (handed) HandBackInput(InputEventEndOfMessage);
  } else {
    // The core holds the buffer: the empty end follows when it gives it back.
    EndOnFullBuffer = handed;
  }
  RetryLater();
}

void Vxi11Device::LinkGone(std::int32_t lid) {
  // Its unfinished message goes with it, and ends as an expired one does: a core that
  // drops input up to an end would otherwise drop the next link's message too.
  if (MessageLink == lid) AbandonPartialMessage();
}

std::optional<std::uint64_t> Vxi11Device::InputEndOf(RpcConnId conn) const {
  const auto it = InputEnds.find(conn);
  if (it == InputEnds.end()) return std::nullopt;
  return it->second;
}

bool Vxi11Device::AnswerMayCome(RpcConnId conn, std::uint64_t endSeq) const {
  const auto ours = [&](const TMessageOrigin& m) { return m.Conn == conn || m.Seq <= endSeq; };
  if (Response != nullptr) return ours(ResponseOrigin);
  // Messages run one after another: a later one of another controller's means every
  // earlier one has run, and a response of theirs was dropped by its first write.
  if (!ours(CurrentMessage)) return false;
  // Waiting for its END, or with the core (which refuses a response to a message a read
  // ended unterminated).
  return MessageLink != 0 || (Armed == nullptr && !UnterminatedRead);
}

void Vxi11Device::ConnectionInputEnded(RpcConnId conn) {
  InputEnds[conn] = MessageSeq;
  // Its parked call is looked at again: a wait nothing can end now ends.
  RetryLater();
}

void Vxi11Device::ConnectionClosed(RpcConnId conn) {
  InputEnds.erase(conn);
  for (auto it = Parked.begin(); it != Parked.end();) {
    if (it->Conn == conn) {
      Loop.stopTimer(it->Timer);
      it = Parked.erase(it);
    } else {
      ++it;
    }
  }
  for (const auto& [lid, link] : Links.All()) {
    if (link.Conn == conn) LinkGone(lid);
  }
  Links.DropConnection(conn);
  Interrupts.Drop(conn);
  RetryLater();
}
