/*
 * Turns termination signals into ordinary callbacks on the Qt event loop. The handler only writes
 * the signal's number into a pipe; a socket notifier on the reading end then calls Drain, which
 * runs the callback outside signal context. The handler finds the pipe through one global
 * descriptor, so only one watch can exist at a time.
 */
#include "platform/TermSignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

constexpr int Watched[] = {SIGTERM, SIGINT, SIGHUP};

// The writing end the handler uses; -1 while no watch exists.
std::atomic<int> WriteEnd{-1};

extern "C" void OnTermSignal(int signal) {
  // The interrupted code may be about to read errno, which write() can change.
  const int saved = errno;
  const int fd = WriteEnd.load();
  if (fd >= 0) {
    const unsigned char number = static_cast<unsigned char>(signal);
    // A full pipe already holds enough to wake the loop; the signal is not lost as an end.
    [[maybe_unused]] const ssize_t written = ::write(fd, &number, 1);
  }
  errno = saved;
}

}  // namespace

struct TTermSignalWatch::TState {
  int Pipe[2] = {-1, -1};
  struct sigaction Previous[std::size(Watched)] = {};
  std::function<void(int)> OnSignal;
  std::unique_ptr<QSocketNotifier> Notifier;
};

TTermSignalWatch::TTermSignalWatch(std::function<void(int signal)> onSignal) : State(std::make_unique<TState>()) {
  if (WriteEnd.load() >= 0) throw std::logic_error("a signal watch exists already");
  // Non-blocking, so a full pipe cannot stall the handler and an empty one ends Drain's loop.
  if (::pipe2(State->Pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::system_error(errno, std::generic_category(), "cannot make the signal pipe");
  }
  State->OnSignal = std::move(onSignal);
  // Set before the handlers go in, so the first signal already finds the pipe.
  WriteEnd.store(State->Pipe[1]);
  State->Notifier = std::make_unique<QSocketNotifier>(State->Pipe[0], QSocketNotifier::Read);
  QObject::connect(State->Notifier.get(), &QSocketNotifier::activated, [this] { Drain(); });
  for (std::size_t i = 0; i < std::size(Watched); ++i) {
    struct sigaction action = {};
    action.sa_handler = OnTermSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(Watched[i], &action, &State->Previous[i]);
  }
}

TTermSignalWatch::~TTermSignalWatch() {
  // Handlers go back before the pipe closes, and the notifier goes before its descriptor.
  for (std::size_t i = 0; i < std::size(Watched); ++i) sigaction(Watched[i], &State->Previous[i], nullptr);
  WriteEnd.store(-1);
  State->Notifier.reset();
  ::close(State->Pipe[0]);
  ::close(State->Pipe[1]);
}

void TTermSignalWatch::Drain() {
  std::vector<int> received;
  unsigned char numbers[16];
  for (;;) {
    const ssize_t n = ::read(State->Pipe[0], numbers, sizeof numbers);
    if (n < 0 && errno == EINTR) continue;
    // Stops on an empty pipe (EAGAIN): 20 waiting bytes take reads of 16 and 4, then this.
    if (n <= 0) break;
    received.insert(received.end(), numbers, numbers + n);
  }
  // The callback may end the program and this watch with it.
  const std::function<void(int)> callback = State->OnSignal;
  for (int signal : received) {
    if (callback) callback(signal);
  }
}
