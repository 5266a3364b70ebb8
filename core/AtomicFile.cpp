/*
 * Writes the content to a uniquely named sibling of the target, syncs and closes it, then renames
 * it over the target. Staying in the same folder keeps the rename within one file system. The
 * first error is held in code, which skips the rename and leads to the temporary file's removal.
 */
#include "core/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

namespace {

bool Fail(std::string* error, int code) {
  if (error) *error = std::generic_category().message(code);
  return false;
}

// A write may take only part of the data or be interrupted by a signal, so the loop goes on from
// the first unwritten byte.
bool WriteAll(int fd, std::string_view content) {
  const char* p = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view content, std::string* error) {
  static std::atomic<unsigned> counter{0};
  std::string temp;
  int fd = -1;
  // A unique name in the target's folder; O_EXCL never reuses someone else's file.
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = path + ".tmp" + std::to_string(::getpid()) + "." + std::to_string(counter++);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return Fail(error, errno);
  }
  if (fd < 0) return Fail(error, EEXIST);

  // A replaced file keeps its permissions.
  struct stat old {};
  if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode))
    (void)::fchmod(fd, old.st_mode & 07777);

  int code = 0;
  // Syncing before the rename keeps the new name from reaching the disk ahead of its data.
  if (!WriteAll(fd, content) || ::fsync(fd) != 0) code = errno;
  if (::close(fd) != 0 && code == 0) code = errno;
  if (code == 0 && ::rename(temp.c_str(), path.c_str()) != 0) code = errno;
  if (code != 0) {
    ::unlink(temp.c_str());
    return Fail(error, code);
  }
  return true;
}
