#include "bridge/vxi11/Portmapper.h"

#include "bridge/vxi11/Vxi11Messages.h"

namespace {

void UnsetVxi11(IPortmapper& portmapper) {
  portmapper.Unset(Vxi11CoreProgram, Vxi11Version);
  portmapper.Unset(Vxi11AbortProgram, Vxi11Version);
}

}  // namespace

bool Vxi11RegistrationOpen(IPortmapper& portmapper, std::uint16_t corePort, std::string& error) {
  if (!portmapper.Answers()) {
    error = NoPortmapperMessage;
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
    UnregisterVxi11(portmapper, corePort, abortPort);
    error = "the portmapper refused the VXI-11 programs";
    return false;
  }
  return true;
}

void UnregisterVxi11(IPortmapper& portmapper, std::uint16_t corePort, std::uint16_t abortPort) {
  if (portmapper.Lookup(Vxi11CoreProgram, Vxi11Version) == corePort) portmapper.Unset(Vxi11CoreProgram, Vxi11Version);
  if (portmapper.Lookup(Vxi11AbortProgram, Vxi11Version) == abortPort)
    portmapper.Unset(Vxi11AbortProgram, Vxi11Version);
}
