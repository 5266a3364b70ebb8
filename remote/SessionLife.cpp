/*
 * Works out a session's phase on demand from its flags and the step of its call, and looks up what
 * the phase implies in a constant table. A call moves through Take, Start, perhaps Park, then
 * Answered, which frees the session for the next one. Close and Leave set flags that outrank the
 * call's step.
 */
#include "remote/SessionLife.h"

namespace {

//                                    phase                     name         quiet  service open
constexpr TSessionPhaseRow Rows[] = {{TSessionPhase::Greeting, "greeting", true, false, true},
                                     {TSessionPhase::Idle, "idle", true, false, true},
                                     {TSessionPhase::Queued, "queued", false, false, true},
                                     {TSessionPhase::Running, "running", false, true, true},
                                     {TSessionPhase::Parked, "parked", false, true, true},
                                     {TSessionPhase::Answering, "answering", false, false, true},
                                     {TSessionPhase::Closing, "closing", false, false, false},
                                     {TSessionPhase::Gone, "gone", false, true, false}};

// PhaseRow indexes by the phase's value, so a row out of order would give another phase's flags.
constexpr bool RowsInOrder() {
  for (std::size_t i = 0; i < sizeof Rows / sizeof Rows[0]; ++i)
    if (static_cast<std::size_t>(Rows[i].Phase) != i) return false;
  return true;
}
static_assert(RowsInOrder(), "one row a phase, in the order of the phases");

}  // namespace

const TSessionPhaseRow& PhaseRow(TSessionPhase phase) { return Rows[static_cast<std::size_t>(phase)]; }

TSessionPhase TSessionLife::Phase(bool callsQueued, bool outputWaits) const {
  if (IsGone) return TSessionPhase::Gone;
  if (IsClosing) return TSessionPhase::Closing;
  if (Step == TCallStep::Parked) return TSessionPhase::Parked;
  // A call taken but not started counts here too, though Started() is still false.
  if (Step != TCallStep::None) return TSessionPhase::Running;
  if (callsQueued || IsScheduled) return TSessionPhase::Queued;
  if (outputWaits) return TSessionPhase::Answering;
  return IsGreeted ? TSessionPhase::Idle : TSessionPhase::Greeting;
}

void TSessionLife::Take(std::uint32_t id) {
  Step = TCallStep::Taken;
  Id = id;
}

void TSessionLife::Start() { Step = TCallStep::Running; }

void TSessionLife::Park() {
  // A call already answered stays so; parking it would leave MayTake() false.
  if (Step == TCallStep::Running) Step = TCallStep::Parked;
}

void TSessionLife::Answered() {
  Step = TCallStep::None;
  Id = 0;
}

void TSessionLife::Close() {
  IsClosing = true;
  // Settled at closing: a call only taken gives false, one running or parked true.
  ReasonWaits = Started();
}

bool TSessionLife::TakeWaitingReason() {
  const bool waits = ReasonWaits;
  ReasonWaits = false;
  return waits;
}
