/*
 * Turns SIGTERM and SIGINT into input on a descriptor that an event loop can watch, and Take
 * drains it.
 */
#include "gpib/CloseSignals.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <unistd.h>

TCloseSignals::TCloseSignals() {
  ::signal(SIGPIPE, SIG_IGN);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  // Opened before the signals are blocked: if this fails, they can still end the process.
  const int fd = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
  if (fd < 0) return;
  if (::sigprocmask(SIG_BLOCK, &set, nullptr) != 0) {
    ::close(fd);
    return;
  }
  SignalFd = fd;
}

TCloseSignals::~TCloseSignals() {
  if (SignalFd >= 0) ::close(SignalFd);
}

bool TCloseSignals::Take() {
  // Each read yields one signal record, so several pending signals give a single true.
  bool any = false;
  signalfd_siginfo info{};
  while (SignalFd >= 0 && ::read(SignalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) any = true;
  return any;
}

bool FollowParent(long recordedParent) {
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  // The parent may have died before the request: then no signal comes.
  return ::getppid() == static_cast<pid_t>(recordedParent);
}
