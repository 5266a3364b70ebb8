#pragma once
// The start-up trace: what the start-up did and when, one line per step (objects made,
// wirings, "Not Ready", OpenSession, "Loading", "Ready", the first completed sweep of
// channel 1, the shutdown). Kept in memory for the tests and, when a file is given (the
// program takes the one KVEZO_STARTUP_TRACE names), written line by line as
// "<nanoseconds of the monotonic clock> <text>" (a line break of the text as "\n"),
// flushed at once, so another process can follow the start-up while it runs.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/AppContext.h"

class TStartupTrace {
 public:
  // The environment variable that names the program's trace file.
  static constexpr const char* FileVariable = "KVEZO_STARTUP_TRACE";

  struct TEntry {
    std::int64_t TimeNs;
    std::string Text;
  };

  // `fileName` empty: memory only. A file that cannot be made leaves memory only.
  explicit TStartupTrace(const std::string& fileName = "");
  ~TStartupTrace();
  TStartupTrace(const TStartupTrace&) = delete;
  TStartupTrace& operator=(const TStartupTrace&) = delete;

  // Timed by the installed clock (the system's monotonic clock when none is installed).
  void Add(const std::string& text);
  // An entry for a moment taken before the trace existed (the program's entry point).
  void AddAt(std::int64_t timeNs, const std::string& text);
  const std::vector<TEntry>& Entries() const { return Lines; }
  // The index of the first entry with exactly this text, or -1.
  int IndexOf(const std::string& text) const;
  bool Has(const std::string& text) const { return IndexOf(text) >= 0; }
  // The texts in order.
  std::vector<std::string> Texts() const;

 private:
  std::vector<TEntry> Lines;
  std::FILE* File = nullptr;
};

inline constexpr TModuleRef<TStartupTrace> StartupTrace{};

// Adds to the installed trace; nothing without one.
void TraceStartup(const std::string& text);
