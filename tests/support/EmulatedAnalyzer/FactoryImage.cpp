#include "tests/support/EmulatedAnalyzer/FactoryImage.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <mutex>
#include <numbers>
#include <span>
#include <stdexcept>
#include <utility>

#include "core/Crc32.h"

// The expectations use nothing of the engine: the grids come from the segment table below,
// the stored values from the term functions rounded to the 32-bit floats the image holds;
// the segment search, the magnitude-and-phase interpolation, the receiver row decoding and
// the correction formulas are written out afresh. Only the content (term functions,
// receiver codes, grid table) is shared with the image writer, as it must be.

// A named namespace: the files of this library share a translation unit in batched builds.
namespace factory_image {

using C = std::complex<double>;
constexpr double TwoPi = 2 * std::numbers::pi;

// --- Identity.
constexpr std::size_t EepromBytes = 0x28000;
constexpr std::uint32_t BootRecordAddress = 0x27FC0;
constexpr std::uint32_t SerialAddress = 0x27FC8;

// --- The calibration area.
constexpr std::uint32_t PowerAddress = 64;
constexpr std::uint32_t GainStepsAddress = 136;
constexpr std::size_t PowerHeaderBytes = 68;
constexpr std::size_t SystemHeaderBytes = 58;
constexpr std::size_t CrcBytes = 4;
constexpr std::uint16_t DirectoryMarker = 0xAA55;  // ignored by the reading
// What the power module holds before any power header was read.
constexpr double ModuleMaxCalFrequency = 3.2e9;

// The power tables are minimal but usable: two attenuator steps, gain rows measured at both.
constexpr int StepCount = 2;
const std::uint16_t GainSteps[] = {0, 1};
constexpr int GainStepCount = 2;
constexpr std::int16_t LevelCenti[StepCount] = {-200, -2200};  // dBm x 100, flat
constexpr std::int16_t GainACenti = 300, GainBCenti = 600;      // dB x 100 at codes A and B
constexpr std::int16_t ZeroCodeCenti = -3000;
constexpr std::uint16_t CodeA = 300, CodeB = 600;
constexpr std::int32_t MaxCalPowerMilli = 10000;
// Receiver rows: packed between -1 and +1 dB, (2 dB) / 64000 per code.
constexpr std::int16_t ReceiverLoCenti = -100, ReceiverHiCenti = 100;

// --- Frequency grids: segments of `Count` points from `Start` to `Stop` MHz, both ends
// included; a Stop of 0 is the upper calibration frequency.
struct TSegment {
  double Start, Stop;
  int Count;
};
const std::vector<std::vector<TSegment>> GridTable = {
    {},
    {{0.3, 0.9, 7}, {1, 2.8, 7}, {3.1, 9.1, 7}, {10.1, 28.1, 7}, {31.1, 91.1, 7}, {101.1, 0, 165}},
    {{0.3, 0.9, 7}, {1, 2.8, 7}, {3.1, 9.1, 7}, {10.1, 28.1, 7}, {31.1, 122.1, 14}, {129.1, 800, 42},
     {800, 1600, 45}, {1600, 0, 100}},
    {{0.3, 0.95, 14}, {1, 2.95, 14}, {3.1, 9.6, 14}, {10.1, 29.6, 14}, {31.1, 122.1, 27}, {125.6, 800, 83},
     {800, 1600, 89}, {1600, 0, 200}},
    {{0.3, 0.9, 7}, {1, 2.8, 7}, {3.1, 9.1, 7}, {10.1, 28.1, 7}, {31.1, 122.1, 14}, {129.1, 800, 46},
     {800, 1000, 14}, {1000, 1600, 39}, {1600, 2200, 39}, {2200, 0, 64}},
    {{0.3, 0.95, 14}, {1, 2.95, 14}, {3.1, 9.6, 14}, {10.1, 29.6, 14}, {31.1, 122.1, 27}, {125.6, 800, 92},
     {800, 1000, 27}, {1000, 1600, 77}, {1600, 2200, 77}, {2200, 0, 127}},
    {{0.3, 0.9, 7}, {1, 2.8, 7}, {3.1, 9.1, 7}, {10.1, 28.1, 7}, {31.1, 122.1, 14}, {129.1, 400, 20},
     {400, 800, 28}, {800, 1000, 14}, {1000, 1600, 39}, {1600, 2200, 39}, {2200, 0, 64}},
    {{0.3, 0.95, 14}, {1, 2.95, 14}, {3.1, 9.6, 14}, {10.1, 29.6, 14}, {31.1, 122.1, 27}, {125.6, 400, 40},
     {400, 800, 55}, {800, 1000, 27}, {1000, 1600, 77}, {1600, 2200, 77}, {2200, 0, 127}},
    {{0.3, 0.9, 7}, {1, 2.8, 7}, {3.1, 9.1, 7}, {10.1, 28.1, 7}, {31.1, 122.1, 14}, {129.1, 361, 18},
     {361, 800, 31}, {800, 1000, 14}, {1000, 1600, 39}, {1600, 2200, 39}, {2200, 0, 64}},
    {{0.3, 0.95, 14}, {1, 2.95, 14}, {3.1, 9.6, 14}, {10.1, 29.6, 14}, {31.1, 122.1, 27}, {125.6, 361, 35},
     {361, 800, 61}, {800, 1000, 27}, {1000, 1600, 77}, {1600, 2200, 77}, {2200, 0, 127}},
};

// Made once per type and top: the expectations ask for a grid at every point they compute,
// and rebuilding it each time made the factory image suite's sweeps take a minute under
// the sanitizers.
const std::vector<double>& Grid(int type, double maxCalHz) {
  if (type < 1 || type >= static_cast<int>(GridTable.size())) throw std::invalid_argument("grid type 1 to 9");
  static std::mutex mutex;
  static std::map<std::pair<int, double>, std::vector<double>> made;
  const std::lock_guard lock(mutex);
  auto [at, fresh] = made.try_emplace({type, maxCalHz});
  if (fresh) {
    std::vector<double>& grid = at->second;
    for (const TSegment& s : GridTable[static_cast<std::size_t>(type)]) {
      const double a = s.Start * 1e6, b = s.Stop == 0 ? maxCalHz : s.Stop * 1e6;
      for (int i = 0; i < s.Count; ++i) grid.push_back(a + i * (b - a) / (s.Count - 1));
    }
  }
  return at->second;
}

// Magnitude and phase; unlike std::polar a negative magnitude (an extrapolation below
// zero) is allowed.
C Polar(double magnitude, double phase) { return magnitude * C(std::cos(phase), std::sin(phase)); }

void CheckContent(const TAnalyzerEepromContent& c) {
  if (c.PowerType != 3 && c.PowerType != 4) throw std::invalid_argument("power block type 3 or 4");
  if (c.MaxCalFrequencyMHz <= 2200) throw std::invalid_argument("upper calibration frequency above 2200 MHz");
}

// The upper end of the system grid: the power header's, once the program has read one.
double SystemMaxCal(const TAnalyzerEepromContent& c) {
  return c.PowerBlock ? c.MaxCalFrequencyMHz * 1e6 : ModuleMaxCalFrequency;
}

// The value the image stores: each part rounded to a 32-bit float.
C Stored(const C& z) { return {static_cast<float>(z.real()), static_cast<float>(z.imag())}; }

std::array<C, 4> StoredTerms(int port, double hz) {
  const TFactoryTerms t = FactoryTermModel(port, hz);
  return {Stored(t.Tracking), Stored(t.Directivity), Stored(t.SourceMatch), Stored(t.Transmission)};
}

// The receiver row of a port: one code per power-grid point.
std::int16_t ReceiverCode(int port, double hz) {
  return static_cast<std::int16_t>(std::lround(25600 * std::sin(TwoPi * hz / 1.1e9 + 0.9 * port)));
}

// --- Writing.

class TImageWriter {
 public:
  std::vector<std::uint8_t> Bytes = std::vector<std::uint8_t>(EepromBytes, 0xFF);

  void U8(std::uint32_t at, std::uint8_t v) { Bytes.at(at) = v; }
  void U16(std::uint32_t at, std::uint16_t v) {
    U8(at, static_cast<std::uint8_t>(v & 0xFF));
    U8(at + 1, static_cast<std::uint8_t>(v >> 8));
  }
  void U32(std::uint32_t at, std::uint32_t v) {
    U16(at, static_cast<std::uint16_t>(v & 0xFFFF));
    U16(at + 2, static_cast<std::uint16_t>(v >> 16));
  }
  // NUL-terminated within its field, the rest of the field zero.
  void Text(std::uint32_t at, std::size_t field, const std::string& text) {
    for (std::size_t i = 0; i < field; ++i) U8(at + static_cast<std::uint32_t>(i), i < text.size() && i + 1 < field ? static_cast<std::uint8_t>(text[i]) : 0);
  }
  // The CRC-32 of [from, from + size) right after it; returns the address after the CRC.
  std::uint32_t Seal(std::uint32_t from, std::size_t size) {
    const auto at = static_cast<std::uint32_t>(from + size);
    U32(at, Crc32Update(0, &Bytes.at(from), size));
    return at + static_cast<std::uint32_t>(CrcBytes);
  }
  // A packed row: the range words, then the codes; returns the address after its CRC.
  std::uint32_t PackedRow(std::uint32_t at, std::int16_t lo, std::int16_t hi, const std::vector<std::int16_t>& codes) {
    U16(at, static_cast<std::uint16_t>(lo));
    U16(at + 2, static_cast<std::uint16_t>(hi));
    for (std::size_t j = 0; j < codes.size(); ++j) U16(at + 4 + 2 * static_cast<std::uint32_t>(j), static_cast<std::uint16_t>(codes[j]));
    return Seal(at, 4 + 2 * codes.size());
  }
};

// Returns the address after the block.
std::uint32_t WritePowerBlock(TImageWriter& w, const TAnalyzerEepromContent& c) {
  const std::vector<double>& grid = Grid(c.PowerGridType, c.MaxCalFrequencyMHz * 1e6);
  const auto n = grid.size();
  w.U16(PowerAddress + 0, static_cast<std::uint16_t>(c.PowerType));
  w.U16(PowerAddress + 2, static_cast<std::uint16_t>(c.PowerGridType));
  w.U32(PowerAddress + 4, static_cast<std::uint32_t>(c.MaxCalFrequencyMHz));
  w.U32(PowerAddress + 8, static_cast<std::uint32_t>(MaxCalPowerMilli));
  w.U16(PowerAddress + 12, StepCount);
  w.U16(PowerAddress + 14, GainStepCount);
  w.U16(PowerAddress + 16, c.PowerType == 4 ? 2048 : 1024);
  w.U8(PowerAddress + 18, 1);
  w.U8(PowerAddress + 19, 1);
  w.Text(PowerAddress + 20, 12, "2024/03/11");
  w.Text(PowerAddress + 32, 12, "2024/03/12");
  w.Text(PowerAddress + 44, 10, "09:15:00");
  w.Text(PowerAddress + 54, 10, "10:40:30");
  w.U16(PowerAddress + 64, static_cast<std::uint16_t>(std::int16_t{23}));
  w.U16(PowerAddress + 66, static_cast<std::uint16_t>(std::int16_t{24}));
  w.Seal(PowerAddress, PowerHeaderBytes);

  for (int i = 0; i < GainStepCount; ++i) w.U16(GainStepsAddress + 2 * static_cast<std::uint32_t>(i), GainSteps[i]);
  std::uint32_t at = w.Seal(GainStepsAddress, 2 * GainStepCount);

  const std::vector<std::int16_t> flat(n, 0);
  for (int p = 0; p < 2; ++p) {
    w.U16(at, CodeA);
    w.U16(at + 2, CodeB);
    w.U16(at + 4, CodeA);
    w.U16(at + 6, CodeB);
    at = w.Seal(at, 8);
    for (const std::int16_t level : LevelCenti) at = w.PackedRow(at, level, level, flat);
    for (int i = 0; i < GainStepCount; ++i) at = w.PackedRow(at, GainACenti, GainACenti, flat);
    for (int i = 0; i < GainStepCount; ++i) at = w.PackedRow(at, GainBCenti, GainBCenti, flat);
    std::vector<std::int16_t> receiver(n);
    for (std::size_t j = 0; j < n; ++j) receiver[j] = ReceiverCode(p, grid[j]);
    at = w.PackedRow(at, ReceiverLoCenti, ReceiverHiCenti, receiver);
    if (c.PowerType == 4) at = w.PackedRow(at, ZeroCodeCenti, ZeroCodeCenti, flat);
  }
  return at;
}

std::uint32_t WriteSystemBlock(TImageWriter& w, const TAnalyzerEepromContent& c, std::uint32_t address) {
  const std::vector<double>& grid = Grid(c.SystemGridType, SystemMaxCal(c));
  w.U16(address + 0, 1);
  w.U16(address + 2, static_cast<std::uint16_t>(c.SystemGridType));
  w.U32(address + 4, static_cast<std::uint32_t>(c.MaxCalFrequencyMHz));
  w.U8(address + 8, c.SystemPorts[0] ? 1 : 0);
  w.U8(address + 9, c.SystemPorts[1] ? 1 : 0);
  w.Text(address + 10, 12, "2024/03/14");
  w.Text(address + 22, 12, "2024/03/14");
  w.Text(address + 34, 10, "14:02:10");
  w.Text(address + 44, 10, "14:31:55");
  w.U16(address + 54, static_cast<std::uint16_t>(std::int16_t{22}));
  w.U16(address + 56, static_cast<std::uint16_t>(std::int16_t{22}));
  std::uint32_t at = w.Seal(address, SystemHeaderBytes);
  const auto stride = static_cast<std::uint32_t>(32 * grid.size() + CrcBytes);
  for (int p = 0; p < 2; ++p, at += stride) {
    if (!c.SystemPorts[static_cast<std::size_t>(p)]) continue;
    for (std::size_t j = 0; j < grid.size(); ++j) {
      const std::array<C, 4> terms = StoredTerms(p, grid[j]);
      for (std::size_t k = 0; k < 4; ++k) {
        const auto record = static_cast<std::uint32_t>(at + 32 * j + 8 * k);
        w.U32(record, std::bit_cast<std::uint32_t>(static_cast<float>(terms[k].real())));
        w.U32(record + 4, std::bit_cast<std::uint32_t>(static_cast<float>(terms[k].imag())));
      }
    }
    w.Seal(at, 32 * grid.size());
  }
  return at;
}

// --- The oracle's lookup.

struct TSegmentAt {
  std::size_t Lo, Hi;
  double Fraction;
};

// The segment of the grid holding f; beyond either end the end segment with a fraction
// outside 0..1. Two points closer than 2.001 Hz make no span: the nearer one is taken.
TSegmentAt FindSegment(const std::vector<double>& g, double f) {
  std::size_t lo = 0, hi = 1;
  while (hi < g.size() - 1 && f >= g[hi]) {
    ++lo;
    ++hi;
  }
  const double span = g[hi] - g[lo];
  if (span >= 2.001) return {lo, hi, (f - g[lo]) / span};
  return {lo, hi, f - g[lo] < g[hi] - f ? 0.0 : 1.0};
}

bool CountsAsZero(const C& z) { return std::fabs(z.real()) <= 1e-12 && std::fabs(z.imag()) <= 1e-12; }

C Between(const C& a, const C& b, double t) {
  if (CountsAsZero(a) || CountsAsZero(b)) return a + t * (b - a);
  double d = std::arg(b) - std::arg(a);
  while (d > std::numbers::pi) d -= TwoPi;
  while (d < -std::numbers::pi) d += TwoPi;
  return Polar(std::abs(a) + t * (std::abs(b) - std::abs(a)), std::arg(a) + t * d);
}

bool ExactlyZero(const C& z) { return z.real() == 0 && z.imag() == 0; }

C CorrectOnePort(const C& m, const C& tracking, const C& directivity, const C& sourceMatch) {
  const C d = (m - directivity) * sourceMatch + tracking;
  return ExactlyZero(d) ? m : (m - directivity) / d;
}

C CorrectTransmission(const C& m, const C& reflection, const C& tracking, const C& sourceMatch) {
  return ExactlyZero(tracking) ? m : m / tracking * (1.0 - sourceMatch * reflection);
}

bool HasSystemTerms(const TAnalyzerEepromContent& c, int port) {
  return c.FactoryCalibration && c.SystemPorts[static_cast<std::size_t>(port)];
}

bool HasReceiverRow(const TAnalyzerEepromContent& c) { return c.FactoryCalibration && c.PowerBlock; }

double ReceiverFactor(const TAnalyzerEepromContent& c, int port, double hz) {
  if (!HasReceiverRow(c)) return 1.0;
  const std::vector<double>& grid = Grid(c.PowerGridType, c.MaxCalFrequencyMHz * 1e6);
  const TSegmentAt s = FindSegment(grid, hz);
  const double lo = ReceiverLoCenti / 100.0, hi = ReceiverHiCenti / 100.0, mid = (lo + hi) / 2;
  const auto db = [&](std::size_t j) { return mid + ReceiverCode(port, grid[j]) * (hi - lo) * 1.5625e-5; };
  const double value = db(s.Lo) + (db(s.Hi) - db(s.Lo)) * s.Fraction;
  return std::pow(10.0, 0.05 * value);
}

double ReceiverTransmissionFactor(const TAnalyzerEepromContent& c, int port, double hz) {
  if (!HasReceiverRow(c) || !HasSystemTerms(c, port)) return 1.0;
  return ReceiverFactor(c, port, hz) / std::abs(ExpectedSystemTerms(c, port, hz).Transmission);
}

}  // namespace factory_image

TFactoryTerms FactoryTermModel(int port, double hz) {
  using namespace factory_image;
  const double ghz = hz * 1e-9, p = port;
  TFactoryTerms t;
  t.Tracking = Polar(0.92 - 0.05 * ghz - 0.03 * p, 0.2 - TwoPi * hz * (0.9e-9 + 0.15e-9 * p));
  t.Directivity = Polar(0.025 + 0.008 * ghz + 0.005 * p, 1.1 - 0.7 * p + TwoPi * hz * 0.35e-9);
  t.SourceMatch = Polar(0.08 + 0.015 * ghz + 0.01 * std::sin(TwoPi * hz / 0.7e9 + p), -0.6 + 0.4 * p + TwoPi * hz * 0.5e-9);
  t.Transmission = Polar(0.88 - 0.04 * ghz - 0.02 * p, -0.1 - TwoPi * hz * (1.3e-9 + 0.1e-9 * p));
  return t;
}

std::vector<double> FactoryPowerGrid(const TAnalyzerEepromContent& c) {
  using namespace factory_image;
  CheckContent(c);
  if (!c.FactoryCalibration || !c.PowerBlock) return {};
  return Grid(c.PowerGridType, c.MaxCalFrequencyMHz * 1e6);
}

std::vector<double> FactorySystemGrid(const TAnalyzerEepromContent& c) {
  using namespace factory_image;
  CheckContent(c);
  if (!c.FactoryCalibration) return {};
  return Grid(c.SystemGridType, SystemMaxCal(c));
}

std::vector<std::uint8_t> MakeAnalyzerEeprom(const TAnalyzerEepromContent& c) {
  using namespace factory_image;
  CheckContent(c);
  TImageWriter w;
  if (c.BootIds) {
    w.U8(BootRecordAddress, 0xC0);
    w.U16(BootRecordAddress + 1, c.BootIds->VendorId);
    w.U16(BootRecordAddress + 3, c.BootIds->ProductId);
    w.U16(BootRecordAddress + 5, c.BootIds->DeviceRelease);
    w.U8(BootRecordAddress + 7, 0x01);
  }
  for (std::size_t i = 0; i < std::min<std::size_t>(c.SerialNumber.size(), 8); ++i)
    w.U8(SerialAddress + static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(c.SerialNumber[i]));
  if (!c.FactoryCalibration) return w.Bytes;

  // The system block after the power block, on a 256-byte boundary; without a power block
  // not at 64, where its format word would pass for a power block type.
  const std::uint32_t powerEnd = c.PowerBlock ? WritePowerBlock(w, c) : PowerAddress;
  const std::uint32_t systemAddress = (powerEnd + 255) / 256 * 256;
  if (WriteSystemBlock(w, c, systemAddress) > BootRecordAddress) throw std::length_error("calibration area too large");
  w.U32(0, DirectoryMarker);
  w.U32(4, systemAddress);
  w.Seal(0, 8);
  return w.Bytes;
}

TFactoryTerms ExpectedSystemTerms(const TAnalyzerEepromContent& c, int port, double hz) {
  using namespace factory_image;
  CheckContent(c);
  if (port != 0 && port != 1) throw std::invalid_argument("port 0 or 1");
  if (!HasSystemTerms(c, port)) return {1.0, 0.0, 0.0, 1.0};
  const std::vector<double>& grid = Grid(c.SystemGridType, SystemMaxCal(c));
  const TSegmentAt s = FindSegment(grid, hz);
  const std::array<C, 4> lo = StoredTerms(port, grid[s.Lo]), hi = StoredTerms(port, grid[s.Hi]);
  return {Between(lo[0], hi[0], s.Fraction), Between(lo[1], hi[1], s.Fraction), Between(lo[2], hi[2], s.Fraction),
          Between(lo[3], hi[3], s.Fraction)};
}

TReceiverFactors ExpectedReceiverFactors(const TAnalyzerEepromContent& c, double f1, double f2) {
  using namespace factory_image;
  CheckContent(c);
  return {ReceiverFactor(c, 0, f1), ReceiverFactor(c, 1, f2), ReceiverTransmissionFactor(c, 1, f1),
          ReceiverTransmissionFactor(c, 0, f2)};
}

TFourParameters ExpectedFactoryCorrected(const TAnalyzerEepromContent& c, double f1, double f2,
                                         const TFourParameters& measured) {
  using namespace factory_image;
  const TFactoryTerms port1 = ExpectedSystemTerms(c, 0, f1), port2 = ExpectedSystemTerms(c, 1, f2);
  const C transmission1 = ExpectedSystemTerms(c, 0, f2).Transmission;
  const C transmission2 = ExpectedSystemTerms(c, 1, f1).Transmission;
  const C s11 = CorrectOnePort(measured[0], port1.Tracking, port1.Directivity, port1.SourceMatch);
  const C s22 = CorrectOnePort(measured[3], port2.Tracking, port2.Directivity, port2.SourceMatch);
  return {s11, CorrectTransmission(measured[1], s11, transmission1, port1.SourceMatch),
          CorrectTransmission(measured[2], s22, transmission2, port2.SourceMatch), s22};
}
