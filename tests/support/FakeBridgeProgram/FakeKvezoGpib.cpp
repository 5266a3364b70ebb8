// A stand-in for the bridge program, for the tests of its start and stop. It writes what it
// was given (arguments, the two variables, the descriptors it inherited beyond 2, whether
// it got QT_NO_GLIB) and then
// what happens to it into the file $FAKE_BRIDGE_RECORD, one line each, and behaves as
// $FAKE_BRIDGE_MODE says:
//   bind      binds the presence socket, connects as the bridge, ends on SIGTERM or CLOSE
//   never     never binds (a device that never comes up)
//   exit      ends at once (no device here)
//   stubborn  binds, then ignores SIGTERM and CLOSE
//   blocked   binds; on SIGTERM or CLOSE first makes a call into the program, and ends
//             once it has the answer
//   noisy     binds; on SIGTERM or CLOSE writes 1 MiB of lines to standard error, then
//             ends (noting "exit" only once all of it was taken)

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <algorithm>
#include <vector>

#include "remote/AutomationClient.h"
#include "remote/BridgeLauncher.h"
#include "remote/PathText.h"
#include "tests/support/ListeningSocket.h"

namespace {

int WakePipe[2] = {-1, -1};
FILE* Record = nullptr;

void Note(const std::string& line) {
  if (!Record) return;
  std::fprintf(Record, "%s\n", line.c_str());
  std::fflush(Record);
}

void OnTerm(int) {
  const char c = 't';
  (void)!::write(WakePipe[1], &c, 1);
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

int InheritedDescriptors() {
  int count = 0;
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return -1;
  const int own = ::dirfd(dir);
  while (const dirent* e = ::readdir(dir)) {
    const int fd = std::atoi(e->d_name);
    if (e->d_name[0] != '.' && fd > 2 && fd != own) ++count;
  }
  ::closedir(dir);
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  // Like the bridge, it does not outlive the program that started it: a test killed by its
  // runner must not leave it behind.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  const int inherited = InheritedDescriptors();
  Record = std::fopen(Env("FAKE_BRIDGE_RECORD").c_str(), "a");
  std::string args;
  for (int i = 1; i < argc; ++i) args += std::string(" ") + argv[i];
  Note("argv" + args);
  Note("pid " + std::to_string(::getpid()));
  Note("socket " + Env("KVEZO_AUTOMATION_SOCKET"));
  Note("root " + Env("KVEZO_DATA_ROOT"));
  Note("fds " + std::to_string(inherited));
  for (const char* name : {"QT_NO_GLIB", "QT_ENABLE_HIGHDPI_SCALING"}) {
    Note(std::string(name) + " " + (std::getenv(name) ? std::getenv(name) : "unset"));
  }

  const std::string mode = Env("FAKE_BRIDGE_MODE").empty() ? "bind" : Env("FAKE_BRIDGE_MODE");
  if (mode == "exit") {
    Note("exit");
    return 0;
  }
  if (::pipe2(WakePipe, O_CLOEXEC) != 0) return 1;
  ::signal(SIGTERM, mode == "stubborn" ? SIG_IGN : OnTerm);
  if (mode == "never") {
    for (;;) ::pause();
  }

  const std::string socket = Env("KVEZO_AUTOMATION_SOCKET");
  const std::string folder = socket.substr(0, socket.rfind('/'));
  const std::string presence = folder + "/" + BridgePresenceName;
  const int listenFd = ListenAtPath(presence, 8);
  if (listenFd < 0) {
    Note("cannot bind " + presence);
    return 0;
  }
  Note("bound");

  // The program's socket: connected without waiting for its welcome, as the program may be
  // busy starting us; it listens only once its start-up is over, so a refused connection
  // is tried again.
  TAutomationClient client;
  bool connected = client.Start(socket, TPeerRole::Bridge, "fake bridge") == 0;
  bool everConnected = connected;
  client.OnNotify = [](const TNotifyFrame& n) {
    if (n.Kind == TNotifyKind::Status)
      Note("status " + std::to_string(n.A) + " " + std::to_string(n.B));
    else if (n.Kind == TNotifyKind::Identity)
      Note("identity " + std::to_string(n.A));
    else
      Note("gotolocal");
  };
  bool closing = false;
  bool answered = false;
  client.OnReply = [&](const TReplyFrame& reply) {
    Note("answer " + FormatReplyText(reply, TMemberKind::Get));
    answered = true;
  };

  std::vector<int> peers;
  const auto requestClose = [&] {
    if (mode == "stubborn") {
      Note("ignored");
      return;
    }
    if (closing) return;
    closing = true;
    if (mode == "blocked" && connected) {
      TPathCall call;
      std::string error;
      ParsePathCall("STATus.OPERation.ENABle ?", call, error);
      client.send(call);
    } else {
      answered = true;
    }
  };

  while (!(closing && answered)) {
    std::vector<pollfd> fds{{WakePipe[0], POLLIN, 0}, {listenFd, POLLIN, 0}};
    if (connected) fds.push_back({client.fd(), static_cast<short>(POLLIN | (client.HasPendingOutput() ? POLLOUT : 0)), 0});
    const std::size_t firstPeer = fds.size();
    for (int p : peers) fds.push_back({p, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), 100) < 0) continue;
    if (!connected && !everConnected && !closing) {
      connected = everConnected = client.Start(socket, TPeerRole::Bridge, "fake bridge") == 0;
      if (connected) continue;
    }
    if (fds[0].revents) {
      char c;
      (void)!::read(WakePipe[0], &c, 1);
      Note("sigterm");
      requestClose();
    }
    if (fds[1].revents & POLLIN) {
      const int p = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (p >= 0) peers.push_back(p);
    }
    if (connected && fds[2].revents && !client.processIncoming()) {
      connected = false;
      Note("disconnected");
      if (closing) answered = true;
    }
    for (std::size_t i = firstPeer; i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      char text[16];
      const ssize_t n = ::read(fds[i].fd, text, sizeof text);
      if (n > 0 && std::string(text, static_cast<std::size_t>(n)).find(BridgeCloseRequest) != std::string::npos) {
        Note("close request");
        requestClose();
      }
      if (n <= 0) {
        ::close(fds[i].fd);
        peers.erase(std::find(peers.begin(), peers.end(), fds[i].fd));
      }
    }
  }
  ::unlink(presence.c_str());
  if (mode == "noisy") {
    const std::string line = std::string(63, 'n') + "\n";
    for (int i = 0; i < (1 << 20) / 64; ++i) {
      if (::write(2, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return 1;
    }
    (void)!::write(2, "KvezoGpib: closed\n", 18);
  }
  Note("exit");
  return 0;
}
