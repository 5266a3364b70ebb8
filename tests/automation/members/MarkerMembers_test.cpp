// The marker nodes over the headless model: the state and count rules as a table of
// enabled sets, keyword tables, and the bandwidth search on traces written point by point
// with piecewise-linear shapes, so the crossings the search interpolates are exact.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "automation/Dispatcher.h"
#include "automation/Shell.h"
#include "engine/ranges/ScanRange.h"
#include "tests/automation/PathCalls.h"
#include "tests/support/HeadlessModel.h"
#include "traces/Marker.h"
#include "traces/Trace.h"

namespace {

constexpr double Infinity = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The code of the command error of a put whose value is replaced by `value`, which the
// path text cannot carry; 0 on success.
std::uint32_t Put(const std::string& text, double value) {
  const Variant v(value);
  const TAutomationReply reply = Call(text, &v);
  return reply.Status == 0 ? 0 : (reply.Status & 0xFFFFu) - 0x200u;
}

constexpr const char* Mk = "CALCulate(1).SELected.MARKer";

std::string MarkerPath(int mk, const std::string& rest) { return std::string(Mk) + "(" + std::to_string(mk) + ")." + rest; }

class MarkerMembersTest : public ::testing::Test {
 protected:
  TChannel& Channel() const { return Program.Channel(0); }
  TTrace& Active() const { return *Channel().Trace(Channel().ActiveTraceIndex); }
  TMarkers& Markers() const { return *Active().Markers; }

  // "1101..." for markers 1..16 of the active trace.
  std::string Enabled() const {
    std::string s;
    for (int i = 0; i < TMarkers::MarkerCount; ++i) s += Markers().Marker(i)->Enabled ? '1' : '0';
    return s;
  }
  void SetEnabled(const std::string& pattern) {
    for (int i = 0; i < TMarkers::MarkerCount; ++i) Markers().Marker(i)->SetEnabled(pattern[static_cast<std::size_t>(i)] == '1');
  }

  // 1..3 GHz in 201 points, 10 MHz apart, the active trace showing shape(f).
  template <class F>
  void Show(F shape) {
    Channel().Range->SetPoints(201);
    Channel().Range->SetStartFrequency(1e9);
    Channel().Range->SetStopFrequency(3e9);
    TTrace& t = Active();
    t.DisplayData.assign(201, TComplex());
    for (int i = 0; i < 201; ++i) t.DisplayData[static_cast<std::size_t>(i)] = TComplex(shape(t.GetPointStimulus(i)));
  }

  THeadlessModel Program;
};

TEST_F(MarkerMembersTest, StateAndCountRulesKeepTheOrdinaryMarkersWithoutGaps) {
  struct Case {
    const char* Before;
    std::string Call;
    const char* After;
    int Active;  // 1-based; 0: not checked
  } cases[] = {
      {"1110000000000000", MarkerPath(5, "STATe = 1"), "1111100000000000", 0},
      {"1111100000000000", MarkerPath(2, "STATe = 0"), "1000000000000000", 0},
      {"1111100000000001", MarkerPath(2, "STATe = 0"), "1000000000000001", 0},
      {"1100000000000000", MarkerPath(16, "STATe = 1"), "1100000000000001", 0},
      {"1100000000000001", MarkerPath(16, "STATe = 0"), "1100000000000000", 0},
      {"1111000000000001", MarkerPath(1, "COUNt = 0"), "0000000000000000", 0},
      {"0000000000000000", MarkerPath(1, "COUNt = 16"), "1111111111111111", 0},
      {"1111000000000001", MarkerPath(1, "COUNt = -5"), "0000000000000000", 0},
      {"1000000000000000", MarkerPath(1, "COUNt = 99"), "1111111111111111", 0},
      {"1000000000000001", MarkerPath(1, "COUNt = 3"), "1110000000000000", 0},
      {"1000000000000000", MarkerPath(4, "ACTivate()"), "1111000000000000", 4},
      {"1111000000000000", MarkerPath(2, "ACTivate()"), "1111000000000000", 2},
      {"1000000000000000", MarkerPath(16, "ACTivate()"), "1000000000000001", 16},
      {"1000000000000000", MarkerPath(1, "REFerence.STATe = 1"), "1000000000000001", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Call + " from " + c.Before);
    SetEnabled(c.Before);
    EXPECT_EQ(Ask(c.Call), "ok");
    EXPECT_EQ(Enabled(), c.After);
    if (c.Active) {
      EXPECT_EQ(Markers().ActiveMarkerIndex + 1, c.Active);
    }
  }

  // The count reads the leading ordinary markers plus the reference, and a put of n reads n.
  SetEnabled("1101000000000001");
  EXPECT_EQ(Ask(MarkerPath(7, "COUNt ?")), "3");
  EXPECT_EQ(Ask(MarkerPath(16, "REFerence.STATe ?")), "1");
  for (int n : {0, 1, 7, 15, 16}) {
    Ask(MarkerPath(1, "COUNt = " + std::to_string(n)));
    EXPECT_EQ(Ask(MarkerPath(1, "COUNt ?")), std::to_string(n));
  }
}

TEST_F(MarkerMembersTest, AKeptNodeActsOnWhicheverTraceIsActiveNow) {
  Channel().SetTraceCount(2);
  Channel().SetMarkersCoupled(false);
  EXPECT_EQ(Ask("CALCulate(1).SELected.MARKer(3).COUPle ?"), "0");
  TPathCall on;
  std::string error;
  ASSERT_TRUE(ParsePathCall(MarkerPath(3, "STATe = 1"), on, error));
  Channel().SetActiveTrace(1);
  EXPECT_EQ(TDispatcher().Call(on).Status, 0u);
  EXPECT_EQ(Enabled(), "1110000000000000");
  EXPECT_FALSE(Channel().Trace(0)->Markers->Marker(0)->Enabled);
}

TEST_F(MarkerMembersTest, PositionAndReadoutAreRelativeWhileTheReferenceIsOn) {
  Show([](double f) { return f / 1e9; });  // the readout equals the frequency in GHz
  SetEnabled("1100000000000001");
  EXPECT_EQ(Ask(MarkerPath(16, "X = 1.5e9")), "ok");
  EXPECT_EQ(Ask(MarkerPath(2, "X = 0.5e9")), "ok");  // relative: at 2 GHz
  EXPECT_NEAR(Markers().Marker(1)->GetStimulus(), 2e9, 1);
  EXPECT_NEAR(Value(MarkerPath(2, "X ?")).asDouble(), 0.5e9, 1);
  const std::vector<double> y = Doubles(MarkerPath(2, "Y ?"));
  ASSERT_EQ(y.size(), 2u);
  EXPECT_NEAR(y[0], 0.5, 1e-9);
  EXPECT_EQ(y[1], 0);
  // The X put of what the get answered leaves the marker where it is.
  const double x = Value(MarkerPath(2, "X ?")).asDouble();
  Ask(MarkerPath(2, "X = " + std::to_string(x)));
  EXPECT_NEAR(Markers().Marker(1)->GetStimulus(), 2e9, 1);
  // Clamped to the axis.
  Ask(MarkerPath(16, "STATe = 0"));
  Ask(MarkerPath(2, "X = 9e9"));
  EXPECT_NEAR(Value(MarkerPath(2, "X ?")).asDouble(), 3e9, 1);
  EXPECT_EQ(Put(MarkerPath(2, "X = 0"), Infinity), 222u);
  EXPECT_NEAR(Value(MarkerPath(2, "X ?")).asDouble(), 3e9, 1);
}

TEST_F(MarkerMembersTest, KeywordTablesTakeWholeKeywordsAndIgnoreTheRest) {
  struct Case {
    std::string Put;
    std::string Query;
    const char* Reads;
  } cases[] = {
      {MarkerPath(1, "FUNCtion.TYPE = \"PEAK\""), MarkerPath(1, "FUNCtion.TYPE ?"), "\"PEAK\""},
      {MarkerPath(1, "FUNCtion.TYPE = \"lp\""), MarkerPath(1, "FUNCtion.TYPE ?"), "\"PEAK\""},
      {MarkerPath(1, "FUNCtion.TYPE = \"ltarget\""), MarkerPath(1, "FUNCtion.TYPE ?"), "\"LTAR\""},
      {MarkerPath(1, "FUNCtion.PPOLarity = \"negative\""), MarkerPath(1, "FUNCtion.PPOLarity ?"), "\"NEG\""},
      {MarkerPath(1, "FUNCtion.PPOLarity = \"N\""), MarkerPath(1, "FUNCtion.PPOLarity ?"), "\"NEG\""},
      {MarkerPath(1, "FUNCtion.TTRansition = \"pos\""), MarkerPath(1, "FUNCtion.TTRansition ?"), "\"POS\""},
      {MarkerPath(1, "BWIDth.TYPE = \"bpass\""), MarkerPath(1, "BWIDth.TYPE ?"), "\"BPAS\""},
      {MarkerPath(1, "BWIDth.TYPE = \"xyz\""), MarkerPath(1, "BWIDth.TYPE ?"), "\"NOTC\""},
      {MarkerPath(1, "BWIDth.REFerence = \"MARK\""), MarkerPath(1, "BWIDth.REFerence ?"), "\"MAX\""},
      {MarkerPath(1, "_SET = \"nothing\""), MarkerPath(1, "BWIDth.REFerence ?"), "\"MAX\""},
  };
  SetEnabled("0000000000000000");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Put);
    EXPECT_EQ(Ask(c.Put), "ok");
    EXPECT_EQ(Ask(c.Query), c.Reads);
  }
  Ask(MarkerPath(1, "FUNCtion.TYPE = \"peak\""));
  EXPECT_EQ(Markers().Marker(0)->MarkerSearch, TMarkerSearchType::NearestPeak);
  Markers().Marker(0)->SetSearchType(TMarkerSearchType::HighestPeak);
  EXPECT_EQ(Ask(MarkerPath(1, "FUNCtion.TYPE ?")), "\"PEAK\"");
  // With the active marker on, the marker reference holds.
  Ask(MarkerPath(1, "ACTivate()"));
  Ask(MarkerPath(1, "BWIDth.REFerence = \"MARK\""));
  EXPECT_EQ(Ask(MarkerPath(1, "BWIDth.REFerence ?")), "\"MARK\"");
}

TEST_F(MarkerMembersTest, SearchRangeAndSettingsFollowThePuts) {
  Show([](double f) { return -std::abs(f - 2.5e9) / 1e8; });
  Ask(MarkerPath(1, "FUNCtion.DOMain.STARt = 1.2e9"));
  Ask(MarkerPath(1, "FUNCtion.DOMain.STOP = 1.8e9"));
  Ask(MarkerPath(1, "FUNCtion.DOMain.STARt = 2.2e9"));  // above the stop: the stop follows
  EXPECT_EQ(Value(MarkerPath(1, "FUNCtion.DOMain.STOP ?")).asDouble(), 2.2e9);
  Ask(MarkerPath(1, "FUNCtion.DOMain.STARt = 1.2e9"));
  Ask(MarkerPath(1, "FUNCtion.DOMain.STATe = 1"));
  EXPECT_EQ(Ask(MarkerPath(1, "FUNCtion.DOMain.STATe ?")), "1");
  // The maximum within the range is its right end; over the whole axis it is 2.5 GHz.
  Ask(MarkerPath(1, "STATe = 1"));
  Ask(MarkerPath(1, "FUNCtion.TYPE = \"MAX\""));
  EXPECT_EQ(Ask(MarkerPath(1, "FUNCtion.EXECute()")), "ok");
  EXPECT_NEAR(Value(MarkerPath(1, "X ?")).asDouble(), 2.2e9, 1);
  Ask(MarkerPath(1, "FUNCtion.DOMain.STATe = 0"));
  Ask(MarkerPath(1, "FUNCtion.EXECute()"));
  EXPECT_NEAR(Value(MarkerPath(1, "X ?")).asDouble(), 2.5e9, 1);

  for (const std::string member : {"FUNCtion.TARGet", "FUNCtion.PEXCursion", "BWIDth.THReshold"}) {
    SCOPED_TRACE(member);
    EXPECT_EQ(Ask(MarkerPath(1, member + " = -7.25")), "ok");
    EXPECT_EQ(Ask(MarkerPath(1, member + " ?")), "-7.25");
  }
  EXPECT_EQ(Put(MarkerPath(1, "BWIDth.THReshold = 0"), NaN), 222u);
  EXPECT_EQ(Ask(MarkerPath(1, "BWIDth.THReshold ?")), "-7.25");
  Ask(MarkerPath(1, "FUNCtion.TRACking = 1"));
  EXPECT_TRUE(Markers().Marker(0)->Tracking);
  Ask(MarkerPath(1, "BWIDth.STATe = 1"));
  EXPECT_TRUE(Markers().BandwidthSearch);
  Ask(MarkerPath(1, "FUNCtion.DOMain.COUPle = 0"));
  EXPECT_FALSE(Channel().MarkersSearchRangeCoupled);
  // _SET moves the sweep stop to the marker.
  Ask(MarkerPath(1, "X = 2e9"));
  EXPECT_EQ(Ask(MarkerPath(1, "_SET = \"stop\"")), "ok");
  EXPECT_NEAR(Channel().Range->FrequencyStop, 2e9, 1);
}

// A band-pass peaking at 0 dB at 2 GHz, falling 3 dB per 25 MHz on either side.
double BandPass(double f) { return -3 * std::abs(f - 2e9) / 25e6; }
// A 20 dB notch at 2 GHz, rising 3 dB per 25 MHz to the 0 dB floor.
double Notch(double f) { return std::min(0.0, -20 + 3 * std::abs(f - 2e9) / 25e6); }

TEST_F(MarkerMembersTest, BandwidthDataGivesEdgesCentreAndQ) {
  auto expectData = [](const std::vector<double>& d, double bandwidth, double centre, double value) {
    ASSERT_EQ(d.size(), 4u);
    EXPECT_NEAR(d[0], bandwidth, bandwidth * 1e-9);
    EXPECT_NEAR(d[1], centre, centre * 1e-9);
    EXPECT_NEAR(d[2], centre / bandwidth, centre / bandwidth * 1e-9);
    EXPECT_NEAR(d[3], value, 1e-12);
  };
  Show(BandPass);
  expectData(Doubles(MarkerPath(1, "BWIDth.DATA ?")), 50e6, 2e9, 0);
  Ask(MarkerPath(1, "BWIDth.THReshold = 6"));  // the magnitude counts
  expectData(Doubles(MarkerPath(1, "BWIDth.DATA ?")), 100e6, 2e9, 0);

  Show(Notch);
  Ask(MarkerPath(1, "BWIDth.THReshold = -3"));
  Ask(MarkerPath(1, "BWIDth.TYPE = \"NOTCH\""));
  // The reference is the leftmost maximum, the 0 dB floor at 1 GHz.
  expectData(Doubles(MarkerPath(1, "BWIDth.DATA ?")), 2 * 17 * 25e6 / 3, 2e9, 0);

  // A level never crossed.
  Ask(MarkerPath(1, "BWIDth.TYPE = \"BPAS\""));
  Show([](double f) { return f / 1e9; });
  EXPECT_EQ(Doubles(MarkerPath(1, "BWIDth.DATA ?")), (std::vector<double>{0, 0, 0, 3}));
}

TEST_F(MarkerMembersTest, AMarkerReferenceNeedsTheNodesMarkerAndStartsAtTheActiveOne) {
  Show(BandPass);
  SetEnabled("1100000000000000");
  Ask(MarkerPath(1, "X = 1.2e9"));
  Ask(MarkerPath(2, "X = 1.99e9"));
  Ask(MarkerPath(2, "ACTivate()"));
  Ask(MarkerPath(1, "BWIDth.REFerence = \"MARKER\""));
  ASSERT_EQ(Markers().BandwidthRef, TBandwidthRef::Mark);
  EXPECT_EQ(Ask(MarkerPath(3, "BWIDth.DATA ?")),
            "error 0x800402CC \"Marker not active\" [ISCPI_CALCulate_SELected_MARKer_BWIDth]");
  // From marker 2 at 1.99 GHz (-1.2 dB) the level is -4.2 dB: edges 35 MHz from the peak.
  const std::vector<double> d = Doubles(MarkerPath(1, "BWIDth.DATA ?"));
  ASSERT_EQ(d.size(), 4u);
  EXPECT_NEAR(d[0], 70e6, 70e6 * 1e-9);
  EXPECT_NEAR(d[1], 2e9, 2e9 * 1e-9);
  EXPECT_NEAR(d[3], -1.2, 1e-9);
}

TEST_F(MarkerMembersTest, ShortTracesGiveEmptyResultsAndZeroBandwidthGivesInfiniteQ) {
  Show(BandPass);
  Active().DisplayData.resize(1);
  const std::vector<double> d = Doubles(MarkerPath(1, "BWIDth.DATA ?"));
  ASSERT_EQ(d.size(), 4u);
  EXPECT_EQ((std::vector<double>{d[0], d[1], d[2]}), (std::vector<double>{0, 0, 0}));
  Active().DisplayData.clear();
  EXPECT_EQ(Doubles(MarkerPath(1, "BWIDth.DATA ?")), (std::vector<double>{0, 0, 0, 0}));
  Ask(MarkerPath(1, "FUNCtion.EXECute()"));

  // A threshold of 0 may find both edges at the peak: Q is then whatever the division gives,
  // never a trap.
  Show(BandPass);
  Ask(MarkerPath(1, "BWIDth.THReshold = 0"));
  const std::vector<double> zero = Doubles(MarkerPath(1, "BWIDth.DATA ?"));
  ASSERT_EQ(zero.size(), 4u);
  if (zero[0] == 0 && zero[1] != 0) {
    EXPECT_TRUE(std::isinf(zero[2]));
  }
}

}  // namespace
