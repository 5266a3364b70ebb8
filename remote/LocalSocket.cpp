#include "remote/LocalSocket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr std::size_t AddressRoom = sizeof(sockaddr_un{}.sun_path);
// The longest prefix a folder's descriptor gives: "/proc/self/fd/" and a descriptor
// number of up to ten digits, then the slash.
constexpr std::size_t DescriptorPrefix = 14 + 10 + 1;

// Without /proc (a bare container) a path is used as it stands, where it fits.
bool ProcDescriptorsVisible() {
  static const bool visible = ::access("/proc/self/fd", X_OK) == 0;
  return visible;
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Runs `act` on the address of `path` reached through a descriptor of its folder; its
// result, with errno as `act` left it.
template <class TAct>
int AtAddress(const std::string& path, TAct act) {
  if (!LocalSocketFits(path)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (!ProcDescriptorsVisible()) {
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return act(address);
  }
  const int folder = ::open(FolderOf(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return -1;
  const std::string via = "/proc/self/fd/" + std::to_string(folder) + "/" + NameOf(path);
  std::memcpy(address.sun_path, via.c_str(), via.size() + 1);
  const int result = act(address);
  const int error = errno;
  ::close(folder);
  errno = error;
  return result;
}

}  // namespace

bool LocalSocketFits(const std::string& path) {
  const std::string name = NameOf(path);
  if (name.empty()) return false;
  if (!ProcDescriptorsVisible()) return path.size() < AddressRoom;
  return DescriptorPrefix + name.size() < AddressRoom;
}

int BindLocalSocket(int fd, const std::string& path) {
  return AtAddress(path, [fd](const sockaddr_un& address) {
    return ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  });
}

int ConnectLocalSocket(int fd, const std::string& path) {
  return AtAddress(path, [fd](const sockaddr_un& address) {
    int result;
    do {
      result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (result != 0 && errno == EINTR);
    return result;
  });
}
