#include "bridge/vxi11/Portmapper.h"

#include "bridge/vxi11/Vxi11Messages.h"

#include <optional>
#include <utility>

namespace {

void UnsetVxi11(IPortmapper& portmapper) {
  portmapper.Unset(Vxi11CoreProgram, Vxi11Version);
  portmapper.Unset(Vxi11AbortProgram, Vxi11Version);
}

}  // namespace

bool Vxi11RegistrationOpen(IPortmapper& portmapper, std::uint16_t corePort, std::string& error) {
  if (!portmapper.Answers()) {
    error = portmapper.LastCallUnanswered() ? SilentPortmapperMessage : NoPortmapperMessage;
    return false;
  }
  // A mapping whose server answers is another instrument's, and stays its own.
  const std::uint16_t mapped = portmapper.Lookup(Vxi11CoreProgram, Vxi11Version).value_or(0);
  if (mapped != 0 && mapped != corePort && portmapper.Ping(mapped, Vxi11CoreProgram, Vxi11Version)) {
    error = AnotherServerMessage;
    return false;
  }
  return true;
}

bool RegisterVxi11(IPortmapper& portmapper, std::uint16_t corePort, std::uint16_t abortPort, std::string& error) {
  if (!Vxi11RegistrationOpen(portmapper, corePort, error)) return false;
  // rpcbind keeps the mappings of a bridge that was killed: they go first.
  UnsetVxi11(portmapper);
  if (!portmapper.Set(Vxi11CoreProgram, Vxi11Version, corePort) ||
      !portmapper.Set(Vxi11AbortProgram, Vxi11Version, abortPort)) {
    const bool unanswered = portmapper.LastCallUnanswered();
    UnregisterVxi11(portmapper, corePort, abortPort);
    error = unanswered ? SilentPortmapperMessage : "the portmapper refused the VXI-11 programs";
    return false;
  }
  return true;
}

void UnregisterVxi11(IPortmapper& portmapper, std::uint16_t corePort, std::uint16_t abortPort) {
  for (const auto& [program, port] : {std::pair{Vxi11CoreProgram, corePort}, std::pair{Vxi11AbortProgram, abortPort}}) {
    // A portmapper that stopped would hold each further call for its second: the first one
    // it leaves unanswered (or a removal it did not confirm) ends this, and what is left
    // stays on the record for the main program.
    const std::optional<std::uint16_t> mapped = portmapper.Lookup(program, Vxi11Version);
    if (!mapped) return;
    if (*mapped == port && !portmapper.Unset(program, Vxi11Version)) return;
  }
}
