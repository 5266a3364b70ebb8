#pragma once
// Starting, watching and ending the remote-control bridge process, and the bridge's
// presence socket. The remote-control module reaches all of it through IBridgeLauncher,
// so its rules are tested on a fake; TBridgeLauncher is the system's.
//
// The presence socket is a stream socket the bridge binds once its device is enabled and
// removes at exit: a bridge runs when a connection to it succeeds and its peer is this
// user. Writing "CLOSE" to it asks the bridge to end.
//
// A child leads a process group of its own, and every signal goes to that group, so a
// wrapper's children end with it; whatever is left of the group when the child has ended
// is killed before the child is reaped (its pid, and with it the group's, cannot be taken
// by another process until then). Out of the terminal's group, Ctrl+C reaches it through
// our own end; it gets SIGKILL when we die without one.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "remote/BridgePresence.h"

using TEnvironmentAdditions = std::vector<std::pair<std::string, std::string>>;

// How a child ended.
struct TProcessEnd {
  bool Known = false;  // false: reaped elsewhere, or not our child
  bool Signalled = false;
  int Number = 0;  // the signal, or the exit code
};
// "killed by signal 9", "exit code 3"; empty when not known.
std::string DescribeProcessEnd(const TProcessEnd& end);

class IBridgeLauncher {
 public:
  virtual ~IBridgeLauncher() = default;
  // Starts argv[0] with those arguments, without a shell: the caller's environment less
  // what the program set only for itself (ChildEnvironment), with `env` added (replacing
  // equal names), standard input the null device, standard output the caller's, standard
  // error a pipe (TakeErrorPipe), every descriptor from 3 up closed. The child's pid, or
  // -1 with `error` saying why.
  virtual long Spawn(const std::vector<std::string>& argv, const TEnvironmentAdditions& env,
                     std::string& error) = 0;
  // Whether the child has ended; then what is left of its group is killed, the child is
  // reaped and `how` tells how it ended. Never blocks.
  virtual bool Ended(long pid, TProcessEnd* how = nullptr) = 0;
  virtual void Terminate(long pid) = 0;  // SIGTERM to its group
  // SIGKILL to its group, then waits for the child and reaps it.
  virtual void Kill(long pid, TProcessEnd* how = nullptr) = 0;
  // The reading end of the child's standard error, non-blocking, handed to the caller who
  // closes it; -1 when there is none (taken already, or another child).
  virtual int TakeErrorPipe(long pid) = 0;
  // Whether a bridge of this user answers at the presence socket; its pid in `peerPid`.
  virtual bool Present(const std::string& path, long* peerPid = nullptr) = 0;
  // Writes the close request to the bridge at the presence socket, if one answers.
  virtual void RequestClose(const std::string& path) = 0;
  virtual void Sleep(int ms) = 0;
  // A monotonic clock, in milliseconds.
  virtual std::int64_t NowMs() = 0;
};

class TBridgeLauncher final : public IBridgeLauncher {
 public:
  long Spawn(const std::vector<std::string>& argv, const TEnvironmentAdditions& env,
             std::string& error) override;
  bool Ended(long pid, TProcessEnd* how = nullptr) override;
  void Terminate(long pid) override;
  void Kill(long pid, TProcessEnd* how = nullptr) override;
  int TakeErrorPipe(long pid) override;
  ~TBridgeLauncher() override;
  bool Present(const std::string& path, long* peerPid = nullptr) override;
  void RequestClose(const std::string& path) override;
  void Sleep(int ms) override;
  std::int64_t NowMs() override;

 private:
  // The newest child's standard error, until taken.
  long PipePid = 0;
  int PipeFd = -1;
};
