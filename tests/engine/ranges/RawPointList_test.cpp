#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>

#include "engine/power/Synthez716.h"
#include "tests/support/RawRangeFixture.h"

namespace {

double SourceFrequency(const TRawScanPoint& p) { return TGridPlan::Frequency(p.SynthBlock.Source); }

// Every point at its planned frequency, its source within 5 ppm of it, its local
// oscillator one IF above the source, and outside offset mode the four offset blocks equal
// to its own block.
void ExpectPlanFollowed(const TTestRawRange& range, const std::string& context) {
  ASSERT_EQ(range.Count(), range.GetPointCount()) << context;
  for (int i = 0; i < range.Count(); ++i) {
    const TRawScanPoint& p = range.Point(i);
    const double f = range.GetPointFrequency(i);
    ASSERT_EQ(p.Frequency, f) << context << " point " << i;
    ASSERT_LE(std::fabs(SourceFrequency(p) - f), 5e-6 * f) << context << " point " << i;
    ASSERT_NEAR(TGridPlan::Frequency(p.SynthBlock.Lo), SourceFrequency(p) + 10.7e6, 1e-6) << context << " point " << i;
    ASSERT_EQ(p.PortFrequency, (TPortFrequencies{f, f})) << context << " point " << i;
    for (const auto& row : p.FOMSynthBlock)
      for (const TSynthBlock& block : row) ASSERT_EQ(block, p.SynthBlock) << context << " point " << i;
  }
}

struct TSweepCase {
  const char* Name;
  std::function<void(TTestRawRange&)> Plan;
  int Points;
  int Searches;  // distinct frequencies searched
  bool OneSided;  // the first and last points are searched on one side of the limits
};

TEST_F(RawRangeTest, EverySweepKindGetsOnePointPerPlannedPointAndSearchesOnlyNewFrequencies) {
  // A grid of 0.7 Hz that holds none of the limits below.
  Plan.Origin = 0.35;
  Plan.Step = 0.7;
  const TSweepCase cases[] = {
      {"linear", [](TTestRawRange& r) {
         r.SetStartFrequency(1e6);
         r.SetStopFrequency(2e9);
         r.SetPoints(401);
       }, 401, 401, true},
      {"log", [](TTestRawRange& r) {
         r.SetSweepType(TSweepType::Log);
         r.SetStartFrequency(1e6);
         r.SetStopFrequency(1e9);
         r.SetPoints(51);
       }, 51, 51, true},
      {"segments sharing their joint", [](TTestRawRange& r) {
         r.SetSweepType(TSweepType::Segment);
         r.SetSegmentStop(0, 20e6);
         r.SetSegmentStart(0, 10e6);
         r.SetSegmentPoints(0, 11);
         r.InsertSegment(0);
         r.SetSegmentStop(1, 30e6);
         r.SetSegmentPoints(1, 6);
       }, 17, 16, true},
      {"power sweep", [](TTestRawRange& r) {
         r.SetSweepType(TSweepType::Power);
         r.SetFixedFrequency(1e9);
         r.SetPoints(201);
       }, 201, 1, false},
      {"zero span", [](TTestRawRange& r) {
         r.SetCenterFrequency(5e8);
         r.SetFrequencySpan(0);
         r.SetPoints(21);
       }, 21, 1, false},
  };
  for (const TSweepCase& c : cases) {
    MakeRange();
    Range->BeginUpdate();
    c.Plan(*Range);
    Plan.FirstSearches.clear();
    Range->EndUpdate();
    ExpectPlanFollowed(*Range, c.Name);
    EXPECT_EQ(Range->Count(), c.Points) << c.Name;
    std::set<double> searched;
    for (const auto& search : Plan.FirstSearches) searched.insert(search.Target);
    EXPECT_EQ(static_cast<int>(searched.size()), c.Searches) << c.Name;
    // The first source never above the start, the last never below the stop.
    if (c.OneSided) {
      EXPECT_LE(SourceFrequency(Range->Point(0)), Range->GetStartFrequency()) << c.Name;
      EXPECT_GE(SourceFrequency(Range->Point(Range->Count() - 1)), Range->GetStopFrequency()) << c.Name;
    }
    // Repeated frequencies share the settings of their first point.
    for (int i = 1; i < Range->Count(); ++i) {
      if (Range->Point(i).Frequency == Range->Point(i - 1).Frequency) {
        EXPECT_EQ(Range->Point(i).SynthBlock, Range->Point(i - 1).SynthBlock) << c.Name << " point " << i;
      }
    }
  }
}

TEST_F(RawRangeTest, TolerancesStartAtTheIFAccuracyWithinTheRoomBetweenPoints) {
  Plan.Accuracy = 1.0;
  Sweep(1e6, 1e6 + 200, 201);  // points 1 Hz apart
  ASSERT_EQ(Range->Count(), 201);
  ASSERT_GE(Plan.FirstSearches.size(), 3u);
  // The first point: 5 ppm of 1 MHz is 5 Hz, the IF accuracy 1 Hz, nothing above the start.
  EXPECT_DOUBLE_EQ(Plan.FirstSearches[0].Below, 1.0);
  EXPECT_EQ(Plan.FirstSearches[0].Above, 0.0);
  // Inner points: 0.49 Hz of room per side, a tenth of both sides first.
  EXPECT_DOUBLE_EQ(Plan.FirstSearches[1].Below, 0.098);
  EXPECT_DOUBLE_EQ(Plan.FirstSearches[1].Above, 0.098);
  // The stop: nothing below it.
  EXPECT_EQ(Plan.FirstSearches.back().Below, 0.0);
  EXPECT_DOUBLE_EQ(Plan.FirstSearches.back().Above, 1.0);
}

TEST_F(RawRangeTest, AToleranceWidensByTenPercentUpToFivePpmThenThePointIsACopy) {
  // A grid of 1 kHz: from 1 MHz + 300 Hz the nearest setting is 300 Hz away, beyond the
  // 5 ppm (5.0015 Hz) any search may allow.
  Plan.Step = 1000;
  Plan.Accuracy = 0.001;
  Sweep(1e6, 1e6 + 600, 3);
  ASSERT_EQ(Range->Count(), 3);
  EXPECT_EQ(Range->Point(1).Frequency, 1e6);  // point 1 copies point 0
  EXPECT_EQ(Range->Point(1).SynthBlock, Range->Point(0).SynthBlock);
  // Point 1's tries: 0.001, then x1.1 while below its 5 ppm; its last try reaches it.
  std::vector<double> tries;
  for (const auto& s : Plan.FirstSearches)
    if (s.Target == 1e6 + 300) tries.push_back(s.Below);
  ASSERT_FALSE(tries.empty());
  EXPECT_DOUBLE_EQ(tries.front(), 0.001);
  for (size_t i = 1; i < tries.size(); ++i) EXPECT_NEAR(tries[i] / tries[i - 1], 1.1, 1e-12);
  EXPECT_LT(tries.back(), 5.0015);
  EXPECT_GE(tries.back() * 1.1, 5.0015);
}

struct TFirstPointCase {
  const char* Name;
  double Step;
  double MinReachable;
  double FirstSource;  // NaN: empty settings
};

TEST_F(RawRangeTest, AnUnplaceableFirstPointStillGivesEveryPoint) {
  const TFirstPointCase cases[] = {
      // Nothing at or below the start: the first point takes the nearest setting above.
      {"nothing below the start", 100, 1e6 + 100, 1e6 + 100},
      // Nothing at all: the start frequency with empty settings, copied along.
      {"no setting at all", 0, 1e300, NAN},
  };
  for (const TFirstPointCase& c : cases) {
    Plan.Step = c.Step;
    Plan.MinReachable = c.MinReachable;
    MakeRange();
    Sweep(1e6, 2e6, 11);
    ASSERT_EQ(Range->Count(), 11) << c.Name;
    const TRawScanPoint& first = Range->Point(0);
    EXPECT_EQ(first.Frequency, 1e6) << c.Name;
    EXPECT_EQ(first.PortFrequency, (TPortFrequencies{1e6, 1e6})) << c.Name;
    if (std::isnan(c.FirstSource)) {
      EXPECT_EQ(first.SynthBlock, TSynthBlock{}) << c.Name;
      for (int i = 0; i < 11; ++i) EXPECT_EQ(Range->Point(i).Frequency, 1e6) << c.Name << " point " << i;
    } else {
      EXPECT_EQ(SourceFrequency(first), c.FirstSource) << c.Name;
      for (int i = 1; i < 11; ++i)
        EXPECT_EQ(Range->Point(i).Frequency, Range->GetPointFrequency(i)) << c.Name << " point " << i;
    }
  }
}

TEST_F(RawRangeTest, ALocalOscillatorThatFindsNothingGivesUpAfter1002FurtherSourceSettings) {
  Plan.Step = 0.001;  // endless source settings within any tolerance
  Plan.LoFails = true;
  const int searchesBefore = Plan.LoSearches;
  EXPECT_FALSE(Range->PlacePoint(1e8, 1, 1));
  EXPECT_EQ(Plan.NextSearches, 1002);
  EXPECT_EQ(Plan.LoSearches - searchesBefore, 1003);
}

TEST_F(RawRangeTest, OffsetModeFindsABlockForEverySourceAndReceiverPort) {
  Range->BeginUpdate();
  Range->SetFOMState(true);
  Range->SetFOMMultiplier(1, 2);
  Range->SetFOMOffset(1, 10.7e6);
  Range->SetPoints(3);
  Range->SetStartFrequency(100e6);
  Range->SetStopFrequency(300e6);
  Range->EndUpdate();
  ASSERT_EQ(Range->Count(), 3);
  for (int i = 0; i < 3; ++i) {
    const TRawScanPoint& p = Range->Point(i);
    const double f = p.Frequency;
    const TPortFrequencies ports{f, 2 * f + 10.7e6};
    EXPECT_EQ(p.PortFrequency, ports);
    EXPECT_EQ(SourceFrequency(p), f);
    for (int s = 0; s < 2; ++s)
      for (int r = 0; r < 2; ++r) {
        const TSynthBlock& block = p.FOMSynthBlock[s][r];
        EXPECT_EQ(TGridPlan::Frequency(block.Source), ports[s]) << i << " " << s << r;
        // The receivers are tuned one IF above the receiving port's frequency.
        EXPECT_EQ(TGridPlan::Frequency(block.Lo), ports[r] + 10.7e6) << i << " " << s << r;
      }
  }
  // Port frequencies beyond the instrument are clamped.
  Range->SetFOMMultiplier(1, 1000);
  EXPECT_EQ(Range->Point(2).PortFrequency[1], Range->GetMaxFrequency());
}

TEST_F(RawRangeTest, BuildingShowsTheBusyIndicatorAndReleasesItWhenAnExceptionPasses) {
  TDepthIndicator busy;
  TAppContext::Instance().Attach<IBusyIndicator>(&busy);
  int depthSeen = -1;
  Range->OnChangeFlags = [&](TObject*, TRangeChangeFlags) { depthSeen = busy.Depth; };
  Range->SetPoints(11);
  EXPECT_EQ(busy.Begins, 1);
  EXPECT_EQ(busy.Depth, 0);
  EXPECT_EQ(depthSeen, 0);  // the listeners hear of the new list after the build

  Range->ThrowAtPoint = 5;
  EXPECT_THROW(Range->SetPoints(21), std::runtime_error);
  EXPECT_EQ(busy.Begins, 2);
  EXPECT_EQ(busy.Depth, 0);
  Range->ThrowAtPoint = -1;
}

TEST_F(RawRangeTest, PowerCodesTakeEachPortsFrequencyAndPowerWithSlopeAndCorrection) {
  TKnownTerms terms;
  TAppContext::Instance().Attach<IFactoryPower>(&terms);
  Range->BeginUpdate();
  Range->SetStartFrequency(1e9);
  Range->SetStopFrequency(2e9);
  Range->SetPoints(2);
  Range->SetFixedPower(-10);
  Range->SetPowerSlope(1.5);
  Range->SetPowerSlopeEnable(true);
  Range->SetFOMOffset(1, 1e8);
  Range->EndUpdate();
  Range->PowerCorrection[0] = 0.25;
  Range->PowerCorrection[1] = -0.5;

  struct TPowerCase {
    const char* Name;
    bool Offset;
    double Port2At1GHz;  // Hz where port 2 works at the first point
  };
  for (const TPowerCase c : {TPowerCase{"ordinary", false, 1e9}, TPowerCase{"offset mode", true, 1.1e9}}) {
    Range->SetFOMState(c.Offset);
    const int clears = Range->PowerCorrectionClears;
    terms.CodeRequests.clear();
    Flags.clear();
    Range->UpdatePowerCodes();
    EXPECT_EQ(Flags, std::vector<TRangeChangeFlags>{RangeChange::Powers}) << c.Name;
    EXPECT_EQ(Range->PowerCorrectionClears, clears + 1) << c.Name;
    ASSERT_EQ(terms.CodeRequests.size(), 4u) << c.Name;
    // Point 0, port 1: 1 GHz at -10 dBm + 1.5 dB + 0.25 dB.
    EXPECT_EQ(terms.CodeRequests[0].Port, 0);
    EXPECT_EQ(terms.CodeRequests[0].Frequency, 1e9);
    EXPECT_DOUBLE_EQ(terms.CodeRequests[0].Dbm, -8.25) << c.Name;
    // Port 2: the slope follows the port's own frequency only in offset mode.
    EXPECT_EQ(terms.CodeRequests[1].Port, 1);
    EXPECT_EQ(terms.CodeRequests[1].Frequency, c.Port2At1GHz) << c.Name;
    EXPECT_DOUBLE_EQ(terms.CodeRequests[1].Dbm, -10 + 1.5 * c.Port2At1GHz * 1e-9 - 0.5) << c.Name;
    EXPECT_EQ(Range->Point(0).PowerCode[1], (TPowerCode{1, 2})) << c.Name;
    EXPECT_EQ(Range->Point(1).PowerCode[0], (TPowerCode{0, 3})) << c.Name;
  }
}

TEST_F(RawRangeTest, FactoryTermsAreTakenAtTheRightPortAndFrequency) {
  TKnownTerms terms;
  TAppContext::Instance().Attach<IFactoryPower>(&terms);
  Range->BeginUpdate();
  Range->SetFOMState(true);
  Range->SetFOMOffset(1, 1e6);
  Range->SetStartFrequency(1e8);
  Range->SetStopFrequency(2e8);
  Range->SetPoints(2);
  Range->EndUpdate();
  const TRawScanPoint& p = Range->Point(1);
  const double f1 = 2e8, f2 = 2e8 + 1e6;
  EXPECT_EQ(p.SysTracking[0], TComplex(1, f1));
  EXPECT_EQ(p.SysDirectivity[0], TComplex(2, f1));
  EXPECT_EQ(p.SysSourceMatch[0], TComplex(3, f1));
  EXPECT_EQ(p.SysTracking[1], TComplex(2, f2));
  EXPECT_EQ(p.SysDirectivity[1], TComplex(3, f2));
  EXPECT_EQ(p.SysSourceMatch[1], TComplex(4, f2));
  EXPECT_EQ(p.SysTransmission[0], TComplex(4, f2));
  EXPECT_EQ(p.SysTransmission[1], TComplex(5, f1));
  EXPECT_EQ(p.RcvFactorR1, 5 + f1);
  EXPECT_EQ(p.RcvFactorR2, 6 + f2);
  EXPECT_EQ(p.RcvFactorA, 8 + f1);
  EXPECT_EQ(p.RcvFactorB, 7 + f2);
}

TEST_F(RawRangeTest, WithoutFactoryTablesPointsGetTheFallbackCodeAndIdentityTerms) {
  const TRawScanPoint& p = Range->Point(Range->Count() - 1);
  for (int port = 0; port < 2; ++port) {
    EXPECT_EQ(p.PowerCode[port], (TPowerCode{10, 1024}));
    EXPECT_EQ(p.SysTracking[port], TComplex(1));
    EXPECT_EQ(p.SysDirectivity[port], TComplex(0));
    EXPECT_EQ(p.SysSourceMatch[port], TComplex(0));
    EXPECT_EQ(p.SysTransmission[port], TComplex(1));
  }
  EXPECT_EQ(p.RcvFactorR1, 1.0);
  EXPECT_EQ(p.RcvFactorB, 1.0);
}

TEST_F(RawRangeTest, TheSynthesizerModuleStandsInWhenNoPlanIsPut) {
  TAppContext::Instance().Attach<ISynthPlan>(nullptr);
  TSynt716* synt = TAppContext::Instance().Install(std::make_unique<TSynt716>());
  Sweep(1e8, 2e8, 11);
  ASSERT_EQ(Range->Count(), 11);
  for (int i = 0; i < 11; ++i) {
    const TRawScanPoint& p = Range->Point(i);
    EXPECT_NEAR(synt->GetRecordFrequency(p.SynthBlock.Source), p.Frequency, 5e-6 * p.Frequency) << i;
    EXPECT_NEAR(synt->GetRecordFrequency(p.SynthBlock.Lo), synt->GetRecordFrequency(p.SynthBlock.Source) + 10.7e6,
                synt->IFAccuracy)
        << i;
  }
}

}  // namespace

namespace {

// The program's own power module, with a power table and system terms for port 1 only.
TEST_F(RawRangeTest, ThePowerModulesTablesReachThePointsOfTheirPortOnly) {
  TPowerModule& module = *PowerModule;
  module.PowerGrid = {1e8, 2e8};
  module.ReceiverCalPresent[0] = 1;
  module.ReceiverTable[0] = {6.0, 6.0};  // dB: a factor of about 2
  module.SystemGrid = {1e8, 2e8};
  module.SystemCalPresent[0] = 1;
  module.SysTracking[0] = {TComplex(0.5, 0), TComplex(0.5, 0)};
  module.SysDirectivity[0] = {TComplex(0.01, 0), TComplex(0.01, 0)};
  module.SysSourceMatch[0] = {TComplex(0.1, 0), TComplex(0.1, 0)};
  module.SysTransmission[0] = {TComplex(0.25, 0), TComplex(0.25, 0)};
  Sweep(1e8, 2e8, 3);
  const TRawScanPoint& p = Range->Point(1);
  EXPECT_NEAR(p.SysTracking[0].Re, 0.5, 1e-12);
  EXPECT_NEAR(p.SysDirectivity[0].Re, 0.01, 1e-12);
  EXPECT_NEAR(p.SysSourceMatch[0].Re, 0.1, 1e-12);
  EXPECT_NEAR(p.SysTransmission[0].Re, 0.25, 1e-12);
  EXPECT_NEAR(p.RcvFactorR1, std::pow(10.0, 0.3), 1e-12);
  // Receiver B is port 1's receiver factor over its transmission term.
  EXPECT_NEAR(p.RcvFactorB, std::pow(10.0, 0.3) / 0.25, 1e-12);
  // Port 2 has no tables: identity.
  EXPECT_EQ(p.SysTracking[1], TComplex(1));
  EXPECT_EQ(p.SysTransmission[1], TComplex(1));
  EXPECT_EQ(p.RcvFactorR2, 1.0);
  EXPECT_EQ(p.RcvFactorA, 1.0);
  EXPECT_EQ(p.PowerCode[0], NoTablePowerCode);  // no power table read
}

}  // namespace
