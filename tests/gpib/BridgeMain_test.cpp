// The bridge program's start-up in process: its one argument, the order of its checks and
// the one line it says when it cannot start.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "bridge/vxi11/Portmapper.h"
#include "gpib/BridgeArgument.h"
#include "gpib/BridgeMain.h"
#include "remote/BridgeLauncher.h"
#include "tests/support/TempDir.h"

namespace {

// A transport that records how the device enabled it and then refuses, so that the bridge
// ends right after the enable.
class RecordingGpibTransport final : public DeviceTransport {
 public:
  explicit RecordingGpibTransport(std::vector<std::string>& log) : Log(log) {}
  void SetEvents(IDeviceEvents*) override {}
  // Only the address is logged, so an enable with 17 reads "GPIB 17" whatever the other settings
  // are.
  DeviceStatus EnableGpibInterface(int address, int, int, bool, int, bool) override {
    Log.push_back("GPIB " + std::to_string(address));
    return DeviceStatus::NotAvailable;
  }
  // Refuses with another status than the GPIB side; the bridge has to end with BridgeExitFailed
  // for both.
  DeviceStatus EnableTcpIpInterface(int, const std::string&, bool) override {
    Log.push_back("VXI-11");
    return DeviceStatus::Error;
  }
  DeviceStatus DisableInterface() override { return DeviceStatus::Success; }
  DeviceStatus EnableInputQueue(DeviceMsgBuffer&) override { return DeviceStatus::Success; }
  DeviceStatus AcknowledgeEndOfMessage() override { return DeviceStatus::Success; }
  DeviceStatus AcknowledgeMsgUnterminated() override { return DeviceStatus::Success; }
  DeviceStatus UpdateStatusByte(std::uint8_t) override { return DeviceStatus::Success; }
  DeviceStatus RequestService() override { return DeviceStatus::Success; }
  DeviceStatus CancelRequestForService() override { return DeviceStatus::Success; }
  DeviceStatus EnableDeviceTriggerEventHandler() override { return DeviceStatus::Success; }
  DeviceStatus EnableExceptionEventHandler() override { return DeviceStatus::Success; }
  DeviceStatus EnableRemoteLocalEventHandler(bool) override { return DeviceStatus::Success; }
  DeviceStatus ReturnToLocal() override { return DeviceStatus::Success; }
  DeviceStatus QueryDetected() override { return DeviceStatus::Success; }
  DeviceStatus QueueResponseMsg(const DeviceMsgBuffer&, bool) override { return DeviceStatus::Success; }

 private:
  // Refers to the Enables list of the run in progress, which must outlive the transport.
  std::vector<std::string>& Log;
};

struct BridgeRun {
  int Exit = -1;
  std::vector<std::string> Factory;  // "GPIB" or "VXI-11" per call of the factory
  std::vector<std::string> Enables;  // what the device asked of the transport
  std::string Said;                  // standard error
};

class BridgeStart : public ::testing::Test {
 protected:
  // Calls BridgeMain in this process with every seam pointing at the fixture, then gathers the
  // exit code, the factory calls, the enables and the error text into one record.
  BridgeRun Run(const std::vector<std::string>& args) {
    BridgeRun run;
    std::FILE* errors = std::tmpfile();
    BridgeSeams seams;
    seams.ProcessWide = false;
    seams.Errors = errors;
    // Answers just these two names and gives null for the rest, so settings of the machine do not
    // come in through this seam. The pointers stay good because the strings belong to the fixture.
    seams.GetEnv = [this](const char* name) -> const char* {
      if (std::strcmp(name, "KVEZO_AUTOMATION_SOCKET") == 0) return Socket.c_str();
      if (std::strcmp(name, "KVEZO_DATA_ROOT") == 0) return DataRoot.c_str();
      return nullptr;
    };
    // Notes the call before any enable, so an empty Factory proves that the bridge ended before it
    // asked for a transport.
    seams.MakeTransport = [&run](bool gpib, IEventLoop&) {
      run.Factory.push_back(gpib ? "GPIB" : "VXI-11");
      BridgeTransport made;
      made.Transport = std::make_unique<RecordingGpibTransport>(run.Enables);
      // Captures gpib by value because the bridge asks for the reason after the factory has
      // returned.
      made.Reason = [gpib](DeviceStatus) { return gpib ? "no GPIB here" : "no portmapper here"; };
      return made;
    };
    run.Exit = BridgeMain(args, seams);
    // The stream was written to, and C requires a repositioning before the same stream is read; it
    // also takes reading back to the first byte.
    std::rewind(errors);
    // A line longer than 511 characters comes in pieces, which the loop joins again.
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, errors)) run.Said += buffer;
    std::fclose(errors);
    return run;
  }

  TTempDir Dir;
  std::string Socket = Dir.Path("automation");
  std::string DataRoot = Dir.Path("data");
  // Lies in the same folder as the automation socket, where the bridge looks for another one.
  std::string Presence = Dir.Path(BridgePresenceName);
};

TEST_F(BridgeStart, TheArgumentChoosesTheInterfaceOrEndsBeforeAnyDevice) {
  // A run of 1,048,576 digits, far beyond any integer type, must saturate like a short number that
  // is too large.
  const std::string megabyte(1 << 20, '7');
  struct Row {
    std::vector<std::string> Args;
    std::optional<std::string> Enable;  // nothing: the factory is never called
  };
  // Leading white space and one sign are accepted, then digits up to the first other character:
  // "5abc" gives 5 and "0x11" stops at the x with 0. A negative number selects VXI-11, but "-0" is
  // 0 and stays GPIB. Without a digit in that place there is no number. Arguments after the first
  // are ignored. The literal before "17" is split because a hex escape would otherwise take in the
  // digits.
  const std::vector<Row> rows = {
      {{"17"}, "GPIB 17"},
      {{"-1"}, "VXI-11"},
      {{"5abc"}, "GPIB 5"},
      {{" +3"}, "GPIB 3"},
      {{"\t-7x"}, "VXI-11"},
      {{"-0"}, "GPIB 0"},
      {{"0x11"}, "GPIB 0"},
      {{"99999999999"}, "GPIB 2147483647"},
      {{"-99999999999"}, "VXI-11"},
      {{megabyte}, "GPIB 2147483647"},
      {{"12", "-1", "junk"}, "GPIB 12"},
      {{""}, std::nullopt},
      {{"abc"}, std::nullopt},
      {{"+"}, std::nullopt},
      {{"-"}, std::nullopt},
      {{" - 1"}, std::nullopt},
      {{"\x80\xff" "17"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const Row& row : rows) {
    // The row without arguments has no Args[0] to read, and the megabyte row is cut to 20
    // characters to keep failure messages readable.
    const std::string name = row.Args.empty() ? "(none)" : row.Args[0].substr(0, 20);
    const BridgeRun run = Run(row.Args);
    // The transport refuses every enable: no row serves, and none ends with success.
    EXPECT_EQ(run.Exit, row.Enable ? BridgeExitFailed : BridgeExitUsage) << name;
    if (row.Enable) {
      // Comparing the whole list also proves that the device was enabled just once, with no second
      // try after the refusal.
      ASSERT_EQ(run.Enables, std::vector<std::string>{*row.Enable}) << name;
      // The first four characters tell the interfaces apart: "GPIB 17" gives "GPIB", while
      // "VXI-11" gives "VXI-" and falls to the other branch.
      EXPECT_EQ(run.Factory, std::vector<std::string>{row.Enable->substr(0, 4) == "GPIB" ? "GPIB" : "VXI-11"}) << name;
    } else {
      EXPECT_TRUE(run.Factory.empty()) << name;
      EXPECT_EQ(run.Said, "KvezoGpib: usage: KvezoGpib GPIB-ADDRESS, or -1 for VXI-11\n") << name;
    }
    EXPECT_FALSE(std::filesystem::exists(Presence)) << name;
  }
}

TEST(BridgeArgument, NumbersBeyondIntSaturateInsteadOfWrapping) {
  // The largest int is reached exactly here; one more, on the next line, must give the same value.
  EXPECT_EQ(BridgeAddressArgument("2147483647"), INT_MAX);
  EXPECT_EQ(BridgeAddressArgument("2147483648"), INT_MAX);
  EXPECT_EQ(BridgeAddressArgument("4294967313"), INT_MAX);  // 2^32 + 17 would wrap to 17
  EXPECT_EQ(BridgeAddressArgument("-2147483648"), INT_MIN);
  EXPECT_EQ(BridgeAddressArgument("-2147483649"), INT_MIN);
  EXPECT_EQ(BridgeAddressArgument("-4294967295"), INT_MIN);  // would wrap to 1, a GPIB address
  // All of this white space is skipped, and leading zeros do not mean octal, which would give 34.
  EXPECT_EQ(BridgeAddressArgument("\v\f\r\n 0042"), 42);
  // A second sign is not a digit, so the number ends before it began.
  EXPECT_EQ(BridgeAddressArgument("--1"), std::nullopt);
  EXPECT_EQ(BridgeAddressArgument("+-1"), std::nullopt);
}

TEST_F(BridgeStart, AFailedEnableSaysWhyOnceAndAnnouncesNothing) {
  for (const auto& [arg, line] : {std::pair{"17", "KvezoGpib: no GPIB here\n"}, std::pair{"-1", "KvezoGpib: no portmapper here\n"}}) {
    const BridgeRun run = Run({arg});
    EXPECT_EQ(run.Exit, BridgeExitFailed);
    // Compares the complete error text, so a repeated or additional line fails too.
    EXPECT_EQ(run.Said, line);
    EXPECT_FALSE(std::filesystem::exists(Presence));
  }
}

TEST_F(BridgeStart, ABridgeOfThisUserAtThePresenceSocketKeepsASecondOneFromMakingADevice) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, Presence.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Listening is enough to count as a running bridge: the test never accepts or answers, and needs
  // no second thread.
  ASSERT_EQ(::listen(fd, 4), 0);
  const BridgeRun running = Run({"-1"});
  EXPECT_EQ(running.Exit, BridgeExitFailed);
  EXPECT_EQ(running.Said, "KvezoGpib: a bridge runs already\n");
  // The check for another bridge comes before the factory, so the second one never touches a
  // device.
  EXPECT_TRUE(running.Factory.empty());
  ::close(fd);

  // A stale file that nobody answers at is no bridge.
  const BridgeRun stale = Run({"-1"});
  // Closing the socket left its file behind, since close does not unlink it. Reaching the factory
  // shows that the bridge judges by an answer and not by the file.
  EXPECT_EQ(stale.Factory, std::vector<std::string>{"VXI-11"});
}

}  // namespace

namespace {

// The built program run with the argument in a fresh folder: it ends with `code`, says
// exactly `expected` and leaves no presence file behind.
void ExpectEndsSaying(const std::string& argument, const std::string& expected, int code = BridgeExitFailed) {
  TTempDir dir;
  // The folder for the socket and presence file must exist beforehand; the data folder is left
  // uncreated.
  std::filesystem::create_directories(dir.Path("run"));
  const std::string out = dir.Path("out");
  // The assignments in front apply to this one command. The argument reaches the shell unquoted,
  // so pass a plain word such as 17 or x. Both output streams go to one file, so unexpected text
  // on standard output fails the comparison as well.
  const std::string command = std::string("KVEZO_AUTOMATION_SOCKET=") + dir.Path("run/socket") +
                              " KVEZO_DATA_ROOT=" + dir.Path("data") + " " + KVEZO_GPIB_PROGRAM + " " + argument +
                              " >" + out + " 2>&1";
  const int status = std::system(command.c_str());
  // The value from system is a wait status, and WEXITSTATUS means something only after a normal
  // exit.
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), code);
  std::ifstream in(out);
  const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(said, expected);
  EXPECT_FALSE(std::filesystem::exists(dir.Path(std::string("run/") + BridgePresenceName)));
}

// The built program itself, without a fake in it.
TEST(KvezoGpibProgram, WithoutAGpibDeviceItSaysSoOnceAndEndsWithNothingLeft) {
  ExpectEndsSaying("17", "KvezoGpib: GPIB device mode is not available on this system\n");
  ExpectEndsSaying("x", "KvezoGpib: usage: KvezoGpib GPIB-ADDRESS, or -1 for VXI-11\n", BridgeExitUsage);
}

TEST(KvezoGpibProgram, ItsDynamicSectionNamesNoQtAndNoLibusb) {
  TTempDir dir;
  const std::string out = dir.Path("needed");
  ASSERT_EQ(std::system((std::string("readelf -d ") + KVEZO_GPIB_PROGRAM + " >" + out).c_str()), 0);
  std::ifstream in(out);
  std::string needed;
  int libraries = 0;
  for (std::string line; std::getline(in, line);) {
    // Other entries, such as a library search path, may contain the same names without being a
    // dependency. NEEDED lists direct dependencies only, so libraries pulled in by other libraries
    // are not covered.
    if (line.find("(NEEDED)") == std::string::npos) continue;
    ++libraries;
    EXPECT_EQ(line.find("libQt"), std::string::npos) << line;
    EXPECT_EQ(line.find("libusb"), std::string::npos) << line;
  }
  // Without this the test would also pass on output in which no NEEDED line was found.
  EXPECT_GT(libraries, 0);
}

TEST(KvezoGpibProgram, WithoutAPortmapperVxi11SaysSoOnceAndEnds) {
  // With a portmapper the bridge could start serving, and system would wait for it without end.
  if (MakeSystemPortmapper()->Answers()) GTEST_SKIP() << "a portmapper runs on this machine";
  ExpectEndsSaying("-1", std::string("KvezoGpib: ") + NoPortmapperMessage + "\n");
}

}  // namespace
