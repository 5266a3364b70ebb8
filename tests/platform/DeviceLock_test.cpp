/*
 * Checks that a device name can be held by one lock at a time, across lock objects and across
 * processes, and that the folder for the lock files is chosen with care. The claim tests point
 * locks at a temporary folder, let them compete for numbered names, and free a name by release, by
 * a new claim or by the holder's death. The folder tests change environment variables and plant
 * unsuitable folders, then compare the chosen path and the reported reasons.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/DeviceLock.h"
#include "tests/support/ClaimingChild.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The way the USB link claims a device number: the first of eight names nobody holds.
int ClaimFirstFree(TDeviceLock& lock) {
  // Anything but Held moves on to the next number, so -1 can mean eight taken names or a folder
  // where every claim fails.
  for (int n = 0; n < 8; ++n) {
    if (lock.Claim("KvezoRunningMutex-" + std::to_string(n)) == TLockClaim::Held) return n;
  }
  return -1;
}

class DeviceLockTest : public ::testing::Test {
 protected:
  std::string Folder() const { return Dir.Root.string(); }
  TTempDir Dir;
};

TEST_F(DeviceLockTest, ClaimsInOneProcessGetSuccessiveNumbersAndReleaseFreesThem) {
  TDeviceLock first(Folder()), second(Folder()), third(Folder());
  EXPECT_EQ(ClaimFirstFree(first), 0);
  EXPECT_EQ(ClaimFirstFree(second), 1);
  // The holder is another object in this same process, so the lock must also exclude within one
  // process.
  EXPECT_EQ(third.Claim("KvezoRunningMutex-0"), TLockClaim::AlreadyExisted);
  EXPECT_FALSE(third.Held());
  first.Release();
  EXPECT_FALSE(first.Held());
  EXPECT_EQ(ClaimFirstFree(third), 0);
  // A new claim gives up the one held before.
  EXPECT_EQ(second.Claim("other"), TLockClaim::Held);
  // Number 0 is now held by third, while 1 came free when second moved to "other".
  EXPECT_EQ(ClaimFirstFree(first), 1);
  // The files stay for the next lockers.
  EXPECT_TRUE(fs::exists(Folder() + "/KvezoRunningMutex-1"));
  EXPECT_TRUE(fs::exists(Folder() + "/other"));
}

TEST_F(DeviceLockTest, ClaimIsFreedWhenTheHoldingProcessDies) {
  TClaimingChild child(Folder(), "KvezoRunningMutex-0");
  ASSERT_TRUE(child.Started());
  const char held = child.Answer();
  ASSERT_NE(held, 0);
  EXPECT_EQ(held, 'y');
  TDeviceLock lock(Folder());
  EXPECT_EQ(ClaimFirstFree(lock), 1);
  ASSERT_TRUE(child.Release());
  // The same lock object still holds 1 here; its search starts again at 0, which the child's end
  // has freed.
  EXPECT_EQ(ClaimFirstFree(lock), 0);
}

TEST_F(DeviceLockTest, StartedChildProgramDoesNotKeepTheClaim) {
  TDeviceLock lock(Folder());
  ASSERT_EQ(lock.Claim("KvezoRunningMutex-0"), TLockClaim::Held);

  // A child program that says it runs, then lives until its input closes.
  int input[2], output[2];
  ASSERT_EQ(::pipe(input), 0);
  ASSERT_EQ(::pipe(output), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  // The child must not keep the write end of its own input: its read would then never see end of
  // file, and the waitpid below would hang.
  posix_spawn_file_actions_addclose(&actions, input[1]);
  posix_spawn_file_actions_addclose(&actions, output[0]);
  char sh[] = "/bin/sh", c[] = "-c", script[] = "echo started; read line";
  char* argv[] = {sh, c, script, nullptr};
  pid_t child = 0;
  ASSERT_EQ(::posix_spawn(&child, "/bin/sh", &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(input[0]);
  ::close(output[1]);
  // Only once the program runs has the start finished dropping what it must not inherit.
  char first = 0;
  ASSERT_EQ(::read(output[0], &first, 1), 1);
  ::close(output[0]);

  // The child is still blocked in its read, so a claim that had leaked into it would outlive this
  // release and make the next Claim fail to return Held.
  lock.Release();
  TDeviceLock other(Folder());
  EXPECT_EQ(other.Claim("KvezoRunningMutex-0"), TLockClaim::Held);

  ::close(input[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
}

TEST_F(DeviceLockTest, BadNamesAndMissingFolderFail) {
  TDeviceLock lock(Folder());
  for (const char* name : {"", ".", "..", "a/b", "../escape"}) {
    EXPECT_EQ(lock.Claim(name), TLockClaim::Failed) << name;
  }
  // An explicitly empty folder fails, unlike the default constructor, which picks a folder itself.
  TDeviceLock nowhere("");
  EXPECT_EQ(nowhere.Claim("KvezoRunningMutex-0"), TLockClaim::Failed);
  TDeviceLock missing(Folder() + "/missing");
  EXPECT_EQ(missing.Claim("KvezoRunningMutex-0"), TLockClaim::Failed);
}

// The environment of the folder choice, restored afterwards.
class LockFolderTest : public DeviceLockTest {
 protected:
  void SetUp() override {
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR", "XDG_CACHE_HOME", "HOME"}) {
      const char* value = std::getenv(name);
      // The value is copied because later setenv calls may invalidate getenv's pointer. The flag
      // keeps an unset variable distinct from an empty one, so TearDown can restore either.
      Saved.push_back({name, value ? value : "", value != nullptr});
    }
  }
  void TearDown() override {
    for (const auto& [name, value, set] : Saved) {
      if (set) {
        ::setenv(name.c_str(), value.c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  struct TSaved {
    std::string Name, Value;
    bool Set;
  };
  std::vector<TSaved> Saved;
};

TEST_F(LockFolderTest, RuntimeFolderOrAPrivateTemporaryOne) {
  ::setenv("XDG_RUNTIME_DIR", "/run/user/4242", 1);
  EXPECT_EQ(DeviceLockFolder(), "/run/user/4242");

  const std::string own = Folder() + "/kvezo-" + std::to_string(::getuid());
  // Unset, relative and empty values must all lead to the temporary folder. The first pass finds
  // no such folder and the later ones must accept the existing one.
  for (const char* runtime : {static_cast<const char*>(nullptr), "relative/dir", ""}) {
    if (runtime) {
      ::setenv("XDG_RUNTIME_DIR", runtime, 1);
    } else {
      ::unsetenv("XDG_RUNTIME_DIR");
    }
    ::setenv("TMPDIR", Folder().c_str(), 1);
    EXPECT_EQ(DeviceLockFolder(), own);
    struct stat info {};
    ASSERT_EQ(::lstat(own.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
  }

  // A runtime folder that others can write counts as squatted, for the locks and for the
  // automation socket's folder alike.
  const std::string shared = Folder() + "/shared-runtime";
  fs::create_directory(shared);
  // Write permission for everyone, for the group alone or for others alone is each enough to
  // refuse the folder.
  for (const mode_t mode : {01777, 0770, 0702}) {
    ::chmod(shared.c_str(), mode);
    ::setenv("XDG_RUNTIME_DIR", shared.c_str(), 1);
    EXPECT_EQ(PrivateRuntimeFolder(), "") << std::oct << mode;
    EXPECT_EQ(DeviceLockFolder(), own) << std::oct << mode;
  }
  ::chmod(shared.c_str(), 0755);
  // Others may read a runtime folder, just not write to it; the temporary folder is held to a
  // stricter rule, and 0755 is refused there.
  EXPECT_EQ(DeviceLockFolder(), shared);
  ::unsetenv("XDG_RUNTIME_DIR");

  // Squatted (made first by someone else, open to others, or not a folder at all): the
  // user's cache folder takes its place, the same for every instance.
  const std::string uid = std::to_string(::getuid());
  ::setenv("HOME", (Folder() + "/home").c_str(), 1);
  // Make plants the obstacle at the temporary path, and Fault is the text expected after that path
  // in the reported problem. An empty Fault skips the case.
  struct TSquat {
    const char* What;
    std::function<void()> Make;
    const char* Fault;
  };
  const TSquat squats[] = {
      {"open mode",
       [&] {
         fs::create_directory(own);
         ::chmod(own.c_str(), 0755);
       },
       "is open to other users (mode 0755"},
      {"link", [&] { fs::create_symlink(Folder(), own); }, "is not a folder"},
      {"file", [&] { WriteBytes(own, ""); }, "is not a folder"},
      {"other owner",
       [&] {
         fs::create_directory(own);
         ::chmod(own.c_str(), 0700);
         if (::getuid() == 0) (void)!::chown(own.c_str(), 65534, 65534);
       },
       ::getuid() == 0 ? "belongs to another user" : ""},
  };
  for (const TSquat& squat : squats) {
    std::error_code ec;
    // Clears the previous case's obstacle. remove_all deletes a symbolic link itself without
    // following it, so the link case does not wipe the test folder it points to.
    fs::remove_all(own, ec);
    fs::remove_all(Folder() + "/home", ec);
    squat.Make();
    // Without superuser rights the folder just made belongs to this user with mode 0700, which is
    // acceptable, so there would be no refusal to test.
    if (std::string(squat.Fault).empty()) continue;  // only a superuser makes another owner's folder
    ::unsetenv("XDG_CACHE_HOME");
    const std::string cache = Folder() + "/home/.cache/kvezo-" + uid;
    EXPECT_EQ(DeviceLockFolder(), cache) << squat.What;
    TDeviceLock lock;
    EXPECT_EQ(lock.GetFolder(), cache);
    EXPECT_EQ(ClaimFirstFree(lock), 0) << squat.What;
    // Both locks chose their folder independently, so getting 1 here proves that they meet in the
    // same place.
    TDeviceLock another;
    EXPECT_EQ(ClaimFirstFree(another), 1) << squat.What;
    ::setenv("XDG_CACHE_HOME", (Folder() + "/cache").c_str(), 1);
    // This call also creates the folder, which the chmod below needs.
    EXPECT_EQ(DeviceLockFolder(), Folder() + "/cache/kvezo-" + uid) << squat.What;

    // Both refused: nothing, and a reason naming each folder.
    ::chmod((Folder() + "/cache/kvezo-" + uid).c_str(), 0750);
    std::string problem;
    EXPECT_EQ(DeviceLockFolder(&problem), "") << squat.What;
    EXPECT_NE(problem.find("\"" + own + "\" " + squat.Fault), std::string::npos) << problem;
    EXPECT_NE(problem.find("\"" + Folder() + "/cache/kvezo-" + uid + "\" is open to other users (mode 0750"),
              std::string::npos)
        << problem;
    EXPECT_EQ(TDeviceLock().Claim("KvezoRunningMutex-0"), TLockClaim::Failed);
    // Removes the folder left at mode 0750, which would otherwise be refused in the next case too.
    fs::remove_all(Folder() + "/cache", ec);
  }
}

TEST_F(DeviceLockTest, PrivateFolderRefusesLinksOpenModesAndOtherOwners) {
  const std::string real = Folder() + "/real";
  EXPECT_TRUE(UsablePrivateFolder(real));
  // The first call creates the folder, the second must accept what is already there.
  EXPECT_TRUE(UsablePrivateFolder(real));
  fs::create_symlink(real, Folder() + "/link");
  EXPECT_FALSE(UsablePrivateFolder(Folder() + "/link"));
  // The file gets mode 0700 so that only its type can be the reason for refusal.
  WriteBytes(Folder() + "/file", "");
  ::chmod((Folder() + "/file").c_str(), 0700);
  EXPECT_FALSE(UsablePrivateFolder(Folder() + "/file"));
  ::chmod(real.c_str(), 0750);
  EXPECT_FALSE(UsablePrivateFolder(real));
  ::chmod(real.c_str(), 0700);
  // Only a superuser can give the folder away. Its mode is back at 0700 by now, leaving the owner
  // as the sole fault.
  if (::getuid() == 0) {
    ASSERT_EQ(::chown(real.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(UsablePrivateFolder(real));
  }
  EXPECT_FALSE(UsablePrivateFolder(""));
}

}  // namespace
