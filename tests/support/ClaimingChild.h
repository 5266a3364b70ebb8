#pragma once
// Another process holding a device claim: a child forked to claim a name in a lock folder.
// It tells whether its claim held, keeps it until Release, and then ends without giving it
// up itself, as a program that dies holding its claim.

#include <memory>
#include <string>

#include "platform/base/DeviceLock.h"
#include "tests/support/HoldingChild.h"

class TClaimingChild {
 public:
  TClaimingChild(const std::string& folder, const std::string& name)
      : Child([lock = std::make_shared<TDeviceLock>(folder), name] { return lock->Claim(name) == TLockClaim::Held; },
              [] { return 0; }) {}

  bool Started() const { return Child.Started(); }
  // 'y' when the child's claim held, 'n' when it was refused; 0 when the child said nothing.
  char Answer() { return Child.Answer(); }
  // Lets the child end and waits for it; false when there was none to wait for.
  bool Release() { return Child.Release(); }

 private:
  THoldingChild Child;
};
