#pragma once
// Stand-ins for what the remote-control module drives: a bridge launcher whose processes
// live on a virtual clock (they bind, exit, or ignore the close as scripted; Sleep moves
// the clock; each has a real pipe as its standard error), and a sink that records the
// notifications meant for the bridge.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "automation/Gpib.h"
#include "remote/BridgeLauncher.h"
#include "tests/support/FakeClock.h"

class TFakeLauncher : public IBridgeLauncher {
 public:
  // How the next started processes behave; -1: never.
  std::int64_t BindAfterMs = 50;
  std::int64_t ExitAfterMs = -1;
  bool IgnoreTerminate = false;
  bool IgnoreClose = false;
  bool SpawnFails = false;
  // A bridge we did not start holds the presence socket.
  bool ForeignPresent = false;
  long ForeignPid = 4242;

  struct TStarted {
    std::vector<std::string> Argv;
    TEnvironmentAdditions Env;
  };
  std::vector<TStarted> Started;
  std::vector<std::string> Log;  // "spawn", "term", "kill", "close"
  std::vector<std::string> PresencePaths;
  std::int64_t Now = 0;
  // When set, the processes live on this clock (the test's loop's) instead of Now.
  FakeClock* Clock = nullptr;

  ~TFakeLauncher() override { ClosePipe(); }
  TFakeLauncher() = default;
  TFakeLauncher& operator=(TFakeLauncher&& other) noexcept {
    ClosePipe();
    BindAfterMs = other.BindAfterMs;
    ExitAfterMs = other.ExitAfterMs;
    IgnoreTerminate = other.IgnoreTerminate;
    IgnoreClose = other.IgnoreClose;
    SpawnFails = other.SpawnFails;
    ForeignPresent = other.ForeignPresent;
    ForeignPid = other.ForeignPid;
    Started = std::move(other.Started);
    Log = std::move(other.Log);
    PresencePaths = std::move(other.PresencePaths);
    Now = other.Now;
    Clock = other.Clock;
    Proc = other.Proc;
    NextPid = other.NextPid;
    other.Proc.ErrorWrite = other.Proc.ErrorRead = -1;
    return *this;
  }

  std::int64_t Time() const { return Clock ? Clock->NowNs() / 1'000'000 : Now; }
  // The running child writes to its standard error.
  void Say(const std::string& text) {
    if (Proc.ErrorWrite >= 0) (void)!::write(Proc.ErrorWrite, text.data(), text.size());
  }
  // The running child ends by itself, as `how` says.
  void EndNow(TProcessEnd how = {true, false, 0}) {
    if (Proc.Pid > 0) SetEnded(how);
  }

  long Spawn(const std::vector<std::string>& argv, const TEnvironmentAdditions& env, std::string& error) override {
    if (SpawnFails) {
      error = argv[0] + ": No such file or directory";
      return -1;
    }
    Started.push_back({argv, env});
    Log.push_back("spawn");
    ClosePipe();
    Proc = TProc();
    Proc.Pid = NextPid++;
    Proc.StartMs = Time();
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) == 0) {
      ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
      Proc.ErrorRead = ends[0];
      Proc.ErrorWrite = ends[1];
    }
    return Proc.Pid;
  }
  bool Ended(long pid, TProcessEnd* how = nullptr) override {
    if (how) *how = {};
    if (pid != Proc.Pid || Proc.Reaped) return true;
    Advance();
    if (!Proc.Ended) return false;
    Proc.Reaped = true;
    if (how) *how = Proc.End;
    return true;
  }
  void Terminate(long pid) override {
    Log.push_back("term");
    if (pid == Proc.Pid && !IgnoreTerminate) SetEnded(TProcessEnd{true, true, 15});
  }
  void Kill(long pid, TProcessEnd* how = nullptr) override {
    Log.push_back("kill");
    if (how) *how = {};
    if (pid == Proc.Pid && !Proc.Reaped) {
      SetEnded(TProcessEnd{true, true, 9});
      Proc.Reaped = true;
      if (how) *how = Proc.End;
    }
  }
  int TakeErrorPipe(long pid) override {
    if (pid != Proc.Pid) return -1;
    const int fd = Proc.ErrorRead;
    Proc.ErrorRead = -1;
    return fd;
  }
  bool Present(const std::string& path, long* peerPid = nullptr) override {
    PresencePaths.push_back(path);
    if (ForeignPresent) {
      if (peerPid) *peerPid = ForeignPid;
      return true;
    }
    Advance();
    const bool bound = Proc.Pid > 0 && !Proc.Ended && BindAfterMs >= 0 && Time() - Proc.StartMs >= BindAfterMs;
    if (bound && peerPid) *peerPid = Proc.Pid;
    return bound;
  }
  void RequestClose(const std::string&) override {
    Log.push_back("close");
    if (IgnoreClose) return;
    ForeignPresent = false;
    if (Proc.Pid > 0) SetEnded();
  }
  void Sleep(int ms) override {
    if (Clock)
      Clock->AdvanceMs(ms);
    else
      Now += ms;
  }
  std::int64_t NowMs() override { return Time(); }

  // The running child, 0 when none.
  long Running() {
    Advance();
    return Proc.Pid > 0 && !Proc.Ended ? Proc.Pid : 0;
  }
  bool Reaped() const { return Proc.Pid == 0 || Proc.Reaped; }

 private:
  struct TProc {
    long Pid = 0;
    std::int64_t StartMs = 0;
    bool Ended = false;
    bool Reaped = false;
    TProcessEnd End;
    int ErrorRead = -1;
    int ErrorWrite = -1;
  };
  // A child whose time is up ends (it is reaped only through Ended or Kill).
  void Advance() {
    if (Proc.Pid > 0 && !Proc.Ended && ExitAfterMs >= 0 && Time() - Proc.StartMs >= ExitAfterMs) SetEnded();
  }
  // A process's end closes its standard error; the first cause is how it ended.
  void SetEnded(TProcessEnd how = {true, false, 0}) {
    if (Proc.Ended) return;
    Proc.Ended = true;
    Proc.End = how;
    if (Proc.ErrorWrite >= 0) ::close(Proc.ErrorWrite);
    Proc.ErrorWrite = -1;
  }
  void ClosePipe() {
    for (int* fd : {&Proc.ErrorRead, &Proc.ErrorWrite}) {
      if (*fd >= 0) ::close(*fd);
      *fd = -1;
    }
  }
  TProc Proc;
  long NextPid = 1000;
};

class TRecordingSink : public IBridgeSink {
 public:
  std::string Path = "/tmp/kvezo-fake/Kvezo716.Application-0";
  struct TSent {
    TNotifyKind Kind;
    std::int32_t A, B;
    bool operator==(const TSent&) const = default;
  };
  std::vector<TSent> Sent;
  std::function<bool(std::int64_t)> Check;
  std::function<void()> Opened;

  std::string SocketPath() const override { return Path; }
  // Whether a bridge's session is open to take what is sent.
  bool Connected = true;
  bool Notify(TNotifyKind kind, std::int32_t a, std::int32_t b) override {
    if (!Connected) return false;
    Sent.push_back({kind, a, b});
    return true;
  }
  void SetBridgeCheck(std::function<bool(std::int64_t pid)> check) override { Check = std::move(check); }
  void SetOnBridgeOpened(std::function<void()> opened) override { Opened = std::move(opened); }
};
