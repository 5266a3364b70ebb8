#include "engine/ranges/Touchstone.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/DataFolders.h"
#include "core/FastIni.h"
#include "core/FileIO.h"
#include "core/FloatText.h"
#include "core/Lang.h"
#include "engine/CalKitsBase.h"
#include "engine/link/Device.h"
#include "engine/ranges/FixtParam.h"
#include "tests/support/ScanRangeFixture.h"
#include "tests/support/TempDir.h"

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

std::vector<std::string> Split(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + separator.size())
    parts.push_back(text.substr(start, at - start));
  parts.push_back(text.substr(start));
  return parts;
}

class TouchstoneTest : public ScanRangeTest {
 protected:
  void SetUp() override {
    ScanRangeTest::SetUp();
    SetDataRoot(Dir.Root.string());
    Language = TAppContext::Instance().Install(std::make_unique<TLang>());
    Language->UsesEnglish = 1;
  }

  // The file's lines as bytes, without their CR LF (the last element is what follows the
  // last one). Comment lines are UTF-8 in both languages, so they compare with the texts.
  std::vector<std::string> Save(std::uint8_t type, std::uint8_t format, int port2 = 0) {
    const std::string path = Dir.Path("export.snp");
    // The points set by hand stand for a sweep of both ports.
    Range->CurrentData = {1, 1, 1, 1};
    std::string error;
    EXPECT_TRUE(Range->SaveTouchstone(path, type, format, port2, &error)) << error;
    return Split(ReadBytes(path), "\r\n");
  }

  void SetS(int i, TComplex s11, TComplex s21, TComplex s12, TComplex s22) {
    Point(i).S11 = s11;
    Point(i).S21 = s21;
    Point(i).S12 = s12;
    Point(i).S22 = s22;
    Range->CurrentData = {1, 1, 1, 1};
  }

  TTempDir Dir;
  TLang* Language = nullptr;
};

TEST_F(TouchstoneTest, NamesOfFormatsAndParameters) {
  const std::string keywords[] = {"RI", "MA", "DB", "", ""};
  const std::string titles[] = {"Re/Im", "Mag/Ang", "dB/Ang", "", ""};
  for (std::uint8_t format : {0, 1, 2, 3, 255}) {
    EXPECT_EQ(TouchstoneFormatKeyword(format), keywords[std::min<int>(format, 4)]);
    EXPECT_EQ(TouchstoneFormatTitle(format), titles[std::min<int>(format, 4)]);
  }
  const std::pair<TMeasParam, std::string> names[] = {
      {MeasParam::S11, "S11"}, {MeasParam::S21, "S21"}, {MeasParam::S12, "S12"}, {MeasParam::S22, "S22"},
      {-1, ""},  {4, ""},  {MeasParam::R1, ""}, {MeasParam::PowerSensor, ""}};
  for (const auto& [param, name] : names) EXPECT_EQ(SParameterName(param), name) << param;
}

TEST_F(TouchstoneTest, HeaderOfATwoPortFileWithCorrectionLabelsInBothLanguages) {
  for (int k = 0; k < 4; ++k) Range->SetCorrRange(k, Path(TCalType::FullTwoPort));
  Range->SetPortExtensionsEnabled(true);
  Range->SetPortExtension(1, 1e-10);
  struct TCase {
    bool English;
    std::string Date, Data, Freq, Label;  // Label: port 2's corrections
  };
  const TCase cases[] = {
      {true, "! Date: ", "! Data: Format (Calibration Info)", "! Freq          ", "F2 Pxt)          "},
      {false, "! Дата: ", "! Данные: Формат (Калибровка)", "! Частота       ", "F2 УП)           "},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.English ? "English" : "Russian");
    Language->UsesEnglish = c.English;
    const std::vector<std::string> lines = Save(1, 1);
    ASSERT_EQ(lines.size(), 5u + 3u + 1u);
    // An English header is plain ASCII, the same bytes in any code page.
    if (c.English) {
      for (const std::string& line : lines)
        for (char ch : line) ASSERT_LT(static_cast<unsigned char>(ch), 0x80u) << line;
    }
    EXPECT_EQ(lines[0], "! " + Device->GetIdentification());
    EXPECT_EQ(lines[1].substr(0, c.Date.size()), c.Date);
    EXPECT_GT(lines[1].size(), c.Date.size() + 8) << "a date and a time follow";
    EXPECT_EQ(lines[2], c.Data);
    EXPECT_EQ(lines[3], c.Freq + "\tS11: Mag/Ang (F2)              \tS21: Mag/Ang (" + c.Label +
                            "\tS12: Mag/Ang (" + c.Label + "\tS22: Mag/Ang (" + c.Label);
    EXPECT_EQ(lines[4], "# Hz S MA R 50");
    EXPECT_EQ(lines.back(), "") << "the last line ends with CR LF";
  }
}

// A column holds the parameter only while the range holds it for the current sweep: after
// a complete sweep that measured it, or a recalled state. Before the plan's first sweep,
// and after a complete sweep that left out its source port, the column is zeros and its
// title says "(not measured)" where the correction label stood, whatever values the points
// still carry.
TEST_F(TouchstoneTest, ColumnsHoldOnlyTheCurrentSweepsData) {
  Range->SetPortExtensionsEnabled(true);
  Range->SetPortExtension(0, 1e-10);
  Range->SetPortExtension(1, 1e-10);
  const auto fill = [this] {
    for (int i = 0; i < Range->Count(); ++i) {
      Point(i).S11 = 0.5;
      Point(i).S21 = 0.25;
      Point(i).S12 = 0.125;
      Point(i).S22 = -0.75;
    }
  };
  const auto sweep = [&](TMeasureMask mask) {
    Range->SetMeasureMask(mask);
    fill();
    Range->SweepFinished();
  };
  // Per column: the label in its title's parentheses, and its first data line's real part.
  const auto columns = [this] {
    const std::string path = Dir.Path("marks.s2p");
    EXPECT_TRUE(Range->SaveTouchstone(path, 1, TouchstoneFormat::RI, 0));
    const std::vector<std::string> lines = Split(ReadBytes(path), "\r\n");
    const std::vector<std::string> titles = Split(lines.at(3), "\t");
    const std::vector<std::string> data = Split(lines.at(5), "\t");
    std::vector<std::pair<std::string, double>> out;
    for (std::size_t c = 0; c < 4; ++c) {
      const std::string& title = titles.at(c + 1);
      const std::size_t open = title.find('('), close = title.find(')');
      const std::string label = open < close && close != std::string::npos ? title.substr(open + 1, close - open - 1) : "";
      out.emplace_back(label, std::stod(data.at(1 + 2 * c)));
    }
    return out;
  };
  using TColumns = std::vector<std::pair<std::string, double>>;
  const std::string zeros = "not measured";
  const TColumns all = {{"Pxt", 0.5}, {"Pxt", 0.25}, {"Pxt", 0.125}, {"Pxt", -0.75}};
  const TColumns port1 = {{"Pxt", 0.5}, {"Pxt", 0.25}, {zeros, 0}, {zeros, 0}};
  const TColumns none = {{zeros, 0}, {zeros, 0}, {zeros, 0}, {zeros, 0}};

  fill();
  EXPECT_EQ(columns(), none) << "no sweep of this plan yet";
  sweep(Measure::S11 | Measure::S22);
  EXPECT_EQ(columns(), all);
  sweep(Measure::S11);
  EXPECT_EQ(columns(), port1) << "the sweep left port 2 out";
  // Measuring one point over and over is no sweep of the others.
  Range->SetSinglePointMode(1, 0);
  Range->SweepFinished();
  Range->ClearSinglePointMode();
  EXPECT_EQ(columns(), port1);

  // A recalled state's data counts for all four, also where no sweep measured them.
  TFastIni state("");
  Range->SaveToIni(&state, "Channel0", 2);
  Range->CurrentData = {};
  Range->LoadFromIni(&state, "Channel0", 2);
  EXPECT_EQ(columns(), all);
  Range->LoadFromIni(&state, "Channel0", 0);
  EXPECT_EQ(columns(), all) << "a state without data keeps the sweep's plan and data";

  // A new point list holds nothing measured.
  Sweep(1e9, 2e9, 3);
  fill();
  EXPECT_EQ(columns(), none);
}

TEST_F(TouchstoneTest, TitlesWithoutCorrectionAndTheSystemImpedance) {
  auto* kits = TAppContext::Instance().Install(std::make_unique<TCalKitsDMBase>());
  struct TCase {
    std::uint8_t Type, Format;
    int Port2;
    double Z0;
    std::string Titles, Option;
  };
  const TCase cases[] = {
      {0, 1, 0, 50, "\tS11: Mag/Ang                   ", "# Hz S MA R 50"},
      {0, 0, 1, 75, "\tS22: Re/Im                     ", "# Hz S RI R 75"},
      {7, 2, 0, 50.5, "\tS11: dB/Ang                    ", "# Hz S DB R 50.5"},
      {1, 0, 1, 1234567, "\tS11: Re/Im                     \tS21: Re/Im                     "
                         "\tS12: Re/Im                     \tS22: Re/Im                     ",
       "# Hz S RI R 1.23457E+06"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Option);
    kits->SystemZ0 = c.Z0;
    const std::vector<std::string> lines = Save(c.Type, c.Format, c.Port2);
    EXPECT_EQ(lines[3], "! Freq          " + c.Titles);
    EXPECT_EQ(lines[4], c.Option);
  }
}

// A column of zeros for a parameter the last sweep left out says so in its title, where a
// correction label would stand, in the interface's language; the header keeps its five
// lines, so readers that skip it see the same file. The operator's note names the same
// columns.
TEST_F(TouchstoneTest, UnmeasuredColumnsAreMarkedInTheirTitles) {
  struct TCase {
    bool English;
    std::uint8_t Type, Format;
    int Port2;
    std::array<std::uint8_t, 4> Measured;
    std::string Titles, Note;
  };
  const TCase cases[] = {
      {true, 1, TouchstoneFormat::RI, 0, {1, 1, 0, 0},
       "\tS11: Re/Im                     \tS21: Re/Im                     "
       "\tS12: Re/Im (not measured)      \tS22: Re/Im (not measured)      ",
       "Not measured, written as zeros: S12, S22"},
      {false, 1, TouchstoneFormat::MA, 0, {1, 1, 0, 0},
       "\tS11: Mag/Ang                   \tS21: Mag/Ang                   "
       "\tS12: Mag/Ang (не измерено)     \tS22: Mag/Ang (не измерено)     ",
       "Не измерены, записаны нулями: S12, S22"},
      {true, 0, TouchstoneFormat::DB, 1, {1, 1, 0, 0}, "\tS22: dB/Ang (not measured)     ",
       "Not measured, written as zeros: S22"},
      {true, 0, TouchstoneFormat::DB, 0, {1, 1, 0, 0}, "\tS11: dB/Ang                    ", ""},
      {true, 1, TouchstoneFormat::RI, 0, {0, 0, 1, 1},
       "\tS11: Re/Im (not measured)      \tS21: Re/Im (not measured)      "
       "\tS12: Re/Im                     \tS22: Re/Im                     ",
       "Not measured, written as zeros: S11, S21"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Titles);
    Language->UsesEnglish = c.English;
    SetS(0, 0.5, 0.25, 0.125, -0.75);
    Range->CurrentData = c.Measured;
    const std::string path = Dir.Path("part.snp");
    ASSERT_TRUE(Range->SaveTouchstone(path, c.Type, c.Format, c.Port2));
    const std::vector<std::string> lines = Split(ReadBytes(path), "\r\n");
    ASSERT_EQ(lines.size(), 5u + static_cast<std::size_t>(Range->Count()) + 1u);
    EXPECT_EQ(lines[3].substr(lines[3].find('\t')), c.Titles);
    EXPECT_EQ(lines[4].substr(0, 7), "# Hz S ");
    EXPECT_EQ(UnmeasuredParametersMessage(*Range, c.Type, c.Port2), c.Note);
  }
}

TEST_F(TouchstoneTest, DataLinesAlignNonNegativeNumbersAndDefineZeroAndNonFiniteValues) {
  const TComplex any{0.5, 0.25};
  struct TCase {
    const char* Name;
    std::uint8_t Type, Format;
    int Port2;
    TComplex S11, S21, S12, S22;
    std::string Line;
  };
  const TCase cases[] = {
      {"zero in DB", 0, 2, 0, {0, 0}, any, any, any, "1.00000000E+09\t-2.00000000E+02\t 0.00000000E+00"},
      {"counts as zero", 0, 2, 0, {1e-12, -1e-12}, any, any, any, "1.00000000E+09\t-2.00000000E+02\t 0.00000000E+00"},
      {"minus zero", 0, 0, 0, {-0.0, -0.0}, any, any, any, "1.00000000E+09\t 0.00000000E+00\t 0.00000000E+00"},
      {"S22 in MA", 0, 1, 1, any, any, any, {0, -2}, "1.00000000E+09\t 2.00000000E+00\t-9.00000000E+01"},
      {"half turn in MA", 0, 1, 0, {-1, 0}, any, any, any, "1.00000000E+09\t 1.00000000E+00\t 1.80000000E+02"},
      {"DB", 0, 2, 0, {0, 0.1}, any, any, any, "1.00000000E+09\t-2.00000000E+01\t 9.00000000E+01"},
      {"small exponent", 0, 0, 0, {1.5e-7, -123456789012.0}, any, any, any,
       "1.00000000E+09\t 1.50000000E-07\t-1.23456789E+11"},
      {"two-port order", 1, 0, 0, {1, 2}, {3, 4}, {5, 6}, {7, 8},
       "1.00000000E+09\t 1.00000000E+00\t 2.00000000E+00\t 3.00000000E+00\t 4.00000000E+00\t 5.00000000E+00"
       "\t 6.00000000E+00\t 7.00000000E+00\t 8.00000000E+00"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    SetS(0, c.S11, c.S21, c.S12, c.S22);
    const std::vector<std::string> lines = Save(c.Type, c.Format, c.Port2);
    ASSERT_EQ(lines.size(), 5u + 3u + 1u);
    EXPECT_EQ(lines[5], c.Line);
  }
}

// A file of many pieces: every data line, also those that straddle the writer's buffer
// fills, holds the frequency and the columns of its own point, the numbers as the
// general exponent text gives them. Points of every sign, zeros and non-finite values.
TEST_F(TouchstoneTest, LongFilesHoldEveryPointsLineWhole) {
  // Longer than the models' sweeps: over 2 MB, so that the file takes more than one fill
  // of the writer's buffer.
  constexpr int Points = 14001;
  Device->MaxPoints = Points;
  Sweep(1e6, 8.5e9, Points);
  ASSERT_EQ(Range->Count(), Points);
  std::uint64_t state = 3;
  const auto next = [&state] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const double mantissa = static_cast<double>(state >> 11) * 0x1.0p-53 - 0.5;
    // The high bits: the low ones of this generator repeat every 16 draws, which would
    // give every point a value that is no number.
    switch ((state >> 40) % 16) {
      case 0: return 0.0;
      case 1: return -NaN;
      case 2: return -Inf;
      default: return std::ldexp(mantissa, static_cast<int>(state % 61) - 30);
    }
  };
  for (int i = 0; i < Points; ++i) SetS(i, {next(), next()}, {next(), next()}, {next(), next()}, {next(), next()});
  const auto column = [](double x) {
    if (x == 0) x = 0.0;
    const std::string text = std::isnan(x) ? "NAN" : std::isinf(x) ? (x < 0 ? "-INF" : "INF") : FormatExponent(x, 8);
    return (text[0] == '-' ? "\t" : "\t ") + text;
  };
  // A point with a value that is no number is left out, and named in a comment line.
  std::vector<int> kept;
  for (int i = 0; i < Points; ++i) {
    bool finite = true;
    for (int k = 0; k < 4; ++k) {
      const TComplex z = *Range->GetSParameter(k, i);
      finite = finite && std::isfinite(z.Re) && std::isfinite(z.Im);
    }
    if (finite) kept.push_back(i);
  }
  ASSERT_GT(kept.size(), 1000u);
  ASSERT_LT(kept.size(), static_cast<std::size_t>(Points) / 2);
  for (std::uint8_t format : {TouchstoneFormat::RI, TouchstoneFormat::DB}) {
    SCOPED_TRACE(TouchstoneFormatKeyword(format));
    const std::vector<std::string> lines = Save(1, format);
    ASSERT_EQ(lines.size(), 6u + kept.size() + 1u);
    EXPECT_TRUE(lines[4].starts_with("! Points without a value, left out: ")) << lines[4];
    for (std::size_t line = 0; line < kept.size(); ++line) {
      const int i = kept[line];
      std::string want = FormatExponent(Range->GetPointFrequency(i), 8);
      for (int k = 0; k < 4; ++k) {
        const TComplex z = *Range->GetSParameter(k, i);
        if (format == TouchstoneFormat::RI) {
          want += column(z.Re) + column(z.Im);
        } else {
          // The same rule for zero as the one-line cases above check.
          want += column(z.IsZero() ? -200.0 : 20.0 * std::log10(z.Abs()));
          want += column(z.IsZero() ? 0.0 : std::atan2(z.Im, z.Re) * 180.0 / std::numbers::pi);
        }
      }
      ASSERT_EQ(lines[6 + line], want) << "point " << i;
    }
    EXPECT_EQ(lines.back(), "");
  }
}

// The program's own export loads in its own reader: a point with no value (a de-embedding
// that made it NaN, an infinity) is not written as "NAN", which no reader takes, but left
// out, its number named in a comment line in the interface's language, runs joined.
TEST_F(TouchstoneTest, PointsWithoutAValueAreLeftOutAndNamedSoTheFileLoads) {
  constexpr int Points = 9;
  Device->MaxPoints = Points;
  Sweep(1e9, 2e9, Points);
  ASSERT_EQ(Range->Count(), Points);
  const TComplex one{0.5, 0.25};
  for (int i = 0; i < Points; ++i) SetS(i, one, one, one, one);
  SetS(1, {NaN, 0}, one, one, one);
  SetS(4, one, one, one, {0, -Inf});
  SetS(5, one, {Inf, Inf}, one, one);
  SetS(6, one, one, {0, NaN}, one);
  const std::vector<int> kept = {0, 2, 3, 7, 8};
  for (const bool english : {true, false}) {
    Language->UsesEnglish = english ? 1 : 0;
    for (std::uint8_t format : {TouchstoneFormat::RI, TouchstoneFormat::MA, TouchstoneFormat::DB}) {
      SCOPED_TRACE(TouchstoneFormatKeyword(format) + (english ? " English" : " Russian"));
      const std::vector<std::string> lines = Save(1, format);
      ASSERT_EQ(lines.size(), 6u + kept.size() + 1u);
      EXPECT_EQ(lines[4], english ? "! Points without a value, left out: 2, 5-7"
                                  : "! Точки без значения, пропущены: 2, 5-7");
      TFixtParam network;
      std::string why;
      ASSERT_EQ(network.LoadFromFile(Dir.Path("export.snp"), &why), TFixtFileFault::None) << why;
      ASSERT_EQ(network.Frequencies.size(), kept.size());
      for (std::size_t k = 0; k < kept.size(); ++k) {
        EXPECT_NEAR(network.Frequencies[k], Range->GetPointFrequency(kept[k]), 1);
        EXPECT_NEAR(network.S22[k].Re, 0.5, 1e-8);
      }
    }
  }
  // A one-port file leaves out only the points its own column has no value at.
  Language->UsesEnglish = 1;
  const std::vector<std::string> s22 = Save(0, TouchstoneFormat::RI, 1);
  EXPECT_EQ(s22[4], "! Points without a value, left out: 5");
  EXPECT_EQ(s22.size(), 6u + Points - 1u + 1u);
  EXPECT_EQ(Save(0, TouchstoneFormat::RI, 0)[4], "! Points without a value, left out: 2");
}

TEST_F(TouchstoneTest, TwoPortFilesReadBackThroughTheFixtureReader) {
  Sweep(1e8, 3e9, 201);
  for (int i = 0; i < Range->Count(); ++i) {
    const double x = i + 1.0;
    SetS(i, TComplex::Polar(0.9 / x, x), TComplex::Polar(x * 1e-3, -2 * x), TComplex::Polar(1 + x, 0.5 * x),
         TComplex::Polar(1e-5 * x, 3 * x));
  }
  for (const auto& [format, english] : {std::pair<std::uint8_t, bool>{0, true}, {1, true}, {2, true}, {0, false}}) {
    SCOPED_TRACE(TouchstoneFormatKeyword(format) + (english ? " English" : " Russian"));
    Language->UsesEnglish = english;
    const std::vector<std::string> lines = Save(1, format);
    ASSERT_EQ(lines.size(), 5u + 201u + 1u);
    for (std::size_t j = 5; j < 5 + 201; ++j) ASSERT_EQ(Split(lines[j], "\t").size(), 9u) << lines[j];

    TFixtParam network;
    network.LoadFromFile(Dir.Path("export.snp"));
    ASSERT_EQ(network.Frequencies.size(), 201u);
    for (int i = 0; i < 201; ++i) {
      EXPECT_NEAR(network.Frequencies[i], Range->GetPointFrequency(i), 5e-9 * Range->GetPointFrequency(i));
      const TComplex* read[] = {&network.S11[i], &network.S21[i], &network.S12[i], &network.S22[i]};
      for (int k = 0; k < 4; ++k) {
        const TComplex& want = *Range->GetSParameter(k, i);
        EXPECT_LE((*read[k] - want).Abs(), 2e-8 * want.Abs()) << "point " << i << " parameter " << k;
      }
    }
  }
}

TEST_F(TouchstoneTest, AFailedExportReportsItAndLeavesNoFile) {
  const std::string target = Dir.Path("kept.s2p");
  WriteBytes(target, "old content");
  struct TCase {
    const char* Name;
    std::string File;
    std::uint8_t Format;
    std::optional<TFileStep> FailingStep;
  };
  const TCase cases[] = {
      {"missing folder", Dir.Path("no/such/folder/new.s2p"), 0, std::nullopt},
      {"write fails", target, 0, TFileStep::Write},
      {"flush fails", target, 1, TFileStep::Flush},
      {"rename fails", target, 2, TFileStep::Rename},
      {"unknown format", target, 3, std::nullopt},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto faults = std::make_unique<TFileFaults>();
    faults->Inject = [step = c.FailingStep](TFileStep s, const std::string&) { return s == step ? ENOSPC : 0; };
    TAppContext::Instance().Install(std::move(faults));
    std::string error;
    EXPECT_FALSE(Range->SaveTouchstone(c.File, 1, c.Format, 0, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(Range->SaveTouchstone(c.File, 1, c.Format, 0)) << "no error text asked for";
    EXPECT_EQ(ReadBytes(target), "old content");
    EXPECT_EQ(Dir.Entries(), std::vector<std::string>{"kept.s2p"});
  }
}

}  // namespace

namespace {

// The date line changes with every save; the rest of a file must not.
std::string WithoutDate(std::string text) {
  for (const std::string mark : {"! Date: ", "! \u0414\u0430\u0442\u0430: "}) {
    const std::size_t at = text.find(mark);
    if (at == std::string::npos) continue;
    const std::size_t end = text.find("\r\n", at);
    text.replace(at, end - at, mark + "-");
  }
  return text;
}

}  // namespace

// Files as the program writes them, kept in tests/engine/ranges/data: the English and the
// Russian header, every number form
// (zero, a minus zero, values that count as zero, NaN, infinities, subnormals, the largest
// values, roundings into the next decade) in RI, MA and DB, one-port and two-port. A
// faster writer must give the same bytes. KVEZO_WRITE_GOLDEN=1 writes them anew.
TEST_F(TouchstoneTest, FilesStayByteForByteAsWritten) {
  const double Max = std::numeric_limits<double>::max();
  const double Min = std::numeric_limits<double>::min();
  const double Tiny = std::numeric_limits<double>::denorm_min();
  const TComplex values[][4] = {
      {{0.5, -0.25}, {0.9, 0.1}, {0.1, 0.9}, {-0.3, 0.4}},
      {{0, 0}, {-0.0, -0.0}, {1e-12, -1e-12}, {0, 1e-13}},
      {{NaN, 1}, {Inf, -Inf}, {-Inf, 0.5}, {1, NaN}},
      {{Tiny, -Tiny}, {Min, Min / 3}, {-Min, 2.5e-310}, {Tiny, 1}},
      {{Max, -Max}, {1e308, 1e-308}, {-1.7e308, 1}, {1, Max}},
      {{9.9999999995, -0.99999999996}, {1e22, 1e-22}, {123456789012.0, -1.5e-7}, {0.1, 0.01}},
      {{-1, 0}, {-1, -0.0}, {0, -2}, {1e15, 3e-5}},
      {{0.707106781186547, 0.707106781186548}, {1e-150, 1e150}, {-2.5e-200, 7e200}, {5e-5, -5e-5}},
  };
  Sweep(1e6, 8.5e9, static_cast<int>(std::size(values)));
  for (int i = 0; i < Range->Count(); ++i) SetS(i, values[i][0], values[i][1], values[i][2], values[i][3]);
  const bool write = std::getenv("KVEZO_WRITE_GOLDEN") != nullptr;
  const std::string folder = KVEZO_RANGES_TEST_DATA;
  for (int english : {1, 0}) {
    Language->UsesEnglish = static_cast<std::uint8_t>(english);
    for (std::uint8_t type : {0, 1}) {
      for (std::uint8_t format : {0, 1, 2}) {
        const std::string name = std::string(english ? "english-" : "russian-") + TouchstoneFormatKeyword(format) +
                                 (type == 1 ? "-two-port.s2p" : "-one-port.s1p");
        SCOPED_TRACE(name);
        const std::string path = Dir.Path(name);
        std::string error;
        ASSERT_TRUE(Range->SaveTouchstone(path, type, format, 0, &error)) << error;
        const std::string written = ReadBytes(path);
        if (write) {
          WriteBytes(folder + "/" + name, written);
          continue;
        }
        EXPECT_EQ(WithoutDate(written), WithoutDate(ReadBytes(folder + "/" + name)));
      }
    }
  }
}

namespace {

namespace fs = std::filesystem;

constexpr double Deg = std::numbers::pi / 180.0;

TComplex C(double re, double im) { return {re, im}; }

// The two-port network files of the adapter and mixer characterisations.
class S2PFile : public testing::Test {
 protected:
  void SetUp() override {
    Dir = fs::path(testing::TempDir()) /
          ("s2p_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(Dir);
    fs::create_directories(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }

  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Dir)) names.push_back(e.path().filename());
    return names;
  }

  fs::path Dir;
};

TEST_F(S2PFile, WritesDbAngleLinesWithAFloorForZero) {
  const fs::path file = Dir / "adapter.s2p";
  std::string error = "untouched";
  ASSERT_TRUE(WriteS2PFile(file, 50, {1e9, 2.5e9}, {C(0, 0), C(0.5, 0)}, {C(1, 0), C(0, -1)},
                           {C(-1, 0), C(1e-13, 0)}, {C(0, 0.1), C(3, 4)}, &error));
  EXPECT_EQ(error, "untouched");
  EXPECT_EQ(Read(file),
            "# Hz S DB R 50\r\n"
            "1.00000000E+09\t-2.00000000E+02\t0.00000000E+00\t0.00000000E+00\t0.00000000E+00"
            "\t0.00000000E+00\t1.80000000E+02\t-2.00000000E+01\t9.00000000E+01\r\n"
            "2.50000000E+09\t-6.02059991E+00\t0.00000000E+00\t0.00000000E+00\t-9.00000000E+01"
            "\t-2.00000000E+02\t0.00000000E+00\t1.39794001E+01\t5.31301024E+01\r\n");

  // The impedance in its shortest form; no points, header only.
  for (auto [z0, header] : {std::pair{75.5, "# Hz S DB R 75.5\r\n"},
                            std::pair{1234567.0, "# Hz S DB R 1.23457E+06\r\n"}}) {
    ASSERT_TRUE(WriteS2PFile(file, z0, {}, {}, {}, {}, {}));
    EXPECT_EQ(Read(file), header);
  }
  EXPECT_EQ(Entries(), std::vector<std::string>{"adapter.s2p"});
}

// A writer that compares before it replaces a file (the mixer step's save) must see the
// very bytes the file would get: any difference would refuse its own file.
TEST_F(S2PFile, TheTextIsTheBytesTheFileGets) {
  std::mt19937 gen(11);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  // Past one piece of the file writer (2 MiB) too.
  for (const int points : {0, 1, 2, 20000}) {
    TDoubles freq;
    TComplexes s[4];
    for (int i = 0; i < points; ++i) {
      freq.push_back(1e6 + i * 1234.5678e3);
      for (TComplexes& column : s) column.push_back(i == 1 ? C(0, 0) : C(dist(gen), dist(gen)));
    }
    const fs::path file = Dir / "network.s2p";
    ASSERT_TRUE(WriteS2PFile(file, 75.5, freq, s[0], s[1], s[2], s[3]));
    EXPECT_EQ(S2PFileText(75.5, freq, s[0], s[1], s[2], s[3]), Read(file)) << points << " points";
  }
  EXPECT_THROW(S2PFileText(50, {1e9, 2e9}, {C(0, 0)}, {C(0, 0), C(0, 0)}, {C(0, 0), C(0, 0)}, {C(0, 0), C(0, 0)}),
               std::invalid_argument);
}

TEST_F(S2PFile, ReadsBackTheWrittenValues) {
  std::mt19937 gen(5);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  TDoubles freq;
  TComplexes s[4];
  for (int i = 0; i < 50; ++i) {
    freq.push_back(1e6 + i * 12345.678e3);
    for (TComplexes& column : s) column.push_back(C(dist(gen), dist(gen)));
  }
  const fs::path file = Dir / "mixer.s2p";
  ASSERT_TRUE(WriteS2PFile(file, 50, freq, s[0], s[1], s[2], s[3]));

  std::istringstream lines(Read(file));
  std::string line;
  std::getline(lines, line);
  for (std::size_t i = 0; i < freq.size(); ++i) {
    ASSERT_TRUE(std::getline(lines, line)) << "line " << i;
    ASSERT_EQ(line.back(), '\r');
    line.pop_back();
    std::vector<double> numbers;
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, '\t');) {
      double x = 0;
      ASSERT_TRUE(TryParseFloat(field, x)) << field;
      numbers.push_back(x);
    }
    ASSERT_EQ(numbers.size(), 9u);
    EXPECT_NEAR(numbers[0], freq[i], freq[i] * 1e-8);
    for (int k = 0; k < 4; ++k) {
      const TComplex got = TComplex::Polar(std::pow(10.0, numbers[1 + 2 * k] / 20),
                                           numbers[2 + 2 * k] * Deg);
      EXPECT_LT((got - s[k][i]).Abs(), 1e-7) << "line " << i << " column " << k;
    }
  }
  EXPECT_FALSE(std::getline(lines, line));
}

TEST_F(S2PFile, FailsWithoutLeavingAFile) {
  const TComplexes one{C(0.1, 0.2)};
  struct Row {
    const char* what;
    fs::path file;
    TDoubles freq;
    TComplexes s21;
  } rows[] = {
      {"missing folder", Dir / "missing" / "a.s2p", {1e9}, one},
      {"target is a folder", Dir / "folder.s2p", {1e9}, one},
      {"short S21", Dir / "short.s2p", {1e9, 2e9}, one},
      {"long S21", Dir / "long.s2p", {1e9}, {one[0], one[0]}},
  };
  fs::create_directory(Dir / "folder.s2p");
  for (const Row& r : rows) {
    std::string error;
    EXPECT_FALSE(WriteS2PFile(r.file, 50, r.freq, TComplexes(r.freq.size(), one[0]), r.s21,
                              TComplexes(r.freq.size(), one[0]),
                              TComplexes(r.freq.size(), one[0]), &error))
        << r.what;
    EXPECT_FALSE(error.empty()) << r.what;
  }
  EXPECT_TRUE(fs::is_directory(Dir / "folder.s2p"));
  EXPECT_EQ(Entries(), std::vector<std::string>{"folder.s2p"});
}

TEST_F(S2PFile, ReplacesAnExistingFileWhole) {
  const fs::path file = Dir / "a.s2p";
  std::ofstream(file) << std::string(10000, 'x');
  ASSERT_TRUE(WriteS2PFile(file, 50, {}, {}, {}, {}, {}));
  EXPECT_EQ(Read(file), "# Hz S DB R 50\r\n");
  EXPECT_EQ(Entries(), std::vector<std::string>{"a.s2p"});
}

// The two-port network file of the adapter and mixer characterisations, kept in
// tests/engine/ranges/data: dB and angle without header comments or aligning blanks,
// zeros and values that count as zero at the -200 dB floor with their own angle, minus
// zeros, non-finite values. KVEZO_WRITE_GOLDEN=1 writes it anew.
TEST(TwoPortNetworkFile, StaysByteForByteAsWritten) {
  const TDoubles freq = {1e6, 2.5e9, 8.5e9, 12345678.9};
  const TComplexes s11 = {{0.5, -0.25}, {0, 0}, {-0.0, 0.0}, {NaN, 1}};
  const TComplexes s21 = {{0.9, 0.1}, {1e-13, 0}, {-1, -0.0}, {Inf, -Inf}};
  const TComplexes s12 = {{0.1, 0.9}, {-1, 0}, {0, -2}, {1e-150, 1e150}};
  const TComplexes s22 = {{-0.3, 0.4}, {0.707106781186547, 0.707106781186548}, {-0.0, -0.0}, {9.9999999995, 1e-22}};
  TTempDir dir;
  const std::string path = dir.Path("network.s2p");
  std::string error;
  ASSERT_TRUE(WriteS2PFile(path, 50, freq, s11, s21, s12, s22, &error)) << error;
  const std::string golden = std::string(KVEZO_RANGES_TEST_DATA) + "/two-port-network.s2p";
  if (std::getenv("KVEZO_WRITE_GOLDEN")) WriteBytes(golden, ReadBytes(path));
  EXPECT_EQ(ReadBytes(path), ReadBytes(golden));
}

}  // namespace
