#pragma once
// Another process holding a device claim: a child forked to claim a name in a lock folder.
// It tells whether its claim held, keeps it until Release, and then ends without giving it
// up itself, as a program that dies holding its claim.

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/base/DeviceLock.h"

class TClaimingChild {
 public:
  TClaimingChild(const std::string& folder, const std::string& name) {
    // Close-on-exec: a program the test starts meanwhile must not hold the finish pipe open,
    // or the child would never see its end.
    if (::pipe2(Ready, O_CLOEXEC) != 0) return;
    if (::pipe2(Finish, O_CLOEXEC) != 0) {
      CloseEnd(Ready[0]);
      CloseEnd(Ready[1]);
      return;
    }
    Pid = ::fork();
    if (Pid == 0) {
      ::close(Finish[1]);
      TDeviceLock lock(folder);
      const char held = lock.Claim(name) == TLockClaim::Held ? 'y' : 'n';
      (void)!::write(Ready[1], &held, 1);
      char ignored;
      (void)!::read(Finish[0], &ignored, 1);  // until the parent closes its end
      ::_exit(0);                             // dies holding the claim
    }
    CloseEnd(Ready[1]);
    CloseEnd(Finish[0]);
  }
  TClaimingChild(const TClaimingChild&) = delete;
  TClaimingChild& operator=(const TClaimingChild&) = delete;
  ~TClaimingChild() {
    Release();
    CloseEnd(Ready[0]);
  }

  bool Started() const { return Pid > 0; }
  // 'y' when the child's claim held, 'n' when it was refused; 0 when the child said nothing.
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
    Pid = -1;
    return reaped;
  }

 private:
  static void CloseEnd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }

  pid_t Pid = -1;
  int Ready[2] = {-1, -1};
  int Finish[2] = {-1, -1};
};
