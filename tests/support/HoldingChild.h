#pragma once
// Another instance of the program holding something: a child forked to take it, tell
// whether it holds, keep it until the parent lets go and then end as a program that dies
// holding it, with the exit code its end gives.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <functional>

class THoldingChild {
 public:
  // In the child: `take` says whether it holds (an exception counts as no); after the
  // release `atEnd` gives the exit code. The child takes the application context as it
  // stands at the fork.
  THoldingChild(const std::function<bool()>& take, const std::function<int()>& atEnd) {
    // Close-on-exec: a program the test starts meanwhile must not hold the finish pipe open,
    // or the child would never see its end.
    if (::pipe2(Ready, O_CLOEXEC) != 0) return;
    if (::pipe2(Finish, O_CLOEXEC) != 0) {
      CloseEnd(Ready[0]);
      CloseEnd(Ready[1]);
      return;
    }
    const pid_t parent = ::getpid();
    Pid = ::fork();
    if (Pid == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) ::_exit(127);
      ::close(Finish[1]);
      bool held = false;
      try {
        held = take();
      } catch (const std::exception&) {
      }
      const char answer = held ? 'y' : 'n';
      (void)!::write(Ready[1], &answer, 1);
      char ignored;
      (void)!::read(Finish[0], &ignored, 1);  // until the parent closes its end
      ::_exit(atEnd());                       // dies holding what it took
    }
    CloseEnd(Ready[1]);
    CloseEnd(Finish[0]);
  }
  THoldingChild(const THoldingChild&) = delete;
  THoldingChild& operator=(const THoldingChild&) = delete;
  ~THoldingChild() {
    Release();
    CloseEnd(Ready[0]);
  }

  bool Started() const { return Pid > 0; }
  // 'y' when the child holds, 'n' when it could not take it; 0 when it said nothing.
  char Answer() {
    char held = 0;
    if (Ready[0] < 0 || ::read(Ready[0], &held, 1) != 1) return 0;
    return held;
  }
  // Lets the child end and waits for it; false when there was none to wait for.
  bool Release() {
    CloseEnd(Finish[1]);
    if (Pid <= 0) return false;
    int status = 0;
    const bool reaped = ::waitpid(Pid, &status, 0) == Pid;
    Code = reaped && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    Pid = -1;
    return reaped;
  }
  // The child's exit code once released; -1 before, or when it did not exit by itself.
  int ExitCode() const { return Code; }

 private:
  static void CloseEnd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }

  pid_t Pid = -1;
  int Code = -1;
  int Ready[2] = {-1, -1};
  int Finish[2] = {-1, -1};
};
