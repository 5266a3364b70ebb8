// The waits on a child program: they last while the child (or what it started in its
// group) works or writes, however long that takes, and give up once nothing of it has
// moved for their patience, or, while it keeps moving without getting there, at the
// ceiling far above. Small shell scripts stand in for the program, with patiences of a
// second or less.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "tests/support/ChildProgram.h"
#include "tests/support/TempDir.h"

namespace {

using namespace std::chrono_literals;

// How the scripts pass time without starting anything: busy work on the CPU for the given
// microseconds of real time, a pause of the given seconds that takes next to no CPU (a
// read from a fifo nothing writes to), and work for the given tenths of a second, a fifth
// of each on the CPU.
constexpr const char* Prelude =
    "busy() { local end=$(( ${EPOCHREALTIME/./} + $1 )); while (( ${EPOCHREALTIME/./} < end )); do :; done; }; "
    "mkfifo \"$PAUSE\"; exec 3<>\"$PAUSE\"; pause() { read -t \"$1\" -u 3; }; "
    "work() { local i; for (( i = 0; i < $1; ++i )); do busy 20000; pause 0.08; done; }; ";

// A script run by bash with the prelude, the fifo in `dir`.
TChildProgram Script(const TTempDir& dir, const std::string& script, std::map<std::string, std::string> env = {}) {
  env["PAUSE"] = dir.Path("pause");
  return TChildProgram("/bin/bash", {"-c", std::string(Prelude) + script}, env, dir.Path("output.txt"));
}

std::chrono::milliseconds Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

TEST(ChildProgramWaits, WaitingForTheEndLastsWhileTheChildWorks) {
  const struct {
    const char* What;
    const char* Script;
    std::chrono::milliseconds Patience;
    std::optional<int> Code;  // nothing: the wait gives up with the child still there
    std::chrono::milliseconds GivesUpAfterAtLeast;
  } cases[] = {
      {"sleeps", "exec sleep 600", 1s, std::nullopt, 1s},
      {"works three times its patience, then exits", "work 30; exit 7", 1s, 7, 0ms},
      {"waits while what it started works, then exits", "( work 30 ) & wait; exit 4", 1s, 4, 0ms},
      {"writes its output slowly, then exits", "for (( i = 0; i < 30; ++i )); do echo $i; pause 0.1; done; exit 6", 1s,
       6, 0ms},
      // Moving for ever: ended at five times the patience.
      {"works without end", "while :; do work 1; done", 300ms, std::nullopt, 1500ms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TTempDir dir;
    TChildProgram child = Script(dir, c.Script);
    ASSERT_TRUE(child.Started());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(child.Wait(c.Patience), c.Code) << ReadBytes(dir.Path("output.txt"));
    if (!c.Code) {
      EXPECT_GE(Since(start), c.GivesUpAfterAtLeast) << "gave up early";
      EXPECT_TRUE(child.Running()) << "it gave up on a child that had ended";
    }
  }
}

TEST(ChildProgramWaits, ATraceLineIsWaitedForWhileTheChildWorks) {
  const struct {
    const char* What;
    const char* Script;  // writes to the file named by $TRACE
    std::optional<std::int64_t> Time;
  } cases[] = {
      {"writes it after working three times the patience",
       "work 30; echo '42 Ready' >> \"$TRACE\"; exec sleep 600", 42},
      {"writes other lines slowly before it",
       "for (( i = 0; i < 30; ++i )); do echo \"$i Step\" >> \"$TRACE\"; pause 0.1; done; "
       "echo '43 Ready' >> \"$TRACE\"; exec sleep 600",
       43},
      {"sleeps before it", "pause 600; echo '44 Ready' >> \"$TRACE\"", std::nullopt},
      {"ends without it", "echo '45 Steady' >> \"$TRACE\"; work 15", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TTempDir dir;
    const std::string trace = dir.Path("trace.txt");
    TChildProgram child = Script(dir, c.Script, {{"TRACE", trace}});
    ASSERT_TRUE(child.Started());
    EXPECT_EQ(WaitForTraceLine(child, trace, "Ready", 1s), c.Time) << ReadBytes(dir.Path("output.txt"));
  }
}

// What a child leaves behind in its group becomes the test's own: it is waited for while
// it works.
TEST(ChildProgramWaits, WhatTheChildLeftBehindIsWaitedForWhileItWorks) {
  const struct {
    const char* What;
    const char* Script;
    std::optional<int> Code;
  } cases[] = {
      {"works three times the patience, then exits", "( work 30; exit 5 ) & exit 0", 5},
      {"sleeps", "( pause 600 ) & exit 0", std::nullopt},
  };
  TOrphanAdoption adoption;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TTempDir dir;
    TChildProgram child = Script(dir, c.Script);
    ASSERT_TRUE(child.Started());
    EXPECT_EQ(child.ReapGroup(1s), c.Code) << ReadBytes(dir.Path("output.txt"));
    EXPECT_EQ(child.Wait(0ms), std::optional<int>(0)) << "the child itself ended at once";
  }
}

}  // namespace
