#pragma once
// The signals that end the program from outside (SIGTERM, SIGINT, SIGHUP) turned into a
// call on the loop thread. The handler only writes the signal's number into a pipe; the
// loop thread watches the pipe's reading end with the other events and calls back there,
// where the program can end in order. One watch at a time.

#include <functional>
#include <memory>

class TTermSignalWatch {
 public:
  // Installs the handlers; `onSignal` runs on the thread that made the watch, once per
  // signal received, with its number. Needs a Qt application object. Throws
  // std::system_error when the pipe cannot be made, std::logic_error when another watch
  // exists.
  explicit TTermSignalWatch(std::function<void(int signal)> onSignal);
  // Puts the previous handlers back; a signal after that ends the program as it would have.
  ~TTermSignalWatch();
  TTermSignalWatch(const TTermSignalWatch&) = delete;
  TTermSignalWatch& operator=(const TTermSignalWatch&) = delete;

  // Handles the signals waiting in the pipe now (the watch does this by itself when the
  // loop runs).
  void Drain();

 private:
  struct TState;
  std::unique_ptr<TState> State;
};
