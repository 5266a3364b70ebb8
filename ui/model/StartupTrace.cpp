/*
 * Collects timed start-up entries in memory and copies each to the file when one is open. Callers
 * go through TraceStartup, which finds the trace in its slot; Add supplies the time and AddAt does
 * the storing.
 */
#include "ui/model/StartupTrace.h"

#include "platform/base/Clock.h"

TStartupTrace::TStartupTrace(const std::string& fileName) {
  if (!fileName.empty()) File = std::fopen(fileName.c_str(), "we");
}

TStartupTrace::~TStartupTrace() {
  if (File) std::fclose(File);
}

void TStartupTrace::Add(const std::string& text) { AddAt(MonotonicClock().NowNs(), text); }

void TStartupTrace::AddAt(std::int64_t timeNs, const std::string& text) {
  // Entries stand in order of arrival, not of time: one added later for an earlier moment keeps
  // its later place.
  Lines.push_back({timeNs, text});
  if (File) {
    // One line per entry, also for a text of several lines (a notice with its reason).
    std::string line;
    for (const char c : text) line += c == '\n' ? std::string("\\n") : std::string(1, c);
    // The escaped text is passed as an argument, so a percent sign in it is not read as a format.
    std::fprintf(File, "%lld %s\n", static_cast<long long>(timeNs), line.c_str());
    std::fflush(File);
  }
}

int TStartupTrace::IndexOf(const std::string& text) const {
  for (std::size_t i = 0; i < Lines.size(); ++i) {
    if (Lines[i].Text == text) return static_cast<int>(i);
  }
  return -1;
}

std::vector<std::string> TStartupTrace::Texts() const {
  std::vector<std::string> texts;
  texts.reserve(Lines.size());
  for (const TEntry& line : Lines) texts.push_back(line.Text);
  return texts;
}

void TraceStartup(const std::string& text) {
  if (StartupTrace) StartupTrace->Add(text);
}
