#include "bridge/AutomationLink.h"

#include <utility>

#include "bridge/DeviceFramework.h"

namespace {

// The root's NAME: the identification that answers *IDN?.
bool IsIdentityCall(const TPathCall& call) {
  return call.Steps.empty() && call.Kind == TMemberKind::Get && call.Member == "NAME" && call.Args.empty();
}

}  // namespace

AutomationLink::AutomationLink(IAutomationPeer& peer, std::function<void()> turn)
    : Peer(peer), Turn(std::move(turn)) {
  Peer.OnReply = [this](TReplyFrame& frame) { Replied(frame); };
  Peer.OnNotify = [this](const TNotifyFrame& frame) { Notified(frame); };
}

std::uint32_t AutomationLink::Connect() {
  if (IsConnected) return IsLost ? StatusConnectionLost : 0;
  const std::uint32_t status = Peer.Open();
  if (status == 0) IsConnected = true;
  return status;
}

void AutomationLink::Lose() {
  if (IsLost) return;
  IsLost = true;
  if (OnLinkLost) OnLinkLost();
}

void AutomationLink::Notified(const TNotifyFrame& frame) {
  // Applying a notification never calls the server, so it is safe inside a waiting call.
  if (frame.Kind == TNotifyKind::Identity) {
    HasIdentity = false;
    Identity = Variant();
    ++IdentityChanges;
    if (OnIdentityChange) OnIdentityChange(static_cast<TInstrumentState>(frame.A));
    return;
  }
  if (!Device) return;
  switch (frame.Kind) {
    case TNotifyKind::Status: Device->UpdateSummaryBit(frame.A, frame.B); break;
    case TNotifyKind::GoToLocal: Device->GoToLocal(); break;
    case TNotifyKind::Identity: break;
  }
}

void AutomationLink::Replied(TReplyFrame& frame) {
  // A reply to no waiting call (one abandoned when the link failed) is dropped.
  if (WaitingId == 0 || frame.Id != WaitingId) return;
  // Taken, not copied: a trace's data is most of the bridge's traffic.
  Reply = std::move(frame);
  HasReply = true;
}

void AutomationLink::Service() {
  if (!IsConnected || IsLost) return;
  if (!Peer.Poll()) Lose();
}

std::uint32_t AutomationLink::Call(const TPathCall& call, Variant& value) {
  if (!IsIdentityCall(call) || !IsConnected || IsLost || WaitingId != 0) return RoundTrip(call, value);
  // A notification the server sent before this question is taken in before it is answered.
  Service();
  if (IsLost) return RoundTrip(call, value);
  if (HasIdentity) {
    value = Identity;
    LastMessage.clear();
    return 0;
  }
  const std::uint64_t changes = IdentityChanges;
  const std::uint32_t status = RoundTrip(call, value);
  // A reply that crossed a change may hold the old text, and one that is no text is the
  // server's fault: either answers this call only.
  if (status == 0 && value.kind() == Variant::Kind::String && changes == IdentityChanges) {
    Identity = value;
    HasIdentity = true;
  }
  return status;
}

std::uint32_t AutomationLink::RoundTrip(const TPathCall& call, Variant& value) {
  value = Variant();
  if (!IsConnected) return StatusNotRunning;
  if (IsLost || WaitingId != 0) return StatusConnectionLost;
  const std::uint32_t id = Peer.Send(call);
  if (id == 0) {
    Lose();
    return Peer.Status() ? Peer.Status() : StatusConnectionLost;
  }
  WaitingId = id;
  HasReply = false;
  std::uint32_t status = 0;
  for (;;) {
    if (!Peer.Poll()) {
      // The reply may have come with the frame that ended the connection.
      if (!HasReply) status = Peer.Status() ? Peer.Status() : StatusConnectionLost;
      Lose();
      break;
    }
    if (HasReply) break;
    if (Turn) Turn();
  }
  WaitingId = 0;
  LastMessage.clear();
  if (HasReply) {
    HasReply = false;
    status = Reply.Status;
    if (status == 0) value = std::move(Reply.Value);
    else LastMessage = std::move(Reply.Message);
    Reply = TReplyFrame();
  }
  return status;
}
