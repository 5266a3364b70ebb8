#pragma once
// The system's portmapper (rpcbind) as the bridge registers its RPC programs with it and
// the main program takes back what a bridge that ended without doing so left there:
// behind an interface, so that tests use a fake and never touch the machine's own. We run
// no portmapper of our own. Qt-free.

#include <cstdint>
#include <memory>
#include <optional>

class IPortmapper {
 public:
  virtual ~IPortmapper() = default;
  // True when a portmapper answers a NULL call on the loopback address within a second.
  virtual bool Answers() = 0;
  // Maps the program's version to our TCP port; false when the portmapper refused it.
  virtual bool Set(std::uint32_t program, std::uint32_t version, std::uint16_t port) = 0;
  // Removes every mapping of the program's version, ours or one a killed process left:
  // true when the portmapper answered that it removed one; false when it did not answer,
  // refused, or had none.
  virtual bool Unset(std::uint32_t program, std::uint32_t version) = 0;
  // The TCP port the program's version is mapped to, 0 when none; nothing when the
  // portmapper did not answer within a second.
  virtual std::optional<std::uint16_t> Lookup(std::uint32_t program, std::uint32_t version) = 0;
  // True when the program's version answers a NULL call on this loopback TCP port within a
  // second: a server that still runs there.
  virtual bool Ping(std::uint16_t port, std::uint32_t program, std::uint32_t version) = 0;
};

// The system's rpcbind, reached through libtirpc.
std::unique_ptr<IPortmapper> MakeSystemPortmapper();
