#pragma once
// The system's portmapper (rpcbind) as the bridge registers its RPC programs with it and
// the main program takes back what a bridge that ended without doing so left there:
// behind an interface, so that tests use a fake and never touch the machine's own. We run
// no portmapper of our own. Qt-free.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// Each call to the system's portmapper waits this long at most, for its connection and its
// answer together: a stopped rpcbind holds a caller (a bridge asked to end, the program's
// clean-up and with it the program's end) no longer.
inline constexpr int PortmapperAnswerMs = 1000;

class IPortmapper {
 public:
  virtual ~IPortmapper() = default;
  // True when a portmapper answers a NULL call on the loopback address within a second.
  virtual bool Answers() = 0;
  // Maps the program's version to our TCP port; false when the portmapper refused it or
  // did not answer within a second.
  virtual bool Set(std::uint32_t program, std::uint32_t version, std::uint16_t port) = 0;
  // Removes every mapping of the program's version, ours or one a killed process left:
  // true when the portmapper answered that it removed one; false when it did not answer
  // within a second, refused, or had none.
  virtual bool Unset(std::uint32_t program, std::uint32_t version) = 0;
  // The TCP port the program's version is mapped to, 0 when none; nothing when the
  // portmapper did not answer within a second.
  virtual std::optional<std::uint16_t> Lookup(std::uint32_t program, std::uint32_t version) = 0;
  // True when the program's version answers a NULL call on this loopback TCP port within a
  // second: a server that still runs there.
  virtual bool Ping(std::uint16_t port, std::uint32_t program, std::uint32_t version) = 0;
  // Whether the last call that failed reached a portmapper that then gave no answer within
  // its second (a stopped rpcbind), rather than none running or a refusal: what it was asked
  // may still be done once it goes on.
  virtual bool LastCallUnanswered() const { return false; }
};

// Where the system's rpcbind is reached: its local socket, through which it learns our uid
// (the owner of what we map, and the only one who may remove it), and its port on the
// loopback address. Tests put a portmapper of their own there.
struct TPortmapperAddress {
  std::string LocalSocket = "/var/run/rpcbind.sock";
  std::uint16_t Port = 111;
};

// The system's rpcbind, called through libtirpc's client on sockets of our own.
std::unique_ptr<IPortmapper> MakeSystemPortmapper(const TPortmapperAddress& where = {});
