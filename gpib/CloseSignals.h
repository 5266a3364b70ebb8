#pragma once
// SIGTERM and SIGINT as the bridge's close request, read from a signal descriptor in its
// one loop instead of running a handler at any point of a command. SIGPIPE is ignored:
// a controller or the main program that goes away is seen on its socket.

class TCloseSignals {
 public:
  // Blocks the two signals for the process (it has one thread) and opens the descriptor;
  // Fd() is -1 when that failed, and the signals then keep their default action.
  TCloseSignals();
  ~TCloseSignals();
  TCloseSignals(const TCloseSignals&) = delete;
  TCloseSignals& operator=(const TCloseSignals&) = delete;

  int Fd() const { return SignalFd; }
  // Reads what is pending without blocking: true when a close signal arrived.
  bool Take();

 private:
  int SignalFd = -1;
};

// Started by the main program: asks for SIGTERM when the parent dies, then checks that the
// parent is still the one recorded at entry; false when it is already gone.
bool FollowParent(long recordedParent);
