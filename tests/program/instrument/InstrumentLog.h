#pragma once
// Reading what the box and the program noted: the box's request log from a mark on, and
// the notices the program opened and closed (its startup trace).

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/EmulatedAnalyzer/ProgramOnBed.h"

// The box's request log from entry `from` on.
inline std::vector<std::string> BoxLogFrom(TEmulatedAnalyzer& box, std::size_t from) {
  std::vector<std::string> log;
  box.WithCore([&](TAnalyzerCore& core) {
    const std::vector<std::string>& all = core.RequestLog();
    if (from < all.size()) log.assign(all.begin() + static_cast<std::ptrdiff_t>(from), all.end());
  });
  return log;
}

inline std::size_t BoxLogSize(TEmulatedAnalyzer& box) {
  std::size_t size = 0;
  box.WithCore([&](TAnalyzerCore& core) { size = core.RequestLog().size(); });
  return size;
}

// The first entry that starts with `start`, or the log's size.
inline std::size_t FirstEntry(const std::vector<std::string>& log, const std::string& start) {
  const auto found =
      std::find_if(log.begin(), log.end(), [&](const std::string& entry) { return entry.starts_with(start); });
  return static_cast<std::size_t>(found - log.begin());
}

inline std::size_t CountEntries(const std::vector<std::string>& log, const std::string& start) {
  return static_cast<std::size_t>(
      std::count_if(log.begin(), log.end(), [&](const std::string& entry) { return entry.starts_with(start); }));
}

// The program's own word for its state: the automation server's Ready.
inline bool AutomationReady(TProgramOnBed& program) {
  const TReplyFrame ready = program.Call("Ready ?");
  return ready.Status == 0 && ready.Value.kind() == Variant::Kind::Bool && ready.Value.asBool();
}

// The program's notices still open, and every notice it opened.
struct TNotices {
  std::vector<std::string> Opened;
  int Open = 0;
};

inline TNotices NoticesIn(const std::vector<TTraceLine>& lines) {
  TNotices notices;
  for (const TTraceLine& line : lines) {
    if (line.Text.starts_with("Notice: ")) {
      notices.Opened.push_back(line.Text.substr(8));
      ++notices.Open;
    } else if (line.Text.starts_with("Notice closed: ")) {
      --notices.Open;
    }
  }
  return notices;
}

inline TNotices ProgramNotices(const TProgramOnBed& program) { return NoticesIn(program.TraceLines()); }

inline std::string Joined(const std::vector<std::string>& texts) {
  std::string all;
  for (const std::string& text : texts) all += "[" + text + "] ";
  return all;
}
