#pragma once
// A per-device claim shared by every instance of the program, in place of a named mutex:
// an advisory lock on a file named after the claim in the user's runtime folder. The
// system frees it when the holder closes it or dies; a started child program never
// inherits it. The files stay: deleting one would race a locker waiting on it.

#include <functional>
#include <string>
#include <vector>

enum class TLockClaim {
  Held,            // this object now holds the claim
  AlreadyExisted,  // another holder (this or another process) has it
  Failed,          // no usable lock folder, or the file cannot be opened
};

// The folder of the lock files: PrivateRuntimeFolder() when there is one, otherwise
// the first usable of DeviceLockFolderChoices(), made 0700 when missing. The program, the
// bridge and the command-line client choose alike, so their instances share one table of
// device numbers. Empty when every choice is refused, with `problem` saying why.
std::string DeviceLockFolder(std::string* problem = nullptr);
// $XDG_RUNTIME_DIR when set to an absolute path; empty when unset, or when the folder is
// open for others to write, as good as squatted: then the choices below serve.
std::string PrivateRuntimeFolder();
// "kvezo-<uid>" in the temporary folder, then in ${XDG_CACHE_HOME:-$HOME/.cache}: another
// user can make the first before us, never the second.
std::vector<std::string> DeviceLockFolderChoices();

// Makes the folder with mode 0700 when missing. True only for a real folder (not a link)
// owned by this user with no access for anyone else, so no other user can plant or hold
// the lock files.
bool UsablePrivateFolder(const std::string& folder);
// Empty for a usable folder, else a sentence naming the folder and its fault (not a
// folder, another owner, a mode open to others).
std::string PrivateFolderProblem(const std::string& folder);

class TDeviceLock {
 public:
  explicit TDeviceLock(std::string folder = DeviceLockFolder());
  ~TDeviceLock();
  TDeviceLock(const TDeviceLock&) = delete;
  TDeviceLock& operator=(const TDeviceLock&) = delete;

  // Claims `name` (a plain file name such as "KvezoRunningMutex-0"), first giving up a
  // claim this object holds.
  TLockClaim Claim(const std::string& name);
  // Opens the lock file of a claim (open(2)); tests replace it to make the system refuse.
  std::function<int(const std::string& path)> OpenFile;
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
