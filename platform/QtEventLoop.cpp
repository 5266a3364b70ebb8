#include "platform/QtEventLoop.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>

#include "platform/base/EventLoopBase.h"

namespace {

const QEvent::Type WakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Milliseconds to wait for `deadlineNs`, rounded up so a wait never ends early.
int WaitMs(std::int64_t deadlineNs, std::int64_t nowNs) {
  const std::int64_t ms = (std::max<std::int64_t>(deadlineNs - nowNs, 0) + 999'999) / 1'000'000;
  return static_cast<int>(std::min<std::int64_t>(ms, 24LL * 3600 * 1000));
}

class TQtEventLoop;

// Receives the wake-ups of posts and timers on the GUI thread.
class TWakeReceiver : public QObject {
 public:
  explicit TWakeReceiver(TQtEventLoop& loop) : Loop(loop) {}
  bool event(QEvent* e) override;

 private:
  TQtEventLoop& Loop;
};

class TQtEventLoop : public TEventLoopBase {
 public:
  explicit TQtEventLoop(IClock& clock) : TEventLoopBase(clock), Receiver(*this) {
    QObject* receiver = &Receiver;
    SetWake([receiver] { QCoreApplication::postEvent(receiver, new QEvent(WakeEvent)); });
    TimerWake.setSingleShot(true);
    TimerWake.setTimerType(Qt::PreciseTimer);
    // The timeout only posts a wake-up: a timer callback that pumps must not sit inside
    // this QTimer's own activation, which Qt would not fire again until it returns.
    QObject::connect(&TimerWake, &QTimer::timeout, &Receiver, [receiver] {
      QCoreApplication::postEvent(receiver, new QEvent(WakeEvent));
    });
  }

  ~TQtEventLoop() override {
    CloseQueue();
    TimerWake.stop();
  }

 protected:
  void ProcessOtherEvents() override { QCoreApplication::processEvents(QEventLoop::AllEvents); }

  bool WaitUntil(std::int64_t deadlineNs) override {
    if (HasPosts()) return true;
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    if (deadlineNs != Never) deadline.start(WaitMs(deadlineNs, Clock.NowNs()));
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return true;
  }

  // A ready descriptor only posts a wake-up; the pump polls the watches itself, so a
  // callback runs from DispatchPending as posts and timers do.
  void WatchesChanged() override {
    for (auto it = Notifiers.begin(); it != Notifiers.end();) {
      if (Watches().count(it->first) == 0) {
        it->second->setEnabled(false);
        it->second.release()->deleteLater();
        it = Notifiers.erase(it);
      } else {
        ++it;
      }
    }
    QObject* receiver = &Receiver;
    for (const auto& [id, watch] : Watches()) {
      if (Notifiers.count(id) != 0) continue;
      auto notifier = std::make_unique<QSocketNotifier>(
          watch.Fd, watch.Mode == TWatchMode::Read ? QSocketNotifier::Read : QSocketNotifier::Write);
      QObject::connect(notifier.get(), &QSocketNotifier::activated, &Receiver, [receiver] {
        QCoreApplication::postEvent(receiver, new QEvent(WakeEvent));
      });
      Notifiers.emplace(id, std::move(notifier));
    }
  }

  void TimersChanged() override {
    const std::int64_t next = NextTimerDueNs();
    if (next == Never) {
      TimerWake.stop();
    } else {
      TimerWake.start(WaitMs(next, Clock.NowNs()));
    }
  }

 private:
  TWakeReceiver Receiver;
  QTimer TimerWake;
  std::map<TWatchId, std::unique_ptr<QSocketNotifier>> Notifiers;
};

bool TWakeReceiver::event(QEvent* e) {
  if (e->type() != WakeEvent) return QObject::event(e);
  Loop.DispatchPending();
  return true;
}

}  // namespace

std::unique_ptr<IEventLoop> MakeQtEventLoop(IClock& clock) {
  if (!QCoreApplication::instance()) throw std::logic_error("the event loop needs a Qt application");
  return std::make_unique<TQtEventLoop>(clock);
}
