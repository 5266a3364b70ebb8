/*
 * Loads a resource of eight-number lines into columns, spreads the lines evenly over a frequency
 * span, and interpolates linearly between them. Load fills the columns first, because the spacing
 * depends on how many lines were accepted; ValuesAt then only reads the table.
 */
#include "platform/DemoTable.h"

#include <algorithm>
#include <string>

#include "core/NumberText.h"
#include "core/ResourceFile.h"

TDemoTable TDemoTable::Load(std::string_view resourceName, double minFrequency, double maxFrequency) {
  TDemoTable table;
  TResourceFile resource(resourceName);
  std::string line;
  TDoubles numbers;
  while (resource.ReadLine(line) > 0) {
    ParseNumberList(line, numbers);
    // A skipped line takes no place in the spacing, and all the columns stay equally long.
    if (numbers.size() != Columns) continue;
    for (std::size_t c = 0; c < Columns; ++c) table.Values[c].push_back(numbers[c]);
  }
  const std::size_t n = table.Values[0].size();
  table.Frequencies.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Three lines over 100 to 300 land at 100, 200 and 300; a single line would divide by zero.
    table.Frequencies[i] =
        n == 1 ? minFrequency
               : minFrequency + (maxFrequency - minFrequency) * static_cast<double>(i) / static_cast<double>(n - 1);
  }
  return table;
}

std::array<double, 4> TDemoTable::ValuesAt(double frequency, int half) const {
  std::array<double, 4> result{};
  if (Empty()) return result;
  const std::size_t first = half != 0 ? 4 : 0;
  const std::size_t last = Frequencies.size() - 1;
  auto lineValues = [&](std::size_t i) {
    for (std::size_t k = 0; k < 4; ++k) result[k] = Values[first + k][i];
    return result;
  };
  // Negated so that NaN, which fails every comparison, also takes the first line.
  if (!(frequency >= Frequencies.front())) return lineValues(0);
  if (frequency > Frequencies.back() || last == 0) return lineValues(last);
  // The first line from 1 at or above the frequency; the one before it is below.
  const std::size_t i = static_cast<std::size_t>(
      std::lower_bound(Frequencies.begin() + 1, Frequencies.end(), frequency) - Frequencies.begin());
  const std::size_t d = i - 1;
  const double width = Frequencies[i] - Frequencies[d];
  // Lines at one frequency (a span of zero) have no line between them to draw.
  if (!(width > 0)) return lineValues(i);
  // With lines at 100 and 200, 150 gives t = 0.5, the mean of both.
  const double t = (frequency - Frequencies[d]) / width;
  for (std::size_t k = 0; k < 4; ++k) {
    const double a = Values[first + k][d];
    const double b = Values[first + k][i];
    result[k] = a + (b - a) * t;
  }
  return result;
}
