#pragma once
// Whether a process has gone, for tests that end processes they did not start themselves
// (a wrapper's child, a group member).

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

// Whether no process of that pid runs any more (none, or a zombie), looked at for up to a
// minute: a process killed by SIGKILL goes a moment after the signal.
inline bool EndsSoon(long pid) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  for (;;) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return true;
    const std::size_t close = text.rfind(')');
    if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z') return true;
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}
