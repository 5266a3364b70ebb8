#pragma once
// The service bench with a calibrated EEPROM image for the EEPROM tools: a directory block
// pointing into the area, pseudo-random calibration bytes behind it, the identity record
// of the bench's row with a serial number, the wall clock and helpers reading the fake's
// EEPROM, its write log and the Backup folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/DataFolders.h"
#include "service/model/eeprom/EepromWriter.h"
#include "tests/support/EepromIdentity.h"
#include "tests/support/EepromImage.h"
#include "tests/support/FakeWallClock.h"
#include "tests/support/ServiceBench/ServiceBench.h"

// An area of calibration data: the directory, then bytes that look like tables.
inline TBytes MakeCalibratedArea(std::uint32_t seed, std::uint32_t systemAddress = 40000) {
  TEepromImage image;
  std::mt19937 random(seed);
  for (std::uint32_t a = 256; a < EepromMap::AreaSize; ++a) image.Memory[a] = static_cast<std::uint8_t>(random());
  // Neither the power block's type word nor the system block's format word names a block,
  // so the power module reads nothing from it on connect.
  for (std::uint32_t a = systemAddress; a < systemAddress + 4; ++a) image.Memory[a] = 0;
  for (std::uint32_t a = 12; a < 256; ++a) image.Memory[a] = 0;
  image.PutDirectory(systemAddress);
  return TBytes(image.Memory.begin(), image.Memory.begin() + EepromMap::AreaSize);
}

class EepromBenchTest : public ::testing::Test {
 protected:
  explicit EepromBenchTest(int row = TServiceBench::SecondModelRow, std::string serial = "K9A01234")
      : Bench(row), Serial(std::move(serial)) {
    Area = MakeCalibratedArea(11);
    TBytes image(FakeInstrument::EepromSize, 0xFF);
    std::copy(Area.begin(), Area.end(), image.begin());
    const auto record = MakeIdentityRecord(FakeInstrument::ForRow(row, true).Cold, Serial);
    std::copy(record.begin(), record.end(), image.begin() + FakeInstrument::IdentityAddress);
    Bench.Fake->LoadEeprom(image);
  }

  void SetUp() override { Bench.Connect(); }

  // The fake's EEPROM now: the whole, the area, the identity record.
  TBytes Memory() const { return Bench.Fake->Eeprom(); }
  TBytes StoredArea() const {
    const TBytes all = Memory();
    return TBytes(all.begin(), all.begin() + EepromMap::AreaSize);
  }
  TBytes StoredIdentity() const {
    const TBytes all = Memory();
    return TBytes(all.begin() + EepromMap::IdentityAddress,
                  all.begin() + EepromMap::IdentityAddress + EepromMap::IdentitySize);
  }

  // The EEPROM write requests since the log was cleared.
  std::vector<TFakeCall> Writes() const {
    std::vector<TFakeCall> writes;
    for (const TFakeCall& call : Bench.Fake->ControlLog()) {
      if (call.Kind == TFakeCall::Vendor && call.Request == vrEepromWrite) writes.push_back(call);
    }
    return writes;
  }
  static std::uint32_t AddressOf(const TFakeCall& call) { return call.Value | (std::uint32_t{call.Index} << 16); }

  // The names in the Backup folder, sorted.
  std::vector<std::string> BackupFiles() const {
    std::vector<std::string> names;
    const std::string folder = GetBackupFolder(false);
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) return names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  TServiceBench Bench;
  TFakeWallClock Wall{Bench.Clock, {2025, 3, 4, 5, 6, 7}};
  std::string Serial;
  TBytes Area;
};
