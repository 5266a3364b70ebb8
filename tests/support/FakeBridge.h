#pragma once
// Stand-ins for what the remote-control module drives: a bridge launcher whose processes
// live on a virtual clock (they bind, exit, or ignore the close as scripted; Sleep moves
// the clock), and a sink that records the notifications meant for the bridge.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "automation/Gpib.h"
#include "remote/BridgeLauncher.h"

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

  long Spawn(const std::vector<std::string>& argv, const TEnvironmentAdditions& env, std::string& error) override {
    if (SpawnFails) {
      error = argv[0] + ": No such file or directory";
      return -1;
    }
    Started.push_back({argv, env});
    Log.push_back("spawn");
    Proc = TProc{NextPid++, Now, false, false};
    return Proc.Pid;
  }
  bool Ended(long pid) override {
    if (pid != Proc.Pid) return true;
    if (!Proc.Ended && ExitAfterMs >= 0 && Now - Proc.StartMs >= ExitAfterMs) Proc.Ended = true;
    if (Proc.Ended) Proc.Reaped = true;
    return Proc.Ended;
  }
  void Terminate(long pid) override {
    Log.push_back("term");
    if (pid == Proc.Pid && !IgnoreTerminate) Proc.Ended = true;
  }
  void Kill(long pid) override {
    Log.push_back("kill");
    if (pid == Proc.Pid) Proc.Ended = Proc.Reaped = true;
  }
  bool Present(const std::string& path, long* peerPid = nullptr) override {
    PresencePaths.push_back(path);
    if (ForeignPresent) {
      if (peerPid) *peerPid = ForeignPid;
      return true;
    }
    Ended(Proc.Pid);
    const bool bound = Proc.Pid > 0 && !Proc.Ended && BindAfterMs >= 0 && Now - Proc.StartMs >= BindAfterMs;
    if (bound && peerPid) *peerPid = Proc.Pid;
    return bound;
  }
  void RequestClose(const std::string&) override {
    Log.push_back("close");
    if (IgnoreClose) return;
    ForeignPresent = false;
    if (Proc.Pid > 0) Proc.Ended = true;
  }
  void Sleep(int ms) override { Now += ms; }
  std::int64_t NowMs() override { return Now; }

  // The running child, 0 when none.
  long Running() {
    return Proc.Pid > 0 && !Ended(Proc.Pid) ? Proc.Pid : 0;
  }
  bool Reaped() const { return Proc.Pid == 0 || Proc.Reaped; }

 private:
  struct TProc {
    long Pid = 0;
    std::int64_t StartMs = 0;
    bool Ended = false;
    bool Reaped = false;
  };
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

  std::string SocketPath() const override { return Path; }
  void Notify(TNotifyKind kind, std::int32_t a, std::int32_t b) override { Sent.push_back({kind, a, b}); }
  void SetBridgeCheck(std::function<bool(std::int64_t pid)> check) override { Check = std::move(check); }
};
