#include "remote/BridgeLauncher.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include "platform/base/ChildEnvironment.h"

extern char** environ;

namespace {

// To the child's group; to the child alone when it has none (it could not make one).
void SignalGroup(long pid, int signal) {
  if (pid <= 0) return;
  if (::kill(-static_cast<pid_t>(pid), signal) != 0 && errno == ESRCH) ::kill(static_cast<pid_t>(pid), signal);
}

TProcessEnd EndOf(int status) {
  TProcessEnd end;
  end.Known = true;
  end.Signalled = WIFSIGNALED(status);
  end.Number = end.Signalled ? WTERMSIG(status) : WEXITSTATUS(status);
  return end;
}

// Waits for the child, which has ended or been killed, and reaps it.
TProcessEnd Reap(long pid) {
  int status = 0;
  pid_t r;
  while ((r = ::waitpid(static_cast<pid_t>(pid), &status, 0)) < 0 && errno == EINTR) {
  }
  return r == static_cast<pid_t>(pid) ? EndOf(status) : TProcessEnd{};
}

}  // namespace

std::string DescribeProcessEnd(const TProcessEnd& end) {
  if (!end.Known) return {};
  return (end.Signalled ? "killed by signal " : "exit code ") + std::to_string(end.Number);
}

long TBridgeLauncher::Spawn(const std::vector<std::string>& argv, const TEnvironmentAdditions& env,
                            std::string& error) {
  if (argv.empty()) {
    error = "no program";
    return -1;
  }
  if (::access(argv[0].c_str(), X_OK) != 0) {
    error = argv[0] + ": " + std::strerror(errno);
    return -1;
  }
  // Everything the child needs is made before fork: only async-signal-safe calls after.
  std::map<std::string, std::string> added(env.begin(), env.end());
  std::vector<std::string> envText;
  // What the program set only for itself is not handed down.
  for (std::string& entry : ChildEnvironment(environ)) {
    if (!added.count(entry.substr(0, entry.find('=')))) envText.push_back(std::move(entry));
  }
  for (const auto& [name, value] : added) envText.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const long top = ::sysconf(_SC_OPEN_MAX);
  const int limit = top > 0 && top < 65'536 ? static_cast<int>(top) : 65'536;

  // The child's standard error comes back through a pipe, so the reason of a bridge that
  // ends is known; the parent forwards every line to its own standard error.
  int errorPipe[2] = {-1, -1};
  if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    return -1;
  }
  // No handler of ours runs in the child: every signal waits until its handlers are the
  // defaults again.
  const pid_t parent = ::getpid();
  sigset_t all, previous;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  const pid_t pid = ::fork();
  if (pid < 0) {
    error = std::strerror(errno);
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ::close(errorPipe[0]);
    ::close(errorPipe[1]);
    return -1;
  }
  if (pid == 0) {
    ::setpgid(0, 0);
    // Our death without an orderly end (SIGKILL, a crash) ends it too; we may have died
    // already, before it asked.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &standard, nullptr);
    const int null = ::open("/dev/null", O_RDONLY);
    if (null >= 0 && null != 0) {
      ::dup2(null, 0);
      ::close(null);
    }
    // dup2 clears close-on-exec on the copy.
    ::dup2(errorPipe[1], 2);
    if (::close_range(3, ~0u, 0) != 0)
      for (int fd = 3; fd < limit; ++fd) ::close(fd);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  // Made here too, so the group exists before we may signal it; the child may have made
  // it (or exec'd) first.
  ::setpgid(pid, pid);
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ::close(errorPipe[1]);
  ::fcntl(errorPipe[0], F_SETFL, ::fcntl(errorPipe[0], F_GETFL) | O_NONBLOCK);
  if (PipeFd >= 0) ::close(PipeFd);
  PipeFd = errorPipe[0];
  PipePid = pid;
  return pid;
}

TBridgeLauncher::~TBridgeLauncher() {
  if (PipeFd >= 0) ::close(PipeFd);
}

int TBridgeLauncher::TakeErrorPipe(long pid) {
  if (pid != PipePid || PipeFd < 0) return -1;
  const int fd = PipeFd;
  PipeFd = -1;
  PipePid = 0;
  return fd;
}

bool TBridgeLauncher::Ended(long pid, TProcessEnd* how) {
  // Looked at without reaping: until it is reaped its group's id is not taken by another.
  siginfo_t info = {};
  if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    if (errno == EINTR) return false;
    // Reaped already, or never ours.
    if (how) *how = {};
    return true;
  }
  if (info.si_pid == 0) return false;
  SignalGroup(pid, SIGKILL);
  const TProcessEnd end = Reap(pid);
  if (how) *how = end;
  return true;
}

void TBridgeLauncher::Terminate(long pid) { SignalGroup(pid, SIGTERM); }

void TBridgeLauncher::Kill(long pid, TProcessEnd* how) {
  SignalGroup(pid, SIGKILL);
  const TProcessEnd end = Reap(pid);
  if (how) *how = end;
}

bool TBridgeLauncher::Present(const std::string& path, long* peerPid) {
  const int fd = ConnectPresence(path, peerPid);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

void TBridgeLauncher::RequestClose(const std::string& path) {
  const int fd = ConnectPresence(path, nullptr);
  if (fd < 0) return;
  const std::size_t size = std::strlen(BridgeCloseRequest);
  // A local socket takes five bytes at once; a bridge that reads nothing is not waited for.
  (void)!::send(fd, BridgeCloseRequest, size, MSG_NOSIGNAL | MSG_DONTWAIT);
  ::close(fd);
}

void TBridgeLauncher::Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::int64_t TBridgeLauncher::NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
