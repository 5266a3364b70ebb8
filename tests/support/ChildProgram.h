#pragma once
// A program run as a child process with a few environment variables of its own, its output
// in a file, and the lines of a text file it writes read while it runs (the start-up
// trace). Used by the tests and benchmarks that run the built program whole.
//
// Every wait on the child lasts while the child works: it fails once nothing the child
// does has moved for its patience, not once a total time has passed, so that a program
// that starts slowly but surely (the sanitizers' build beside other work on two cores)
// is waited for, and one that sleeps or deadlocks still fails after its patience.

#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <time.h>
#include <utility>
#include <vector>

#include "tests/support/ProgressWait.h"
#include "tests/support/TempDir.h"

extern char** environ;

// Nanoseconds of the monotonic clock, the one the start-up trace is timed by.
inline std::int64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Whether a child ends with the test: killed when the process (the thread, strictly) that
// started it dies, for a test killed by its runner's timeout. A program whose own reaction
// to its parent's death is under test is started with OutlivesItsParent.
enum class TChildEnd { WithTheTest, OutlivesItsParent };

// The CPU time of every process in process group `group`, with what each has reaped of its
// own children, in clock ticks. Read from /proc: only a process that runs adds to it, and
// it needs nothing of the program. A process that ends takes its share along, which reads
// as a change too.
inline std::int64_t GroupCpuTicks(pid_t group) {
  std::int64_t ticks = 0;
  DIR* proc = ::opendir("/proc");
  if (!proc) return 0;
  while (const dirent* entry = ::readdir(proc)) {
    if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
    char path[300];
    std::snprintf(path, sizeof path, "/proc/%s/stat", entry->d_name);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char text[1024];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) continue;
    text[n] = '\0';
    // The command's name may hold blanks and parentheses: the fields go on after its last
    // ')', from the state (field 3); the group is field 5, the times fields 14 to 17.
    const char* field = std::strrchr(text, ')');
    if (!field) continue;
    std::int64_t values[15] = {};
    int count = 0;
    for (++field; count < 15 && *field;) {
      while (*field == ' ') ++field;
      if (!*field) break;
      values[count++] = std::strtoll(field, nullptr, 10);
      while (*field && *field != ' ') ++field;
    }
    if (count == 15 && values[2] == group) ticks += values[11] + values[12] + values[13] + values[14];
  }
  ::closedir(proc);
  return ticks;
}

// What a child has done so far as seen from outside: its group's CPU time and the sizes of
// the files it writes (-1 while one is missing). Any change counts as a move.
struct TChildActivity {
  std::int64_t CpuTicks = 0;
  std::vector<std::int64_t> FileSizes;
  bool operator==(const TChildActivity&) const = default;
};

// A program that keeps moving without ever getting to what a wait waits for (a loop that
// never ends, a sweep that never finishes) would hold the test until ctest's time-out ends
// it without a word on which wait it was. So every wait also gives up after this many times
// its patience, whatever moves: well beyond what a slow but working start takes.
constexpr int ChildWaitCeilingTimes = WaitCeilingTimes;
// How often a wait reads the child's activity (at most): a look through /proc costs a
// little, and a patience is many of these.
constexpr std::chrono::milliseconds ChildActivityEvery{100};

class TChildProgram {
 public:
  // Starts `program` with `arguments`, the parent's environment with `environment` put
  // over it, standard output and error into `logFile`. Started() tells whether it runs.
  // The child leads a process group of its own, so that what it starts in turn (the
  // program's bridge, the program a client started) is ended with it.
  TChildProgram(const std::string& program, const std::vector<std::string>& arguments,
                const std::map<std::string, std::string>& environment, const std::string& logFile,
                TChildEnd end = TChildEnd::WithTheTest)
      : LogFile(logFile) {
    std::map<std::string, std::string> merged;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const std::size_t eq = entry.find('=');
      if (eq != std::string::npos) merged[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [name, value] : environment) {
      if (value.empty()) {
        merged.erase(name);
      } else {
        merged[name] = value;
      }
    }
    std::vector<std::string> envText;
    for (const auto& [name, value] : merged) envText.push_back(name + "=" + value);
    std::vector<std::string> argText = {program};
    argText.insert(argText.end(), arguments.begin(), arguments.end());
    // Everything the child needs is made before the fork.
    std::vector<char*> argv, envp;
    for (std::string& a : argText) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    const int log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t parent = ::getpid();
    StartNs = MonotonicNs();
    Pid = ::fork();
    if (Pid == 0) {
      ::setpgid(0, 0);
      if (end == TChildEnd::WithTheTest) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The test may have died before the request was made.
        if (::getppid() != parent) ::_exit(127);
      }
      // In a group of its own the child is not in the terminal's foreground: reading it
      // would stop the child.
      if (null >= 0) ::dup2(null, 0);
      if (log >= 0) {
        ::dup2(log, 1);
        ::dup2(log, 2);
      }
      ::execve(program.c_str(), argv.data(), envp.data());
      ::_exit(127);
    }
    // Both sides set the group: whichever runs first, it exists before either goes on.
    if (Pid > 0) ::setpgid(Pid, Pid);
    if (null >= 0) ::close(null);
    if (log >= 0) ::close(log);
  }

  // Ends the child and whatever of its group still runs, also after the child itself has
  // been waited for: a pid that names a living group is not given out again.
  ~TChildProgram() {
    if (Pid <= 0) return;
    ::kill(-Pid, SIGKILL);
    if (!Exited) {
      ::kill(Pid, SIGKILL);
      int status = 0;
      ::waitpid(Pid, &status, 0);
    }
    while (ReapGroup(std::chrono::milliseconds(0))) {
    }
  }
  TChildProgram(const TChildProgram&) = delete;
  TChildProgram& operator=(const TChildProgram&) = delete;

  bool Started() const { return Pid > 0; }
  pid_t ProcessId() const { return Pid; }
  std::int64_t StartNs = 0;

  bool Signal(int number) const { return Pid > 0 && !Exited && ::kill(Pid, number) == 0; }

  // What the child's group has done so far: its CPU time, and the sizes of its output and
  // of `files`.
  TChildActivity Activity(const std::vector<std::string>& files = {}) const {
    TChildActivity activity;
    activity.CpuTicks = Pid > 0 ? GroupCpuTicks(Pid) : 0;
    activity.FileSizes.push_back(FileSize(LogFile));
    for (const std::string& file : files) activity.FileSizes.push_back(FileSize(file));
    return activity;
  }

  // Asks `done` until it holds, with `turn` between the looks (a short sleep without one):
  // true then. False once nothing of the child has moved for `patience` (the CPU time of
  // its group, the size of its output or of `files`), or after ChildWaitCeilingTimes its
  // patience while something still moves. A patience of 0 asks once.
  bool WaitWhileItWorks(const std::function<bool()>& done, std::chrono::milliseconds patience,
                        const std::vector<std::string>& files = {},
                        const std::function<void()>& turn = nullptr) const {
    if (patience.count() <= 0) return done();
    const std::chrono::milliseconds every =
        std::min(ChildActivityEvery, std::max(patience / 4, std::chrono::milliseconds(1)));
    TChildActivity last = Activity(files);
    auto readAt = std::chrono::steady_clock::now();
    const auto began = readAt;
    const bool held = UntilDoneOrStill<TChildActivity>(
        done,
        [&] {
          if (turn) {
            turn();
          } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
        },
        [&] {
          const auto now = std::chrono::steady_clock::now();
          if (now - readAt >= every) {
            last = Activity(files);
            readAt = now;
          }
          return last;
        },
        patience.count(), patience.count() * ChildWaitCeilingTimes);
    if (!held) {
      const auto waited =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
      // Said on the test's output: the failing assertion shows what was waited for, this
      // how the wait ended.
      std::fprintf(stderr, "Wait on child %d given up after %lld ms: %s\n", static_cast<int>(Pid),
                   static_cast<long long>(waited.count()),
                   waited >= patience * ChildWaitCeilingTimes ? "it still moved, but never got there"
                                                              : "nothing of it moved for its patience");
    }
    return held;
  }

  // The exit code, or 128 + the signal that ended it; nothing when it runs on until
  // nothing of it moved for the patience.
  std::optional<int> Wait(std::chrono::milliseconds patience) {
    if (Exited) return Code;
    if (Pid <= 0) return std::nullopt;
    WaitWhileItWorks([this] { return Reaped(); }, patience);
    if (!Exited) return std::nullopt;
    return Code;
  }

  bool Running() {
    if (Exited) return false;
    return !Wait(std::chrono::milliseconds(0)).has_value();
  }

  // Waits for the first of the child's group other than the child itself that has become
  // the test's own child (see TOrphanAdoption): its exit code, or 128 + the signal that
  // ended it; nothing when none has ended once nothing of the group moved for the
  // patience, or when the test has none left to wait for.
  std::optional<int> ReapGroup(std::chrono::milliseconds patience) {
    std::optional<int> code;
    WaitWhileItWorks(
        [&] {
          for (;;) {
            int status = 0;
            const pid_t done = ::waitpid(-Pid, &status, WNOHANG);
            if (done == Pid) {
              Exited = true;
              Code = ExitCode(status);
              continue;
            }
            if (done > 0) code = ExitCode(status);
            return done != 0;
          }
        },
        patience);
    return code;
  }

 private:
  static int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }
  static std::int64_t FileSize(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<std::int64_t>(info.st_size) : -1;
  }
  // Whether the child has ended, taking its exit when it has.
  bool Reaped() {
    if (Exited) return true;
    int status = 0;
    if (::waitpid(Pid, &status, WNOHANG) == Pid) {
      Exited = true;
      Code = ExitCode(status);
    }
    return Exited;
  }

  std::string LogFile;
  pid_t Pid = -1;
  bool Exited = false;
  int Code = -1;
};

// While it lives, this process adopts the orphans of its descendants: a program that a
// child started and left behind (a client's start of the program) becomes the test's own
// child, which the test can wait for and end, instead of init's.
class TOrphanAdoption {
 public:
  TOrphanAdoption() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
  ~TOrphanAdoption() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
  TOrphanAdoption(const TOrphanAdoption&) = delete;
  TOrphanAdoption& operator=(const TOrphanAdoption&) = delete;
};

// One line of the start-up trace: "<nanoseconds> <text>".
struct TTraceLine {
  std::int64_t TimeNs = 0;
  std::string Text;
};

inline std::vector<TTraceLine> ReadTraceFile(const std::string& path) {
  std::vector<TTraceLine> lines;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t blank = line.find(' ');
    if (blank == std::string::npos) continue;
    lines.push_back({std::strtoll(line.substr(0, blank).c_str(), nullptr, 10), line.substr(blank + 1)});
  }
  return lines;
}

// The time of the first line with exactly `text`, or nothing.
inline std::optional<std::int64_t> TraceTime(const std::vector<TTraceLine>& lines, const std::string& text) {
  for (const TTraceLine& line : lines) {
    if (line.Text == text) return line.TimeNs;
  }
  return std::nullopt;
}

// Reads the trace until a line with `text` appears: its time; nothing when the child ends
// without it, or once nothing of the child (its CPU time, its output, the trace) moved
// for the patience.
inline std::optional<std::int64_t> WaitForTraceLine(TChildProgram& child, const std::string& path,
                                                    const std::string& text, std::chrono::milliseconds patience) {
  std::optional<std::int64_t> at;
  child.WaitWhileItWorks(
      [&] {
        const bool ended = !child.Running();
        // Read after the look at the child: a line written just before its end is seen.
        at = TraceTime(ReadTraceFile(path), text);
        return at.has_value() || ended;
      },
      patience, {path});
  return at;
}

// The built program's environment for a fresh demo run inside `dir`: demo
// settings of its own, no machine settings, a private runtime folder, the data root and
// the start-up trace file in the folder; the user's own files stay untouched.
inline std::map<std::string, std::string> FreshDemoEnvironment(const TTempDir& dir, const std::string& traceFile) {
  std::filesystem::create_directories(dir.Path("config/MERVAK"));
  WriteBytes(dir.Path("config/MERVAK/settings.ini"), "[Kvezo]\r\nDemoMode=Yes\r\n");
  std::filesystem::create_directories(dir.Path("runtime"));
  std::filesystem::permissions(dir.Path("runtime"), std::filesystem::perms::owner_all);
  return {{"QT_QPA_PLATFORM", "offscreen"},
          {"XDG_CONFIG_HOME", dir.Path("config")},
          {"XDG_CONFIG_DIRS", dir.Path("no-machine-config")},
          {"XDG_RUNTIME_DIR", dir.Path("runtime")},
          {"KVEZO_DATA_ROOT", dir.Path("data")},
          {"KVEZO_STARTUP_TRACE", traceFile}};
}
