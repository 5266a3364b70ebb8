#pragma once
// An instrument EEPROM image built from the table codec, the size of the fake instrument's
// EEPROM, a controller port serving it and a scanner link reading it through the EEPROM
// access class, as the power module meets them on a connected instrument. The service
// bench loads the same image into the fake instrument.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "engine/link/Eeprom.h"
#include "engine/link/ScannerLink.h"
#include "engine/power/EepromTables.h"
#include "tests/support/FakeInstrument.h"

struct TPortTables {
  TPortCodes Codes;
  std::vector<TDoubles> Level, GainA, GainB;
  TDoubles Receiver, ZeroCode;
};

struct TEepromImage {
  TBytes Memory = TBytes(FakeInstrument::EepromSize, 0xFF);

  void Put(std::uint32_t address, std::span<const std::uint8_t> data) {
    ASSERT_LE(address + data.size(), Memory.size());
    std::copy(data.begin(), data.end(), Memory.begin() + address);
  }
  // Writes data and CRC; returns the address after them.
  std::uint32_t PutBlock(std::uint32_t address, std::span<const std::uint8_t> data) {
    const TBytes block = MakeBlock(data);
    Put(address, block);
    return address + static_cast<std::uint32_t>(block.size());
  }

  void PutDirectory(std::uint32_t systemAddress) {
    PutBlock(EepromLayout::DirectoryAddress, EncodeDirectory({EepromLayout::DirectoryMarker, systemAddress}));
  }

  // The header, the gain steps and the two port areas (absent ports left unwritten);
  // returns the address after the second port's area.
  std::uint32_t PutPowerBlock(const TPowerHeader& h, const std::vector<std::uint16_t>& gainSteps, const TPortTables (&ports)[2],
                              int points) {
    PutBlock(EepromLayout::PowerBlockAddress, EncodePowerHeader(h));
    PutBlock(EepromLayout::GainStepsAddress, EncodeWords(gainSteps));
    const std::uint32_t stride = PowerPortStride(h.HardwareType, points, h.StepCount, h.GainStepCount);
    const double maxPower = h.MaxCalPowerMilli * 0.001;
    for (int p = 0; p < 2; ++p) {
      if (!h.Ports[p].Present) continue;
      std::uint32_t at = PowerPortAddress(p, h.GainStepCount, stride);
      at = PutBlock(at, EncodePortCodes(ports[p].Codes));
      auto row = [&](const TDoubles& values, bool level) {
        std::vector<std::uint16_t> words;
        if (IsPackedRowType(h.HardwareType)) {
          words = PackRow(values);
        } else {
          words = level ? EncodePlainLevelRow(values, maxPower) : EncodePlainGainRow(values);
        }
        at = PutBlock(at, EncodeWords(words));
      };
      for (const auto& r : ports[p].Level) row(r, true);
      for (const auto& r : ports[p].GainA) row(r, false);
      for (const auto& r : ports[p].GainB) row(r, false);
      if (h.HardwareType >= 3) row(ports[p].Receiver, false);
      if (h.HardwareType >= 4) row(ports[p].ZeroCode, false);
    }
    return PowerPortAddress(2, h.GainStepCount, stride);
  }

  void PutSystemBlock(std::uint32_t address, const TSystemHeader& h, const TSystemTerms (&ports)[2]) {
    PutBlock(address, EncodeSystemHeader(h));
    for (int p = 0; p < 2; ++p) {
      if (!h.Ports[p].Present) continue;
      const int m = static_cast<int>(ports[p].Tracking.size());
      PutBlock(SystemPortAddress(address, p, m), EncodeSystemData(ports[p]));
    }
  }
};

// The controller: EEPROM reads served from the image.
class TImagePort : public IVendorPort {
 public:
  explicit TImagePort(TEepromImage& image) : Image(image) {}
  bool Active = true;
  int Reads = 0;

  bool SessionActive() const override { return Active; }
  TVendorResult VendorRequest(const TVendorRequest& r, std::span<std::uint8_t> data) override {
    if (r.Request != vrEepromRead) return {true, 0};
    ++Reads;
    const std::size_t address = r.Value | (std::size_t{r.Index} << 16);
    if (address + data.size() > Image.Memory.size()) return {true, 0};
    std::memcpy(data.data(), &Image.Memory[address], data.size());
    return {true, static_cast<int>(data.size())};
  }

  TEepromImage& Image;
};

// The scheduler as the power module sees it. `OnPump` runs where the block reads let
// pending events run; it returns false for a shutdown.
class TImageScanner : public TScannerLink {
 public:
  explicit TImageScanner(TEepromImage& image)
      : Port(image), Access(Port, TEepromGuards{}, [this] { return OnPump ? OnPump() : true; }) {}

  int ReadEEPROM(std::uint32_t address, std::span<std::uint8_t> buffer) override {
    return Access.ReadEEPROM(address, buffer);
  }
  bool ReadEEPROMBlock(std::uint32_t& address, std::span<std::uint8_t> data) override {
    return Access.ReadEEPROMBlock(address, data);
  }
  std::string GetSerialNumber() override { return Access.GetSerialNumber(); }

  TImagePort Port;
  TEepromAccess Access;
  std::function<bool()> OnPump;
};
