/*
 * Chooses a folder for lock files and takes exclusive, non-blocking locks on files in it.
 * DeviceLockFolder prefers the runtime folder, then tries the other choices in order, with
 * PrivateFolderProblem making and checking each. TDeviceLock keeps the locked descriptor open, and
 * closing it gives the claim up.
 */
#include "platform/base/DeviceLock.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

// An unset or relative HOME falls back to the password database, so the result is an absolute path
// or empty.
std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return home;
  const passwd* entry = ::getpwuid(::getuid());
  return entry && entry->pw_dir && entry->pw_dir[0] == '/' ? entry->pw_dir : "";
}

std::string UserFolderName() { return "kvezo-" + std::to_string(::getuid()); }

}  // namespace

std::vector<std::string> DeviceLockFolderChoices() {
  std::vector<std::string> choices;
  std::error_code ec;
  std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  if (ec) temp = "/tmp";
  choices.push_back((temp / UserFolderName()).string());
  // Another user may have made the shared one first; this one is below the user's home.
  const char* cache = std::getenv("XDG_CACHE_HOME");
  const std::string home = HomeFolder();
  if (cache && cache[0] == '/')
    choices.push_back(std::string(cache) + "/" + UserFolderName());
  else if (!home.empty())
    choices.push_back(home + "/.cache/" + UserFolderName());
  return choices;
}

std::string PrivateRuntimeFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || runtime[0] != '/') return "";
  // One that others can write is as good as squatted: they could put files in our place.
  struct stat info {};
  // Only the write bits of group and others count: 0755 passes, 0775 is refused.
  if (::stat(runtime, &info) == 0 && (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "";
  return runtime;
}

std::string DeviceLockFolder(std::string* problem) {
  if (std::string runtime = PrivateRuntimeFolder(); !runtime.empty()) return runtime;
  std::string why;
  for (const std::string& folder : DeviceLockFolderChoices()) {
    // The parent of the fallback (the cache folder) may not exist yet.
    std::error_code ec;
    // Makes the parent only, as the folder itself needs mode 0700 from the start. An error here is
    // not reported: the mkdir that follows fails and names the cause.
    std::filesystem::create_directories(std::filesystem::path(folder).parent_path(), ec);
    const std::string refused = PrivateFolderProblem(folder);
    if (refused.empty()) return folder;
    if (!why.empty()) why += "; ";
    why += refused;
  }
  if (problem) *problem = why;
  return "";
}

std::string PrivateFolderProblem(const std::string& folder) {
  const std::string named = "The folder \"" + folder + "\"";
  if (folder.empty()) return "No folder for the lock files";
  // EEXIST is no failure, as a folder already there must pass the same checks below.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return named + " cannot be made: " + std::strerror(errno);
  struct stat info {};
  // lstat does not follow a link, so a link to a good folder fails the S_ISDIR test.
  if (::lstat(folder.c_str(), &info) != 0) return named + " cannot be read: " + std::strerror(errno);
  if (!S_ISDIR(info.st_mode)) return named + " is not a folder";
  if (info.st_uid != ::getuid()) return named + " belongs to another user (uid " + std::to_string(info.st_uid) + ")";
  if ((info.st_mode & 0777) != 0700) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    return named + " is open to other users (mode " + mode + ", needs 0700)";
  }
  return "";
}

bool UsablePrivateFolder(const std::string& folder) { return PrivateFolderProblem(folder).empty(); }

// O_NOFOLLOW makes the open fail when the lock file's name is a link; O_CLOEXEC closes the
// descriptor when a child program is executed.
TDeviceLock::TDeviceLock(std::string folder)
    : OpenFile([](const std::string& path) { return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600); }),
      Folder(std::move(folder)) {}

TDeviceLock::~TDeviceLock() { Release(); }

TLockClaim TDeviceLock::Claim(const std::string& name) {
  // flock belongs to one open of the file, so claiming the same name again without this would
  // collide with our own lock.
  Release();
  Error = 0;
  if (Folder.empty() || name.empty() || name == "." || name == ".." ||
      name.find('/') != std::string::npos) {
    return TLockClaim::Failed;
  }
  const std::string path = Folder + "/" + name;
  const int fd = OpenFile(path);
  if (fd < 0) {
    Error = errno;
    return TLockClaim::Failed;
  }
  int result;
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    // Saved first, because close may overwrite errno.
    const int error = errno;
    ::close(fd);
    // Another holder is an expected outcome, so Error stays 0.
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
