#pragma once
// The text side of the probes that outside checker scripts drive: numbers go in and out as
// locale-free shortest round-trip text, blank-separated, one record a line. Input the
// probe cannot read ends it with status 2 and the reason on stderr; the scripts parse only
// stdout and the status.

#include <cstddef>
#include <cstdlib>
#include <istream>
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

// Many requests in one run, for a checker that would otherwise start this sanitized program
// once per request: "<probe> serve" reads, per request, a line with the words a single run
// takes as its arguments, a line with the byte count of its standard input, and that input.
// It answers with what the single run prints, then "end <status>". Input a single run
// refuses ends the whole run, as it would have ended that one (status 2, reason on stderr);
// the leak check at exit covers every request.
template <class TRun>
int Serve(const char* program, TRun&& run) {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::vector<std::string> words{program};
    std::istringstream split(line);
    for (std::string word; split >> word;) words.push_back(word);
    std::string countLine;
    if (!std::getline(std::cin, countLine)) Fail("missing the input's byte count");
    const double count = Number(countLine);
    if (count < 0 || count > 1e9 || count != static_cast<double>(static_cast<std::size_t>(count)))
      Fail("bad byte count: " + countLine);
    std::string input(static_cast<std::size_t>(count), '\0');
    if (!std::cin.read(input.data(), static_cast<std::streamsize>(input.size()))) Fail("input cut short");
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::istringstream requestInput(input);
    std::streambuf* own = std::cin.rdbuf(requestInput.rdbuf());
    const int status = run(static_cast<int>(words.size()), argv.data());
    std::cin.rdbuf(own);
    std::cout << "end " << status << std::endl;
  }
  return 0;
}

}  // namespace Probe
