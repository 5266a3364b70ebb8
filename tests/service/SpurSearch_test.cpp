// The spur search: the finding rule on synthetic values, the findings list, the random
// sweeps and their recall, and searches on the service bench's simulated instrument with
// spurs placed where a seeded sweep will look.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "controls/model/EmiGrid.h"
#include "core/NumberText.h"
#include "engine/ranges/MeasParam.h"
#include "service/model/SpurSearch.h"
#include "controls/model/Inplaced.h"
#include "tests/service/levelling/LevellingBench.h"
#include "tests/support/ServiceBench/InstrumentModel.h"
#include "tests/support/ServiceBench/ServiceBench.h"

namespace {

TEST(SpurSearchRule, DeviationsStrictlyAboveTheThresholdCount) {
  const std::vector<double> flat(11, -3.25);
  const struct {
    const char* Name;
    std::vector<double> Values;
    double Threshold;
    bool High;
    std::vector<TSpurFinding> Expected;
  } cases[] = {
      {"flat trace", flat, 0, true, {}},
      {"flat, low level", flat, 0, false, {}},
      {"no values", {}, 0, true, {}},
      // Mean 1: every point that differs at all, either way.
      {"threshold 0, high", {0, 1, 1, 2}, 0, true, {{0, 1}, {3, 1}}},
      // Mean 1; a deviation equal to the threshold is not reported.
      {"at the threshold", {0, 1, 1, 2}, 1, true, {}},
      {"just below it", {0, 1, 1, 2}, 0.999, true, {{0, 1}, {3, 1}}},
      // Mean 0: far below is never a low-level finding, far above is.
      {"low level ignores dips", {-40, 10, 10, 20}, 15, false, {{3, 20}}},
      {"high level reports dips", {-40, 10, 10, 20}, 15, true, {{0, 40}, {3, 20}}},
      // A negative threshold: every point is above it at high level.
      {"negative threshold", {1, 1, 1}, -0.5, true, {{0, 0}, {1, 0}, {2, 0}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindSpurs(c.Values, c.Threshold, c.High), c.Expected) << c.Name;
  }
}

TEST(SpurSearchGrid, FindingsFillRowsAfterTheTitlesWithAnEmptyRowBehind) {
  TNeedleTestModel model(nullptr);
  const TEmiGridModel& g = model.sgNeddles;
  EXPECT_EQ(g.ColCount(), 6);
  EXPECT_EQ(g.RowCount(), 2);
  EXPECT_EQ(g.FixedRows(), 1);
  EXPECT_EQ(g.ColTitles(), (std::vector<std::string>{"", "Level", "Frequency", "Start, MHz", "Stop, MHz", "Points"}));
  for (int c = 1; c < 6; ++c) EXPECT_EQ(g.Cells(c, 0), g.ColTitles()[static_cast<std::size_t>(c)]);
  EXPECT_TRUE(model.StopRequested);
  EXPECT_EQ(model.edHLevel, "0.01");
  EXPECT_EQ(model.edLLevel, "15");

  model.SweepStart = 22e6;
  model.SweepStop = 1234567890.5;
  model.SweepPoints = 10001;
  model.AddFinding(1, 2);
  model.AddFinding(3, 4);
  EXPECT_EQ(model.FindingCount(), 2);
  model.btClearClick();
  EXPECT_EQ(model.FindingCount(), 0);
  model.AddFinding(0.012345, 1.5e9);
  EXPECT_EQ(g.RowCount(), 3);
  EXPECT_EQ(model.FindingCount(), 1);
  EXPECT_EQ(g.Cells(0, 1), "1");
  EXPECT_EQ(g.Cells(1, 1), "12.35_mdB");
  // The prefix letter is the interface language's.
  EXPECT_EQ(g.Cells(2, 1), Str_Mult(1.5e9) + "Hz");
  EXPECT_TRUE(g.Cells(2, 1).starts_with("1.5_"));
  EXPECT_EQ(g.Cells(3, 1), "22");
  EXPECT_EQ(g.Cells(4, 1), "1234.5678905");
  EXPECT_EQ(g.Cells(5, 1), "10001");
  for (int c = 0; c < 6; ++c) EXPECT_EQ(g.Cells(c, 2), "") << c;
  // Numbering goes on from the last row.
  model.AddFinding(-0.5, 3e6);
  EXPECT_EQ(g.Cells(0, 2), "2");
  EXPECT_EQ(g.Cells(1, 2), "-0.5_dB");
}

TEST(SpurSearchRandom, ThirtyOneBitDrawsRepeatWithTheSeed) {
  SeedSpurRandom(42);
  std::vector<double> first;
  for (int i = 0; i < 1000; ++i) first.push_back(RandomBetween(21, 10001));
  SeedSpurRandom(42);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(RandomBetween(21, 10001), first[static_cast<std::size_t>(i)]);
  for (double x : first) {
    EXPECT_GE(x, 21);
    EXPECT_LE(x, 10001);
  }
  SeedSpurRandom(7);
  EXPECT_NE(RandomBetween(0, 1), first[0]);
}

// The spur search on the bench: one channel on the simulated instrument, a thru by default.
class SpurSearchBench : public ::testing::Test {
 protected:
  void SetUp() override {
    Instrument.SetLookup(Bench.Scanner->EmulationLookup());
    Instrument.Attach(*Bench.Fake);
    Bench.Sweep(201, 1e9, 2e9, 10000, 1);
    Bench.View->Channel->Trace(0)->SetParameter(MeasParam::S21);
    Bench.Connect();
    Model.Seed = 1234;
  }
  void TearDown() override {
    if (TScanRange* range = Range()) range->OnSweepComplete = nullptr;
    Bench.Fake->SetRequestHook(nullptr);
    Bench.Fake->SetResponder(nullptr);
    Bench.Fake->SetTemperatureSource(nullptr);
  }
  TScanRange* Range() { return Bench.View->Channel->Range; }

  // The sweeps the seeded search will make, in order: each one's points after the range's
  // clamps (the range is left as it was found).
  std::vector<std::vector<double>> PredictSweeps(int count) {
    TScanRange& range = *Range();
    const int points = range.Points;
    const double start = range.GetStartFrequency();
    const double stop = range.GetStopFrequency();
    std::vector<std::vector<double>> sweeps;
    SeedSpurRandom(*Model.Seed);
    for (int s = 0; s < count; ++s) {
      Model.RandomizeSweep();
      std::vector<double> f;
      for (int i = 0; i < range.GetPointCount(); ++i) f.push_back(range.GetPointFrequency(i));
      sweeps.push_back(std::move(f));
    }
    Model.SetSweep(points, start, stop);
    return sweeps;
  }

  // Stops the search once `sweeps` sweeps were evaluated (the next one is not).
  void StopAfter(int sweeps) {
    Range()->OnSweepComplete = [this, sweeps](TObject*) {
      TScanRange& range = *Range();
      TSweepSeen seen{range.GetStartFrequency(), range.GetStopFrequency(), range.Points, false};
      for (int i = 0; i < range.GetPointCount(); ++i) {
        for (const TSpur& spur : Instrument.GetSpurs()) {
          if (std::abs(range.GetPointFrequency(i) - spur.Frequency) < Instrument.IFBandwidth()) seen.Hit = true;
        }
      }
      Seen.push_back(seen);
      if (static_cast<int>(Seen.size()) > sweeps) Model.btStopClick();
    };
  }

  struct TSweepSeen {
    double Start;
    double Stop;
    int Points;
    bool Hit;
  };

  TServiceBench Bench;
  TInstrumentModel Instrument{3};
  TFakeServiceHost& Host = Bench.Host;
  TNeedleTestModel Model{&Host};
  std::vector<TSweepSeen> Seen;
};

TEST_F(SpurSearchBench, RandomSweepsDrawPointsCentreSpanAndShowTheClampedValues) {
  TScanRange& range = *Range();
  const double fmin = 22e6;
  const double fmax = Device->GetMaxFrequency();
  bool sawS21 = false;
  bool sawS12 = false;
  bool sawStartAtMinimum = false;
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    SeedSpurRandom(seed);
    const double points = RandomBetween(21, 10001);
    const double centre = RandomBetween(fmin, fmax);
    const double span = RandomBetween(0, fmax - fmin);
    SeedSpurRandom(seed);
    Model.RandomizeSweep();
    const int n = static_cast<int>(points);
    const double start = centre - span / 2 <= fmin ? fmin : centre - span / 2;
    EXPECT_EQ(range.Points, std::min(n, Device->MaxPoints)) << seed;
    EXPECT_NEAR(range.GetStartFrequency(), start, 1) << seed;
    EXPECT_NEAR(range.GetStopFrequency(), std::min(centre + span / 2, fmax), 1) << seed;
    EXPECT_EQ(Model.SweepPoints, range.Points);
    EXPECT_EQ(Model.SweepStart, range.GetStartFrequency());
    EXPECT_EQ(Model.SweepStop, range.GetStopFrequency());
    const TMeasParam expected = (n & 16) != 0 ? MeasParam::S21 : MeasParam::S12;
    EXPECT_EQ(Bench.Host.ActiveTrace()->Parameter, expected) << seed;
    sawS21 |= expected == MeasParam::S21;
    sawS12 |= expected == MeasParam::S12;
    sawStartAtMinimum |= centre - span / 2 <= fmin;
  }
  EXPECT_TRUE(sawS21 && sawS12 && sawStartAtMinimum);

  // Out of range: the range clamps, the finding shows what the range holds.
  Model.SetSweep(20000, 1e3, 1e12);
  EXPECT_EQ(Model.SweepPoints, Device->MaxPoints);
  EXPECT_EQ(Model.SweepStop, fmax);
  Model.AddFinding(0.1, 1e9);
  EXPECT_EQ(Model.sgNeddles.Cells(5, 1), std::to_string(Device->MaxPoints));
  EXPECT_EQ(StrToFloatAnySeparator(Model.sgNeddles.Cells(4, 1)) * 1e6, fmax);

  // A recall sets that sweep again, the trace's parameter stays.
  Model.SetSweep(101, 1e9, 1.5e9);
  Bench.Host.ActiveTrace()->SetParameter(MeasParam::S11);
  bool canSelect = false;
  Model.sgNeddlesSelectCell(3, 1, canSelect);
  EXPECT_TRUE(canSelect);
  EXPECT_EQ(range.Points, Device->MaxPoints);
  EXPECT_EQ(range.GetStopFrequency(), fmax);
  EXPECT_EQ(Bench.Host.ActiveTrace()->Parameter, MeasParam::S11);
  // The empty last row and a running search recall nothing.
  Model.SetSweep(101, 1e9, 1.5e9);
  Model.sgNeddlesSelectCell(0, 2, canSelect);
  EXPECT_EQ(range.Points, 101);
  Model.StopRequested = false;
  Model.sgNeddlesSelectCell(0, 1, canSelect);
  EXPECT_TRUE(canSelect);
  EXPECT_EQ(range.Points, 101);
  Model.StopRequested = true;
  // Cells of any text: a comma decimal reads, a non-number is told and changes nothing.
  Model.sgNeddles.SetCells(3, 1, "1000,5");
  Model.sgNeddles.SetCells(5, 1, "77.9");
  Model.sgNeddlesSelectCell(0, 1, canSelect);
  EXPECT_EQ(range.Points, 77);
  EXPECT_EQ(range.GetStartFrequency(), 1000.5e6);
  Model.sgNeddles.SetCells(4, 1, "abc");
  Model.sgNeddlesSelectCell(0, 1, canSelect);
  EXPECT_EQ(range.Points, 77);
  EXPECT_EQ(Bench.Notifier.Messages.size(), 1u);
}

TEST_F(SpurSearchBench, ANarrowSpurIsFoundExactlyBySweepsThatLandOnIt) {
  const int sweeps = 8;
  // The sweeps after the high-level preparation, which seeds again.
  const auto planned = PredictSweeps(sweeps);
  // A narrow spur 0.05 dB above the thru's level on a point of sweeps 2, 5 and 7.
  const double level = Instrument.Source.Level(1e9, 10, 0);
  const double spurDbm = level + 20 * std::log10(std::pow(10, 0.05 / 20) - 1);
  std::vector<TSpur> spurs;
  for (int s : {1, 4, 6}) {
    const auto& f = planned[static_cast<std::size_t>(s)];
    spurs.push_back({f[f.size() / 3], spurDbm});
  }
  ASSERT_TRUE(Instrument.SetSpurs(spurs));
  ASSERT_TRUE(Model.PrepareHighLevel());
  Model.SetHighLevelSweep();
  StopAfter(sweeps);
  Model.RunHighLevelSearch();
  EXPECT_TRUE(Model.StopRequested);
  EXPECT_EQ(Range()->TriggerMode, TTriggerMode::Continuous);
  ASSERT_EQ(Seen.size(), static_cast<std::size_t>(sweeps + 1));

  // Every finding names a hit sweep's settings and lies at a spur; every hit sweep has one.
  int hits = 0;
  for (int s = 0; s < sweeps; ++s) {
    const TSweepSeen& sweep = Seen[static_cast<std::size_t>(s)];
    hits += sweep.Hit ? 1 : 0;
    int found = 0;
    for (int row = 1; row <= Model.FindingCount(); ++row) {
      const TEmiGridModel& g = Model.sgNeddles;
      if (StrToFloatAnySeparator(g.Cells(5, row)) == sweep.Points &&
          std::abs(StrToFloatAnySeparator(g.Cells(3, row)) * 1e6 - sweep.Start) < 1 &&
          std::abs(StrToFloatAnySeparator(g.Cells(4, row)) * 1e6 - sweep.Stop) < 1) {
        ++found;
      }
    }
    EXPECT_EQ(found > 0, sweep.Hit) << s;
  }
  EXPECT_GE(hits, 3);
  for (int row = 1; row <= Model.FindingCount(); ++row) {
    const std::string text = Model.sgNeddles.Cells(1, row);
    ASSERT_TRUE(text.ends_with("_mdB")) << text;
    const double db = StrToFloatAnySeparator(text.substr(0, text.size() - 4)) * 1e-3;
    EXPECT_NEAR(db, 0.05, 0.01) << row;
  }
}

TEST_F(SpurSearchBench, ALowLevelSearchFindsASpurThirtyDecibelsAboveTheFloor) {
  TTestObject open{TTestObject::Open};
  ASSERT_TRUE(Instrument.SetTestObject(open));
  ASSERT_TRUE(Instrument.SetNoise(-100));
  Host.Preset();
  const auto planned = PredictSweeps(1);
  const double floorDbm = -100 + 10 * std::log10(100.0 / 1000);
  ASSERT_TRUE(Instrument.SetSpurs({{planned[0][planned[0].size() / 2], floorDbm + 30}}));
  StopAfter(1);
  Model.btLLStartClick();
  EXPECT_EQ(Bench.View->Channel->Range->IFBW, 100);
  EXPECT_EQ(Host.ActiveTrace()->GetCurrentFormat().ReferenceValue, -100);
  ASSERT_GE(Seen.size(), 1u);
  EXPECT_EQ(Model.FindingCount(), 1);
  EXPECT_EQ(Model.sgNeddles.Cells(2, 1), Str_Mult(planned[0][planned[0].size() / 2]) + "Hz");
}

}  // namespace
