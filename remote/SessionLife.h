#pragma once
// The life of one session of the automation server as one state, which the server
// (remote/AutomationServer.cpp) and its rules for input and places (remote/UploadRules.h)
// ask, and the changes that move it. Qt-free.
//
// A session serves one call at a time, in the order its client sent them. A call is read
// (its frame may wait for room on the way: remote/UploadRules.h), queued, taken, run, and
// answered; a call whose member waits runs on a stack of its own and parks there
// (platform/base/OwnStack.h) until its condition is met, holding nobody else's frame and
// nobody holding its own. Its client's next call runs only once its answer is queued.
//
//   phase      the session                                        quiet  in service  open
//   ---------  -------------------------------------------------  -----  ----------  ----
//   Greeting   accepted, its greeting not taken yet               yes    no          yes
//   Idle       greeted; nothing queued, in service or unsent      yes    no          yes
//   Queued     calls read and waiting for their turn: posted, or  no     no          yes
//              held while its replies lie unread or the program
//              starts
//   Running    a call taken and running on the loop's stack       no     yes         yes
//   Parked     a call waiting off the stack for its condition     no     yes         yes
//   Answering  replies or notifications its peer has not read     no     no          yes
//   Closing    closed by the server: only its last frames go out  no     no          no
//              (the reply of a call it had started, then the
//              reason)
//   Gone       its peer left while a call was in service: it      no     yes         no
//              ends once that call's answer is made (and dropped)
//
// Where several hold, the first of Gone, Closing, Parked, Running, Queued, Answering is the
// phase: a session whose call is parked while an earlier reply waits and later calls are
// queued is Parked. Quiet: nothing of it is in the server's hands, so a new client does
// not take its place (only a frame it left unfinished counts against it). In service: a
// call taken and not yet answered; a parked one counts as one that runs, for the places
// and the uploads as for closing (its reply goes out before any reason). Open: read and
// served.

#include <cstdint>

enum class TSessionPhase : std::uint8_t { Greeting, Idle, Queued, Running, Parked, Answering, Closing, Gone };

struct TSessionPhaseRow {
  TSessionPhase Phase;
  const char* Name;
  bool Quiet;
  bool InService;
  bool Open;
};

// The table above, one row a phase.
const TSessionPhaseRow& PhaseRow(TSessionPhase phase);

class TSessionLife {
 public:
  // The phase, from the session's own facts and what the server holds for it: calls read
  // and not taken, and frames or notifications not yet sent.
  TSessionPhase Phase(bool callsQueued, bool outputWaits) const;

  bool Greeted() const { return IsGreeted; }
  // A call taken and not yet answered (running, parked, or about to start).
  bool InService() const { return Step != TCallStep::None; }
  // The call in service has started: its reply goes out before any closing reason.
  bool Started() const { return Step == TCallStep::Running || Step == TCallStep::Parked; }
  bool Parked() const { return Step == TCallStep::Parked; }
  // The id of the call in service (0 for a contract request).
  std::uint32_t CallId() const { return Id; }
  // Its next call is posted to run.
  bool Scheduled() const { return IsScheduled; }
  bool Closing() const { return IsClosing; }
  bool Gone() const { return IsGone; }
  // Its peer shut its sending side: what it sent is answered, then it closes.
  bool InputEnded() const { return IsInputEnded; }
  // Its next queued call may be taken now.
  bool MayTake() const { return IsGreeted && Step == TCallStep::None && !IsScheduled && !IsGone && !IsClosing; }

  void Greet() { IsGreeted = true; }
  void Schedule() { IsScheduled = true; }
  void Unschedule() { IsScheduled = false; }
  // The next queued call (id 0: a contract request) is taken to run.
  void Take(std::uint32_t id);
  // The call taken starts running on the loop's stack.
  void Start();
  // The call running left the loop's stack to wait for its condition.
  void Park();
  // The call in service was answered (or, gone or closing, given up before it started).
  void Answered();
  // Closed by the server. With a call started, its reason waits for that call's reply.
  void Close();
  // A closing reason waits for the reply of the call in service.
  bool ReasonWaiting() const { return ReasonWaits; }
  // Whether a closing reason waited for the call's reply; once asked, it waits no more.
  bool TakeWaitingReason();
  // Its peer is gone while a call is in service.
  void Leave() { IsGone = true; }
  void EndInput() { IsInputEnded = true; }

 private:
  enum class TCallStep : std::uint8_t { None, Taken, Running, Parked };
  TCallStep Step = TCallStep::None;
  std::uint32_t Id = 0;
  bool IsGreeted = false;
  bool IsScheduled = false;
  bool IsClosing = false;
  bool IsGone = false;
  bool IsInputEnded = false;
  bool ReasonWaits = false;
};
