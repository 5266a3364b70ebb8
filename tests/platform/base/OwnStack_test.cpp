#include "platform/base/OwnStack.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/StackLocal.h"
#include "tests/support/FakeClock.h"
#include "tests/support/ManualEventLoop.h"

namespace own_stack {

// A scope of the kind that follows its stack: the innermost one's name.
thread_local const std::string* InnermostName = nullptr;
KVEZO_FOLLOWS_STACK(InnermostName);

class TNamedScope {
 public:
  explicit TNamedScope(std::string name) : Name(std::move(name)), Outer(InnermostName) { InnermostName = &Name; }
  ~TNamedScope() { InnermostName = Outer; }

 private:
  std::string Name;
  const std::string* Outer;
};

std::string ScopeName() { return InnermostName ? *InnermostName : "(none)"; }

std::vector<std::string> Faults;
void RecordFault(const std::string& what) { Faults.push_back(what); }

struct OwnStackTest : ::testing::Test {
  OwnStackTest() {
    Faults.clear();
    SetWaitFaultReport(RecordFault);
  }
  ~OwnStackTest() override { SetWaitFaultReport(nullptr); }

  // One turn of the loop, as any pump makes.
  void Turn() { Loop.pumpUntil([] { return false; }, 0); }

  FakeClock Clock;
  ManualEventLoop Loop{Clock};
};

// The work leaves its stack at its wait and the caller goes on; a later turn of the loop
// resumes it once its condition holds, and `finished` runs then. Each stack keeps its own
// stack-local values.
TEST_F(OwnStackTest, ParkedWorkIsResumedByTheTurnAfterItsConditionAndKeepsItsOwnScopes) {
  bool ready = false;
  std::vector<std::string> seen;
  bool finished = false;
  TNamedScope caller("caller");
  const auto work = RunOnOwnStack(
      Loop,
      [&] {
        seen.push_back("start " + ScopeName());
        TNamedScope own("work");
        EXPECT_TRUE(OnOwnStack());
        EXPECT_EQ(ParkUntil(Loop, [&] { return ready; }, NoTimeout), TPumpResult::ConditionMet);
        seen.push_back("resumed " + ScopeName());
      },
      [&] { finished = true; });
  EXPECT_TRUE(work->Parked());
  EXPECT_FALSE(OnOwnStack());
  EXPECT_EQ(ScopeName(), "caller");
  EXPECT_EQ(ParkedWorkCount(Loop), 1u);
  Turn();
  EXPECT_TRUE(work->Parked());
  {
    TNamedScope meanwhile("meanwhile");
    ready = true;
    Turn();
    EXPECT_EQ(ScopeName(), "meanwhile");
  }
  EXPECT_TRUE(finished);
  EXPECT_TRUE(work->Finished());
  EXPECT_EQ(ParkedWorkCount(Loop), 0u);
  EXPECT_EQ(seen, (std::vector<std::string>{"start (none)", "resumed work"}));
  EXPECT_TRUE(Faults.empty());
}

// Work that never waits finishes inside the call that started it.
TEST_F(OwnStackTest, WorkThatDoesNotWaitFinishesAtOnce) {
  bool finished = false;
  const auto work = RunOnOwnStack(Loop, [&] { EXPECT_EQ(ParkUntil(Loop, [] { return true; }, 0), TPumpResult::ConditionMet); },
                                  [&] { finished = true; });
  EXPECT_TRUE(finished);
  EXPECT_TRUE(work->Finished());
  EXPECT_FALSE(work->Parked());
}

// A frame that pumps on top of the parked work (an operator's dialog) does not hold it:
// the work is resumed and finishes inside that pump, which stays open until its own end.
// And the other way round: work started inside the dialog's pump waits for something only
// the frame beneath the dialog brings, and gets it once the dialog is closed.
TEST_F(OwnStackTest, NeitherTheFrameAboveNorTheFrameBeneathHoldsTheWait) {
  bool sweepDone = false;
  bool dialogOpen = false;
  bool answeredWhileDialogOpen = false;
  const auto first = RunOnOwnStack(
      Loop, [&] { ParkUntil(Loop, [&] { return sweepDone; }, NoTimeout); },
      [&] { answeredWhileDialogOpen = dialogOpen; });
  bool dialogClosed = false;
  bool belowDone = false;
  std::shared_ptr<TOwnStackWork> second;
  Loop.post([&] {
    // The dialog: its pump runs until the operator closes it.
    dialogOpen = true;
    Loop.post([&] { sweepDone = true; });
    second = RunOnOwnStack(Loop, [&] { ParkUntil(Loop, [&] { return belowDone; }, NoTimeout); });
    Loop.startTimer(50, false, [&] { dialogClosed = true; });
    EXPECT_EQ(Loop.pumpUntil([&] { return dialogClosed; }, 10'000), TPumpResult::ConditionMet);
    dialogOpen = false;
    EXPECT_FALSE(second->Finished());
    belowDone = true;
  });
  Loop.pumpUntil([&] { return first->Finished() && second && second->Finished(); }, 10'000);
  EXPECT_TRUE(first->Finished());
  EXPECT_TRUE(answeredWhileDialogOpen);
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->Finished());
}

// Each wait ends by its own reason: the deadline on the loop's clock (just before it the
// work still waits), the end asked of it, or the program's end for all that wait.
TEST_F(OwnStackTest, WaitsEndAtTheirDeadlineWhenEndedAndAtShutdown) {
  std::vector<TPumpResult> ends;
  const auto timed = RunOnOwnStack(Loop, [&] { ends.push_back(ParkUntil(Loop, [] { return false; }, 100)); });
  const auto ended = RunOnOwnStack(Loop, [&] { ends.push_back(ParkUntil(Loop, [] { return false; }, NoTimeout)); });
  std::vector<std::shared_ptr<TOwnStackWork>> atShutdown;
  for (int i = 0; i < 3; ++i)
    atShutdown.push_back(RunOnOwnStack(Loop, [&] { ends.push_back(ParkUntil(Loop, [] { return false; }, NoTimeout)); }));
  Clock.AdvanceMs(99);
  Turn();
  EXPECT_TRUE(timed->Parked());
  Loop.pumpUntil([&] { return timed->Finished(); }, 1'000);
  EXPECT_TRUE(timed->Finished());
  ended->EndWait();
  EXPECT_TRUE(ended->Finished());
  EXPECT_EQ(ParkedWorkCount(Loop), 3u);
  Loop.post([&] { Loop.requestShutdown(); });
  Loop.pumpUntil([] { return false; }, 1'000);
  EXPECT_EQ(ParkedWorkCount(Loop), 0u);
  EXPECT_EQ(ends, (std::vector<TPumpResult>{TPumpResult::TimedOut, TPumpResult::ShuttingDown, TPumpResult::ShuttingDown,
                                            TPumpResult::ShuttingDown, TPumpResult::ShuttingDown}));
  // Once shut down, a wait ends at once.
  RunOnOwnStack(Loop, [&] { ends.push_back(ParkUntil(Loop, [] { return false; }, NoTimeout)); });
  EXPECT_EQ(ends.back(), TPumpResult::ShuttingDown);
}

// Many waits at once, resumed in any order; one resumed work meets the condition of another
// in the same turn, and an exception thrown and caught on a stack after its wait stays there.
TEST_F(OwnStackTest, ManyWaitsAndExceptionsOnTheirOwnStacks) {
  constexpr int Count = 40;
  int released = 0;
  std::vector<int> order;
  std::vector<std::shared_ptr<TOwnStackWork>> works;
  for (int i = 0; i < Count; ++i) {
    works.push_back(RunOnOwnStack(Loop, [&, i] {
      ParkUntil(Loop, [&, i] { return released > i; }, NoTimeout);
      try {
        throw std::runtime_error("on its own stack");
      } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "on its own stack");
      }
      order.push_back(i);
      ++released;
    }));
  }
  EXPECT_EQ(ParkedWorkCount(Loop), static_cast<std::size_t>(Count));
  released = 0;
  Turn();
  EXPECT_TRUE(order.empty());
  released = 1;
  Turn();
  // The first resumed released the next, and so on, within the turn.
  EXPECT_EQ(ParkedWorkCount(Loop), 0u);
  ASSERT_EQ(order.size(), static_cast<std::size_t>(Count));
  for (int i = 0; i < Count; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
}

// The rule that a remote call's member never pumps: a pump inside a member is reported and,
// on a stack of its own, parks instead; a ParkUntil of a call run on the loop's own stack is
// reported and pumps. Off both, ParkUntil pumps and nothing is reported, and so does a wait
// that cannot park because an exception is being handled.
TEST_F(OwnStackTest, APumpInsideAMemberIsAFault) {
  bool ready = false;
  Loop.startTimer(10, false, [&] { ready = true; });
  EXPECT_EQ(ParkUntil(Loop, [&] { return ready; }, 1'000), TPumpResult::ConditionMet);
  EXPECT_TRUE(Faults.empty());

  {
    TRemoteMemberScope member;
    EXPECT_EQ(Loop.pumpUntil([] { return true; }, 0), TPumpResult::ConditionMet);
  }
  ASSERT_EQ(Faults.size(), 1u);
  EXPECT_NE(Faults[0].find("pumpUntil inside a remote call's member"), std::string::npos);

  bool resumed = false;
  const auto work = RunOnOwnStack(Loop, [&] {
    TRemoteMemberScope member;
    Loop.pumpUntil([&] { return resumed; }, NoTimeout);
  });
  EXPECT_TRUE(work->Parked());
  EXPECT_EQ(Faults.size(), 2u);
  resumed = true;
  Turn();
  EXPECT_TRUE(work->Finished());

  {
    TLoopStackCallScope call;
    TRemoteMemberScope member;
    EXPECT_EQ(ParkUntil(Loop, [] { return false; }, 0), TPumpResult::TimedOut);
  }
  ASSERT_EQ(Faults.size(), 3u);
  EXPECT_NE(Faults[2].find("waits on the loop's own stack"), std::string::npos);

  const auto inHandler = RunOnOwnStack(Loop, [&] {
    try {
      throw std::runtime_error("handled");
    } catch (const std::exception&) {
      EXPECT_EQ(ParkUntil(Loop, [] { return false; }, 0), TPumpResult::TimedOut);
    }
  });
  EXPECT_TRUE(inHandler->Finished());
  ASSERT_EQ(Faults.size(), 4u);
  EXPECT_NE(Faults[3].find("cannot park"), std::string::npos);
}

// What an exception being handled or unwinding is, as each stack sees it.
std::string Handled() {
  if (std::uncaught_exceptions() != 0) return "unwinding";
  try {
    if (const std::exception_ptr e = std::current_exception()) std::rethrow_exception(e);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(none)";
}

// The loop inside a handler (an operator's error box): work started there begins with no
// exception of its own, throws and catches its own, and parks; resumed from inside another
// handler of the loop, it sees none of the loop's either, and the loop's handlers keep
// theirs whatever the work did.
TEST_F(OwnStackTest, WorkStartedOrResumedInsideTheLoopsHandlerHasItsOwnExceptions) {
  bool ready = false;
  std::vector<std::string> seen;
  std::shared_ptr<TOwnStackWork> work;
  try {
    throw std::runtime_error("the loop's box");
  } catch (const std::exception&) {
    work = RunOnOwnStack(Loop, [&] {
      seen.push_back("start " + Handled());
      try {
        throw std::runtime_error("the work's own");
      } catch (const std::exception&) {
        seen.push_back("caught " + Handled());
      }
      EXPECT_EQ(ParkUntil(Loop, [&] { return ready; }, NoTimeout), TPumpResult::ConditionMet);
      seen.push_back("resumed " + Handled());
      try {
        throw std::logic_error("the work's second");
      } catch (const std::exception&) {
        seen.push_back("caught " + Handled());
      }
    });
    EXPECT_TRUE(work->Parked());
    EXPECT_EQ(Handled(), "the loop's box");
  }
  EXPECT_EQ(Handled(), "(none)");
  // Resumed from a destructor while the loop's exception unwinds.
  struct TTurnsWhenLeft {
    OwnStackTest& Test;
    bool& Ready;
    std::string& SeenThere;
    ~TTurnsWhenLeft() {
      Ready = true;
      Test.Turn();
      SeenThere = Handled();
    }
  };
  std::string inDestructor;
  try {
    TTurnsWhenLeft leaving{*this, ready, inDestructor};
    throw std::runtime_error("unwound");
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "unwound");
  }
  EXPECT_EQ(inDestructor, "unwinding");
  EXPECT_TRUE(work->Finished());
  EXPECT_EQ(seen, (std::vector<std::string>{"start (none)", "caught the work's own", "resumed (none)",
                                            "caught the work's second"}));
  EXPECT_EQ(Handled(), "(none)");
  EXPECT_TRUE(Faults.empty());
}

// The other way round: the work inside its own handler cannot park, and waits where it is;
// while it is parked elsewhere, the loop throws and catches, and resuming it inside that
// handler leaves the loop's exception as it was when the work throws and catches its own
// there.
TEST_F(OwnStackTest, WorkInsideItsOwnHandlerWaitsWhereItIsAndLeavesTheLoopsAlone) {
  std::string inHandler;
  const auto handling = RunOnOwnStack(Loop, [&] {
    try {
      throw std::runtime_error("the work's");
    } catch (const std::exception&) {
      EXPECT_EQ(ParkUntil(Loop, [] { return false; }, 0), TPumpResult::TimedOut);
      inHandler = Handled();
    }
  });
  EXPECT_TRUE(handling->Finished());
  EXPECT_EQ(inHandler, "the work's");
  ASSERT_EQ(Faults.size(), 1u);
  EXPECT_NE(Faults[0].find("cannot park"), std::string::npos);
  Faults.clear();

  bool ready = false;
  std::string afterResume;
  const auto parked = RunOnOwnStack(Loop, [&] {
    ParkUntil(Loop, [&] { return ready; }, NoTimeout);
    try {
      throw std::runtime_error("the work's after its wait");
    } catch (const std::exception&) {
      afterResume = Handled();
    }
  });
  try {
    throw std::runtime_error("the loop's");
  } catch (const std::exception&) {
    ready = true;
    Turn();
    EXPECT_EQ(Handled(), "the loop's");
    EXPECT_EQ(std::uncaught_exceptions(), 0);
  }
  EXPECT_TRUE(parked->Finished());
  EXPECT_EQ(afterResume, "the work's after its wait");
  EXPECT_EQ(Handled(), "(none)");
  EXPECT_TRUE(Faults.empty());
}

// A stack is kept for the next work once its work has finished: the next one runs where it
// ran. The thread's floating-point rounding carries over every switch, both ways: work
// runs under the rounding of the frame that resumed it, and what it sets stays set.
TEST_F(OwnStackTest, FinishedStacksAreKeptAndTheRoundingCarriesOverEverySwitch) {
  const auto stackOf = [this] {
    std::uintptr_t at = 0;
    RunOnOwnStack(Loop, [&at] {
      int local = 0;
      at = reinterpret_cast<std::uintptr_t>(&local);
    });
    return at;
  };
  const std::uintptr_t first = stackOf();
  EXPECT_EQ(stackOf(), first);

  const int before = std::fegetround();
  std::vector<int> seen;
  bool ready = false;
  ASSERT_EQ(std::fesetround(FE_UPWARD), 0);
  const auto work = RunOnOwnStack(Loop, [&] {
    seen.push_back(std::fegetround());
    ParkUntil(Loop, [&] { return ready; }, NoTimeout);
    seen.push_back(std::fegetround());
    std::fesetround(FE_TOWARDZERO);
  });
  EXPECT_EQ(std::fegetround(), FE_UPWARD);
  ASSERT_EQ(std::fesetround(FE_DOWNWARD), 0);
  ready = true;
  Turn();
  EXPECT_TRUE(work->Finished());
  EXPECT_EQ(std::fegetround(), FE_TOWARDZERO);
  std::fesetround(before);
  EXPECT_EQ(seen, (std::vector<int>{FE_UPWARD, FE_DOWNWARD}));
}

}  // namespace own_stack
