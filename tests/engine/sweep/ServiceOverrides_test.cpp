// The service overrides as the instrument receives them: whole batches built by the real
// request builder over fake ranges, the attenuator setting and DAC code read back from the
// words, the DDS words against values worked out in integer arithmetic.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/sweep/ScanBatch.h"
#include "engine/sweep/ServiceSettings.h"
#include "tests/engine/sweep/ScannerFixture.h"

namespace {

class ServiceOverridesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TAppContext::Instance().Reset();
    Range.Reset(CreateFObject<TFakeRange>(nullptr, "A", nullptr));
    Range->Passes = {1, 0};
    Settings.Words = &Words;
    Settings.Service = &Service;
    Settings.DDSReference = 300e6;
  }
  void TearDown() override { TAppContext::Instance().Reset(); }

  // The point requests of an n-point sweep on port 1, the closing request left out.
  std::vector<TPointRequest> Sweep(int n) {
    Range->Points = DistinctPoints(n);
    std::vector<TPointRequest> points;
    for (const TCmdRequest& r : BuildScanBatch(*Range, Settings)) {
      if (r.Code() != scPointSetup && r.Code() != scEndOfBatch) points.push_back(TPointRequest::Decode(r));
    }
    EXPECT_EQ(points.size(), static_cast<std::size_t>(n));
    return points;
  }
  // The tagged words inverted: the setting and code the overrides chose.
  static std::vector<int> Steps(const std::vector<TPointRequest>& points) {
    std::vector<int> out;
    for (const TPointRequest& p : points) out.push_back(p.AttenuatorWord - 0x2000);
    return out;
  }
  static std::vector<int> Codes(const std::vector<TPointRequest>& points) {
    std::vector<int> out;
    for (const TPointRequest& p : points) out.push_back(p.LevelDacWord - 0x3000);
    return out;
  }

  TTaggedPowerWords Words;
  TServiceSettings Service{63};
  TBatchSettings Settings;
  TOwned<TFakeRange> Range;
};

TEST_F(ServiceOverridesTest, DacRampReachesTheSecondCodeAtTheLastPoint) {
  Service.SetAttControl(true);
  Service.SetDACRamp(true);
  Service.SetDACCode(100);
  Service.SetDACCode2(3100);
  const std::vector<int> codes = Codes(Sweep(31));
  EXPECT_EQ(codes[0], 100);
  EXPECT_EQ(codes[15], 1600);
  EXPECT_EQ(codes[30], 3100);
  Service.SetDACCode(0);
  Service.SetDACCode2(4095);
  const std::vector<int> full = Codes(Sweep(201));
  EXPECT_EQ(full[100], 2047);
  EXPECT_EQ(full[200], 4095);
  // Without the ramp the first code holds everywhere, and the attenuator sits at StepAtt.
  Service.SetDACRamp(false);
  const std::vector<TPointRequest> fixed = Sweep(31);
  EXPECT_EQ(Codes(fixed), std::vector<int>(31, 0));
  EXPECT_EQ(Steps(fixed), std::vector<int>(31, 10));
}

TEST_F(ServiceOverridesTest, StepRampSharesThePointsInBothDirections) {
  const struct {
    int From, To, N;
    std::vector<int> Expected;
  } rows[] = {
      {5, 8, 8, {5, 5, 6, 6, 7, 7, 8, 8}},
      {8, 5, 8, {8, 8, 7, 7, 6, 6, 5, 5}},
      {10, 20, 11, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
      {4, 4, 3, {4, 4, 4}},
  };
  Service.SetAttControl(true);
  Service.SetStepRamp(true);
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.From << " -> " << r.To);
    Service.SetStepAtt(r.From);
    Service.SetStepAtt2(r.To);
    EXPECT_EQ(Steps(Sweep(r.N)), r.Expected);
  }
}

TEST_F(ServiceOverridesTest, DescendingRampOverTheWholeAttenuatorGivesEachSettingOnceEndingAtZero) {
  Service.SetAttControl(true);
  Service.SetStepRamp(true);
  Service.SetStepAtt(62);
  Service.SetStepAtt2(0);
  std::vector<int> expected;
  for (int s = 62; s >= 0; --s) expected.push_back(s);
  EXPECT_EQ(Steps(Sweep(63)), expected);
  // And up again: 0 first, 62 last.
  Service.SetStepAtt(0);
  Service.SetStepAtt2(62);
  std::vector<int> up(expected.rbegin(), expected.rend());
  EXPECT_EQ(Steps(Sweep(63)), up);
  // 201 points from 10 to 20: the last two both reach 20.
  Service.SetStepAtt(10);
  Service.SetStepAtt2(20);
  const std::vector<int> many = Steps(Sweep(201));
  EXPECT_EQ(many[199], 20);
  EXPECT_EQ(many[200], 20);
}

TEST_F(ServiceOverridesTest, MeanderSwitchesEveryTenthOverTheRamp) {
  Service.SetAttControl(true);
  Service.SetStepMeander(true);
  Service.SetDACMeander(true);
  Service.SetDACRamp(true);
  Service.SetStepAtt(3);
  Service.SetStepAtt2(40);
  Service.SetDACCode(0);
  Service.SetDACCode2(4095);
  const std::vector<TPointRequest> points = Sweep(50);
  const std::vector<int> settings = Steps(points);
  const std::vector<int> codes = Codes(points);
  for (int i = 0; i < 50; ++i) {
    SCOPED_TRACE(i);
    const bool second = (i / 5) % 2 == 1;
    EXPECT_EQ(settings[static_cast<std::size_t>(i)], second ? 40 : 3);
    // Even tenths follow the ramp, odd ones hold the second code.
    EXPECT_EQ(codes[static_cast<std::size_t>(i)], second ? 4095 : 4095 * i / 49);
  }
}

TEST_F(ServiceOverridesTest, DdsSweepWordsRoundHalfUpOnBothRecords) {
  Service.SetDDSSweep(true);
  Service.SetDDSmin(80);
  Service.SetDDSmax(90);
  const std::vector<TPointRequest> points = Sweep(11);
  // 85 MHz over a 300 MHz reference: 85 * 2^48 / 300, half up, in whole numbers.
  const std::uint64_t word5 = (std::uint64_t{85} * (std::uint64_t{1} << 49) + 300) / 600;
  EXPECT_EQ(points[5].SourceDdsWord, word5);
  EXPECT_EQ(points[5].LoDdsWord, word5);
  EXPECT_EQ(points[0].SourceDdsWord, (std::uint64_t{80} * (std::uint64_t{1} << 49) + 300) / 600);
  EXPECT_EQ(points[10].LoDdsWord, (std::uint64_t{90} * (std::uint64_t{1} << 49) + 300) / 600);
  // The attenuator control is off: the points keep their own power words.
  EXPECT_EQ(points[5].AttenuatorWord, 0x1000 + 5);
  EXPECT_EQ(points[5].LevelDacWord, 0x3000 + 5);
}

TEST_F(ServiceOverridesTest, SinglePointSweepsTakeTheFirstCodeAndDdsMin) {
  Service.SetAttControl(true);
  Service.SetDACRamp(true);
  Service.SetStepRamp(true);
  Service.SetDACCode(700);
  Service.SetDACCode2(3000);
  Service.SetDDSSweep(true);
  const std::vector<TPointRequest> one = Sweep(1);
  EXPECT_EQ(Codes(one), std::vector<int>{700});
  EXPECT_EQ(Steps(one), std::vector<int>{10});
  const std::uint64_t ddsMin = (std::uint64_t{82} * (std::uint64_t{1} << 49) + 300) / 600;
  EXPECT_EQ(one[0].SourceDdsWord, ddsMin);

  // Single-point mode measures point 5 of 11 and gives it that point's overrides.
  Range->Points = DistinctPoints(11);
  Range->SinglePoint = true;
  Range->SinglePort = 1;
  Range->SingleIndex = 5;
  const TPointRequest single = TPointRequest::Decode(BuildScanBatch(*Range, Settings)[1]);
  EXPECT_EQ(single.Code, EncodePointCode({5, 1, false}));
  EXPECT_EQ(single.LevelDacWord, 0x3000 + 700 + 2300 * 5 / 10);
  EXPECT_EQ(single.SourceDdsWord, (std::uint64_t{84} * (std::uint64_t{1} << 49) + 300) / 600);
}

TEST_F(ServiceOverridesTest, NoDdsReferenceKeepsThePointsWords) {
  Service.SetDDSSweep(true);
  for (double reference : {0.0, std::nan("")}) {
    SCOPED_TRACE(reference);
    Settings.DDSReference = reference;
    const std::vector<TPointRequest> points = Sweep(4);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(points[static_cast<std::size_t>(i)].SourceDdsWord, static_cast<std::uint64_t>(1000 * i));
      EXPECT_EQ(points[static_cast<std::size_t>(i)].LoDdsWord, static_cast<std::uint64_t>(1000 * i + 50));
    }
  }
}

TEST_F(ServiceOverridesTest, WithAttenuatorControlOffThePatternsChangeNoByte) {
  Service.SetStepRamp(true);
  Service.SetStepMeander(true);
  Service.SetDACRamp(true);
  Service.SetDACMeander(true);
  Service.SetStepAtt(40);
  Service.SetDACCode(1234);
  Range->Passes = {1 | 2 | 4, 1 | 4};
  Range->FOM = true;
  Range->Points = DistinctPoints(25);
  const TRequestBatch with = BuildScanBatch(*Range, Settings);
  Settings.Service = nullptr;
  const TRequestBatch without = BuildScanBatch(*Range, Settings);
  EXPECT_EQ(with, without);
}

}  // namespace
