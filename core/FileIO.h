#pragma once
// Whole-file reading and the one safe way to replace a file: the new content goes to a
// temporary file in the target's folder, is flushed and renamed over the target, so a
// crash or a full disk leaves either the old file or the new one, never a half-written
// or missing file. Every failure throws EFileError naming the path and the reason.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/Errors.h"
#include "core/FileLimits.h"

// The steps of file access at which a test can make the system fail.
// Lock is the lock a save's temporary file holds until it is renamed; List the reading of
// a folder's entries by a sweep of leftover temporary files (a failure skips the sweep);
// Link a hard link that moves a file aside (a file system without them fails it).
enum class TFileStep { Open, Read, Write, Flush, Rename, Remove, Lock, MakeFolder, List, Link };

// Installed in the application context by tests only: called before each step; a
// non-zero errno value makes the step fail with that reason.
struct TFileFaults {
  std::function<int(TFileStep step, const std::string& path)> Inject;
  // Benchmarks only: saves leave out their two fsyncs, to time the rest apart from the disk.
  bool SkipSync = false;
  // The bytes every reader (and a copy's source) took from files while this is installed.
  std::atomic<std::uint64_t> BytesRead{0};
  // A save under a TSaveBound counts this many bytes beyond those it is given, so that a
  // bound of hundreds of megabytes is reached by a small file.
  std::uint64_t BoundedSaveExtraBytes = 0;
};

// A file refused before it was read: no regular file, or larger than its reader takes.
class EFileRefused : public EFileError {
 public:
  using EFileError::EFileError;
};

// A save refused whole before it wrote anything (a file over its kind's bound, one that
// another part of the program reads): the file there stays as it was.
class ESaveRefused : public EFileRefused {
 public:
  using EFileRefused::EFileRefused;
};

// A file asked for by name that is not there (ThrowFileMissing).
class EFileMissing : public EFileError {
 public:
  using EFileError::EFileError;
};

// Readers that name no bound of their own: as much as the largest file any reader takes.
inline constexpr std::uint64_t MaxReadFileBytes = MaxStateFileBytes;

// The whole content of a file; nothing when the path does not exist or names a folder.
// Throws EFileError when the file exists but cannot be read. The file is opened without
// blocking and must be a regular file: a fifo, socket or device node is refused at once
// ("not a regular file"), so no peer can stall the program on one. A file larger than
// maxBytes is refused before any of it is read, and so is one that grows past it meanwhile.
std::optional<std::string> ReadFileBytes(const std::string& path, std::uint64_t maxBytes = MaxReadFileBytes);

// Bytes in storage of their own that nothing sets before it is written: a file read whole
// into it is written once, by the read, instead of being zeroed first. Grows by whole
// copies; the bytes a Resize adds hold whatever was there until written.
class TByteBuffer {
 public:
  TByteBuffer() = default;
  // A buffer moved from is empty: no storage, no size, no room.
  TByteBuffer(TByteBuffer&& other) noexcept
      : Bytes(std::move(other.Bytes)), Used(std::exchange(other.Used, 0)), Room(std::exchange(other.Room, 0)) {}
  TByteBuffer& operator=(TByteBuffer&& other) noexcept {
    Bytes = std::move(other.Bytes);
    Used = std::exchange(other.Used, 0);
    Room = std::exchange(other.Room, 0);
    return *this;
  }
  TByteBuffer(const TByteBuffer&) = delete;
  TByteBuffer& operator=(const TByteBuffer&) = delete;

  char* Data() { return Bytes.get(); }
  const char* Data() const { return Bytes.get(); }
  std::size_t Size() const { return Used; }
  std::size_t Capacity() const { return Room; }
  std::string_view View() const { return {Bytes.get(), Used}; }
  // Room for n bytes in all; throws std::bad_alloc.
  void Reserve(std::size_t n);
  void Resize(std::size_t n) {
    Reserve(n);
    Used = n;
  }
  void Append(const char* data, std::size_t n);

 private:
  struct TFree {
    void operator()(char* p) const;
  };
  std::unique_ptr<char, TFree> Bytes;
  std::size_t Used = 0;
  std::size_t Room = 0;
};

// ReadFileBytes into a TByteBuffer, by the same rules.
std::optional<TByteBuffer> ReadFileBuffer(const std::string& path, std::uint64_t maxBytes = MaxReadFileBytes);

// Throws EFileMissing ("Cannot read file", the path, ENOENT): for a caller to whom a
// missing file is no empty one, once its read found nothing at the path (no file, or a
// folder), as ReadFileBytes tells by giving nothing.
[[noreturn]] void ThrowFileMissing(const std::string& path);

// Replaces (or creates) the file with exactly these bytes. A symbolic link is followed and
// its destination replaced. Leftovers of killed saves in the destination's folder are
// swept first, once per folder in a run. An existing file keeps its permission bits. On
// failure the target stays as it was, the temporary file is gone and EFileError is thrown.
void SaveFileBytes(const std::string& path, std::string_view bytes);
// The same save with the bytes made piece by piece: `next` gives the next piece, valid
// until it is called again, and an empty one at the end. A writer can so reuse one buffer
// instead of holding the whole file. An exception from `next` leaves no file either.
void SaveFilePieces(const std::string& path, const std::function<std::string_view()>& next);

// While one lives on a thread, every save made on that thread (SaveFileBytes,
// SaveFilePieces, SaveRemoteFileBytes) that would write more than MaxBytes is refused: it
// throws ESaveRefused naming the path, the size the file would have had and the bound
// (EFBIG), and the target stays as it was. A kind of file whose reader takes at most
// MaxBytes is so never written larger. Bounds nest; the innermost counts.
class TSaveBound {
 public:
  explicit TSaveBound(std::uint64_t MaxBytes);
  ~TSaveBound();
  TSaveBound(const TSaveBound&) = delete;
  TSaveBound& operator=(const TSaveBound&) = delete;

 private:
  std::uint64_t Bound;
  const TSaveBound* Outer;
  friend const std::uint64_t* SaveBoundBytes();
};

// The bound of the thread's innermost TSaveBound, or null outside every bound.
const std::uint64_t* SaveBoundBytes();

// How many folders a run remembers as swept; beyond that the oldest is forgotten.
inline constexpr std::size_t MaxSweptFolders = 1024;

// Removes what saves killed before their rename left in `folder`: regular files named
// ".kvezo-" + 16 lower-case hex digits + ".tmp" that no running save holds locked. No
// other file, link, folder, device node or fifo is opened or touched. Returns how many were
// removed. It sweeps whenever called; a folder read in full here or by a save is not swept
// again by the saves of this run (of the last MaxSweptFolders folders swept).
int SweepLeftoverTemporaries(const std::string& folder);

// Deletes the file; a path that does not exist is no error. Throws EFileError when the
// file stays.
void DeleteFileIfExists(const std::string& path);

// Makes the folder, and with `parents` every missing folder above it; a folder that exists
// already is no error. True when the folder exists afterwards.
bool MakeFolder(const std::string& path, bool parents);

// The exception for a failed step on a path, with the system's reason for errno value: a
// failed open or read says "Cannot read file", a failed delete "Cannot delete file", any
// other step "Cannot write file". SaveFileBytes reports all its steps as a write.
[[noreturn]] void ThrowFileError(TFileStep step, const std::string& path, int errorCode);

// The save for a file a remote client names (Path inside DataRoot, as InsideDataRoot
// takes it): the folder is opened relative to the data root without following a link out
// of it, and the temporary file and the rename are made in that open folder, so no link
// swapped in meanwhile can turn the write elsewhere. A link at the name itself is replaced,
// not followed. A way out of the data root fails with EXDEV; otherwise as SaveFileBytes.
void SaveRemoteFileBytes(const std::string& DataRoot, const std::string& Path, std::string_view bytes);

// Copies the regular file Source to Destination (both inside DataRoot, as InsideDataRoot
// takes them) through the kernel, never holding the file in memory, into the save of
// SaveRemoteFileBytes: a temporary file, locked until it is renamed over the destination.
// False when Source does not exist or names a folder. The source is refused as ReadFileBytes
// refuses it (not a regular file, or larger than maxBytes); failures throw EFileError.
bool CopyRemoteFile(const std::string& DataRoot, const std::string& Source, const std::string& Destination,
                    std::uint64_t maxBytes);

// While one lives on a thread, every step of the functions above made on that thread
// (open, read, save, rename, delete, making folders) resolves its path beneath DataRoot at
// the moment it happens, never by the plain path again: a link swapped into the data folder
// after a remote name was checked cannot lead the step out of it (EXDEV). Links that stay
// inside are followed as before, a save's link at the name included. Scopes nest; the
// innermost root counts.
class TRemoteFileScope {
 public:
  explicit TRemoteFileScope(std::string DataRoot);
  ~TRemoteFileScope();
  TRemoteFileScope(const TRemoteFileScope&) = delete;
  TRemoteFileScope& operator=(const TRemoteFileScope&) = delete;

 private:
  std::string Root;
  const TRemoteFileScope* Outer;
  friend const std::string* RemoteFileScopeRoot();
};

// The data root of the thread's innermost scope, or null outside every scope.
const std::string* RemoteFileScopeRoot();
