// The bridge program for the out-of-process suites: BridgeMain whole (signals, parent,
// presence, automation socket), with VXI-11 on the loopback address and a portmapper that
// writes what it is asked into $GPIB_PORTMAP_RECORD instead of touching the machine's
// rpcbind. $GPIB_PORTMAP_ABSENT makes it answer like a machine without one,
// $GPIB_PORTMAP_DELAY_MS answer late (after writing "asked"). $GPIB_IDENTITY_WAIT_MS
// replaces how long it waits for the identification before it serves the bus.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bridge/vxi11/Vxi11Device.h"
#include "gpib/BridgeMain.h"

#include <map>
#include <utility>

namespace {

class RecordingPortmapper final : public IPortmapper {
 public:
  bool Answers() override {
    Note("asked");
    // A portmapper slow to answer, for a close request that arrives inside the enable.
    if (const char* delay = std::getenv("GPIB_PORTMAP_DELAY_MS"))
      std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(delay)));
    return std::getenv("GPIB_PORTMAP_ABSENT") == nullptr;
  }
  bool Set(std::uint32_t program, std::uint32_t version, std::uint16_t port) override {
    Note("set " + std::to_string(program) + " " + std::to_string(version) + " " + std::to_string(port));
    Table[{program, version}] = port;
    return true;
  }
  bool Unset(std::uint32_t program, std::uint32_t version) override {
    Note("unset " + std::to_string(program) + " " + std::to_string(version));
    return Table.erase({program, version}) > 0;
  }
  std::optional<std::uint16_t> Lookup(std::uint32_t program, std::uint32_t version) override {
    const auto it = Table.find({program, version});
    return it == Table.end() ? 0 : it->second;
  }
  bool Ping(std::uint16_t, std::uint32_t, std::uint32_t) override { return false; }

 private:
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint16_t> Table;

  static void Note(const std::string& line) {
    const char* path = std::getenv("GPIB_PORTMAP_RECORD");
    if (!path) return;
    if (std::FILE* f = std::fopen(path, "a")) {
      std::fprintf(f, "%s\n", line.c_str());
      std::fclose(f);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  BridgeSeams seams;
  seams.MakeTransport = [](bool gpib, IEventLoop& loop) {
    if (gpib) return MakeSystemTransport(true, loop);
    Vxi11Options options;
    options.Address = "127.0.0.1";
    return MakeVxi11Transport(loop, std::make_unique<RecordingPortmapper>(), options);
  };
  if (const char* wait = std::getenv("GPIB_IDENTITY_WAIT_MS")) seams.IdentityWait = std::atoll(wait);
  return BridgeMain(args, seams);
}
