// The Touchstone export fed with what the fixture network reader made of arbitrary bytes:
// the network's values at the points of a sweep over its frequencies, written as two-port
// and one-port files in every number format and read back. Frequencies and values must
// come back to the nine significant digits the files carry.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <string>
#include <string_view>

#include "core/AppContext.h"
#include "core/FloatText.h"
#include "core/NumberText.h"
#include "core/TextCodec.h"
#include "engine/ranges/FixtParam.h"
#include "engine/ranges/ScanRange.h"
#include "engine/ranges/Touchstone.h"
#include "tests/fuzz/RangeFuzz.h"

namespace {

// Half a unit in the ninth significant digit.
constexpr double Digits = 5e-9;
// Below the reader's dB floor (and in the subnormals) only an absolute bound makes sense.
constexpr double Floor = 1e-300;

std::string Nine(double x) { return FormatExponent(x, 8); }

bool SameFrequency(double read, double written) {
  return std::fabs(read - written) <= Digits * std::fabs(written) + Floor;
}

// How far a value may move when written in `format` and read back: the rounding of each
// of its two numbers, carried through the conversions.
bool SameValueIn(std::uint8_t format, const TComplex& read, const TComplex& written) {
  if (format == TouchstoneFormat::RI)
    return std::fabs(read.Re - written.Re) <= Digits * std::fabs(written.Re) + Floor &&
           std::fabs(read.Im - written.Im) <= Digits * std::fabs(written.Im) + Floor;
  // A zero is written as a zero angle, in dB as -200 dB.
  TComplex expected = written;
  if (written.IsZero()) expected = format == TouchstoneFormat::DB ? TComplex(1e-10) : TComplex(written.Abs());
  // The reader keeps a dB magnitude within a double's range: 1e308 from 6160 dB up.
  if (format == TouchstoneFormat::DB && expected.Abs() > 1e308) expected = TComplex::Polar(1e308, expected.Arg());
  const double magnitude = expected.Abs();
  const double angle = std::fabs(expected.Arg()) * 180 / std::numbers::pi;
  double relative = Digits * angle * std::numbers::pi / 180 + 1e-14;
  if (format == TouchstoneFormat::MA)
    relative += Digits;
  else
    relative += std::log(10.0) / 20 * Digits * std::fabs(20 * std::log10(magnitude));
  const TComplex difference = read - expected;
  return difference.Abs() <= 1.01 * relative * magnitude + Floor;
}

TComplex FromPair(std::uint8_t format, double first, double second) {
  const double radians = second * std::numbers::pi / 180;
  if (format == TouchstoneFormat::RI) return {first, second};
  if (format == TouchstoneFormat::MA) return TComplex::Polar(first, radians);
  // As the fixture reader does: within a double's range.
  const double decades = 0.05 * first;
  return TComplex::Polar(decades < -308.0 ? 0.0 : decades >= 308.0 ? 1e308 : std::pow(10.0, decades), radians);
}

// A linear sweep of `points` over the network's frequencies, or over the instrument's
// whole range when nine digits cannot tell its frequencies apart.
void PlanSweep(TScanRange& range, const TDoubles& frequencies, int points) {
  const auto [low, high] = std::minmax_element(frequencies.begin(), frequencies.end());
  for (const bool whole : {false, true}) {
    range.BeginUpdate();
    range.SetSweepType(TSweepType::Linear);
    range.SetPoints(points);
    range.SetStartFrequency(whole ? Device->MinFrequency : *low);
    range.SetStopFrequency(whole ? range.GetMaxFrequency() : *high);
    range.EndUpdate();
    bool apart = true;
    for (int j = 1; j < range.Count() && apart; ++j)
      apart = Nine(range.GetPointFrequency(j)) != Nine(range.GetPointFrequency(j - 1));
    if (apart) return;
  }
  FuzzCheck(false, "the instrument's range does not hold the points apart");
}

void CheckTwoPort(const TScanRange& range, const std::string& path, std::uint8_t format) {
  TFixtParam read;
  read.LoadFromFile(path);
  FuzzCheck(static_cast<int>(read.Frequencies.size()) == range.Count(), "a two-port file lost points");
  for (int j = 0; j < range.Count(); ++j) {
    const auto at = static_cast<std::size_t>(j);
    FuzzCheck(SameFrequency(read.Frequencies[at], range.GetPointFrequency(j)), "a frequency changed");
    const TComplex* values[] = {&read.S11[at], &read.S21[at], &read.S12[at], &read.S22[at]};
    for (int k = 0; k < 4; ++k)
      FuzzCheck(SameValueIn(format, *values[k], *range.GetSParameter(k, j)), "a two-port value changed");
  }
}

// One-port files are read here: the fixture reader takes two-port files only.
void CheckOnePort(const TScanRange& range, const std::string& path, std::uint8_t format, TMeasParam param) {
  const std::string content = DecodeFileText(ReadFuzzFile(path));
  std::string_view text = content;
  std::string line;
  FuzzCheck(ReadDataLine(text, line) && line == "# Hz S " + TouchstoneFormatKeyword(format) + " R 50",
            "a one-port file without its option line");
  TDoubles numbers;
  int j = 0;
  for (; ReadDataLine(text, line); ++j) {
    ParseNumberList(line, numbers);
    FuzzCheck(j < range.Count() && numbers.size() == 3, "a one-port line is not a point");
    FuzzCheck(SameFrequency(numbers[0], range.GetPointFrequency(j)), "a one-port frequency changed");
    FuzzCheck(SameValueIn(format, FromPair(format, numbers[1], numbers[2]), *range.GetSParameter(param, j)),
              "a one-port value changed");
  }
  FuzzCheck(j == range.Count(), "a one-port file lost points");
}

bool FiniteMagnitudes(const TScanRange& range) {
  for (int j = 0; j < range.Count(); ++j)
    for (int k = 0; k < 4; ++k)
      if (!std::isfinite(range.GetSParameter(k, j)->Abs())) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  InstallFuzzInstrument();
  const std::string input = TFuzzFolder::Instance().Path("fixture.s2p");
  const std::string output = TFuzzFolder::Instance().Path("export.s2p");
  WriteFuzzFile(input, std::string_view(reinterpret_cast<const char*>(data), size));
  TFixtParam network;
  network.LoadFromFile(input);
  const std::size_t n = network.Frequencies.size();
  if (n > 0 && std::all_of(network.Frequencies.begin(), network.Frequencies.end(),
                           [](double f) { return std::isfinite(f); })) {
    TOwned<TScanRange> range(CreateFObject<TScanRange>(nullptr));
    range->SetSystemCorrection(false);
    PlanSweep(*range, network.Frequencies, static_cast<int>(std::min<std::size_t>(n, Device->MaxPoints)));
    for (int j = 0; j < range->Count(); ++j) {
      const std::size_t i = static_cast<std::size_t>(j) % n;
      TScanPoint& point = *range->ScanPoint(j);
      point.S11 = network.S11[i];
      point.S21 = network.S21[i];
      point.S12 = network.S12[i];
      point.S22 = network.S22[i];
    }
    range->CurrentData = {1, 1, 1, 1};  // the points stand for a sweep of both ports
    // A magnitude beyond a double's range has a real and imaginary part but no magnitude
    // or dB text.
    const bool polar = FiniteMagnitudes(*range);
    for (std::uint8_t format : {TouchstoneFormat::RI, TouchstoneFormat::MA, TouchstoneFormat::DB}) {
      if (format != TouchstoneFormat::RI && !polar) continue;
      std::string error;
      FuzzCheck(range->SaveTouchstone(output, 1, format, 0, &error), "a two-port export failed");
      CheckTwoPort(*range, output, format);
      const int port2 = format == TouchstoneFormat::MA ? 1 : 0;
      FuzzCheck(range->SaveTouchstone(output, 0, format, port2, &error), "a one-port export failed");
      CheckOnePort(*range, output, format, port2 == 0 ? MeasParam::S11 : MeasParam::S22);
    }
  }
  TAppContext::Instance().Reset();
  return 0;
}
