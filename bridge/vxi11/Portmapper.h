#pragma once
// Registration of the VXI-11 programs with the system's portmapper (rpcbind), behind an
// interface so that tests use a fake and never touch the machine's own. We run no
// portmapper of our own.

#include <cstdint>
#include <memory>
#include <string>

class IPortmapper {
 public:
  virtual ~IPortmapper() = default;
  // True when a portmapper answers a NULL call on the loopback address within a second.
  virtual bool Answers() = 0;
  // Maps the program's version to our TCP port; false when the portmapper refused it.
  virtual bool Set(std::uint32_t program, std::uint32_t version, std::uint16_t port) = 0;
  // Removes every mapping of the program's version, ours or one a killed process left.
  virtual void Unset(std::uint32_t program, std::uint32_t version) = 0;
  // The TCP port the program's version is mapped to; 0 when none (or no answer).
  virtual std::uint16_t Lookup(std::uint32_t program, std::uint32_t version) = 0;
  // True when the program's version answers a NULL call on this loopback TCP port within a
  // second: a server that still runs there.
  virtual bool Ping(std::uint16_t port, std::uint32_t program, std::uint32_t version) = 0;
};

// The system's rpcbind, reached through libtirpc.
std::unique_ptr<IPortmapper> MakeSystemPortmapper();

// The one line a failed enable shows when no portmapper answers.
inline constexpr char NoPortmapperMessage[] = "no portmapper runs: start rpcbind";

// The one line when another VXI-11 server of this machine answers at its registration.
inline constexpr char AnotherServerMessage[] = "another instrument already serves VXI-11 on this machine";

// False with the reason when RegisterVxi11 could not register a server on `corePort` (0:
// one not listening yet): no portmapper answers, or another server answers at the core
// program's mapping.
bool Vxi11RegistrationOpen(IPortmapper& portmapper, std::uint16_t corePort, std::string& error);
// Maps the core and the abort program to their ports, replacing stale mappings (a port
// nobody answers on); false with the reason when no portmapper answers, when another
// server answers at the core program's mapping (its registration is left as it is) or
// when the portmapper refuses. Nothing of ours stays registered after a failure.
bool RegisterVxi11(IPortmapper& portmapper, std::uint16_t corePort, std::uint16_t abortPort, std::string& error);
// Removes the mappings that still name these ports; one that names another server's
// port (it registered after us) stays.
void UnregisterVxi11(IPortmapper& portmapper, std::uint16_t corePort, std::uint16_t abortPort);
