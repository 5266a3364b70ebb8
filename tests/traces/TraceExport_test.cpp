/*
 * Tests saving a trace's data to a text file. Each test measures a sweep through the fixture's
 * channel, or leaves the trace unmeasured where only the failure matters, then calls
 * SaveDataToFile on a path in a temporary directory and compares the bytes read back. A sweep has
 * to be measured before the save, because the expected numbers come from it.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/AppContext.h"
#include "core/FileIO.h"
#include "tests/support/TempDir.h"
#include "tests/traces/TraceFixture.h"

namespace {

class TraceExportTest : public TraceTest {
 protected:
  // The lines of the file, each with its CR LF.
  static std::vector<std::string> Lines(const std::string& path) {
    // A file that can't be read gives an empty list, so the caller's size check or at(0) fails.
    const std::string text = ReadFileBytes(path).value_or("");
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = text.find('\n', at);
      lines.push_back(text.substr(at, end - at + 1));
      at = end + 1;
    }
    return lines;
  }

  // googletest builds a new fixture for each test, so files from one test don't show up in
  // another's Entries().
  TTempDir Dir;
};

TEST_F(TraceExportTest, OnePaddedLinePerPointWhateverTheLocale) {
  TTrace* trace = NewTrace();
  // Log Mag shows 20 log10 of the magnitude, so 10^(12.25/20) reads back as 12.25. Point 150 lies
  // at 1 GHz + 150 * 10 MHz = 2.5 GHz.
  MeasureSweep(MeasParam::S11, 0, [](int i) { return TComplex(std::pow(10.0, (i == 150 ? 12.25 : -3.5) / 20)); });
  const std::string path = Dir.Path("trace.txt");

  // Copied into a string because a later setlocale call may overwrite the buffer it returned.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, "ru_RU.UTF-8"), nullptr);
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  trace->SaveDataToFile(path);
  // Restored before the checks below, so a failing ASSERT can't leave the comma locale to later
  // tests.
  std::setlocale(LC_ALL, saved.c_str());

  const std::vector<std::string> lines = Lines(path);
  ASSERT_EQ(lines.size(), 201u);
  EXPECT_EQ(lines[0], "1.00000000E+09, -3.50000000E+00,  0.00000000E+00\r\n");
  EXPECT_EQ(lines[150], "2.50000000E+09,  1.22500000E+01,  0.00000000E+00\r\n");
  EXPECT_EQ(lines[200], "3.00000000E+09, -3.50000000E+00,  0.00000000E+00\r\n");
}

TEST_F(TraceExportTest, ComplexFormatsWriteBothReadoutValues) {
  TTrace* trace = NewTrace();
  MeasureSweep(MeasParam::S11, 0, [](int) { return TComplex(0.5, -0.25); });
  trace->SetFormatType(TFormatType::SmithReIm);
  const std::string path = Dir.Path("smith.txt");
  trace->SaveDataToFile(path);
  EXPECT_EQ(Lines(path).at(0), "1.00000000E+09,  5.00000000E-01, -2.50000000E-01\r\n");
  trace->SetFormatType(TFormatType::PolarLin);
  trace->SaveDataToFile(path);
  const TComplex readout = trace->GetPointReadout(0);
  ASSERT_GT(readout.Re, 0);
  ASSERT_LT(readout.Im, 0);
  EXPECT_EQ(Lines(path).at(0).substr(0, 17), "1.00000000E+09,  ");
  // The phase in degrees: atan2(-0.25, 0.5) = -26.565.
  EXPECT_NE(Lines(path).at(0).find(", -2.65650512E+01\r\n"), std::string::npos);
}

TEST_F(TraceExportTest, AMinusZeroKeepsTheBlankOfItsColumn) {
  TTrace* trace = NewTrace();
  MeasureSweep(MeasParam::S11, 0, [](int i) { return i == 0 ? TComplex(-0.0, -0.0) : TComplex(-0.5, 0.25); });
  trace->SetFormatType(TFormatType::SmithReIm);
  // Without a real minus zero in the readout, the check of the line would prove nothing.
  ASSERT_TRUE(std::signbit(trace->GetPointReadout(0).Re));
  ASSERT_TRUE(std::signbit(trace->GetPointReadout(0).Im));
  const std::string path = Dir.Path("zero.txt");
  trace->SaveDataToFile(path);
  const std::vector<std::string> lines = Lines(path);
  EXPECT_EQ(lines.at(0), "1.00000000E+09,  0.00000000E+00,  0.00000000E+00\r\n");
  // Skips the 14 characters of the frequency.
  EXPECT_EQ(lines.at(1).substr(14), ", -5.00000000E-01,  2.50000000E-01\r\n");
}

TEST_F(TraceExportTest, AFileThatCannotBeWrittenIsReportedAndTheOldOneStays) {
  TTrace* trace = NewTrace();
  EXPECT_THROW(trace->SaveDataToFile(Dir.Path("missing/trace.txt")), EFileError);

  const std::string path = Dir.Path("trace.txt");
  WriteBytes(path, "old");
  auto faults = std::make_unique<TFileFaults>();
  // Only the write step fails; 0 lets the others proceed.
  faults->Inject = [](TFileStep step, const std::string&) { return step == TFileStep::Write ? ENOSPC : 0; };
  TAppContext::Instance().Install(std::move(faults));
  try {
    trace->SaveDataToFile(path);
    ADD_FAILURE() << "no error";
  } catch (const EFileError& e) {
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos);
  }
  EXPECT_EQ(ReadFileBytes(path), "old");
  // Neither failed save may leave a partial or temporary file behind.
  EXPECT_EQ(Dir.Entries(), std::vector<std::string>{"trace.txt"});
}

}  // namespace
