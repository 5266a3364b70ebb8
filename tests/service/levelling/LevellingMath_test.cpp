// The small pieces of the levelling procedures: the drop window, the compression value,
// the display forms, the receiver-derived power, the result tables and the texts.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "service/model/levelling/LevellingMath.h"
#include "service/model/levelling/LevellingTables.h"
#include "service/model/levelling/LevellingTexts.h"

namespace {

TEST(LevellingMath, DropWindowIsFifteenToTwentyOneInclusive) {
  struct TCase {
    double Drop;
    bool Inside;
  };
  for (const TCase& c : {TCase{15, true}, TCase{21, true}, TCase{18, true}, TCase{14.99, false},
                         TCase{21.01, false}, TCase{-18, false}, TCase{std::nan(""), false},
                         TCase{std::numeric_limits<double>::infinity(), false}}) {
    EXPECT_EQ(DropInWindow(c.Drop), c.Inside) << c.Drop;
  }
}

TEST(LevellingMath, DropsAndCompression) {
  // Test level 10 dBm, the meter 18.2 dB lower, the receiver only 18.05 dB lower: the
  // receiver was compressed by 0.15 dB at the test level.
  const double meter = MeterDrop(10, -8.2);
  const double receiver = ReceiverDrop(-3.5, -21.55);
  EXPECT_DOUBLE_EQ(meter, 18.2);
  EXPECT_NEAR(receiver, 18.05, 1e-12);
  EXPECT_NEAR(CompressionValue(meter, receiver), 0.15, 1e-12);
  // A zero reference reading: -inf levels make a NaN drop, which is never inside.
  EXPECT_FALSE(DropInWindow(ReceiverDrop(-HUGE_VAL, -HUGE_VAL)));
}

TEST(LevellingMath, SensorReadingOfALevel) {
  EXPECT_DOUBLE_EQ(SensorWattsFromDbm(0), 1e-3);
  EXPECT_NEAR(SensorWattsFromDbm(-30), 1e-6, 1e-18);
  EXPECT_NEAR(SensorWattsFromDbm(10), 1e-2, 1e-15);
}

TEST(LevellingMath, PowerFromReceiverAndOffsets) {
  const std::vector<double> p{-2, -3.5, -10};
  const std::vector<double> r{0.1, 0.5, 1};
  const std::vector<double> k = MeterReceiverOffsets(p, r);
  ASSERT_EQ(k.size(), 3u);
  EXPECT_NEAR(k[0], -2 + 20, 1e-12);
  EXPECT_NEAR(k[2], -10, 1e-12);
  // Back again: the meter's levels.
  const std::vector<double> back = PowerFromReceiver(r, k);
  for (std::size_t i = 0; i < p.size(); ++i) EXPECT_NEAR(back[i], p[i], 1e-12) << i;
  // A receiver reading 6 dB higher at the same offsets.
  EXPECT_NEAR(PowerFromReceiver({0.2}, {k[0]})[0], -2 + 20 * std::log10(2.0), 1e-12);
  // A zero reading is -inf, left for the plausibility check to report; shorter lists bound.
  const std::vector<double> zero = PowerFromReceiver({0, 1}, {5});
  ASSERT_EQ(zero.size(), 1u);
  EXPECT_TRUE(std::isinf(zero[0]) && zero[0] < 0);
}

TEST(LevellingMath, StepNearTheSensorFloor) {
  // trunc(10 - floor): the sensor floors by name.
  EXPECT_EQ(StepForSensorFloor(-2), 12);
  EXPECT_EQ(StepForSensorFloor(-10), 20);
  EXPECT_EQ(StepForSensorFloor(-20), 30);
  EXPECT_EQ(StepForSensorFloor(-2.7), 12);
  EXPECT_EQ(StepForSensorFloor(std::nan("")), 0);
}

TEST(LevellingTables, SizedEmptiedAndCheckedAgainstThePointCount) {
  std::array<std::vector<int>, 2> codes, steps;
  std::array<std::vector<double>, 2> powers, meter, reference;
  TLevellingTables tables{codes, steps, powers, meter, reference};
  EXPECT_FALSE(tables.HasTestLevel(0, 247));
  tables.SizeTestLevel(1, 247);
  EXPECT_TRUE(tables.HasTestLevel(1, 247));
  EXPECT_FALSE(tables.HasTestLevel(0, 247)) << "the other port is untouched";
  // Another point count: the tables count as missing, never read past their end.
  EXPECT_FALSE(tables.HasTestLevel(1, 51));
  EXPECT_FALSE(tables.HasTestLevel(1, 0));
  tables.SizeRCompression(1, 247);
  EXPECT_TRUE(tables.HasRCompression(1, 247));
  tables.EmptyRCompression(1);
  EXPECT_FALSE(tables.HasRCompression(1, 247));
  EXPECT_TRUE(tables.HasTestLevel(1, 247));
  tables.EmptyTestLevel(1);
  EXPECT_FALSE(tables.HasTestLevel(1, 247));
  // A half-filled set (one table of another size) is missing too.
  tables.SizeTestLevel(0, 11);
  tables.TLPowers[0].pop_back();
  EXPECT_FALSE(tables.HasTestLevel(0, 11));
  // Ports outside 0..1 have nothing and change nothing.
  tables.SizeTestLevel(2, 11);
  tables.SizeTestLevel(-1, 11);
  EXPECT_FALSE(tables.HasTestLevel(2, 11));
  EXPECT_EQ(DacGain, InitialDacGain);
}

TEST(LevellingTexts, AsTheWindowShowsThem) {
  const std::vector<std::pair<std::string, std::string>> texts = {
      {CalibratingTestLevelText(10), "Calibration:   10 dBm..."},
      {CalibratingTestLevelText(-2.5), "Calibration:   -2.5 dBm..."},
      {TestLevelErrorText(10), "*** Calibration 10 dBm Error ***"},
      {TestLevelMissingText(1), "Source Port2 Test Level Not Calibrated"},
      {RCompressionText(7.25), "R-Receiver Compression at 7.25 dBm..."},
      {RCompressionMissingText(0), "Not Measured Compression Receiver R1"},
      {TCompressionText(10), "T-Receiver Compression at 10 dBm..."},
      {PowerAtStepText(12), "Power Measurement (Step Att = 12 dB)..."},
      {RAtStepText(62), "R-Channel Measurement (Step Att = 62 dB)..."},
      {LevellingCaption(1, PortPowerCaption), "Port 2 Power Measurement"},
      {LevellingCaption(0, TestLevelCaption), "Port 1 Test Power Level"},
  };
  for (const auto& [text, expected] : texts) EXPECT_EQ(text, expected);
}

}  // namespace
