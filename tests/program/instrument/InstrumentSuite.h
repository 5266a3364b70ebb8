#pragma once
// What every case of the instrument-path suite shares: the bed (skipping with the reason
// where umockdev cannot run), the Qt application the program's transport lives on, and the
// configured id pairs of the model rows.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "KvezoResources.h"
#include "core/AppContext.h"
#include "core/ResourceFile.h"
#include "engine/link/Device.h"
#include "engine/link/InstrumentConfig.h"
#include "engine/link/UsbLink.h"
#include "platform/LibusbTransport.h"
#include "tests/support/EmulatedAnalyzer/UsbBed.h"
#include "tests/support/QtApplication.h"

// Before anything else: the suite again under umockdev's preload, and the Qt application.
inline const bool InstrumentSuiteStarted = [] {
  RunUnderUsbBedPreload();
  ::testing::AddGlobalTestEnvironment(new TQtApplicationEnvironment);
  return true;
}();

// A case that needs the bed: skips with the reason when there is none.
class TBedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The built-in instrument configuration gives the model rows their ids.
    TAppContext::Instance().Install(std::make_unique<TResourceTable>(KvezoResources()));
    std::string reason;
    if (!UsbBedAvailable(&reason)) GTEST_SKIP() << "no emulated USB bus: " << reason;
    Bed = std::make_unique<TUsbBed>();
  }
  void TearDown() override {
    Boxes.clear();
    Bed.reset();
  }

  TEmulatedAnalyzer& AddBox(TAnalyzerSetup setup, int bus = 1, int port = 1) {
    Boxes.push_back(std::make_unique<TEmulatedAnalyzer>(*Bed, std::move(setup), bus, port));
    return *Boxes.back();
  }

  // The transport options the program makes from the built-in configuration.
  static TLibusbOptions ProgramOptions() {
    TDevice device;
    return MakeLibusbOptions(device, TInstrumentConfig::Load(""));
  }

  std::unique_ptr<TUsbBed> Bed;
  std::vector<std::unique_ptr<TEmulatedAnalyzer>> Boxes;
};
