/*
 * Checks how a power module fills its calibration tables from an EEPROM image. A factory image is
 * encoded in memory, a scanner serves it through the application context, and the scanner's
 * OnConnect hook makes the module read it; the tests then compare flags, grids and rows with what
 * was encoded. The scanner is attached before the module is created, and DataModuleCreate runs
 * before the connection. Other tests damage the image, or reconnect or shut down during a reading.
 * The context is a shared singleton, so the fixture resets it after each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/link/Device.h"
#include "engine/power/PowerModule.h"
#include "tests/support/EepromImage.h"
#include "tests/support/FakeClock.h"
#include "tests/support/ManualEventLoop.h"

namespace {

constexpr int Steps = 20;
const std::vector<std::uint16_t> Gains = {0, 1, 3, 6, 10, 15};

// A type 4 instrument calibrated on grid 9 up to 8 GHz, both ports, with a system block.
struct TFactoryImage {
  TEepromImage Image;
  TPowerHeader Power;
  TSystemHeader System;
  TPortTables Ports[2];
  TSystemTerms Terms[2];
  std::uint32_t SystemAddress = 0;
  int Points = 0;

  // Writes the parts in the order their addresses become known: the power block returns the
  // address for the system block, which also goes into the directory. maxPower is in dBm and is
  // stored in thousandths, so 10.0 becomes 10000.
  explicit TFactoryImage(int hardwareType = 4, double maxPower = 10.0) {
    TDoubles grid;
    BuildFrequencyGrid(9, grid, 8000e6);
    Points = static_cast<int>(grid.size());
    Power.HardwareType = static_cast<std::uint16_t>(hardwareType);
    Power.GridType = 9;
    Power.MaxCalFrequencyMHz = 8000;
    Power.MaxCalPowerMilli = static_cast<std::int32_t>(maxPower * 1000);
    Power.StepCount = Steps;
    Power.GainStepCount = static_cast<std::uint16_t>(Gains.size());
    Power.DacOffset = 2048;
    // The fixed seed gives the same image in each run. The ripple of up to 0.5 either way makes
    // neighbouring rows differ, so a shifted or swapped row fails the comparison.
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> ripple(-0.5, 0.5);
    auto row = [&](double base) {
      TDoubles r(grid.size());
      for (double& v : r) v = base + ripple(rng);
      return r;
    };
    for (int p = 0; p < 2; ++p) {
      Power.Ports[p] = {1, p ? "2024/05/18" : "2024/05/17", "12:00:00", static_cast<std::int16_t>(20 + p)};
      TPortTables& t = Ports[p];
      t.Codes = {static_cast<std::uint16_t>(400 + p), 800, 450, 900};
      for (int s = 0; s < Steps; ++s) t.Level.push_back(row(8 - 1.5 * s));
      for (std::size_t g = 0; g < Gains.size(); ++g) {
        t.GainA.push_back(row(1));
        t.GainB.push_back(row(2));
      }
      t.Receiver = row(-3);
      t.ZeroCode = row(-25);
    }
    SystemAddress = Image.PutPowerBlock(Power, Gains, Ports, Points);
    Image.PutDirectory(SystemAddress);
    System.GridType = 9;
    for (int p = 0; p < 2; ++p) {
      System.Ports[p] = {1, "2024/06/01", "08:00:00", 24};
      for (TComplexes* v : {&Terms[p].Tracking, &Terms[p].Directivity, &Terms[p].SourceMatch, &Terms[p].Transmission})
        for (int j = 0; j < Points; ++j) v->push_back({ripple(rng), ripple(rng)});
    }
    Image.PutSystemBlock(SystemAddress, System, Terms);
  }

  std::uint32_t PortAddress(int p) const {
    return PowerPortAddress(p, Power.GainStepCount, PowerPortStride(Power.HardwareType, Points, Steps, Power.GainStepCount));
  }
  // The first byte of a port's row block, rows counted over the whole port area.
  std::uint32_t RowAddress(int p, int row) const {
    // A row takes two bytes for each point plus eight more, and 12 bytes of the port precede row
    // 0. With 487 points a row is 2 * 489 + 4 = 982 bytes, so row 32 starts 12 + 32 * 982 = 31436
    // bytes into the port.
    return PortAddress(p) + 12 + static_cast<std::uint32_t>(row) * (2 * (Points + 2) + 4);
  }
};

class EepromReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto device = std::make_unique<TDevice>();
    device->ModelIndex = 4;
    device->CopyModelRow();
    TAppContext::Instance().Install(std::move(device));
  }
  void TearDown() override { TAppContext::Instance().Reset(); }

  // A module created after the scanner link, hooked to it, as at start-up; its readings
  // counted.
  TPowerModule& Hook(TEepromImage& image) {
    Scanner = std::make_unique<TImageScanner>(image);
    TAppContext::Instance().Attach<TScannerLink>(Scanner.get());
    // When a test calls this again, the assignment destroys the previous module before
    // DataModuleCreate hooks the new one, so the old module's clean-up cannot remove the new hook.
    Module = std::make_unique<TPowerModule>();
    Module->DataModuleCreate();
    Module->OnCalibrationRead = [this](TObject* sender) {
      EXPECT_EQ(sender, Module.get());
      ++Reads;
    };
    return *Module;
  }
  // The same, and the device session comes up.
  TPowerModule& Connect(TEepromImage& image) {
    Hook(image);
    Scanner->OnConnect(nullptr);
    return *Module;
  }

  // Declared before Module and so destroyed after it: the module clears the scanner's OnConnect
  // when it goes and needs the scanner still alive.
  std::unique_ptr<TImageScanner> Scanner;
  std::unique_ptr<TPowerModule> Module;
  int Reads = 0;
};

// Allows an error of the row's span plus 0.02, divided by 64000: a span of 1 gives about 0.000016,
// and the 0.02 keeps the tolerance above zero for a constant row. The expected row must not be
// empty, since its minimum is dereferenced.
void ExpectRowNear(const TDoubles& actual, const TDoubles& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  const auto [lo, hi] = std::minmax_element(expected.begin(), expected.end());
  const double step = (*hi - *lo + 0.02) / 64000;
  for (std::size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], step) << i;
}

TEST_F(EepromReadTest, ImageFromTheCodecReadsBackWithinOneCodeStep) {
  TFactoryImage f;
  TPowerModule& m = Connect(f.Image);
  EXPECT_EQ(Reads, 1);
  EXPECT_EQ(m.HardwareType, 4);
  EXPECT_EQ(m.MaxCalFrequency, 8000e6);
  EXPECT_EQ(m.MaxCalPower, 10.0);
  EXPECT_EQ(m.DacOffset, 2048);
  EXPECT_EQ(m.PowerGrid.size(), 487u);
  EXPECT_EQ(m.SystemGrid.size(), 487u);
  EXPECT_EQ(m.GainSteps, (std::vector<int>{0, 1, 3, 6, 10, 15}));
  for (int p = 0; p < 2; ++p) {
    SCOPED_TRACE(p);
    EXPECT_TRUE(m.HasPowerCalibration(p));
    EXPECT_TRUE(m.HasSystemCalibration(p));
    EXPECT_EQ(m.ReceiverCalPresent[p], 1);
    EXPECT_EQ(m.CodeA0[p], 400 + p);
    EXPECT_EQ(m.CodeB[p], 900);
    for (int s = 0; s < Steps; ++s) ExpectRowNear(m.LevelTable[p][s], f.Ports[p].Level[s]);
    for (std::size_t g = 0; g < Gains.size(); ++g) {
      ExpectRowNear(m.GainTableA[p][g], f.Ports[p].GainA[g]);
      ExpectRowNear(m.GainTableB[p][g], f.Ports[p].GainB[g]);
    }
    ExpectRowNear(m.ReceiverTable[p], f.Ports[p].Receiver);
    ExpectRowNear(m.ZeroCodeTable[p], f.Ports[p].ZeroCode);
    // The stride of 37 samples 14 of the 487 points. The terms are stored in single precision, so
    // the expected value goes through float first and can then be compared exactly.
    for (int j = 0; j < f.Points; j += 37) {
      EXPECT_EQ(m.SysTransmission[p][j].Re, static_cast<double>(static_cast<float>(f.Terms[p].Transmission[j].Re)));
      EXPECT_EQ(m.SysDirectivity[p][j].Im, static_cast<double>(static_cast<float>(f.Terms[p].Directivity[j].Im)));
    }
  }
  EXPECT_NE(m.GetPowerCode(0, 1e9, 0), NoTablePowerCode);
  EXPECT_EQ(DecodePowerHeader(m.PowerHeader).Ports[1].Date, "2024/05/18");
}

// These rows come back within 1e-12, where the coded rows of type 4 may be off by a code step.
// Port 1 has no receiver row here, so its receiver flag stays 0.
TEST_F(EepromReadTest, PlainRowsOfTypeTwo) {
  TEepromImage image;
  TPowerHeader h;
  h.HardwareType = 2;
  h.GridType = 1;
  h.MaxCalFrequencyMHz = 3200;
  h.MaxCalPowerMilli = 5000;
  h.StepCount = 2;
  h.GainStepCount = 1;
  h.Ports[0].Present = 1;
  TPortTables ports[2];
  ports[0].Level = {TDoubles(200, 5.0), TDoubles(200, -3.25)};
  ports[0].GainA = {TDoubles(200, 1.5)};
  ports[0].GainB = {TDoubles(200, 2.75)};
  const std::uint32_t end = image.PutPowerBlock(h, {0}, ports, 200);
  image.PutDirectory(end);
  TPowerModule& m = Connect(image);
  EXPECT_TRUE(m.HasPowerCalibration(0));
  EXPECT_FALSE(m.HasPowerCalibration(1));
  EXPECT_EQ(m.ReceiverCalPresent[0], 0);
  EXPECT_EQ(m.PowerGrid.size(), 200u);
  EXPECT_DOUBLE_EQ(m.PowerGrid[35], 101.1e6);
  EXPECT_DOUBLE_EQ(m.PowerGrid[199], 3200e6);
  EXPECT_NEAR(m.LevelTable[0][1][10], -3.25, 1e-12);
  EXPECT_NEAR(m.GainTableB[0][0][199], 2.75, 1e-12);
}

TEST_F(EepromReadTest, DamagedAreasGiveTheirFlagsAndFallbacks) {
  struct TCase {
    const char* Name;
    std::function<void(TFactoryImage&)> Damage;
    // Power, receiver and system presence of ports 1 and 2.
    std::uint8_t P0, P1, R0, R1, S0, S1;
  };
  // Encodes the header again after a field change, so the module meets a well-formed header with a
  // bad value and not a checksum error.
  auto rewriteHeader = [](TFactoryImage& f) {
    f.Image.PutBlock(EepromLayout::PowerBlockAddress, EncodePowerHeader(f.Power));
  };
  // What a fault costs depends on where it lies. A bad power header drops the power tables of both
  // ports, an absent port or a damaged port header drops that port alone, and a damaged receiver
  // row in port 1 takes port 2 with it. Rows run 20 levels, 6 + 6 gains, then the receiver at 32
  // and the zero codes at 33; the receiver row comes first, so port 2 keeps its receiver flag when
  // its zero-code row is bad.
  const TCase cases[] = {
      {"blank", [](TFactoryImage& f) { f.Image.Memory.assign(f.Image.Memory.size(), 0xFF); }, 0, 0, 0, 0, 0, 0},
      {"directory CRC", [](TFactoryImage& f) { f.Image.Memory[8] ^= 1; }, 0, 0, 0, 0, 0, 0},
      {"power type 5", [&](TFactoryImage& f) { f.Power.HardwareType = 5; rewriteHeader(f); }, 0, 0, 0, 0, 1, 1},
      {"grid type 0", [&](TFactoryImage& f) { f.Power.GridType = 0; rewriteHeader(f); }, 0, 0, 0, 0, 1, 1},
      {"grid type 10", [&](TFactoryImage& f) { f.Power.GridType = 10; rewriteHeader(f); }, 0, 0, 0, 0, 1, 1},
      {"power header CRC", [](TFactoryImage& f) { f.Image.Memory[70] ^= 1; }, 0, 0, 0, 0, 1, 1},
      {"port 1 absent", [&](TFactoryImage& f) { f.Power.Ports[0].Present = 0; rewriteHeader(f); }, 0, 1, 0, 1, 1, 1},
      {"port 1 header", [](TFactoryImage& f) { f.Image.Memory[f.PortAddress(0)] ^= 1; }, 0, 1, 0, 1, 1, 1},
      {"port 1 receiver row", [](TFactoryImage& f) { f.Image.Memory[f.RowAddress(0, Steps + 12) + 5] ^= 1; },
       0, 0, 0, 0, 1, 1},
      {"port 2 zero-code row", [](TFactoryImage& f) { f.Image.Memory[f.RowAddress(1, Steps + 13) + 5] ^= 1; },
       1, 0, 1, 1, 1, 1},
      {"too many steps", [&](TFactoryImage& f) { f.Power.StepCount = 78; rewriteHeader(f); }, 0, 0, 0, 0, 1, 1},
      {"more gain steps than steps", [&](TFactoryImage& f) { f.Power.GainStepCount = Steps + 1; rewriteHeader(f); },
       0, 0, 0, 0, 1, 1},
      {"system CRC of port 1", [](TFactoryImage& f) { f.Image.Memory[SystemPortAddress(f.SystemAddress, 0, f.Points) + 9] ^= 1; },
       1, 1, 1, 1, 0, 1},
      {"system format 2", [](TFactoryImage& f) { f.Image.Memory[f.SystemAddress] = 2; }, 1, 1, 1, 1, 0, 0},
      {"system grid 0", [](TFactoryImage& f) {
         f.System.GridType = 0;
         f.Image.PutBlock(f.SystemAddress, EncodeSystemHeader(f.System));
       }, 1, 1, 1, 1, 0, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFactoryImage f;
    c.Damage(f);
    TPowerModule& m = Connect(f.Image);
    EXPECT_EQ(m.PowerCalPresent[0], c.P0);
    EXPECT_EQ(m.PowerCalPresent[1], c.P1);
    EXPECT_EQ(m.ReceiverCalPresent[0], c.R0);
    EXPECT_EQ(m.ReceiverCalPresent[1], c.R1);
    EXPECT_EQ(m.SystemCalPresent[0], c.S0);
    EXPECT_EQ(m.SystemCalPresent[1], c.S1);
    for (int p = 0; p < 2; ++p) {
      if (m.PowerCalPresent[p]) continue;
      EXPECT_EQ(m.GetPowerCode(p, 1e9, -5), NoTablePowerCode);
    }
    for (int p = 0; p < 2; ++p) {
      if (m.SystemCalPresent[p]) continue;
      TComplex t, d, s;
      m.GetSystemTerms(p, 1e9, t, d, s);
      EXPECT_EQ(t, TComplex(1));
      EXPECT_EQ(d, TComplex(0));
    }
  }
}

// The header's values are taken over even though the grid type is refused: 7500 thousandths give
// 7.5 dBm and 6000 MHz give 6e9 Hz, while the grid stays empty.
TEST_F(EepromReadTest, HeaderValuesStayWhenTheGridIsInvalid) {
  TFactoryImage f;
  f.Power.GridType = 10;
  f.Power.MaxCalPowerMilli = 7500;
  f.Power.MaxCalFrequencyMHz = 6000;
  f.Image.PutBlock(EepromLayout::PowerBlockAddress, EncodePowerHeader(f.Power));
  TPowerModule& m = Connect(f.Image);
  EXPECT_EQ(m.MaxCalPower, 7.5);
  EXPECT_EQ(m.MaxCalFrequency, 6000e6);
  EXPECT_EQ(m.PowerGridType, 10);
  EXPECT_TRUE(m.PowerGrid.empty());
}

TEST_F(EepromReadTest, AReconnectDuringTheReadingWins) {
  TFactoryImage first;
  TFactoryImage second(4, 6.0);
  second.Power.Ports[1].Present = 0;
  second.Image.PutBlock(EepromLayout::PowerBlockAddress, EncodePowerHeader(second.Power));

  Hook(first.Image);
  int pumps = 0;
  Scanner->OnPump = [&] {
    // The counter runs on through the nested reading, so it equals 30 just once and the reconnect
    // cannot recurse. The second reading runs to its end inside this pump, then control returns to
    // the first.
    if (++pumps == 30) {
      // Another device session comes up while the first reading waits.
      Scanner->Port.Image.Memory = second.Image.Memory;
      Scanner->OnConnect(nullptr);
    }
    return true;
  };
  Scanner->OnConnect(nullptr);
  EXPECT_GT(pumps, 30);
  // Two readings started but one reported: the first gives up without a notification and without
  // writing over the second's results.
  EXPECT_EQ(Reads, 1);
  EXPECT_EQ(Module->MaxCalPower, 6.0);
  EXPECT_EQ(Module->PowerCalPresent[0], 1);
  EXPECT_EQ(Module->PowerCalPresent[1], 0);
  EXPECT_EQ(Module->SystemCalPresent[1], 1);
  ExpectRowNear(Module->LevelTable[0][3], second.Ports[0].Level[3]);
}

TEST_F(EepromReadTest, ShutdownEndsTheReading) {
  FakeClock clock;
  ManualEventLoop loop(clock);
  TAppContext::Instance().Attach<IEventLoop>(&loop);
  TFactoryImage f;
  Hook(f.Image);
  int pumps = 0;
  Scanner->OnPump = [&] {
    // The fifth pump requests the shutdown and returns false, which ends the wait. The count of
    // exactly 5 below shows that the reading does not pump again afterwards.
    if (++pumps == 5) loop.requestShutdown();
    return !loop.shuttingDown();
  };
  Scanner->OnConnect(nullptr);
  EXPECT_EQ(Reads, 0);
  EXPECT_EQ(pumps, 5);
  EXPECT_FALSE(Module->HasPowerCalibration(0));
  EXPECT_FALSE(Module->HasSystemCalibration(0));
}

TEST_F(EepromReadTest, ConnectionReadsTheTablesBeforeThePowerCodesAreRebuilt) {
  TFactoryImage f;
  // Built by hand and not through Hook, so OnCalibrationRead is unset and the reading has to work
  // without a listener.
  Scanner = std::make_unique<TImageScanner>(f.Image);
  TAppContext::Instance().Attach<TScannerLink>(Scanner.get());
  Module = std::make_unique<TPowerModule>();
  Module->DataModuleCreate();
  EXPECT_EQ(Module->GetPowerCode(0, 1e9, 0), NoTablePowerCode);
  // The scheduler's session start: the hook, then the ranges' power codes.
  Scanner->OnConnect(nullptr);
  const TPowerCode rebuilt = Module->GetPowerCode(0, 1e9, 0);
  EXPECT_NE(rebuilt, NoTablePowerCode);
  EXPECT_LT(rebuilt.Step, Steps);

  // The module lets go of the hook when it goes.
  Module.reset();
  EXPECT_FALSE(static_cast<bool>(Scanner->OnConnect));
}

// With no scanner in the context there is nothing to read, which still counts as success; the
// tables stay empty and the power code falls back to the no-table code.
TEST_F(EepromReadTest, NoScannerNoTables) {
  TPowerModule m;
  m.DataModuleCreate();
  EXPECT_TRUE(m.ReadCalibrationTables());
  EXPECT_EQ(m.GetPowerCode(0, 1e9, 0), NoTablePowerCode);
}

}  // namespace
