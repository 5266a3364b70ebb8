#pragma once
// A per-device claim shared by every instance of the program, in place of a named mutex:
// an advisory lock on a file named after the claim in the user's runtime folder. The
// system frees it when the holder closes it or dies; a started child program never
// inherits it. The files stay: deleting one would race a locker waiting on it.

#include <string>

enum class TLockClaim {
  Held,            // this object now holds the claim
  AlreadyExisted,  // another holder (this or another process) has it
  Failed,          // no usable lock folder, or the file cannot be opened
};

// The folder of the lock files: $XDG_RUNTIME_DIR when set to an absolute path, otherwise
// "kvezo-<uid>" in the temporary folder, made 0700 when missing. Empty when that folder
// is refused (see UsablePrivateFolder).
std::string DeviceLockFolder();

// Makes the folder with mode 0700 when missing. True only for a real folder (not a link)
// owned by this user with no access for anyone else, so no other user can plant or hold
// the lock files.
bool UsablePrivateFolder(const std::string& folder);

class TDeviceLock {
 public:
  explicit TDeviceLock(std::string folder = DeviceLockFolder());
  ~TDeviceLock();
  TDeviceLock(const TDeviceLock&) = delete;
  TDeviceLock& operator=(const TDeviceLock&) = delete;

  // Claims `name` (a plain file name such as "KvezoRunningMutex-0"), first giving up a
  // claim this object holds.
  TLockClaim Claim(const std::string& name);
  void Release();
  bool Held() const { return Fd >= 0; }

  const std::string& GetFolder() const { return Folder; }
  // The system's errno value of the last failed claim: 0 when the folder was refused
  // before anything was opened (no usable folder, or a name that is no plain file name).
  int LastError() const { return Error; }

 private:
  std::string Folder;
  int Fd = -1;
  int Error = 0;
};
