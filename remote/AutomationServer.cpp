#include "remote/AutomationServer.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "platform/base/OwnStack.h"
#include "remote/AutomationClient.h"
#include "remote/LocalSocket.h"

struct TAutomationServer::TConnection {
  int Fd = -1;
  TWatchId ReadWatch = 0;
  TWatchId WriteWatch = 0;
  TTimerId HelloTimer = 0;
  TFrameReader Reader;
  std::string Output;
  std::size_t OutputStart = 0;
  TKeptBuffer OutputKeep;
  // When the peer last took a byte of its output, or the output began to wait.
  std::int64_t OutputSinceMs = 0;
  // What our side of the socket held unread by the peer when we last looked: a peer that
  // reads a little at a time takes bytes without its socket waking our writes.
  std::size_t InFlight = 0;
  int Session = 0;
  TPeerRole Role = TPeerRole::Client;
  std::int64_t Pid = 0;
  std::deque<TFrame> Calls;
  std::deque<std::size_t> CallCosts;  // each queued call's cost decoded
  std::size_t QueuedCost = 0;
  std::size_t Reserve = 0;  // the whole length of the frame in front, once admitted
  std::size_t Held = 0;  // this connection's part of the server's held input
  bool Reading = true;
  bool Bridge = false;  // admitted as the bridge this program started, beside the cap
  // Greeted, its call in service (taken, running or parked), closing or gone.
  TSessionLife Life;
  // The call in service that runs on a stack of its own, until it is answered.
  std::shared_ptr<TOwnStackWork> Work;
  // A reason for closing that waits for the call's own reply to go first.
  TReplyFrame Reason;
  // The upload rules' bookkeeping of its input.
  TUploadState Upload;
  std::vector<TNotifyFrame> HeldNotes;  // the latest of each kind while replies wait

  std::size_t Unsent() const { return Output.size() - OutputStart; }
  TSessionPhase Phase() const { return Life.Phase(!Calls.empty(), Unsent() > 0 || !HeldNotes.empty()); }
  // What is read ahead of a frame waiting for room lies beside the cap (at most
  // ReadAheadBytes a connection).
  std::size_t Ahead() const { return Reserve == 0 ? std::min(Reader.Buffered(), ReadAheadBytes) : 0; }
  std::size_t Charge() const { return QueuedCost + std::max(Reader.Buffered() - Ahead(), Reserve); }
  // Whether the queue takes a frame of that cost: one always, more within both bounds.
  bool Fits(std::size_t cost) const {
    return Calls.empty() || (Calls.size() < MaxQueuedCalls && QueuedCost + cost <= MaxQueuedBytes);
  }
  // The id of the first call read and not run: the one taken to run that has not started,
  // else the first queued; 0 when there is none (a call still arriving was not read).
  std::uint32_t FirstNotRun() const {
    if (Life.InService() && !Life.Started() && Life.CallId() != 0) return Life.CallId();
    for (const TFrame& frame : Calls)
      if (const auto* call = std::get_if<TCallFrame>(&frame)) return call->Id;
    return 0;
  }
};

namespace kvezo_automation_server_detail {

// An encoded NOTIFY frame: length, type, kind, a and b.
constexpr std::size_t NotifyFrameBytes = 4 + 1 + 1 + 4 + 4;
// A connection is read this much at a time, at most ReadRounds times a turn.
constexpr std::size_t ReadChunk = 65536;
constexpr int ReadRounds = 16;
// Two non-readers held at their bound leave room for a third client's largest frame.
static_assert(2 * MaxSessionInput + MaxFrameBytes + 4 <= MaxHeldInput);
static_assert(MaxSessionInput >= MaxFrameBytes + 4 + ReadChunk);
static_assert(SmallFrameBytes <= ReadChunk);

// A waiting call whose handler failed in a way the handler did not answer itself.
constexpr std::uint32_t StatusUnexpected = 0x8000FFFFu;

// Distinct notifications a session keeps while its replies wait; the program raises a
// handful of kinds and bits, so this is never reached but bounds what a fault could hold.
constexpr std::size_t MaxHeldNotes = 16;

bool SameSubject(const TNotifyFrame& a, const TNotifyFrame& b) {
  // A status notification sets one summary bit: each bit keeps its own latest state.
  return a.Kind == b.Kind && (a.Kind != TNotifyKind::Status || a.B == b.B);
}

// What the socket holds of ours that its peer has not read.
std::size_t InFlight(int fd) {
  int queued = 0;
  return fd >= 0 && ::ioctl(fd, SIOCOUTQ, &queued) == 0 && queued > 0 ? static_cast<std::size_t>(queued) : 0;
}

// What the peer sent that its socket holds for us unread: bytes we hold back, whatever
// their count says of the sender's pieces.
std::size_t Unread(int fd) {
  int queued = 0;
  return fd >= 0 && ::ioctl(fd, SIOCINQ, &queued) == 0 && queued > 0 ? static_cast<std::size_t>(queued) : 0;
}

// Whether the peer is gone both ways. A peer that only shut its sending side still reads
// (the local socket reports a hang-up only once both directions are shut).
bool HungUp(int fd) {
  pollfd p{fd, 0, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR)) != 0;
}

// The tail of every closing reason: which calls were not run.
std::string NotRunTail(std::uint32_t id) {
  return id != 0 ? "; calls from this one on were not run."
                 : "; calls it sent that were not answered before this reply were not run.";
}

bool PeerCredentials(int fd, TPeerCredentials& peer) {
  ucred cred{};
  socklen_t size = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0) return false;
  peer.Uid = cred.uid;
  peer.Pid = cred.pid;
  return true;
}

}  // namespace kvezo_automation_server_detail

namespace server_detail = kvezo_automation_server_detail;

std::string AutomationRuntimeFolder() {
  const std::string runtime = PrivateRuntimeFolder();
  if (!runtime.empty()) return runtime + "/kvezo";
  return DeviceLockFolder();
}

std::string AutomationSocketName(int instance) {
  return "Kvezo716.Application-" + std::to_string(instance);
}

TAutomationServer::TAutomationServer(IEventLoop& loop, IAutomationHandler& handler)
    : ReadCredentials(server_detail::PeerCredentials),
      AcceptConnection([](int fd) { return ::accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC); }),
      TrimHeap(TrimFreeHeap),
      Loop(loop),
      Handler(handler),
      Time(loop.clock()) {
  Settle.On(loop);
}

TAutomationServer::~TAutomationServer() {
  *Alive = false;
  Stop();
}

bool TAutomationServer::Claim(const std::string& folder) {
  if (folder.empty()) {
    std::string problem;
    DeviceLockFolder(&problem);
    Why = "No private automation folder of this user: " + problem;
    return false;
  }
  if (const std::string problem = PrivateFolderProblem(folder); !problem.empty()) {
    Why = "The automation folder \"" + folder + "\" is not a private folder of this user: " + problem;
    return false;
  }
  auto lock = std::make_unique<TDeviceLock>(folder);
  for (int n = 0; n < AutomationInstances; ++n) {
    if (lock->Claim(AutomationSocketName(n) + ".lock") != TLockClaim::Held) continue;
    const std::string path = folder + "/" + AutomationSocketName(n);
    if (!LocalSocketFits(path)) {
      Why = "The automation folder \"" + folder + "\" has too long a name for a socket.";
      return false;
    }
    Lock = std::move(lock);
    Folder = folder;
    Instance = n;
    SocketPath = path;
    return true;
  }
  Why = "Every automation instance in \"" + folder + "\" is taken.";
  return false;
}

bool TAutomationServer::Listen() {
  if (ListenFd >= 0) return true;
  if (SocketPath.empty()) {
    if (Why.empty()) Why = "No automation instance was claimed.";
    return false;
  }
  // The instance's lock is ours, so a file at the path is a dead server's.
  ::unlink(SocketPath.c_str());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    Why = std::string("Cannot make the automation socket: ") + std::strerror(errno);
    return false;
  }
  // The folder is 0700, so nobody else reaches the file before its mode is narrowed. A try
  // that finds the backlog full never reaches the server, so it claims no place: clients
  // that reconnect the moment they are refused would keep a short one full and every other
  // client out however the places are ranked.
  if (BindLocalSocket(fd, SocketPath) != 0 ||
      ::chmod(SocketPath.c_str(), 0600) != 0 || ::listen(fd, Backlog) != 0) {
    Why = "Cannot listen on \"" + SocketPath + "\": " + std::strerror(errno);
    ::close(fd);
    ::unlink(SocketPath.c_str());
    return false;
  }
  ListenFd = fd;
  ListenWatch = Loop.watchDescriptor(fd, TWatchMode::Read, [this] { Accept(); });
  return true;
}

void TAutomationServer::Stop() {
  if (AcceptPause) Loop.stopTimer(AcceptPause);
  AcceptPause = 0;
  EndParkedCalls();
  if (ListenFd >= 0) {
    Loop.unwatchDescriptor(ListenWatch);
    ListenWatch = 0;
    ::close(ListenFd);
    ListenFd = -1;
    ::unlink(SocketPath.c_str());
  }
  std::vector<int> ids;
  for (const auto& [id, c] : Connections) ids.push_back(id);
  for (int id : ids) Drop(id);
  if (TrimTimer) Loop.stopTimer(TrimTimer);
  TrimTimer = 0;
  Settle.Stop();
  if (JudgeTimer) Loop.stopTimer(JudgeTimer);
  JudgeTimer = 0;
  Lock.reset();
}

TAutomationServer::TConnection* TAutomationServer::Find(int id) {
  auto it = Connections.find(id);
  return it == Connections.end() ? nullptr : it->second.get();
}

void TAutomationServer::Accept() {
  // Bounded per turn: clients that reconnect the moment they are refused would otherwise
  // keep this loop going while nothing else runs. The rest waits readable for the next.
  for (int accepted = 0; accepted < AcceptsPerTurn; ++accepted) {
    const int fd = AcceptConnection(ListenFd);
    if (fd < 0) {
      // The pending connection stays readable: without a pause the loop would retry at
      // once, for as long as the descriptors stay short.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) PauseAccepting();
      return;
    }
    TPeerCredentials peer;
    // Another user's peer gets nothing: not a byte is read or written.
    if (!ReadCredentials(fd, peer) || peer.Uid != ::geteuid()) {
      ::close(fd);
      continue;
    }
    // Closed before the welcome frame: the client reports a refusal by the server.
    const bool bridge = BridgeCheck && BridgeCheck(peer.Pid);
    const auto others = std::count_if(Connections.begin(), Connections.end(),
                                      [](const auto& entry) { return !entry.second->Bridge; });
    if (!bridge) {
      // Free places are kept for the clients refused before that go first; past them a
      // session stopped in a call gives its place, idle ones keep theirs.
      const std::size_t free = MaxSessions - std::min<std::size_t>(MaxSessions, static_cast<std::size_t>(others));
      std::map<std::int64_t, std::size_t> held;
      for (const auto& [id, c] : Connections)
        if (!c->Bridge) ++held[c->Pid];
      const std::size_t ahead = Rules.ClaimsAhead(peer.Pid, held);
      if (free <= ahead) {
        const auto unread = [this](int id) {
          const TConnection* c = Find(id);
          return c && server_detail::Unread(c->Fd) > 0;
        };
        const std::vector<TUploadRules::TPlace> places = Rules.ForPlace(Views(), peer.Pid, unread);
        if (free + places.size() <= ahead) {
          ::close(fd);
          ++RefusedCount;
          Rules.Refused(peer.Pid);
          continue;
        }
        CloseForPlace(places.front().Id, places.front().OverShare);
      }
      Rules.Placed(peer.Pid);
    }
    const int id = NextConnection++;
    auto c = std::make_unique<TConnection>();
    c->Fd = fd;
    c->Reader.SetClock(Time);
    c->Pid = peer.Pid;
    c->Bridge = bridge;
    Rules.Accepted(c->Upload);
    c->ReadWatch = Loop.watchDescriptor(fd, TWatchMode::Read, [this, id] { Serve(id); });
    std::weak_ptr<bool> alive = Alive;
    c->HelloTimer = Loop.startTimer(HelloTimeoutMs, false, [this, alive, id] {
      if (!alive.expired()) HelloTimeout(id);
    });
    Connections.emplace(id, std::move(c));
  }
}

void TAutomationServer::HelloTimeout(int id) {
  TConnection* c = Find(id);
  if (!c) return;
  c->HelloTimer = 0;
  if (c->Life.Greeted()) return;
  // It held a place without a word: it goes after the clients that did not.
  if (!c->Bridge) Rules.StoppedClient(c->Pid);
  Drop(id);
}

std::size_t TAutomationServer::PlacesOf(std::int64_t pid) const {
  return static_cast<std::size_t>(std::count_if(Connections.begin(), Connections.end(), [pid](const auto& entry) {
    return !entry.second->Bridge && entry.second->Pid == pid;
  }));
}

void TAutomationServer::PauseAccepting() {
  if (AcceptPause || ListenFd < 0) return;
  Loop.unwatchDescriptor(ListenWatch);
  ListenWatch = 0;
  std::weak_ptr<bool> alive = Alive;
  AcceptPause = Loop.startTimer(AcceptPauseMs, false, [this, alive] {
    if (alive.expired()) return;
    AcceptPause = 0;
    if (ListenFd >= 0 && !ListenWatch)
      ListenWatch = Loop.watchDescriptor(ListenFd, TWatchMode::Read, [this] { Accept(); });
  });
}

void TAutomationServer::Released(std::size_t bytes) {
  ReleasedSinceTrim += bytes;
  if (ReleasedSinceTrim < TrimAfterReleased || TrimTimer || !TrimHeap) return;
  // Not at once: the rest of a burst drains meanwhile and is trimmed with it, and a long
  // burst trims once per delay, not once per frame.
  std::weak_ptr<bool> alive = Alive;
  TrimTimer = Loop.startTimer(TrimDelayMs, false, [this, alive] {
    if (alive.expired()) return;
    TrimTimer = 0;
    ReleasedSinceTrim = 0;
    TrimHeap();
  });
}

void TAutomationServer::SettleLater(const TConnection& c) {
  if (c.Reader.KeepsLarge() || c.Output.capacity() > KeptBufferSmall) Settle.Arm();
}

bool TAutomationServer::SettleBuffers() {
  const std::int64_t now = Time.NowMs();
  std::size_t released = 0;
  bool stillLarge = false;
  for (auto& [id, c] : Connections) {
    released += c->Reader.Settle();
    if (c->Unsent() == 0 && c->OutputKeep.Quiet(c->Output.capacity(), now)) {
      released += c->Output.capacity();
      std::string().swap(c->Output);
      c->OutputStart = 0;
      c->OutputKeep.Released();
    }
    stillLarge = stillLarge || c->Reader.KeepsLarge() || c->Output.capacity() > KeptBufferSmall;
  }
  if (released > 0) Released(released);
  // Traffic went on meanwhile: looked at again after another quiet time.
  return stillLarge;
}

void TAutomationServer::SetReading(int id, TConnection& c, bool on) {
  if (c.Fd < 0 || c.Reading == on) return;
  c.Reading = on;
  if (!on) {
    Loop.unwatchDescriptor(c.ReadWatch);
    c.ReadWatch = 0;
  } else {
    c.ReadWatch = Loop.watchDescriptor(c.Fd, TWatchMode::Read, [this, id] { Serve(id); });
  }
}

void TAutomationServer::Count(TConnection& c) {
  const std::size_t now = c.Charge();
  const bool fell = now < c.Held;
  Held = Held - c.Held + now;
  c.Held = now;
  if (fell) RoomFreed();
}

bool TAutomationServer::NonReader(TConnection& c) {
  if (c.Unsent() == 0) return false;
  if (const std::size_t now = server_detail::InFlight(c.Fd); now < c.InFlight) c.OutputSinceMs = Time.NowMs();
  c.InFlight = server_detail::InFlight(c.Fd);
  return Time.NowMs() - c.OutputSinceMs >= NonReaderMs;
}

std::size_t TAutomationServer::WaitingForRoom() const {
  return static_cast<std::size_t>(std::count_if(Connections.begin(), Connections.end(),
                                                [](const auto& entry) { return entry.second->Upload.WaitsForRoom; }));
}

std::size_t TAutomationServer::ReadAhead() const {
  std::size_t n = 0;
  for (const auto& [id, c] : Connections) n += c->Ahead();
  return n;
}

TUploadView TAutomationServer::View(int id, const TConnection& c) const {
  TUploadView v;
  v.Id = id;
  v.Pid = c.Pid;
  v.State = &c.Upload;
  v.Phase = c.Phase();
  v.Bridge = c.Bridge;
  v.Held = c.Held;
  v.Buffered = c.Reader.Buffered();
  if (std::size_t whole = 0; c.Reader.FrontLength(whole)) v.Whole = whole;
  v.Reserve = c.Reserve;
  return v;
}

std::vector<TUploadView> TAutomationServer::Views() const {
  std::vector<TUploadView> all;
  all.reserve(Connections.size());
  for (const auto& [id, c] : Connections) all.push_back(View(id, *c));
  return all;
}

bool TAutomationServer::AnyUnfinished() const {
  return std::any_of(Connections.begin(), Connections.end(),
                     [this](const auto& entry) { return View(entry.first, *entry.second).Unfinished(); });
}

std::size_t TAutomationServer::Allowance(TConnection& c, bool& probe) {
  using server_detail::ReadChunk;
  probe = false;
  const std::size_t buffered = c.Reader.Buffered();
  const std::size_t room = c.Bridge ? ReadChunk : Held < MaxHeldInput ? MaxHeldInput - Held : 0;
  std::size_t whole = 0;
  // The next prefix is always read: it is what a frame is admitted by.
  if (!c.Reader.FrontLength(whole)) return std::min(ReadChunk, std::max<std::size_t>(4 - buffered, room));
  // Waits for room: read ahead, so its sender's progress shows whatever its pieces.
  if (c.Reserve == 0) return std::min(ReadChunk, TUploadRules::ReadAhead(View(0, c)));
  if (buffered < whole) return std::min(ReadChunk, whole - buffered + room);
  // The frame in front is whole and waits for its queue or for room to be decoded.
  if (!NonReader(c)) {
    if (c.Unsent() > 0) JudgeAt(c.OutputSinceMs + NonReaderMs);
    return 0;
  }
  // A peer that does not read may be blocked writing to us: it is read on, so it comes to
  // read, up to what its session may hold; whether it sends past that is seen next.
  if (c.Held >= MaxSessionInput) {
    probe = true;
    return 0;
  }
  return std::min({ReadChunk, MaxSessionInput - c.Held, room});
}

bool TAutomationServer::Admit(int id, TConnection& c, std::size_t whole) {
  const std::size_t after = c.QueuedCost + std::max(c.Reader.Buffered(), whole);
  const std::size_t need = after > c.Held ? after - c.Held : 0;
  // Only a frame that would wait takes room from stopped uploads; the bridge and short
  // frames are read whatever is held.
  const bool waits = !c.Bridge && whole > SmallFrameBytes;
  // Room is taken from stopped uploads for the first frame in line only: a stopped upload
  // that waits never goes before a ready one, nor a later frame before an earlier one.
  if (Held + need > MaxHeldInput) MakeRoom(need, id, waits && !Rules.OthersAhead(Views(), View(id, c)));
  if (waits && Held + need > MaxHeldInput) {
    Rules.StartWaiting(c.Upload);
    // Room may come from a session turning a non-reader, or an upload that stops or crawls.
    for (const auto& [other, o] : Connections) {
      if (o->Bridge || o->Life.Closing() || o->Fd < 0 || other == id) continue;
      if (o->Held > 0 && o->Unsent() > 0 && !NonReader(*o)) JudgeAt(o->OutputSinceMs + NonReaderMs);
      if (const TUploadView v = View(other, *o); v.Uploading()) JudgeAt(Rules.StoppedDueMs(v));
    }
    // Not this one: it is in the middle of being served.
    JudgeWaitingFrames(id);
    return false;
  }
  c.Reserve = whole;
  Rules.Admitted(c.Upload, c.Reader.Buffered());
  Count(c);
  return true;
}

void TAutomationServer::JudgeWaitingFrames(int except) {
  std::int64_t again = 0;
  for (int id : Rules.StoppedInLine(Views(), except, again)) CloseStalled(id);
  if (again != 0) JudgeAt(again);
}

void TAutomationServer::MakeRoom(std::size_t need, int except, bool stalled) {
  const auto nonReader = [this](int id) {
    TConnection* c = Find(id);
    return c && NonReader(*c);
  };
  while (Held + need > MaxHeldInput) {
    bool stopped = false;
    const int largest = Rules.ForRoom(Views(), except, stalled, nonReader, stopped);
    if (largest == 0) return;
    if (stopped) {
      CloseStalled(largest);
    } else {
      CloseUnread(largest);
    }
  }
}

void TAutomationServer::RoomFreed() {
  if (ResumePosted || WaitingForRoom() == 0)
    return;
  ResumePosted = true;
  std::weak_ptr<bool> alive = Alive;
  Loop.post([this, alive] {
    if (alive.expired()) return;
    ResumePosted = false;
    for (int id : Rules.InLine(Views())) {
      if (TConnection* c = Find(id)) Rules.Offered(c->Upload);
      Serve(id);
    }
  });
}

void TAutomationServer::JudgeAt(std::int64_t dueMs) {
  if (JudgeTimer && JudgeDueMs <= dueMs) return;
  if (JudgeTimer) Loop.stopTimer(JudgeTimer);
  JudgeDueMs = dueMs;
  std::weak_ptr<bool> alive = Alive;
  JudgeTimer = Loop.startTimer(std::max<std::int64_t>(1, dueMs - Time.NowMs()), false, [this, alive] {
    if (alive.expired()) return;
    JudgeTimer = 0;
    ServeAll();
  });
}

void TAutomationServer::ServeAll() {
  JudgeWaitingFrames();
  // The frames in line in their order first: room that comes free goes to the first.
  std::vector<int> ids = Rules.InLine(Views());
  for (const auto& [id, c] : Connections)
    if (c->Fd >= 0 && !c->Life.Closing() && !c->Upload.WaitsForRoom) ids.push_back(id);
  for (int id : ids) Serve(id);
}

void TAutomationServer::Serve(int id) {
  char buffer[server_detail::ReadChunk];
  // Bounded per turn so one busy peer cannot starve the others.
  for (int round = 0; round < server_detail::ReadRounds; ++round) {
    if (!TakeFrames(id)) return;
    TConnection* c = Find(id);
    if (c->Life.InputEnded()) return;  // nothing more comes
    bool probe = false;
    const std::size_t allowed = Allowance(*c, probe);
    if (probe) {
      const ssize_t n = ::recv(c->Fd, buffer, 1, MSG_PEEK | MSG_DONTWAIT);
      if (n > 0) {
        CloseUnread(id);
      } else if (n == 0) {
        EndOfInput(id);
      } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        Drop(id);
      } else {
        SetReading(id, *c, true);
      }
      return;
    }
    if (allowed == 0) {
      SetReading(id, *c, false);
      return;
    }
    SetReading(id, *c, true);
    const ssize_t n = ::recv(c->Fd, buffer, allowed, MSG_DONTWAIT);
    if (n > 0) {
      c->Reader.Append(buffer, static_cast<std::size_t>(n));
      // A greeting is owed from the accept; a frame from its first byte.
      if (c->Life.Greeted() && c->Reader.Buffered() == static_cast<std::size_t>(n)) Rules.Began(c->Upload);
      Rules.Grew(c->Upload, c->Reader.Buffered(), c->Reserve);
      Rules.KeepTime(View(id, *c).Unfinished());
      Count(*c);
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    if (n == 0) {
      EndOfInput(id);
    } else {
      Drop(id);  // the connection broke: its replies would have nowhere to go
    }
    return;
  }
  TakeFrames(id);
}

void TAutomationServer::EndOfInput(int id) {
  TConnection* c = Find(id);
  if (!c || c->Fd < 0) return;
  // Gone both ways, its replies would have nowhere to go: its queued calls are not run.
  if (!c->Life.Greeted() || server_detail::HungUp(c->Fd)) {
    Drop(id);
    return;
  }
  // Shut only its sending side ("no more calls"): every whole frame read is still run and
  // answered, then the session closes. A frame cut short by the end is forgotten.
  c->Life.EndInput();
  SetReading(id, *c, false);
  TakeFrames(id);
  EndIfAnswered(id);
}

void TAutomationServer::ForgetCutFrame(TConnection& c) {
  if (c.Reader.Buffered() == 0 && c.Reserve == 0) return;
  const std::size_t capacity = c.Reader.Capacity();
  c.Reader = TFrameReader();
  c.Reserve = 0;
  Rules.LeftLine(c.Upload);
  Count(c);
  Released(capacity);
}

void TAutomationServer::EndIfAnswered(int id) {
  TConnection* c = Find(id);
  if (!c || c->Fd < 0 || !c->Life.InputEnded() || c->Life.Closing() || c->Life.InService() || c->Life.Scheduled() ||
      !c->Calls.empty())
    return;
  std::size_t whole = 0;
  const bool frameInFront = c->Reader.FrontLength(whole);
  if (frameInFront && c->Reader.Buffered() >= whole) return;  // whole, waiting to be taken
  ForgetCutFrame(*c);
  if (c->Unsent() > 0 || !c->HeldNotes.empty()) return;  // Flush comes back once it is sent
  Drop(id);
}

bool TAutomationServer::TakeFrames(int id) {
  TFrame frame;
  for (;;) {
    TConnection* c = Find(id);
    if (!c || c->Fd < 0 || c->Life.Closing()) return false;
    std::size_t whole = 0;
    const bool prefixRead = c->Reader.FrontLength(whole);
    if (c->Life.InputEnded() && (!prefixRead || c->Reader.Buffered() < whole)) {
      ForgetCutFrame(*c);
      return true;
    }
    if (!prefixRead) return true;
    if (whole == 4 || whole - 4 > MaxFrameBytes) {
      Drop(id);
      return false;
    }
    if (c->Reserve == 0 && !Admit(id, *c, whole)) {
      // Making room closes others; whatever closed, this one is looked at again.
      c = Find(id);
      return c && c->Fd >= 0 && !c->Life.Closing();
    }
    if (c->Reader.Buffered() < whole) return true;
    std::size_t cost = 0;
    if (c->Reader.FrontCost(cost) != TFrameReader::TResult::Frame) {
      Drop(id);
      return false;
    }
    // Back-pressure: what the peer sends meanwhile waits in its socket.
    if (!c->Fits(cost)) return true;
    // Decoded, it holds more than its bytes: one such frame past the cap at a time, and
    // one small call of a connection with none queued.
    const bool small = whole <= SmallFrameBytes && cost <= 2 * SmallFrameBytes && c->Calls.empty();
    if (cost > whole && !c->Bridge && !small && Held > MaxHeldInput) {
      Rules.StartWaiting(c->Upload);
      return true;
    }
    const std::size_t capacity = c->Reader.Capacity();
    if (c->Reader.Next(frame, &cost) != TFrameReader::TResult::Frame) {
      Drop(id);
      return false;
    }
    c->Reserve = 0;
    Rules.LeftLine(c->Upload);
    // What was read of the next frame came while this one was in front: it begins now.
    Rules.Began(c->Upload);
    if (c->Reader.Capacity() < capacity) Released(capacity - c->Reader.Capacity());
    SettleLater(*c);
    HandleFrame(id, *c, frame, cost);
  }
}

void TAutomationServer::HandleFrame(int id, TConnection& c, TFrame& frame, std::size_t cost) {
  if (auto* hello = std::get_if<THelloFrame>(&frame)) {
    if (c.Life.Greeted() || hello->Version != AutomationProtocolVersion) {
      Drop(id);
      return;
    }
    c.Life.Greet();
    Rules.WentQuiet(c.Upload);
    Loop.stopTimer(c.HelloTimer);
    c.HelloTimer = 0;
    c.Role = hello->Role;
    c.Session = Handler.OpenSession(hello->Role, c.Pid, hello->Name);
    Count(c);
    Queue(c, TWelcomeFrame{AutomationProtocolVersion, static_cast<std::uint32_t>(c.Session),
                           static_cast<std::uint32_t>(Instance)});
    Flush(id);
    return;
  }
  const bool request = std::holds_alternative<TCallFrame>(frame) ||
                       std::holds_alternative<TDescribeFrame>(frame);
  if (!c.Life.Greeted() || !request) {
    Drop(id);
    return;
  }
  c.Calls.push_back(std::move(frame));
  c.CallCosts.push_back(cost);
  c.QueuedCost += cost;
  Count(c);
  ScheduleNext(id);
}

void TAutomationServer::ScheduleNext(int id) {
  TConnection* c = Find(id);
  if (!c || HeldForStart || !c->Life.MayTake() || c->Calls.empty()) return;
  // Back-pressure: the peer reads its replies first; Flush schedules again once it has.
  if (c->Unsent() > MaxUnsentOutput) return;
  c->Life.Schedule();
  std::weak_ptr<bool> alive = Alive;
  Loop.post([this, alive, id] {
    if (alive.expired()) return;
    RunNext(id);
  });
}

void TAutomationServer::ServeCalls() {
  if (!HeldForStart) return;
  HeldForStart = false;
  std::vector<int> ids;
  for (const auto& [id, c] : Connections) ids.push_back(id);
  for (int id : ids) ScheduleNext(id);
}

void TAutomationServer::RunNext(int id) {
  TConnection* c = Find(id);
  if (!c) return;
  c->Life.Unschedule();
  if (c->Life.InService() || c->Life.Gone() || c->Life.Closing()) return;
  if (c->Calls.empty()) {
    EndIfAnswered(id);
    return;
  }
  // A peer that shut its sending side and has gone since: its calls are not run.
  if (c->Life.InputEnded() && server_detail::HungUp(c->Fd)) {
    Drop(id);
    return;
  }
  TFrame request = std::move(c->Calls.front());
  c->Calls.pop_front();
  c->QueuedCost -= c->CallCosts.front();
  c->CallCosts.pop_front();
  const auto* taken = std::get_if<TCallFrame>(&request);
  c->Life.Take(taken ? taken->Id : 0);
  Count(*c);
  // Room in the queue again: frames already read, then the socket. Whether the socket is
  // watched says nothing of what was read: a session held back for its replies was read
  // on, and a peer that sent everything sends nothing more to wake a read.
  Serve(id);
  // What was taken may have ended the session: a malformed frame dropped it, or input past
  // its bound closed it with this call's reply as its last frame. The call is not run.
  c = Find(id);
  if (!c) return;
  if (c->Life.Gone() || c->Life.Closing()) {
    c->Life.Answered();
    if (c->Life.Gone()) Finish(id);
    return;
  }
  c->Life.Start();
  const int session = c->Session;
  if (auto* call = std::get_if<TCallFrame>(&request)) {
    if (Handler.MayWait(call->Call)) {
      RunWaiting(id, session, std::move(*call));
      return;
    }
    std::weak_ptr<bool> alive = Alive;
    TReplyFrame reply;
    {
      // Its member returns at once: a wait in it could only pump on this stack.
      const TLoopStackCallScope onLoopStack;
      reply = Handler.Call(session, call->Call);
    }
    if (alive.expired()) return;
    reply.Id = call->Id;
    Answer(id, std::move(reply));
    return;
  }
  Answer(id, TContractFrame{Handler.Describe(std::get<TDescribeFrame>(request).Interface)});
}

void TAutomationServer::RunWaiting(int id, int session, TCallFrame call) {
  auto reply = std::make_shared<TReplyFrame>();
  const std::uint32_t callId = call.Id;
  std::weak_ptr<bool> alive = Alive;
  std::shared_ptr<TOwnStackWork> work;
  auto ran = std::make_shared<bool>(false);
  try {
    work = RunOnOwnStack(
        Loop,
        [this, session, call = std::move(call), reply, ran] {
          *ran = true;
          try {
            *reply = Handler.Call(session, call.Call);
          } catch (const std::exception& e) {
            reply->Status = server_detail::StatusUnexpected;
            reply->Message = e.what();
          } catch (...) {
            reply->Status = server_detail::StatusUnexpected;
          }
        },
        [this, alive, id, callId, reply] {
          if (alive.expired()) return;
          reply->Id = callId;
          Answer(id, std::move(*reply));
        });
  } catch (const std::system_error& e) {
    if (*ran) throw;
    // No stack for it (memory refused): the call fails with the reason, nothing of it ran,
    // and the session goes on with its next call.
    TReplyFrame refused;
    refused.Id = callId;
    refused.Status = server_detail::StatusUnexpected;
    refused.Message = e.what();
    Answer(id, std::move(refused));
    return;
  }
  if (work->Finished()) return;
  // Parked: the session serves nothing more until its answer, which the loop makes from
  // whatever frame turns it once the call's condition is met.
  if (TConnection* c = Find(id)) {
    c->Work = std::move(work);
    c->Life.Park();
  }
}

void TAutomationServer::Answer(int id, TFrame reply) {
  TConnection* c = Find(id);
  if (!c) return;
  c->Work.reset();
  c->Life.Answered();
  Rules.WentQuiet(c->Upload);
  // The peer went while the call was in service: it waited for this.
  if (c->Life.Gone()) {
    Finish(id);
    return;
  }
  Queue(*c, reply);
  // Closed meanwhile: the reason follows the call's own reply, and nothing more runs.
  if (c->Life.Closing()) {
    if (c->Life.TakeWaitingReason()) Queue(*c, c->Reason);
    Flush(id);
    return;
  }
  Flush(id);
  ScheduleNext(id);
  EndIfAnswered(id);
}

void TAutomationServer::EndParkedCalls() {
  // A call whose wait ends may wait again (for the end of what it started): each gets a
  // few turns, then what still waits is given up with its session.
  for (int round = 0; round < 8; ++round) {
    std::vector<std::shared_ptr<TOwnStackWork>> parked;
    for (const auto& [id, c] : Connections)
      if (c->Work && c->Work->Parked()) parked.push_back(c->Work);
    if (parked.empty()) return;
    for (const auto& work : parked) work->EndWait();
  }
}

std::size_t TAutomationServer::ParkedCalls() const {
  return static_cast<std::size_t>(std::count_if(Connections.begin(), Connections.end(), [](const auto& entry) {
    return entry.second->Work && entry.second->Work->Parked();
  }));
}

TSessionPhase TAutomationServer::PhaseOf(int session) const {
  for (const auto& [id, c] : Connections)
    if (c->Life.Greeted() && c->Session == session) return c->Phase();
  return TSessionPhase::Gone;
}

void TAutomationServer::Queue(TConnection& c, const TFrame& frame) {
  if (c.Fd < 0) return;
  // A notification raised during a call still goes before the call's reply.
  QueueHeldNotes(c);
  if (c.Unsent() == 0) c.OutputSinceMs = Time.NowMs();
  AppendFrame(c.Output, frame);
  c.OutputKeep.Holding(c.Output.size());
}

void TAutomationServer::QueueHeldNotes(TConnection& c) {
  if (c.Unsent() == 0 && !c.HeldNotes.empty()) c.OutputSinceMs = Time.NowMs();
  for (const TNotifyFrame& note : c.HeldNotes) AppendFrame(c.Output, note);
  c.HeldNotes.clear();
}

void TAutomationServer::CloseUnread(int id) {
  TConnection* c = Find(id);
  if (!c || c->Fd < 0 || c->Life.Closing()) return;
  const std::size_t mib = 1u << 20;
  const std::size_t sent = (c->Held + mib - 1) / mib;
  CloseWithReason(id, "The automation server closed this session: it sent " + std::to_string(sent) +
                          " MiB more while " + std::to_string(c->Unsent() >> 10) +
                          " KiB of its replies lay unread",
                  "Read each reply before sending many more calls.");
  ++ClosedUnreadCount;
}

void TAutomationServer::CloseStalled(int id) {
  TConnection* c = Find(id);
  if (!c || c->Fd < 0 || c->Life.Closing()) return;
  const std::size_t kib = 1u << 10;
  std::size_t whole = c->Reserve;
  if (whole == 0) c->Reader.FrontLength(whole);
  const std::string reason = "The automation server closed this session: a call of " +
                             std::to_string((whole + kib - 1) / kib) + " KiB that it began sending took less than " +
                             std::to_string(MinUploadBytes / kib) + " KiB in " + std::to_string(StalledUploadMs / 1000) +
                             " s while other calls waited for room";
  Rules.StoppedClient(c->Pid);
  if (!c->Life.Greeted()) {
    Drop(id);
  } else {
    CloseWithReason(id, reason, "Send each call whole without pausing in it.");
  }
  ++ClosedStalledCount;
}

void TAutomationServer::CloseForPlace(int id, bool overShare) {
  TConnection* c = Find(id);
  if (!c || c->Fd < 0 || c->Life.Closing()) return;
  ++ClosedForPlaceCount;
  // Held back by us, it may not have stopped: its client is not counted as a staller.
  if (!overShare) Rules.StoppedClient(c->Pid);
  if (!c->Life.Greeted()) {
    Drop(id);
    return;
  }
  const std::size_t kib = 1u << 10;
  std::size_t whole = c->Reserve;
  if (whole == 0) c->Reader.FrontLength(whole);
  const std::string call = whole > 0 ? "a call of " + std::to_string((whole + kib - 1) / kib) + " KiB" : "a call";
  const std::string all = "The automation server closed this session for another client: all " +
                          std::to_string(MaxSessions) + " sessions were in use, ";
  if (overShare) {
    CloseWithReason(id,
                    all + std::to_string(PlacesOf(c->Pid)) + " of them by this client, and " + call +
                        " that it began sending had waited for room for " + std::to_string(StalledUploadMs / 1000) +
                        " s",
                    "Send fewer calls at once.");
  } else {
    // Told by what it was judged on: an admitted upload by the rate, a length or a
    // read-ahead by when it was due, a call ready in line by its last byte.
    const auto seconds = [](std::int64_t ms) {
      return std::to_string(ms / 1000) + (ms % 1000 != 0 ? "." + std::to_string(ms % 1000 / 100) : "") + " s";
    };
    std::string stopped;
    if (c->Reserve > 0) {
      stopped = "had taken less than " + std::to_string(MinUploadBytes / kib) + " KiB in " + seconds(StalledUploadMs);
    } else if (whole == 0) {
      stopped = "had not sent its 4-byte length whole " + seconds(PrefixDueMs) + " after its first byte";
    } else if (!TUploadRules::Ready(View(id, *c))) {
      stopped = "had not sent " + std::to_string(ReadyInputBytes / kib) + " KiB of it " + seconds(StalledUploadMs) +
                " after its first byte";
    } else {
      stopped = "had taken no byte for " + seconds(StalledUploadMs);
    }
    CloseWithReason(id, all + "and " + call + " that it began sending " + stopped,
                    "Send each call whole without pausing in it.");
  }
  // Its peer takes none of its output: the place is needed now, not once it reads.
  if (Find(id)) Drop(id);
}

void TAutomationServer::CloseWithReason(int id, const std::string& reason, const std::string& advice) {
  TConnection* c = Find(id);
  if (!c || c->Fd < 0 || c->Life.Closing()) return;
  TReplyFrame last;
  last.Id = c->FirstNotRun();
  last.Status = StatusConnectionLost;
  last.Message = reason + server_detail::NotRunTail(last.Id) + " " + advice;
  if (c->ReadWatch) Loop.unwatchDescriptor(c->ReadWatch);
  c->ReadWatch = 0;
  c->Reading = false;
  Rules.LeftLine(c->Upload);
  const std::size_t capacity = c->Reader.Capacity();
  c->Calls.clear();
  c->CallCosts.clear();
  c->QueuedCost = 0;
  c->Reserve = 0;
  c->Reader = TFrameReader();
  Released(capacity);
  // A call that has started runs to its end (a single sweep under a bus trigger may take
  // minutes) and its own reply goes first: no reply says a call that ran was not run.
  if (c->Life.Started()) {
    c->Reason = std::move(last);
  } else {
    Queue(*c, last);
  }
  c->Life.Close();
  // The peer's blocked write fails now (EPIPE), so it comes to read the reason. What it
  // sent and we did not read would stay charged to its socket, and its poll() would never
  // say it may write: that is read and forgotten. Nothing more can arrive after the
  // shutdown.
  ::shutdown(c->Fd, SHUT_RD);
  char scratch[server_detail::ReadChunk];
  for (ssize_t n = 1; n > 0 || (n < 0 && errno == EINTR);) n = ::recv(c->Fd, scratch, sizeof scratch, MSG_DONTWAIT);
  Count(*c);
  Flush(id);
}

void TAutomationServer::Flush(int id) {
  TConnection* c = Find(id);
  if (!c || c->Fd < 0) return;
  while (c->Unsent() > 0) {
    const ssize_t n = ::send(c->Fd, c->Output.data() + c->OutputStart, c->Unsent(), MSG_NOSIGNAL);
    if (n > 0) {
      c->OutputStart += static_cast<std::size_t>(n);
      c->OutputSinceMs = Time.NowMs();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      c->InFlight = server_detail::InFlight(c->Fd);
      break;
    }
    Drop(id);  // the peer is gone: no SIGPIPE, the others go on
    return;
  }
  // Notifications held back while the replies waited go out once they fit.
  if (!c->HeldNotes.empty() && !c->Life.Closing() &&
      c->Unsent() + c->HeldNotes.size() * server_detail::NotifyFrameBytes <= MaxUnsentOutput) {
    QueueHeldNotes(*c);
    Flush(id);
    return;
  }
  if (c->Unsent() == 0 && c->Life.Closing()) {
    // Kept only while its running call's reply is still to come.
    if (!c->Life.ReasonWaiting()) {
      Drop(id);
    } else if (c->WriteWatch) {
      Loop.unwatchDescriptor(c->WriteWatch);
      c->WriteWatch = 0;
    }
    return;
  }
  if (c->Unsent() == 0) {
    // Kept while replies of its size keep going out, given back after the quiet time.
    if (c->OutputKeep.Drained(c->Output.capacity(), Time.NowMs())) {
      const std::size_t capacity = c->Output.capacity();
      std::string().swap(c->Output);
      c->OutputKeep.Released();
      Released(capacity);
    } else {
      c->Output.clear();
      SettleLater(*c);
    }
    c->OutputStart = 0;
    if (c->WriteWatch) {
      Loop.unwatchDescriptor(c->WriteWatch);
      c->WriteWatch = 0;
    }
    ScheduleNext(id);
    EndIfAnswered(id);
    return;
  }
  if (c->Unsent() <= MaxUnsentOutput) ScheduleNext(id);
  // Replies wait now: a peer stopped by a full queue may be blocked writing to us, and is
  // read on once it counts as a non-reader.
  if (!c->Reading && !c->Life.Closing() && !c->Calls.empty()) JudgeAt(c->OutputSinceMs + NonReaderMs);
  // A peer that stops reading must not make the program hold its replies without bound.
  if (c->Unsent() > MaxSessionOutput) {
    Drop(id);
    return;
  }
  if (c->OutputStart > c->Output.size() / 2) {
    c->Output.erase(0, c->OutputStart);
    c->OutputStart = 0;
  }
  if (!c->WriteWatch)
    c->WriteWatch = Loop.watchDescriptor(c->Fd, TWatchMode::Write, [this, id] { Flush(id); });
}

void TAutomationServer::notify(int session, TNotifyKind kind, std::int32_t a, std::int32_t b) {
  if (session <= 0) return;
  const TNotifyFrame note{kind, a, b};
  for (auto& [id, c] : Connections) {
    if (c->Session != session || c->Fd < 0 || c->Life.Closing()) continue;
    // Notifications cannot be held back like calls: while the replies wait unread, only
    // the latest of each subject is kept, so a peer that does not read holds no more.
    const std::size_t room = MaxUnsentOutput - std::min(MaxUnsentOutput, c->Unsent());
    if (!c->HeldNotes.empty() || room < server_detail::NotifyFrameBytes) {
      auto same = std::find_if(c->HeldNotes.begin(), c->HeldNotes.end(),
                               [&note](const TNotifyFrame& held) { return server_detail::SameSubject(held, note); });
      if (same != c->HeldNotes.end()) {
        *same = note;
        return;
      }
      if (c->HeldNotes.size() >= server_detail::MaxHeldNotes) c->HeldNotes.erase(c->HeldNotes.begin());
      c->HeldNotes.push_back(note);
      return;
    }
    if (c->Unsent() == 0) c->OutputSinceMs = Time.NowMs();
    AppendFrame(c->Output, note);
    Flush(id);
    return;
  }
}

std::size_t TAutomationServer::HeldOutput() const {
  std::size_t n = 0;
  for (const auto& [id, c] : Connections) n += c->Unsent() + c->HeldNotes.size() * server_detail::NotifyFrameBytes;
  return n;
}

std::size_t TAutomationServer::BufferCapacity() const {
  std::size_t n = 0;
  for (const auto& [id, c] : Connections) n += c->Output.capacity() + c->Reader.Capacity();
  return n;
}

std::size_t TAutomationServer::QueuedCalls() const {
  std::size_t n = 0;
  for (const auto& [id, c] : Connections) n += c->Calls.size();
  return n;
}

int TAutomationServer::bridgeSession() const {
  if (!BridgeCheck) return 0;
  int newest = 0;
  for (const auto& [id, c] : Connections) {
    if (c->Fd >= 0 && c->Life.Greeted() && c->Role == TPeerRole::Bridge && c->Session > newest &&
        BridgeCheck(c->Pid))
      newest = c->Session;
  }
  return newest;
}

void TAutomationServer::Drop(int id) {
  TConnection* c = Find(id);
  if (!c) return;
  if (c->Fd >= 0) {
    if (c->ReadWatch) Loop.unwatchDescriptor(c->ReadWatch);
    if (c->WriteWatch) Loop.unwatchDescriptor(c->WriteWatch);
    c->ReadWatch = c->WriteWatch = 0;
    Loop.stopTimer(c->HelloTimer);
    c->HelloTimer = 0;
    ::close(c->Fd);
    c->Fd = -1;
  }
  const std::size_t capacity = c->Output.capacity() + c->Reader.Capacity();
  std::string().swap(c->Output);
  c->OutputStart = 0;
  c->Calls.clear();
  c->CallCosts.clear();
  c->QueuedCost = 0;
  c->Reserve = 0;
  Rules.LeftLine(c->Upload);
  c->HeldNotes.clear();
  c->Reader = TFrameReader();
  Count(*c);
  Released(capacity);
  if (c->Life.InService()) {
    c->Life.Leave();  // closed once its call is answered
    return;
  }
  Finish(id);
}

void TAutomationServer::Finish(int id) {
  auto it = Connections.find(id);
  if (it == Connections.end()) return;
  const int session = it->second->Life.Greeted() ? it->second->Session : 0;
  Connections.erase(it);
  if (session > 0) Handler.CloseSession(session);
}
