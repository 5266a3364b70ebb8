#pragma once
// Registration of the VXI-11 programs with the system's portmapper (rpcbind,
// remote/Portmapper.h).

#include <cstdint>
#include <string>

#include "remote/Portmapper.h"

// The one line a failed enable shows when no portmapper answers.
inline constexpr char NoPortmapperMessage[] = "no portmapper runs: start rpcbind";

// The one line when the portmapper runs but left a call unanswered (rpcbind stopped).
inline constexpr char SilentPortmapperMessage[] = "rpcbind did not answer within 1 s";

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
// port (it registered after us) stays. Each call waits a second at most
// (PortmapperAnswerMs), and the first left unanswered, or a removal not confirmed, ends
// it: a bridge asked to end while rpcbind is stopped waits about a second for it, four
// calls' seconds at the very most.
void UnregisterVxi11(IPortmapper& portmapper, std::uint16_t corePort, std::uint16_t abortPort);
