// A single triggered sweep as clients wait for it, over the socket of the headless
// program with the bus as trigger source: one session's SINGle call holds its reply until
// its sweep is done while the other session is served; the other session's ABORt, or the
// program shutting down, ends the wait early.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/ranges/ScanRange.h"
#include "engine/sweep/Scanner.h"
#include "tests/automation/socket/SocketProgram.h"

namespace {

class TriggerWaitsTest : public SocketProgramTest {
 protected:
  // The bus as trigger source and the scanner waiting for it. The demo instrument paces
  // its points by the delay before each, so a triggered sweep lasts a couple of seconds.
  void WaitForTheBus() {
    Channel().Range->SetDelay(0.01);
    A->Send("TRIGger.SEQuence.SOURce = \"BUS\"");
    ASSERT_TRUE(PumpUntilReplied(*A, 1));
    ASSERT_EQ(A->Reply(0), "ok");
    ASSERT_EQ(Loop->pumpUntil([this] { return Scanner->TriggerState == TTriggerState::Waiting; }, SocketPatience),
              TPumpResult::ConditionMet);
  }

  bool Sweeping() const { return Scanner->TriggerState == TTriggerState::Measuring; }

  // Runs `act` once, from a timer of the loop, as soon as the triggered sweep runs.
  void WhenSweeping(std::function<void()> act) {
    WhenTrue([this] { return Sweeping(); }, std::move(act));
  }
};

TEST_F(TriggerWaitsTest, SingleRepliesAfterItsSweepWhileTheOtherSessionIsServed) {
  WaitForTheBus();
  const int cycle = Scanner->CycleCount;
  int cycleAtReply = -1;
  A->OnReply = [&](const TReplyFrame&) {
    if (A->Replies.size() == 2) cycleAtReply = Scanner->CycleCount;
  };
  // The other session asks, then tries a trigger of its own, which the running sweep
  // refuses; both are answered while the first session still waits.
  std::vector<std::string> during;
  B->OnReply = [&](const TReplyFrame&) {
    const bool waiting = A->Replies.size() == 1 && Sweeping();
    during.push_back(B->Reply(B->Replies.size() - 1) + (waiting ? " while waiting" : " after"));
  };
  WhenSweeping([this] {
    B->Send("TRIGger.SEQuence.SOURce ?");
    B->Send("TRIGger.SEQuence.SINGle()");
  });
  A->Send("TRIGger.SEQuence.SINGle()");
  ASSERT_TRUE(PumpUntilReplied(*A, 2));
  EXPECT_EQ(A->Reply(1), "ok");
  EXPECT_EQ(cycleAtReply, cycle + 1);
  ASSERT_TRUE(PumpUntilReplied(*B, 2));
  EXPECT_EQ(during, (std::vector<std::string>{
                        "\"BUS\" while waiting",
                        "error 0x800402D3 \"Trigger system is not in the trigger wait state\" "
                        "[ISCPI_TRIGger_SEQuence] while waiting"}));
  // Only the first session's trigger swept.
  EXPECT_EQ(Scanner->CycleCount, cycle + 1);
  EXPECT_EQ(Scanner->TriggerState, TTriggerState::Waiting);
}

// The other session's ABORt starts the cycle anew, waiting for the bus again: the wait
// ends with the sweep given up, and says so.
TEST_F(TriggerWaitsTest, TheOtherSessionsAbortEndsTheWait) {
  WaitForTheBus();
  const int cycle = Scanner->CycleCount;
  bool aborted = false;
  bool repliedAfterAbort = false;
  A->OnReply = [&](const TReplyFrame&) {
    if (A->Replies.size() == 2) repliedAfterAbort = aborted;
  };
  WhenSweeping([&] {
    aborted = true;
    B->Send("ABORt()");
  });
  A->Send("TRIGger.SEQuence.SINGle()");
  ASSERT_TRUE(PumpUntilReplied(*A, 2));
  EXPECT_EQ(A->Reply(1),
            "error 0x800402C8 \"Execution error: the sweep was aborted before it was measured\" [ISCPI_TRIGger_SEQuence]");
  EXPECT_TRUE(repliedAfterAbort);
  ASSERT_TRUE(PumpUntilReplied(*B, 1));
  EXPECT_EQ(B->Reply(0), "ok");
  EXPECT_EQ(Scanner->CycleCount, cycle);
  EXPECT_EQ(Scanner->TriggerState, TTriggerState::Waiting);
}

// The program shuts down inside the wait: the main window frees its channel windows and
// the waiting call still replies, reading nothing it took before the wait. The sweep will
// never be done: an execution error, not success.
TEST_F(TriggerWaitsTest, AShutdownInsideTheWaitEndsTheCall) {
  WaitForTheBus();
  bool repliedAfterShutdown = false;
  A->OnReply = [&](const TReplyFrame&) {
    if (A->Replies.size() == 2) repliedAfterShutdown = Model->ShutdownDone();
  };
  WhenSweeping([this] {
    Model->Shutdown();
    Loop->requestShutdown();
  });
  A->Send("TRIGger.SEQuence.SINGle()");
  EXPECT_EQ(Loop->pumpUntil([] { return false; }, SocketPatience), TPumpResult::ShuttingDown);
  EXPECT_TRUE(Model->ShutdownDone());
  A->Drain();
  ASSERT_EQ(A->Replies.size(), 2u);
  EXPECT_EQ(A->Reply(1), "error 0x800402C8 \"Execution error\" [ISCPI_TRIGger_SEQuence]");
  EXPECT_TRUE(repliedAfterShutdown);
}

// From the moment the socket answers, before the instrument is ready, as a script tries
// it that switches to the bus and back: at first the scanner has nothing to sweep and does
// not wait (211, as ever); while the instrument settles it waits for the bus, but a trigger
// can start nothing and is refused at once, with the reason. Once ready, the same call
// waits for its sweep.
class TriggerBeforeReadyTest : public SocketProgramTest {
 protected:
  TriggerBeforeReadyTest() { WaitForReady = false; }

  void SendTry() {
    A->Send("TRIGger.SEQuence.SOURce = \"INT\"");
    A->Send("TRIGger.SEQuence.SOURce = \"BUS\"");
    A->Send("TRIGger.SEQuence.SINGle()");
  }
};

TEST_F(TriggerBeforeReadyTest, SingleIsRefusedUntilTheInstrumentIsReady) {
  ASSERT_FALSE(Scanner->Active);
  SendTry();
  ASSERT_TRUE(PumpUntilReplied(*A, 3));
  EXPECT_EQ(A->Reply(2), "error 0x800402D3 \"Trigger system is not in the trigger wait state\" [ISCPI_TRIGger_SEQuence]");

  bool settling = false;
  A->OnReply = [&](const TReplyFrame&) {
    if (A->Replies.size() == 6) settling = Scanner->InstrumentKnown() && !Scanner->Active;
  };
  WhenTrue([this] { return Scanner->InstrumentKnown() && !Scanner->Active; }, [this] { SendTry(); });
  ASSERT_TRUE(PumpUntilReplied(*A, 6));
  EXPECT_EQ(A->Reply(5),
            "error 0x800402F0 \"Hardware error: the instrument is not ready to sweep\" [ISCPI_TRIGger_SEQuence]");
  EXPECT_TRUE(settling);
  A->OnReply = nullptr;
  EXPECT_EQ(Scanner->CycleCount, 0);

  ASSERT_EQ(Loop->pumpUntil([this] { return Scanner->Active && Scanner->TriggerState == TTriggerState::Waiting; },
                            SocketPatience),
            TPumpResult::ConditionMet);
  A->Send("TRIGger.SEQuence.SINGle()");
  ASSERT_TRUE(PumpUntilReplied(*A, 7));
  EXPECT_EQ(A->Reply(6), "ok");
  EXPECT_EQ(Scanner->CycleCount, 1);
}

}  // namespace
