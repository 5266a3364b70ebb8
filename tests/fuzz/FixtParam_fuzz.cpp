// The fixture network reader on arbitrary file bytes: the lines it takes, the network it
// builds (rising frequencies, finite values), that network written out in full precision
// and read back, and the interpolation at the network's own points.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

#include "core/FloatText.h"
#include "core/NumberText.h"
#include "core/TextCodec.h"
#include "engine/ranges/FixtParam.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

// Every line taken is a whole line of the text: not empty, no comment, no line feed, within
// the length limit, and found where the reading stood.
void CheckLines(std::string_view text) {
  std::string line;
  std::size_t before = text.size();
  while (ReadDataLine(text, line)) {
    FuzzCheck(text.size() < before, "a line was taken without consuming text");
    before = text.size();
    FuzzCheck(!line.empty() && line.front() != '!', "an empty or comment line was taken");
    FuzzCheck(line.find('\n') == std::string::npos, "a line holds a line feed");
    FuzzCheck(Utf8Length(line) <= MaxDataLineLength, "a line is over the length limit");
  }
  FuzzCheck(text.empty(), "the reading ended before the end of the text");
}

bool AllFinite(const TDoubles& values) {
  return std::all_of(values.begin(), values.end(), [](double x) { return std::isfinite(x); });
}

std::string Number(double x) { return FormatShortest(x); }

// The network as a file of real and imaginary parts in Hz, every number in its shortest
// exact text.
std::string ExactText(const TFixtParam& network) {
  std::string text = "# Hz S RI R 50\r\n";
  for (std::size_t i = 0; i < network.Frequencies.size(); ++i) {
    text += Number(network.Frequencies[i]);
    for (const TComplexes* column : {&network.S11, &network.S21, &network.S12, &network.S22}) {
      text += ' ' + Number((*column)[i].Re);
      text += ' ' + Number((*column)[i].Im);
    }
    text += "\r\n";
  }
  return text;
}

bool CloseTo(const TComplex& actual, const TComplex& expected, double scale) {
  return std::hypot(actual.Re - expected.Re, actual.Im - expected.Im) <= 1e-9 * scale;
}

// On a rising frequency list the network's own points come back (up to rounding in the
// magnitude and phase arithmetic, measured against the larger neighbour).
void CheckInterpolationAtPoints(const TFixtParam& network) {
  const TDoubles& f = network.Frequencies;
  const std::size_t n = f.size();
  if (n < 2 || !AllFinite(f)) return;
  for (std::size_t k = 1; k < n; ++k)
    if (!(f[k] > f[k - 1]) || !std::isfinite(f[k] - f[k - 1])) return;
  for (std::size_t k = 0; k < n; ++k) {
    TComplex s[4];
    network.Interpolate(f[k], s[0], s[1], s[2], s[3]);
    const TComplexes* columns[] = {&network.S11, &network.S21, &network.S12, &network.S22};
    const std::size_t other = k + 1 < n ? k + 1 : k - 1;
    for (int p = 0; p < 4; ++p) {
      const TComplex& expected = (*columns[p])[k];
      const double scale = std::max({expected.Abs(), (*columns[p])[other].Abs(), 1e-300});
      FuzzCheck(CloseTo(s[p], expected, scale), "interpolation misses a point of the network");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CheckLines(DecodeFileText(bytes));

  const std::string path = TFuzzFolder::Instance().Path("fixture.s2p");
  WriteFuzzFile(path, bytes);
  TFixtParam network;
  network.LoadFromFile(path);
  const std::size_t n = network.Frequencies.size();
  FuzzCheck(network.S11.size() == n && network.S21.size() == n && network.S12.size() == n &&
                network.S22.size() == n,
            "the five vectors differ in length");
  for (std::size_t i = 1; i < n; ++i) {
    FuzzCheck(!SameValue(network.Frequencies[i], network.Frequencies[i - 1]), "a repeated frequency was kept");
    FuzzCheck(network.Frequencies[i] > network.Frequencies[i - 1], "a loaded network's frequencies do not rise");
  }
  for (const TComplexes* column : {&network.S11, &network.S21, &network.S12, &network.S22})
    for (const TComplex& z : *column)
      FuzzCheck(std::isfinite(z.Re) && std::isfinite(z.Im), "a parameter is not finite");

  CheckInterpolationAtPoints(network);

  // A frequency beyond a double's range after the unit multiplier has no exact text.
  if (!AllFinite(network.Frequencies)) return 0;
  WriteFuzzFile(path, ExactText(network));
  TFixtParam reread;
  reread.LoadFromFile(path);
  FuzzCheck(reread.Frequencies == network.Frequencies, "frequencies changed when written and read again");
  FuzzCheck(reread.S11 == network.S11 && reread.S21 == network.S21 && reread.S12 == network.S12 &&
                reread.S22 == network.S22,
            "parameters changed when written and read again");
  return 0;
}
