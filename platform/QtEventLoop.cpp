#include "platform/QtEventLoop.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "platform/base/EventLoopBase.h"

namespace {

const QEvent::Type WakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// A wake-up at a moment given to the nanosecond. Qt's timers count whole milliseconds and
// its dispatcher rounds its poll timeout up once more, so a timer of theirs fires up to two
// milliseconds late; the kernel's timer wakes the poll at the moment itself.
class TWakeTimer {
 public:
  TWakeTimer() : Fd(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {
    if (Fd < 0) throw std::system_error(errno, std::generic_category(), "timerfd_create");
    Notifier = std::make_unique<QSocketNotifier>(Fd, QSocketNotifier::Read);
  }
  ~TWakeTimer() {
    Notifier.reset();
    ::close(Fd);
  }
  TWakeTimer(const TWakeTimer&) = delete;
  TWakeTimer& operator=(const TWakeTimer&) = delete;

  QSocketNotifier& Notifications() { return *Notifier; }
  // Fires once, `delayNs` from now (at least a nanosecond: zero would disarm it).
  void Arm(std::int64_t delayNs) {
    const std::int64_t ns = std::max<std::int64_t>(delayNs, 1);
    itimerspec value{};
    value.it_value.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
    value.it_value.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    timerfd_settime(Fd, 0, &value, nullptr);
  }
  void Disarm() {
    const itimerspec none{};
    timerfd_settime(Fd, 0, &none, nullptr);
  }
  // Takes the expiry, so the descriptor no longer reads as ready.
  void Acknowledge() {
    std::uint64_t expirations = 0;
    [[maybe_unused]] const ssize_t got = ::read(Fd, &expirations, sizeof expirations);
  }

 private:
  int Fd;
  std::unique_ptr<QSocketNotifier> Notifier;
};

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
    // The expiry only posts a wake-up: a timer callback that pumps must not sit inside
    // this notifier's own activation, which Qt would not deliver again until it returns.
    QObject::connect(&TimerWake.Notifications(), &QSocketNotifier::activated, &Receiver, [this, receiver] {
      TimerWake.Acknowledge();
      QCoreApplication::postEvent(receiver, new QEvent(WakeEvent));
    });
    // A pump's deadline only has to end the wait it was armed for.
    QObject::connect(&DeadlineWake.Notifications(), &QSocketNotifier::activated, &Receiver,
                     [this] { DeadlineWake.Acknowledge(); });
  }

  ~TQtEventLoop() override {
    CloseQueue();
    TimerWake.Disarm();
  }

 protected:
  void ProcessOtherEvents() override { QCoreApplication::processEvents(QEventLoop::AllEvents); }

  bool WaitUntil(std::int64_t deadlineNs) override {
    if (HasPosts()) return true;
    // One deadline at a time is enough: a pump nested in an event of this wait ends it by
    // returning, and the outer pump arms its own deadline again before it waits.
    if (deadlineNs != Never) DeadlineWake.Arm(deadlineNs - Clock.NowNs());
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (deadlineNs != Never) DeadlineWake.Disarm();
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
      TimerWake.Disarm();
    } else {
      TimerWake.Arm(next - Clock.NowNs());
    }
  }

 private:
  TWakeReceiver Receiver;
  TWakeTimer TimerWake;
  TWakeTimer DeadlineWake;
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
