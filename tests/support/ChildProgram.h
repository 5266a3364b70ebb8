#pragma once
// A program run as a child process with a few environment variables of its own, its output
// in a file, and the lines of a text file it writes read while it runs (the start-up
// trace). Used by the tests and benchmarks that run the built program whole.

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <time.h>
#include <utility>
#include <vector>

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

class TChildProgram {
 public:
  // Starts `program` with `arguments`, the parent's environment with `environment` put
  // over it, standard output and error into `logFile`. Started() tells whether it runs.
  // The child leads a process group of its own, so that what it starts in turn (the
  // program's bridge, the program a client started) is ended with it.
  TChildProgram(const std::string& program, const std::vector<std::string>& arguments,
                const std::map<std::string, std::string>& environment, const std::string& logFile,
                TChildEnd end = TChildEnd::WithTheTest) {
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

  // The exit code, or 128 + the signal that ended it; nothing when it runs on after the
  // patience.
  std::optional<int> Wait(std::chrono::milliseconds patience) {
    if (Exited) return Code;
    const auto end = std::chrono::steady_clock::now() + patience;
    for (;;) {
      int status = 0;
      const pid_t done = ::waitpid(Pid, &status, WNOHANG);
      if (done == Pid) {
        Exited = true;
        Code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return Code;
      }
      if (std::chrono::steady_clock::now() > end) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  bool Running() {
    if (Exited) return false;
    return !Wait(std::chrono::milliseconds(0)).has_value();
  }

  // Waits for the first of the child's group other than the child itself that has become
  // the test's own child (see TOrphanAdoption): its exit code, or 128 + the signal that
  // ended it; nothing when none ends within the patience.
  std::optional<int> ReapGroup(std::chrono::milliseconds patience) {
    const auto end = std::chrono::steady_clock::now() + patience;
    for (;;) {
      int status = 0;
      const pid_t done = ::waitpid(-Pid, &status, WNOHANG);
      if (done > 0 && done != Pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      if (done == Pid) {
        Exited = true;
        Code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        continue;
      }
      if (done < 0 || std::chrono::steady_clock::now() > end) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

 private:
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

// Reads the trace until a line with `text` appears; nothing when the child ends first or
// the patience runs out.
inline std::optional<std::int64_t> WaitForTraceLine(TChildProgram& child, const std::string& path,
                                                    const std::string& text, std::chrono::milliseconds patience) {
  const auto end = std::chrono::steady_clock::now() + patience;
  for (;;) {
    if (auto at = TraceTime(ReadTraceFile(path), text)) return at;
    if (!child.Running() || std::chrono::steady_clock::now() > end) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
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
