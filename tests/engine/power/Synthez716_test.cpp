/*
 * Checks how a target frequency becomes a synthesizer record of DDS word, dividers, flags, band
 * and delay ticks; GetRecordFrequency turns a record back into hertz, so a plan can be judged
 * without repeating the search. The source and the local oscillator have a chain each, with its
 * own tolerances and its own place in the search: a First call starts over, a Next call goes on
 * after the last success. Defaults come from the model row, so UseModelRow precedes construction.
 * The last tests cover those defaults, their validation and the conversion of delays to ticks.
 */
#include "engine/power/Synthez716.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/support/ModelRow.h"

namespace {

constexpr double IF = 10.7e6;
constexpr double MHz = 1e6;

// Plans a point frequency f as the scan range does for the source: spur test at f + IF,
// nominal and exact target f, both tolerances at the IF accuracy.
bool PlanSource(TSynt716& s, double f, TSynthRecord& out) {
  // The source chain needs its tolerances before it searches. The local-oscillator chain needs no
  // such step here, since it already holds the IF accuracy after construction, as the sweep test
  // checks.
  s.SourceChain.TolAbove = s.SourceChain.TolBelow = s.IFAccuracy;
  return s.FirstSourceSetting(out, f + IF, f, f);
}

TEST(Synt716Plan, SourceRecordsOfKnownPoints) {
  struct TCase {
    int Row;
    double FrequencyMHz;
    std::uint8_t Flags;
    std::uint8_t Band;
    std::uint16_t Ticks;
  };
  // Ticks are the delay in ms times 200: 0.07 gives 14, 0.1 on the lower rows gives 20, and 5 MHz
  // lies under the 10 MHz threshold, where Delay1 of 0.2 gives 40. Flags follow the route. On row
  // 6, 7000 MHz is three times 2333.3 MHz, which is above the 2200 MHz switch (bit 1), and the
  // target is above 6400 MHz (bit 6), hence 0x67; 6000 MHz is three times 2000 MHz and under 6400
  // MHz, hence 0x25.
  const TCase cases[] = {
      // Divided output with the half-octave filter high.
      {3, 1050, 0x06, 18, 14},
      {1, 1050, 0x06, 45, 20},
      // Below the delay threshold: mixed down with the main oscillator, undivided.
      {3, 5, 0x09, 9, 40},
      // 100 MHz + 1839 MHz = 1939 MHz, mixed and undivided.
      {0, 100, 0x01, 36, 20},
      {2, 100, 0x01, 36, 20},
      {3, 100, 0x01, 18, 14},
      {5, 100, 0x01, 18, 14},
      // 800 .. 1600 MHz: the PLL runs at twice the target.
      {3, 1200, 0x06, 27, 14},
      // Undivided and direct; 2500 MHz is above the high half-octave switch.
      {3, 1700, 0x05, 9, 14},
      {3, 2500, 0x07, 36, 14},
      // Second model: x3 above 5.5 GHz, x2 above 3.2 GHz, multiplier filter by target.
      {6, 7000, 0x67, 27, 14},
      {6, 4000, 0x45, 18, 14},
      {6, 3500, 0x05, 9, 14},
      {6, 6000, 0x25, 18, 14},
      {6, 5000, 0x47, 36, 14},
      // Second model without multiplier: direct is bit 5, mixing leaves bits 2 and 5 clear.
      {6, 2000, 0x21, 18, 14},
      {6, 100, 0x01, 9, 14},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << c.Row << " at " << c.FrequencyMHz << " MHz");
    UseModelRow(c.Row);
    TSynt716 s;
    TSynthRecord r;
    ASSERT_TRUE(PlanSource(s, c.FrequencyMHz * MHz, r));
    EXPECT_EQ(r.Flags, c.Flags);
    EXPECT_EQ(r.Band, c.Band);
    EXPECT_EQ(r.DelayTicks, c.Ticks);
    EXPECT_NEAR(s.GetRecordFrequency(r), c.FrequencyMHz * MHz, 0.001);
  }
}

}  // namespace

namespace {

// Every integer frequency of a 2000-point logarithmic sweep over the model's range gets a
// source record and then a local-oscillator record for the source's frequency plus the IF,
// both within the IF accuracy; a continued source search gives another record that is
// within it too.
TEST(Synt716Plan, EveryPointOfALogSweepGetsBothChainsWithinTolerance) {
  const std::pair<int, double> rows[] = {{0, 1.3e9}, {3, 3.2e9}, {6, 8e9}};
  for (auto [row, maxFrequency] : rows) {
    SCOPED_TRACE(testing::Message() << "row " << row);
    UseModelRow(row);
    TSynt716 s;
    const double tol = s.IFAccuracy;
    EXPECT_EQ(s.LoChain.TolAbove, tol);
    EXPECT_EQ(s.LoChain.TolBelow, tol);
    int failures = 0;
    const int points = 2000;
    // The failure count ends the sweep early, so a broken plan does not print thousands of
    // messages.
    for (int i = 0; i < points && failures < 5; ++i) {
      // Runs from 300 kHz at i = 0 to maxFrequency at i = 1999. The 1.0 makes the exponent a
      // floating-point division; in integers it would be 0 for every point but the last.
      const double f = std::round(300e3 * std::pow(maxFrequency / 300e3, i / (points - 1.0)));
      TSynthRecord source, lo, other;
      if (!PlanSource(s, f, source)) {
        ADD_FAILURE() << "no source record at " << f;
        ++failures;
        continue;
      }
      // The local oscillator is aimed at the frequency the source really reaches, not at the one
      // asked for, so the source's own error does not add to the difference between the two.
      const double fs = s.GetRecordFrequency(source);
      EXPECT_LE(std::fabs(fs - f), tol) << f;
      if (!s.FirstLoSetting(lo, f + IF, f, fs + IF)) {
        ADD_FAILURE() << "no LO record at " << f;
        ++failures;
        continue;
      }
      EXPECT_LE(std::fabs(s.GetRecordFrequency(lo) - (fs + IF)), tol) << f;
      // Goes on from the source record found above. The search for the local oscillator in between
      // ran on the other chain and leaves this one's place alone.
      if (!s.NextSourceSetting(other, f + IF, f, f)) {
        ADD_FAILURE() << "no further source record at " << f;
        ++failures;
        continue;
      }
      EXPECT_NE(other, source) << f;
      EXPECT_LE(std::fabs(s.GetRecordFrequency(other) - f), tol) << f;
      // HasFailure stays true once a check in this test has failed, so from then on every further
      // point counts towards the limit of five.
      if (::testing::Test::HasFailure()) ++failures;
    }
  }
}

}  // namespace

namespace {

// Settings that validation lets through, however odd: every search ends, and what it finds
// fits the record and meets the tolerance.
TEST(Synt716Plan, SearchStaysDefinedAtExtremeSettings) {
  struct TCase {
    const char* Name;
    void (*Apply)(TSynt716&);
    // False does not mean that nothing may be found: either outcome passes, and a record that is
    // found still has to meet the checks below.
    bool MustFind;
  };
  const TCase cases[] = {
      {"DDS reference 1 Hz", [](TSynt716& s) { s.DDSReference = 0; }, false},
      {"equal mixer oscillators", [](TSynt716& s) { s.DownMixerLO2 = s.DownMixerLO1; }, true},
      {"DDS span 1 Hz to 1 THz", [](TSynt716& s) { s.DDSFrequencyMin = 0; s.DDSFrequencyMax = 1e12; }, false},
      {"DDS span to 1e300 Hz", [](TSynt716& s) { s.DDSFrequencyMin = 0; s.DDSFrequencyMax = 1e300; }, false},
      {"DDS span to 1e300 Hz, reference 1 Hz",
       [](TSynt716& s) { s.DDSFrequencyMin = 0; s.DDSFrequencyMax = 1e300; s.DDSReference = 0; }, false},
      {"DDS span of one hertz", [](TSynt716& s) { s.DDSFrequencyMin = s.DDSFrequencyMax = 1; }, false},
      {"everything at the floor",
       [](TSynt716& s) {
         s.IFAccuracy = s.DDSReference = s.DownMixerLO1 = s.DownMixerLO2 = 0;
         s.DDSFrequencyMin = s.DDSFrequencyMax = s.SyntFrequencyMin = 0;
       },
       false},
      {"huge oscillators", [](TSynt716& s) { s.DownMixerLO1 = 1e300; s.DownMixerLO2 = 1e250; }, false},
      {"huge accuracy", [](TSynt716& s) { s.IFAccuracy = 1e12; }, true},
      {"reference 1e300 Hz", [](TSynt716& s) { s.DDSReference = 1e300; }, false},
  };
  // 80.715 MHz is the spur case: with the IF added it is examined at 91.415 MHz, whose 20th
  // harmonic, 1828.3 MHz, equals 1839 - 10.7 MHz.
  const double targets[] = {300e3, 5e6, 80.715e6, 100e6, 1.2e9, 2.5e9, 3.2e9, 7e9, 8e9};
  for (int row : {0, 3, 6}) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(testing::Message() << c.Name << ", row " << row);
      UseModelRow(row);
      TSynt716 s;
      c.Apply(s);
      s.Validate();
      // Read after Validate, which may raise the accuracy: the case that sets it to 0 searches
      // with 0.001.
      const double tol = s.IFAccuracy;
      for (double f : targets) {
        TSynthRecord r;
        const bool found = PlanSource(s, f, r);
        if (c.MustFind) {
          EXPECT_TRUE(found) << f;
        }
        if (!found) continue;
        // These are the limits of the record's fields: N from 1 to 16383, which is 14 bits, M at
        // least 1, and a DDS word below 2^48. A zero N would leave the ratio M / N undefined.
        EXPECT_GE(r.N, 1) << f;
        EXPECT_LE(r.N, 0x3FFF) << f;
        EXPECT_GE(r.M, 1) << f;
        EXPECT_LT(r.DdsWord, std::uint64_t{1} << 48) << f;
        EXPECT_LE(std::fabs(s.GetRecordFrequency(r) - f), tol) << f;
      }
    }
  }
}

// Such targets have to be turned away before they reach integer arithmetic, because converting a
// NaN or an out-of-range double to an integer is undefined in C++. The finite but negative -1e9
// must be refused as well.
TEST(Synt716Plan, NonFiniteTargetsAreNotFound) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  UseModelRow(6);
  TSynt716 s;
  for (double f : {nan, inf, -inf, -1e9}) {
    TSynthRecord r;
    EXPECT_FALSE(PlanSource(s, f, r)) << f;
    EXPECT_FALSE(s.FirstLoSetting(r, f, f, f)) << f;
  }
}

}  // namespace

namespace {

// NextWord keeps no state: it derives the next candidate from the current word, the start and the
// limits. From 1000 in 998..1001 it steps to 999, then 1001, then 998, nearest first and the lower
// side before the upper. When one side is used up it walks on along the other, as from 998, where
// only higher words remain.
TEST(Synt716Plan, WordSequenceRunsAroundTheIdealWordAndEnds) {
  struct TCase {
    std::int64_t W0, Lo, Hi;
    std::vector<std::int64_t> Words;
  };
  const TCase cases[] = {
      {1000, 998, 1001, {1000, 999, 1001, 998}},
      {998, 998, 1001, {998, 999, 1000, 1001}},
      {1001, 998, 1001, {1001, 1000, 999, 998}},
      {5, 5, 5, {5}},
      {0, 0, 2, {0, 1, 2}},
  };
  for (const TCase& c : cases) {
    std::vector<std::int64_t> words;
    // The sequence ends by returning a word outside Lo..Hi. The limit of ten words stops the loop
    // if that never happens.
    for (std::int64_t w = c.W0; c.Lo <= w && w <= c.Hi && words.size() < 10;
         w = TSynthChain::NextWord(w, c.W0, c.Lo, c.Hi))
      words.push_back(w);
    EXPECT_EQ(words, c.Words) << c.W0 << " in " << c.Lo << ".." << c.Hi;
  }
}

TEST(Synt716Plan, MixerSpurNearAHarmonicOfTheExaminedFrequency) {
  // Defaults of row 3: main 1839 MHz, auxiliary 1839 + 1/11 MHz, so the window is 45.45 kHz
  // around a product of the main oscillator (twice that for its second harmonic).
  struct TCase {
    double X;
    bool Spur;
  };
  // The distance is measured at the harmonic, so a small shift of x grows with its order: 2000 Hz
  // at the 20th harmonic is 40 kHz, inside the 45.45 kHz window, and 2300 Hz is 46 kHz, outside
  // it. 110.7 MHz is where a 100 MHz target is examined; being free of spurs, it fits the record
  // with the main oscillator expected for that target above. Zero, negative and NaN inputs are no
  // spur.
  const TCase cases[] = {
      {91.415e6, true},              // 20 x = 1839 - 10.7 MHz
      {91.415e6 + 2000, true},       // 40 kHz off
      {91.415e6 + 2300, false},      // 46 kHz off
      {1860.4e6 / 7, true},          // 7 x = 1839 + 2 x 10.7 MHz
      {183.365e6 + 4000, true},      // 20 x = 2 x 1839 - 10.7 MHz, 80 kHz off
      {183.365e6 + 5000, false},     // 100 kHz off
      {110.7e6, false},
      {0, false},
      {-91.415e6, false},
      {std::numeric_limits<double>::quiet_NaN(), false},
  };
  UseModelRow(3);
  TSynt716 s;
  for (const TCase& c : cases) EXPECT_EQ(s.HasMixerSpur(c.X), c.Spur) << c.X;

  // The products follow the device module's IF.
  Device->IFFrequency = 10.6e6;
  // The product has moved to 1839 - 10.6 = 1828.4 MHz, while 20 x is still 1828.3 MHz: 100 kHz
  // apart, more than the window allows.
  EXPECT_FALSE(s.HasMixerSpur(91.415e6));
  // Put back so that the next check depends on the oscillators alone.
  Device->IFFrequency = IF;

  // Equal oscillators leave a window of no width, so even the exact hit from the table is not
  // reported. Changing to the other oscillator would move nothing anyway.
  s.DownMixerLO2 = s.DownMixerLO1;
  EXPECT_FALSE(s.HasMixerSpur(91.415e6));
}

TEST(Synt716Plan, SpurAtTheExaminedFrequencyChoosesTheAuxiliaryOscillator) {
  UseModelRow(3);
  TSynt716 s;
  const double f = 91.415e6 - IF;
  TSynthRecord r;
  ASSERT_TRUE(PlanSource(s, f, r));
  EXPECT_EQ(r.Flags, SynthFlags::Undivided | SynthFlags::AuxMixer);
  EXPECT_NEAR(s.GetRecordFrequency(r), f, 0.001);
  // The band belongs to the PLL frequency, not to the output. With the auxiliary oscillator that
  // is 80.715 + 1839.09 = 1919.81 MHz.
  EXPECT_EQ(r.Band, LookupBand(3, f + s.DownMixerLO2).Code);
}

TEST(Synt716Plan, RecordFrequencyFollowsTheFlags) {
  // DDS word 2^46 gives a quarter of the 320 MHz reference; M / N = 25 puts the PLL at 2 GHz.
  struct TCase {
    int Row;
    std::uint8_t Flags;
    double Hz;
  };
  const double lo2 = (1839 + 1.0 / 11) * 1e6;
  // On rows 0 and 3 a clear bit 0 halves the PLL and a clear bit 2 mixes it, so 0x00 gives |1000 -
  // 1839| = 839 MHz, and bit 5 has no effect. On row 6 bit 2 switches the multiplier on: 0x05
  // doubles to 4000 MHz, and bit 5 makes it three times, 6000 MHz, or 3000 MHz when halved.
  // Without bit 2, bit 5 means direct output, and with both clear the result is 2000 - 1800 = 200
  // MHz. Bit 6 does not change the frequency.
  const TCase cases[] = {
      {3, 0x05, 2000e6}, {3, 0x04, 1000e6}, {3, 0x01, 161e6},  {3, 0x11, 2000e6 - lo2},
      {3, 0x00, 839e6},  {3, 0x25, 2000e6}, {0, 0x07, 2000e6}, {6, 0x21, 2000e6},
      {6, 0x05, 4000e6}, {6, 0x25, 6000e6}, {6, 0x24, 3000e6}, {6, 0x01, 200e6},
      {6, 0x11, 195e6},  {6, 0x61, 2000e6},
  };
  for (const TCase& c : cases) {
    UseModelRow(c.Row);
    TSynt716 s;
    const TSynthRecord r{std::uint64_t{1} << 46, 2, 50, 0, c.Flags, 0};
    EXPECT_DOUBLE_EQ(s.GetRecordFrequency(r), c.Hz) << "row " << c.Row << " flags " << int(c.Flags);
  }
}

TEST(Synt716Plan, ContinuedSourceSearchResumesAfterItsLastSuccessAndEnds) {
  for (double f : {1e9, 5e6, 2.9e9}) {
    SCOPED_TRACE(f);
    UseModelRow(3);
    TSynt716 s;
    TSynthRecord first;
    ASSERT_TRUE(PlanSource(s, f, first));
    // A success leaves both counters one past the dividers it returned, yet the next record may
    // still share N and differ only in a larger M, as the order check below allows.
    EXPECT_EQ(s.SourceChain.N, first.N + 1);
    EXPECT_EQ(s.SourceChain.M, first.M + 1);
    std::vector<TSynthRecord> found{first};
    TSynthRecord r;
    // The cap keeps an endless search from hanging the test; the size check after the loop then
    // tells a search that ran out from one that was cut off.
    while (found.size() < 10000 && s.NextSourceSetting(r, f + IF, f, f)) {
      // Dividers only move forward: (N, M) pairs come in increasing order.
      const TSynthRecord& last = found.back();
      EXPECT_TRUE(r.N > last.N || (r.N == last.N && r.M > last.M));
      EXPECT_LE(std::fabs(s.GetRecordFrequency(r) - f), s.IFAccuracy);
      found.push_back(r);
    }
    EXPECT_GT(found.size(), 1u);
    EXPECT_LT(found.size(), 10000u);
    // Exhausted: it stays so.
    EXPECT_FALSE(s.NextSourceSetting(r, f + IF, f, f));
    // A first search starts over.
    ASSERT_TRUE(PlanSource(s, f, r));
    EXPECT_EQ(r, first);
  }
}

TEST(Synt716Plan, ContinuingAChainThatNeverSearchedStartsIt) {
  UseModelRow(3);
  TSynt716 s;
  // Set by hand because PlanSource would run a first search, and this test needs a chain that has
  // not searched yet.
  s.SourceChain.TolAbove = s.SourceChain.TolBelow = s.IFAccuracy;
  TSynthRecord next, first;
  ASSERT_TRUE(s.NextSourceSetting(next, 1e9 + IF, 1e9, 1e9));
  UseModelRow(3);
  TSynt716 t;
  ASSERT_TRUE(PlanSource(t, 1e9, first));
  EXPECT_EQ(next, first);
}

TEST(Synt716Settings, DefaultsByModelRow) {
  // Kept as an expression because EXPECT_EQ on doubles allows no rounding; a decimal cut short,
  // such as 1839.0909 MHz, would not match.
  const double lo2 = (1839 + 1.0 / 11) * 1e6;
  struct TCase {
    int Row;
    double Lo1, Lo2, Delay2;
  };
  const TCase cases[] = {
      {0, 1839e6, lo2, 0.1},   {2, 1839e6, lo2, 0.1},   {3, 1839e6, lo2, 0.07},
      {5, 1839e6, lo2, 0.07},  {6, 1800e6, 1805e6, 0.07},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Row);
    UseModelRow(c.Row);
    TSynt716 s;
    EXPECT_EQ(s.DownMixerLO1, c.Lo1);
    EXPECT_EQ(s.DownMixerLO2, c.Lo2);
    EXPECT_EQ(s.Delay2, c.Delay2);
    EXPECT_EQ(s.IFAccuracy, 0.001);
    EXPECT_EQ(s.DDSReference, 320e6);
    EXPECT_EQ(s.DDSFrequencyMin, 84.5e6);
    EXPECT_EQ(s.DDSFrequencyMax, 85.5e6);
    EXPECT_EQ(s.SyntFrequencyMin, 1600e6);
    EXPECT_EQ(s.HalfOktaveHigh, 2200e6);
    EXPECT_EQ(s.HalfOktaveLow, 1000e6);
    EXPECT_EQ(s.TauThreshold, 10e6);
    EXPECT_EQ(s.Delay1, 0.2);
    EXPECT_EQ(s.PortSwitchDelay, 10);
    EXPECT_FALSE(s.MirrorIF2);
    EXPECT_EQ(s.Thdx2x3, 5500e6);
    EXPECT_EQ(s.Filterx2, 3900e6);
    EXPECT_EQ(s.Filterx3, 6400e6);
  }
  // Without a device module the plan is that of the module's first row, 3.
  TAppContext::Instance().Reset();
  TSynt716 s;
  EXPECT_EQ(s.Delay2, 0.07);
  EXPECT_EQ(s.DownMixerLO1, 1839e6);
}

TEST(Synt716Settings, RestoreDefaultsUndoesEditsAndShowsThem) {
  UseModelRow(3);
  TSynt716 s;
  int shown = 0;
  s.OnShowValues = [&] { ++shown; };
  s.DDSReference = 1;
  s.MirrorIF2 = true;
  s.Delay2 = 3;
  s.RestoreDefaults();
  EXPECT_EQ(s.DDSReference, 320e6);
  EXPECT_FALSE(s.MirrorIF2);
  EXPECT_EQ(s.Delay2, 0.07);
  EXPECT_EQ(shown, 1);
  // LoadDefaults on the settings fills the values without calling OnShowValues; only
  // RestoreDefaults does both, so the count stays at 1.
  s.LoadDefaults();
  EXPECT_EQ(shown, 1);
}

TEST(Synt716Settings, ValidateClampsOnlyTheGuardedFields) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct TCase {
    const char* Name;
    double TSynt716::*Field;
    double Entered, Stored;
  };
  // The accuracy has a floor of 0.001 Hz, the reference, both oscillators and the lowest
  // synthesizer frequency one of 1 Hz, and delays are held to 0..327.6 ms; NaN ends at the lower
  // limit. 327.6 ms makes 65520 ticks, just under the 65535 where ticks saturate. The last three
  // fields keep whatever was entered.
  const TCase cases[] = {
      {"accuracy 0", &TSynt716::IFAccuracy, 0, 0.001},
      {"accuracy NaN", &TSynt716::IFAccuracy, nan, 0.001},
      {"accuracy 0.5", &TSynt716::IFAccuracy, 0.5, 0.5},
      {"reference 0.5", &TSynt716::DDSReference, 0.5, 1},
      {"main LO -3", &TSynt716::DownMixerLO1, -3, 1},
      {"aux LO 0", &TSynt716::DownMixerLO2, 0, 1},
      {"synt low 0", &TSynt716::SyntFrequencyMin, 0, 1},
      {"delay below 400", &TSynt716::Delay1, 400, 327.6},
      {"delay above -1", &TSynt716::Delay2, -1, 0},
      {"port switch 327.6", &TSynt716::PortSwitchDelay, 327.6, 327.6},
      {"port switch NaN", &TSynt716::PortSwitchDelay, nan, 0},
      {"high octave -5 kept", &TSynt716::HalfOktaveHigh, -5, -5},
      {"threshold 0 kept", &TSynt716::TauThreshold, 0, 0},
      {"filter x3 kept", &TSynt716::Filterx3, 1e300, 1e300},
  };
  for (const TCase& c : cases) {
    UseModelRow(3);
    TSynt716 s;
    s.*(c.Field) = c.Entered;
    s.Validate();
    EXPECT_EQ(s.*(c.Field), c.Stored) << c.Name;
  }
  UseModelRow(3);
  TSynt716 s;
  // A reversed span is exchanged, not clamped, so both entered values survive.
  s.DDSFrequencyMin = 86e6;
  s.DDSFrequencyMax = 84e6;
  s.Validate();
  EXPECT_EQ(s.DDSFrequencyMin, 84e6);
  EXPECT_EQ(s.DDSFrequencyMax, 86e6);
}

// One millisecond is 200 ticks, so 10 ms gives 2000. The values are assigned here without
// Validate, so the conversion has to hold the limits itself: 1000 ms would be 200000 ticks and
// becomes 65535, and a negative delay becomes 0.
TEST(Synt716Settings, DelaysBecomeTicksThatSaturate) {
  UseModelRow(3);
  TSynt716 s;
  EXPECT_EQ(s.GetPortSwitchTicks(), 2000);
  s.PortSwitchDelay = 327.6;
  EXPECT_EQ(s.GetPortSwitchTicks(), 65520);
  s.PortSwitchDelay = 1000;
  EXPECT_EQ(s.GetPortSwitchTicks(), 65535);
  s.PortSwitchDelay = -4;
  EXPECT_EQ(s.GetPortSwitchTicks(), 0);

  const double inf = std::numeric_limits<double>::infinity();
  // A value that is not finite is ignored and the earlier delay stays in force.
  for (double bad : {inf, -inf, std::numeric_limits<double>::quiet_NaN()}) {
    s.SetDelayAboveThreshold(bad);
    EXPECT_EQ(s.Delay2, 0.07);
  }
  TSynthRecord r;
  s.SetDelayAboveThreshold(0.5);
  ASSERT_TRUE(PlanSource(s, 1e9, r));
  EXPECT_EQ(r.DelayTicks, 100);
  // 400 ms would be 80000 ticks. A result of 65535, not 65520, shows that this setter does not cut
  // the delay to 327.6 ms first; the limit is applied when the record is made.
  s.SetDelayAboveThreshold(400);
  ASSERT_TRUE(PlanSource(s, 1e9, r));
  EXPECT_EQ(r.DelayTicks, 65535);
}

}  // namespace
