#include "engine/ranges/FixtParam.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "core/AppContext.h"
#include "core/ComplexMath.h"
#include "core/DataFolders.h"
#include "core/FileIO.h"
#include "core/Lang.h"
#include "engine/CalKitsBase.h"
#include "engine/ranges/Touchstone.h"
#include "tests/support/TempDir.h"

namespace {

constexpr double Pi = std::numbers::pi;

// A data line whose frequency is `f` and whose S-parameters are all 1 in any format.
std::string UnitLine(const std::string& f) { return f + " 1 0 1 0 1 0 1 0"; }

// Pads `line` with blanks to `length` characters.
std::string Padded(std::string line, std::size_t length) {
  line.resize(length, ' ');
  return line;
}

class FixtParamTest : public ::testing::Test {
 protected:
  void SetUp() override { SetDataRoot(Dir.Root.string()); }

  // Writes the bytes to a file of the test folder and loads it by its full name.
  TFixtParam Load(const std::string& bytes) {
    const std::string path = Dir.Path("fixture.s2p");
    WriteBytes(path, bytes);
    TFixtParam network;
    network.LoadFromFile(path);
    return network;
  }

  TTempDir Dir;
};

void ExpectNear(const TComplex& actual, const TComplex& expected, double tolerance = 1e-12) {
  EXPECT_NEAR(actual.Re, expected.Re, tolerance);
  EXPECT_NEAR(actual.Im, expected.Im, tolerance);
}

void ExpectEmpty(const TFixtParam& network) {
  EXPECT_TRUE(network.Frequencies.empty());
  EXPECT_TRUE(network.S11.empty());
  EXPECT_TRUE(network.S21.empty());
  EXPECT_TRUE(network.S12.empty());
  EXPECT_TRUE(network.S22.empty());
}

// The option line as Touchstone reads it: its words in any order and letter case, each
// with its default (GHz, S, MA, R 50), a comment after it; before it blank lines and
// comments, indented or not. Each form another tool writes loads with the values its
// words give; a word the reader does not take is named in the refusal.
TEST_F(FixtParamTest, OptionLineAndTheLinesBeforeItAsTouchstoneReadsThem) {
  TAppContext::Instance().Install(std::make_unique<TLang>())->UsesEnglish = 1;
  // S11 of the first point reads "0.5 90": its value tells the format.
  const std::string lines = "2 0.5 90 1 0 1 0 1 0\n3 1 0 1 0 1 0 1 0\n";
  const TComplex ri(0.5, 90), ma(0, 0.5), db(0, std::pow(10.0, 0.025));
  std::string eighty;  // a line of 80 numbers: a data file's, without its option line
  for (int i = 0; i < 80; ++i) eighty += (i == 0 ? "" : " ") + std::to_string(0.125 * i + 1e6);
  const struct {
    std::string Head;  // the lines up to the option line
    double Multiplier;
    TComplex S11;
    std::string Reason;  // after "The fixture file was not loaded: "; "" when it loads
  } cases[] = {
      {"# Hz S RI R 50\n", 1, ri, ""},
      {"# hz s ri r 50\n", 1, ri, ""},
      {"# Hz s ri r 50\n", 1, ri, ""},
      {"# ghz S ri r 50\n", 1e9, ri, ""},
      {"# Hz S RI R 50 ! from a VNA\n", 1, ri, ""},
      {"# Hz S RI R 50!tight\n", 1, ri, ""},
      {"#Hz S RI R 50\n", 1, ri, ""},
      {"\t#  GHz\tS   RI R 50   \n", 1e9, ri, ""},
      {"# Hz S RI\n", 1, ri, ""},
      {"# GHz\n", 1e9, ma, ""},
      {"#\n", 1e9, ma, ""},
      {"# R 50 RI S MHz\n", 1e6, ri, ""},
      {"# db khz\n", 1e3, db, ""},
      {"# KHZ S MA R 50\n", 1e3, ma, ""},
      {"   ! measured\n# Hz S RI R 50\n", 1, ri, ""},
      {"! a\n\n   \n\t! b\r\n \t \n# Hz S RI R 50\n", 1, ri, ""},
      {" ! # GHz S RI R 50\n# Hz S RI R 50\n", 1, ri, ""},
      {"# Hz Y RI R 50\n", 0, {},
       "line 1: its option line names Y-parameters; the program reads S-parameters only: \"# Hz Y RI R 50\""},
      {"! y\n# z\n", 0, {}, "line 2: its option line names z-parameters; the program reads S-parameters only: \"# z\""},
      {"# Hz H\n", 0, {}, "line 1: its option line names H-parameters; the program reads S-parameters only: \"# Hz H\""},
      {"# Hz G\n", 0, {}, "line 1: its option line names G-parameters; the program reads S-parameters only: \"# Hz G\""},
      {"# THz S RI R 50\n", 0, {},
       "line 1: its option line holds \"THz\", which is no unit, parameter, format or \"R\": \"# THz S RI R 50\""},
      {"# GHz S RX R 50\n", 0, {},
       "line 1: its option line holds \"RX\", which is no unit, parameter, format or \"R\": \"# GHz S RX R 50\""},
      {"# Hz S RI X 75\n", 0, {},
       "line 1: its option line holds \"X\", which is no unit, parameter, format or \"R\": \"# Hz S RI X 75\""},
      {"# GHz S RI R 50 extra\n", 0, {},
       "line 1: its option line holds \"extra\", which is no unit, parameter, format or \"R\": \"# GHz S RI R 50 "
       "extra\""},
      {"## GHz S RI R 50\n", 0, {},
       "line 1: its option line holds \"#\", which is no unit, parameter, format or \"R\": \"## GHz S RI R 50\""},
      {"# Hz S RI R\n", 0, {}, "line 1: its option line gives \"R\" no reference impedance: \"# Hz S RI R\""},
      {"# Hz S RI R ! 50\n", 0, {}, "line 1: its option line gives \"R\" no reference impedance: \"# Hz S RI R ! 50\""},
      {"# Hz S RI R x\n", 0, {},
       "line 1: its option line gives \"R\" the reference impedance \"x\", which is no positive number: \"# Hz S RI R "
       "x\""},
      {"# Hz S RI R -75\n", 0, {},
       "line 1: its option line gives \"R\" the reference impedance \"-75\", which is no positive number: \"# Hz S RI "
       "R -75\""},
      {"# Hz S RI R 0\n", 0, {},
       "line 1: its option line gives \"R\" the reference impedance \"0\", which is no positive number: \"# Hz S RI R "
       "0\""},
      {"# Hz MHz S RI\n", 0, {},
       "line 1: its option line names \"MHz\" where it named one of that kind before: \"# Hz MHz S RI\""},
      {"# Hz S RI MA\n", 0, {},
       "line 1: its option line names \"MA\" where it named one of that kind before: \"# Hz S RI MA\""},
      {"# S Hz s\n", 0, {}, "line 1: its option line names \"s\" where it named one of that kind before: \"# S Hz s\""},
      {"# R 50 Hz R 75\n", 0, {},
       "line 1: its option line names \"R\" where it named one of that kind before: \"# R 50 Hz R 75\""},
      // A line's length counts up to its "!": a comment is as long as it likes, anywhere.
      {"# Hz S RI R 50 ! " + std::string(1000, 'c') + "\n", 1, ri, ""},
      {Padded("!", 800) + "\n" + Padded("  \t!", 1000) + "\n# Hz S RI R 50\n", 1, ri, ""},
      {Padded("# Hz S RI R 50", MaxDataLineLength) + "! note\n", 1, ri, ""},
      {"x\n# Hz S RI R 50\n", 0, {}, "line 1 is no comment and no option line: \"x\""},
      // The longest line a fixture file may hold is named for what it is, as a shorter one.
      {std::string(MaxDataLineLength, 'x') + "\n# Hz S RI R 50\n", 0, {},
       "line 1 is no comment and no option line: \"" + std::string(100, 'x') + "...\""},
      // Passed over, a long line would let a file of junk or of data without its option
      // line load from whatever follows it.
      {std::string(700, 'x') + "\n# Hz S RI R 50\n", 0, {},
       "line 1 is longer than 639 characters: \"" + std::string(100, 'x') + "...\""},
      {"! numbers\n" + eighty + "\n# Hz S RI R 50\n", 0, {},
       "line 2 is longer than 639 characters: \"" + eighty.substr(0, 100) + "...\""},
      {Padded("# Hz S RI R 50", MaxDataLineLength + 1) + "! note\n", 0, {},
       "line 1 is longer than 639 characters: \"# Hz S RI R 50" + std::string(86, ' ') + "...\""},
      {"! c\n" + UnitLine("1") + "\n", 0, {},
       "line 2 is no comment and no option line: \"" + UnitLine("1") + "\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Head);
    TFixtParam network;
    std::string why;
    const TFixtFileFault fault = network.LoadFromBytes(c.Head + lines, "net.s2p", &why);
    if (c.Reason.empty()) {
      ASSERT_EQ(fault, TFixtFileFault::None) << why;
      EXPECT_EQ(network.Frequencies, (std::vector<double>{2 * c.Multiplier, 3 * c.Multiplier}));
      ExpectNear(network.S11[0], c.S11);
    } else {
      EXPECT_EQ(fault, TFixtFileFault::OptionLine);
      EXPECT_EQ(why, "The fixture file was not loaded: " + c.Reason);
      ExpectEmpty(network);
    }
  }
  // A second option line is far more often two files joined than a change of units.
  TFixtParam joined;
  std::string why;
  EXPECT_EQ(joined.LoadFromBytes("# Hz S RI R 50\n" + lines + "! next\n  # Hz S RI R 50\n" + lines, "net.s2p", &why),
            TFixtFileFault::OptionLine);
  EXPECT_EQ(why, "The fixture file was not loaded: line 5 is a second option line (two files joined?): \"  # Hz S RI R "
                 "50\"");
  TAppContext::Instance().Reset();
}

// Lines that are no data: comments and empty lines before and between the data, the
// line ends of every kind, commas as decimal marks, a repeated frequency, and the text
// encodings the reader takes.
TEST_F(FixtParamTest, CommentsBlankLinesAndRepeatsAroundTheDataAreReadAsTheyStand) {
  const std::string header = "# Hz S RI R 50\n";
  const struct {
    const char* Name;
    std::string Bytes;
    std::vector<double> Frequencies;
  } cases[] = {
      {"comments and empty lines before the option line",
       "! a comment\n\n!\n" + header + UnitLine("1") + "\n", {1}},
      {"no option line", UnitLine("1") + "\n" + UnitLine("2") + "\n", {}},
      {"option line alone", header, {}},
      {"empty file", "", {}},
      {"comments and empty lines between good lines",
       header + UnitLine("1") + "\n! x\n\n   \n\t! indented\n" + UnitLine("4") + "\n", {1, 4}},
      {"a comment after the numbers", header + UnitLine("1") + " ! note\n" + UnitLine("2") + "!tight\n", {1, 2}},
      {"a repeated frequency, also within 1e-12, is passed over",
       header + UnitLine("3") + "\n" + UnitLine("3") + "\n" + UnitLine("3.000000000001") + "\n" + UnitLine("4") + "\n",
       {3, 4}},
      {"commas as decimal marks", header + "1,5 0,925 0 1 0 1 0 1 0\n", {1.5}},
      {"a long comment line before the option line", Padded("!", 800) + "\n" + header + UnitLine("1") + "\n", {1}},
      {"a long line before the option line", Padded("x", 800) + "\n" + header + UnitLine("1") + "\n", {}},
      {"a long comment line", header + UnitLine("1") + "\n!" + std::string(900, 'c') + "\n", {1}},
      {"639 characters are read", header + Padded(UnitLine("1"), MaxDataLineLength) + "\n", {1}},
      {"a long comment of wide characters after the numbers",
       header + UnitLine("5") + " !" + [] {
         std::string wide;
         for (int i = 0; i < 700; ++i) wide += "\xD0\xB6";
         return wide;
       }() + "\n",
       {5}},
      {"CR LF line ends and an empty CR LF line before the option line",
       "\r\n# Hz S RI R 50\r\n\r\n" + UnitLine("1") + "\r\n" + UnitLine("2") + "\r\n", {1, 2}},
      {"UTF-8 with byte-order mark and a Cyrillic comment",
       "\xEF\xBB\xBF! \xD0\x9A\xD0\xB0\xD0\xBB\n" + header + UnitLine("1") + "\n", {1}},
      {"code page 1251 comment", "! \xCA\xE0\xEB\xE8\xE1\xF0\xEE\xE2\xEA\xE0\n" + header + UnitLine("1") + "\n", {1}},
      {"noise parameters after the points",
       header + UnitLine("1") + "\n" + UnitLine("2") + "\n! noise\n1 2.5 0.5 45 0.2\n2 2.6 0.4 50 0.2\n", {1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Every file gets one more good point at its end, so that a case that reads a single
    // point still loads (one point alone is no network); a noise block gets it first.
    const bool noise = c.Bytes.find("noise") != std::string::npos;
    const TFixtParam network = Load(noise ? c.Bytes : c.Bytes + "\n" + UnitLine("1e12") + "\n");
    std::vector<double> expected = c.Frequencies;
    if (!expected.empty() && !noise) expected.push_back(1e12);
    EXPECT_EQ(network.Frequencies, expected);
    EXPECT_EQ(network.S11.size(), expected.size());
    EXPECT_EQ(network.S21.size(), expected.size());
    EXPECT_EQ(network.S12.size(), expected.size());
    EXPECT_EQ(network.S22.size(), expected.size());
  }
}

// After the option line every line is a data line read whole (9 numbers, each all of its
// word and finite), noise parameters after the points, or blank: anything else refuses the
// whole file, naming the line by its number and text, and so do frequencies that do not
// rise and a last line without its line end. Passed over, such a line would be a point
// missing from the network, or a number cut to another value, without a word.
TEST_F(FixtParamTest, EveryLineAfterTheOptionLineIsTakenWholeOrTheFileIsRefused) {
  auto lang = std::make_unique<TLang>();
  lang->UsesEnglish = 1;
  TAppContext::Instance().Install(std::move(lang));
  const std::string header = "! net\n# Hz S RI R 50\n" + UnitLine("1") + "\n" + UnitLine("2") + "\n";
  // The fifth line, the third data line, ends in `end`.
  const auto fifth = [&header](const std::string& end) {
    return header + "3 1 0 1 0 1 0 1 " + end + "\n" + UnitLine("4") + "\n";
  };
  const auto notANumber = [](const std::string& word, const std::string& line) {
    return "line 5 holds \"" + word + "\", which is no finite number: \"" + line + "\"";
  };
  const std::string cut = "it ends inside a line: the file was cut short, or its last line has no line end";
  const std::string own = "# Hz S RI R 50\r\n1.00000000E+09\t 5.00000000E-01\t 0.00000000E+00\t 1.00000000E+00\t "
                          "0.00000000E+00\t 1.00000000E+00\t 0.00000000E+00\t-3.47446464E-01\t 1.00000000E-02\r\n";
  const struct {
    const char* Name;
    std::string Bytes;
    TFixtFileFault Fault;
    std::string Reason;  // after "The fixture file was not loaded: "; "" for a network read
  } cases[] = {
      {"a whole file", fifth("0"), TFixtFileFault::None, ""},
      {"a decimal comma", fifth("0,925"), TFixtFileFault::None, ""},
      {"a cut exponent", fifth("9.25E-"), TFixtFileFault::DataLine, notANumber("9.25E-", "3 1 0 1 0 1 0 1 9.25E-")},
      {"an exponent without digits", fifth("9.25E"), TFixtFileFault::DataLine,
       notANumber("9.25E", "3 1 0 1 0 1 0 1 9.25E")},
      {"a letter after a number", fifth("0.5x"), TFixtFileFault::DataLine, notANumber("0.5x", "3 1 0 1 0 1 0 1 0.5x")},
      {"two points", fifth("0.5.1"), TFixtFileFault::DataLine, notANumber("0.5.1", "3 1 0 1 0 1 0 1 0.5.1")},
      {"two signs", fifth("--0.5"), TFixtFileFault::DataLine, notANumber("--0.5", "3 1 0 1 0 1 0 1 --0.5")},
      {"a hexadecimal float", fifth("0x1p-1"), TFixtFileFault::DataLine,
       notANumber("0x1p-1", "3 1 0 1 0 1 0 1 0x1p-1")},
      {"nan", fifth("nan"), TFixtFileFault::DataLine, notANumber("nan", "3 1 0 1 0 1 0 1 nan")},
      {"inf", fifth("inf"), TFixtFileFault::DataLine, notANumber("inf", "3 1 0 1 0 1 0 1 inf")},
      {"beyond a double", fifth("1e999"), TFixtFileFault::DataLine, notANumber("1e999", "3 1 0 1 0 1 0 1 1e999")},
      {"8 numbers", header + "3 1 0 1 0 1 0 1\n" + UnitLine("4") + "\n", TFixtFileFault::DataLine,
       "line 5 holds 8 numbers where a data line holds 9: \"3 1 0 1 0 1 0 1\""},
      {"10 numbers", fifth("0 0"), TFixtFileFault::DataLine,
       "line 5 holds 10 numbers where a data line holds 9: \"3 1 0 1 0 1 0 1 0 0\""},
      {"text after the numbers", header + UnitLine("3") + " tail\n" + UnitLine("4") + "\n", TFixtFileFault::DataLine,
       notANumber("tail", UnitLine("3") + " tail")},
      {"a word alone", header + "end\n", TFixtFileFault::DataLine, "line 5 holds \"end\", which is no finite number: \"end\""},
      {"-inf as an angle", "# Hz S DB R 50\n1 0 -inf 0 0 0 0 0 0\n2 0 0 0 0 0 0 0 0\n", TFixtFileFault::DataLine,
       "line 2 holds \"-inf\", which is no finite number: \"1 0 -inf 0 0 0 0 0 0\""},
      {"-inf in RI", "# Hz S RI R 50\n1 -inf 0 0 0 0 0 0 0\n2 0 0 0 0 0 0 0 0\n", TFixtFileFault::DataLine,
       "line 2 holds \"-inf\", which is no finite number: \"1 -inf 0 0 0 0 0 0 0\""},
      {"a frequency beyond a double in GHz", "# GHz S RI R 50\n" + UnitLine("1") + "\n" + UnitLine("1e300") + "\n",
       TFixtFileFault::DataLine, "the frequency of line 3 lies beyond the range of numbers: \"" + UnitLine("1e300") + "\""},
      {"a 640-character data line", header + Padded(UnitLine("3"), MaxDataLineLength + 1) + "\n",
       TFixtFileFault::DataLine, "line 5 is longer than 639 characters"},
      {"a frequency decreasing", header + UnitLine("1.5") + "\n" + UnitLine("4") + "\n", TFixtFileFault::Order,
       "the frequency of line 5 is not above the one before: \"" + UnitLine("1.5") + "\""},
      {"all decreasing", "# Hz S RI R 50\n" + UnitLine("4") + "\n" + UnitLine("3") + "\n" + UnitLine("2") + "\n",
       TFixtFileFault::Order, "the frequency of line 3 is not above the one before: \"" + UnitLine("3") + "\""},
      {"a frequency repeated two lines apart", header + UnitLine("1") + "\n" + UnitLine("4") + "\n", TFixtFileFault::Order,
       "the frequency of line 5 is not above the one before: \"" + UnitLine("1") + "\""},
      {"noise parameters of 4 numbers", header + "1 2.5 0.5 45 0.2\n2 2.6 0.4 50\n", TFixtFileFault::DataLine,
       "line 6 holds 4 numbers among the noise parameters, which take 5: \"2 2.6 0.4 50\""},
      {"a data line after the noise parameters", header + "1 2.5 0.5 45 0.2\n" + UnitLine("3") + "\n",
       TFixtFileFault::DataLine,
       "line 6 holds 9 numbers among the noise parameters, which take 5: \"" + UnitLine("3") + "\""},
      {"5 numbers above the last frequency", header + "3 1 0 1 0\n", TFixtFileFault::DataLine,
       "line 5 holds 5 numbers where a data line holds 9: \"3 1 0 1 0\""},
      // The program's own line, cut among its last number's digits or its exponent: the
      // numbers before the cut would read as a whole line of other values.
      {"cut inside the last number's exponent", own.substr(0, own.size() - 4), TFixtFileFault::CutShort, cut},
      {"cut among the last number's digits", own.substr(0, own.size() - 12), TFixtFileFault::CutShort, cut},
      {"cut between CR and LF", own.substr(0, own.size() - 1), TFixtFileFault::CutShort, cut},
      {"another tool's last line without its line end", header + UnitLine("3"), TFixtFileFault::CutShort, cut},
      // A comment cannot hide a cut number: it needs no line end.
      {"a comment last, without its line end", fifth("0") + "! end", TFixtFileFault::None, ""},
      {"an indented comment last, without its line end", fifth("0") + " \t! end  ", TFixtFileFault::None, ""},
      {"a data line with a comment last, without its line end", header + "3 1 0 1 0 1 0 1 0 ! a", TFixtFileFault::CutShort,
       cut},
      {"a noise line last, without its line end", header + "1 2 0.5 45 0.2", TFixtFileFault::CutShort, cut},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = Dir.Path("fixture.s2p");
    WriteBytes(path, c.Bytes);
    TFixtParam network;
    network.Frequencies = {5, 6};  // a load replaces what was there
    network.S11 = network.S21 = network.S12 = network.S22 = {TComplex(1), TComplex(1)};
    std::string why = "none";
    EXPECT_EQ(network.LoadFromFile(path, &why), c.Fault);
    if (c.Fault == TFixtFileFault::None) {
      EXPECT_EQ(network.Frequencies, (std::vector<double>{1, 2, 3, 4}));
      EXPECT_EQ(why, "none");
    } else {
      ExpectEmpty(network);
      EXPECT_EQ(why, "The fixture file was not loaded: " + c.Reason);
    }
  }
  // The value a decimal comma gives.
  EXPECT_EQ(Load(fifth("0,925")).S22[2], TComplex(1, 0.925));
  TAppContext::Instance().Reset();
}

// The operator may read the reason in Russian, with the same line's number and text, and
// counts as each language counts them. A NUL in a quoted line shows as a blank instead of
// ending the text there; other control characters stay, for the bus and the socket to name.
TEST_F(FixtParamTest, TheRefusalNamesTheLineInEitherLanguage) {
  const std::string header = "# Hz S RI R 50\n" + UnitLine("1") + "\n" + UnitLine("2") + "\n";
  // A line of `count` numbers whose frequency, 3, is above the points before.
  const auto numbers = [](int count) {
    std::string line = "3";
    for (int i = 1; i < count; ++i) line += " 0";
    return line;
  };
  const auto counted = [&](int count, const char* english, const char* russian) {
    // A refusal quotes a line's first 100 characters.
    const std::string line = numbers(count);
    const std::string quoted = line.size() > 100 ? line.substr(0, 100) + "..." : line;
    return std::array<std::string, 3>{
        header + line + "\n", "line 4 holds " + std::to_string(count) + english + " where a data line holds 9: \"" + quoted + "\"",
        "строка 4 содержит " + std::to_string(count) + russian + ", а в строке данных их 9: \"" + quoted + "\""};
  };
  const std::array<std::string, 3> cases[] = {
      {"# Hz S RI R 50\n" + UnitLine("2") + "\n" + UnitLine("1") + "\n",
       "the frequency of line 3 is not above the one before: \"" + UnitLine("1") + "\"",
       "частота строки 3 не выше предыдущей: \"" + UnitLine("1") + "\""},
      counted(1, " number", " число"),
      counted(3, " numbers", " числа"),
      counted(5, " numbers", " чисел"),
      counted(11, " numbers", " чисел"),
      counted(12, " numbers", " чисел"),
      counted(21, " numbers", " число"),
      counted(22, " numbers", " числа"),
      counted(2, " numbers", " числа"),
      counted(14, " numbers", " чисел"),
      counted(101, " numbers", " число"),
      counted(104, " numbers", " числа"),
      counted(111, " numbers", " чисел"),
      counted(112, " numbers", " чисел"),
      {header + "1 2 0.5 45 0.2\n2 2\n", "line 5 holds 2 numbers among the noise parameters, which take 5: \"2 2\"",
       "строка 5 содержит 2 числа среди шумовых параметров, где их 5: \"2 2\""},
      {header + std::string("3 1 0 1 0 1 0 1 0\0x\x01\n", 21),
       "line 4 holds \"0 x\x01\", which is no finite number: \"3 1 0 1 0 1 0 1 0 x\x01\"",
       "строка 4 содержит \"0 x\x01\", а это не конечное число: \"3 1 0 1 0 1 0 1 0 x\x01\""},
      {std::string("\xFF\xFE#\0\n\0", 6), "it is UTF-16 text; save it as UTF-8 or ASCII",
       "это текст UTF-16; сохраните его в UTF-8 или ASCII"},
      {"", "it is empty", "он пуст"},
      {std::string(MaxDataLineLength + 1, 'x') + "\n# Hz S RI R 50\n",
       "line 1 is longer than 639 characters: \"" + std::string(100, 'x') + "...\"",
       "строка 1 длиннее 639 символов: \"" + std::string(100, 'x') + "...\""},
      {"[Version] 2.0\n# Hz S RI R 50\n[Number of Ports] 2\n[Reference] 50 75\n[Two-Port Data Order] 12_21\n"
       "[Number of Frequencies] 2\n[Network Data]\n",
       "its [Reference] gives 2 numbers, where the program takes one positive reference impedance for both ports",
       "его [Reference] даёт 2 числа, а программа принимает одно положительное опорное сопротивление для обоих "
       "портов"},
      {"[Version] 2.0\n# Hz S RI R 50\n[Number of Ports] 2\n[Two-Port Data Order] 12_21\n"
       "[Number of Frequencies] 1\n[Network Data]\n" + UnitLine("1") + "\n" + UnitLine("2") + "\n[End]\n",
       "its [Number of Frequencies] is 1, and it holds 2 points", "в [Number of Frequencies] указано 1, а в нём 2 точки"},
      {"[Version] 2.0\n# Hz S RI R 50\n[Number of Ports] 2\n[Two-Port Data Order] 12_21\n"
       "[Number of Frequencies] 5\n[Network Data]\n" + UnitLine("1") + "\n[End]\n",
       "its [Number of Frequencies] is 5, and it holds 1 point", "в [Number of Frequencies] указано 5, а в нём 1 точка"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c[1]);
    for (const bool english : {true, false}) {
      TAppContext::Instance().Install(std::make_unique<TLang>())->UsesEnglish = english ? 1 : 0;
      TFixtParam network;
      std::string why;
      EXPECT_NE(network.LoadFromBytes(c[0], "net.s2p", &why), TFixtFileFault::None);
      EXPECT_EQ(why, english ? "The fixture file was not loaded: " + c[1] : "Файл цепи не загружен: " + c[2]);
    }
    // A reader of English alone (the bus) gets the English line word for word, counts
    // included, while the screen keeps its Russian.
    const TEnglishWords words;
    TFixtParam network;
    std::string why;
    network.LoadFromBytes(c[0], "net.s2p", &why);
    EXPECT_EQ(why, "Файл цепи не загружен: " + c[2]);
    EXPECT_EQ(words.InEnglish(why), "The fixture file was not loaded: " + c[1]);
  }
  TAppContext::Instance().Reset();
}

// The program's own file cut at every byte: a copy that ends anywhere but right after a
// line end (inside a line, or between its CR and LF) is refused; one cut right after a
// line end loads the points before the cut, as another file of those lines would.
TEST_F(FixtParamTest, ACopyOfTheProgramsOwnFileLoadsOnlyWhenCutAtALineEnd) {
  const TDoubles freq = {1e9, 1.5e9, 2e9, 2.5e9};
  const TComplexes s11 = {{0.5, -0.25}, {-0.347446464, 0.01}, {1e-9, 0}, {0.125, 0.5}};
  const TComplexes s21 = {{0.9, 0.1}, {0.8, -0.2}, {-0.7, 0.3}, {0.6, 0.6}};
  const std::string whole = S2PFileText(50, freq, s11, s21, s21, s11);
  TFixtParam full;
  ASSERT_EQ(full.LoadFromBytes(whole, "net.s2p"), TFixtFileFault::None);
  ASSERT_EQ(full.Frequencies, freq);
  int loaded = 0;
  for (std::size_t size = 0; size <= whole.size(); ++size) {
    const std::string_view copy(whole.data(), size);
    TFixtParam network;
    const TFixtFileFault fault = network.LoadFromBytes(copy, "net.s2p");
    if (size == 0) {
      EXPECT_EQ(fault, TFixtFileFault::Empty);
      continue;
    }
    const bool atLineEnd = whole[size - 1] == '\n';
    if (!atLineEnd) {
      EXPECT_EQ(fault, TFixtFileFault::CutShort) << size;
      EXPECT_TRUE(network.Frequencies.empty()) << size;
      continue;
    }
    // Whole lines: the option line and the data lines before the cut.
    const std::size_t points = static_cast<std::size_t>(std::count(copy.begin(), copy.end(), '\n')) - 1;
    if (points < 2) {
      EXPECT_NE(fault, TFixtFileFault::None) << size;
      continue;
    }
    ++loaded;
    ASSERT_EQ(fault, TFixtFileFault::None) << size;
    EXPECT_EQ(network.Frequencies, TDoubles(freq.begin(), freq.begin() + static_cast<std::ptrdiff_t>(points)));
    for (std::size_t i = 0; i < points; ++i) {
      EXPECT_EQ(network.S11[i], full.S11[i]);
      EXPECT_EQ(network.S21[i], full.S21[i]);
    }
  }
  EXPECT_EQ(loaded, 3);
}

TEST_F(FixtParamTest, PairsReadByFormatInTouchstoneOrder) {
  const struct {
    const char* Format;
    const char* Values;
    TComplex S11, S21, S12, S22;
  } cases[] = {
      {"MA", "0.5 90 1 0 1 0 0.5 -90", {0, 0.5}, {1, 0}, {1, 0}, {0, -0.5}},
      {"RI", "0.1 -0.2 0.3 0.4 -0.5 0.6 0.7 -0.8", {0.1, -0.2}, {0.3, 0.4}, {-0.5, 0.6}, {0.7, -0.8}},
      {"ma", "2 180 -1 0 0 45 3 -45", {-2, 0}, {-1, 0}, {0, 0}, {3 / std::numbers::sqrt2, -3 / std::numbers::sqrt2}},
      {"DB", "0 0 20 90 -20 180 -6.0205999132796 -90", {1, 0}, {0, 10}, {-0.1, 0}, {0, -0.5}},
      {"db", "-1000 30 -6160 0 6200 0 -6160.2 0", {0, 0}, {1e-308, 0}, {1e308, 0}, {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Format) + ": " + c.Values);
    const TFixtParam network =
        Load(std::string("# MHz S ") + c.Format + " R 50\n100 " + c.Values + "\n" + UnitLine("200") + "\n");
    ASSERT_EQ(network.Frequencies, (std::vector<double>{1e8, 2e8}));
    ExpectNear(network.S11[0], c.S11);
    ExpectNear(network.S21[0], c.S21);
    ExpectNear(network.S12[0], c.S12);
    ExpectNear(network.S22[0], c.S22);
  }
  // At the ends of the double range absolute tolerances say nothing.
  // -1000 dB is 1e-50, a value that counts as zero; the clamp makes exact zeros only
  // below -6160 dB.
  const TFixtParam huge = Load("# Hz S DB R 50\n1 -6160.2 0 -6160 0 6200 0 6159 0\n2 -1000 0 0 0 0 0 0 0\n");
  ASSERT_EQ(huge.Frequencies.size(), 2u);
  EXPECT_EQ(huge.S11[0], TComplex());
  EXPECT_TRUE(huge.S11[1].IsZero());
  EXPECT_DOUBLE_EQ(huge.S11[1].Re, 1e-50);
  EXPECT_DOUBLE_EQ(huge.S21[0].Re, 1e-308);
  EXPECT_DOUBLE_EQ(huge.S12[0].Re, 1e308);
  EXPECT_NEAR(huge.S22[0].Re / std::pow(10.0, 307.95), 1, 1e-12);
}

// A file that cannot be read right gives no network and says why: one named for another
// port count (its columns would pass for S11, S21, S12, S22), no option line or one the
// reader does not take, fewer than two data lines, a line that is none, a last line cut.
// In the DB format "-inf" is a zero magnitude, as tools write a zero transmission;
// elsewhere it is no number.
TEST_F(FixtParamTest, FilesThatCannotBeReadRightSayWhy) {
  const std::string twoPoints = UnitLine("1") + "\n" + UnitLine("2") + "\n";
  const std::string fourPort =
      "# Hz S RI R 50\n1 0.1 0 0.2 0 0.3 0 0.4 0\n  0.5 0 0.6 0 0.7 0 0.8 0\n  0.1 0 0.2 0 0.3 0 0.4 0\n"
      "  0.5 0 0.6 0 0.7 0 0.8 0\n2 0.1 0 0.2 0 0.3 0 0.4 0\n  0.5 0 0.6 0 0.7 0 0.8 0\n"
      "  0.1 0 0.2 0 0.3 0 0.4 0\n  0.5 0 0.6 0 0.7 0 0.8 0\n";
  const struct {
    const char* Name;
    const char* File;  // nullptr: no file
    std::string Bytes;
    TFixtFileFault Fault;
  } cases[] = {
      {"a two-port file", "net.s2p", "# Hz S RI R 50\n" + twoPoints, TFixtFileFault::None},
      {"another extension", "net.txt", "# Hz S RI R 50\n" + twoPoints, TFixtFileFault::None},
      {"a two-port file in capitals", "NET.S2P", "# Hz S RI R 50\n" + twoPoints, TFixtFileFault::None},
      {"a four-port file", "net.s4p", fourPort, TFixtFileFault::PortCount},
      {"a four-port file in capitals", "NET.S4P", fourPort, TFixtFileFault::PortCount},
      {"a one-port file of two-port lines", "net.s1p", "# Hz S RI R 50\n" + twoPoints, TFixtFileFault::PortCount},
      {"a twelve-port name", "net.s12p", "# Hz S RI R 50\n" + twoPoints, TFixtFileFault::PortCount},
      {"no option line", "net.s2p", twoPoints, TFixtFileFault::OptionLine},
      {"an option line not taken", "net.s2p", "# GHz Y RI R 50\n" + twoPoints, TFixtFileFault::OptionLine},
      // Read as bytes, a wide text is a NUL after every character.
      {"UTF-16 with its mark", "net.s2p", std::string("\xFF\xFE#\0 \0H\0z\0\n\0", 12), TFixtFileFault::Encoding},
      {"UTF-16 big-endian without a mark", "net.s2p", std::string("\0#\0 \0H\0z\0\n", 10), TFixtFileFault::Encoding},
      {"UTF-16 without a mark", "net.s2p", std::string("!\0 \0c\0\n\0", 8), TFixtFileFault::Encoding},
      {"UTF-32 with its mark", "net.s2p", std::string("\xFF\xFE\0\0#\0\0\0\n\0\0\0", 12), TFixtFileFault::Encoding},
      {"UTF-32 without a mark", "net.s2p", std::string("\0\0\0#\0\0\0\n", 8), TFixtFileFault::Encoding},
      {"an empty file", "net.s2p", "", TFixtFileFault::Empty},
      {"a file of blanks and line ends", "net.s2p", " \r\n\t\n\n", TFixtFileFault::Empty},
      {"a file of comments", "net.s2p", "! made by hand\r\n", TFixtFileFault::OptionLine},
      {"no data line", "net.s2p", "# Hz S RI R 50\n! only a comment\n", TFixtFileFault::NoData},
      {"one data line", "net.s2p", "# Hz S RI R 50\n" + UnitLine("1") + "\n", TFixtFileFault::NoData},
      {"-inf as an angle", "net.s2p", "# Hz S DB R 50\n1 0 -inf 0 0 0 0 0 0\n2 0 -inf 0 0 0 0 0 0\n",
       TFixtFileFault::DataLine},
      {"-inf in RI", "net.s2p", "# Hz S RI R 50\n1 -inf 0 0 0 0 0 0 0\n2 -inf 0 0 0 0 0 0 0\n",
       TFixtFileFault::DataLine},
      {"no file", nullptr, "", TFixtFileFault::Missing},
      // The last line without its line end: cut short, whatever it holds.
      {"a last line cut after 4 numbers", "net.s2p", "# Hz S RI R 50\n" + twoPoints + "3 1 0 1",
       TFixtFileFault::CutShort},
      {"a last line cut after 1 number", "net.s2p", "# Hz S RI R 50\n" + twoPoints + "3", TFixtFileFault::CutShort},
      {"a last line cut after 8 numbers", "net.s2p", "# Hz S RI R 50\n" + twoPoints + "3 1 0 1 0 1 0 1",
       TFixtFileFault::CutShort},
      {"a last line of 5 numbers above the last frequency", "net.s2p", "# Hz S RI R 50\n" + twoPoints + "3 1 0 1 0",
       TFixtFileFault::CutShort},
      {"a noise block cut", "net.s2p", "# Hz S RI R 50\n" + twoPoints + "1 2 0.5 45 0.2\n2 3", TFixtFileFault::CutShort},
      {"a word last", "net.s2p", "# Hz S RI R 50\n" + twoPoints + "end", TFixtFileFault::CutShort},
      // A short line with its line end is no data line either; noise parameters (5
      // numbers from a frequency not above the last point's) and comments are taken.
      {"a short last line with its line end", "net.s2p", "# Hz S RI R 50\n" + twoPoints + "3 1 0 1\n",
       TFixtFileFault::DataLine},
      {"a noise line last", "net.s2p", "# Hz S RI R 50\n" + twoPoints + "1 2 0.5 45 0.2\n", TFixtFileFault::None},
      {"a comment last", "net.s2p", "# Hz S RI R 50\n" + twoPoints + "! end\n", TFixtFileFault::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = Dir.Path(c.File ? c.File : "missing.s2p");
    std::filesystem::remove(path);
    if (c.File) WriteBytes(path, c.Bytes);
    TFixtParam network;
    network.Frequencies = {5, 6};  // a load replaces what was there
    network.S11 = network.S21 = network.S12 = network.S22 = {TComplex(1), TComplex(1)};
    EXPECT_EQ(network.LoadFromFile(path), c.Fault);
    if (c.Fault == TFixtFileFault::None) {
      EXPECT_EQ(network.Frequencies, (std::vector<double>{1, 2}));
    } else {
      ExpectEmpty(network);
    }
  }

  const TFixtParam zeros = Load("# Hz S DB R 50\n1 -inf 0 -20 90 -INF 45 -Inf 0\n2 -inf 0 0 0 0 0 0 0\n");
  ASSERT_EQ(zeros.Frequencies.size(), 2u);
  EXPECT_EQ(zeros.S11[0], TComplex());
  ExpectNear(zeros.S21[0], {0, 0.1});
  EXPECT_EQ(zeros.S12[0], TComplex());
  EXPECT_EQ(zeros.S22[0], TComplex());
  EXPECT_EQ(zeros.S11[1], TComplex());
}

// Data given at another reference impedance is converted to the system impedance: a
// matched load of the file's impedance reflects, a thru stays a thru. A file that names no
// reference is at 50 ohm; at the system impedance the data stay as written.
TEST_F(FixtParamTest, DataAtAnotherReferenceImpedanceIsConvertedToTheSystems) {
  const std::string lines = "1 0 0 0 0 0 0 0 0\n2 0 0 1 0 1 0 0 0\n";
  const struct {
    const char* OptionLine;
    double SystemZ0;
    double Reflection;  // of the matched load of line 1
  } cases[] = {
      {"# Hz S RI R 75", 50, 0.2},          {"# Hz S RI r 75.0", 50, 0.2},  {"# Hz S RI R 25", 50, -1.0 / 3},
      {"# Hz S RI R 75", 75, 0},            {"# Hz S RI R 50", 50, 0},      {"# R 75 Hz", 50, 0.2},
      {"# Hz S RI R 37,5", 75, -1.0 / 3},
      // A file that names no reference is at 50 ohm, as Touchstone has it.
      {"# Hz S RI", 50, 0},                 {"# Hz S RI", 75, -0.2},        {"# Hz", 25, 1.0 / 3},
  };
  auto kits = std::make_unique<TCalKitsDMBase>();
  TCalKitsDMBase* installed = TAppContext::Instance().Install(std::move(kits));
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.OptionLine) + " at " + std::to_string(c.SystemZ0));
    installed->SystemZ0 = c.SystemZ0;
    const TFixtParam network = Load(std::string(c.OptionLine) + "\n" + lines);
    ASSERT_EQ(network.Frequencies.size(), 2u);
    ExpectNear(network.S11[0], {c.Reflection, 0});
    ExpectNear(network.S22[0], {c.Reflection, 0});
    ExpectNear(network.S21[0], {0, 0});
    ExpectNear(network.S11[1], {0, 0});
    ExpectNear(network.S21[1], {1, 0});
    ExpectNear(network.S12[1], {1, 0});
    ExpectNear(network.S22[1], {0, 0});
  }
  // A line with no finite form at the system impedance is passed over as malformed.
  installed->SystemZ0 = 50;
  const TFixtParam active = Load("# Hz S RI R 75\n1 -5 0 0 0 0 0 -5 0\n" + lines);
  EXPECT_EQ(active.Frequencies, (std::vector<double>{1, 2}));
  ExpectNear(active.S11[0], {0.2, 0});
  TAppContext::Instance().Reset();
}

// The bits of a network's points, so that -0, subnormals and the vectors' lengths count.
std::vector<std::uint64_t> NetworkBits(const TFixtParam& network) {
  std::vector<std::uint64_t> bits;
  auto add = [&bits](double x) {
    std::uint64_t b = 0;
    std::memcpy(&b, &x, sizeof b);
    bits.push_back(b);
  };
  for (double f : network.Frequencies) add(f);
  for (const TComplexes* v : {&network.S11, &network.S21, &network.S12, &network.S22}) {
    add(static_cast<double>(v->size()));
    for (const TComplex& z : *v) {
      add(z.Re);
      add(z.Im);
    }
  }
  TComplex s[4];
  network.Interpolate(1.5, s[0], s[1], s[2], s[3]);
  for (const TComplex& z : s) {
    add(z.Re);
    add(z.Im);
  }
  return bits;
}

// A change of the system impedance makes the network again from the file's own numbers:
// at every impedance it is, bit for bit, what loading the file there gives (lines dropped
// at one impedance come back at another, a network with no points at one comes back), and
// never a conversion of a conversion.
TEST_F(FixtParamTest, ConversionToANewSystemImpedanceStartsFromTheFilesNumbers) {
  const std::string lines = "1 0.1 0.2 0.9 -0.1 0.8 0.3 -0.2 0.1\n2 0 0 1 0 1 0 0 0\n";
  const struct {
    const char* Name;
    std::string Text;
    double LoadedAt;
  } cases[] = {
      {"a file at 75 ohm", "# Hz S RI R 75\n" + lines, 50},
      {"a file at 50 ohm", "# Hz S RI R 50\n" + lines, 50},
      {"no reference named: the file is at 50 ohm", "# Hz S RI\n" + lines, 75},
      // S11 = S22 = -5 has no form at 50 ohm: the line is dropped there, and the next one
      // at the same frequency taken instead.
      {"a line with no form at 50 ohm", "# Hz S RI R 75\n1 -5 0 0 0 0 0 -5 0\n" + lines, 50},
      {"no point has a form at 50 ohm", "# Hz S RI R 75\n1 -5 0 0 0 0 0 -5 0\n2 -5 0 0 0 0 0 -5 0\n", 75},
  };
  TCalKitsDMBase* kits = TAppContext::Instance().Install(std::make_unique<TCalKitsDMBase>());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    kits->SystemZ0 = c.LoadedAt;
    TFixtParam network = Load(c.Text);
    ASSERT_FALSE(network.Frequencies.empty());
    const std::vector<std::uint64_t> first = NetworkBits(network);
    for (double z0 : {75.0, 50.0, 25.0, 75.0, 75.0, c.LoadedAt}) {
      SCOPED_TRACE("at " + std::to_string(z0) + " ohm");
      kits->SystemZ0 = z0;
      network.ConvertTo(z0);
      EXPECT_EQ(NetworkBits(network), NetworkBits(Load(c.Text)));
    }
    EXPECT_EQ(NetworkBits(network), first);
  }
  // The first case's numbers as the file gives them, at the file's own impedance.
  kits->SystemZ0 = 50;
  TFixtParam network = Load(cases[0].Text);
  network.ConvertTo(75);
  EXPECT_EQ(network.S11[0], TComplex(0.1, 0.2));
  EXPECT_EQ(network.S22[0], TComplex(-0.2, 0.1));
  // A network filled by hand has no file to convert from.
  TFixtParam byHand;
  byHand.Frequencies = {1, 2};
  byHand.S11 = byHand.S21 = byHand.S12 = byHand.S22 = {TComplex(0.5), TComplex(0.25)};
  const std::vector<std::uint64_t> handBits = NetworkBits(byHand);
  byHand.ConvertTo(75);
  EXPECT_EQ(NetworkBits(byHand), handBits);
  TAppContext::Instance().Reset();
}

// A Touchstone 2.0 file of a network loads with the values of its 1.1 twin, to the last
// bit: in either data order, over several lines, with keywords in any letter case, its
// reference given by [Reference], a symmetric network as its lower or upper triangle, noise
// data, and anything after [End]. A header the reader does not take, and a file not whole
// at [End], are refused with the keyword or line named.
TEST_F(FixtParamTest, TouchstoneVersion2FilesLoadAsTheirVersion11Twin) {
  TAppContext::Instance().Install(std::make_unique<TLang>())->UsesEnglish = 1;
  TCalKitsDMBase* kits = TAppContext::Instance().Install(std::make_unique<TCalKitsDMBase>());
  kits->SystemZ0 = 50;
  // Three points of S11 S21 S12 S22 (re im), at 75 ohm, each value its own.
  const std::vector<std::array<const char*, 9>> points = {
      {"1", "0.1", "-0.2", "0.7", "0.1", "0.65", "-0.05", "-0.3", "0.25"},
      {"2", "0.12", "-0.22", "0.69", "0.12", "0.64", "-0.06", "-0.31", "0.26"},
      {"3", "0.13", "-0.23", "0.68", "0.13", "0.63", "-0.07", "-0.32", "0.27"}};
  // The points with their parameters in the given order of the indices into a line.
  const auto lines = [&points](std::vector<int> order, const char* between = " ", const char* split = nullptr) {
    std::string text;
    for (const auto& p : points) {
      for (std::size_t k = 0; k < order.size(); ++k) {
        if (k > 0) text += split && k == 5 ? split : between;
        text += p[static_cast<std::size_t>(order[k])];
      }
      text += "\n";
    }
    return text;
  };
  const std::vector<int> order21 = {0, 1, 2, 3, 4, 5, 6, 7, 8}, order12 = {0, 1, 2, 5, 6, 3, 4, 7, 8};
  const std::string twin = "! 1.1\n# MHz S RI R 75\n" + lines(order21);
  TFixtParam expected;
  ASSERT_EQ(expected.LoadFromBytes(twin, "net.s2p"), TFixtFileFault::None);
  const std::string head = "[Version] 2.0\n# MHz S RI R 75\n[Number of Ports] 2\n";
  const std::string header21 = head + "[Two-Port Data Order] 21_12\n[Number of Frequencies] 3\n";
  const std::string header12 = head + "[Two-Port Data Order] 12_21\n[Number of Frequencies] 3\n";
  const struct {
    const char* Name;
    std::string Bytes;
  } same[] = {
      {"21_12", header21 + "[Network Data]\n" + lines(order21) + "[End]\n"},
      {"12_21", header12 + "[Network Data]\n" + lines(order12) + "[End]\n"},
      {"a point over two lines", header12 + "[Network Data]\n" + lines(order12, " ", "\n   ") + "[End]\n"},
      {"a point over nine lines", header21 + "[Network Data]\n" + lines(order21, "\n") + "[End]\n"},
      {"keywords in any case, comments anywhere, CR LF",
       "! made by a script\r\n[version] 2.0 ! two\r\n  # mhz s ri r 75\r\n[NUMBER OF PORTS] 2\r\n"
       "[two-port data order] 21_12\r\n! between\r\n[Number  of Frequencies] 3\r\n[network data]\r\n" +
           lines(order21) + "[end]\r\n"},
      {"[Reference] over the option line's R", "[Version] 2.0\n# MHz S RI R 50\n[Number of Ports] 2\n"
       "[Two-Port Data Order] 21_12\n[Number of Frequencies] 3\n[Reference] 75\n[Network Data]\n" + lines(order21) +
       "[End]\n"},
      {"two equal references on the next line", "[Version] 2.0\n# MHz S RI\n[Number of Ports] 2\n[Reference]\n75 75.0\n"
       "[Two-Port Data Order] 21_12\n[Number of Frequencies] 3\n[Network Data]\n" + lines(order21) + "[End]\n"},
      {"information passed over", header21 + "[Begin Information]\n[Foo] bar\n1 2 3\n[End Information]\n"
       "[Matrix Format] Full\n[Network Data]\n" + lines(order21) + "[End]\n"},
      {"noise data", header21 + "[Number of Noise Frequencies] 2\n[Network Data]\n" + lines(order21) +
       "[Noise Data]\n1 2.5 0.5 45 0.2\n3 2.6 0.4 50 0.2\n[End]\n"},
      {"[End] without a line end, and what follows it", header21 + "[Network Data]\n" + lines(order21) + "[End]"},
      {"text after [End] is not read", header21 + "[Network Data]\n" + lines(order21) + "[End]\nsome 1 2\n3 cut"},
      {"long comments on [Version] and the option line",
       "[Version] 2.0 ! " + std::string(1000, 'v') + "\n# MHz S RI R 75 !" + std::string(1000, 'o') +
           "\n[Number of Ports] 2\n[Two-Port Data Order] 21_12\n[Number of Frequencies] 3\n[Network Data]\n" +
           lines(order21) + "[End]\n"},
  };
  for (const auto& c : same) {
    SCOPED_TRACE(c.Name);
    for (const char* name : {"net.ts", "net.s2p"}) {
      TFixtParam network;
      std::string why;
      ASSERT_EQ(network.LoadFromBytes(c.Bytes, name, &why), TFixtFileFault::None) << why;
      EXPECT_EQ(NetworkBits(network), NetworkBits(expected));
    }
  }

  // A symmetric network: its triangle gives S12 = S21.
  const std::string symmetric = "1 0.1 -0.2 0.7 0.1 -0.3 0.25\n2 0.12 -0.22 0.69 0.12 -0.31 0.26\n";
  TFixtParam full;
  ASSERT_EQ(full.LoadFromBytes("# Hz S RI R 50\n1 0.1 -0.2 0.7 0.1 0.7 0.1 -0.3 0.25\n"
                               "2 0.12 -0.22 0.69 0.12 0.69 0.12 -0.31 0.26\n",
                               "net.s2p"),
            TFixtFileFault::None);
  for (const char* matrix : {"Lower", "upper"}) {
    SCOPED_TRACE(matrix);
    TFixtParam network;
    std::string why;
    ASSERT_EQ(network.LoadFromBytes(std::string("[Version] 2.0\n# Hz S RI R 50\n[Number of Ports] 2\n"
                                                "[Two-Port Data Order] 12_21\n[Number of Frequencies] 2\n[Matrix Format] ") +
                                        matrix + "\n[Network Data]\n" + symmetric + "[End]\n",
                                    "net.ts", &why),
              TFixtFileFault::None)
        << why;
    EXPECT_EQ(NetworkBits(network), NetworkBits(full));
  }

  const std::string data = "[Network Data]\n" + lines(order21);
  const struct {
    const char* Name;
    std::string Bytes;
    TFixtFileFault Fault;
    std::string Reason;
  } refused[] = {
      {"no [End]", header21 + data, TFixtFileFault::CutShort, "it has no [End]: the file was cut short"},
      {"cut inside [End]", header21 + data + "[En", TFixtFileFault::DataLine,
       "line 10 holds a keyword without its \"]\": \"[En\""},
      {"a point cut before [End]", header21 + data + "4 0.1 0.2\n[End]\n", TFixtFileFault::DataLine,
       "the point of line 10 has 3 numbers of its 9 before \"[End]\""},
      {"a line of two points", header21 + "[Network Data]\n" + UnitLine("1") + " " + UnitLine("2") + "\n[End]\n",
       TFixtFileFault::DataLine,
       "line 7 holds 18 numbers where its point has room for 9 of its 9: \"" + UnitLine("1") + " " + UnitLine("2") +
           "\""},
      {"more points than named", header21 + data + UnitLine("4") + "\n[End]\n", TFixtFileFault::NoData,
       "its [Number of Frequencies] is 3, and it holds 4 points"},
      {"fewer points than named",
       head + "[Two-Port Data Order] 21_12\n[Number of Frequencies] 4\n" + data + "[End]\n", TFixtFileFault::NoData,
       "its [Number of Frequencies] is 4, and it holds 3 points"},
      {"four ports", head + "[Number of Ports] 4\n[Network Data]\n", TFixtFileFault::PortCount,
       "line 4 names a network of \"4\" ports; the program reads two-port networks"},
      {"no data order", head + "[Number of Frequencies] 3\n" + data + "[End]\n", TFixtFileFault::OptionLine,
       "line 5: [Network Data] comes without [Two-Port Data Order]"},
      {"no frequency count", head + "[Two-Port Data Order] 21_12\n" + data + "[End]\n", TFixtFileFault::OptionLine,
       "line 5: [Network Data] comes without [Number of Frequencies]"},
      {"no option line", "[Version] 2.0\n[Number of Ports] 2\n[Two-Port Data Order] 21_12\n[Number of Frequencies] 3\n" +
           data + "[End]\n", TFixtFileFault::OptionLine, "line 5: [Network Data] comes without # (option line)"},
      {"unequal references", header21 + "[Reference] 50 75\n" + data + "[End]\n", TFixtFileFault::OptionLine,
       "its [Reference] gives 2 numbers, where the program takes one positive reference impedance for both ports"},
      {"a data order of another kind", head + "[Two-Port Data Order] 11_22\n[Network Data]\n", TFixtFileFault::DataLine,
       "line 4 gives [Two-Port Data Order] a value the program does not take: \"[Two-Port Data Order] 11_22\""},
      {"a matrix format of another kind", header21 + "[Matrix Format] Diagonal\n[Network Data]\n", TFixtFileFault::DataLine,
       "line 6 gives [Matrix Format] a value the program does not take: \"[Matrix Format] Diagonal\""},
      {"mixed mode", header21 + "[Mixed-Mode Order] D2,1 C2,1\n[Network Data]\n", TFixtFileFault::DataLine,
       "line 6 holds the keyword [Mixed-Mode Order], which the program does not read in a two-port file here: "
       "\"[Mixed-Mode Order] D2,1 C2,1\""},
      {"an unknown keyword", header21 + "[Colour] blue\n[Network Data]\n", TFixtFileFault::DataLine,
       "line 6 holds the keyword [Colour], which the program does not read in a two-port file here: \"[Colour] blue\""},
      {"a second option line among the data", header21 + "[Network Data]\n# Hz S RI R 50\n", TFixtFileFault::OptionLine,
       "line 7 is a second option line (two files joined?): \"# Hz S RI R 50\""},
      {"numbers before [Network Data]", header21 + UnitLine("1") + "\n[Network Data]\n", TFixtFileFault::DataLine,
       "line 6 holds numbers before [Network Data]: \"" + UnitLine("1") + "\""},
      {"version 2.1", "[Version] 2.1\n", TFixtFileFault::OptionLine,
       "it is Touchstone version \"2.1\"; the program reads versions 1.1 and 2.0"},
      {"a keyword before [Version]", "[Number of Ports] 2\n[Version] 2.0\n", TFixtFileFault::OptionLine,
       "it begins with \"[Number of Ports] 2\"; [Version] must come first"},
      {"[Version] after the option line", "! c\n# MHz S RI R 75\n\n[version] 2.0\n[Number of Ports] 2\n",
       TFixtFileFault::OptionLine, "line 4: [Version] must come first"},
      {"[Version] after the data", "# MHz S RI R 75\n" + lines(order21) + "[Version] 2.0\n", TFixtFileFault::OptionLine,
       "line 5: [Version] must come first"},
      {"no [Network Data]", header21 + "[Matrix Format] Full\n[End]\n", TFixtFileFault::NoData,
       "it has no [Network Data] before its [End] on line 7"},
      // Whatever else a 2.0 file holds, without [Network Data] it holds no network, and that
      // is its refusal.
      {"no [Network Data] and data after [Noise Data]", header21 + "[Noise Data]\n1 2.5 0.5 45 0.2\n[End]\n",
       TFixtFileFault::NoData, "it has no [Network Data] before its [End] on line 8"},
      {"no [Network Data], numbers and no [End]", header21 + lines(order21), TFixtFileFault::NoData,
       "it has no [Network Data]"},
      {"[Network Data] only after [End]", header21 + "[End]\n" + data, TFixtFileFault::NoData,
       "it has no [Network Data] before its [End] on line 6"},
      {"[Version] after [Number of Ports]", "# MHz S RI R 75\n[Number of Ports] 2\n[Version] 2.0\n" + data + "[End]\n",
       TFixtFileFault::OptionLine, "line 3: [Version] must come first"},
      {"[Version] just before [Network Data]",
       "! c\n# MHz S RI R 75\n[Number of Ports] 2\n[Two-Port Data Order] 21_12\n[Version] 2.0\n" + data + "[End]\n",
       TFixtFileFault::OptionLine, "line 5: [Version] must come first"},
      {"a second [Version]", header21 + "[Version] 2.0\n" + data + "[End]\n", TFixtFileFault::OptionLine,
       "line 6: [Version] must come first"},
      {"a keyword line over the bound", header21 + "[Matrix Format] Full" + std::string(MaxDataLineLength, ' ') +
           "\n" + data + "[End]\n", TFixtFileFault::DataLine, "line 6 is longer than 639 characters"},
      {"a keyword line at the bound", header21 + Padded("[Matrix Format] Lower", MaxDataLineLength) + "! c\n" + data +
           "[End]\n", TFixtFileFault::DataLine,
       "line 8 holds 9 numbers where its point has room for 7 of its 7: \"" + lines(order21).substr(0, lines(order21).find('\n')) + "\""},
      {"noise lines other than named", header21 + "[Number of Noise Frequencies] 1\n" + data +
           "[Noise Data]\n1 2.5 0.5 45 0.2\n3 2.6 0.4 50 0.2\n[End]\n", TFixtFileFault::DataLine,
       "its [Number of Noise Frequencies] is 1, and it holds noise parameters for 2"},
      {"a noise line of 4 numbers", header21 + data + "[Noise Data]\n1 2.5 0.5 45\n[End]\n", TFixtFileFault::DataLine,
       "line 11 holds 4 numbers among the noise parameters, which take 5: \"1 2.5 0.5 45\""},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.Name);
    TFixtParam network;
    std::string why;
    EXPECT_EQ(network.LoadFromBytes(c.Bytes, "net.ts", &why), c.Fault);
    EXPECT_EQ(why, "The fixture file was not loaded: " + c.Reason);
    ExpectEmpty(network);
  }
  // A Russian program tells a reader of English alone the same line.
  TAppContext::Instance().Install(std::make_unique<TLang>())->UsesEnglish = 0;
  for (const auto& c : refused) {
    SCOPED_TRACE(c.Name);
    const TEnglishWords words;
    TFixtParam network;
    std::string why;
    EXPECT_EQ(network.LoadFromBytes(c.Bytes, "net.ts", &why), c.Fault);
    EXPECT_EQ(words.InEnglish(why), "The fixture file was not loaded: " + c.Reason);
  }
  TAppContext::Instance().Reset();
}

TEST_F(FixtParamTest, NameIsCompletedWithExtensionAndFixtureFolder) {
  std::filesystem::create_directories(Dir.Path("FixtureSim"));
  WriteBytes(Dir.Path("FixtureSim/short.s2p"), "# Hz S RI R 50\n" + UnitLine("1") + "\n" + UnitLine("10") + "\n");
  WriteBytes(Dir.Path("FixtureSim/other.txt"), "# Hz S RI R 50\n" + UnitLine("2") + "\n" + UnitLine("20") + "\n");
  const struct {
    std::string Name;
    std::vector<double> Frequencies;
  } cases[] = {
      {"short", {1, 10}},
      {"short.s2p", {1, 10}},
      {"other.txt", {2, 20}},
      {"other", {}},
      {Dir.Path("FixtureSim/short"), {1, 10}},
      {"", {}},  // the fixture folder itself
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TFixtParam network;
    network.LoadFromFile(c.Name);
    EXPECT_EQ(network.Frequencies, c.Frequencies);
  }
}

TEST_F(FixtParamTest, MissingOrUnreadableFileReplacesTheNetworkWithAnEmptyOne) {
  const std::string good = "# Hz S RI R 50\n" + UnitLine("1") + "\n" + UnitLine("2") + "\n";
  const std::string path = Dir.Path("fixture.s2p");
  std::filesystem::create_directories(Dir.Path("folder.s2p"));
  const struct {
    const char* Name;
    std::string File;
    TFileStep FailingStep;
    int Error;
    const char* NewBytes;  // written over the good file before the second load
  } cases[] = {
      {"missing file", Dir.Path("missing.s2p"), TFileStep::Open, 0, nullptr},
      {"a folder", Dir.Path("folder.s2p"), TFileStep::Open, 0, nullptr},
      {"cannot be opened", path, TFileStep::Open, EACCES, nullptr},
      {"cannot be read", path, TFileStep::Read, EIO, nullptr},
      {"an invalid option line", path, TFileStep::Open, 0, "# Hz S RI R\n1 1 0 1 0 1 0 1 0\n"},
      {"no valid data line", path, TFileStep::Open, 0, "# Hz S RI R 50\n1 1 0 1 0 1 0 1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteBytes(path, good);
    TFixtParam network;
    network.LoadFromFile(path);
    ASSERT_EQ(network.Frequencies.size(), 2u);

    if (c.NewBytes) WriteBytes(path, c.NewBytes);
    auto faults = std::make_unique<TFileFaults>();
    faults->Inject = [&c](TFileStep step, const std::string&) { return step == c.FailingStep ? c.Error : 0; };
    TAppContext::Instance().Install(std::move(faults));
    network.LoadFromFile(c.File);
    ExpectEmpty(network);
    TAppContext::Instance().Reset();
  }
}

TEST_F(FixtParamTest, ReadDataLineTakesLinesAsTheyStand) {
  std::string_view text = "!c\n\n  ! not a comment \r\n\r\n\tx\r\r\nlast";
  std::string line;
  std::vector<std::string> lines;
  while (ReadDataLine(text, line)) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"  ! not a comment ", "\tx\r", "last"}));
  EXPECT_TRUE(text.empty());
  EXPECT_FALSE(ReadDataLine(text, line));
}

TEST_F(FixtParamTest, EveryLineEndReadsEveryPoint) {
  const struct {
    const char* Name;
    std::string Bytes;
    std::vector<double> Frequencies;
  } cases[] = {
      {"LF", "! c\n# Hz S RI R 50\n" + UnitLine("1") + "\n" + UnitLine("2") + "\n", {1, 2}},
      {"CR LF", "! c\r\n# Hz S RI R 50\r\n" + UnitLine("1") + "\r\n" + UnitLine("2") + "\r\n", {1, 2}},
      {"CR alone", "! c\r# Hz S RI R 50\r" + UnitLine("1") + "\r" + UnitLine("2") + "\r" + UnitLine("3") + "\r",
       {1, 2, 3}},
      {"CR alone, the last line cut", "! c\r# Hz S RI R 50\r" + UnitLine("1") + "\r" + UnitLine("2") + "\r" + UnitLine("3"),
       {}},
      {"mixed, with empty lines of each kind",
       "! c\r\r\n\n# Hz S RI R 50\n" + UnitLine("1") + "\r" + UnitLine("2") + "\r\n\r" + UnitLine("3") + "\r\n",
       {1, 2, 3}},
      {"LF CR is two line ends", "# Hz S RI R 50\n\r" + UnitLine("1") + "\n\r" + UnitLine("2") + "\r\n", {1, 2}},
      // A network needs two frequencies to load.
      {"a comment ends at a lone CR", "# Hz S RI R 50\r! c\r" + UnitLine("1") + "\r" + UnitLine("2") + "\r", {1, 2}},
      {"a long comment is passed over up to its CR",
       "# Hz S RI R 50\r" + Padded("! " + UnitLine("7"), 700) + "\r" + UnitLine("9") + "\r" + UnitLine("10") + "\r",
       {9, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Load(c.Bytes).Frequencies, c.Frequencies);
  }

  std::string_view text = "!c\r\n\r  ! kept \r\n\n\tx\r\r\nlast";
  std::string_view line;
  std::vector<std::string_view> lines;
  while (NextDataLine(text, line)) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string_view>{"  ! kept ", "\tx", "last"}));
  EXPECT_TRUE(text.empty());
}

// A network of real values at the given frequencies, the same in all four parameters.
TFixtParam Network(const std::vector<double>& frequencies, const std::vector<TComplex>& values) {
  TFixtParam network;
  network.Frequencies = frequencies;
  network.S11 = network.S21 = network.S12 = network.S22 = values;
  return network;
}

// The segment as the walk from the first point finds it: the first i >= 1 that the
// frequency is not at or above, at most n - 1.
std::size_t WalkedSegmentEnd(const std::vector<double>& f, double x) {
  std::size_t i = 1;
  while (i < f.size() - 1 && x >= f[i]) ++i;
  return i;
}

bool SameBits(const TComplex& a, const TComplex& b) {
  const auto same = [](double x, double y) { return (std::isnan(x) && std::isnan(y)) || std::memcmp(&x, &y, sizeof x) == 0; };
  return same(a.Re, b.Re) && same(a.Im, b.Im);
}

TEST_F(FixtParamTest, LoadedNetworksFindTheSameSegmentAsTheWalk) {
  // A file's frequencies rise (one that does not is refused); a network filled by hand
  // may hold any order and is walked point by point.
  const struct {
    const char* Name;
    const char* Unit;
    std::vector<const char*> Frequencies;
  } files[] = {
      {"ascending", "Hz", {"1", "2", "3", "5", "8", "13"}},
      {"two points", "Hz", {"10", "20"}},
      {"wide steps", "GHz", {"1e-9", "1", "1e200", "1e290"}},
      {"negative, minus zero and zero", "Hz", {"-5", "-1", "-0", "0.5", "3"}},
  };
  const double sweep[] = {-1e300, -10, -5, -1, -0.0, 0, 0.5, 1, 1.5, 2, 2.5, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 15, 20,
                          25, 100, 150, 200, 1e9, 2.5e9, 1e300, std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
  for (const auto& file : files) {
    SCOPED_TRACE(file.Name);
    std::string text = std::string("# ") + file.Unit + " S RI R 50\n";
    for (std::size_t k = 0; k < file.Frequencies.size(); ++k) {
      const std::string v = std::to_string(k + 1);
      text += std::string(file.Frequencies[k]) + " " + v + " 1 -" + v + " 2 0.5 " + v + " " + v + " " + v + "\n";
    }
    const TFixtParam network = Load(text);
    const std::vector<double>& f = network.Frequencies;
    ASSERT_EQ(f.size(), file.Frequencies.size());
    // Ascending, descending and unordered sweeps alike: every point on its own.
    for (const bool reversed : {false, true}) {
      for (std::size_t p = 0; p < std::size(sweep); ++p) {
        const double x = sweep[reversed ? std::size(sweep) - 1 - p : p];
        SCOPED_TRACE(x);
        const std::size_t i = WalkedSegmentEnd(f, x);
        const std::size_t j = i - 1;
        const double t = (x - f[j]) / (f[i] - f[j]);
        TComplex s11, s21, s12, s22;
        network.Interpolate(x, s11, s21, s12, s22);
        EXPECT_TRUE(SameBits(s11, InterpolateComplex(network.S11[j], network.S11[i], t)));
        EXPECT_TRUE(SameBits(s21, InterpolateComplex(network.S21[j], network.S21[i], t)));
        EXPECT_TRUE(SameBits(s12, InterpolateComplex(network.S12[j], network.S12[i], t)));
        EXPECT_TRUE(SameBits(s22, InterpolateComplex(network.S22[j], network.S22[i], t)));
      }
    }
  }
}

TEST_F(FixtParamTest, FewerThanTwoPointsAreNoNetwork) {
  const std::string header = "# kHz S MA R 50\n";
  const struct {
    const char* Name;
    std::string Bytes;
    std::size_t Points;
  } cases[] = {
      {"one point", header + UnitLine("1") + "\n", 0},
      {"one point repeated", header + UnitLine("1") + "\n" + UnitLine("1") + "\n" + UnitLine("1.0000000000001") + "\n", 0},
      {"one good point among bad lines", header + "1 2 3\n" + UnitLine("1") + "\n2 x\n", 0},
      {"two points", header + UnitLine("1") + "\n" + UnitLine("2") + "\n", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // A good network before the load must not survive a failed one.
    TFixtParam network = Load(header + UnitLine("5") + "\n" + UnitLine("6") + "\n" + UnitLine("7") + "\n");
    ASSERT_EQ(network.Frequencies.size(), 3u);
    WriteBytes(Dir.Path("fixture.s2p"), c.Bytes);
    network.LoadFromFile(Dir.Path("fixture.s2p"));
    EXPECT_EQ(network.Frequencies.size(), c.Points);
    if (c.Points == 0) ExpectEmpty(network);
    TComplex s11, s21, s12, s22;
    network.Interpolate(1500, s11, s21, s12, s22);
    EXPECT_EQ(s11, c.Points == 0 ? TComplex() : TComplex(1, 0));
  }
}

TEST(FixtParamInterpolate, WalksToTheSegmentAndInterpolatesMagnitudeAndPhase) {
  const TFixtParam rising = Network({1e9, 2e9, 3e9}, {{1, 0}, {2, 0}, {4, 0}});
  const TFixtParam turning = Network({1e9, 2e9}, {{1, 0}, {0, 3}});
  const TFixtParam acrossPi = Network({1, 2}, {TComplex::Polar(1, Pi * 170 / 180), TComplex::Polar(3, -Pi * 170 / 180)});
  const TFixtParam throughZero = Network({0, 10}, {{0, 0}, {2, -4}});
  const struct {
    const char* Name;
    const TFixtParam& Net;
    double Frequency;
    TComplex Expected;
  } cases[] = {
      {"at the first point", rising, 1e9, {1, 0}},
      {"at an inner point", rising, 2e9, {2, 0}},
      {"at the last point", rising, 3e9, {4, 0}},
      {"in the first segment", rising, 1.5e9, {1.5, 0}},
      {"in the last segment", rising, 2.25e9, {2.5, 0}},
      {"extrapolated below", rising, 0.5e9, {0.5, 0}},
      {"extrapolated above", rising, 4e9, {6, 0}},
      {"magnitude and phase", turning, 1.5e9, TComplex::Polar(2, Pi / 4)},
      {"phase the short way across 180 degrees", acrossPi, 1.5, {-2, 0}},
      {"linear in re and im next to a zero", throughZero, 2.5, {0.5, -1}},
      {"extrapolated phase", turning, 3e9, {-5, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TComplex s11, s21, s12, s22;
    c.Net.Interpolate(c.Frequency, s11, s21, s12, s22);
    for (const TComplex& s : {s11, s21, s12, s22}) ExpectNear(s, c.Expected, 1e-12);
  }
}

TEST(FixtParamInterpolate, EachParameterFromItsOwnVectorAndZerosBelowTwoPoints) {
  TFixtParam network;
  network.Frequencies = {0, 1};
  network.S11 = {{1, 0}, {3, 0}};
  network.S21 = {{0, 1}, {0, 3}};
  network.S12 = {{-1, 0}, {-3, 0}};
  network.S22 = {{0, -1}, {0, -3}};
  TComplex s11, s21, s12, s22;
  network.Interpolate(0.5, s11, s21, s12, s22);
  ExpectNear(s11, {2, 0});
  ExpectNear(s21, {0, 2});
  ExpectNear(s12, {-2, 0});
  ExpectNear(s22, {0, -2});

  for (const TFixtParam& small : {Network({}, {}), Network({5}, {{1, 1}})}) {
    for (double f : {0.0, 5.0, 1e9, -1.0}) {
      s11 = s21 = s12 = s22 = TComplex(9, 9);
      small.Interpolate(f, s11, s21, s12, s22);
      for (const TComplex& s : {s11, s21, s12, s22}) EXPECT_EQ(s, TComplex());
    }
  }
}

TEST_F(FixtParamTest, LoadedFileInterpolatesBetweenItsPoints) {
  const TFixtParam network =
      Load("# GHz S MA R 50\n1 1 0 0.5 90 1 -90 2 180\n2 3 90 1.5 180 3 -180 4 180\n");
  TComplex s11, s21, s12, s22;
  network.Interpolate(1.5e9, s11, s21, s12, s22);
  ExpectNear(s11, TComplex::Polar(2, Pi / 4));
  ExpectNear(s21, TComplex::Polar(1, Pi * 3 / 4));
  ExpectNear(s12, TComplex::Polar(2, -Pi * 3 / 4));
  ExpectNear(s22, {-3, 0});
}

}  // namespace
