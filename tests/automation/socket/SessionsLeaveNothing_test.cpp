// Sessions one after another against the headless program on the Qt event loop the
// program runs: each opens, asks the name, reads its reply and closes while two other
// sessions stay open. Whatever a session made on the loop (its descriptors' notifiers,
// the events posted for them) must go with it, or every later session pays for it.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QSocketNotifier>

#include <cstddef>

#include "tests/automation/socket/SocketProgram.h"

namespace {

// Counts the deferred deletes of socket notifiers that Qt delivers while it lives.
class TDeferredNotifierDeletes : public QObject {
 public:
  TDeferredNotifierDeletes() { QCoreApplication::instance()->installEventFilter(this); }
  ~TDeferredNotifierDeletes() override { QCoreApplication::instance()->removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::DeferredDelete && qobject_cast<QSocketNotifier*>(watched)) ++Count;
    return false;
  }
  std::size_t Count = 0;
};

class SessionsLeaveNothingTest : public SocketProgramTest {
 protected:
  // Every session but A and B closed, and the loop at rest.
  bool Settled() {
    return Loop->pumpUntil([this] { return Host->Server().SessionCount() == 2 && Host->Server().HeldOutput() == 0; },
                           SocketPatience) == TPumpResult::ConditionMet;
  }
};

TEST_F(SessionsLeaveNothingTest, TenThousandSessionsLeaveNoNotifierAndNoPostedEvent) {
  constexpr int Sessions = 10'000;
  ASSERT_TRUE(Settled());
  const std::size_t notifiersBefore = QtEventLoopNotifiers(*Loop);
  ASSERT_GT(notifiersBefore, 0u) << "the program's loop is Qt's";
  int answered = 0;
  for (int i = 0; i < Sessions; ++i) {
    TLoopClient client(*Loop, Host->Server().socketPath(), "one of many");
    client.Send("NAME ?");
    if (!PumpUntilReplied(client, 1)) break;
    if (client.Replies.front().Status == 0) ++answered;
  }
  EXPECT_EQ(answered, Sessions);
  ASSERT_TRUE(Settled());
  EXPECT_EQ(QtEventLoopNotifiers(*Loop), notifiersBefore);
  // Deferred deletes still waiting are delivered when asked for by name: there are none.
  TDeferredNotifierDeletes deletes;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(deletes.Count, 0u);
  // The two sessions that stayed are served as before.
  A->Send("NAME ?");
  B->Send("NAME ?");
  EXPECT_TRUE(PumpUntilReplied(*A, 1) && PumpUntilReplied(*B, 1));
  EXPECT_EQ(A->Reply(0), B->Reply(0));
}

}  // namespace
