// Puts values through the time-domain code for an outside checker. Numbers go in and out
// as locale-free shortest round-trip text, one vector per line.
//
//   time_domain_probe kaiser <n> <beta>
//     stdout "w" and the n coefficients; "sum" and their sum.
//   time_domain_probe i0
//     stdin  numbers; stdout the Bessel function of each, in order.
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/AppContext.h"
#include "core/FloatText.h"
#include "traces/KaiserWindow.h"

namespace {

double ParseOrExit(const std::string& word) {
  double x = 0;
  if (!TryParseFloat(word, x)) {
    std::cerr << "not a number: " << word << "\n";
    std::exit(2);
  }
  return x;
}

std::vector<double> ReadAll(std::istream& in) {
  std::vector<double> numbers;
  std::string word;
  while (in >> word) numbers.push_back(ParseOrExit(word));
  return numbers;
}

void PrintLine(const char* name, const std::vector<double>& values) {
  std::cout << name;
  for (double v : values) std::cout << " " << FormatShortest(v);
  std::cout << "\n";
}

int Kaiser(int argc, char** argv) {
  if (argc != 4) return 2;
  TKaiserWindow window;
  window.Build(static_cast<int>(ParseOrExit(argv[2])), ParseOrExit(argv[3]));
  PrintLine("w", window.Coefficients);
  PrintLine("sum", {window.Sum});
  return 0;
}

int I0() {
  std::vector<double> values = ReadAll(std::cin);
  for (double& v : values) v = BesselI0(v);
  PrintLine("i0", values);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  int result = 2;
  if (command == "kaiser") result = Kaiser(argc, argv);
  else if (command == "i0") result = I0();
  if (result == 2) std::cerr << "usage: time_domain_probe kaiser <n> <beta> | i0\n";
  TAppContext::Instance().Reset();
  return result;
}
