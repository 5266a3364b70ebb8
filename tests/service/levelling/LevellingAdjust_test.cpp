// The level adjustment on the bench: the attenuator and DAC settings go out in the point
// requests of the single-point measurement, the program's meter module reads the simulated
// port through the fake sensor library.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/sweep/ServiceSettings.h"
#include "service/model/levelling/LevellingAdjust.h"
#include "service/model/levelling/LevellingMath.h"
#include "service/model/levelling/LevellingTables.h"
#include "tests/service/levelling/LevellingBench.h"

namespace {

// Passes everything on and keeps what the adjustment did: the readings, every attenuator
// setting asked for, the DAC code after every change.
class TLoggingLevelControl : public ILevelControl {
 public:
  explicit TLoggingLevelControl(ILevelControl& inner) : Inner(inner) {}
  bool ReadLevel(double frequency, double& dbm) override {
    const bool ok = Inner.ReadLevel(frequency, dbm);
    if (ok) Readings.push_back(dbm);
    return ok;
  }
  int GetStepAtt() const override { return Inner.GetStepAtt(); }
  void SetStepAtt(int setting) override {
    StepAsked.push_back(setting);
    Inner.SetStepAtt(setting);
  }
  int GetDACCodeRel() const override { return Inner.GetDACCodeRel(); }
  void SetDACCodeRel(int code) override {
    Inner.SetDACCodeRel(code);
    Codes.push_back(Inner.GetDACCodeRel());
  }
  void Clear() {
    Readings.clear();
    StepAsked.clear();
    Codes.clear();
  }
  std::vector<double> Readings;
  std::vector<int> StepAsked;
  std::vector<int> Codes;

 private:
  ILevelControl& Inner;
};

constexpr double Target = 10;
constexpr double PointFrequency = 1.8e9;

class LevellingAdjust : public LevellingBenchTest {
 protected:
  void SetUp() override {
    LevellingBenchTest::SetUp();
    // Eleven points from 1 to 3 GHz; port 1 measures the fifth (1.8 GHz) alone.
    Bench.Sweep(11, 1e9, 3e9, 30000, 2);
    Bench.View->Channel->Range->SetSinglePointMode(0, 4);
    Bench.Connect();
    ASSERT_TRUE(PowerMeter->Connect());
    Service->SetAttControl(true);
    ControlPtr = std::make_unique<TServiceLevelControl>(*Service, *PowerMeter, [this] { return Cancelled; });
    LogPtr = std::make_unique<TLoggingLevelControl>(*ControlPtr);
  }

  // The model's level at the DAC offset code and step 10 lies `offset` dB from the target.
  void Place(double offset, int startStep = 10) {
    ASSERT_TRUE(Model.Source.SetMaxLevel(Target + offset + startStep));
    Service->SetStepAtt(startStep);
  }
  double ModelLevel() const {
    return Model.Source.Level(PointFrequency, Service->StepAtt, Service->DACCode);
  }

  bool Cancelled = false;
  // Made once the meter is in its slot.
  std::unique_ptr<TServiceLevelControl> ControlPtr;
  std::unique_ptr<TLoggingLevelControl> LogPtr;
  TServiceLevelControl& Control() { return *ControlPtr; }
  TLoggingLevelControl& Log() { return *LogPtr; }
};

TEST_F(LevellingAdjust, TableOfStartingLevels) {
  struct TCase {
    std::string Name;
    double Offset;     // level at the DAC offset code and the start step, relative to the target
    int LongStep;      // a setting whose attenuation is 1 dB more than its number; -1 none
    double Q, R;       // DAC law
    double Tolerance;
    int StartStep;
    std::vector<int> Steps;  // the attenuator settings asked for
  };
  const double r = 1.0 / 2000;
  const std::vector<TCase> cases = {
      {"within tolerance", 0.004, -1, 0, r, 0.01, 10, {}},
      {"3.7 dB high", 3.7, -1, 0, r, 0.01, 10, {14}},
      {"1.2 dB low", -1.2, -1, 0, r, 0.01, 10, {9}},
      {"2.4 dB high", 2.4, -1, 0, r, 0.01, 10, {13}},
      {"2.4 dB low", -2.4, -1, 0, r, 0.01, 10, {8}},
      // 14 lands 1.3 dB low, 13 0.7 dB high: back at 14 too low a second time, the coarse
      // stage stops and the DAC lifts the level.
      {"a long step", 3.7, 14, 0, r, 0.01, 10, {14, 13, 14}},
      {"curved DAC law, within 1 dB below", -0.6, -1, 2e-7, 1.0 / 3000, 0.05, 10, {}},
      {"at step 0, 2 dB low", -2, -1, 0, r, 0.01, 0, {-1}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<double> errors;
    if (c.LongStep >= 0) {
      errors.assign(static_cast<std::size_t>(c.LongStep) + 1, 0.0);
      errors.back() = 1;
    }
    ASSERT_TRUE(Model.Source.SetStepErrors(errors));
    ASSERT_TRUE(Model.Source.SetDacLaw(c.Q, c.R, TPowerModule::GetDacOffset()));
    Place(c.Offset, c.StartStep);
    Log().Clear();
    double gain = InitialDacGain;
    double level = Target, delta = 99;
    ASSERT_TRUE(AdjustLevel(Log(), gain, level, delta, c.Tolerance, PointFrequency));
    EXPECT_EQ(Log().StepAsked, c.Steps);
    // The meter read the model: the level reached is the model's at the final settings,
    // inside the tolerance, and delta is what the DAC added to the level at its offset code.
    EXPECT_NEAR(level, ModelLevel(), 1e-9);
    EXPECT_LE(std::fabs(level - Target), c.Tolerance);
    const double atOffset = Model.Source.Level(PointFrequency, Service->StepAtt, TPowerModule::GetDacOffset());
    EXPECT_NEAR(delta, level - atOffset, 1e-9);
    EXPECT_LE(Log().Readings.size(), 1u + 3u + 15u);
    if (c.Name == "within tolerance") {
      EXPECT_EQ(Log().Readings.size(), 1u);
      EXPECT_EQ(delta, 0);
      EXPECT_EQ(Service->StepAtt, c.StartStep);
      EXPECT_EQ(Control().GetDACCodeRel(), 0);
      EXPECT_EQ(gain, InitialDacGain);
    }
  }
}

TEST_F(LevellingAdjust, AtStepZeroTheDacAloneReachesTheTarget) {
  ASSERT_TRUE(Model.Source.SetDacLaw(0, 1.0 / 2000, TPowerModule::GetDacOffset()));
  Place(-2, 0);
  double gain = InitialDacGain, level = Target, delta = 0;
  ASSERT_TRUE(AdjustLevel(Log(), gain, level, delta, 0.01, PointFrequency));
  // The attenuator was asked once for -1 and stayed at 0; the rest is the DAC's.
  EXPECT_EQ(Log().StepAsked, std::vector<int>{-1});
  EXPECT_EQ(Service->StepAtt, 0);
  EXPECT_GT(Control().GetDACCodeRel(), 400);
  EXPECT_NEAR(delta, 2, 0.01);
}

TEST_F(LevellingAdjust, GainIsLearnedFromTheFirstFineMoveOnly) {
  ASSERT_TRUE(Model.Source.SetDacLaw(0, 1.0 / 2000, TPowerModule::GetDacOffset()));
  Place(-2, 0);
  double gain = InitialDacGain, level = Target, delta = 0;
  ASSERT_TRUE(AdjustLevel(Log(), gain, level, delta, 0.01, PointFrequency));
  // Codes: offset (0), then the fine rounds.
  ASSERT_GE(Log().Codes.size(), 3u);
  ASSERT_GE(Log().Readings.size(), 4u);  // start, after the refused step, two fine rounds
  const int offset = TPowerModule::GetDacOffset();
  const int c0 = Log().Codes[0], c1 = Log().Codes[1];
  const double l0 = Model.Source.Level(PointFrequency, 0, c0 + offset);
  const double l1 = Model.Source.Level(PointFrequency, 0, c1 + offset);
  // The model's codes per dB over that move (the gain lowers the level for a reading
  // above the target, so its sign is negative).
  EXPECT_NEAR(gain, -(c1 - c0) / (l1 - l0), 1e-9);
  // The second round moved more than 0.3 dB as well, and taught nothing.
  const double l2 = Model.Source.Level(PointFrequency, 0, Log().Codes[2] + offset);
  EXPECT_GT(std::fabs(l2 - l1), DacGainLearnDb);
  EXPECT_NE(gain, -(Log().Codes[2] - c1) / (l2 - l1));
}

TEST_F(LevellingAdjust, AMeterSwingingAroundTheWindowFailsAfterTenCoarseRounds) {
  // 2.5 dB high, 1.5 dB low, and so on: the setting climbs, never repeating a too-low one.
  int n = 0;
  Library.SetReadingProvider([&n](double) { return SensorWattsFromDbm(Target + (n++ % 2 == 0 ? 2.5 : -1.5)); });
  Service->SetStepAtt(10);
  double gain = InitialDacGain, level = Target, delta = 42;
  EXPECT_FALSE(AdjustLevel(Log(), gain, level, delta, 0.01, PointFrequency));
  EXPECT_EQ(Log().Readings.size(), 11u);
  EXPECT_EQ(Log().StepAsked, (std::vector<int>{13, 12, 15, 14, 17, 16, 19, 18, 21, 20}));
  EXPECT_EQ(level, Target);
  EXPECT_EQ(delta, 42);
}

TEST_F(LevellingAdjust, FailedCancelledOrNonFiniteReadingsFailTheAdjustment) {
  ASSERT_TRUE(Model.Source.SetDacLaw(0, 1.0 / 2000, TPowerModule::GetDacOffset()));
  struct TCase {
    std::string Name;
    std::function<void()> Arrange;
    int Readings;
  };
  const std::vector<TCase> cases = {
      {"meter fails at the third reading",
       [this] {
         Library.QueueStatus("rsnrpz_meass_fetchMeasurement", 0);
         Library.QueueStatus("rsnrpz_meass_fetchMeasurement", 0);
         Library.QueueStatus("rsnrpz_meass_fetchMeasurement", -1);
       },
       2},
      {"cancelled before", [this] { Cancelled = true; }, 0},
      {"not a number", [this] { Library.SetReadingProvider([](double) { return std::nan(""); }); }, 0},
      {"infinite", [this] { Library.SetReadingProvider([](double) { return HUGE_VAL; }); }, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Cancelled = false;
    ReadSensor(0);
    Place(3.7);
    c.Arrange();
    Log().Clear();
    double gain = InitialDacGain, level = Target, delta = 7;
    EXPECT_FALSE(AdjustLevel(Log(), gain, level, delta, 0.01, PointFrequency));
    EXPECT_EQ(static_cast<int>(Log().Readings.size()), c.Readings);
    EXPECT_EQ(level, Target);
    EXPECT_EQ(delta, 7);
  }
}

}  // namespace
