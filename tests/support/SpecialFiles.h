#pragma once
// Files that are not regular files, made where a test wants them: a fifo, a socket and a
// character device node. A reader that blocked on such a fifo would hold the test for good;
// TFifoUnjammer turns that hang into a failure: if the test has not released it long
// after any sensible end, it keeps opening every fifo for writing and closing it, so a
// blocked reader reads an empty file and the test's checks show what went wrong. It never paces a
// test: a sound test releases it at its end.

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

enum class TSpecialFile { Fifo, Socket, CharDevice };

inline const char* SpecialFileName(TSpecialFile kind) {
  switch (kind) {
    case TSpecialFile::Fifo: return "fifo";
    case TSpecialFile::Socket: return "socket";
    case TSpecialFile::CharDevice: return "device";
  }
  return "?";
}

// Makes the file; false with the reason when this machine cannot. A device node needs root
// (a link to one outside the data root would be refused as leading out of it anyway); it is
// the null device, harmless to open.
inline bool MakeSpecialFile(TSpecialFile kind, const std::string& path, std::string& why) {
  switch (kind) {
    case TSpecialFile::Fifo:
      if (::mkfifo(path.c_str(), 0600) == 0) return true;
      break;
    case TSpecialFile::Socket: {
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      if (path.size() >= sizeof address.sun_path) {
        why = "socket path too long: " + path;
        return false;
      }
      std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
      if (fd >= 0) ::close(fd);
      if (bound) return true;
      break;
    }
    case TSpecialFile::CharDevice:
      if (::geteuid() != 0) {
        why = "making a device node needs root";
        return false;
      }
      if (::mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) return true;
      break;
  }
  why = std::string("cannot make ") + SpecialFileName(kind) + " " + path + ": " + std::strerror(errno);
  return false;
}

class TFifoUnjammer {
 public:
  explicit TFifoUnjammer(std::vector<std::string> fifos, std::chrono::seconds patience = std::chrono::seconds(120))
      : Fifos(std::move(fifos)), Thread([this, patience] {
          std::unique_lock lock(Mutex);
          if (Released.wait_for(lock, patience, [this] { return Done; })) return;
          // Jammed: every reader that blocks from now on is let through too.
          do {
            for (const std::string& fifo : Fifos) {
              const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
              if (fd >= 0) ::close(fd);
            }
          } while (!Released.wait_for(lock, std::chrono::milliseconds(100), [this] { return Done; }));
        }) {}
  ~TFifoUnjammer() {
    {
      const std::lock_guard lock(Mutex);
      Done = true;
    }
    Released.notify_all();
    Thread.join();
  }
  TFifoUnjammer(const TFifoUnjammer&) = delete;
  TFifoUnjammer& operator=(const TFifoUnjammer&) = delete;

 private:
  std::vector<std::string> Fifos;
  std::mutex Mutex;
  std::condition_variable Released;
  bool Done = false;
  std::thread Thread;
};
