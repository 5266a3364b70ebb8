#pragma once
// The text side of the probes that outside checker scripts drive: numbers go in and out as
// locale-free shortest round-trip text, blank-separated, one record a line. Input the
// probe cannot read ends it with status 2 and the reason on stderr; the scripts parse only
// stdout and the status.

#include <cstddef>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/FloatText.h"
#include "core/Types.h"

namespace Probe {

[[noreturn]] inline void Fail(const std::string& why) {
  std::cerr << why << "\n";
  std::exit(2);
}

inline double Number(const std::string& word) {
  double x = 0;
  if (!TryParseFloat(word, x)) Fail("not a number: " + word);
  return x;
}

// Every word left in the stream, each a number.
inline std::vector<double> ReadNumbers(std::istream& words) {
  std::vector<double> numbers;
  std::string word;
  while (words >> word) numbers.push_back(Number(word));
  return numbers;
}

inline std::vector<double> ReadNumbers(const std::string& line) {
  std::istringstream words(line);
  return ReadNumbers(words);
}

// The next stdin line, which holds point i's count numbers.
inline std::vector<double> ReadPointNumbers(int i, std::size_t count) {
  std::string line;
  if (!std::getline(std::cin, line)) Fail("missing point " + std::to_string(i));
  std::vector<double> v = ReadNumbers(line);
  if (v.size() != count) Fail("point " + std::to_string(i) + ": " + std::to_string(count) + " numbers expected");
  return v;
}

// The first stdin line when it holds only the number of sweep points.
inline int ReadPointCount() {
  std::string line;
  std::getline(std::cin, line);
  const std::vector<double> count = ReadNumbers(line);
  if (count.size() != 1 || count[0] < 2 || count[0] > 10001) Fail("bad point count");
  return static_cast<int>(count[0]);
}

inline std::string Text(double x) { return FormatShortest(x); }
inline std::string Text(const TComplex& z) { return Text(z.Re) + " " + Text(z.Im); }

// "name v1 v2 ...".
inline void PrintLine(const char* name, const std::vector<double>& values) {
  std::cout << name;
  for (double v : values) std::cout << " " << Text(v);
  std::cout << "\n";
}

}  // namespace Probe
