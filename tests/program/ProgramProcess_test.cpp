// The built program run whole, offscreen in demo mode with its settings, data and trace in
// a folder of the test's own: it comes up, sweeps, and ends with 0 on SIGTERM after its
// shutdown removed the empty "State" folder; without a display it runs all the same.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ChildProgram.h"
#include "tests/support/SpecialFiles.h"
#include "tests/support/TempDir.h"

namespace {

TEST(ProgramProcess, EndsWithZeroOnSigtermAfterItsFirstSweep) {
  TTempDir dir;
  std::filesystem::create_directories(dir.Path("data/State"));
  const std::string trace = dir.Path("trace.txt");
  TChildProgram program(KVEZO_PROGRAM, {}, FreshDemoEnvironment(dir, trace),
                        dir.Path("output.txt"));
  ASSERT_TRUE(program.Started());
  const auto swept = WaitForTraceLine(program, trace, "First sweep of channel 1", std::chrono::seconds(90));
  ASSERT_TRUE(swept) << ReadBytes(dir.Path("output.txt"));
  ASSERT_TRUE(program.Signal(SIGTERM));
  const auto code = program.Wait(std::chrono::seconds(60));
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0) << ReadBytes(dir.Path("output.txt"));
  const std::vector<TTraceLine> lines = ReadTraceFile(trace);
  EXPECT_TRUE(TraceTime(lines, "End: signal"));
  EXPECT_TRUE(TraceTime(lines, "Shutdown done"));
  EXPECT_FALSE(std::filesystem::exists(dir.Path("data/State")));
}

// A start-up file refused is told and the program works on without it: the console demo
// prints the notice, sweeps with the values used instead, and ends with 0.
TEST(ProgramProcess, TheConsoleDemoSweepsWithEachStartupFileCut) {
  const struct {
    const char* Name;  // under the test's folder
    const char* Text;
  } files[] = {
      {"data/CalKit/CalKit01.ckd", "[CalKit]\r\nLabel=Mine\r\n"},
      {"data/CalKit/CalKits.dat", "[CalKits]\r\nActiveKitIndex=4\r\nSystemZ0=6"},
      {"data/System/Setup.dat", "[Power Meter Setup]\r\nGpibAddress=12\r\n[GPIBSetup]\r\nGPIBAddr"},
      {"data/System/Interface.dat", "[Interface]\r\nBtnFontSize=13\r\nFullScre"},
      {"config/MERVAK/InstrumentConfig.ini", "[UsbIds]\r\nColdVendorId[0]=0xFFF0\r\nColdProductId[0]=0x05"},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.Name);
    TTempDir dir;
    std::map<std::string, std::string> environment = FreshDemoEnvironment(dir, dir.Path("trace.txt"));
    const std::string path = dir.Path(file.Name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteBytes(path, file.Text);
    TChildProgram demo(KVEZO_PROGRAM, {"--console-demo", "--sweeps", "2", "--points", "21"}, environment,
                       dir.Path("output.txt"));
    ASSERT_TRUE(demo.Started());
    const auto code = demo.Wait(std::chrono::seconds(60));
    const std::string output = ReadBytes(dir.Path("output.txt"));
    ASSERT_TRUE(code.has_value()) << output;
    EXPECT_EQ(*code, 0) << output;
    EXPECT_NE(output.find("Cannot read file \"" + path + "\""), std::string::npos) << output;
    EXPECT_NE(output.find("Sweep 2 of 2\n"), std::string::npos) << output;
    EXPECT_NE(output.find("\nDone: 2 sweeps measured.\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("did not come up"), std::string::npos) << output;
    EXPECT_EQ(ReadBytes(path), file.Text);
  }
}

// A fifo where the start looks for its autorecall state: the start goes on as with no state,
// never waiting for a writer, and no box waits for an operator.
TEST(ProgramProcess, StartsWithAFifoForItsAutorecallState) {
  TTempDir dir;
  std::filesystem::create_directories(dir.Path("data/State"));
  std::string why;
  ASSERT_TRUE(MakeSpecialFile(TSpecialFile::Fifo, dir.Path("data/State/Autorecall.sta"), why)) << why;
  const std::string trace = dir.Path("trace.txt");
  TChildProgram program(KVEZO_PROGRAM, {}, FreshDemoEnvironment(dir, trace), dir.Path("output.txt"));
  ASSERT_TRUE(program.Started());
  const auto ready = WaitForTraceLine(program, trace, "Ready", std::chrono::seconds(90));
  ASSERT_TRUE(ready) << ReadBytes(dir.Path("output.txt"));
  const std::vector<TTraceLine> lines = ReadTraceFile(trace);
  EXPECT_TRUE(TraceTime(lines, "RecallStateFile Autorecall"));
  const bool refused = std::any_of(lines.begin(), lines.end(), [](const TTraceLine& line) {
    // In the language of the fresh settings.
    return line.Text.starts_with("Autorecall refused: ") &&
           line.Text.find("/State/Autorecall.sta\": ") != std::string::npos;
  });
  EXPECT_TRUE(refused) << ReadBytes(trace);
  ASSERT_TRUE(program.Signal(SIGTERM));
  const auto code = program.Wait(std::chrono::seconds(60));
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0) << ReadBytes(dir.Path("output.txt"));
}

// Without a display the program says so on its first line and runs without a window until
// it is stopped: its automation socket answers as with one, and SIGTERM ends it with 0.
TEST(ProgramProcess, WithoutADisplayItRunsWithoutAWindowAndServesItsSocket) {
  TTempDir dir;
  const std::string trace = dir.Path("trace.txt");
  std::map<std::string, std::string> environment = FreshDemoEnvironment(dir, trace);
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) environment[name] = "";
  TChildProgram program(KVEZO_PROGRAM, {}, environment, dir.Path("output.txt"));
  ASSERT_TRUE(program.Started());
  const auto ready = WaitForTraceLine(program, trace, "Ready", std::chrono::seconds(90));
  ASSERT_TRUE(ready) << ReadBytes(dir.Path("output.txt"));
  const std::string output = ReadBytes(dir.Path("output.txt"));
  EXPECT_EQ(output.substr(0, output.find('\n')),
            "No display to open the main window on: running without a window (Qt's offscreen platform) until "
            "stopped, remote control served as with one; --console-demo runs the console demo.");

  TChildProgram remote(KVEZO_REMOTE_PROGRAM, {"NAME ?"}, {{"XDG_RUNTIME_DIR", dir.Path("runtime")}},
                       dir.Path("remote.txt"));
  ASSERT_TRUE(remote.Started());
  EXPECT_EQ(remote.Wait(std::chrono::seconds(60)), std::optional<int>(0)) << ReadBytes(dir.Path("remote.txt"));
  EXPECT_EQ(ReadBytes(dir.Path("remote.txt")).rfind("\"Mervak, Kvezo-716, ", 0), 0u) << ReadBytes(dir.Path("remote.txt"));
  EXPECT_TRUE(program.Running()) << "it runs until it is stopped";

  ASSERT_TRUE(program.Signal(SIGTERM));
  const auto code = program.Wait(std::chrono::seconds(60));
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0) << ReadBytes(dir.Path("output.txt"));
}

// An end by a signal waits for nobody: a start-up file the end cannot write (a folder with
// a file in it where the file goes, which no rename or removal replaces, even for root) is
// named on standard error with why, the end goes on and the program ends with 1, with its
// window and without one.
TEST(ProgramProcess, ASigtermEndsWithOneNamingEachFileItCouldNotWrite) {
  struct TCase {
    std::vector<std::string> Files;  // below the data folder
    bool Window;
  };
  const std::vector<TCase> cases = {
      {{"CalKit/CalKits.dat"}, false},
      {{"System/Setup.dat"}, false},
      {{"System/Interface.dat"}, false},
      {{"CalKit/CalKits.dat", "System/Setup.dat", "System/Interface.dat"}, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Files.front() + (c.Window ? " with a window" : " without a window"));
    TTempDir dir;
    for (const std::string& file : c.Files) {
      std::filesystem::create_directories(dir.Path("data/" + file));
      WriteBytes(dir.Path("data/" + file + "/kept"), "x");
    }
    const std::string trace = dir.Path("trace.txt");
    std::map<std::string, std::string> environment = FreshDemoEnvironment(dir, trace);
    if (!c.Window) {
      for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) environment[name] = "";
    }
    TChildProgram program(KVEZO_PROGRAM, {}, environment, dir.Path("output.txt"));
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(WaitForTraceLine(program, trace, "Started", std::chrono::seconds(90)))
        << ReadBytes(dir.Path("output.txt"));
    ASSERT_TRUE(program.Signal(SIGTERM));
    const auto code = program.Wait(std::chrono::seconds(60));
    ASSERT_TRUE(code.has_value()) << "still waiting after the signal: " << ReadBytes(dir.Path("output.txt"));
    const std::string output = ReadBytes(dir.Path("output.txt"));
    EXPECT_EQ(*code, 1) << output;
    for (const std::string& file : c.Files) {
      const std::string named = "\"" + dir.Path("data/" + file) + "\"";
      // Each failure of the end once, however many modules keep settings in the file.
      std::vector<std::string> told;
      std::istringstream lines(output);
      for (std::string line; std::getline(lines, line);)
        if (line.find(named) != std::string::npos) told.push_back(line);
      EXPECT_FALSE(told.empty()) << file << " in:\n" << output;
      std::sort(told.begin(), told.end());
      EXPECT_EQ(std::adjacent_find(told.begin(), told.end()), told.end()) << file << " told twice in:\n" << output;
      EXPECT_TRUE(std::filesystem::exists(dir.Path("data/" + file + "/kept")));
    }
    EXPECT_TRUE(TraceTime(ReadTraceFile(trace), "Shutdown done"));
  }
}

}  // namespace
