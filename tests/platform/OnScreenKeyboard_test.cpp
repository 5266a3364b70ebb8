/*
 * Runs the on-screen keyboard control against a small shell script in place of the real program.
 * The script writes its process id to a file, from which the tests learn which process was started
 * and whether another one followed. StartedPid waits for that file and removes it, so it has to be
 * called once for each start before the next one is examined. Show, Toggle, Close and destruction
 * are then judged by whether that process still exists.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>

#include "core/AppContext.h"
#include "core/Lang.h"
#include "platform/ChildProcess.h"
#include "platform/OnScreenKeyboard.h"
#include "platform/base/ChildEnvironment.h"
#include "platform/base/SettingsStore.h"
#include "tests/support/TempDir.h"

namespace {

// A stand-in keyboard program that records its process id and lives until ended.
class OnScreenKeyboardTest : public ::testing::Test {
 protected:
  // The exec turns the shell into sleep under the same process id, so the id in the file is that
  // of the process to be ended.
  void SetUp() override {
    WriteBytes(Program, "#!/bin/sh\necho $$ > '" + PidFile + "'\nexec sleep 600\n");
    ::chmod(Program.c_str(), 0755);
  }
  // The id the started program wrote (it writes right after starting).
  pid_t StartedPid() {
    while (ReadBytes(PidFile).find('\n') == std::string::npos) std::this_thread::yield();
    // The wait above is for the newline, so a half-written number is not taken for the id.
    const pid_t pid = std::stoi(ReadBytes(PidFile));
    // Removed so that the next start is seen as new, and a start that should not happen would
    // bring the file back.
    std::filesystem::remove(PidFile);
    return pid;
  }
  // Signal 0 only asks whether the process exists. An ended child that nobody has waited for still
  // exists, so ESRCH proves that it was reaped too.
  static bool Gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

  // Must stay before Program and PidFile: members are initialised in the order of declaration, and
  // both take their paths from it.
  TTempDir Dir;
  std::string Program = Dir.Path("fake-osk");
  std::string PidFile = Dir.Path("pid");
};

TEST_F(OnScreenKeyboardTest, ShowStartsOnceAndCloseEndsAndReapsIt) {
  TOnScreenKeyboard keyboard(Program);
  EXPECT_FALSE(keyboard.IsRunning());
  keyboard.Show();
  ASSERT_TRUE(keyboard.IsRunning());
  const pid_t pid = StartedPid();
  keyboard.Show();  // already running: left alone
  EXPECT_TRUE(keyboard.IsRunning());
  EXPECT_FALSE(std::filesystem::exists(PidFile));

  keyboard.Toggle();
  EXPECT_FALSE(keyboard.IsRunning());
  EXPECT_TRUE(Gone(pid));
  keyboard.Toggle();
  EXPECT_TRUE(keyboard.IsRunning());
  const pid_t second = StartedPid();
  EXPECT_NE(second, pid);

  // A keyboard that ended on its own (the operator closed it) is started again.
  ::kill(second, SIGKILL);
  while (keyboard.IsRunning()) std::this_thread::yield();
  keyboard.Show();
  const pid_t third = StartedPid();
  keyboard.Close();
  // Closing again with nothing running must do no harm.
  keyboard.Close();
  EXPECT_TRUE(Gone(third));
}

// What the program put into its own environment for itself stays out of the keyboard's
// and of a detached program's; what the user set reaches both.
TEST_F(OnScreenKeyboardTest, StartedProgramsGetTheUsersEnvironmentOnly) {
  ::setenv("KVEZO_TEST_PROGRAMS_OWN", "1", 1);
  KeepFromChildren("KVEZO_TEST_PROGRAMS_OWN");
  ::setenv("KVEZO_TEST_USERS_OWN", "2", 1);
  const std::string seen = Dir.Path("seen");
  // The text is written under a temporary name and then renamed, so a reader that sees the file
  // sees all of it. In the shell, ${NAME-unset} gives "unset" only when the variable does not
  // exist, so an empty one would show as a difference.
  WriteBytes(Program, "#!/bin/sh\necho $$ > '" + PidFile + "'\necho \"${KVEZO_TEST_PROGRAMS_OWN-unset} " +
                          "${KVEZO_TEST_USERS_OWN-unset}\" > '" + seen + ".tmp'\nmv '" + seen + ".tmp' '" + seen +
                          "'\nexec sleep 600\n");
  const auto seenText = [&] {
    while (!std::filesystem::exists(seen)) std::this_thread::yield();
    const std::string text = ReadBytes(seen);
    std::filesystem::remove(seen);
    return text;
  };

  TOnScreenKeyboard keyboard(Program);
  keyboard.Show();
  ASSERT_TRUE(keyboard.IsRunning());
  EXPECT_EQ(seenText(), "unset 2\n");
  // Called for its side effect: it takes away the first program's id file, which would otherwise
  // be read as the detached program's id at the end.
  StartedPid();
  keyboard.Close();

  ASSERT_TRUE(StartDetachedProcess(Program, {}));
  EXPECT_EQ(seenText(), "unset 2\n");
  ::unsetenv("KVEZO_TEST_PROGRAMS_OWN");
  ::unsetenv("KVEZO_TEST_USERS_OWN");
  // The detached one is no child of ours to reap: ended by the id it wrote.
  ::kill(StartedPid(), SIGKILL);
}

TEST_F(OnScreenKeyboardTest, DestructionEndsTheKeyboard) {
  pid_t pid = 0;
  {
    TOnScreenKeyboard keyboard(Program);
    keyboard.Show();
    pid = StartedPid();
  }
  EXPECT_TRUE(Gone(pid));
}

TEST_F(OnScreenKeyboardTest, NothingConfiguredOrFoundDoesNothing) {
  // An empty name, a bare name that is not on the PATH, a path with no file and the path of the
  // folder itself.
  for (const std::string& program : {std::string(), std::string("no-such-keyboard-program-x"),
                                    Dir.Path("missing"), Dir.Path("")}) {
    TOnScreenKeyboard keyboard(program);
    keyboard.Show();
    EXPECT_FALSE(keyboard.IsRunning()) << program;
    keyboard.Toggle();
    EXPECT_FALSE(keyboard.IsRunning()) << program;
    keyboard.Close();
  }
  // The file is there but is not made executable, unlike the one from SetUp.
  WriteBytes(Dir.Path("not-executable"), "#!/bin/sh\n");
  TOnScreenKeyboard plain(Dir.Path("not-executable"));
  plain.Show();
  EXPECT_FALSE(plain.IsRunning());
}

TEST_F(OnScreenKeyboardTest, ProgramComesFromTheSettingsAndIsFoundOnThePath) {
  // The default holds both with no settings attached and with settings that lack the value.
  EXPECT_EQ(OnScreenKeyboardProgram(), "onboard");
  TSettingsStore settings(Dir.Path("settings.ini"));
  TAppContext::Instance().Attach(&settings);
  EXPECT_EQ(OnScreenKeyboardProgram(), "onboard");
  settings.WriteString(TLang::GetRegistryKey(), "OnScreenKeyboard", "fake-osk");
  EXPECT_EQ(OnScreenKeyboardProgram(), "fake-osk");

  const char* oldPath = std::getenv("PATH");
  // The fixture's folder goes in front of the PATH, so the bare name "fake-osk" from the settings
  // leads to the script.
  const std::string saved = oldPath ? oldPath : "";
  ::setenv("PATH", (Dir.Root.string() + ":" + saved).c_str(), 1);
  ToggleOnScreenKeyboard();
  ::setenv("PATH", saved.c_str(), 1);
  ASSERT_TRUE(OnScreenKeyboard && OnScreenKeyboard->IsRunning());
  const pid_t pid = StartedPid();
  // The keyboard already runs, so this must start nothing; the id read before is still the one
  // that Close has to end.
  ShowOnScreenKeyboard();
  CloseOnScreenKeyboard();
  EXPECT_TRUE(Gone(pid));
}

}  // namespace
