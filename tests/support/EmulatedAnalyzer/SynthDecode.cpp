#include "tests/support/EmulatedAnalyzer/SynthDecode.h"

#include <cmath>
#include <limits>

// Named apart: the folder is built as one unit, where every file's unnamed namespace is one.
namespace SynthDecodeLines {
namespace {

// The switch lines of a chain, as the box's boards wire them. Kept here rather than taken
// from the program's constants: a wrong bit on the program's side must show as a wrong
// frequency, not be shared.
constexpr std::uint8_t LineUndivided = 0x01;   // the PLL output bypasses the divider by two
constexpr std::uint8_t LineDirect = 0x04;      // first model: no down-mixing; second: multiplier in
constexpr std::uint8_t LineAux = 0x10;         // the auxiliary down-mixer oscillator
constexpr std::uint8_t LineX3OrDirect = 0x20;  // second model: x3, or x1 without mixing

constexpr int SecondModelRow = 6;
constexpr long double TwoTo48 = 281474976710656.0L;

}  // namespace
}  // namespace SynthDecodeLines

TSynthHardware SynthHardwareOfRow(int row) {
  TSynthHardware hardware;
  if (row == SynthDecodeLines::SecondModelRow) {
    hardware.MainMixer = 1800e6L;
    hardware.AuxMixer = 1805e6L;
    hardware.SecondModel = true;
  }
  return hardware;
}

TChainPath DecodeChainPath(const TSynthHardware& hardware, const TChainWords& words) {
  TChainPath path;
  path.N = words.PllWord & 0x3FFF;
  path.M = ((words.PllWord >> 14) & 0xF) | ((words.PllWord >> 16) & 0xFFF0);
  path.Undivided = (words.Flags & SynthDecodeLines::LineUndivided) != 0;
  path.Aux = (words.Flags & SynthDecodeLines::LineAux) != 0;
  if (hardware.SecondModel) {
    const bool multiplied = (words.Flags & SynthDecodeLines::LineDirect) != 0;
    const bool x3OrDirect = (words.Flags & SynthDecodeLines::LineX3OrDirect) != 0;
    path.Mixed = !multiplied && !x3OrDirect;
    path.Multiplier = multiplied ? (x3OrDirect ? 3 : 2) : 1;
  } else {
    path.Mixed = (words.Flags & SynthDecodeLines::LineDirect) == 0;
  }
  return path;
}

double ChainFrequency(const TSynthHardware& hardware, const TChainWords& words) {
  const TChainPath path = DecodeChainPath(hardware, words);
  if (path.N == 0 || path.M == 0) return std::numeric_limits<double>::quiet_NaN();
  const long double dds =
      static_cast<long double>(words.DdsWord & 0xFFFFFFFFFFFFull) * hardware.DdsReference / SynthDecodeLines::TwoTo48;
  long double f = dds * path.M / path.N;
  if (!path.Undivided) f /= 2;
  if (path.Mixed) f = std::fabs(f - (path.Aux ? hardware.AuxMixer : hardware.MainMixer));
  return static_cast<double>(f * path.Multiplier);
}
