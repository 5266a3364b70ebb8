/*
 * Turns a requested port power at a frequency into an attenuator step and a DAC code, and supplies
 * factory correction terms, by interpolating calibration tables. GetPowerCode checks the tables,
 * picks the step, selects gain rows for it, solves for the code at the two neighbouring grid
 * points and interpolates between them. The correction getters share FindGridSegment and At, and
 * fall back to identity values when their tables are absent or of the wrong size. DataModuleCreate
 * hooks the scanner link, so that a connection triggers reading the tables.
 */
#include "engine/power/PowerModule.h"

#include <algorithm>
#include <cmath>

#include "core/ComplexMath.h"
#include "engine/link/Device.h"
#include "engine/link/ScannerLink.h"

namespace {
// 10^e without overflow to infinity or underflow noise at the ends of a double's range.
double Pow10Limited(double e) {
  if (e < -308) return 0.0;
  if (e >= 308) return 1e308;
  return std::pow(10.0, e);
}

// Ports index two-element tables, so this test has to come before such an access.
bool ValidPort(int port) { return port == 0 || port == 1; }

// No bounds are checked here: callers first make sure that the table is as long as the grid the
// segment came from.
double At(const TDoubles& v, const TPowerModule::TGridSegment& s) {
  return v[static_cast<std::size_t>(s.Lo)] + (v[static_cast<std::size_t>(s.Hi)] - v[static_cast<std::size_t>(s.Lo)]) * s.Fraction;
}

TComplex At(const TComplexes& v, const TPowerModule::TGridSegment& s) {
  return InterpolateComplex(v[static_cast<std::size_t>(s.Lo)], v[static_cast<std::size_t>(s.Hi)], s.Fraction);
}
}  // namespace

// Both members call GetHardwareType themselves, so neither depends on the order of initialization.
// Without a device the type is 3 and the offset 1024.
TPowerModule::TPowerModule() : DacOffset(DacOffsetForType(GetHardwareType())), HardwareType(GetHardwareType()) {}

TPowerModule::~TPowerModule() {
  // The handler captures this, so it must not outlive the module. It is cleared only if this
  // module installed it and the link still exists.
  if (HookedScanner && ScannerLink) ScannerLink->OnConnect = nullptr;
}

int TPowerModule::GetHardwareType() {
  return Device && (Device->ModelIndex == 4 || Device->ModelIndex == 5) ? 4 : 3;
}

int TPowerModule::DacOffsetForType(int type) { return type == 4 ? 2048 : 1024; }

int TPowerModule::GetDacOffset() { return DacOffsetForType(GetHardwareType()); }

std::uint16_t TPowerModule::MakeAttenuatorWord(int type, int step) {
  const int dspKind = Device ? Device->DspKind : 0;
  int low = 0, high = 0;
  if (dspKind == 1) {
    switch (type) {
      // Type 1 fills the high part to 31 before the low part starts: step 40 gives low 9 and high
      // 31, and with bit 0x20 the word is 0x3F09.
      case 1:
        low = step > 31 ? step - 31 : 0;
        high = (step - low) | 0x20;
        break;
      case 2:
      case 3:
        // The step is halved, with the odd unit in the high part: step 41 gives low 20 and high
        // 21, so the word is 0x3514.
        low = std::clamp(step / 2, 0, 31);
        high = std::clamp(step - low, 0, 31) | 0x20;
        break;
      case 4:
        low = std::clamp(step / 2, 0, 31);
        high = std::clamp(step - low, 0, 31);
        // Here bit 0x20 is added only at full scale: step 61 gives 0x1F1E, step 62 and above
        // 0x3F1F.
        if (low == 31 && high == 31) high |= 0x20;
        break;
      default:
        return 0;
    }
  } else if (dspKind == 2) {
    // Low takes a third of the step up to 15 and g the rest. Step 10 gives low 3 and g 1, so
    // 0x0203; from step 76 on both are full and the high part is 0x3F.
    low = std::clamp(step / 3, 0, 15);
    const int g = std::clamp(step - 3 * low, 0, 31);
    high = g == 31 && low == 15 ? 0x3F : 2 * g;
  } else {
    return 0;
  }
  return static_cast<std::uint16_t>((low + 256 * high) & 0xFFFF);
}

// Uses the type stored in the module, while GetModelAttenuatorWord asks the current device again.
std::uint16_t TPowerModule::GetAttenuatorWord(int step) const { return MakeAttenuatorWord(HardwareType, step); }

std::uint16_t TPowerModule::GetModelAttenuatorWord(int step) const {
  return MakeAttenuatorWord(GetHardwareType(), step);
}

std::uint16_t TPowerModule::GetDacWord(int code) const {
  // The code is limited to 12 bits and sent inverted: 0 becomes 0xFFFF and 4095 becomes 0xF000.
  return static_cast<std::uint16_t>(~std::clamp(code, 0, 4095) & 0xFFFF);
}

TPowerModule::TGridSegment TPowerModule::FindGridSegment(const TDoubles& grid, double f) {
  const int n = static_cast<int>(grid.size());
  TGridSegment s;
  // Needs a grid of at least two ascending points. Outside the grid the end segment is kept and
  // Fraction falls below 0 or exceeds 1, so values are extrapolated.
  while (s.Hi < n - 1 && f >= grid[static_cast<std::size_t>(s.Hi)]) {
    ++s.Lo;
    ++s.Hi;
  }
  const double lo = grid[static_cast<std::size_t>(s.Lo)], hi = grid[static_cast<std::size_t>(s.Hi)];
  // Points closer than 2 Hz are one frequency held twice: take the nearer one.
  if (hi - lo >= 2.001) {
    s.Fraction = (f - lo) / (hi - lo);
  } else {
    s.Fraction = f - lo < hi - f ? 0.0 : 1.0;
  }
  return s;
}

double TPowerModule::SolveDacCode(double a, double b, double gainA, double gainB, double rise) {
  // Gains in dB become relative amplitude changes, and y = r*x + q*x*x is fitted through the
  // origin and both calibration points. With 0.2 at code 100 and 0.6 at code 200, q is 1e-5 and r
  // is 0.001; a wanted y of 0.375 then gives code 150.
  const double yA = Pow10Limited(0.05 * gainA) - 1;
  const double yB = Pow10Limited(0.05 * gainB) - 1;
  const double y = Pow10Limited(0.05 * rise) - 1;
  // The straight line through the origin and a calibration point with a non-zero code.
  auto linear = [&] {
    double x = NAN;
    if (b != 0) x = y / (yB / b);
    if (!std::isfinite(x) && a != 0) x = y / (yA / a);
    return std::isfinite(x) ? x : NAN;
  };
  if (a == 0 || b == 0 || a == b) return linear();
  const double q = (yA / a - yB / b) / (a - b);
  const double r = yB / b - b * q;
  const double discriminant = r * r + 4 * q * y;
  // The negated comparison also catches a NaN discriminant. The straight line may itself return
  // NaN, which GetPowerCode turns into NoTablePowerCode.
  if (q == 0 || !(discriminant >= 0)) return linear();
  const double x = (std::sqrt(discriminant) - r) / (2 * q);
  return std::isfinite(x) ? x : linear();
}

bool TPowerModule::PowerTablesUsable(int port) const {
  const std::size_t n = PowerGrid.size();
  // These checks let GetPowerCode index the tables without further tests. The outer sizes come
  // first, because the row check below steps an iterator by the count.
  if (n < 2 || !PowerCalPresent[port] || StepCount <= 0 || GainStepCount <= 0) return false;
  const auto steps = static_cast<std::size_t>(StepCount), gains = static_cast<std::size_t>(GainStepCount);
  if (GainSteps.size() < gains || LevelTable[port].size() < steps || GainTableA[port].size() < gains ||
      GainTableB[port].size() < gains)
    return false;
  auto sized = [n](const std::vector<TDoubles>& rows, std::size_t count) {
    return std::all_of(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(count),
                       [n](const TDoubles& row) { return row.size() == n; });
  };
  return sized(LevelTable[port], steps) && sized(GainTableA[port], gains) && sized(GainTableB[port], gains);
}

TPowerCode TPowerModule::GetPowerCode(int port, double frequency, double power) const {
  if (!ValidPort(port) || !PowerTablesUsable(port)) return NoTablePowerCode;
  const auto p = static_cast<std::size_t>(port);
  const TGridSegment seg = FindGridSegment(PowerGrid, frequency);

  // The first step whose level lies below the requested power; step 0 is the highest.
  int step = StepCount - 1;
  double level = At(LevelTable[p][static_cast<std::size_t>(step)], seg);
  for (int i = 0; i < StepCount; ++i) {
    const double l = At(LevelTable[p][static_cast<std::size_t>(i)], seg);
    if (power > l && (l < MaxCalPower || HardwareType >= 3)) {
      step = i;
      level = l;
      break;
    }
  }

  // The gain rows of the step: one row, or two weighted by step number.
  const int m = GainStepCount;
  // A row1 of -1 means that row0 is used alone.
  int row0 = 0, row1 = -1;
  double weight = 0;
  if (step < GainSteps[0]) {
    if (m < 2 || GainSteps[1] == GainSteps[0]) return NoTablePowerCode;
    row1 = 1;
    // The weight is negative here, which extends the first two rows downwards: with gain steps 2
    // and 4, step 1 gets -0.5. Above the last gain step the last row is held instead.
    weight = static_cast<double>(step - GainSteps[0]) / (GainSteps[1] - GainSteps[0]);
  } else if (step >= GainSteps[static_cast<std::size_t>(m - 1)]) {
    row0 = m - 1;
  } else {
    int j = 0;
    while (GainSteps[static_cast<std::size_t>(j)] < step) ++j;
    if (GainSteps[static_cast<std::size_t>(j)] == step) {
      row0 = j;
    } else {
      row0 = j - 1;
      row1 = j;
      weight = static_cast<double>(step - GainSteps[static_cast<std::size_t>(j - 1)]) /
               (GainSteps[static_cast<std::size_t>(j)] - GainSteps[static_cast<std::size_t>(j - 1)]);
    }
  }

  const double rise = power - level;
  const bool belowLevel = rise < 0 && HardwareType >= 4;
  if (belowLevel && ZeroCodeTable[p].size() != PowerGrid.size()) return NoTablePowerCode;
  const TDoubles& gainA0 = GainTableA[p][static_cast<std::size_t>(row0)];
  const TDoubles& gainB0 = GainTableB[p][static_cast<std::size_t>(row0)];
  const double a = step == 0 ? CodeA0[p] : CodeA[p];
  const double b = step == 0 ? CodeB0[p] : CodeB[p];
  auto solveAt = [&](int k) {
    const auto i = static_cast<std::size_t>(k);
    if (belowLevel) {
      const double z = ZeroCodeTable[p][i];
      // The origin moves to DAC value 0, where the gain is z. Code 0 then lies at DacOffset with
      // gain -z, and CodeA at CodeA + DacOffset; the offset is taken off again afterwards.
      return SolveDacCode(DacOffset, CodeA[p] + DacOffset, -z, gainA0[i] - z, rise - z) - DacOffset;
    }
    double x = SolveDacCode(a, b, gainA0[i], gainB0[i], rise);
    if (row1 >= 0) {
      const double x1 = SolveDacCode(a, b, GainTableA[p][static_cast<std::size_t>(row1)][i],
                                     GainTableB[p][static_cast<std::size_t>(row1)][i], rise);
      x += (x1 - x) * weight;
    }
    return x;
  };
  const double xLo = solveAt(seg.Lo);
  const double x = xLo + (solveAt(seg.Hi) - xLo) * seg.Fraction;
  // Tested before the cast below, since NaN has no integer value.
  if (std::isnan(x)) return NoTablePowerCode;

  // Rounds halves away from zero. The 64-bit type keeps the added offset from overflowing: with
  // offset 2048, x = 200.6 gives 2249, and results outside 0..4095 are clamped.
  const std::int64_t rounded = SaturatingCast<std::int32_t>(x >= 0 ? x + 0.5 : x - 0.5);
  const std::int64_t dac = std::clamp<std::int64_t>(rounded + DacOffset, 0, 4095);
  return {static_cast<std::uint16_t>(step), static_cast<std::uint16_t>(dac)};
}

void TPowerModule::GetSystemTerms(int port, double frequency, TComplex& tracking, TComplex& directivity,
                                  TComplex& sourceMatch) const {
  // Identity values are set first, so an early return leaves a usable correction. The three tables
  // are taken together or not at all.
  tracking = 1.0;
  directivity = 0.0;
  sourceMatch = 0.0;
  if (!HasSystemCalibration(port) || SystemGrid.size() < 2) return;
  const auto p = static_cast<std::size_t>(port);
  const std::size_t m = SystemGrid.size();
  if (SysTracking[p].size() != m || SysDirectivity[p].size() != m || SysSourceMatch[p].size() != m) return;
  const TGridSegment seg = FindGridSegment(SystemGrid, frequency);
  tracking = At(SysTracking[p], seg);
  directivity = At(SysDirectivity[p], seg);
  sourceMatch = At(SysSourceMatch[p], seg);
}

void TPowerModule::GetSystemTransmission(int port, double frequency, TComplex& transmission) const {
  transmission = 1.0;
  if (!HasSystemCalibration(port) || SystemGrid.size() < 2) return;
  const auto p = static_cast<std::size_t>(port);
  if (SysTransmission[p].size() != SystemGrid.size()) return;
  transmission = At(SysTransmission[p], FindGridSegment(SystemGrid, frequency));
}

double TPowerModule::GetReceiverFactor(int port, double frequency) const {
  if (!ValidPort(port) || !ReceiverCalPresent[port] || PowerGrid.size() < 2) return 1.0;
  const TDoubles& table = ReceiverTable[static_cast<std::size_t>(port)];
  if (table.size() != PowerGrid.size()) return 1.0;
  // The table holds dB, turned into an amplitude factor: 20 dB gives 10.
  return Pow10Limited(0.05 * At(table, FindGridSegment(PowerGrid, frequency)));
}

double TPowerModule::GetReceiverTransmissionFactor(int port, double frequency) const {
  if (!ValidPort(port) || !ReceiverCalPresent[port] || PowerGrid.size() < 2 || !SystemCalPresent[port] ||
      SystemGrid.size() < 2)
    return 1.0;
  TComplex transmission;
  GetSystemTransmission(port, frequency, transmission);
  // The receiver factor is divided by the magnitude of the port's transmission tracking: 2 with a
  // tracking of 0.5 gives 4. Both calibrations are needed, otherwise the factor is 1.
  return GetReceiverFactor(port, frequency) / transmission.Abs();
}

bool TPowerModule::HasPowerCalibration(int port) const { return ValidPort(port) && PowerCalPresent[port]; }

bool TPowerModule::HasSystemCalibration(int port) const { return ValidPort(port) && SystemCalPresent[port]; }

bool TPowerModule::BuildFrequencyGrid(int gridType, TDoubles& grid) const {
  // The leading :: selects the free function; without it the lookup would stop at this member.
  return ::BuildFrequencyGrid(gridType, grid, MaxCalFrequency);
}

void TPowerModule::DataModuleCreate() {
  if (!ScannerLink) return;
  ScannerLink->OnConnect = [this](TObject*) { ScannerConnected(); };
  // Tells the destructor that the handler is this module's to remove.
  HookedScanner = true;
}

void TPowerModule::ScannerConnected() {
  // The read comes first in the condition, so the tables are loaded even without a listener, and
  // the event fires only after a successful read.
  if (ReadCalibrationTables() && OnCalibrationRead) OnCalibrationRead(this);
}
