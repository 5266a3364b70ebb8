#pragma once
// The EEPROM bench for the factory calibrations' blocks: lists of a power calibration
// chosen by the test, the session reopened so the power module reads the EEPROM again,
// and the write log sorted into the blocks it wrote.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engine/power/PowerModule.h"
#include "service/model/factory/FactoryCalBlock.h"
#include "tests/service/eeprom/EepromBench.h"

inline constexpr int FactoryCalPoints = 247;

// Lists as a calibration of `stepCount` settings measures them, with a little scatter.
inline TPowerCalLists MakePowerCalLists(int hardwareType, int stepCount, std::uint32_t seed,
                                        int points = FactoryCalPoints) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> scatter(-0.4, 0.4);
  auto list = [&](double centre) {
    TDoubles values(static_cast<std::size_t>(points));
    for (double& v : values) v = centre + scatter(random);
    return values;
  };
  TPowerCalLists lists;
  for (int s = 0; s < stepCount; ++s) lists.P.push_back(list(8.0 - s));
  for (std::size_t j = 0; j < PowerTableSteps.size(); ++j) {
    lists.H.push_back(list(1.1));
    lists.F.push_back(list(2.0));
  }
  lists.K = list(31.5);
  if (hardwareType >= 4) lists.X = list(-6);
  lists.Dac0 = 701;
  lists.Dac15 = 655;
  return lists;
}

// The largest difference a packed list may show after reading back: one code step,
// (hi - lo) / 6400000 dB with lo and hi in 0.01 dB.
inline double PackedTolerance(const TDoubles& values) {
  const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
  return (std::ceil(*hi * 100) - std::floor(*lo * 100)) / 6400000 + 1e-9;
}

class FactoryCalBenchTest : public EepromBenchTest {
 protected:
  explicit FactoryCalBenchTest(int row = TServiceBench::SecondModelRow) : EepromBenchTest(row) {}

  // The session closed and opened again: the power module has read the EEPROM.
  // `replug` after the device left.
  void Reopen(bool replug = false) {
    if (Bench.Scanner->GetSession()) Bench.Scanner->CloseSession();
    if (replug) Bench.Fake->Plug();
    Bench.Connect();
    Bench.Loop.pumpUntil([] { return false; }, 3000);
  }

  TPowerBlockSetup BlockSetup(int port, int hardwareType) const {
    TPowerBlockSetup setup;
    setup.Port = port;
    setup.HardwareType = hardwareType;
    setup.FreqLimit = 1300.4e6;
    setup.DacOffset = TPowerModule::DacOffsetForType(hardwareType);
    return setup;
  }

  TPortStamp Stamp(const char* date = "2025/03/04", const char* time = "05:06:07", std::int16_t temperature = 37) const {
    TPortStamp stamp;
    stamp.Present = 1;
    stamp.Date = date;
    stamp.Time = time;
    stamp.Temperature = temperature;
    return stamp;
  }

  TBlockWrite WritePower(const TPowerBlockSetup& setup, const TPowerCalLists& lists) {
    TEepromWriter writer(*Bench.Scanner, TEepromCaller::Calibration);
    return WritePowerBlockTo(writer, setup, lists, Stamp());
  }

  // The power module's tables of a port match the lists within one code step.
  void ExpectReadBack(int port, const TPowerCalLists& lists, int hardwareType) {
    const TPowerModule& module = *PowerModule;
    ASSERT_EQ(module.PowerCalPresent[port], 1) << "port " << port;
    const auto compare = [](const TDoubles& read, const TDoubles& written, const std::string& what) {
      ASSERT_EQ(read.size(), written.size()) << what;
      const double tolerance = PackedTolerance(written);
      for (std::size_t i = 0; i < written.size(); ++i)
        ASSERT_NEAR(read[i], written[i], tolerance) << what << " point " << i;
    };
    const auto p = static_cast<std::size_t>(port);
    ASSERT_EQ(module.LevelTable[p].size(), lists.P.size());
    for (std::size_t s = 0; s < lists.P.size(); ++s) compare(module.LevelTable[p][s], lists.P[s], "P" + std::to_string(s));
    for (std::size_t j = 0; j < lists.H.size(); ++j) {
      compare(module.GainTableA[p][j], lists.H[j], "H" + std::to_string(j));
      compare(module.GainTableB[p][j], lists.F[j], "F" + std::to_string(j));
    }
    compare(module.ReceiverTable[p], lists.K, "K");
    if (hardwareType >= 4) compare(module.ZeroCodeTable[p], lists.X, "X");
    EXPECT_EQ(module.CodeA0[p], lists.Dac0 / 2);
    EXPECT_EQ(module.CodeB0[p], lists.Dac0);
    EXPECT_EQ(module.CodeA[p], lists.Dac15 / 2);
    EXPECT_EQ(module.CodeB[p], lists.Dac15);
  }

  // The write requests' addresses, one per block: a block is its data requests and the
  // CRC request after them, so every second address starts one.
  std::vector<std::uint32_t> BlockStarts() const {
    std::vector<std::uint32_t> starts;
    const std::vector<TFakeCall> writes = Writes();
    std::uint32_t expected = 0;
    bool inBlock = false;
    for (const TFakeCall& call : writes) {
      const std::uint32_t address = AddressOf(call);
      if (!inBlock || address != expected) {
        starts.push_back(address);
        inBlock = true;
      }
      expected = address + static_cast<std::uint32_t>(call.Data.size());
      // The CRC request ends the block: 4 bytes.
      if (call.Data.size() == 4) inBlock = false;
    }
    return starts;
  }
};
