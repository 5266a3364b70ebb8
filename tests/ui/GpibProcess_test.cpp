// The built program with remote control left on in its settings: at start-up it runs the
// bridge program beside its own executable (a stand-in here), which reaches it over the
// automation socket and receives the status summary; at the end the bridge is stopped and
// the setting kept. The bridge gets the user's environment, not what the program set for
// itself.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>

#include "core/DataFolders.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/TempDir.h"

namespace {

// A hard link where the file system allows one, else a copy.
void Place(const std::string& from, const std::string& to) {
  std::error_code ec;
  std::filesystem::create_hard_link(from, to, ec);
  if (ec) std::filesystem::copy_file(from, to);
}

// Reads the bridge's record until it holds `text`, while the program that started the
// bridge works on (the bridge runs in a group of its own; its record growing counts too).
bool WaitForText(TChildProgram& program, const std::string& path, const std::string& text,
                 std::chrono::seconds patience) {
  return program.WaitWhileItWorks([&] { return ReadBytes(path).find(text) != std::string::npos; }, patience, {path});
}

TEST(GpibProcess, StoredVxi11StartsTheBridgeBesideTheProgramWithTheClaimedSocket) {
  TTempDir dir;
  const std::string trace = dir.Path("trace.txt");
  const std::string record = dir.Path("bridge.txt");
  auto env = FreshDemoEnvironment(dir, trace);
  env["FAKE_BRIDGE_RECORD"] = record;
  env["FAKE_BRIDGE_MODE"] = "bind";
  std::filesystem::create_directories(dir.Path("bin"));
  Place(KVEZO_PROGRAM, dir.Path("bin/Kvezo"));
  Place(KVEZO_FAKE_BRIDGE, dir.Path("bin/KvezoGpib"));
  SetDataRoot(dir.Path("data"));
  const std::string setup = GetSystemFolder(true) + "Setup.dat";
  WriteBytes(setup, "[GPIBSetup]\r\nVXI11Enabled=1\r\n\r\n");

  TChildProgram program(dir.Path("bin/Kvezo"), {}, env, dir.Path("output.txt"));
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(WaitForTraceLine(program, trace, "First sweep of channel 1", std::chrono::seconds(90)))
      << ReadBytes(dir.Path("output.txt"));
  ASSERT_TRUE(WaitForText(program, record, "bound", std::chrono::seconds(60))) << ReadBytes(record);
  const std::string lines = ReadBytes(record);
  EXPECT_NE(lines.find("argv -1\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find("socket " + dir.Path("runtime/kvezo/Kvezo716.Application-0") + "\n"), std::string::npos)
      << lines;
  EXPECT_NE(lines.find("root " + dir.Path("data") + "/\n"), std::string::npos) << lines;

  // The whole chain: a client enables the measuring bit, the sweep sets it, the bridge hears.
  TChildProgram remote(KVEZO_REMOTE, {"STATus.OPERation.ENABle = 16"}, env, dir.Path("remote.txt"));
  EXPECT_EQ(remote.Wait(std::chrono::seconds(60)).value_or(-1), 0) << ReadBytes(dir.Path("remote.txt"));
  EXPECT_TRUE(WaitForText(program, record, "status 1 0", std::chrono::seconds(60))) << ReadBytes(record);

  ASSERT_TRUE(program.Signal(SIGTERM));
  EXPECT_EQ(program.Wait(std::chrono::seconds(60)).value_or(-1), 0) << ReadBytes(dir.Path("output.txt"));
  EXPECT_NE(ReadBytes(record).find("sigterm\nexit\n"), std::string::npos) << ReadBytes(record);
  EXPECT_NE(ReadBytes(setup).find("VXI11Enabled=1"), std::string::npos) << "kept for the next start";
}

// The program sets QT_NO_GLIB for its own event dispatcher and switches Qt's scaling off for
// itself; the bridge it starts sees QT_NO_GLIB only as the user gave it, and the scaling
// variable not at all when the user did not set it.
TEST(GpibProcess, TheBridgeGetsTheProgramsOwnQtVariablesOnlyWhenTheUserSetThem) {
  struct TCase {
    const char* UserValue;  // empty: not set
    const char* Seen;
  };
  for (const TCase& c : {TCase{"", "QT_NO_GLIB unset\n"}, TCase{"1", "QT_NO_GLIB 1\n"}}) {
    SCOPED_TRACE(c.Seen);
    TTempDir dir;
    const std::string record = dir.Path("bridge.txt");
    auto env = FreshDemoEnvironment(dir, dir.Path("trace.txt"));
    env["FAKE_BRIDGE_RECORD"] = record;
    env["FAKE_BRIDGE_MODE"] = "bind";
    env["QT_NO_GLIB"] = c.UserValue;
    env["QT_ENABLE_HIGHDPI_SCALING"] = "";
    std::filesystem::create_directories(dir.Path("bin"));
    Place(KVEZO_PROGRAM, dir.Path("bin/Kvezo"));
    Place(KVEZO_FAKE_BRIDGE, dir.Path("bin/KvezoGpib"));
    SetDataRoot(dir.Path("data"));
    WriteBytes(GetSystemFolder(true) + "Setup.dat", "[GPIBSetup]\r\nVXI11Enabled=1\r\n\r\n");

    TChildProgram program(dir.Path("bin/Kvezo"), {}, env, dir.Path("output.txt"));
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(WaitForText(program, record, "bound", std::chrono::seconds(90))) << ReadBytes(dir.Path("output.txt"));
    EXPECT_NE(ReadBytes(record).find(c.Seen), std::string::npos) << ReadBytes(record);
    EXPECT_NE(ReadBytes(record).find("QT_ENABLE_HIGHDPI_SCALING unset\n"), std::string::npos) << ReadBytes(record);
    ASSERT_TRUE(program.Signal(SIGTERM));
    EXPECT_EQ(program.Wait(std::chrono::seconds(60)).value_or(-1), 0) << ReadBytes(dir.Path("output.txt"));
  }
}

}  // namespace
