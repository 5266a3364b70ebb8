#pragma once
// A claim on a file of fixed name that every instance sharing a data folder writes and
// then hands on, such as the print image "$$temp.bmp": taken before the file is written
// and held until its use ends, so that no other instance replaces it meanwhile.
//
// The claim is an advisory lock on the file's folder itself: every instance sharing the
// folder sees it, whatever its user or runtime folder; a file replaced by a rename cannot
// carry a lock, and a lock file beside it would be one more file in the operator's folder.
// Claims of one process share the folder's lock, so a print started from inside another's
// wait on the event loop goes on. A folder that cannot be opened, or whose file system has
// no such locks (some network ones), takes the file unclaimed, as a save goes on there
// without the lock of its temporary file. Each attempt first asks the file fault seam
// (TFileFaults, step Lock, with the folder's path).

#include <cstdint>
#include <string>

// How long a claim waits for another instance's use of the file to end: a render, a save
// and a hand-off to the desktop take far less.
inline constexpr std::int64_t FileUseWaitMs = 5000;

class TFileUseClaim {
 public:
  // Claims the folder of `path`. While another instance holds it, waits on the event loop
  // (when one is installed), trying again every few milliseconds, for at most `waitMs`;
  // then throws EFileError for a write of `path` (EBUSY).
  explicit TFileUseClaim(const std::string& path, std::int64_t waitMs = FileUseWaitMs);
  ~TFileUseClaim();
  TFileUseClaim(const TFileUseClaim&) = delete;
  TFileUseClaim& operator=(const TFileUseClaim&) = delete;

  // False when the file was taken unclaimed (no lock on its folder's file system).
  bool Held() const { return Key.Fd >= 0; }

 private:
  enum class TTry { Held, Busy, Unclaimed };
  TTry Try();

  struct TKey {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    int Fd = -1;  // the lock's descriptor, shared by the process's claims on the folder
  };
  std::string Folder;
  TKey Key;
};
