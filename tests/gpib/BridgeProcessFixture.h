#pragma once
// The bridge program run whole for the out-of-process suites: the fake automation server
// in a private runtime folder, the loopback bridge started against it, a VXI-11 core
// client on the bridge's port and the record of its portmapper.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "bridge/rpc/RpcMessage.h"
#include "bridge/rpc/Xdr.h"
#include "bridge/vxi11/Vxi11Messages.h"
#include "remote/BridgeLauncher.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/RawRpcClient.h"
#include "tests/support/TempDir.h"
#include "tests/support/Vxi11CoreCaller.h"

// How long the suites wait for the bridge before they give up: it only keeps a broken build
// from hanging; nothing is timed with it.
constexpr int GpibPatienceMs = 60'000;

inline bool GpibWaitUntil(const std::function<bool()>& done, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

inline std::string GpibReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::vector<std::string> GpibLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The VXI-11 core channel's calls in raw records; a missing reply reads as a failure.
class GpibCoreClient : public Vxi11CoreCaller {
 public:
  explicit GpibCoreClient(std::uint16_t port) : Vxi11CoreCaller(port) {}
  std::int32_t CreateLink() {
    const Bytes r = CreateLinkReply();
    if (r.empty()) return -1;
    XdrReader x(r);
    return x.Int32() == 0 ? x.Int32() : -1;
  }
  std::int32_t Write(std::int32_t lid, const std::string& text) {
    Keep = Call(Vxi11CoreProc::DeviceWrite, [&](XdrWriter& w) {
      w.Int32(lid);
      w.Uint32(5000);
      w.Uint32(0);
      w.Uint32(Vxi11FlagEnd);
      w.String(text);
    });
    if (Keep.empty()) return -1;
    XdrReader x(Keep);
    return x.Int32();
  }
  // The data, or "error N"; "gone" when the connection ended without a reply.
  std::string Read(std::int32_t lid, std::uint32_t ioTimeout = 5000, int waitMs = 8000) {
    Keep = Call(
        Vxi11CoreProc::DeviceRead,
        [&](XdrWriter& w) {
          w.Int32(lid);
          w.Uint32(65536);
          w.Uint32(ioTimeout);
          w.Uint32(0);
          w.Uint32(0);
          w.Uint32(0);
        },
        waitMs);
    if (Keep.empty()) return "gone";
    XdrReader x(Keep);
    const std::int32_t error = x.Int32();
    x.Uint32();
    const std::string data = x.String();
    return error ? "error " + std::to_string(error) : data;
  }
  int ReadStb(std::int32_t lid) {
    Keep = Call(Vxi11CoreProc::DeviceReadStb, [&](XdrWriter& w) {
      w.Int32(lid);
      w.Uint32(0);
      w.Uint32(0);
      w.Uint32(1000);
    });
    if (Keep.empty()) return -1;
    XdrReader x(Keep);
    if (x.Int32() != 0) return -1;
    return static_cast<int>(x.Uint32() & 0xFF);
  }
  std::string Ask(std::int32_t lid, const std::string& text) {
    if (Write(lid, text) != 0) return "write failed";
    return Read(lid);
  }
};

class GpibProcessFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(Runtime);
    std::filesystem::permissions(Runtime, std::filesystem::perms::owner_all);
    Server = std::make_unique<TChildProgram>(KVEZO_FAKE_AUTOMATION_SERVER, std::vector<std::string>{},
                                             std::map<std::string, std::string>{{"FAKE_SERVER_FOLDER", Runtime},
                                                                                {"FAKE_SERVER_LOG", ServerLog},
                                                                                {"FAKE_SERVER_CONTROL", ControlPath}},
                                             Dir.Path("server.out"));
    ASSERT_TRUE(GpibWaitUntil([&] { return GpibReadFile(ServerLog).find("listening ") != std::string::npos; }, GpibPatienceMs));
    const std::string first = GpibLines(GpibReadFile(ServerLog)).front();
    Socket = first.substr(std::strlen("listening "));
  }

  void TearDown() override {
    if (ControlFd >= 0) ::close(ControlFd);
  }

  // One command to the fake server, acknowledged.
  void Control(const std::string& line) {
    if (ControlFd < 0) {
      ControlFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strcpy(address.sun_path, ControlPath.c_str());
      ASSERT_EQ(::connect(ControlFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    const std::string text = line + "\n";
    ASSERT_EQ(::write(ControlFd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    char ack[3];
    ASSERT_EQ(::read(ControlFd, ack, sizeof ack), 3);
  }

  std::map<std::string, std::string> BridgeEnvironment() const {
    // The bus opens with the identification only, so that a test says when.
    return {{"KVEZO_AUTOMATION_SOCKET", Socket}, {"KVEZO_DATA_ROOT", Dir.Path("data")},
            {"GPIB_PORTMAP_RECORD", Portmap}, {"GPIB_IDENTITY_WAIT_MS", "3600000"}};
  }

  std::unique_ptr<TChildProgram> StartBridge(const std::string& log = "bridge.out") {
    return std::make_unique<TChildProgram>(KVEZO_GPIB_LOOPBACK, std::vector<std::string>{"-1"}, BridgeEnvironment(),
                                           Dir.Path(log));
  }

  // The core port the bridge registered, once it did.
  std::uint16_t CorePort() const {
    for (const std::string& line : GpibLines(GpibReadFile(Portmap))) {
      unsigned program = 0, version = 0, port = 0;
      if (std::sscanf(line.c_str(), "set %u %u %u", &program, &version, &port) == 3 && program == Vxi11CoreProgram)
        return static_cast<std::uint16_t>(port);
    }
    return 0;
  }

  bool PresenceExists() const { return std::filesystem::exists(Presence); }
  bool Registered() const {
    const std::vector<std::string> lines = GpibLines(GpibReadFile(Portmap));
    return !lines.empty() && lines.back().rfind("set ", 0) == 0;
  }
  int ServerLogCount(const std::string& line) const {
    int count = 0;
    for (const std::string& l : GpibLines(GpibReadFile(ServerLog))) count += l == line;
    return count;
  }

  // Starts the bridge and waits until it is up, welcomed and serving the bus: the presence
  // first, then the session, and the bus only once the identification has come.
  std::unique_ptr<TChildProgram> StartedBridge() {
    const int hellos = ServerLogCount("hello bridge KvezoGpib");
    auto bridge = StartBridge();
    EXPECT_TRUE(GpibWaitUntil([&] { return PresenceExists() || !bridge->Running(); }, GpibPatienceMs));
    EXPECT_TRUE(PresenceExists());
    EXPECT_EQ(CorePort(), 0) << "the bus opened before the session";
    EXPECT_TRUE(GpibWaitUntil([&] { return ServerLogCount("hello bridge KvezoGpib") == hellos + 1; }, GpibPatienceMs));
    EXPECT_EQ(CorePort(), 0) << "the bus opened before the identification";
    Control("notify identity");
    EXPECT_TRUE(GpibWaitUntil([&] { return CorePort() != 0; }, GpibPatienceMs));
    return bridge;
  }

  TTempDir Dir;
  std::string Runtime = Dir.Path("run");
  std::string ServerLog = Dir.Path("server.log");
  std::string ControlPath = Dir.Path("control");
  std::string Portmap = Dir.Path("portmap");
  std::string Presence = Runtime + "/" + BridgePresenceName;
  std::string Socket;
  std::unique_ptr<TChildProgram> Server;
  int ControlFd = -1;
};
