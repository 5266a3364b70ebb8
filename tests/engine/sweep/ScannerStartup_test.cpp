// The session coming up on the fake clock: the start-up wait, and what ends it early.

#include <gtest/gtest.h>

#include "tests/engine/sweep/ScannerFixture.h"

namespace {

// Checks how the scanner brings a session up while an event loop runs on the fake clock. SetUp
// makes one range and routes the ready, connect and disconnect events into the same log as the
// session's batches, so their order can be compared. OpenSession pumps the loop through the
// start-up wait and returns when the wait has ended. A test that acts during the wait therefore
// schedules its action with During before it opens the session.
class ScannerStartupTest : public ScannerTest {
 protected:
  void SetUp() override {
    ScannerTest::SetUp();
    UseEventLoop();
    A = AddRange("A");
    Scanner->OnReady = [this](TObject*) {
      ++Readies;
      ReadyAtMs = Clock.NowMs();
      Log.push_back("ready");
    };
    Scanner->OnConnect = [this](TObject*) { Log.push_back("connect"); };
    Scanner->OnDisconnect = [this](TObject*) { Log.push_back("disconnect"); };
  }

  // Runs `action` this long after the session came up, during the start-up wait.
  void During(std::int64_t ms, std::function<void()> action) {
    Loop->startTimer(ms, false, std::move(action));
  }

  TFakeRange* A = nullptr;
  int Readies = 0;
  std::int64_t ReadyAtMs = 0;
};

TEST_F(ScannerStartupTest, ReadyFiresOnceFiveSecondsAfterTheSessionCameUp) {
  const std::int64_t start = Clock.NowMs();
  Scanner->OpenSession();
  // The event has already fired when OpenSession returns, because the wait runs inside that call.
  EXPECT_EQ(Readies, 1);
  EXPECT_EQ(ReadyAtMs - start, TScanner::StartupWaitMs);
  EXPECT_EQ(TakeLog(), (TLog{"probe", "resync", "connect", "power codes A", "system terms A", "batch init",
                             "batch ref", "batch rf", "ready", "batch setup P1:0 P1:1 P1:2 end"}));
  EXPECT_TRUE(Scanner->Active);
  EXPECT_TRUE(Session->OnReplies);
  // Another minute of fake time shows that no timer is left to fire the event again.
  Loop->pumpUntil([] { return false; }, 60000);
  EXPECT_EQ(Readies, 1);
}

TEST_F(ScannerStartupTest, RangeChangedDuringTheWaitIsSweptAsChanged) {
  During(1000, [this] {
    A->Points = DistinctPoints(1);
    A->Changed();
  });
  Scanner->OpenSession();
  // The change sends no batch of its own: the one set-up batch goes out after the wait and already
  // has the single point.
  EXPECT_EQ(TakeBatches(), (TLog{"init", "ref", "rf", "setup P1:0 end"}));
}

TEST_F(ScannerStartupTest, EndsCleanlyWhenTheWaitIsCutShort) {
  struct {
    const char* Name;
    std::function<void()> Action;
    TLog Tail;
  } cases[] = {
      {"session closed", [this] { Scanner->CloseSession(); }, {"stop", "disconnect"}},
      {"session stopped by an I/O error", [this] { Session->Stop(); }, {"stop", "disconnect"}},
      {"program shutting down", [this] { Loop->requestShutdown(); }, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case rebuilds the whole bench by calling SetUp again, and the log of the old module's
    // teardown is thrown away first.
    Module.reset();
    Loop = nullptr;
    TakeLog();
    SetUp();
    auto destroyed = std::make_shared<bool>(false);
    During(2000, [this, &c, destroyed] {
      Session->Destroyed = destroyed;
      c.Action();
    });
    Scanner->OpenSession();
    EXPECT_EQ(Readies, 0);
    EXPECT_FALSE(Scanner->Active);
    TLog log = TakeLog();
    ASSERT_GE(log.size(), 5u);
    // The five entries skipped are those before the wait: probe, resync, connect, power codes and
    // system terms.
    EXPECT_EQ(TLog(log.begin() + 5, log.end()), c.Tail);
    // A closed session is deleted once its callback has returned.
    Loop->pumpUntil([] { return false; }, 0);
    EXPECT_EQ(*destroyed, Scanner->GetSession() == nullptr);
  }
}

TEST_F(ScannerStartupTest, SessionThatStopsLaterIsReopenedOnItsNextArrival) {
  Scanner->OpenSession();
  Session->Stop();
  EXPECT_FALSE(Scanner->Active);
  EXPECT_EQ(Scanner->TriggerState, TTriggerState::Hold);
  TakeLog();
  Session->Probe();  // the device came back
  EXPECT_EQ(Readies, 2);
  EXPECT_TRUE(Scanner->Active);
  EXPECT_EQ(TakeBatches(), (TLog{"init", "ref", "rf", "setup P1:0 P1:1 P1:2 end"}));
  Scanner->CloseSession();
  EXPECT_EQ(TakeLog(), (TLog{"stop", "disconnect"}));
  EXPECT_EQ(Scanner->GetSession(), nullptr);
}

TEST_F(ScannerStartupTest, ModelDetectionIsForwarded) {
  int detected = 0;
  Scanner->OnModelDetected = [&](TObject* sender) {
    EXPECT_EQ(sender, Scanner);
    ++detected;
  };
  // Cleared so that the later check proves the replaced factory ran.
  Session = nullptr;
  Scanner->SessionFactory = [this] {
    auto session = std::make_unique<TRecordingSession>(&Log);
    session->ComesUp = false;
    Session = session.get();
    return session;
  };
  Scanner->OpenSession();
  ASSERT_NE(Session, nullptr);
  Session->OnModelDetected();
  EXPECT_EQ(detected, 1);
  EXPECT_FALSE(Scanner->Active);
}

}  // namespace
