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
#include <vector>

#include "platform/base/ChildEnvironment.h"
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
    Set(value);
  }
  void Disarm() { Set(itimerspec{}); }
  // Takes the expiry, so the descriptor no longer reads as ready. Nothing to take (the
  // timer re-armed after it fired) is no fault; anything else is.
  void Acknowledge() {
    std::uint64_t expirations = 0;
    if (::read(Fd, &expirations, sizeof expirations) < 0 && errno != EAGAIN && errno != EINTR)
      throw std::system_error(errno, std::generic_category(), "timerfd read");
  }

 private:
  // A wake-up that cannot be set would leave a wait without its end: that is no state to
  // go on in. Only a descriptor that is not ours or values out of range make it fail.
  void Set(const itimerspec& value) {
    if (timerfd_settime(Fd, 0, &value, nullptr) != 0)
      throw std::system_error(errno, std::generic_category(), "timerfd_settime");
  }

 public:

 private:
  int Fd;
  std::unique_ptr<QSocketNotifier> Notifier;
};

class TQtEventLoop;

// A descriptor watch's notifier, counted while it lives.
class TWatchNotifier : public QSocketNotifier {
 public:
  TWatchNotifier(int fd, QSocketNotifier::Type type, std::size_t& live) : QSocketNotifier(fd, type), Live(live) {
    ++Live;
  }
  ~TWatchNotifier() override { --Live; }
  TWatchNotifier(const TWatchNotifier&) = delete;
  TWatchNotifier& operator=(const TWatchNotifier&) = delete;

 private:
  std::size_t& Live;
};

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
    // A wait nested in an event of this one arms its own deadline on the same descriptor;
    // when it returns, the deadline of the wait it was nested in is armed again, else this
    // wait would sleep on with no deadline at all.
    Deadlines.push_back(deadlineNs);
    ArmInnermostDeadline();
    struct TPop {
      TQtEventLoop& Loop;
      ~TPop() {
        Loop.Deadlines.pop_back();
        Loop.ArmInnermostDeadline();
      }
    } pop{*this};
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return true;
  }

  // A ready descriptor only posts a wake-up; the pump polls the watches itself, so a
  // callback runs from DispatchPending as posts and timers do.
  void WatchesChanged() override {
    // Freed at once, never through deleteLater: the main loop drives Qt through
    // processEvents, where a deferred delete posted outside any Qt event is never
    // delivered, so every session's notifiers would stay, and every later turn would walk
    // their posted events. Deleting here is safe: a notifier's activation only posts a
    // wake-up, so none is ever removed from inside its own signal.
    for (auto it = Notifiers.begin(); it != Notifiers.end();) {
      if (Watches().count(it->first) == 0) {
        it = Notifiers.erase(it);
      } else {
        ++it;
      }
    }
    QObject* receiver = &Receiver;
    for (const auto& [id, watch] : Watches()) {
      if (Notifiers.count(id) != 0) continue;
      auto notifier = std::make_unique<TWatchNotifier>(
          watch.Fd, watch.Mode == TWatchMode::Read ? QSocketNotifier::Read : QSocketNotifier::Write, LiveNotifiers);
      QObject::connect(notifier.get(), &QSocketNotifier::activated, &Receiver, [receiver] {
        QCoreApplication::postEvent(receiver, new QEvent(WakeEvent));
      });
      Notifiers.emplace(id, std::move(notifier));
    }
  }

  void ArmInnermostDeadline() {
    if (Deadlines.empty() || Deadlines.back() == Never) {
      DeadlineWake.Disarm();
    } else {
      DeadlineWake.Arm(Deadlines.back() - Clock.NowNs());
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

 public:
  std::size_t LiveNotifierCount() const { return LiveNotifiers; }

 private:
  TWakeReceiver Receiver;
  TWakeTimer TimerWake;
  TWakeTimer DeadlineWake;
  // The deadlines of the waits now running, the innermost last.
  std::vector<std::int64_t> Deadlines;
  std::size_t LiveNotifiers = 0;
  std::map<TWatchId, std::unique_ptr<TWatchNotifier>> Notifiers;
};

bool TWakeReceiver::event(QEvent* e) {
  if (e->type() != WakeEvent) return QObject::event(e);
  Loop.DispatchPending();
  return true;
}

}  // namespace

void ChooseQtEventDispatcher() {
  // GLib's dispatcher writes its wake-up descriptor for every posted event, thousands of
  // system calls while the soft keys' widgets are made, where Qt's writes once until the
  // loop runs. Nothing here needs GLib's loop (the file dialogs are Qt's own).
  // Ours alone: a Qt program we start (the on-screen keyboard, a set-up tool) keeps its
  // own choice.
  if (qEnvironmentVariableIsSet("QT_NO_GLIB")) return;
  qputenv("QT_NO_GLIB", "1");
  KeepFromChildren("QT_NO_GLIB");
}

std::size_t QtEventLoopNotifiers(const IEventLoop& loop) {
  const auto* qt = dynamic_cast<const TQtEventLoop*>(&loop);
  return qt ? qt->LiveNotifierCount() : 0;
}

std::unique_ptr<IEventLoop> MakeQtEventLoop(IClock& clock) {
  if (!QCoreApplication::instance()) throw std::logic_error("the event loop needs a Qt application");
  return std::make_unique<TQtEventLoop>(clock);
}
