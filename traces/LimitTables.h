#pragma once
// What the limit line and the ripple limit share: the rule for when a new value is a
// change, the bound on a table size read from a file, the display names of the types and
// the list of failing points with its pass/fail flag.

#include <string>
#include <vector>

class TCustomIniFile;

// A table read from a file or a state never holds more rows than a sweep has points.
inline constexpr int MaxLimitTableRows = 10001;

// A new value is a change when it differs from the stored one by more than a relative
// 1e-12, so a stored 0 differs from every other value and a NaN never counts as a change.
bool LimitValueDiffers(double newValue, double oldValue);

// The row count under `key`: 0 when the key is missing, not a number, negative or above
// MaxLimitTableRows, so that a damaged file empties the table instead of allocating.
int ReadLimitTableCount(const TCustomIniFile& ini, const std::string& section, const std::string& key);

// Inserts a copy of row `from` right after it: a row moves as a copy of its whole row, so
// the columns of a table stay parallel.
template <class T>
void InsertRowCopy(std::vector<T>& column, int from) {
  const T row = column[static_cast<std::size_t>(from)];
  column.insert(column.begin() + from + 1, row);
}

template <class T>
void EraseRow(std::vector<T>& column, int i) {
  column.erase(column.begin() + i);
}

// The display name of a type in the interface language.
std::string TranslateTypeName(const char* english);

// The points that failed the last test, in the order found, and the test's result.
class TFailPointList {
 public:
  void Clear() { Points.clear(); }
  void Add(int pointIndex) { Points.push_back(pointIndex); }
  // Element i of the list; -1 for an index outside it.
  int Get(int i) const;
  int Count() const { return static_cast<int>(Points.size()); }
  const std::vector<int>& List() const { return Points; }
  bool Fail() const { return Failed; }
  // The result := the list is not empty. Sounds the warning beep when this turns a pass
  // into a failure, so a failure that lasts sweep after sweep beeps once.
  void Update();

 private:
  std::vector<int> Points;
  bool Failed = false;
};
