// MMEMory:TRANsfer?: a file of the data root sent as a definite-length block with eight
// length digits. The name comes from a peer on the bus, so it is read inside the data root
// only (the remote file-name policy, links included); anything else is a parameter error
// and nothing is opened.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "bridge/BusText.h"
#include "bridge/DeviceFramework.h"
#include "core/RemoteFileName.h"
#include "core/UserText.h"

namespace {

constexpr std::size_t LongestName = 255;
constexpr std::size_t HeaderSize = 10;  // "#8" and eight digits
constexpr std::size_t MaxCount = 99999999;

// The whole path or nothing: a refused or unplaceable name gives an empty text.
std::string ResolveTransferName(const std::string& dataRoot, std::string_view busName) {
  if (dataRoot.empty()) return {};
  const TRemoteFileName mapped = ResolveRemoteFileName(dataRoot, BstrFromText(busName));
  if (mapped.Refused()) return {};
  return RemoteFilePath(dataRoot, mapped);
}

// Reads up to `size` bytes; fewer only at the end of the file. -1 on a read error.
long long ReadUpTo(int fd, std::uint8_t* out, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, out + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<long long>(done);
}

}  // namespace

void CDeviceFramework::TransferFile(const ScpiUnit& unit) {
  const ScpiParam& param = unit.Params[0];
  if (param.Kind != ScpiParamKind::String) {
    PushError(ScpiDataTypeError);
    return;
  }
  if (param.Text.size() > LongestName) {
    PushError(220);
    return;
  }
  // A name holding a control character says so: no screen or bus shows the character.
  if (const std::string name = BstrFromText(param.Text); FirstControlByte(name) >= 0) {
    PushError(220, MarkedParts({{"Cannot use file \"", false},
                                {name, true},
                                {"\": the name holds the control character " +
                                     ControlByteName(static_cast<unsigned char>(FirstControlByte(name))),
                                 false}}));
    return;
  }
  const std::string path = ResolveTransferName(DataRoot, param.Text);
  if (path.empty()) {
    PushError(220);
    return;
  }
  const std::span<std::uint8_t> space = ResponseSpace();
  if (space.size() < HeaderSize) {
    PushError(403);
    return;
  }
  // Not blocking on a pipe's other end, and only regular files: a folder or a device is
  // no file to send.
  // Opened beneath the root again: a link swapped in since the name was resolved still
  // cannot lead out.
  const int fd = OpenInsideDataRoot(DataRoot, path, O_RDONLY | O_NONBLOCK);
  if (fd < 0) {
    PushError(errno == EXDEV || errno == ELOOP ? 220 : 256);
    return;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    PushError(256);
    return;
  }
  const std::size_t room = std::min<std::size_t>(space.size() - HeaderSize, MaxCount);
  const long long count = ReadUpTo(fd, space.data() + HeaderSize, room);
  ::close(fd);
  if (count < 0) {
    PushError(256);
    return;
  }
  // A file that fills the buffer may be longer than what is sent.
  if (static_cast<std::size_t>(count) == room) PushError(404);
  std::uint8_t* digit = space.data() + HeaderSize;
  for (auto rest = static_cast<unsigned long long>(count); digit != space.data() + 2; rest /= 10)
    *--digit = static_cast<std::uint8_t>('0' + rest % 10);
  space[0] = '#';
  space[1] = '8';
  SendResponse(static_cast<std::size_t>(count) + HeaderSize);
}
