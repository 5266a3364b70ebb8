// The header and keyword matcher.

#include <cstdint>
#include <string_view>

#include "bridge/ScpiParameters.h"

namespace {

// The candidate as the current path followed by the unit's header; past its end it reads
// as NUL, which no pattern character equals.
struct Candidate {
  std::string_view Path;
  std::string_view Unit;

  std::size_t Size() const { return Path.size() + Unit.size(); }
  bool At(std::size_t i, char& c) const {
    if (i < Path.size()) {
      c = Path[i];
      return true;
    }
    i -= Path.size();
    if (i < Unit.size()) {
      c = Unit[i];
      return true;
    }
    return false;
  }
};

}  // namespace

bool MatchPattern(std::string_view pattern, std::string_view path, std::string_view unit, bool keywordMode,
                  ScpiSuffixes suffixes, int& suffixIndex) {
  if (keywordMode) path = {};
  const Candidate candidate{path, unit};
  std::size_t i = (!keywordMode && !unit.empty() && unit.front() == '*') ? path.size() : 0;
  std::size_t j = 0;
  bool optional = false;
  std::size_t saved = 0;
  bool longForm = false;
  int k = suffixIndex;

  while (j < pattern.size()) {
    const char p = pattern[j];
    if (p == '[') {
      optional = true;
      saved = i;
      ++j;
      continue;
    }
    if (p == ']') {
      optional = false;
      ++j;
      continue;
    }
    if (p == '#') {
      // Digits are taken in 64 bits and capped, so that any run of them ends in a refusal
      // rather than a wrapped value.
      constexpr std::uint64_t cap = 0xFFFFFFFFull;
      std::uint64_t value = 0;
      bool any = false;
      char c = 0;
      while (candidate.At(i, c) && IsScpiDigit(c)) {
        any = true;
        if (value <= cap) value = value * 10 + static_cast<std::uint64_t>(c - '0');
        ++i;
      }
      if (!any) value = 1;
      if (value == 0 || value > 16) return false;
      if (k < static_cast<int>(suffixes.size())) suffixes[static_cast<std::size_t>(k)] = static_cast<std::uint32_t>(value);
      ++k;
      ++j;
      continue;
    }
    if (p == ':') longForm = false;
    char c = 0;
    const bool have = candidate.At(i, c);
    if (have && ScpiLower(p) == ScpiLower(c)) {
      ++i;
      ++j;
      if (IsScpiLowerLetter(p)) longForm = true;
      continue;
    }
    if (IsScpiLowerLetter(p) && !longForm) {
      // The short form: the rest of the long-form tail is not written.
      while (j < pattern.size() && IsScpiLowerLetter(pattern[j])) ++j;
      continue;
    }
    if (!optional) return false;
    i = saved;
    while (j < pattern.size() && pattern[j] != ']') ++j;
  }
  if (i != candidate.Size()) return false;
  suffixIndex = k;
  return true;
}
