/*
 * Drives a trace's markers and its stimulus lookups against a fixture whose channel records what
 * it is told. The marker tests run on a trace with a scripted search outcome, so a search can
 * succeed or fail without any data. The channel keeps changes and moves in separate lists, which
 * shows what kind of notice a setter sent. Order matters: a marker has to be enabled before it can
 * become active or bound a statistics range. The lookup tests then check the axis arithmetic on
 * linear, logarithmic and nearly empty sweeps.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/FastIni.h"
#include "core/Lang.h"
#include "tests/support/FakeTrace.h"
#include "tests/traces/TraceFixture.h"
#include "traces/Marker.h"
#include "traces/Trace.h"

namespace {

// The searches arrive later: this trace answers them from a script.
class TScriptedSearchTrace : public TTrace {
 public:
  using TTrace::TTrace;
  bool Finds = false;
  int Searches = 0;
  // Reports success or failure only and does not move the marker, so a position seen after a
  // search is the one set before it.
  bool ExecuteMarkerSearch(TMarker*, double, double) override {
    ++Searches;
    return Finds;
  }

 protected:
  // Protected, so a test can neither delete the trace through its pointer nor put one on the
  // stack.
  ~TScriptedSearchTrace() override = default;
};

class MarkerTest : public TraceTest {
 protected:
  void SetUp() override {
    TraceTest::SetUp();
    Lang_ = TAppContext::Instance().Install(std::make_unique<TLang>());
    Lang_->UsesEnglish = 1;
    T = NewTrace<TScriptedSearchTrace>();
    M = T->Markers.get();
  }
  // Only switches markers on; those enabled earlier stay enabled, so a test that reuses the
  // markers has to disable them itself.
  void Enable(const std::vector<int>& indices) {
    for (int i : indices) M->Marker(i)->SetEnabled(true);
  }

  TLang* Lang_ = nullptr;
  TScriptedSearchTrace* T = nullptr;
  TMarkers* M = nullptr;
};

// Marker 4 is active when it is disabled. With 0, 2 and 7 enabled the choice falls on 7; with only
// the reference, 15, it falls on 15; with nothing else enabled the index stays at 4.
TEST_F(MarkerTest, DisablingTheActiveMarkerPicksTheHighestEnabledOrTheReference) {
  struct Case {
    std::vector<int> others;
    int expected;
  };
  for (const Case& c : {Case{{0, 2, 7}, 7}, Case{{15}, 15}, Case{{}, 4}}) {
    // Clears what the previous case left enabled. Marker 4 must then be enabled before it is made
    // active, because activating a disabled marker selects 0 instead.
    for (int i = 0; i < TMarkers::MarkerCount; ++i) M->Marker(i)->SetEnabled(false);
    Enable({4});
    M->SetActiveMarker(4);
    ASSERT_EQ(M->ActiveMarkerIndex, 4);
    Enable(c.others);
    M->Marker(4)->SetEnabled(false);
    EXPECT_EQ(M->ActiveMarkerIndex, c.expected);
  }
}

TEST_F(MarkerTest, IndicesOutsideTheSixteenMarkersAreIgnored) {
  Enable({0, 1});
  // The valid indices are 0 to 15, so -1 and 16 lie just outside either end. The values expected
  // below are those the markers held before the loop.
  for (int bad : {-1, 16, 1000}) {
    M->SetActiveMarker(bad);
    M->SetStatStart(bad);
    M->SetPassbandStop(bad);
    M->SetStopbandStart(bad);
  }
  EXPECT_EQ(M->ActiveMarkerIndex, 0);
  EXPECT_EQ(M->StatStart, 0);
  EXPECT_EQ(M->PassbandStop, 1);
  EXPECT_EQ(M->StopbandStart, 2);
  // A disabled marker made active sets 0 without telling the channel.
  Channel->Changes.clear();
  M->SetActiveMarker(5);
  EXPECT_EQ(M->ActiveMarkerIndex, 0);
  EXPECT_TRUE(Channel->Changes.empty());
}

TEST_F(MarkerTest, EnabledCountAndStatisticsRangeValidity) {
  Enable({0, 1, 3, 15});
  EXPECT_EQ(M->GetEnabledCount(), 3);
  // The lowest disabled index, here 2 between the enabled 1 and 3. The last enabled marker is 3
  // and not 15, since the reference is left out.
  EXPECT_EQ(M->FindFreeMarker(), 2);
  EXPECT_EQ(M->GetLastEnabledMarker(), 3);

  M->SetStatStop(0);  // the same marker twice
  // The range starts at marker 0, so a stop at 0 gives it no extent. Switching the range on is
  // refused silently unless its two ends are different, enabled markers.
  M->SetStatRange(true);
  EXPECT_FALSE(M->StatRange);
  M->SetStatStop(5);  // a disabled marker
  M->SetStatRange(true);
  EXPECT_FALSE(M->StatRange);
  M->SetStatStop(3);
  M->SetStatRange(true);
  EXPECT_TRUE(M->StatRange);
  // Disabling an end marker switches the range off by itself, so the rule also holds after the
  // range was accepted.
  M->Marker(3)->SetEnabled(false);
  EXPECT_FALSE(M->StatRange);

  // A bound moved past the other takes it along: a minimum of 5e9 raises the maximum to 5e9, and a
  // maximum of 1e9 then lowers the minimum to 1e9.
  M->SetSearchMin(5e9);
  EXPECT_EQ(M->SearchMax, 5e9);
  M->SetSearchMax(1e9);
  EXPECT_EQ(M->SearchMin, 1e9);
}

TEST_F(MarkerTest, ReadoutsAreRelativeToTheEnabledReferenceMarker) {
  // Log Mag: the readout is the displayed value. Point 0 is 1 GHz, point 50 1.5 GHz.
  T->DisplayData.assign(201, TComplex(0.0));
  T->DisplayData[0] = TComplex(10.0);
  T->DisplayData[50] = TComplex(7.0);
  Enable({0, 15});
  M->Marker(15)->SetPosition(0);
  // A quarter of the way along 201 points is point 50, at 1.5 GHz. Relative to the reference that
  // reads 1.5 - 1 = 0.5 GHz and 7 - 10 = -3.
  M->Marker(0)->SetPosition(0.25);
  EXPECT_NEAR(M->Marker(0)->GetX(), 500e6, 1e-3);
  EXPECT_NEAR(M->Marker(0)->GetY().Re, -3, 1e-12);
  EXPECT_NEAR(M->Marker(15)->GetX(), 1e9, 1e-3);  // the reference reads absolute

  Channel->Moves.clear();
  // The value set is relative as well: 0 puts the marker on the reference at 1 GHz, which is
  // position 0.
  M->Marker(0)->SetX(0);
  EXPECT_NEAR(M->Marker(0)->Position, 0, 1e-12);
  EXPECT_EQ(Channel->Moves, std::vector<TObject*>{M->Marker(0)});
  // NaN is ignored; had it been stored, the comparison with 0 would fail.
  M->Marker(0)->SetX(std::nan(""));
  EXPECT_NEAR(M->Marker(0)->Position, 0, 1e-12);

  // Without the reference the readout is absolute.
  M->Marker(15)->SetEnabled(false);
  M->Marker(0)->SetPosition(0.25);
  EXPECT_NEAR(M->Marker(0)->GetX(), 1.5e9, 1e-3);
  EXPECT_NEAR(M->Marker(0)->GetY().Re, 7, 1e-12);
}

TEST_F(MarkerTest, SetPositionClearsFoundAndReportsAMoveNotAChange) {
  TMarker* m = M->Marker(2);
  m->Found = true;
  Channel->Changes.clear();
  // Positions are fractions of the axis, so 1.7 is clamped to 1. The moves are not cleared
  // beforehand, so the count of one also shows that the setup reported none.
  m->SetPosition(1.7);
  EXPECT_EQ(m->Position, 1.0);
  EXPECT_FALSE(m->Found);
  EXPECT_EQ(Channel->Moves.size(), 1u);
  EXPECT_TRUE(Channel->Changes.empty());
}

TEST_F(MarkerTest, TrackingTurnsOneTimeSearchesIntoTheirRepeatableForm) {
  struct Case {
    TMarkerSearchType type, expected;
  };
  const Case cases[] = {
      {TMarkerSearchType::PeakRight, TMarkerSearchType::NearestPeak},
      {TMarkerSearchType::HighestPeak, TMarkerSearchType::NearestPeak},
      {TMarkerSearchType::TargetLeft, TMarkerSearchType::NearestTarget},
      {TMarkerSearchType::Maximum, TMarkerSearchType::Maximum},
  };
  for (const Case& c : cases) {
    TMarker* m = M->Marker(0);
    m->SetSearchType(c.type);
    // The same marker serves each case, so tracking left on by the previous one is switched off
    // first. Without tracking the call returns false and keeps the search type; with it the type
    // is converted and the call returns true.
    m->SetTracking(false);
    EXPECT_FALSE(m->PrepareTrackingSearch());
    EXPECT_EQ(m->MarkerSearch, c.type);
    m->SetTracking(true);
    EXPECT_TRUE(m->PrepareTrackingSearch());
    EXPECT_EQ(m->MarkerSearch, c.expected);
  }
}

TEST_F(MarkerTest, KeywordTextsByPrefixIgnoringCase) {
  TMarker* m = M->Marker(0);
  m->SetSearchTypeText("peak");
  EXPECT_EQ(m->MarkerSearch, TMarkerSearchType::NearestPeak);
  EXPECT_EQ(m->GetSearchTypeText(), "PEAK");
  // Two search types share the text PEAK, so writing this text back would select NearestPeak and
  // lose HighestPeak.
  m->SetSearchType(TMarkerSearchType::HighestPeak);
  EXPECT_EQ(m->GetSearchTypeText(), "PEAK");
  m->SetSearchTypeText("rtarget");
  EXPECT_EQ(m->MarkerSearch, TMarkerSearchType::TargetRight);
  // Unknown text keeps the previous search type and raises no error.
  m->SetSearchTypeText("xyz");
  EXPECT_EQ(m->MarkerSearch, TMarkerSearchType::TargetRight);
  m->SetPeakPolarityText("Neg");
  EXPECT_EQ(m->GetPeakPolarityText(), "NEG");

  M->SetBandwidthTypeText("anything");
  EXPECT_EQ(M->GetBandwidthTypeText(), "NOTC");
  M->SetBandwidthRefText("marker");  // the active marker is disabled
  EXPECT_EQ(M->GetBandwidthRefText(), "MAX");
  Enable({0});
  // The same text is accepted now that the active marker, 0, is enabled; before that the reference
  // read MAX.
  M->SetBandwidthRefText("marker");
  EXPECT_EQ(M->GetBandwidthRefText(), "MARK");
}

TEST_F(MarkerTest, FailedSoftKeySearchBeepsOnceAndLeavesTheMarker) {
  TFakeBeeper beeper;
  TAppContext::Instance().Attach<IWarningBeeper>(&beeper);
  TMarker* m = M->Marker(0);
  m->SetPosition(0.3);
  m->Search(TMarkerSearchType::Minimum);
  EXPECT_EQ(beeper.Beeps, 1);
  EXPECT_EQ(m->Position, 0.3);
  EXPECT_FALSE(m->Found);
  // A search that succeeds adds no beep, so the count stays at one.
  T->Finds = true;
  m->Search(TMarkerSearchType::Maximum);
  EXPECT_EQ(beeper.Beeps, 1);
  EXPECT_TRUE(m->Found);
}

TEST_F(MarkerTest, FormatReadoutByChartKind) {
  TMarker* m = M->Marker(0);
  m->SetPosition(0.5);  // 2 GHz
  const std::string logMag = m->FormatReadout(-3, 99);
  EXPECT_NE(logMag.find("-3"), std::string::npos) << logMag;
  EXPECT_EQ(logMag.substr(logMag.size() - 2), "dB") << logMag;

  T->SetFormatType(TFormatType::PolarLog);
  const std::string polar = m->FormatReadout(-3, 45);
  // Looks from the second character on, so a leading blank cannot pass for the separator between
  // the two values.
  EXPECT_NE(polar.find(' ', 1), std::string::npos) << polar;
  EXPECT_NE(polar.find("45"), std::string::npos) << polar;

  T->SetFormatType(TFormatType::SmithRX);
  // At 2 GHz, 1 nH is a reactance of about +12.6 ohms, and 1 pF below is about -79.6 ohms; the
  // sign decides between H and F.
  const std::string inductive = m->FormatReadout(50, 2 * M_PI * 2e9 * 1e-9);  // 1 nH
  EXPECT_EQ(inductive.back(), 'H') << inductive;
  EXPECT_NE(inductive.find("_n"), std::string::npos) << inductive;
  const std::string capacitive = m->FormatReadout(50, -1 / (2 * M_PI * 2e9 * 1e-12));  // 1 pF
  EXPECT_EQ(capacitive.back(), 'F') << capacitive;

  // A susceptance reads the other way round: positive is a capacitance, negative an inductance.
  T->SetFormatType(TFormatType::SmithGB);
  const std::string shuntC = m->FormatReadout(0.02, 2 * M_PI * 2e9 * 1e-12);  // 1 pF
  EXPECT_EQ(shuntC.back(), 'F') << shuntC;
  EXPECT_NE(shuntC.find("_p"), std::string::npos) << shuntC;
  const std::string shuntL = m->FormatReadout(0.02, -1 / (2 * M_PI * 2e9 * 1e-9));  // 1 nH
  EXPECT_EQ(shuntL.back(), 'H') << shuntL;
  EXPECT_NE(shuntL.find("_n"), std::string::npos) << shuntL;
}

TEST_F(MarkerTest, StateRoundTripLoadsMarkersBeforeTheirRanges) {
  Enable({0, 2, 3});
  M->SetStatStop(2);
  M->SetStatRange(true);
  M->SetActiveMarker(3);
  M->Marker(2)->SetPosition(0.75);
  TFastIni ini("");
  M->SaveToIni(&ini, "T");

  TScriptedSearchTrace* other = NewTrace<TScriptedSearchTrace>();
  // The statistics range and the active marker are accepted only for enabled markers. Read before
  // the markers, the range would stay off and the active marker would become 0.
  other->Markers->LoadFromIni(&ini, "T");
  EXPECT_TRUE(other->Markers->StatRange);
  EXPECT_EQ(other->Markers->ActiveMarkerIndex, 3);
  EXPECT_EQ(other->Markers->Marker(2)->Position, 0.75);
  EXPECT_EQ(other->Markers->GetEnabledCount(), 1);
}

class LookupTest : public TraceTest {};

TEST_F(LookupTest, PointIndexAndInterpolationOnALinearAxis) {
  TTrace* t = NewTrace();
  struct Case {
    double x;
    int index;
  };
  // Points are 10 MHz apart. The index is that of the first point at or above x, so 1 Hz past the
  // first point gives 1, and anything beyond the last gives 201, which is not a valid point.
  const Case cases[] = {{0.5e9, 0}, {1e9, 0}, {1e9 + 1, 1}, {2e9, 100}, {3e9, 200}, {3e9 + 1, 201}};
  for (const Case& c : cases) EXPECT_EQ(t->FindPointIndex(c.x), c.index) << c.x;

  // Squares tell linear interpolation from an exact curve: halfway between points 10 and 11 it
  // gives 110.5, while 10.5 squared is 110.25.
  for (int i = 0; i < 201; ++i) t->DisplayData[static_cast<std::size_t>(i)] = TComplex(i * i, -i);
  EXPECT_EQ(t->GetDataAt(t->GetPointStimulus(37)).Re, 37 * 37);
  const TComplex half = t->GetDataAt((t->GetPointStimulus(10) + t->GetPointStimulus(11)) / 2);
  EXPECT_NEAR(half.Re, (100 + 121) / 2.0, 1e-6);
  EXPECT_NEAR(half.Im, -10.5, 1e-9);
  EXPECT_NEAR(t->AxisValueToFraction(t->AxisFractionToValue(0.37)), 0.37, 1e-12);
}

TEST_F(LookupTest, LogarithmicAxisFractions) {
  Replan(1e6, 1e9, 301);
  Range->SetSweepType(TSweepType::Log);
  TTrace* t = NewTrace();
  ASSERT_EQ(t->AxisKind, AxisKind::Log);
  // The axis spans three decades, so 10 MHz is one third along it. A fraction of -400 is too small
  // for a double and comes out as 0.
  EXPECT_NEAR(t->AxisValueToFraction(10e6), 1.0 / 3, 1e-12);
  EXPECT_NEAR(t->AxisFractionToValue(2.0 / 3), 100e6, 1e-3);
  EXPECT_EQ(t->AxisFractionToValue(-400), 0);
}

TEST_F(LookupTest, FewerThanTwoPointsReadWithoutFaults) {
  Replan(1e9, 1e9, 1);
  TTrace* t = NewTrace();
  double x = 1e9;
  // The argument is passed by reference and overwritten: it goes in as a stimulus and comes back
  // as 0.
  EXPECT_EQ(t->FindPointFraction(x), 1);
  EXPECT_EQ(x, 0);
  t->DisplayData.assign(1, TComplex(4.0));
  EXPECT_EQ(t->GetDataAt(2e9).Re, 4);
  t->DisplayData.clear();
  EXPECT_EQ(t->GetDataAt(2e9).Re, 0);
}

}  // namespace
