#pragma once
// The measured data the demo instrument plays back: S11, S21, S12 and S22 of an imagined
// device under test, one line per frequency. The table carries no frequencies; its lines
// are spread evenly over the instrument's span when it is loaded.

#include <array>
#include <cstddef>
#include <string_view>

#include "core/Types.h"

class TDemoTable {
 public:
  // The resource the program carries.
  static constexpr const char* ResourceName = "EMULATION";
  static constexpr std::size_t Columns = 8;

  // The lines of the resource that hold exactly eight numbers, line i of n placed at
  // minFrequency + (maxFrequency - minFrequency) * i / (n - 1); a single line sits at
  // minFrequency. A missing resource gives an empty table.
  static TDemoTable Load(std::string_view resourceName, double minFrequency, double maxFrequency);

  bool Empty() const { return Frequencies.empty(); }
  std::size_t Lines() const { return Frequencies.size(); }
  double Frequency(std::size_t line) const { return Frequencies[line]; }

  // The four values of one half of the columns at `frequency`: half 0 is columns 1-4 (port
  // 1 as source), half 1 columns 5-8. Below the first line (or at a frequency that is not
  // a number) the first line's values, above the last the last line's, between two lines
  // the straight line through them. An empty table gives zeros.
  std::array<double, 4> ValuesAt(double frequency, int half) const;

 private:
  TDoubles Frequencies;
  std::array<TDoubles, Columns> Values;
};
