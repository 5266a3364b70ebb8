/*
 * Keeps a process-wide list of variable names under a mutex, and copies an environment array
 * without the entries whose name is on that list.
 */
#include "platform/base/ChildEnvironment.h"

#include <mutex>

namespace {

struct TKeptNames {
  std::mutex Guard;
  std::vector<std::string> Names;
};

TKeptNames& Kept() {
  static TKeptNames kept;
  return kept;
}

}  // namespace

void KeepFromChildren(std::string_view name) {
  TKeptNames& kept = Kept();
  const std::lock_guard lock(kept.Guard);
  for (const std::string& n : kept.Names)
    if (n == name) return;
  kept.Names.emplace_back(name);
}

bool KeptFromChildren(std::string_view name) {
  TKeptNames& kept = Kept();
  const std::lock_guard lock(kept.Guard);
  for (const std::string& n : kept.Names)
    if (n == name) return true;
  return false;
}

std::vector<std::string> ChildEnvironment(const char* const* environment) {
  std::vector<std::string> entries;
  for (const char* const* e = environment; e && *e; ++e) {
    const std::string_view entry = *e;
    // "A=b=c" is looked up as "A"; without a '=' find gives npos, so the whole entry counts as the
    // name.
    if (!KeptFromChildren(entry.substr(0, entry.find('=')))) entries.emplace_back(entry);
  }
  return entries;
}
