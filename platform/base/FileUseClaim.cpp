#include "platform/base/FileUseClaim.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <vector>

#include "core/AppContext.h"
#include "core/FileIO.h"
#include "platform/base/EventLoop.h"

namespace FileUseClaims {

// Often enough that a waiting print follows the other's end at once; the loop serves
// everything else between the tries.
constexpr std::int64_t RetryMs = 20;

struct TFolderLock {
  std::uint64_t Device;
  std::uint64_t Inode;
  int Fd;
  int Claims;
};

// The folders this process holds, each once: a second lock of the same folder from this
// process would wait on the first.
std::mutex Mutex;
std::vector<TFolderLock> Held;

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

int LockError(int fd) {
  int result;
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : errno;
}

}  // namespace FileUseClaims

TFileUseClaim::TFileUseClaim(const std::string& path, std::int64_t waitMs) : Folder(FileUseClaims::FolderOf(path)) {
  TTry result = Try();
  if (result == TTry::Busy && waitMs > 0) {
    if (IEventLoop* loop = EventLoop.get()) {
      // The timer only wakes the pump, which then tries again.
      const TTimerId retry = loop->startTimer(FileUseClaims::RetryMs, true, [] {});
      loop->pumpUntil(
          [&] {
            if (result == TTry::Busy) result = Try();
            return result != TTry::Busy;
          },
          waitMs);
      loop->stopTimer(retry);
    }
  }
  if (result == TTry::Busy) ThrowFileError(TFileStep::Write, path, EBUSY);
}

TFileUseClaim::~TFileUseClaim() {
  if (Key.Fd < 0) return;
  const std::lock_guard lock(FileUseClaims::Mutex);
  auto& held = FileUseClaims::Held;
  const auto it = std::find_if(held.begin(), held.end(), [this](const FileUseClaims::TFolderLock& f) {
    return f.Device == Key.Device && f.Inode == Key.Inode;
  });
  if (it == held.end() || --it->Claims > 0) return;
  ::close(it->Fd);
  held.erase(it);
}

TFileUseClaim::TTry TFileUseClaim::Try() {
  const TFileFaults* faults = TAppContext::Instance().Get<TFileFaults>();
  if (const int fault = faults && faults->Inject ? faults->Inject(TFileStep::Lock, Folder) : 0)
    return fault == EWOULDBLOCK ? TTry::Busy : TTry::Unclaimed;
  // Close-on-exec: a viewer started while the claim is held must not keep it.
  const int fd = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return TTry::Unclaimed;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return TTry::Unclaimed;
  }
  const auto device = static_cast<std::uint64_t>(st.st_dev);
  const auto inode = static_cast<std::uint64_t>(st.st_ino);
  const std::lock_guard lock(FileUseClaims::Mutex);
  auto& held = FileUseClaims::Held;
  const auto it = std::find_if(held.begin(), held.end(), [&](const FileUseClaims::TFolderLock& f) {
    return f.Device == device && f.Inode == inode;
  });
  if (it != held.end()) {
    ::close(fd);
    ++it->Claims;
    Key = {device, inode, it->Fd};
    return TTry::Held;
  }
  const int error = FileUseClaims::LockError(fd);
  if (error != 0) {
    ::close(fd);
    return error == EWOULDBLOCK ? TTry::Busy : TTry::Unclaimed;
  }
  held.push_back({device, inode, fd, 1});
  Key = {device, inode, fd};
  return TTry::Held;
}
