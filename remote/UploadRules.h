#pragma once
// The automation server's rules for its peers' input: which frames are read while the held
// input is at its cap, which wait, in what order room freed goes to them, and which
// sessions lose their room or their place as stopped uploads. The socket plumbing
// (remote/AutomationServer.cpp) reads, takes, closes and tells these rules what happened;
// the rules keep the growth bookkeeping and judge. Qt-free.
//
// What the server holds of its peers' input: a connection's part is its calls queued, at
// what they cost decoded (remote/AutomationFrame.h: at most MaxFrameValueBytes of values
// per frame, counted while parsed), and the bytes read and not yet taken as a call, at
// least the whole length of the frame in front once that frame is admitted. The sum over
// connections is the held input. Frames carry their length first: a frame is admitted
// whole when its prefix is read, and only then read on.
//
//   who                              read?                          bound, and past it
//   -------------------------------  -----------------------------  ---------------------------
//   a frame whose prefix is read     admitted when the held input   MaxHeldInput: past it the
//                                    with its whole length stays    non-readers and stopped
//                                    within MaxHeldInput, or it is  uploads holding most are
//                                    at most SmallFrameBytes        closed first; if that is
//                                                                   not enough it waits,
//                                                                   never closed for it
//   an admitted frame                read to its end                its declared length; while
//                                                                   another frame waits for
//                                                                   room, one of which less
//                                                                   than MinUploadBytes (or its
//                                                                   rest) arrived within
//                                                                   StalledUploadMs of its
//                                                                   window (+ UploadLateMs once
//                                                                   it kept the rate) is a
//                                                                   stopped upload
//   a frame waiting for room         read ahead up to               while another waits, one
//                                    ReadAheadBytes (its prefix and not ready StalledUploadMs
//                                    ReadyInputBytes) into its own  after its first byte is a
//                                    buffer, beside MaxHeldInput;   stopped upload
//                                    room freed goes to the ready
//                                    ones (ReadAheadBytes or all of
//                                    it read) first, then the
//                                    others, each oldest wait first
//   a new connection while           welcomed in the place of the   sessions with no unfinished
//   MaxSessions sessions are open,   session stopped in a call for  frame (idle, their replies
//   or while the free places are     longest (an admitted upload    unsent, a call queued or
//   claimed by clients refused       stopped by the rule above, a   running), a sender blocked
//   before that go first             ready one in line without      in line of a client within
//                                    growth, a greeting or a        its share and the bridge
//                                    read-ahead not whole           keep their places
//                                    StalledUploadMs after it
//                                    began, a prefix not whole
//                                    PrefixDueMs after its first
//                                    byte); else refused before
//                                    its welcome
//   a whole frame, queue with room   taken: decoded and queued      MaxQueuedCalls calls and
//                                    (one decoded past the cap at   MaxQueuedBytes decoded,
//                                    a time when it costs more      the incoming frame counted
//                                    than its bytes)                (one frame always fits)
//   a whole frame, queue full,       waits, unread, until its       -
//   the peer takes its replies       calls run
//   the same, a non-reader           read on, so a peer blocked     MaxSessionInput: sending
//                                    writing to us comes to read    past it closes the session
//   the bridge this program started  read whatever the others hold  its queue and
//                                    (non-readers still make room)  MaxSessionInput
//   a session closed for its bound,  its unread input drained and   its reason goes out last,
//   as a stopped upload or for a     discarded; its next send fails with the first call read
//   new connection's place           (EPIPE); the reason still      and not run (Id 0 when
//                                    reaches it; a call that runs   none); it stays only for
//                                    still sends its own reply      its running call's reply
//   a peer that shut its sending     reads nothing more; the whole  the bounds on unread
//   side (end of file, no hang-up)   frames read are run and        replies; once all are
//                                    answered                       sent the session closes
//   a peer gone both ways (hang-up)  dropped; its queued calls are  -
//                                    not run
//
// A non-reader is judged by time, not by what it holds: replies of its wait to be sent and
// the peer has taken no byte of them for NonReaderMs (on the loop's clock). A peer reading
// a large reply slowly is a reader however much of it is queued.
//
// An upload is judged by what its sender did: the bytes we read of it, on the served clock
// (TServedClock: the loop's clock less the stretches in which the loop ran something else
// and read nobody). Never by what waits in its socket: a local socket's budget is its
// sender's buffer, charged with each send()'s overhead as well as its payload, so one that
// writes in 128-byte pieces is blocked after about 35 KB, one that writes large pieces
// after about 200 KB. A sender that we hold back is never a stopped upload: while its frame
// waits for room we read it ahead until it is ready, and while the loop does not serve,
// the served clock stands still. An admitted upload's windows of StalledUploadMs begin at
// admission and again whenever the last one got its MinUploadBytes. A window whose due has
// not arrived by its end loses the frame its room while another frame waits, unless the
// sender has kept the rate (an earlier window got its due, or half of this one's has
// arrived): a sender at the rate is given UploadLateMs more, for a busy machine's jitter,
// and a drip, which has shown nothing, is not. So a sender of MinUploadBytes every
// StalledUploadMs, in bursts or smoothly, keeps its room however its pieces are timed
// within UploadLateMs; a crawl of less than MinUploadBytes per (StalledUploadMs +
// UploadLateMs) (at 80 % of the rate, or a slow producer writing a large table through a
// pipe) keeps it for StalledUploadMs + UploadLateMs at most, and a drip (a byte now and
// then, less than half the due) for StalledUploadMs, once another frame waits: its session
// is closed with the reason. The same judgement gives its place to a new client when all
// are taken (below), whether or not a frame waits.
//
// So the held input stays within MaxHeldInput, beside: the bridge's part; per connection
// the prefix of its next frame (4 bytes), what is read ahead of a frame waiting for room
// (ReadAheadBytes: 2 MiB and 128 bytes over MaxSessions) and one small frame (SmallFrameBytes on the
// wire, and decoded when it has no call queued); and at most one frame decoded past the cap
// at a time. One call costs at most its frame's bytes while it is read (MaxFrameBytes)
// plus, while it is decoded, its values (MaxFrameValueBytes); queued, its values and the
// frame. A polite client (one that reads its replies and sends each frame without stopping
// in it, in pieces of any size) is never closed for the cap, and its frame waits for room
// at most StalledUploadMs (StalledUploadMs + UploadLateMs against crawlers that kept the
// rate for a while) past what the calls already read take to arrive and run, whatever the
// same user's other sessions hold, when those stopped (after a prefix or a few bytes, or
// once admitted) or drip: room held by sessions that stopped reading comes back after
// NonReaderMs, room held by uploads that drip or stop before they kept the rate after
// StalledUploadMs, by the others that stop or crawl after StalledUploadMs + UploadLateMs,
// room held by calls already read as they run, and stopped
// uploads waiting in line never go before it. A frame that stopped in line with more sent
// than ReadAheadBytes cannot be told from a sender blocked until we read, so it keeps its
// place in line: against such frames ahead, one window of StalledUploadMs + UploadLateMs
// more for each MaxHeldInput of them. Against uploads that keep arriving at MinUploadBytes
// or more per window it waits at most for them to arrive: ceil(rest / MinUploadBytes)
// windows for the largest rest among those holding the room it needs. So its largest call
// is answered within that plus its own sending and running and that of the calls read
// before it.
//
// Sessions are places as well as room: MaxSessions of them are open at most (the bridge
// besides). A session stopped in a call gives its place to a client that connects while
// all are taken, the one stopped longest first: an admitted upload by the rate rule above
// (the same windows and lateness that take its room), a ready frame in line once it has
// not grown for StalledUploadMs, and anything else it began that is not whole when due:
// its greeting StalledUploadMs after the accept (silent, it would hold the place until its
// HelloTimeoutMs), a frame's prefix PrefixDueMs after its first byte, a waiting frame's
// prefix and ReadyInputBytes StalledUploadMs after its first byte. Judged by what is due,
// not by growth: a byte now and then keeps no place. A session idle (greeted, no frame
// begun) keeps its place; one that begins a frame after an idle while of StalledUploadMs
// at most and drips its prefix has stopped PrefixDueMs later, within PlaceWaitMs of the
// time it went idle; one whose prefix came whole owes its first window's due
// StalledUploadMs after it went idle (PrefixDueMs after the first byte at the least), so
// the same holds when it drips the call's bytes instead. Those that stopped of their own
// accord first, then ready ones in line that sent no more than we read ahead. Read-ahead counts the frame's prefix
// apart, so a sender that stopped after the prefix and ReadyInputBytes of its call has
// nothing left unread. A ready one in line whose sender has more waiting in its socket may
// be a sender we block (a polite upload waiting for room): it keeps its place, unless its
// client (a process, by its credentials) holds more than PlaceShare places and the
// newcomer is of another client holding fewer than PlaceShare. Sessions with nothing
// unfinished keep their places: 32 idle sessions keep a new client out.
//
// Who gets a place when several want one: a client refused for want of a place claims the
// next for PlaceClaimMs after each refusal. A connection gets a free place, or a stopped
// session's, only while more are there than the claims of clients that go before it:
// those holding fewer places, then those whose sessions were closed fewer times for
// stopping in a call or before their welcome, then those refused first. A client's stops
// are counted while it claims a place and for StoppedClientMs after its last one: a
// staller that knocks again at once keeps its count however long it waits for its turn.
// So however many sessions, threads or processes clients that stop in their calls run,
// and however fast they reconnect, a client of another process refused for want of a
// place takes one at its first try PlaceWaitMs or more after that refusal: every session
// it found is stopped by then (the rate rule's lateness included), and the stallers take
// no place it claims. Only clients refused before it that hold no place and have stopped
// in no call go first, each as a new client: PlaceWaitMs more for each MaxSessions of
// them. A client whose session was once closed for stopping is not kept out either: it
// goes before clients that hold more places or stopped more often.
//
// What that costs, whatever the number of clients: each client known is one record, kept
// while it claims or has stopped within StoppedClientMs. A stop needs a place held
// StalledUploadMs without a byte (HelloTimeoutMs when nobody needed it), so the server
// records at most MaxSessions of them per StalledUploadMs: StopsKept records of stops
// without a claim. Claims are kept up to ClaimsKept, the first ranked: a claim ranked
// behind that many is not recorded (a new one never pushes out a better one), and that
// client claims from the refusal at which it ranks among them. Every refusal and every
// new connection's rank costs a few lookups in ordered and hashed tables, and the rank
// looks at no more claims than MaxSessions and the places' holders.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/base/EventLoop.h"
#include "remote/SessionLife.h"

// Connections beyond MaxSessions are closed before the welcome frame, unless one takes the
// place of a session whose call stopped in mid-upload; the bridge this program started is
// always admitted.
inline constexpr std::size_t MaxSessions = 32;
// What one user's clients can make the program hold of their input (the table above).
inline constexpr std::size_t MaxHeldInput = 64u * 1024u * 1024u;
// An admitted frame's window, while another frame waits for room: it keeps its room only if
// MinUploadBytes of it (or its rest, when less) arrive in every window, and a frame
// waiting for room whose read bytes do not grow for this long, or a session's unfinished
// frame when a new client needs its place, has stopped. Long beside a busy machine's
// pauses in a sending client, short beside what a waiting upload's user notices.
inline constexpr std::int64_t StalledUploadMs = 2'000;
// While another frame waits for room, an admitted frame keeps its room only if at least
// this much of it (or its rest, when less) arrives in every window of StalledUploadMs:
// a drip keeps nothing for long. A polite sender moves this in a few milliseconds.
inline constexpr std::size_t MinUploadBytes = 256u * 1024u;
// How late a window's MinUploadBytes may arrive before the frame loses its room, for a
// sender that has kept the rate: one of exactly MinUploadBytes per StalledUploadMs on a
// busy machine is kept, one at 80 % of that rate (a window's due after 2.5 s) is not.
inline constexpr std::int64_t UploadLateMs = StalledUploadMs / 5;
// A call's 4-byte length is due whole this long after its first byte: every client writes
// it in one piece, and a socket splits 4 bytes for a moment at most. The greeting aside, a
// length is what a session begins after it was idle, and idle time keeps a place; so a
// client idle for up to StalledUploadMs that then drips a length has stopped within
// PlaceWaitMs of the time it went idle.
inline constexpr std::int64_t PrefixDueMs = StalledUploadMs / 5;
// A frame waiting for room is read ahead until its prefix and this much of its call (or
// all) is read: then it is ready, room freed goes to ready frames first, and it is never
// judged a stopped upload in line. The prefix is counted apart: a sender that stopped after
// the prefix and ReadyInputBytes has left nothing unread, and is told from one we block.
inline constexpr std::size_t ReadyInputBytes = 64u * 1024u;
inline constexpr std::size_t ReadAheadBytes = 4 + ReadyInputBytes;
// Frames up to this length are read whatever is held, so a short call is never held back
// by large uploads in flight.
inline constexpr std::size_t SmallFrameBytes = 64u * 1024u;
// A client's sessions closed for stopping in a call are counted while it claims a place,
// and until it has stopped in none for this long.
inline constexpr std::int64_t StoppedClientMs = 60'000;
// The stops of clients that claim no place are at most this many records: each needs a
// place held StalledUploadMs or longer, and a place is held by one connection at a time.
// (Kept as a bound all the same: past it the oldest stop is forgotten.)
inline constexpr std::size_t StopsKept = MaxSessions * (StoppedClientMs / StalledUploadMs + 1);
// Claims on a place kept at most, the first ranked: more processes than a user runs at once
// on a workstation, in a few megabytes (bench/UploadRules_bench.cpp). A claim ranked behind
// all of them waits for more than PlaceWaitMs x ClaimsKept / MaxSessions (20 minutes)
// anyway.
inline constexpr std::size_t ClaimsKept = 16'384;
// How long a client refused for want of a place claims the next one after each refusal:
// longer than kvezo-remote waits between its tries (at most a second).
inline constexpr std::int64_t PlaceClaimMs = StalledUploadMs;
// A client holding more places than this gives one of its calls held in line, stopped for
// StalledUploadMs, to a newcomer of another client.
inline constexpr std::size_t PlaceShare = MaxSessions / 2;
// Against sessions stopped in a call, a client refused for want of a place gets one at its
// first try this long after that refusal or later: every session it found is stopped by
// then, an admitted upload that kept the rate after its lateness too.
inline constexpr std::int64_t PlaceWaitMs = StalledUploadMs + UploadLateMs;
// The served clock looks at the loop this often while an unfinished frame is judged; a
// longer gap between two looks is time the loop spent elsewhere.
inline constexpr std::int64_t ServedTickMs = 100;

// A frame waiting for room is longer than a small frame: read ahead, only one whose call
// is at most ReadyInputBytes arrives whole (it then waits for room whole).
static_assert(ReadyInputBytes <= SmallFrameBytes);
static_assert(PlaceClaimMs > 1'000, "kvezo-remote tries again within a second");
static_assert(UploadLateMs < StalledUploadMs / 4, "a sender at 80 % of the rate must lose its room");
static_assert(StalledUploadMs + PrefixDueMs <= PlaceWaitMs, "a length begun after an idle while is due within the wait");

// The loop's time less the stretches in which it served none of our descriptors and timers
// (a call that held the loop, a machine that did not run us): no sender can move while we
// do not read it, so what it did is judged on this clock. Every reading is a look: a gap
// since the last look longer than ServedTickMs is time not served.
class TServedClock {
 public:
  explicit TServedClock(const IClock& clock);
  std::int64_t NowMs();
  // The loop's time at which this clock reaches `servedMs` if the loop serves from now on.
  std::int64_t LoopMsAt(std::int64_t servedMs);

 private:
  const IClock& Time;
  std::int64_t LastLookMs;
  std::int64_t UnservedMs = 0;
};

// The rules' bookkeeping of one connection's input.
struct TUploadState {
  // When the connection's input last grew (served clock): a byte read.
  std::int64_t GrewMs = 0;
  // When what it owes now began (served clock): its greeting at the accept, a frame at its
  // first byte read, or when the frame before it was taken if its bytes came earlier.
  std::int64_t BeganMs = 0;
  // The admitted frame in front: when its current window began (at admission, then
  // whenever the last window's MinUploadBytes had arrived), and how much of it had been
  // read then.
  std::int64_t WindowSinceMs = 0;
  std::size_t WindowSinceBytes = 0;
  // An earlier window of the admitted frame got its due: its sender keeps the rate.
  bool KeptRate = false;
  // When its session last had nothing begun and nothing in service (served clock): the
  // accept, the greeting taken, a call answered. A frame begun after that idle while owes
  // its first window's due, for its place, from there (StoppedForPlace).
  std::int64_t QuietSinceMs = 0;
  // The admitted frame was admitted as it came, without waiting for room.
  bool AdmittedAtOnce = false;
  // The frame waiting for room: its place in line (0 while none waits), and whether it
  // waits now (it keeps its place while it is offered room that then does not fit).
  std::uint64_t WaitOrder = 0;
  bool WaitsForRoom = false;
};

// What the rules see of one connection when they judge; the server makes one per
// connection on demand.
struct TUploadView {
  int Id = 0;
  // Its client: the peer's process.
  std::int64_t Pid = 0;
  const TUploadState* State = nullptr;
  // Its life (remote/SessionLife.h): what the rules read of it is its phase's row.
  TSessionPhase Phase = TSessionPhase::Gone;
  bool Bridge = false;
  // Its part of the held input.
  std::size_t Held = 0;
  // Read and not yet taken.
  std::size_t Buffered = 0;
  // The front frame's whole length, prefix included; 0 until its prefix is read.
  std::size_t Whole = 0;
  // The admitted frame's whole length; 0 while none is admitted.
  std::size_t Reserve = 0;
  // Open: not closed, not closing, still read.
  bool Open() const { return PhaseRow(Phase).Open; }
  // No call queued, in service (running or parked), and no reply or note of it waiting to
  // be sent.
  bool Quiet() const { return PhaseRow(Phase).Quiet; }
  // Its greeting was taken.
  bool Greeted() const { return Phase != TSessionPhase::Greeting; }

  // A frame begun and not yet whole, or none begun before the greeting: the connection owes
  // its first frame.
  bool Unfinished() const { return (Buffered > 0 || !Greeted()) && (Whole == 0 || Buffered < Whole); }
  // An admitted frame still arriving.
  bool Uploading() const { return Reserve > 0 && Buffered < Reserve; }
  // Judged by the rules of the line: open, and not the bridge.
  bool Judged() const { return Open() && !Bridge; }
};

class TUploadRules {
 public:
  // `anyUnfinished` says whether a connection holds an unfinished frame: the served clock
  // looks at the loop while one does.
  TUploadRules(IEventLoop& loop, std::function<bool()> anyUnfinished);
  ~TUploadRules();
  TUploadRules(const TUploadRules&) = delete;
  TUploadRules& operator=(const TUploadRules&) = delete;

  // ---- The bookkeeping: the server calls these as it reads, admits, queues and takes.

  // Bytes of the connection were read: `buffered` of its input is read and not taken,
  // `reserve` the admitted frame's length (0 when none). Its input grew now, and an
  // admitted frame's window that got its due begins anew.
  void Grew(TUploadState& s, std::size_t buffered, std::size_t reserve);
  // The connection was accepted: its greeting is awaited.
  void Accepted(TUploadState& s);
  // A frame of the connection began: its first byte was read with nothing of it read
  // before, or the frame in front of it was taken.
  void Began(TUploadState& s) { s.BeganMs = Served.NowMs(); }
  // Its front frame was admitted with `buffered` of its input read: its first window begins.
  void Admitted(TUploadState& s, std::size_t buffered);
  // Its session has nothing begun and nothing in service from now on: greeted, or its call
  // answered.
  void WentQuiet(TUploadState& s) { s.QuietSinceMs = Served.NowMs(); }
  // Its front frame waits for room: it takes its place in line, once.
  void StartWaiting(TUploadState& s);
  // Its waiting frame is offered the room freed: it is served again, keeping its place.
  void Offered(TUploadState& s) { s.WaitsForRoom = false; }
  // Its frame was taken, forgotten or closed: it leaves the line.
  void LeftLine(TUploadState& s);
  // A connection holds an unfinished frame: the served clock looks at the loop until none
  // does.
  void KeepTime(bool unfinished);

  // ---- The judgments: they only read.

  // Whether the frame in front has ReadAheadBytes (or all) of it read.
  static bool Ready(const TUploadView& v);
  // How much of a waiting frame may be read ahead now.
  static std::size_t ReadAhead(const TUploadView& v);
  // A frame's place in line: the ready ones first, each group in the order it began to
  // wait (one not waiting yet goes last in its group).
  std::pair<bool, std::uint64_t> Rank(const TUploadView& v) const;
  // The connections whose frame waits for room, in their order in line.
  std::vector<int> InLine(const std::vector<TUploadView>& all) const;
  // Whether another waiting frame is ahead of `mine` in line.
  bool OthersAhead(const std::vector<TUploadView>& all, const TUploadView& mine) const;
  // Whether the admitted frame got less than its due in a window that ended (UploadLateMs
  // ago, when its sender keeps the rate).
  bool Stopped(const TUploadView& v);
  // Whether the admitted frame has stopped as the place rule judges it: as Stopped, and a
  // frame admitted as it came after an idle while also once its first window's due has
  // not arrived StalledUploadMs after the session went quiet (PrefixDueMs after its first
  // byte at the least).
  bool StoppedForPlace(const TUploadView& v);
  // When (loop clock) the admitted frame's current window is judged.
  std::int64_t StoppedDueMs(const TUploadView& v);
  // While more than one frame waits, the waiting frames not ready StalledUploadMs after
  // they began: stopped in line. `except` is not judged (the one being served).
  // `lookAgainMs` (loop clock) is when the next of the others would be, 0 for none.
  std::vector<int> StoppedInLine(const std::vector<TUploadView>& all, int except, std::int64_t& lookAgainMs);
  // Whom to close for `need` more room, one at a time: a non-reader, or with `stalled` a
  // stopped upload, the one holding most; 0 when none. `stopped` says which it was.
  int ForRoom(const std::vector<TUploadView>& all, int except, bool stalled,
              const std::function<bool(int id)>& nonReader, bool& stopped);
  // A session whose place a new connection may take.
  struct TPlace {
    int Id = 0;
    // A call held in line of a client over its share: its sender may be blocked by us.
    bool OverShare = false;
  };
  // The sessions whose place a new connection of process `pid` may take, the first to go
  // first: quiet sessions stopped in a call (an admitted upload stopped by the rate rule, a
  // ready frame in line not grown for StalledUploadMs, anything else begun and not whole
  // or ready when due: a greeting or a read-ahead StalledUploadMs after it began, a prefix
  // PrefixDueMs after it began, unless more of it waits in its socket), those
  // not held back by us first, each group stopped longest first. `unread(id)` says whether a ready frame in
  // line has bytes waiting in its socket (its sender may be blocked by us: it keeps its
  // place, unless its client holds more than PlaceShare places and `pid` fewer).
  std::vector<TPlace> ForPlace(const std::vector<TUploadView>& all, std::int64_t pid,
                               const std::function<bool(int id)>& unread);

  // The session of process `pid` was closed for stopping in a call.
  void StoppedClient(std::int64_t pid);
  // A connection of process `pid` was refused for want of a place: it claims the next.
  void Refused(std::int64_t pid);
  // A connection of process `pid` got a place: its claim is met.
  void Placed(std::int64_t pid);
  // How many clients with a claim on a place go before a new connection of process `pid`,
  // counted up to MaxSessions (no more places are there to give); `held` maps the
  // processes that hold places to how many each holds.
  std::size_t ClaimsAhead(std::int64_t pid, const std::map<std::int64_t, std::size_t>& held);
  // Sessions of process `pid` closed for stopping in a call, as they are counted now.
  std::size_t Stops(std::int64_t pid);
  // Clients with a claim on a place now, and clients known (a claim or stops counted).
  std::size_t Claims();
  std::size_t ClientsKnown();

  std::int64_t ServedMs() { return Served.NowMs(); }
  // Whether the served clock is looking at the loop (tests).
  bool Ticking() const { return Ticker != 0; }

 private:
  // Whether the admitted frame's sender keeps the rate: an earlier window got its due, or
  // half of this one's has arrived.
  static bool KeepsRate(const TUploadView& v);

  IEventLoop& Loop;
  std::function<bool()> AnyUnfinished;
  TServedClock Served;
  std::uint64_t LastWaitOrder = 0;
  TTimerId Ticker = 0;
  // What is known of one client (a process): its stops and its claim on a place.
  struct TClient {
    std::size_t Stops = 0;
    std::int64_t LastStopMs = 0;
    bool Stopped = false;  // in StopAge: a stop within StoppedClientMs
    std::list<std::int64_t>::iterator StopAt;
    bool Claiming = false;
    std::int64_t SinceMs = 0;  // its first refusal since it last claimed none
    std::int64_t LastRefusedMs = 0;
    std::list<std::int64_t>::iterator ClaimAt;
  };
  // A claim's rank among claims of clients holding as many places: fewer stops, then the
  // earlier first refusal (the pid tells equals apart).
  using TRankKey = std::tuple<std::size_t, std::int64_t, std::int64_t>;
  static TRankKey KeyOf(std::int64_t pid, const TClient& c) { return {c.Stops, c.SinceMs, pid}; }
  // Forgets stops and claims that have lapsed (loop clock).
  void Lapse();
  void DropClaim(std::unordered_map<std::int64_t, TClient>::iterator it);
  // Forgets the client once neither a claim nor a stop counts.
  void ForgetIfDone(std::unordered_map<std::int64_t, TClient>::iterator it);

  std::unordered_map<std::int64_t, TClient> Clients;
  // Clients with a stop counted for time, the oldest last stop first.
  std::list<std::int64_t> StopAge;
  // Clients with a claim, the oldest last refusal first.
  std::list<std::int64_t> ClaimAge;
  // The claims in rank order.
  std::set<TRankKey> ClaimRank;
};
