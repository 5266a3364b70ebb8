#pragma once
// The bridge's link to the main program's automation server: one bridge session, and path
// calls made one at a time. A call goes out at once; while it waits, the bridge's one loop
// keeps turning (status reads, clears and the other bus events are answered; the device
// core holds back any new message), and the server's notifications reach the device as
// they arrive, during a call or between calls.
//
// Statuses follow the HRESULT convention: 0, the server's 0x80040000 | (0x200 + code), or a
// transport failure of the automation client (not running, connection lost, protocol
// error). Nodes are never kept: every call carries its whole path from the implied root.
//
// One value is kept between calls: the instrument's identification (the root's NAME, the
// *IDN? text), asked once and then answered here until the server's notification that it
// changed. Before it answers from what it keeps, the link takes in whatever the server has
// sent, so a change the server made before the question is never missed.

#include <cstdint>
#include <functional>
#include <string>

#include "remote/AutomationClient.h"

class CDeviceFramework;

// The connection under the link: the automation client on the socket in the bridge
// process, a fake server in tests.
class IAutomationPeer {
 public:
  virtual ~IAutomationPeer() = default;
  // Opens a bridge session (the handshake included): 0 or a transport status.
  virtual std::uint32_t Open() = 0;
  // Sends one call: its id, or 0 when the connection is gone.
  virtual std::uint32_t Send(const TPathCall& call) = 0;
  // Handles what has arrived, through OnReply and OnNotify, without blocking; false once
  // the connection is gone (Status() says why).
  virtual bool Poll() = 0;
  virtual std::uint32_t Status() const = 0;

  // The handler may take the value out of the frame.
  std::function<void(TReplyFrame&)> OnReply;
  std::function<void(const TNotifyFrame&)> OnNotify;
};

class AutomationLink {
 public:
  // `turn` runs one turn of the bridge's loop while a call waits (it may block until
  // something happens on the bus or the socket). Both outlive the link.
  AutomationLink(IAutomationPeer& peer, std::function<void()> turn);
  AutomationLink(const AutomationLink&) = delete;
  AutomationLink& operator=(const AutomationLink&) = delete;

  // Where notifications go; none before the device exists.
  void SetDevice(CDeviceFramework* device) { Device = device; }

  // Opens the session: 0 or the peer's status. Once connected, never again.
  std::uint32_t Connect();
  bool Connected() const { return IsConnected; }
  // The connection went away after it was made; every later call fails at once.
  bool Lost() const { return IsLost; }

  // Sends the call and waits for its reply: its status, and its value on success.
  std::uint32_t Call(const TPathCall& call, Variant& value);
  // A call is out and its reply has not come yet.
  bool Waiting() const { return WaitingId != 0; }
  // The message of the last call's error reply; empty after a success or a failure of the
  // link itself.
  const std::string& Message() const { return LastMessage; }

  // Lets the peer hand over what arrived between calls (notifications); the bridge's loop
  // calls it when the socket is readable.
  void Service();

  // Fired once, when a connected link is lost; the bridge process ends on it.
  std::function<void()> OnLinkLost;
  // Fired by each notification that the identification changed (or of where the
  // instrument stands, sent as the session opens), the kept text dropped.
  std::function<void(TInstrumentState)> OnIdentityChange;

 private:
  void Notified(const TNotifyFrame& frame);
  void Replied(TReplyFrame& frame);
  void Lose();
  std::uint32_t RoundTrip(const TPathCall& call, Variant& value);

  IAutomationPeer& Peer;
  std::function<void()> Turn;
  CDeviceFramework* Device = nullptr;
  bool IsConnected = false;
  bool IsLost = false;
  std::uint32_t WaitingId = 0;
  bool HasReply = false;
  TReplyFrame Reply;
  std::string LastMessage;
  // The identification as the server last gave it; dropped by its notification.
  bool HasIdentity = false;
  Variant Identity;
  // Counts the identification's notifications, so a reply that crossed one is not kept.
  std::uint64_t IdentityChanges = 0;
};
