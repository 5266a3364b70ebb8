#pragma once
// The EEPROM of an emulated analyzer as the factory leaves it: the serial number, the
// controller's boot record if asked, and the factory calibration area (directory, power
// block, system block) whose system terms and receiver factors vary smoothly over
// frequency. Beside the image, what the program must show for it: the raw S-parameters and
// receiver factors after the factory correction, computed here from the same term
// functions and layout rules, without the program's table reader, grid lookup or
// correction code, so that a fault in any of them shows as a disagreement.
//
// The bytes of the area are laid out here field by field too (only the CRC-32 is the
// core's): an image written with the engine's encoders would agree with its decoders even
// where both put a field in the wrong place.

#include <array>
#include <complex>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/UsbTransport.h"

struct TAnalyzerEepromContent {
  // Up to 8 bytes at the serial number's address, as given: the program takes them only
  // when they are 8 letters or digits, so a shorter or odd text tests the refusal.
  std::string SerialNumber = "KVZ16001";
  // The controller's 16-byte boot record (0xC0, these ids, the configuration byte) in front
  // of the serial number; none when empty.
  std::optional<TUsbDeviceIds> BootIds;

  // The directory, power block and system block; without them the image holds only the
  // identity above.
  bool FactoryCalibration = true;
  // The power block: hardware type 3 or 4 (4 is what model rows 4 and 5 carry), with one
  // receiver row per port. Without it the system grid ends where the program's module
  // starts (3200 MHz) instead of at MaxCalFrequencyMHz.
  bool PowerBlock = true;
  int PowerType = 3;
  // Different grids for the two blocks by default, so a program that looked up system terms
  // on the power grid (or the other way round) misreads every point.
  int PowerGridType = 1;
  int SystemGridType = 2;
  int MaxCalFrequencyMHz = 3200;
  // Ports whose system terms are written (the other port's record area stays blank).
  std::array<bool, 2> SystemPorts{true, true};
};

// The whole EEPROM, 0x28000 bytes, unwritten bytes 0xFF.
std::vector<std::uint8_t> MakeAnalyzerEeprom(const TAnalyzerEepromContent& content);

using TFourParameters = std::array<std::complex<double>, 4>;  // S11, S21, S12, S22

// The factory terms of a port as smooth functions of frequency (Hz): what the tables are
// sampled from. Magnitudes and phases change slowly against the grid spacing, and the
// source match carries a ripple, so interpolation between grid points differs from the
// function itself.
struct TFactoryTerms {
  std::complex<double> Tracking, Directivity, SourceMatch, Transmission;
};
TFactoryTerms FactoryTermModel(int port, double hz);

// The grids (Hz) of the image's blocks; empty where the block is not written.
std::vector<double> FactoryPowerGrid(const TAnalyzerEepromContent& content);
std::vector<double> FactorySystemGrid(const TAnalyzerEepromContent& content);

// --- What the program must show for the image.

// The terms of a port at a frequency, interpolated over the system grid from the values the
// image holds; tracking 1 and the rest 0 (transmission 1) where the port has none.
TFactoryTerms ExpectedSystemTerms(const TAnalyzerEepromContent& content, int port, double hz);

// The receiver factors of a point whose port 1 works at f1 and port 2 at f2 (both its
// frequency unless in frequency-offset mode): what R1, R2, A and B are multiplied by.
struct TReceiverFactors {
  double R1 = 1, R2 = 1, A = 1, B = 1;
};
TReceiverFactors ExpectedReceiverFactors(const TAnalyzerEepromContent& content, double f1, double f2);

// The raw S-parameters of an ordinary point after the factory correction: `measured` holds
// the ratios the box's readings give (S11 = A/R and S21 = B/R with port 1 as source, S12 =
// A/R and S22 = B/R with port 2 as source), f1 and f2 the frequencies of the two ports, at
// which the point's terms are taken (a port's transmission term at the other port's).
TFourParameters ExpectedFactoryCorrected(const TAnalyzerEepromContent& content, double f1, double f2,
                                         const TFourParameters& measured);
