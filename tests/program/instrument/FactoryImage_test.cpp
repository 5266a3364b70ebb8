// The emulated analyzer's factory EEPROM read by the program's own code as at a connection
// (EEPROM access, power module, a channel's scan range storing replies as the scheduler
// hands them over), checked against the image's independent expectations.

#include "tests/support/EmulatedAnalyzer/FactoryImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "core/AppContext.h"
#include "engine/link/Device.h"
#include "engine/power/PowerModule.h"
#include "engine/ranges/ScanRange.h"
#include "tests/support/EepromImage.h"
#include "tests/support/LinearSweep.h"
#include "tests/support/RawRangeFixture.h"

// Named: the suite's files share a translation unit in batched builds.
namespace factory_image_test {

using C = std::complex<double>;
C Std(const TComplex& z) { return {z.Re, z.Im}; }
TComplex Ours(const C& z) { return {z.real(), z.imag()}; }

constexpr double Tolerance = 1e-9;  // relative

// What the box measures at a frequency: the device's ratios and the reference wave of each
// source port (not 1, so a missing division by it shows).
TFourParameters DeviceRatios(double hz) {
  const double w = 2 * std::numbers::pi * hz;
  return {std::polar(0.45 - 0.05 * hz * 1e-9, -w * 0.4e-9 + 0.3), std::polar(0.7, -w * 2.1e-9),
          std::polar(0.69, -w * 2.1e-9 + 0.01), std::polar(0.3 + 0.04 * hz * 1e-9, w * 0.2e-9 - 1.0)};
}
C ReferenceWave(int port, double hz) { return std::polar(0.8 + 0.1 * port, 0.4 - 2 * std::numbers::pi * hz * 0.7e-9); }

// The largest relative error of a set of comparisons, and where it was.
class TWorst {
 public:
  void Note(double actual, double expected, const std::string& where) { Add(std::abs(actual - expected), std::abs(expected), where); }
  void Note(const TComplex& actual, const C& expected, const std::string& where) {
    Add(std::abs(Std(actual) - expected), std::abs(expected), where);
  }
  double Error = 0;
  std::string Where = "nothing compared";

 private:
  void Add(double difference, double size, const std::string& where) {
    const double e = difference / std::max(size, 1e-300);
    if (!(e <= Error)) {  // NaN counts as worst
      Error = std::isnan(e) ? INFINITY : e;
      Where = where;
    }
  }
};

std::string At(const char* what, int point, const TRawScanPoint& p) {
  std::ostringstream s;
  s.precision(17);
  s << what << " at point " << point << " (" << p.PortFrequency[0] << " Hz, " << p.PortFrequency[1] << " Hz)";
  return s.str();
}

// The program at a connection of the emulated analyzer: the model row, the EEPROM read
// through the program's EEPROM access and power module, a synthesizer plan that reaches
// every frequency, and a channel's scan range measuring everything.
class FactoryImageTest : public ::testing::Test {
 protected:
  void TearDown() override { Disconnect(); }

  void Connect(const TAnalyzerEepromContent& content, int row = 2) {
    Content = content;
    Model = InstallModel(row);
    Image.Memory = MakeAnalyzerEeprom(content);
    Scanner = std::make_unique<TImageScanner>(Image);
    TAppContext::Instance().Attach<TScannerLink>(Scanner.get());
    Power = TAppContext::Instance().Install(std::make_unique<TPowerModule>());
    Power->DataModuleCreate();
    Scanner->OnConnect(nullptr);
    TAppContext::Instance().Attach<ISynthPlan>(&Plan);
    Owner = MakeOwned<TFakeScanner>();
    Range = CreateFObject<TScanRange>(Owner.get());
    Range->SetMeasureMask(Measure::SParameters | Measure::Receivers);
  }

  // The range first, then the modules, then the link the power module is hooked to.
  void Disconnect() {
    Owner.Reset();
    Range = nullptr;
    TAppContext::Instance().Reset();
    Power = nullptr;
    Scanner.reset();
  }

  // Both source ports' replies of every point, in runs as the scheduler hands them over.
  void MeasureSweep() {
    for (int port = 0; port < 2; ++port) {
      std::vector<TReceiverReadings> run;
      for (int i = 0; i < Range->Count(); ++i) run.push_back(Readings(port, i));
      for (int first = 0; first < Range->Count(); first += 64)
        Range->StoreMeasuredRun(port, first, &run[static_cast<std::size_t>(first)], std::min(64, Range->Count() - first));
    }
  }

  // A source port's reply at a point: the device at the point's frequency, read against the
  // source port's reference wave.
  TReceiverReadings Readings(int port, int i) const {
    const double f = Range->ScanPoint(i)->Frequency;
    const TFourParameters s = DeviceRatios(f);
    const C r = ReferenceWave(port, f);
    return port == 0 ? TReceiverReadings{Ours(s[0] * r), Ours(s[1] * r), Ours(r)}
                     : TReceiverReadings{Ours(s[2] * r), Ours(s[3] * r), Ours(r)};
  }

  // The stored S-parameters (raw and, without a user calibration, the trace data) and
  // receiver magnitudes of every point against the expectations.
  void ExpectSweepAsExpected(const std::string& context) {
    SCOPED_TRACE(context);
    ASSERT_GT(Range->Count(), 1);
    TWorst worst;
    int corrected = 0;
    for (int i = 0; i < Range->Count(); ++i) {
      const TScanPoint& p = *Range->ScanPoint(i);
      const TReceiverReadings one = Readings(0, i), two = Readings(1, i);
      const TFourParameters measured = {Std(one.A) / Std(one.R), Std(one.B) / Std(one.R), Std(two.A) / Std(two.R),
                                        Std(two.B) / Std(two.R)};
      const double f1 = p.PortFrequency[0], f2 = p.PortFrequency[1];
      const TFourParameters e = ExpectedFactoryCorrected(Content, f1, f2, measured);
      worst.Note(p.RawS11, e[0], At("raw S11", i, p));
      worst.Note(p.RawS21, e[1], At("raw S21", i, p));
      worst.Note(p.RawS12, e[2], At("raw S12", i, p));
      worst.Note(p.RawS22, e[3], At("raw S22", i, p));
      worst.Note(p.S11, e[0], At("S11", i, p));
      worst.Note(p.S21, e[1], At("S21", i, p));
      worst.Note(p.S12, e[2], At("S12", i, p));
      worst.Note(p.S22, e[3], At("S22", i, p));
      const TReceiverFactors k = ExpectedReceiverFactors(Content, f1, f2);
      worst.Note(p.R1, std::abs(Std(one.R)) * k.R1, At("R1", i, p));
      worst.Note(p.R2, std::abs(Std(two.R)) * k.R2, At("R2", i, p));
      worst.Note(p.A[0], std::abs(Std(one.A)) * k.A, At("A, source 1", i, p));
      worst.Note(p.A[1], std::abs(Std(two.A)) * k.A, At("A, source 2", i, p));
      worst.Note(p.B[0], std::abs(Std(one.B)) * k.B, At("B, source 1", i, p));
      worst.Note(p.B[1], std::abs(Std(two.B)) * k.B, At("B, source 2", i, p));
      if (std::abs(e[0] - measured[0]) > 1e-3 && std::abs(e[1] - measured[1]) > 1e-3) ++corrected;
    }
    EXPECT_LE(worst.Error, Tolerance) << worst.Where;
    // Where the image carries terms for port 1, they change what is shown.
    if (Content.FactoryCalibration && Content.SystemPorts[0]) {
      EXPECT_EQ(corrected, Range->Count());
    }
  }

  TAnalyzerEepromContent Content;
  TDevice* Model = nullptr;
  TEepromImage Image;
  std::unique_ptr<TImageScanner> Scanner;
  TPowerModule* Power = nullptr;
  TGridPlan Plan;
  TOwned<TFakeScanner> Owner;
  TScanRange* Range = nullptr;
};

TAnalyzerEepromContent Variant(void (*change)(TAnalyzerEepromContent&)) {
  TAnalyzerEepromContent c;
  change(c);
  return c;
}

struct TImageCase {
  const char* Name;
  TAnalyzerEepromContent Content;
  int Row;
};

const TImageCase ImageCases[] = {
    {"type 3, power grid 1, system grid 2", {}, 2},
    {"type 4 of the second model up to 8 GHz", Variant([](TAnalyzerEepromContent& c) {
       c.PowerType = 4;
       c.PowerGridType = 9;
       c.SystemGridType = 8;
       c.MaxCalFrequencyMHz = 8000;
     }),
     6},
    {"grids ending below the model's top", Variant([](TAnalyzerEepromContent& c) {
       c.PowerType = 4;
       c.PowerGridType = 5;
       c.SystemGridType = 6;
       c.MaxCalFrequencyMHz = 2900;
     }),
     4},
    {"system block alone", Variant([](TAnalyzerEepromContent& c) {
       c.PowerBlock = false;
       c.SystemGridType = 7;
       c.MaxCalFrequencyMHz = 2900;  // not what the system grid ends at without a power block
     }),
     3},
    {"port 1 without system terms", Variant([](TAnalyzerEepromContent& c) {
       c.SystemGridType = 3;
       c.SystemPorts = {false, true};
     }),
     2},
};

TEST_F(FactoryImageTest, ProgramReadsTheCalibrationAreaItWasGiven) {
  for (const TImageCase& k : ImageCases) {
    SCOPED_TRACE(k.Name);
    Connect(k.Content, k.Row);
    const TPowerModule& m = *Power;
    EXPECT_EQ(Scanner->GetSerialNumber(), k.Content.SerialNumber);
    const std::vector<double> powerGrid = FactoryPowerGrid(k.Content), systemGrid = FactorySystemGrid(k.Content);
    for (int p = 0; p < 2; ++p) {
      SCOPED_TRACE(p);
      EXPECT_EQ(m.HasPowerCalibration(p), k.Content.PowerBlock);
      EXPECT_EQ(m.ReceiverCalPresent[p] != 0, k.Content.PowerBlock);
      EXPECT_EQ(m.HasSystemCalibration(p), k.Content.SystemPorts[static_cast<std::size_t>(p)]);
    }
    if (k.Content.PowerBlock) {
      EXPECT_EQ(m.HardwareType, k.Content.PowerType);
      EXPECT_EQ(m.MaxCalFrequency, k.Content.MaxCalFrequencyMHz * 1e6);
      ASSERT_EQ(m.PowerGrid.size(), powerGrid.size());
      for (std::size_t j = 0; j < powerGrid.size(); ++j) EXPECT_NEAR(m.PowerGrid[j], powerGrid[j], 1e-6) << j;
      // The minimal power tables are usable: the default power gets a step and a DAC code.
      const TPowerCode code = m.GetPowerCode(0, 1e9, 0.0);
      EXPECT_EQ(code.Step, 0);
      EXPECT_NE(code.Dac, NoTablePowerCode.Dac);
    }
    ASSERT_EQ(m.SystemGrid.size(), systemGrid.size());
    for (std::size_t j = 0; j < systemGrid.size(); ++j) EXPECT_NEAR(m.SystemGrid[j], systemGrid[j], 1e-6) << j;
    Disconnect();
  }
}

// The power module's terms at every system grid point and half-way between, both ports:
// a disagreement here names the term and the frequency.
TEST_F(FactoryImageTest, FactoryTermsAreTheTablesInterpolated) {
  for (const TImageCase& k : ImageCases) {
    SCOPED_TRACE(k.Name);
    Connect(k.Content, k.Row);
    std::vector<double> at;
    const std::vector<double> grid = FactorySystemGrid(k.Content);
    for (std::size_t j = 0; j < grid.size(); ++j) {
      at.push_back(grid[j]);
      if (j + 1 < grid.size()) at.push_back((grid[j] + grid[j + 1]) / 2);
    }
    at.push_back(grid.back() + 150e6);  // beyond the table: extrapolated
    TWorst worst;
    for (const double f : at) {
      for (int p = 0; p < 2; ++p) {
        const TFactoryTerms e = ExpectedSystemTerms(k.Content, p, f);
        TComplex tracking, directivity, sourceMatch, transmission;
        Power->GetSystemTerms(p, f, tracking, directivity, sourceMatch);
        Power->GetSystemTransmission(p, f, transmission);
        const std::string where = "port " + std::to_string(p + 1) + " at " + std::to_string(f) + " Hz: ";
        worst.Note(tracking, e.Tracking, where + "tracking");
        worst.Note(directivity, e.Directivity, where + "directivity");
        worst.Note(sourceMatch, e.SourceMatch, where + "source match");
        worst.Note(transmission, e.Transmission, where + "transmission");
        worst.Note(Power->GetReceiverFactor(p, f), p == 0 ? ExpectedReceiverFactors(k.Content, f, 0).R1
                                                           : ExpectedReceiverFactors(k.Content, 0, f).R2,
                   where + "receiver factor");
      }
    }
    EXPECT_LE(worst.Error, Tolerance) << worst.Where;
    Disconnect();
  }
}

// Sweeps over the whole range, along grid points and their midpoints at both ends of the
// system grid, and across the joins where a grid holds a frequency twice.
TEST_F(FactoryImageTest, FactoryCorrectedSweepsMatchTheExpectation) {
  for (const TImageCase& k : ImageCases) {
    Connect(k.Content, k.Row);
    const std::vector<double> grid = FactorySystemGrid(k.Content), power = FactoryPowerGrid(k.Content);
    struct TSweep {
      double Start, Stop;
      int Points;
    };
    std::vector<TSweep> sweeps = {
        {Model->MinFrequency, Range->GetMaxFrequency(), 1601},
        {grid[0], grid[6], 13},                              // first segment, every grid point and midpoint
        {grid[grid.size() - 11], grid.back(), 21},           // last segment
        {780e6, 820e6, 81},                                  // a join at 800 MHz on most grids
        {1590e6, 1610e6, 41},                                // and at 1600 MHz
    };
    if (!power.empty()) sweeps.push_back({power[power.size() - 6], power.back(), 11});
    for (const TSweep& s : sweeps) {
      SweepLinear(*Range, s.Start, s.Stop, s.Points);
      MeasureSweep();
      ExpectSweepAsExpected(std::string(k.Name) + ", " + std::to_string(s.Start) + " to " + std::to_string(s.Stop) +
                            " Hz");
    }
    Disconnect();
  }
}

// In frequency-offset mode each port works at its own frequency: a port's one-port terms
// and receiver factor follow its own, its transmission term the other port's.
TEST_F(FactoryImageTest, PointTermsFollowThePortFrequencies) {
  Connect({});
  Range->BeginUpdate();
  Range->SetFOMState(true);
  Range->SetFOMMultiplier(1, 2);
  Range->SetFOMOffset(1, 30e6);
  SweepLinear(*Range, 100e6, 1500e6, 57);
  Range->EndUpdate();
  TWorst worst;
  int offset = 0;
  for (int i = 0; i < Range->Count(); ++i) {
    const TRawScanPoint& p = *Range->RawPoint(i);
    const double f1 = p.PortFrequency[0], f2 = p.PortFrequency[1];
    if (std::abs(f2 - f1) > 1e6) ++offset;
    const TFactoryTerms one = ExpectedSystemTerms(Content, 0, f1), two = ExpectedSystemTerms(Content, 1, f2);
    worst.Note(p.SysTracking[0], one.Tracking, At("tracking 1", i, p));
    worst.Note(p.SysDirectivity[0], one.Directivity, At("directivity 1", i, p));
    worst.Note(p.SysSourceMatch[0], one.SourceMatch, At("source match 1", i, p));
    worst.Note(p.SysTracking[1], two.Tracking, At("tracking 2", i, p));
    worst.Note(p.SysDirectivity[1], two.Directivity, At("directivity 2", i, p));
    worst.Note(p.SysSourceMatch[1], two.SourceMatch, At("source match 2", i, p));
    worst.Note(p.SysTransmission[0], ExpectedSystemTerms(Content, 0, f2).Transmission, At("transmission 1", i, p));
    worst.Note(p.SysTransmission[1], ExpectedSystemTerms(Content, 1, f1).Transmission, At("transmission 2", i, p));
    const TReceiverFactors k = ExpectedReceiverFactors(Content, f1, f2);
    worst.Note(p.RcvFactorR1, k.R1, At("R1 factor", i, p));
    worst.Note(p.RcvFactorR2, k.R2, At("R2 factor", i, p));
    worst.Note(p.RcvFactorA, k.A, At("A factor", i, p));
    worst.Note(p.RcvFactorB, k.B, At("B factor", i, p));
  }
  EXPECT_EQ(offset, Range->Count());
  EXPECT_LE(worst.Error, Tolerance) << worst.Where;

  // The same terms correcting an ordinary reply of each source port.
  TWorst corrected;
  for (int i = 0; i < Range->Count(); ++i) {
    const TRawScanPoint& p = *Range->RawPoint(i);
    const TReceiverReadings one = Readings(0, i), two = Readings(1, i);
    Range->StoreRawPoint(0, i, one.A, one.B, one.R);
    Range->StoreRawPoint(1, i, two.A, two.B, two.R);
    const TFourParameters e = ExpectedFactoryCorrected(
        Content, p.PortFrequency[0], p.PortFrequency[1],
        {Std(one.A) / Std(one.R), Std(one.B) / Std(one.R), Std(two.A) / Std(two.R), Std(two.B) / Std(two.R)});
    corrected.Note(p.RawS11, e[0], At("raw S11", i, p));
    corrected.Note(p.RawS21, e[1], At("raw S21", i, p));
    corrected.Note(p.RawS12, e[2], At("raw S12", i, p));
    corrected.Note(p.RawS22, e[3], At("raw S22", i, p));
  }
  EXPECT_LE(corrected.Error, Tolerance) << corrected.Where;
}

// An image without the calibration area: the identity and nothing else, and the readings
// pass uncorrected.
TEST_F(FactoryImageTest, WithoutTheCalibrationAreaReadingsStayUncorrected) {
  TAnalyzerEepromContent content;
  content.FactoryCalibration = false;
  content.BootIds = TUsbDeviceIds{0x1234, 0xABCD, 0x0102};
  Connect(content);

  const std::vector<std::uint8_t> bytes = MakeAnalyzerEeprom(content);
  ASSERT_EQ(bytes.size(), 0x28000u);
  const std::vector<std::uint8_t> identity = {0xC0, 0x34, 0x12, 0xCD, 0xAB, 0x02, 0x01, 0x01,
                                              'K',  'V',  'Z',  '1',  '6',  '0',  '0',  '1'};
  EXPECT_TRUE(std::equal(identity.begin(), identity.end(), bytes.begin() + 0x27FC0));
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0xFF), static_cast<long>(bytes.size() - identity.size()));
  EXPECT_EQ(Scanner->GetSerialNumber(), "KVZ16001");

  for (int p = 0; p < 2; ++p) {
    EXPECT_FALSE(Power->HasPowerCalibration(p));
    EXPECT_FALSE(Power->HasSystemCalibration(p));
    EXPECT_EQ(Power->ReceiverCalPresent[p], 0);
  }
  SweepLinear(*Range, 1e6, 3e9, 201);
  MeasureSweep();
  for (int i = 0; i < Range->Count(); ++i) {
    SCOPED_TRACE(i);
    const TScanPoint& p = *Range->ScanPoint(i);
    const TReceiverReadings one = Readings(0, i), two = Readings(1, i);
    const auto same = [](const TComplex& actual, const C& expected) {
      return std::abs(Std(actual) - expected) <= 1e-15 * std::abs(expected);
    };
    EXPECT_TRUE(same(p.RawS11, Std(one.A) / Std(one.R)));
    EXPECT_TRUE(same(p.RawS21, Std(one.B) / Std(one.R)));
    EXPECT_TRUE(same(p.RawS12, Std(two.A) / Std(two.R)));
    EXPECT_TRUE(same(p.RawS22, Std(two.B) / Std(two.R)));
    EXPECT_DOUBLE_EQ(p.A[0], std::abs(Std(one.A)));
    EXPECT_DOUBLE_EQ(p.B[1], std::abs(Std(two.B)));
    EXPECT_DOUBLE_EQ(p.R1, std::abs(Std(one.R)));
    EXPECT_EQ(p.PowerCode[0].Step, NoTablePowerCode.Step);
    EXPECT_EQ(p.PowerCode[1].Dac, NoTablePowerCode.Dac);
  }
  ExpectSweepAsExpected("no calibration area");
}

TEST_F(FactoryImageTest, SerialNumberIsTakenOnlyAsEightLettersOrDigits) {
  for (const char* serial : {"KVZ1600", "KVZ-1600"}) {
    TAnalyzerEepromContent content;
    content.SerialNumber = serial;
    Connect(content);
    EXPECT_EQ(Scanner->GetSerialNumber(), "") << serial;
    EXPECT_TRUE(Power->HasSystemCalibration(0)) << serial;
    Disconnect();
  }
}

// The expectations themselves: at a grid point the stored value is the term function's to
// float precision, between grid points the interpolation stays close to it, so the tables
// hold what the image claims.
TEST(FactoryImageOracle, InterpolatedTermsFollowTheTermFunctions) {
  const TAnalyzerEepromContent content;
  const std::vector<double> grid = FactorySystemGrid(content);
  ASSERT_EQ(grid.size(), 229u);
  EXPECT_EQ(grid.front(), 0.3e6);
  EXPECT_NEAR(grid.back(), 3200e6, 1e-3);
  for (int p = 0; p < 2; ++p) {
    for (std::size_t j = 0; j + 1 < grid.size(); ++j) {
      for (const double t : {0.0, 0.5}) {
        const double f = grid[j] + t * (grid[j + 1] - grid[j]);
        const TFactoryTerms e = ExpectedSystemTerms(content, p, f), m = FactoryTermModel(p, f);
        const double tolerance = t == 0 ? 1e-7 : 2e-3;
        EXPECT_NEAR(std::abs(e.Tracking - m.Tracking), 0, tolerance) << p << " " << f;
        EXPECT_NEAR(std::abs(e.Directivity - m.Directivity), 0, tolerance) << p << " " << f;
        EXPECT_NEAR(std::abs(e.SourceMatch - m.SourceMatch), 0, tolerance) << p << " " << f;
        EXPECT_NEAR(std::abs(e.Transmission - m.Transmission), 0, tolerance) << p << " " << f;
      }
    }
  }
  // Without the area: identity terms and factors, readings unchanged.
  TAnalyzerEepromContent none;
  none.FactoryCalibration = false;
  const TFourParameters m = DeviceRatios(1e9);
  EXPECT_EQ(ExpectedFactoryCorrected(none, 1e9, 1e9, m), m);
  const TReceiverFactors k = ExpectedReceiverFactors(none, 1e9, 1e9);
  EXPECT_EQ(k.R1 * k.R2 * k.A * k.B, 1.0);
}

}  // namespace factory_image_test
