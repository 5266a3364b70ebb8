/*
 * Keeps one client connection on an event loop and lets a blocking call wait for it. Begin starts
 * the connection and its read watch, a socket event sets Activity, Turn pumps the loop until that
 * flag or a lost connection, and Poll processes what came in. Failure holds an error noted here
 * and takes precedence over the client's own status.
 */
#include "gpib/AutomationPeer.h"

#include <utility>

TClientAutomationPeer::TClientAutomationPeer(IEventLoop& loop, std::string socketPath)
    : Loop(loop), Path(std::move(socketPath)) {
  Client.SettleOn(loop);
  Client.OnReply = [this](TReplyFrame& frame) {
    if (OnReply) OnReply(frame);
  };
  Client.OnNotify = [this](const TNotifyFrame& frame) {
    if (OnNotify) OnNotify(frame);
  };
}

TClientAutomationPeer::~TClientAutomationPeer() { Drop(); }

void TClientAutomationPeer::Drop() {
  // The watches go before the client closes the descriptor they name; zeroed ids let a repeated
  // Drop skip them.
  if (ReadWatch) Loop.unwatchDescriptor(ReadWatch);
  if (WriteWatch) Loop.unwatchDescriptor(WriteWatch);
  ReadWatch = WriteWatch = 0;
  Client.Close();
}

std::uint32_t TClientAutomationPeer::Begin() {
  if (Client.Connected()) return 0;
  if (Loop.shuttingDown()) return StatusNotRunning;
  // A connection that ended by itself may have left watches behind; overwriting ReadWatch would
  // lose the id needed to remove the old one.
  Drop();
  if (const std::uint32_t status = Client.Start(Path, TPeerRole::Bridge, "KvezoGpib")) return status;
  Failure = 0;
  ReadWatch = Loop.watchDescriptor(Client.fd(), TWatchMode::Read, [this] { Readable(); });
  UpdateWriteWatch();
  return 0;
}

void TClientAutomationPeer::Readable() {
  Activity = true;
  if (OnReadable) OnReadable();
}

void TClientAutomationPeer::UpdateWriteWatch() {
  // Watched for writing only while output is queued: an idle socket is nearly always writable and
  // would keep waking the loop.
  const bool wanted = Client.Connected() && Client.HasPendingOutput();
  if (wanted && !WriteWatch) {
    WriteWatch = Loop.watchDescriptor(Client.fd(), TWatchMode::Write, [this] {
      Activity = true;
      if (!Client.processIncoming()) Failure = Client.Status();
      UpdateWriteWatch();
    });
  } else if (!wanted && WriteWatch) {
    Loop.unwatchDescriptor(WriteWatch);
    WriteWatch = 0;
  }
}

void TClientAutomationPeer::Turn() {
  Activity = false;
  Loop.pumpUntil([this] { return Activity || !Client.Connected(); }, NoTimeout);
}

std::uint32_t TClientAutomationPeer::Open() {
  if (const std::uint32_t status = Begin()) return status;
  IsOpening = true;
  Loop.pumpUntil(
      [this] {
        // The condition itself processes input, so the welcome is taken in while the loop is
        // pumped.
        if (Client.Connected() && !Client.Welcomed() && !Client.processIncoming()) Failure = Client.Status();
        return Client.Welcomed() || !Client.Connected();
      },
      WelcomeTimeoutMs);
  IsOpening = false;
  if (Client.Welcomed() && Client.Connected() && !Loop.shuttingDown()) return 0;
  // Shutdown outranks the client's status; a timeout that left no status is reported as a lost
  // connection.
  const std::uint32_t status = Loop.shuttingDown() ? StatusConnectionLost
                               : Client.Status()   ? Client.Status()
                                                   : StatusConnectionLost;
  Drop();
  return status;
}

std::uint32_t TClientAutomationPeer::Send(const TPathCall& call) {
  if (Loop.shuttingDown() || !Client.Welcomed()) return 0;
  const std::uint32_t id = Client.send(call);
  UpdateWriteWatch();
  return id;
}

bool TClientAutomationPeer::Poll() {
  if (Loop.shuttingDown()) {
    if (Client.Connected()) Drop();
    Failure = StatusConnectionLost;
    return false;
  }
  if (!Client.Connected()) return false;
  if (!Client.processIncoming()) {
    // Copied before Drop closes the client.
    Failure = Client.Status() ? Client.Status() : StatusConnectionLost;
    Drop();
    return false;
  }
  UpdateWriteWatch();
  return true;
}

std::uint32_t TClientAutomationPeer::Status() const { return Failure ? Failure : Client.Status(); }
