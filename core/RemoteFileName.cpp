#include "core/RemoteFileName.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <deque>
#include <vector>

#include "core/Lang.h"
#include "core/UserText.h"

namespace {

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

TRemoteFileName Refusal() { return {TRemoteFileName::TKind::Refused, {}}; }

// The data root with the one slash that names then follow.
std::string RootFolder(const std::string& DataRoot) {
  std::string path = DataRoot;
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

}  // namespace

std::string ControlCharacterRefusal(std::string_view Name, int ControlByte) {
  return LangText("Cannot use file ", "Нельзя использовать файл ") + QuotedUserText(Name) +
         LangText(": the name holds the control character ", ": в имени есть управляющий символ ") +
         ControlByteName(static_cast<unsigned char>(ControlByte));
}

TRemoteFileName MapRemoteFileName(const std::string& DataRoot, std::string_view Name) {
  if (const int control = FirstControlByte(Name); control >= 0) {
    TRemoteFileName refused = Refusal();
    refused.ControlByte = control;
    return refused;
  }
  std::string text(Name);
  for (char& c : text)
    if (c == '\\') c = '/';
  bool drive = false;
  if (text.size() >= 2 && IsAsciiLetter(text[0]) && text[1] == ':') {
    text.erase(0, 2);
    drive = true;
  }
  if (!drive && text.find('/') == std::string::npos) {
    if (text == "..") return Refusal();
    return {TRemoteFileName::TKind::Bare, text};
  }

  std::vector<std::string_view> segments;
  const std::string_view rest = text;
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = rest.find('/', start);
    if (end == std::string_view::npos) end = rest.size();
    const std::string_view segment = rest.substr(start, end - start);
    if (segment == "..") {
      if (segments.empty()) return Refusal();
      segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    start = end + 1;
  }

  std::string path = RootFolder(DataRoot);
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i != 0) path += '/';
    path += segments[i];
  }
  if (!segments.empty() && !text.empty() && text.back() == '/') path += '/';
  return {TRemoteFileName::TKind::Mapped, path};
}

namespace {

std::atomic<bool> ForceWalk{false};
std::atomic<int> Openat2Answer{0};

void CloseAll(std::vector<int>& fds) {
  for (int fd : fds) ::close(fd);
  fds.clear();
}

std::vector<std::string> Components(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// The kernel's walk: a link that leaves the root, or an absolute one, fails with EXDEV.
int OpenBeneath(int rootFd, const std::string& relative, int flags) {
  if (const int answer = Openat2Answer) {
    errno = answer;
    return -1;
  }
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  const long fd = ::syscall(SYS_openat2, rootFd, relative.empty() ? "." : relative.c_str(), &how, sizeof how);
  return static_cast<int>(fd);
}

// Our own walk for kernels without openat2: one component at a time, never following a
// link by the kernel; a link's text is taken apart into components in its place, and an
// absolute link or a ".." at the root leaves the root (EXDEV).
int OpenByWalk(int rootFd, const std::string& relative, int flags) {
  std::deque<std::string> todo;
  for (std::string& part : Components(relative)) todo.push_back(std::move(part));
  std::vector<int> folders;
  folders.push_back(::fcntl(rootFd, F_DUPFD_CLOEXEC, 0));
  if (folders.back() < 0) return -1;
  auto fail = [&](int error) {
    CloseAll(folders);
    errno = error;
    return -1;
  };
  int links = 0;
  std::string lastName;
  while (!todo.empty()) {
    const std::string part = std::move(todo.front());
    todo.pop_front();
    if (part == ".") continue;
    if (part == "..") {
      if (folders.size() == 1) return fail(EXDEV);
      ::close(folders.back());
      folders.pop_back();
      continue;
    }
    const int at = folders.back();
    const int fd = ::openat(at, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return fail(errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
      const int error = errno;
      ::close(fd);
      return fail(error);
    }
    if (!S_ISLNK(info.st_mode)) {
      folders.push_back(fd);
      lastName = part;
      continue;
    }
    ::close(fd);
    if (++links > 40) return fail(ELOOP);
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlinkat(at, part.c_str(), target.data(), target.size());
    if (n < 0) return fail(errno);
    target.resize(static_cast<std::size_t>(n));
    if (target.empty() || target[0] == '/') return fail(EXDEV);
    std::vector<std::string> spliced = Components(target);
    todo.insert(todo.begin(), spliced.begin(), spliced.end());
  }
  // Reopened with the caller's flags: a folder through itself, a file by its name in the
  // folder before it (only a last component can be a file: a ".." after one fails).
  struct stat last {};
  ::fstat(folders.back(), &last);
  const int fd = S_ISDIR(last.st_mode) || folders.size() == 1
                     ? ::openat(folders.back(), ".", flags | O_CLOEXEC)
                     : ::openat(folders[folders.size() - 2], lastName.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
  const int error = errno;
  CloseAll(folders);
  errno = error;
  return fd;
}

// The path below the root, or false when `path` does not start with the root.
bool RelativeToRoot(const std::string& root, const std::string& path, std::string& relative) {
  std::string base = root;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  if (path.compare(0, base.size(), base) != 0) return false;
  if (path.size() > base.size() && path[base.size()] != '/' && base != "/") return false;
  relative = path.substr(base.size());
  while (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
  while (!relative.empty() && relative.back() == '/') relative.pop_back();
  return true;
}

}  // namespace

void UseComponentWalkForRemoteNames(bool walk) { ForceWalk = walk; }

void AnswerOpenat2With(int error) { Openat2Answer = error; }

int OpenInsideDataRoot(const std::string& DataRoot, const std::string& Path, int Flags) {
  std::string relative;
  if (DataRoot.empty() || !RelativeToRoot(DataRoot, Path, relative)) {
    errno = EXDEV;
    return -1;
  }
  // The root itself is the operator's choice and may be a link.
  const int root = ::open(DataRoot.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) return -1;
  int fd = -1;
  if (!ForceWalk) {
    // EAGAIN: a rename elsewhere raced the kernel's check of ".."; it asks to try again.
    for (int attempt = 0; attempt < 8; ++attempt) {
      fd = OpenBeneath(root, relative, Flags);
      if (fd >= 0 || errno != EAGAIN) break;
    }
    // A seccomp sandbox may refuse the call itself with EPERM: as good as missing.
    if (fd < 0 && (errno == ENOSYS || errno == EPERM)) ForceWalk = true;
  }
  if (ForceWalk) {
    // The walk opens what the components name; a last component is opened through its
    // folder by name so the caller's flags apply to it.
    fd = relative.empty() ? ::openat(root, ".", Flags | O_CLOEXEC) : OpenByWalk(root, relative, Flags);
  }
  const int error = errno;
  ::close(root);
  errno = error;
  return fd;
}

bool InsideDataRoot(const std::string& DataRoot, const std::string& Path) {
  std::string relative;
  if (DataRoot.empty() || !RelativeToRoot(DataRoot, Path, relative)) return false;
  std::string base = DataRoot;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  // From the whole path back towards the root, until a part exists: a missing part is what
  // the operation creates, inside the folder that holds it.
  for (;;) {
    const int fd = OpenInsideDataRoot(DataRoot, relative.empty() ? base : base + "/" + relative, O_PATH);
    if (fd >= 0) {
      ::close(fd);
      return true;
    }
    if (errno == EXDEV || errno == ELOOP || errno == EAGAIN) return false;
    if (relative.empty()) return true;  // the root itself is missing: nothing lies outside
    const std::size_t slash = relative.find_last_of('/');
    relative = slash == std::string::npos ? std::string() : relative.substr(0, slash);
  }
}

TRemoteFileName ResolveRemoteFileName(const std::string& DataRoot, std::string_view Name) {
  TRemoteFileName mapped = MapRemoteFileName(DataRoot, Name);
  if (mapped.Refused()) return mapped;
  if (!InsideDataRoot(DataRoot, RemoteFilePath(DataRoot, mapped))) return Refusal();
  return mapped;
}

std::string RemoteFilePath(const std::string& DataRoot, const TRemoteFileName& Name) {
  return Name.Bare() ? RootFolder(DataRoot) + Name.Path : Name.Path;
}
