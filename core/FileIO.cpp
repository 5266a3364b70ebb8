#include "core/FileIO.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <deque>
#include <filesystem>
#include <mutex>
#include <new>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "core/AppContext.h"
#include "core/HugePages.h"
#include "core/StackLocal.h"
#include "core/Lang.h"
#include "core/RemoteFileName.h"

namespace {

// Zero to go on, else the errno value a test wants the step to fail with.
int InjectedFault(TFileStep step, const std::string& path) {
  const TFileFaults* faults = TAppContext::Instance().Get<TFileFaults>();
  return faults && faults->Inject ? faults->Inject(step, path) : 0;
}

// The reasons a file error names most, as the C library words them in English; the
// language table holds the operator's words for them. Any other reason keeps the system's
// own text.
struct TKnownReason {
  int Code;
  const char* English;
};
constexpr TKnownReason KnownReasons[] = {
    {ENOENT, "No such file or directory"},
    {ENOTDIR, "Not a directory"},
    {EISDIR, "Is a directory"},
    {EACCES, "Permission denied"},
    {EPERM, "Operation not permitted"},
    {EROFS, "Read-only file system"},
    {ENOSPC, "No space left on device"},
    {EDQUOT, "Disk quota exceeded"},
    {EEXIST, "File exists"},
    {ENAMETOOLONG, "File name too long"},
    {ELOOP, "Too many levels of symbolic links"},
    {EMFILE, "Too many open files"},
    {ENFILE, "Too many open files in system"},
    {EIO, "Input/output error"},
    {EFBIG, "File too large"},
    {EBUSY, "Device or resource busy"},
    {EXDEV, "Invalid cross-device link"},
};

std::string ReasonText(int errorCode) {
  for (const TKnownReason& reason : KnownReasons) {
    if (reason.Code == errorCode) return Translated(reason.English);
  }
  char buffer[256];
  // The GNU variant returns the text, which may or may not live in the buffer.
  return strerror_r(errorCode, buffer, sizeof buffer);
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The file a write to `path` lands in: symbolic links are followed to their destination,
// which need not exist yet.
std::string WriteDestination(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = readlink(current.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<std::size_t>(n) >= target.size()) return current;
    target.resize(static_cast<std::size_t>(n));
    current = (!target.empty() && target[0] == '/') ? target : DirectoryOf(current) + "/" + target;
  }
  return current;  // a loop of links: the rename then replaces the last link seen
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Temporary files are named ".kvezo-" + 16 lower-case hex digits + ".tmp".
constexpr const char* TemporaryPrefix = ".kvezo-";
constexpr const char* TemporarySuffix = ".tmp";
constexpr std::size_t TemporaryHexDigits = 16;
constexpr std::size_t TemporaryNameSize =
    std::string_view(TemporaryPrefix).size() + TemporaryHexDigits + std::string_view(TemporarySuffix).size() + 1;

bool IsTemporaryName(std::string_view name) {
  const std::string_view prefix = TemporaryPrefix, suffix = TemporarySuffix;
  if (name.size() != prefix.size() + TemporaryHexDigits + suffix.size()) return false;
  if (name.substr(0, prefix.size()) != prefix || name.substr(name.size() - suffix.size()) != suffix) return false;
  for (char c : name.substr(prefix.size(), TemporaryHexDigits))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// 0 when locked, else the reason: EWOULDBLOCK while another holds the lock.
int LockError(int fd) {
  int result;
  do {
    result = flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : errno;
}
bool TryLock(int fd) { return LockError(fd) == 0; }

enum class TTemporaryLock { Held, Taken, Unsupported };

// Locks a new temporary file until its rename. Taken: a sweep of another instance holds
// it, taking it for a leftover, and removes it. A file system that has no such locks (some
// network ones) makes the save go on without: there no sweep can lock a file either, so
// none removes one.
TTemporaryLock LockTemporary(int fd, const std::string& path) {
  const int fault = InjectedFault(TFileStep::Lock, path);
  const int error = fault ? fault : LockError(fd);
  if (error == 0) return TTemporaryLock::Held;
  return error == EWOULDBLOCK ? TTemporaryLock::Taken : TTemporaryLock::Unsupported;
}

// The descriptor still names the file `name` of the folder (a sweep may have removed it
// meanwhile).
bool StillLinkedAt(int fd, int folder, const char* name) {
  struct stat held {}, named {};
  return fstat(fd, &held) == 0 && fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Removes the folder's leftover temporary files; the folder descriptor stays open. False
// when the folder could not be read.
bool SweepLeftoversAt(int folder, const std::string& folderPath, int& removed) {
  removed = 0;
  if (InjectedFault(TFileStep::List, folderPath)) return false;
  const int listing = fcntl(folder, F_DUPFD_CLOEXEC, 0);
  DIR* dir = listing >= 0 ? fdopendir(listing) : nullptr;
  if (!dir) {
    if (listing >= 0) close(listing);
    return false;
  }
  while (const dirent* entry = readdir(dir)) {
    if (!IsTemporaryName(entry->d_name)) continue;
    // Only a regular file is opened: a device node or a fifo of our name is never touched.
    struct stat st {};
    if (fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    // Never follows a link, never blocks on a fifo, should one take the name meanwhile.
    const int fd = openat(folder, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    // A save of this or another instance holds its file locked until it is renamed.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && TryLock(fd) && StillLinkedAt(fd, folder, entry->d_name) &&
        unlinkat(folder, entry->d_name, 0) == 0)
      ++removed;
    close(fd);
  }
  closedir(dir);
  return true;
}

// The folders swept in this run. A leftover stems from a save killed before its rename, so
// one sweep of a folder per run finds what there is to find; a save does not read the whole
// folder again each time. Clients can make folders without end, so only the most recent
// MaxSweptFolders are kept: a folder forgotten is merely swept once more.
std::mutex SweptMutex;
std::set<std::string> SweptFolders;
std::deque<std::string> SweptOrder;  // oldest first

bool Swept(const std::string& folderPath) {
  const std::lock_guard lock(SweptMutex);
  return SweptFolders.count(WithoutTrailingSlashes(folderPath)) != 0;
}

int SweepAndRemember(int folder, const std::string& folderPath) {
  int removed = 0;
  if (SweepLeftoversAt(folder, folderPath, removed)) {
    const std::lock_guard lock(SweptMutex);
    std::string key = WithoutTrailingSlashes(folderPath);
    if (SweptFolders.insert(key).second) {
      SweptOrder.push_back(std::move(key));
      while (SweptOrder.size() > MaxSweptFolders) {
        SweptFolders.erase(SweptOrder.front());
        SweptOrder.pop_front();
      }
    }
  }
  return removed;
}

// The random part of temporary names. Seeded once per thread and again in a child after
// a fork (which would otherwise repeat its parent's names): a system random device per
// save costs more than the rest of a small save's user-side work. A repeat is harmless
// anyway, as the exclusive open tries the next name.
std::uint64_t NextTemporaryName() {
  static std::atomic<unsigned> counter{0};
  thread_local pid_t seededFor = 0;
  thread_local std::mt19937_64 names;
  const pid_t pid = getpid();
  if (seededFor != pid) {
    std::random_device device;
    names.seed((static_cast<std::uint64_t>(device()) << 32) ^ device() ^ (static_cast<std::uint64_t>(pid) << 20) ^
               counter++);
    seededFor = pid;
  }
  return names();
}

[[noreturn]] void ThrowWithText(const char* en, const char* ru, const std::string& path, int errorCode) {
  throw EFileError(std::string(LangText(en, ru)) + " " + QuotedUserText(path) + ": " + ReasonText(errorCode), path,
                   errorCode);
}

[[noreturn]] void ThrowReadRefusal(const std::string& path, const std::string& cause, int errorCode) {
  throw EFileRefused(std::string(LangText("Cannot read file", "Не удалось прочитать файл")) + " " +
                         QuotedUserText(path) + ": " + cause,
                     path, errorCode);
}

[[noreturn]] void ThrowNotRegular(const std::string& path) {
  ThrowReadRefusal(path, LangText("not a regular file", "не обычный файл"), EINVAL);
}

[[noreturn]] void ThrowTooLarge(const std::string& path, std::uint64_t size, std::uint64_t maxBytes) {
  ThrowReadRefusal(path,
                   std::string(LangText("the file holds ", "файл занимает ")) + std::to_string(size) +
                       LangText(" bytes, more than the ", " байт, больше допустимых ") + std::to_string(maxBytes) +
                       LangText(" bytes this kind of file may hold", " байт для файлов этого вида"),
                   EFBIG);
}

void CountRead(std::size_t n) {
  if (TFileFaults* faults = TAppContext::Instance().Get<TFileFaults>()) faults->BytesRead += n;
}

// A file opened to be read: a descriptor of a regular file no larger than maxBytes, or -1
// when the path does not exist or names a folder. Opened without blocking, so a fifo with no
// writer or a device that waits for its hardware cannot hold the caller; anything but a
// regular file is refused before it is read, and so is a file over the bound.
struct TReadable {
  int Fd = -1;
  std::uint64_t Size = 0;
};

TReadable OpenReadable(const std::string* root, const std::string& path, std::uint64_t maxBytes) {
  const int fault = InjectedFault(TFileStep::Open, path);
  constexpr int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY;
  const int fd = fault  ? -1
                 : root ? OpenInsideDataRoot(*root, path, flags)
                        : open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) {
    const int error = fault ? fault : errno;
    if (error == ENOENT || error == ENOTDIR || error == EISDIR) return {};
    // What a socket file answers to an open.
    if (error == ENXIO) ThrowNotRegular(path);
    ThrowFileError(TFileStep::Open, path, error);
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    const int error = errno;
    close(fd);
    ThrowFileError(TFileStep::Read, path, error);
  }
  if (S_ISDIR(st.st_mode)) {
    close(fd);
    return {};
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    ThrowNotRegular(path);
  }
  const std::uint64_t size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  if (size > maxBytes) {
    close(fd);
    ThrowTooLarge(path, size, maxBytes);
  }
  return {fd, size};
}

// A save fails as a write, whichever of its steps it was: the operator asked to write.
[[noreturn]] void ThrowSaveError(const std::string& path, int errorCode) {
  ThrowWithText("Cannot write file", "Не удалось записать файл", path, errorCode);
}

thread_local const TRemoteFileScope* InnermostScope = nullptr;
thread_local const TSaveBound* InnermostBound = nullptr;
KVEZO_FOLLOWS_STACK(InnermostScope);
KVEZO_FOLLOWS_STACK(InnermostBound);

[[noreturn]] void ThrowSaveTooLarge(const std::string& path, std::uint64_t size, std::uint64_t maxBytes) {
  throw ESaveRefused(std::string(LangText("Cannot write file", "Не удалось записать файл")) + " " +
                         QuotedUserText(path) + ": " + LangText("the file would hold ", "файл занял бы ") +
                         std::to_string(size) + LangText(" bytes, more than the ", " байт, больше допустимых ") +
                         std::to_string(maxBytes) +
                         LangText(" bytes this kind of file may hold", " байт для файлов этого вида"),
                     path, EFBIG);
}

std::string NameIn(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The folder holding `path`, opened beneath the root, and the name in it; -1 with errno.
int OpenFolderBeneath(const std::string& root, const std::string& path, std::string& name) {
  name = NameIn(path);
  if (name.empty() || name == "." || name == "..") {
    errno = EISDIR;
    return -1;
  }
  return OpenInsideDataRoot(root, DirectoryOf(path), O_RDONLY | O_DIRECTORY);
}

// Where a save beneath the root lands: a link at the name is followed as long as its
// destination stays beneath the root. The folder descriptor, with its path and the name in
// it.
int SaveFolderBeneath(const std::string& root, const std::string& path, std::string& folderPath, std::string& name) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    const int folder = OpenFolderBeneath(root, current, name);
    if (folder < 0) return -1;
    std::string target(PATH_MAX, '\0');
    const ssize_t n = readlinkat(folder, name.c_str(), target.data(), target.size());
    if (n < 0) {  // no link (or nothing yet): the name itself is replaced
      folderPath = DirectoryOf(current);
      return folder;
    }
    close(folder);
    target.resize(static_cast<std::size_t>(n));
    current = (!target.empty() && target[0] == '/') ? target : DirectoryOf(current) + "/" + target;
  }
  errno = ELOOP;
  return -1;
}

// Opens a new temporary file in the folder; 0666 less the umask, like any file the
// program creates. The name is short and of fixed length, not made from the target's: every
// name the folder can hold can then be saved. The file is locked until the save closes it,
// which tells sweeps of other instances it is no leftover. -1 with errno.
int CreateTemporaryIn(int folder, const std::string& path, char (&temp)[TemporaryNameSize]) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::snprintf(temp, sizeof temp, "%s%016llx%s", TemporaryPrefix,
                  static_cast<unsigned long long>(NextTemporaryName()), TemporarySuffix);
    const int fd = openat(folder, temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    // Between the open and the lock a sweep may take the file for a leftover: then it is
    // gone, or the sweep removes it, and another name is tried.
    const TTemporaryLock lock = LockTemporary(fd, path);
    if (lock == TTemporaryLock::Unsupported || (lock == TTemporaryLock::Held && StillLinkedAt(fd, folder, temp)))
      return fd;
    close(fd);
  }
  errno = EEXIST;
  return -1;
}

// The temporary file, the write and the rename of a save, all in the open folder (at
// `folderPath`), which is closed at the end; `path` names the save in errors and for the
// fault seam.
// The writer of a save's content into the temporary file: 0, or the errno value of a failed
// write; it may throw, which leaves no file.
using TContentWriter = std::function<int(int fd)>;

void SaveInFolder(int folder, const std::string& folderPath, const std::string& name, const std::string& path,
                  const TContentWriter& write) {
  if (!Swept(folderPath)) SweepAndRemember(folder, folderPath);
  char temp[TemporaryNameSize] = {};
  const int fd = CreateTemporaryIn(folder, path, temp);
  if (fd < 0) {
    const int error = errno;
    close(folder);
    ThrowSaveError(path, error);
  }
  auto discard = [&] {
    close(fd);
    unlinkat(folder, temp, 0);
    close(folder);
  };
  auto fail = [&](int error) {
    discard();
    ThrowSaveError(path, error);
  };
  struct stat st {};
  if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) fchmod(fd, st.st_mode & 07777);
  int fault = InjectedFault(TFileStep::Write, path);
  if (fault) fail(fault);
  int writeError = 0;
  try {
    writeError = write(fd);
  } catch (...) {
    // The writer failed (no memory): no file is left behind.
    discard();
    throw;
  }
  if (writeError != 0) fail(writeError);
  const TFileFaults* faults = TAppContext::Instance().Get<TFileFaults>();
  const bool sync = !(faults && faults->SkipSync);
  fault = InjectedFault(TFileStep::Flush, path);
  if (fault || (sync && fsync(fd) != 0)) fail(fault ? fault : errno);
  // The lock stays until the rename is done, so no sweep removes the file before it.
  fault = InjectedFault(TFileStep::Rename, path);
  if (fault || renameat(folder, temp, folder, name.c_str()) != 0) fail(fault ? fault : errno);
  // The content reached the disk with the fsync; closing only releases the lock.
  close(fd);
  // The rename itself reaches the disk with the folder's entry; a failure here leaves a
  // complete file either way.
  if (sync) fsync(folder);
  close(folder);
}

// Under a save bound, the pieces are counted before they are written; once they pass the
// bound the rest are only counted, so the refusal names the whole size, and the temporary
// file goes with the exception.
TContentWriter PiecesWriter(const std::string& path, const std::function<std::string_view()>& next) {
  return [&path, &next](int fd) {
    const std::uint64_t* bound = SaveBoundBytes();
    const TFileFaults* faults = bound ? TAppContext::Instance().Get<TFileFaults>() : nullptr;
    std::uint64_t size = faults ? faults->BoundedSaveExtraBytes : 0;
    for (std::string_view piece = next(); !piece.empty(); piece = next()) {
      size += piece.size();
      if (bound && size > *bound) {
        for (piece = next(); !piece.empty(); piece = next()) size += piece.size();
        ThrowSaveTooLarge(path, size, *bound);
      }
      if (!WriteAll(fd, piece)) return errno;
    }
    // Extra bytes alone (an empty save) pass the bound too.
    if (bound && size > *bound) ThrowSaveTooLarge(path, size, *bound);
    return 0;
  };
}

// Copies the source's bytes into fd: by the kernel where it can, else through one bounded
// buffer. More than maxBytes (a source that grew meanwhile) fails with EFBIG.
int CopyContent(int source, int fd, const std::string& sourcePath, std::uint64_t maxBytes, std::uint64_t& copied) {
  copied = 0;
  bool kernel = true;
  std::vector<char> buffer;
  for (;;) {
    if (const int fault = InjectedFault(TFileStep::Read, sourcePath)) return fault;
    // One byte past the bound is asked for, to see a file that grew past it.
    const std::uint64_t room = maxBytes + 1 - copied;
    const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(room, 1u << 20));
    ssize_t n;
    if (kernel) {
      n = copy_file_range(source, nullptr, fd, nullptr, chunk, 0);
      if (n < 0 && copied == 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
                                   errno == EPERM || errno == EBADF)) {
        kernel = false;  // a file system or kernel without it: the same bytes through the buffer
        continue;
      }
    } else {
      buffer.resize(std::min<std::size_t>(chunk, 65536));
      n = read(source, buffer.data(), std::min(chunk, buffer.size()));
      if (n > 0 && !WriteAll(fd, std::string_view(buffer.data(), static_cast<std::size_t>(n)))) return errno;
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return 0;
    CountRead(static_cast<std::size_t>(n));
    copied += static_cast<std::uint64_t>(n);
    if (copied > maxBytes) return EFBIG;
  }
}

// The save's folder opened by `open` (errno and -1 when it fails), or the save's error.
template <class TOpen>
int OpenSaveFolder(const std::string& path, TOpen open) {
  const int fault = InjectedFault(TFileStep::Open, path);
  const int folder = fault ? -1 : open();
  if (folder < 0) ThrowSaveError(path, fault ? fault : errno);
  return folder;
}

// The pieces of a save made of one block of bytes.
std::function<std::string_view()> OnePiece(std::string_view bytes) {
  return [bytes, given = false]() mutable { return std::exchange(given, true) ? std::string_view() : bytes; };
}

bool MakeFolderBeneath(const std::string& root, const std::string& path, bool parents) {
  const std::string base = WithoutTrailingSlashes(root);
  std::vector<std::string> made;  // the folder and, with parents, those above it up to the root
  for (std::string at = WithoutTrailingSlashes(path); at.size() > base.size(); at = DirectoryOf(at)) {
    made.push_back(at);
    if (!parents) break;
  }
  for (auto it = made.rbegin(); it != made.rend(); ++it) {
    std::string name;
    const int parent = OpenFolderBeneath(root, *it, name);
    if (parent < 0) return false;
    mkdirat(parent, name.c_str(), 0777);  // one that exists is checked below
    close(parent);
  }
  const int fd = OpenInsideDataRoot(root, path, O_PATH | O_DIRECTORY);
  if (fd < 0) return false;
  close(fd);
  return true;
}

}  // namespace

void ThrowFileError(TFileStep step, const std::string& path, int errorCode) {
  switch (step) {
    case TFileStep::Open:
    case TFileStep::Read:
      ThrowWithText("Cannot read file", "Не удалось прочитать файл", path, errorCode);
    case TFileStep::Remove:
      ThrowWithText("Cannot delete file", "Не удалось удалить файл", path, errorCode);
    default:
      ThrowSaveError(path, errorCode);
  }
}

void TByteBuffer::TFree::operator()(char* p) const { ::operator delete(p); }

void TByteBuffer::Reserve(std::size_t n) {
  if (n <= Room) return;
  // Through operator new, as a string's storage, so that what counts the program's heap
  // counts the file's bytes too.
  std::unique_ptr<char, TFree> grown(static_cast<char*>(::operator new(n)));
  if (Used > 0) std::memcpy(grown.get(), Bytes.get(), Used);
  Bytes = std::move(grown);
  Room = n;
}

void TByteBuffer::Append(const char* data, std::size_t n) {
  if (Used + n > Room) Reserve(std::max(Used + n, 2 * Room));
  std::memcpy(Bytes.get() + Used, data, n);
  Used += n;
}

namespace {

// The same read into either kind of storage.
void Reserve(std::string& bytes, std::size_t n) { bytes.reserve(n); }
void Reserve(TByteBuffer& bytes, std::size_t n) { bytes.Reserve(n); }
void Resize(std::string& bytes, std::size_t n) { bytes.resize(n); }
void Resize(TByteBuffer& bytes, std::size_t n) { bytes.Resize(n); }
char* DataOf(std::string& bytes) { return bytes.data(); }
char* DataOf(TByteBuffer& bytes) { return bytes.Data(); }
std::size_t SizeOf(const std::string& bytes) { return bytes.size(); }
std::size_t SizeOf(const TByteBuffer& bytes) { return bytes.Size(); }
std::size_t CapacityOf(const std::string& bytes) { return bytes.capacity(); }
std::size_t CapacityOf(const TByteBuffer& bytes) { return bytes.Capacity(); }
void Append(std::string& bytes, const char* data, std::size_t n) { bytes.append(data, n); }
void Append(TByteBuffer& bytes, const char* data, std::size_t n) { bytes.Append(data, n); }

template <class TBytes>
std::optional<TBytes> ReadWhole(const std::string& path, std::uint64_t maxBytes) {
  const TReadable file = OpenReadable(RemoteFileScopeRoot(), path, maxBytes);
  const int fd = file.Fd;
  if (fd < 0) return std::nullopt;
  TBytes bytes;
  // Sized once from the file's length and read straight into: a growing string would hold
  // up to three times the file while it doubles. What lies beyond that length (a file that
  // grew meanwhile) comes through the buffer, up to the bound.
  try {
    Reserve(bytes, static_cast<std::size_t>(file.Size));
  } catch (...) {
    close(fd);
    throw;
  }
  OfferHugePages(DataOf(bytes), CapacityOf(bytes));
  Resize(bytes, static_cast<std::size_t>(file.Size));
  std::size_t used = 0;
  char buffer[65536];
  for (;;) {
    const bool direct = used < SizeOf(bytes);
    char* const into = direct ? DataOf(bytes) + used : buffer;
    const std::size_t room = direct ? SizeOf(bytes) - used : sizeof buffer;
    const int fault = InjectedFault(TFileStep::Read, path);
    const ssize_t n = fault ? -1 : read(fd, into, room);
    if (n < 0) {
      const int error = fault ? fault : errno;
      if (error == EINTR) continue;
      close(fd);
      ThrowFileError(TFileStep::Read, path, error);
    }
    if (n == 0) break;
    CountRead(static_cast<std::size_t>(n));
    if (direct) {
      used += static_cast<std::size_t>(n);
    } else {
      try {
        Append(bytes, buffer, static_cast<std::size_t>(n));
      } catch (...) {
        close(fd);
        throw;
      }
      used = SizeOf(bytes);
    }
    if (used > maxBytes) {
      close(fd);
      ThrowTooLarge(path, used, maxBytes);
    }
  }
  close(fd);
  Resize(bytes, used);  // a file that shrank meanwhile
  return bytes;
}

}  // namespace

std::optional<std::string> ReadFileBytes(const std::string& path, std::uint64_t maxBytes) {
  return ReadWhole<std::string>(path, maxBytes);
}

std::optional<TByteBuffer> ReadFileBuffer(const std::string& path, std::uint64_t maxBytes) {
  return ReadWhole<TByteBuffer>(path, maxBytes);
}

void ThrowFileMissing(const std::string& path) {
  throw EFileMissing(std::string(LangText("Cannot read file", "Не удалось прочитать файл")) + " " +
                         QuotedUserText(path) + ": " + ReasonText(ENOENT),
                     path, ENOENT);
}

int SweepLeftoverTemporaries(const std::string& folder) {
  const std::string folderPath = folder.empty() ? "." : folder;
  const int dir = open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return 0;
  const int removed = SweepAndRemember(dir, folderPath);
  close(dir);
  return removed;
}

void SaveFilePieces(const std::string& path, const std::function<std::string_view()>& next) {
  std::string folderPath, name;
  int folder;
  if (const std::string* root = RemoteFileScopeRoot()) {
    folder = OpenSaveFolder(path, [&] { return SaveFolderBeneath(*root, path, folderPath, name); });
  } else {
    const std::string target = WriteDestination(path);
    folderPath = DirectoryOf(target);
    name = NameIn(target);
    folder = OpenSaveFolder(path, [&] {
      const int fd = open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      // A folder one may write in but not list still takes the save (and goes unswept).
      return fd < 0 && errno == EACCES ? open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC) : fd;
    });
  }
  SaveInFolder(folder, folderPath, name, path, PiecesWriter(path, next));
}

void SaveFileBytes(const std::string& path, std::string_view bytes) { SaveFilePieces(path, OnePiece(bytes)); }

void DeleteFileIfExists(const std::string& path) {
  const int fault = InjectedFault(TFileStep::Remove, path);
  int error = fault;
  if (!fault) {
    if (const std::string* root = RemoteFileScopeRoot()) {
      std::string name;
      const int folder = OpenFolderBeneath(*root, path, name);
      const bool removed = folder >= 0 && unlinkat(folder, name.c_str(), 0) == 0;
      error = errno;
      if (folder >= 0) close(folder);
      if (removed) return;
    } else {
      if (unlink(path.c_str()) == 0) return;
      error = errno;
    }
  }
  if (error == ENOENT || error == ENOTDIR) return;
  ThrowFileError(TFileStep::Remove, path, error);
}

void SaveRemoteFileBytes(const std::string& DataRoot, const std::string& Path, std::string_view bytes) {
  std::string name;
  const int folder = OpenSaveFolder(Path, [&] { return OpenFolderBeneath(DataRoot, Path, name); });
  const std::function<std::string_view()> next = OnePiece(bytes);
  SaveInFolder(folder, DirectoryOf(Path), name, Path, PiecesWriter(Path, next));
}

bool CopyRemoteFile(const std::string& DataRoot, const std::string& Source, const std::string& Destination,
                    std::uint64_t maxBytes) {
  const TReadable source = OpenReadable(&DataRoot, Source, maxBytes);
  if (source.Fd < 0) return false;
  struct TCloser {
    int Fd;
    ~TCloser() { close(Fd); }
  } closer{source.Fd};
  std::string name;
  const int folder = OpenSaveFolder(Destination, [&] { return OpenFolderBeneath(DataRoot, Destination, name); });
  SaveInFolder(folder, DirectoryOf(Destination), name, Destination, [&](int fd) {
    std::uint64_t copied = 0;
    const int error = CopyContent(source.Fd, fd, Source, maxBytes, copied);
    // The source's own cause, as a read of it would name it: it grew past the bound meanwhile.
    if (error == EFBIG) ThrowTooLarge(Source, copied, maxBytes);
    return error;
  });
  return true;
}

bool MakeFolder(const std::string& path, bool parents) {
  if (const int fault = InjectedFault(TFileStep::MakeFolder, path)) {
    errno = fault;
    return false;
  }
  if (const std::string* root = RemoteFileScopeRoot()) return MakeFolderBeneath(*root, path, parents);
  std::error_code error;
  if (parents) std::filesystem::create_directories(path, error);
  else ::mkdir(path.c_str(), 0777);
  return std::filesystem::is_directory(path, error);
}

TRemoteFileScope::TRemoteFileScope(std::string DataRoot) : Root(std::move(DataRoot)), Outer(InnermostScope) {
  InnermostScope = this;
}

TRemoteFileScope::~TRemoteFileScope() { InnermostScope = Outer; }

TSaveBound::TSaveBound(std::uint64_t MaxBytes) : Bound(MaxBytes), Outer(InnermostBound) { InnermostBound = this; }

TSaveBound::~TSaveBound() { InnermostBound = Outer; }

const std::uint64_t* SaveBoundBytes() { return InnermostBound ? &InnermostBound->Bound : nullptr; }

const std::string* RemoteFileScopeRoot() { return InnermostScope ? &InnermostScope->Root : nullptr; }
