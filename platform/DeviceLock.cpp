/*
 * Turns a claim name into an flock on a file in the lock folder; the open descriptor is the claim,
 * and closing it gives the claim up. A refused folder travels as an empty string, on which Claim
 * fails before it opens anything.
 */
#include "platform/DeviceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

std::string DeviceLockFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') return runtime;
  std::error_code ec;
  std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  if (ec) temp = "/tmp";
  const std::string folder = (temp / ("kvezo-" + std::to_string(::getuid()))).string();
  return UsablePrivateFolder(folder) ? folder : "";
}

bool UsablePrivateFolder(const std::string& folder) {
  if (folder.empty()) return false;
  // EEXIST passes, so a folder left by an earlier run can be used again, but it still has to meet
  // the owner and mode test below.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 0777) == 0700;
}

TDeviceLock::TDeviceLock(std::string folder) : Folder(std::move(folder)) {}

TDeviceLock::~TDeviceLock() { Release(); }

TLockClaim TDeviceLock::Claim(const std::string& name) {
  Release();
  Error = 0;
  if (Folder.empty() || name.empty() || name == "." || name == ".." ||
      name.find('/') != std::string::npos) {
    return TLockClaim::Failed;
  }
  const std::string path = Folder + "/" + name;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    Error = errno;
    return TLockClaim::Failed;
  }
  int result;
  do {
    // The lock belongs to this one open of the file, so a second TDeviceLock in the same process
    // is turned away too.
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    // Kept before close, which may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) return TLockClaim::AlreadyExisted;
    Error = error;
    return TLockClaim::Failed;
  }
  Fd = fd;
  return TLockClaim::Held;
}

void TDeviceLock::Release() {
  if (Fd < 0) return;
  ::close(Fd);
  Fd = -1;
}
