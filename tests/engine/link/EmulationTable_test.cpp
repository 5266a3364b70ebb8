#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <regex>
#include <string>

#include "KvezoResources.h"
#include "core/AppContext.h"
#include "core/FileIO.h"
#include "core/ResourceFile.h"
#include "core/Types.h"
#include "platform/DemoTable.h"
#include "tests/support/TempDir.h"

namespace {

// The table the program carries, as its lines of text.
std::vector<std::string> CarriedLines() {
  TAppContext::Instance().Install(std::make_unique<TResourceTable>(KvezoResources()));
  TResourceFile resource(TDemoTable::ResourceName);
  std::vector<std::string> lines;
  std::string line;
  while (resource.ReadLine(line) > 0) lines.push_back(line);
  return lines;
}

// The largest singular value of a 2 x 2 complex matrix: the square root of the larger
// eigenvalue of S^H S, whose trace is the squared Frobenius norm and whose determinant is
// |det S|^2.
double LargestSingularValue(const std::array<TComplex, 4>& s) {
  const double frobenius = s[0].Norm() + s[1].Norm() + s[2].Norm() + s[3].Norm();
  const double det = (s[0] * s[3] - s[1] * s[2]).Norm();
  return std::sqrt((frobenius + std::sqrt(std::max(0.0, frobenius * frobenius - 4 * det))) / 2);
}

TEST(EmulationTable, HoldsSixteenHundredOneLinesOfEightNumbersInTheInstrumentsForm) {
  const std::vector<std::string> lines = CarriedLines();
  ASSERT_EQ(lines.size(), 1601u);
  // Sign, one digit, point, eleven digits, "E", signed exponent; one blank between.
  const std::string number = "[+-][0-9]\\.[0-9]{11}E[+-][0-9]+";
  const std::regex line("(" + number + " ){7}" + number);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    ASSERT_TRUE(std::regex_match(lines[i], line)) << "line " << i << ": " << lines[i];
  }
  EXPECT_TRUE(std::regex_match("+1.00059972674E+0", std::regex(number)));
}

TEST(EmulationTable, IsTheDataOfAPassiveReciprocalTwoPortWithAPassBand) {
  const std::vector<std::string> lines = CarriedLines();
  ASSERT_EQ(lines.size(), 1601u);
  const TDemoTable table = TDemoTable::Load(TDemoTable::ResourceName, 3e5, 3.2e9);
  ASSERT_EQ(table.Lines(), 1601u);
  EXPECT_EQ(table.Frequency(0), 3e5);
  EXPECT_DOUBLE_EQ(table.Frequency(1600), 3.2e9);
  EXPECT_DOUBLE_EQ(table.Frequency(800), 3e5 + (3.2e9 - 3e5) / 2);

  double largest = 0, smallestS21 = 1, largestS21 = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Columns 3-4 (S21) and 5-6 (S12) are the same text.
    std::array<std::string, 8> words;
    std::size_t at = 0;
    for (std::string& word : words) {
      const std::size_t end = std::min(lines[i].find(' ', at), lines[i].size());
      word = lines[i].substr(at, end - at);
      at = end + 1;
    }
    EXPECT_EQ(words[2], words[4]) << "line " << i;
    EXPECT_EQ(words[3], words[5]) << "line " << i;

    const double f = table.Frequency(i);
    const std::array<double, 4> port1 = table.ValuesAt(f, 0);
    const std::array<double, 4> port2 = table.ValuesAt(f, 1);
    // Columns in S-matrix order: S11, S12 (port 2 as source, port-1 receiver), S21, S22.
    const std::array<TComplex, 4> s = {TComplex(port1[0], port1[1]), TComplex(port2[0], port2[1]),
                                       TComplex(port1[2], port1[3]), TComplex(port2[2], port2[3])};
    const double sigma = LargestSingularValue(s);
    EXPECT_LT(sigma, 1.0) << "line " << i;
    largest = std::max(largest, sigma);
    smallestS21 = std::min(smallestS21, s[2].Abs());
    largestS21 = std::max(largestS21, s[2].Abs());
  }
  EXPECT_GT(largest, 0.9);  // a reflective stop band, not a table of zeros
  EXPECT_GT(largestS21, 0.5);
  EXPECT_LT(smallestS21, 0.01);
}

TEST(EmulationTable, TheGeneratorMakesTheCarriedTableAgainByteForByte) {
  const std::string source = KVEZO_SOURCE_DIR;
  TTempDir dir;
  const std::string made = dir.Path("Emulation.txt");
  const std::string command = "/usr/bin/python3 '" + source + "/tools/make_demo_table.py' '" + made + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const auto generated = ReadFileBytes(made);
  const auto committed = ReadFileBytes(source + "/resources/Emulation.txt");
  ASSERT_TRUE(generated && committed);
  EXPECT_TRUE(*generated == *committed);
  // And the program carries the committed file.
  TAppContext::Instance().Install(std::make_unique<TResourceTable>(KvezoResources()));
  EXPECT_TRUE(TResourceFile(TDemoTable::ResourceName).Bytes() == *committed);
}

}  // namespace
