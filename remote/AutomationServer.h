#pragma once
// The automation server's socket: a local stream socket in the user's private runtime
// folder, one session per connection, served on the loop thread with non-blocking I/O.
// Only peers of this user are served; nothing listens on the network. Qt-free.
//
// The instance is claimed early (the socket path is known to whoever starts the bridge
// while the program is still starting); the program's start holds every call until its
// wiring is done (HoldCalls, ServeCalls). A session's calls run one at a time in the order
// they came, each from a posted event. A call whose member waits runs on a stack of its
// own and parks there until its condition is met (platform/base/OwnStack.h): its session
// runs nothing more meanwhile, while other sessions, the operator and timers go on, and
// its answer is made from whatever frame turns the loop once it is due. No call's wait lies
// on another's stack, so one client's wait never holds another's answer. The session's
// life, parked included, is one state: remote/SessionLife.h.
//
// The rule for clients: read your replies. A session's calls run while fewer than
// MaxUnsentOutput bytes of its replies wait to be read; beyond that its calls wait.
// Notifications never hold back calls: while replies wait, a session keeps only the latest
// notification of each kind (of each bit, for status).
//
// What the server holds of its peers' input, which frames it reads, which wait and which
// sessions it closes for them: the table and the rules in remote/UploadRules.h.

#include <sys/socket.h>
#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/base/DeviceLock.h"
#include "platform/base/EventLoop.h"
#include "platform/base/StartupHeap.h"
#include "remote/AutomationFrame.h"
#include "remote/SessionLife.h"
#include "remote/UploadRules.h"

inline constexpr int AutomationInstances = 8;
inline constexpr std::size_t MaxSessionOutput = 64u * 1024u * 1024u;
// A session whose peer has more than this of replies unsent runs no further call until it
// reads, and the replies held for all peers stay within sessions x (MaxUnsentOutput + one
// reply); nothing is dropped unless the peer keeps sending past MaxSessionInput as well.
inline constexpr std::size_t MaxUnsentOutput = 1024u * 1024u;
// What a non-reader may hold, its queued calls and its unread bytes together: room for the
// largest frame and the start of the next, and small enough that two such sessions leave
// room in MaxHeldInput for a third client's largest frame.
inline constexpr std::size_t MaxSessionInput = MaxFrameBytes + MaxFrameBytes / 4;
inline constexpr std::size_t MaxQueuedCalls = 16;
inline constexpr std::size_t MaxQueuedBytes = 16u * 1024u * 1024u;
// A peer that has taken no byte of its waiting replies for this long is a non-reader.
inline constexpr std::int64_t NonReaderMs = 500;
// A connection that has not completed the welcome exchange this long after it was
// accepted is closed, so silent connections cannot hold MaxSessions' places; one that sent
// no byte of its greeting gives its place to a new client sooner, after StalledUploadMs
// (remote/UploadRules.h).
inline constexpr std::int64_t HelloTimeoutMs = 5'000;
// Connections taken in one turn of the loop at most: a turn runs bounded work.
inline constexpr int AcceptsPerTurn = 64;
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
  // One call of that session. The reply's id is set by the server. A call for which
  // MayWait holds runs on a stack of its own, where its waits park (ParkUntil); any other
  // runs on the loop's stack and must not wait.
  virtual TReplyFrame Call(int session, const TPathCall& call) = 0;
  // Whether the call may wait (for a sweep, an instrument, a calibrator, a meter).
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
  // Times (the kept buffers' quiet time, the judgement of non-readers) are the loop's.
  TAutomationServer(IEventLoop& loop, IAutomationHandler& handler);
  ~TAutomationServer();
  TAutomationServer(const TAutomationServer&) = delete;
  TAutomationServer& operator=(const TAutomationServer&) = delete;

  // Makes the folder (0700) and claims the first free instance; false with Error() naming
  // the folder when it is refused or every instance is taken.
  bool Claim(const std::string& folder = AutomationRuntimeFolder());
  // Replaces a stale socket file and listens; false with Error().
  bool Listen();
  // Stops accepting and reading, removes the socket file and gives up the instance.
  // Parked calls are answered first, as at the program's end (their waits end as shutting
  // down); then the sessions close.
  void Stop();
  // While held, calls are read and queued but none runs; serving runs them in their order.
  // The program holds them from before it listens until its start's wiring is done, so no
  // call runs inside the wiring.
  void HoldCalls() { HeldForStart = true; }
  void ServeCalls();
  bool CallsHeld() const { return HeldForStart; }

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
  // The listening socket's backlog, taken by Listen: the system's largest, so that clients
  // that reconnect the moment they are refused never fill it; tests narrow it to make the
  // server busy.
  int Backlog = SOMAXCONN;

  // Hands the heap's free pages back to the system (TrimFreeHeap); tests count the calls.
  std::function<void()> TrimHeap;

  // The held input (the table above), over all connections.
  std::size_t HeldInput() const { return Held; }
  // The memory of the input and output buffers, over all connections.
  std::size_t BufferCapacity() const;
  // Connections closed before their welcome because MaxSessions were open.
  std::size_t Refused() const { return RefusedCount; }
  // Calls read and waiting to run, over all sessions.
  std::size_t QueuedCalls() const;
  // Calls parked: waiting off the stack for their condition.
  std::size_t ParkedCalls() const;
  // The phase of the session with that id (remote/SessionLife.h); Gone when there is none.
  TSessionPhase PhaseOf(int session) const;
  // Replies and notifications not yet sent, over all sessions.
  std::size_t HeldOutput() const;
  // Sessions closed because their peer sent past their bound without reading.
  std::size_t ClosedUnread() const { return ClosedUnreadCount; }
  // Sessions closed because a frame they began took too little while others waited for room.
  std::size_t ClosedStalled() const { return ClosedStalledCount; }
  // Sessions closed because a frame they began stopped while a new client needed the place.
  std::size_t ClosedForPlace() const { return ClosedForPlaceCount; }
  // Connections whose frame waits for room in MaxHeldInput.
  std::size_t WaitingForRoom() const;
  // What is read ahead of frames waiting for room, beside the held input.
  std::size_t ReadAhead() const;
  // The rules' served clock and bookkeeping (tests look at them).
  TUploadRules& UploadRules() { return Rules; }

 private:
  struct TConnection;
  void Accept();
  // Reads and takes frames of the connection as far as the table lets it, and watches it
  // for reading while it may read on.
  void Serve(int id);
  // Takes the whole frames read so far while its queue and the cap let it; false once the
  // connection is gone or closing.
  bool TakeFrames(int id);
  // Admits the frame in front (its whole length); false when it waits for room.
  bool Admit(int id, TConnection& c, std::size_t whole);
  // What the connection may read now; `probe` when it is at its bound and only whether the
  // peer sends on is to be seen.
  std::size_t Allowance(TConnection& c, bool& probe);
  bool NonReader(TConnection& c);
  // What the upload rules see of a connection, and of all of them.
  TUploadView View(int id, const TConnection& c) const;
  std::vector<TUploadView> Views() const;
  bool AnyUnfinished() const;
  // The frames in line stopped without being ready are closed. `except` is not judged
  // (the one being served).
  void JudgeWaitingFrames(int except = 0);
  void Count(TConnection& c);
  // The held input went down: connections waiting for room are served again, the ready
  // ones first, each group oldest wait first.
  void RoomFreed();
  // Looks at the connections again when one may have turned a non-reader at `dueMs`.
  void JudgeAt(std::int64_t dueMs);
  void ServeAll();
  // Closes non-readers holding input, and with `stalled` uploads that stopped, most first,
  // until `need` more fits in the cap.
  void MakeRoom(std::size_t need, int except, bool stalled);
  // `bytes` of buffer memory were given back: trims the heap once enough was.
  void Released(std::size_t bytes);
  // A connection keeps large buffers: they are looked at again after the rule's quiet time.
  void SettleLater(const TConnection& c);
  bool SettleBuffers();
  void SetReading(int id, TConnection& c, bool on);
  void PauseAccepting();
  void HelloTimeout(int id);
  void HandleFrame(int id, TConnection& c, TFrame& frame, std::size_t cost);
  // The peer sent past what its session may hold while its replies lie unread, or held
  // input when room was needed: what it sent is forgotten, the reason goes out as its last
  // frame and the connection closes once that is sent.
  void CloseUnread(int id);
  // Its admitted frame took too little in a window while another frame waited for room, or
  // its frame stopped in line: closed as above, its reason saying so.
  void CloseStalled(int id);
  // Its unfinished frame stopped (or, `overShare`, waited in line while its client held
  // more than its share of places) and a new client needs its place: closed as above; one
  // whose peer cannot take the reason at once is dropped, so the place is free now.
  void CloseForPlace(int id, bool overShare);
  // The places process `pid` holds.
  std::size_t PlacesOf(std::int64_t pid) const;
  // Ends the session for `reason`: it reads nothing more and gives its input back at once;
  // a call that runs still sends its own reply, and the reason goes last, with the first
  // call read and not run (Id 0 when there is none).
  void CloseWithReason(int id, const std::string& reason, const std::string& advice);
  // The peer's end of file: gone both ways, it is dropped; a half-close has every whole
  // frame read so far run and answered, then the session closes.
  void EndOfInput(int id);
  void EndIfAnswered(int id);
  // Forgets the frame in front that can never complete and gives back its room.
  void ForgetCutFrame(TConnection& c);
  void Queue(TConnection& c, const TFrame& frame);
  // Notifications held back while the replies waited, once there is room for them.
  void QueueHeldNotes(TConnection& c);
  void Flush(int id);
  void Drop(int id);
  void Finish(int id);
  void ScheduleNext(int id);
  void RunNext(int id);
  // Runs the call on a stack of its own; it is answered when it returns.
  void RunWaiting(int id, int session, TCallFrame call);
  // The call in service of connection `id` was answered: its reply goes out (dropped when
  // its peer is gone), then its next call.
  void Answer(int id, TFrame reply);
  // Ends the waits of parked calls as at the program's end, so each is answered.
  void EndParkedCalls();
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
  std::size_t ClosedStalledCount = 0;
  std::size_t ClosedForPlaceCount = 0;
  TTimerId AcceptPause = 0;
  TTimerId TrimTimer = 0;
  TTimerId JudgeTimer = 0;
  std::int64_t JudgeDueMs = 0;
  bool ResumePosted = false;
  bool HeldForStart = false;
  const IClock& Time;
  std::size_t ReleasedSinceTrim = 0;
  std::map<int, std::unique_ptr<TConnection>> Connections;
  TSettleTimer Settle{[this] { return SettleBuffers(); }};
  TUploadRules Rules{Loop, [this] { return AnyUnfinished(); }};
  // Guards posted work against a server already gone.
  std::shared_ptr<bool> Alive = std::make_shared<bool>(true);
};
