// The simulated source: its level law and the decoding of attenuator and DAC words.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "core/AppContext.h"
#include "engine/link/Device.h"
#include "engine/power/PowerModule.h"
#include "tests/support/SourceModel.h"

namespace {

// Installs a device of a given model row and DspKind in the application context, so that
// attenuator words can be made for that kind. The tests then check the simulated source from both
// sides: words must decode to the step or DAC code they were made from, and levels must follow the
// configured slope, step loss and DAC law. The level tests need no device, as they work on a model
// of their own.
void InstallDevice(int row, int dspKind) {
  auto device = std::make_unique<TDevice>();
  device->ModelIndex = static_cast<std::uint8_t>(row);
  device->CopyModelRow();
  device->DspKind = static_cast<std::uint8_t>(dspKind);
  TAppContext::Instance().Install(std::move(device));
}

TEST(SourceModel, EveryStepDecodesFromTheWordItMade) {
  struct TCase {
    int DspKind, Type, Steps;
  };
  // Types 3 and 4 appear under both kinds, with 62 steps for kind 1 and 76 for kind 2.
  for (const TCase& c : {TCase{1, 1, 62}, TCase{1, 2, 62}, TCase{1, 3, 62}, TCase{1, 4, 62}, TCase{2, 3, 76},
                         TCase{2, 4, 76}}) {
    TAppContext::Instance().Reset();
    InstallDevice(3, c.DspKind);
    for (int step = 0; step <= c.Steps; ++step) {
      EXPECT_EQ(TSourceModel::DecodeStep(c.Type, TPowerModule::MakeAttenuatorWord(c.Type, step), c.Steps), step)
          << "kind " << c.DspKind << " type " << c.Type << " step " << step;
    }
    // Words no step makes still give a step in range.
    for (std::uint16_t word : {std::uint16_t{0xFFFF}, std::uint16_t{0x8000}, std::uint16_t{0x1F}}) {
      const int step = TSourceModel::DecodeStep(c.Type, word, c.Steps);
      EXPECT_GE(step, 0);
      EXPECT_LE(step, c.Steps);
    }
  }
}

TEST(SourceModel, LevelFallsByTheStepLossAndRisesByTheDacGain) {
  TSourceModel model;
  ASSERT_TRUE(model.SetMaxLevel(8, -0.5));
  ASSERT_TRUE(model.SetDbPerStep(0.5));
  ASSERT_TRUE(model.SetStepErrors({0, 0.02, -0.03, 0.01}));
  ASSERT_TRUE(model.SetDacLaw(1e-7, 2e-3, 2048));
  // At 1 GHz the top level is 7.5, and 77 steps of 0.5 take about 38.5 off, which would give about
  // -31 without this floor.
  ASSERT_TRUE(model.SetMinLevel(-30));
  for (double f : {300e3, 3e9, 8.5e9}) {
    const double top = model.Level(f, 0, 2048);
    // The slope is per GHz: at 3 GHz the level is 8 - 1.5 = 6.5.
    EXPECT_NEAR(top, 8 - 0.5 * f / 1e9, 1e-12);
    for (int step : {1, 2, 3, 40}) EXPECT_NEAR(top - model.Level(f, step, 2048), model.StepLoss(step), 1e-12);
    // Two steps of 0.5 plus the error listed for step 2: 1 - 0.03 = 0.97.
    EXPECT_NEAR(model.StepLoss(2), 0.97, 1e-12);
    for (int code : {2048, 2100, 2300, 2600, 3000}) {
      const double x = code - 2048;
      // For code 2300 x is 252, so the gain is 20 * log10(1.51035), about 3.58 dB; at 2048 it is
      // zero.
      EXPECT_NEAR(model.Level(f, 4, code) - model.Level(f, 4, 2048), 20 * std::log10(1 + 1e-7 * x * x + 2e-3 * x),
                  1e-9);
    }
  }
  // Far below the output's floor the floor holds; a DAC law at or below zero gives it too.
  EXPECT_EQ(model.Level(1e9, 77, 2048), -30);
  // Here x is -2048 and the law gives about -2.68, which has no logarithm.
  EXPECT_EQ(model.Level(1e9, 0, 0), -30);
}

TEST(SourceModel, RefusesNonFiniteParametersAndDecodesEveryDacWord) {
  TSourceModel model;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(model.SetMaxLevel(nan));
  EXPECT_FALSE(model.SetMaxLevel(0, inf));
  // Zero is finite but still refused as the second argument.
  EXPECT_FALSE(model.SetRipple(1, 0));
  EXPECT_FALSE(model.SetDbPerStep(-inf));
  // One bad entry refuses the whole list.
  EXPECT_FALSE(model.SetStepErrors({0, nan}));
  EXPECT_FALSE(model.SetDacLaw(nan, 0, 0));
  EXPECT_FALSE(model.SetMinLevel(inf));
  EXPECT_EQ(model.Level(0, 0, 0), 10);  // the defaults are still in force

  for (int code : {0, 1, 2048, 4095}) {
    // The word is the code's 16-bit complement: 2048 is sent as 0xF7FF.
    EXPECT_EQ(TSourceModel::DecodeDac(static_cast<std::uint16_t>(~code & 0xFFFF)), code);
  }
  // Word 0 inverts to 65535, far above the top code 4095.
  EXPECT_EQ(TSourceModel::DecodeDac(0), 4095);  // outside the range: clamped
}

}  // namespace
