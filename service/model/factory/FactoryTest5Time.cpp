// The time texts of the long factory tests: hours may pass 23, so they are no times of day.
#include <charconv>

#include "service/model/factory/FactoryTest5.h"

namespace {

// Digits only, at least one, the whole text; false otherwise.
bool FactoryTimeField(const std::string& text, std::size_t from, std::size_t to, std::int64_t& value) {
  // Nine digits at most keep the later hours * 3600 far inside 64 bits. An empty field, as in "1:"
  // or ":30", fails here too.
  if (from >= to || to - from > 9) return false;
  const char* first = text.data() + from;
  const char* last = text.data() + to;
  for (const char* p = first; p < last; ++p) {
    // The check is needed because from_chars takes a leading minus and stops without an error at
    // the first foreign character, so "5x" would pass as 5.
    if (*p < '0' || *p > '9') return false;
  }
  return std::from_chars(first, last, value).ec == std::errc();
}

}  // namespace

bool ParseFactoryTime(const std::string& text, std::int64_t& seconds) {
  const std::size_t begin = text.find_first_not_of(' ');
  const std::size_t end = text.find_last_not_of(' ');
  if (begin == std::string::npos) return false;
  const std::string trimmed = text.substr(begin, end - begin + 1);
  const std::size_t first = trimmed.find(':');
  if (first == std::string::npos) return false;
  const std::size_t second = trimmed.find(':', first + 1);
  std::int64_t hours = 0;
  std::int64_t minutes = 0;
  std::int64_t secs = 0;
  const std::size_t minutesEnd = second == std::string::npos ? trimmed.size() : second;
  if (!FactoryTimeField(trimmed, 0, first, hours) || !FactoryTimeField(trimmed, first + 1, minutesEnd, minutes)) {
    return false;
  }
  if (second != std::string::npos && !FactoryTimeField(trimmed, second + 1, trimmed.size(), secs)) return false;
  if (minutes > 59 || secs > 59) return false;
  // The output is written only once all checks have passed, so a rejected text leaves the caller's
  // value alone. "1:45" gives 3600 + 2700 = 6300.
  seconds = hours * 3600 + minutes * 60 + secs;
  return true;
}

// Negative input counts as zero, and hours are neither padded nor wrapped: 7325 gives "2:02:05".
std::string FactoryElapsedText(std::int64_t seconds) {
  if (seconds < 0) seconds = 0;
  const auto two = [](std::int64_t v) { return (v < 10 ? "0" : "") + std::to_string(v); };
  return std::to_string(seconds / 3600) + ":" + two(seconds / 60 % 60) + ":" + two(seconds % 60);
}
