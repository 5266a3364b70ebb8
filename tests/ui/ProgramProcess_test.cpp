// The built program run whole, offscreen in demo mode with its settings, data and trace in
// a folder of the test's own: it comes up, sweeps, and ends with 0 on SIGTERM after its
// shutdown removed the empty "State" folder.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "tests/support/ChildProgram.h"
#include "tests/support/TempDir.h"

namespace {

TEST(ProgramProcess, EndsWithZeroOnSigtermAfterItsFirstSweep) {
  TTempDir dir;
  std::filesystem::create_directories(dir.Path("config/MERVAK"));
  WriteBytes(dir.Path("config/MERVAK/settings.ini"), "[Kvezo]\r\nDemoMode=Yes\r\n");
  std::filesystem::create_directories(dir.Path("data/State"));
  std::filesystem::create_directories(dir.Path("runtime"));
  std::filesystem::permissions(dir.Path("runtime"), std::filesystem::perms::owner_all);
  const std::string trace = dir.Path("trace.txt");
  TChildProgram program(KVEZO_PROGRAM, {},
                        {{"QT_QPA_PLATFORM", "offscreen"},
                         {"XDG_CONFIG_HOME", dir.Path("config")},
                         {"XDG_CONFIG_DIRS", dir.Path("no-machine-config")},
                         {"XDG_RUNTIME_DIR", dir.Path("runtime")},
                         {"KVEZO_DATA_ROOT", dir.Path("data")},
                         {"KVEZO_STARTUP_TRACE", trace}},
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

}  // namespace
