#pragma once
// The automation server's socket: a local stream socket in the user's private runtime
// folder, one session per connection, served on the loop thread with non-blocking I/O.
// Only peers of this user are served; nothing listens on the network. Qt-free.
//
// The instance is claimed early (the socket path is known to whoever starts the bridge
// while the program is still starting) and the socket listens only once start-up is over.
// A session's calls run one at a time in the order they came, each from a posted event, so
// a member waiting in pumpUntil lets other sessions, the operator and timers run meanwhile.
//
// The rule for clients: read your replies. A session's calls run while fewer than
// MaxUnsentOutput bytes of its replies wait to be read; beyond that its calls wait. What it
// sends meanwhile is still read: MaxQueuedCalls calls (MaxQueuedBytes) wait to run and
// MaxSessionInput bytes more wait unparsed. A client that goes on sending past all three
// without reading is closed: its last frame is a reply to the first call not run, with
// StatusConnectionLost and the reason, and its next write fails at once instead of
// blocking for ever. Notifications never hold back calls: while replies wait, a session
// keeps only the latest notification of each kind (of each bit, for status).

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/base/DeviceLock.h"
#include "platform/base/EventLoop.h"
#include "platform/base/StartupHeap.h"
#include "remote/AutomationFrame.h"

inline constexpr int AutomationInstances = 8;
inline constexpr std::size_t MaxSessionOutput = 64u * 1024u * 1024u;
// A session whose peer has more than this of replies unsent runs no further call until it
// reads, and the replies held for all peers stay within sessions x (MaxUnsentOutput + one
// reply); nothing is dropped unless the peer keeps sending past MaxSessionInput as well.
inline constexpr std::size_t MaxUnsentOutput = 1024u * 1024u;
// What one user's clients can make the program hold. Connections beyond MaxSessions are
// closed before the welcome frame (the bridge this program started is always admitted);
// bytes received and not yet taken as calls, over all connections, stay within
// MaxHeldInput. A read that crosses it first closes the sessions that hold input while
// their replies lie unread, the one holding most first, each with the reason in its last
// reply; only when none is left is the connection whose frame crossed it closed. When
// that is the bridge, the others holding most are closed instead, as the bridge speaks for
// every bus client and never loses its session to the cap. A session with MaxQueuedCalls
// calls or MaxQueuedBytes of call frames waiting is not read until they drain, so a
// client that floods is slowed, never dropped.
inline constexpr std::size_t MaxSessions = 32;
inline constexpr std::size_t MaxHeldInput = 64u * 1024u * 1024u;
// A session with a full queue whose replies are not read is still read, up to this many
// bytes held unparsed (its part of MaxHeldInput): a client blocked writing to us would
// otherwise never come to read. Room for the largest frame and the start of the next,
// and small enough that two such sessions leave room in MaxHeldInput for a third
// client's largest frame.
inline constexpr std::size_t MaxSessionInput = MaxFrameBytes + MaxFrameBytes / 4;
inline constexpr std::size_t MaxQueuedCalls = 16;
inline constexpr std::size_t MaxQueuedBytes = 16u * 1024u * 1024u;
// Calls that wait pump the loop, where the next session's call runs on the same stack;
// deeper than this, calls that may wait are held back until a call below them returns
// (parked); a call that cannot wait runs at once on top.
inline constexpr int MaxNestedCalls = 16;
// A connection that has not completed the welcome exchange this long after it was
// accepted is closed, so silent connections cannot hold MaxSessions' places.
inline constexpr std::int64_t HelloTimeoutMs = 5'000;
// Out of descriptors, accepting pauses this long instead of failing in a busy loop.
inline constexpr std::int64_t AcceptPauseMs = 100;
// Drained buffers give their memory back by the kept-buffer rule (remote/KeptBuffer.h);
// the heap is trimmed after them by the heap's policy (TrimAfterReleased, TrimDelayMs in
// platform/base/StartupHeap.h).

// What the server serves: the automation/ side implements it over the dispatcher.
class IAutomationHandler {
 public:
  virtual ~IAutomationHandler() = default;
  // A new session; returns its id (from 1), sent back in WELCOME.
  virtual int OpenSession(TPeerRole role, std::int64_t peerPid, const std::string& name) = 0;
  virtual void CloseSession(int session) = 0;
  // One call of that session; may pump the loop. The reply's id is set by the server.
  virtual TReplyFrame Call(int session, const TPathCall& call) = 0;
  // Whether the call may wait (pump with no time limit). Only such calls are held back
  // when waits nest MaxNestedCalls deep; the others run at once.
  virtual bool MayWait(const TPathCall& call) = 0;
  // The contract's text, of one interface or (empty name) all.
  virtual std::string Describe(const std::string& interfaceName) = 0;
};

struct TPeerCredentials {
  uid_t Uid = 0;
  pid_t Pid = 0;
};

// The folder of the socket: "kvezo" below $XDG_RUNTIME_DIR, else the lock folder itself.
std::string AutomationRuntimeFolder();
// "Kvezo716.Application-n".
std::string AutomationSocketName(int instance);

class TAutomationServer {
 public:
  // `clock` is the loop's: it times the kept buffers' quiet time.
  TAutomationServer(IEventLoop& loop, IAutomationHandler& handler, const IClock& clock = MonotonicClock());
  ~TAutomationServer();
  TAutomationServer(const TAutomationServer&) = delete;
  TAutomationServer& operator=(const TAutomationServer&) = delete;

  // Makes the folder (0700) and claims the first free instance; false with Error() naming
  // the folder when it is refused or every instance is taken.
  bool Claim(const std::string& folder = AutomationRuntimeFolder());
  // Replaces a stale socket file and listens; false with Error().
  bool Listen();
  // Stops accepting and reading, removes the socket file and gives up the instance.
  // Sessions close now, or once their running call has unwound.
  void Stop();

  const std::string& runtimeFolder() const { return Folder; }
  const std::string& socketPath() const { return SocketPath; }
  int instance() const { return Instance; }
  bool listening() const { return ListenFd >= 0; }
  const std::string& Error() const { return Why; }
  std::size_t SessionCount() const { return Connections.size(); }

  // Queues a notification on that session's connection at once, so one raised during a
  // call precedes the call's reply. One-way: an unknown session or a failed send is not
  // reported.
  void notify(int session, TNotifyKind kind, std::int32_t a, std::int32_t b);
  // The newest session of role bridge whose peer the check accepts; 0 when none.
  int bridgeSession() const;
  // Whether a peer pid is the bridge this program started; unset accepts none.
  std::function<bool(std::int64_t pid)> BridgeCheck;

  // Reads the peer's credentials of an accepted descriptor; tests replace it to forge.
  std::function<bool(int fd, TPeerCredentials& peer)> ReadCredentials;
  // Accepts one connection of the listening descriptor (accept4); tests replace it to
  // make the system fail.
  std::function<int(int listenFd)> AcceptConnection;

  // Hands the heap's free pages back to the system (TrimFreeHeap); tests count the calls.
  std::function<void()> TrimHeap;

  // Bytes received and not yet taken as calls, over all connections.
  std::size_t HeldInput() const { return Held; }
  // The memory of the input and output buffers, over all connections.
  std::size_t BufferCapacity() const;
  // Connections closed before their welcome because MaxSessions were open.
  std::size_t Refused() const { return RefusedCount; }
  // Calls read and waiting to run, over all sessions.
  std::size_t QueuedCalls() const;
  // Calls waiting for the loop's depth to drop.
  std::size_t ParkedCalls() const { return Parked.size(); }
  // Replies and notifications not yet sent, over all sessions.
  std::size_t HeldOutput() const;
  // Sessions closed because their peer sent past MaxSessionInput without reading.
  std::size_t ClosedUnread() const { return ClosedUnreadCount; }

 private:
  struct TConnection;
  void Accept();
  void ReadFrom(int id);
  // Takes the complete frames read so far, while the session's queue has room.
  void TakeFrames(int id);
  void CountHeld(TConnection& c);
  // `bytes` of buffer memory were given back: trims the heap once enough was.
  void Released(std::size_t bytes);
  // A connection keeps large buffers: they are looked at again after the rule's quiet time.
  void SettleLater(const TConnection& c);
  void SettleBuffers();
  void SetReading(int id, TConnection& c, bool on);
  void PauseAccepting();
  void HelloTimeout(int id);
  // Closes the connections other than the bridge that hold most input until the held
  // input is within the cap again.
  void MakeRoomForBridge();
  // Closes the sessions that hold input while their replies lie unread, the one holding
  // most first, until the held input is within the cap again or none is left.
  void MakeRoomFromUnread();
  void ResumeParked();
  void HandleFrame(int id, TConnection& c, TFrame& frame, std::size_t bytes);
  // The peer sent past what a session may hold while its replies lie unread: what it sent
  // is forgotten, the reason goes out as its last frame and the connection closes once
  // that is sent.
  void CloseUnread(int id);
  void Queue(TConnection& c, const TFrame& frame);
  // Notifications held back while the replies waited, once there is room for them.
  void QueueHeldNotes(TConnection& c);
  void Flush(int id);
  void Drop(int id);
  void Finish(int id);
  void ScheduleNext(int id);
  void RunNext(int id);
  TConnection* Find(int id);

  IEventLoop& Loop;
  IAutomationHandler& Handler;
  std::unique_ptr<TDeviceLock> Lock;
  std::string Folder;
  std::string SocketPath;
  std::string Why;
  int Instance = -1;
  int ListenFd = -1;
  TWatchId ListenWatch = 0;
  int NextConnection = 1;
  std::size_t Held = 0;
  std::size_t RefusedCount = 0;
  std::size_t ClosedUnreadCount = 0;
  TTimerId AcceptPause = 0;
  TTimerId TrimTimer = 0;
  TTimerId SettleTimer = 0;
  const IClock& Time;
  std::size_t ReleasedSinceTrim = 0;
  std::vector<int> Parked;
  std::map<int, std::unique_ptr<TConnection>> Connections;
  // Guards posted work against a server already gone.
  std::shared_ptr<bool> Alive = std::make_shared<bool>(true);
};
