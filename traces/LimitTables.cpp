/*
 * Holds the parts of the limit tables that do not depend on the row type. The change rule decides
 * whether a setter stores and notifies, the span setters build on it to keep begin and end in
 * order, and the count reader bounds what a file can make the table allocate. The fail list turns
 * the points gathered by a test into a result.
 */
#include "traces/LimitTables.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include "core/IniFiles.h"
#include "core/Lang.h"
#include "core/NumberText.h"
#include "traces/WarningBeeper.h"

// Strictly greater, so 0 over 0 is no change; against a stored 100 the difference must exceed
// about 1e-10.
bool LimitValueDiffers(double newValue, double oldValue) {
  return std::fabs(newValue - oldValue) > std::fmin(std::fabs(newValue), std::fabs(oldValue)) * 1e-12;
}

namespace {
// The row index of a key "Name[i]" whose name is one of `rowKeys`, or -1.
int RowIndexOf(std::string_view key, std::span<const char* const> rowKeys) {
  const std::size_t open = key.find('[');
  // The shortest form has one digit: "Name[0]" is open + 3 characters long, while "Name[]" is one
  // short.
  if (open == std::string_view::npos || key.size() < open + 3 || key.back() != ']') return -1;
  const std::string_view name = key.substr(0, open);
  if (std::none_of(rowKeys.begin(), rowKeys.end(), [&](const char* rowKey) { return name == rowKey; })) return -1;
  const std::string_view digits = key.substr(open + 1, key.size() - open - 2);
  int index = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
  return error == std::errc() && end == digits.data() + digits.size() && index >= 0 ? index : -1;
}
}  // namespace

int ReadLimitTableCount(const TCustomIniFile& ini, const std::string& section, const std::string& key,
                        std::span<const char* const> rowKeys) {
  const int count = ini.ReadInteger(section, key, 0);
  if (count < 0) return 0;
  if (count <= MaxLimitTableRows) return count;
  // The names where they lie: a copy of each would cost more than the table.
  int present = 0;
  ini.ForEachSectionValue(section, [&](std::string_view line) {
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return true;
    const int index = RowIndexOf(line.substr(0, eq), rowKeys);
    // Rows 0 and 4 under a count of 20000 give 5; an index at or above the count is ignored.
    if (index >= present && index < count) present = index + 1;
    return true;
  });
  return present;
}

bool SetSpanBeg(double& beg, double& end, double x) {
  // Rounding comes before the comparison, so setting the same unrounded number again is no change.
  const double r = RoundToDigits(6, x);
  if (!LimitValueDiffers(r, beg)) return false;
  beg = r;
  if (end < r) end = r;
  return true;
}

bool SetSpanEnd(double& beg, double& end, double x) {
  const double r = RoundToDigits(6, x);
  if (!LimitValueDiffers(r, end)) return false;
  end = r;
  if (beg > r) beg = r;
  return true;
}

std::string TranslateTypeName(const char* english) {
  return Translated(english);
}

int TFailPointList::Get(int i) const {
  return i >= 0 && i < Count() ? Points[static_cast<std::size_t>(i)] : -1;
}

void TFailPointList::Update() {
  const bool failed = !Points.empty();
  const bool turnedToFail = failed && !Failed;
  Failed = failed;
  if (turnedToFail) BeepWarning();
}
