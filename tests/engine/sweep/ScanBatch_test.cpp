/*
 * Builds request batches from a fake range and batch settings, then checks the order, codes,
 * timing and words of the requests. The batch tests change the range or the settings first, call
 * Build, and read the result as one line of text or split it into point requests and setups. Fake
 * points and power words carry numbers made from point, port and block, so a wrong word shows
 * where it came from. Other tests call the service adjustment functions directly, ask which ranges
 * need a sweep, or read the current settings through the application context. The fixture resets
 * that shared context before and after its tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "engine/sweep/ScanBatch.h"
#include "engine/sweep/ServiceSettings.h"
#include "tests/engine/sweep/ScannerFixture.h"

namespace {

class ScanBatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TAppContext::Instance().Reset();
    // No owner and no log: the TOwned member holds the range, and the fake skips its log writes
    // when the log pointer is null. The range starts with three distinct points.
    Range.Reset(CreateFObject<TFakeRange>(nullptr, "A", nullptr));
    // Settings keeps a plain pointer, so Words has to stay a member that lives as long as the
    // fixture.
    Settings.Words = &Words;
    Settings.PortSwitchTicks = 2000;
  }
  void TearDown() override { TAppContext::Instance().Reset(); }

  TRequestBatch Build() { return BuildScanBatch(*Range, Settings); }
  // The point requests (and the closing one) of a batch, without the setups.
  static std::vector<TPointRequest> Points(const TRequestBatch& batch) {
    std::vector<TPointRequest> points;
    for (const TCmdRequest& r : batch) {
      // The closing request passes this filter too, so a batch yields one entry more than it has
      // measured points, and the closing one is last.
      if (r.Code() != scPointSetup) points.push_back(TPointRequest::Decode(r));
    }
    return points;
  }
  static std::vector<TPointSetupRequest> Setups(const TRequestBatch& batch) {
    std::vector<TPointSetupRequest> setups;
    for (const TCmdRequest& r : batch) {
      if (r.Code() == scPointSetup) setups.push_back(TPointSetupRequest::Decode(r));
    }
    return setups;
  }

  TTaggedPowerWords Words;
  TBatchSettings Settings;
  TOwned<TFakeRange> Range;
};

// One range setup and the batch expected from it. Passes holds a bit mask per port: 1 is the
// ordinary pass, 2 the first offset pass and 4 the second. SinglePort, SingleIndex and ClosingPort
// count from 0, while the text in Expected counts ports from 1.
struct TSequenceCase {
  const char* Name;
  std::array<std::uint32_t, 2> Passes;
  bool SinglePoint;
  int SinglePort;
  int SingleIndex;
  bool FOM;
  const char* Expected;
  // The closing request carries the fields of point 0 (or the single point) of this port
  // and block: 0 ordinary, else 1 + 2 source + receiver of the offset blocks.
  int ClosingPort;
  int ClosingPoint;
  int ClosingBlock;
};

// Repeats the numbering of DistinctPoints: point 2, block 4 gives 2400. Blocks stop at 4 and the
// local oscillator adds 50, so words of different points or blocks cannot coincide.
std::uint64_t BlockWord(int point, int block) { return static_cast<std::uint64_t>(1000 * point + 100 * block); }

TEST_F(ScanBatchTest, PortsPassesAndTheClosingRequest) {
  // With several ports the closing request follows the last port that is swept, and takes the
  // first pass of that port: masks {1, 1 | 4} close on port 2 with the ordinary block 0, while {2
  // | 4, 0} closes on port 1 with offset block 1. A single point ignores the masks, as the last
  // case shows with both at 0.
  const TSequenceCase cases[] = {
      {"ordinary pass on port 1, ordinary and second offset pass on port 2", {1, 1 | 4}, false, 0, 0, false,
       "setup P1:0 P1:1 P1:2 setup P2:0 P2:1 P2:2 P2:0* P2:1* P2:2* end", 1, 0, 0},
      {"port 1 alone", {1, 0}, false, 0, 0, false, "setup P1:0 P1:1 P1:2 end", 0, 0, 0},
      {"port 2 alone closes on port 2", {0, 1}, false, 0, 0, false, "setup P2:0 P2:1 P2:2 end", 1, 0, 0},
      {"offset passes only: the closing request takes the first pass", {2 | 4, 0}, false, 0, 0, true,
       "setup P1:0 P1:1 P1:2 P1:0* P1:1* P1:2* end", 0, 0, 1 + 0 + 0},
      {"all three passes on both ports", {7, 7}, false, 0, 0, true,
       "setup P1:0 P1:1 P1:2 P1:0 P1:1 P1:2 P1:0* P1:1* P1:2* setup P2:0 P2:1 P2:2 P2:0 P2:1 P2:2 P2:0* P2:1* P2:2* end",
       1, 0, 0},
      {"single point with offset mode on measures the first offset pass", {1, 1}, true, 1, 2, true,
       "setup P2:2 end", 1, 2, 1 + 2 + 1},
      {"single point with offset mode off measures the ordinary pass", {0, 0}, true, 0, 1, false,
       "setup P1:1 end", 0, 1, 0},
  };
  for (const TSequenceCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The range is reused from case to case, so each field that a case depends on is written again
    // here.
    Range->Passes = c.Passes;
    Range->SinglePoint = c.SinglePoint;
    Range->SinglePort = c.SinglePort;
    Range->SingleIndex = c.SingleIndex;
    Range->FOM = c.FOM;
    const TRequestBatch batch = Build();
    EXPECT_EQ(DescribeBatch(batch), c.Expected);
    // back() needs a batch with at least one request that is no setup; the closing request meets
    // that in these cases.
    const TPointRequest closing = Points(batch).back();
    EXPECT_EQ(closing.Code, scEndOfBatch);
    EXPECT_EQ(closing.SourceDdsWord, BlockWord(c.ClosingPoint, c.ClosingBlock));
    EXPECT_EQ(closing.LoDdsWord, BlockWord(c.ClosingPoint, c.ClosingBlock) + 50);
    // The base 0x1000 comes from GetAttenuatorWord and 0x3000 from GetDacWord. For port 2, point 2
    // the fake's power step is 12 and its DAC code 102.
    EXPECT_EQ(closing.AttenuatorWord, 0x1000 + 10 * c.ClosingPort + c.ClosingPoint);
    EXPECT_EQ(closing.LevelDacWord, 0x3000 + 100 * c.ClosingPort + c.ClosingPoint);
  }
}

TEST_F(ScanBatchTest, EachPassTakesItsBlockAndTheSourcePortsPowerWords) {
  Range->Passes = {1 | 2 | 4, 1 | 2 | 4};
  const std::vector<TPointRequest> points = Points(Build());
  // Two ports with three passes of three points make 18, and the closing request is the
  // nineteenth.
  ASSERT_EQ(points.size(), 19u);
  // Port 1: ordinary, offset [0][0], offset [0][1]; port 2: ordinary, [1][1], [1][0].
  const int blocks[2][3] = {{0, 1, 2}, {0, 4, 3}};
  for (int port = 0; port < 2; ++port) {
    for (int pass = 0; pass < 3; ++pass) {
      for (int i = 0; i < 3; ++i) {
        // Requests are ordered by port, then pass, then point: port 1, pass 2, point 0 (all from
        // 0) is entry 9 + 6 = 15.
        const TPointRequest& r = points[static_cast<std::size_t>(port * 9 + pass * 3 + i)];
        SCOPED_TRACE(testing::Message() << "port " << port << " pass " << pass << " point " << i);
        // Only the second offset pass is marked in the code. The ordinary and the first offset
        // pass share their codes, so the DDS words below are what tells them apart.
        EXPECT_EQ(r.Code, EncodePointCode({i, port, pass == 2}));
        EXPECT_EQ(r.SourceDdsWord, BlockWord(i, blocks[port][pass]));
        EXPECT_EQ(r.LoDdsWord, BlockWord(i, blocks[port][pass]) + 50);
        // Power words depend on source port and point but not on the pass.
        EXPECT_EQ(r.AttenuatorWord, 0x1000 + 10 * port + i);
        EXPECT_EQ(r.LevelDacWord, 0x3000 + 100 * port + i);
      }
    }
  }
}

// A setup is sent when the timing or the source port differs from the previous request, not once
// per point. Here point 2 has its own bandwidth, which splits each port's pass into two groups.
TEST_F(ScanBatchTest, SetupCarriesTimingPortMirrorAndSwitchDelay) {
  Range->Passes = {1, 1};
  Settings.MirrorIF2 = true;
  for (TFakePoint& p : Range->Points) {
    p.IFBW = 10e3;
    p.Synth.Source.DelayTicks = 10;
    p.Synth.Lo.DelayTicks = 20;
    // The delay counts 200000 ticks per unit, and the larger of the two record delays is added:
    // 195.3 + 20 is cut to 215.
    p.Delay = 0.0009765625;  // 195.3 ticks
  }
  Range->Points[2].IFBW = 30;
  const TRequestBatch batch = Build();
  EXPECT_EQ(DescribeBatch(batch), "setup P1:0 P1:1 setup P1:2 setup P2:0 P2:1 setup P2:2 setup end");
  const std::vector<TPointSetupRequest> setups = Setups(batch);
  ASSERT_EQ(setups.size(), 5u);
  for (const TPointSetupRequest& s : setups) {
    EXPECT_EQ(s.DelayTicks, 215);
    EXPECT_EQ(s.MirrorIF2, 1);
    EXPECT_EQ(s.PortSwitchTicks, 2000);
  }
  EXPECT_EQ(setups[0].IFCode, 0x030A);
  EXPECT_EQ(setups[1].IFCode, 0x001E);
  // The third setup opens port 2, which is 1 in the request because ports count from 0 there.
  EXPECT_EQ(setups[2].SourcePort, 1);
  // The closing request is timed like point 0 again.
  EXPECT_EQ(setups[4].IFCode, 0x030A);
  EXPECT_EQ(setups[4].SourcePort, 1);
}

TEST_F(ScanBatchTest, FlagChangeRaisesTheDelayBothWays) {
  // Six points give five changes to compare; the range's passes stay at their default, one
  // ordinary pass on port 1.
  Range->Points = DistinctPoints(6);
  // Low flag bits of source / local oscillator per point; 0x08 is above the low three.
  const std::uint8_t source[] = {0, 1, 1, 0, 0x08, 0};
  const std::uint8_t lo[] = {0, 0, 0, 0, 0, 4};
  for (std::size_t i = 0; i < 6; ++i) {
    Range->Points[i].Synth.Source.Flags = source[i];
    Range->Points[i].Synth.Lo.Flags = lo[i];
  }
  const TRequestBatch batch = Build();
  // Point 0 keeps delay 0; point 1 changes to 30; 2 back to 0; 3 raised again (flags back
  // to 0); 4 only bit 3 changed: 0; 5 the local oscillator's flags: 30. The closing request
  // (point 0's flags after point 5's) is raised too, and so needs no setup of its own.
  EXPECT_EQ(DescribeBatch(batch), "setup P1:0 setup P1:1 setup P1:2 setup P1:3 setup P1:4 setup P1:5 end");
  std::vector<int> delays;
  for (const TPointSetupRequest& s : Setups(batch)) delays.push_back(s.DelayTicks);
  EXPECT_EQ(delays, (std::vector<int>{0, 30, 0, 30, 0, 30}));
}

// The larger record delay is taken, not the sum, and the point's own delay is added and truncated.
// A negative point delay adds nothing, and a total above 0xFFFF stays at 0xFFFF: 0xFFF0 + 200000
// would otherwise wrap. The 1e300 case needs the limit applied before the conversion to an
// integer, which is undefined for a double out of range.
TEST_F(ScanBatchTest, DelayOfRecordsAndPointStaysWithinSixteenBits) {
  struct {
    std::uint16_t Source, Lo;
    double Delay;
    int Expected;
  } cases[] = {
      {5, 7, 0.0, 7},
      {100, 7, 0.000014, 102},  // 2.8 ticks truncated
      {0, 0, 0.25, 50000},
      {0xFFF0, 3, 1.0, 0xFFFF},
      {0, 0, 1e300, 0xFFFF},
      {9, 0, -1.0, 9},
  };
  for (const auto& c : cases) {
    Range->Points = DistinctPoints(1);
    Range->Points[0].Synth.Source.DelayTicks = c.Source;
    Range->Points[0].Synth.Lo.DelayTicks = c.Lo;
    Range->Points[0].Delay = c.Delay;
    const std::vector<TPointSetupRequest> setups = Setups(Build());
    // One point gives one setup, since the closing request repeats that point's timing.
    ASSERT_EQ(setups.size(), 1u);
    EXPECT_EQ(setups[0].DelayTicks, c.Expected) << c.Delay;
  }
}

// The two ramps divide differently. The attenuator's expected values share the points among the
// settings: 2 to 5 are four settings, so point 1 of 5 adds 4 * 1 / 5 = 0 and point 4 adds 3. The
// DAC code is interpolated to the last point: 100 + 3900 * 1 / 4 = 1075. The DAC's divisor N - 1
// is zero for one point, where the first setting is expected.
TEST(ServiceAdjustments, AttenuatorAndDacOverPoints) {
  struct TCase {
    const char* Name;
    TServiceSettings Service;
    int N, I, Att, Dac;
  };
  auto service = [](int att, int att2, bool ramp, bool meander, int dac, int dac2, bool dacRamp, bool dacMeander) {
    TServiceSettings s;
    s.AttControl = 1;
    s.StepAtt = att;
    s.StepAtt2 = att2;
    s.StepRamp = ramp;
    s.StepMeander = meander;
    s.DACCode = dac;
    s.DACCode2 = dac2;
    s.DACRamp = dacRamp;
    s.DACMeander = dacMeander;
    return s;
  };
  // The meander switches by tenths of the sweep: point 5 of 20 lies in tenth 2 and gets the first
  // setting, point 3 in tenth 1 and gets the second. It wins when the ramp is on as well. The
  // extreme case needs arithmetic wider than 32 bits: 4294967295 * 2 / 3 = 2863311530, added to
  // -2147483647, is 715827883.
  const TCase cases[] = {
      {"fixed", service(3, 9, false, false, 100, 4000, false, false), 10, 7, 3, 100},
      {"ramp start", service(2, 5, true, false, 100, 4000, true, false), 5, 0, 2, 100},
      {"ramp middle", service(2, 5, true, false, 100, 4000, true, false), 5, 1, 2, 1075},
      {"ramp end", service(2, 5, true, false, 100, 4000, true, false), 5, 4, 5, 4000},
      {"ramp down", service(9, 1, true, false, 4000, 100, true, false), 4, 1, 7, 2700},
      {"ramp down ends at the second setting", service(9, 1, true, false, 4000, 100, true, false), 9, 8, 1, 100},
      {"ramp of one point", service(2, 5, true, false, 100, 4000, true, false), 1, 0, 2, 100},
      {"meander even tenth", service(2, 5, false, true, 100, 4000, false, true), 20, 5, 2, 100},
      {"meander odd tenth", service(2, 5, false, true, 100, 4000, false, true), 20, 3, 5, 4000},
      {"meander over ramp", service(2, 5, true, true, 100, 4000, true, true), 10, 1, 5, 4000},
      {"extreme settings stay integers", service(-2147483647, 2147483647, true, false, 0, 2147483647, true, false),
       3, 2, 715827883, 2147483647},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The functions take the point index before the count, the reverse of the order in the table.
    EXPECT_EQ(ServiceAttenuatorSetting(c.Service, c.I, c.N), c.Att);
    EXPECT_EQ(ServiceDacCode(c.Service, c.I, c.N), c.Dac);
  }
}

TEST(ServiceAdjustments, DdsWordsSweepRoundHalfUpAndKeepTheirLow48Bits) {
  // With a reference of 2^48 MHz the word is the frequency in MHz.
  const double reference = 281474976710656.0 * 1e6;
  const std::uint64_t two48 = std::uint64_t{1} << 48;
  struct {
    double Min, Max;
    int N, I;
    double Reference;
    // Empty where no word can be formed: a frequency that is not a number, or a reference that is
    // zero, negative, infinite or not a number.
    std::optional<std::uint64_t> Word;
  } cases[] = {
      {82, 86, 5, 0, reference, 82},
      {82, 86, 5, 1, reference, 83},
      {82, 86, 5, 4, reference, 86},
      {82, 86, 9, 1, reference, 83},    // 82.5 rounds up
      {82, 85, 9, 1, reference, 82},    // 82.375
      {82.5, 86, 1, 0, reference, 83},  // one point: DDSmin
      {281474976710661.0, 0, 1, 0, reference, 5},  // 2^48 + 5 aliases as the accumulator does
      {-5, 86, 3, 0, reference, two48 - 5},
      {std::nan(""), 86, 3, 0, reference, std::nullopt},
      {82, 86, 5, 1, 0, std::nullopt},
      {82, 86, 5, 1, -320e6, std::nullopt},
      {82, 86, 5, 1, std::numeric_limits<double>::infinity(), std::nullopt},
      {82, 86, 5, 1, std::nan(""), std::nullopt},
  };
  for (const auto& c : cases) {
    TServiceSettings s;
    s.DDSSweep = 1;
    s.DDSmin = c.Min;
    s.DDSmax = c.Max;
    EXPECT_EQ(ServiceDdsWord(s, c.I, c.N, c.Reference), c.Word) << c.Min << " " << c.I << " " << c.Reference;
  }
}

// With ten points a meander tenth is one point, so odd points get attenuator setting 4 and even
// ones 1. The DAC ramp from 200 to 263 rises by 63 / 9 = 7 per point, and the sweep from 0 to 9
// MHz makes the DDS word equal to the point index.
TEST_F(ScanBatchTest, ServiceAdjustmentsReachEveryRequestAndTheClosingOneAsPointZero) {
  TServiceSettings service;
  service.AttControl = 1;
  service.StepAtt = 1;
  service.StepAtt2 = 4;
  service.StepMeander = 1;
  service.DACCode = 200;
  service.DACCode2 = 263;
  service.DACRamp = 1;
  service.DDSSweep = 1;
  service.DDSmin = 0;
  service.DDSmax = 9;
  // Points to a local, so the batch has to be built before this test returns.
  Settings.Service = &service;
  Settings.DDSReference = 281474976710656.0 * 1e6;  // words in MHz
  Range->Points = DistinctPoints(10);
  const std::vector<TPointRequest> points = Points(Build());
  ASSERT_EQ(points.size(), 11u);
  for (int i = 0; i < 11; ++i) {
    const int n = i < 10 ? i : 0;  // the closing request counts as point 0
    SCOPED_TRACE(i);
    // The base 0x2000 shows that the word now comes from GetModelAttenuatorWord instead of
    // GetAttenuatorWord.
    EXPECT_EQ(points[static_cast<std::size_t>(i)].AttenuatorWord, 0x2000 + (n % 2 ? 4 : 1));
    EXPECT_EQ(points[static_cast<std::size_t>(i)].LevelDacWord, 0x3000 + 200 + 7 * n);
    // Source and local oscillator get the same swept word, in place of the 1000 n and 1000 n + 50
    // of the points' own blocks.
    EXPECT_EQ(points[static_cast<std::size_t>(i)].SourceDdsWord, static_cast<std::uint64_t>(n));
    EXPECT_EQ(points[static_cast<std::size_t>(i)].LoDdsWord, static_cast<std::uint64_t>(n));
  }
}

// A normal sweep needs points, a pass on at least one port and a mode other than hold. A single
// point is measured even in hold and without passes, but its port has to be 0 or 1 and its index
// below the point count: index 3 of 3 points is already outside.
TEST_F(ScanBatchTest, WhichRangesAreSwept) {
  struct {
    const char* Name;
    std::array<std::uint32_t, 2> Passes;
    TTriggerMode Mode;
    bool Single;
    int Port, Index, Points;
    bool Swept;
  } cases[] = {
      {"continuous", {1, 0}, TTriggerMode::Continuous, false, 0, 0, 3, true},
      {"single", {0, 4}, TTriggerMode::Single, false, 0, 0, 3, true},
      {"hold", {1, 1}, TTriggerMode::Hold, false, 0, 0, 3, false},
      {"no passes", {0, 0}, TTriggerMode::Continuous, false, 0, 0, 3, false},
      {"single point in hold", {0, 0}, TTriggerMode::Hold, true, 1, 2, 3, true},
      {"single point beyond the list", {1, 0}, TTriggerMode::Hold, true, 0, 3, 3, false},
      {"single point on no port", {1, 0}, TTriggerMode::Hold, true, 2, 0, 3, false},
      {"no points", {1, 0}, TTriggerMode::Continuous, false, 0, 0, 0, false},
  };
  for (const auto& c : cases) {
    Range->Passes = c.Passes;
    Range->Mode = c.Mode;
    Range->SinglePoint = c.Single;
    Range->SinglePort = c.Port;
    Range->SingleIndex = c.Index;
    Range->Points = DistinctPoints(c.Points);
    EXPECT_EQ(NeedsScanItem(*Range), c.Swept) << c.Name;
  }
}

TEST_F(ScanBatchTest, ModuleSettingsFallBackWithoutModules) {
  const TBatchSettings settings = CurrentBatchSettings();
  // Stops the test here on null, because the next line dereferences the pointer.
  ASSERT_NE(settings.Words, nullptr);
  // The fixture's Words would answer 0x3000 + 5000 = 0x4388, so this value shows that the fallback
  // is in use.
  EXPECT_EQ(settings.Words->GetDacWord(5000), 0xF000);
  EXPECT_EQ(settings.Service, nullptr);
  EXPECT_EQ(settings.PortSwitchTicks, 2000);
  // The interface type is named because the object is attached under that type; deduction would
  // give TTaggedPowerWords.
  TAppContext::Instance().Attach<IPowerWords>(&Words);
  TServiceSettings service;
  TAppContext::Instance().Attach<TServiceSettings>(&service);
  EXPECT_EQ(CurrentBatchSettings().Words, &Words);
  EXPECT_EQ(CurrentBatchSettings().Service, &service);
}

}  // namespace
