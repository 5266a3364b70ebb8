// vxi11_device_host: the bridge's device on VXI-11 with a fake main program behind it, for
// cases that drive it with external controllers and the system's rpcbind.
//
//   vxi11_device_host [--unregistered] [--address A]
//
// Registers with rpcbind unless --unregistered. Once serving it prints one line
// "ready CORE-PORT ABORT-PORT"; a failed enable prints its reason on standard error and
// exits with 1. It serves until its standard input ends (or SIGTERM), then disables the
// interface (unregistering) and prints the fake's call log, one "call: " line each, and
// every array argument as "doubles: PATH COUNT HEX" (each double's bytes in memory order).

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/bridge/vxi11_device_host/Vxi11DeviceHost.h"

namespace {

volatile sig_atomic_t HostTerminated = 0;

void OnHostSignal(int) { HostTerminated = 1; }


}  // namespace

int main(int argc, char** argv) {
  bool registered = true;
  std::string address = "127.0.0.1";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--unregistered") {
      registered = false;
    } else if (arg == "--address" && i + 1 < argc) {
      address = argv[++i];
    } else {
      std::fprintf(stderr, "usage: vxi11_device_host [--unregistered] [--address A]\n");
      return 2;
    }
  }
  struct sigaction action{};
  action.sa_handler = OnHostSignal;
  ::sigaction(SIGTERM, &action, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  std::unique_ptr<IPortmapper> portmapper = registered ? MakeSystemPortmapper() : nullptr;
  Vxi11DeviceHost host(portmapper.get(), address);
  host.Server.Values["NAME"] = Variant("Kvezo 716 fake");
  host.Server.Values["CALCulate.SELected.DATA.FDATa"] = Variant(Vxi11DeviceHost::TracePoints());
  if (!host.Start()) {
    std::fprintf(stderr, "%s\n", host.Error.c_str());
    return 1;
  }
  std::printf("ready %u %u\n", host.Transport.CorePort(), host.Transport.AbortPort());
  std::fflush(stdout);

  bool inputEnded = false;
  const TWatchId input = host.Loop->watchDescriptor(STDIN_FILENO, TWatchMode::Read, [&] {
    char scratch[256];
    const ssize_t n = ::read(STDIN_FILENO, scratch, sizeof scratch);
    if (n <= 0) inputEnded = true;
  });
  // A signal interrupts poll; the periodic check covers one that arrives just before it.
  const TTimerId tick = host.Loop->startTimer(100, true, [] {});
  host.Loop->pumpUntil([&] { return inputEnded || HostTerminated != 0; }, NoTimeout);
  host.Loop->stopTimer(tick);
  host.Loop->unwatchDescriptor(input);

  host.Transport.DisableInterface();
  for (const std::string& line : host.Server.Log) std::printf("call: %s\n", line.c_str());
  // Arrays bit for bit, for the cases that compare them with what a controller sent.
  for (const TPathCall& call : host.Server.Calls) {
    for (const Variant& arg : call.Args) {
      if (arg.kind() != Variant::Kind::DoubleArray) continue;
      std::printf("doubles: %s %zu ", FakeAutomationServer::Key(call, true).c_str(), arg.asDoubles().size());
      for (const double value : arg.asDoubles()) {
        unsigned char bytes[sizeof value];
        std::memcpy(bytes, &value, sizeof value);
        for (const unsigned char b : bytes) std::printf("%02x", b);
      }
      std::printf("\n");
    }
  }
  return 0;
}
