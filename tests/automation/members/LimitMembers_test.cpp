// The limit-line and ripple-limit nodes over the headless model, on a five-point trace from
// 100 to 500 MHz whose displayed values are known: table arrays both ways with every refusal,
// the full report against the trace's own test point by point, the failing-point reports,
// the ripple report and display settings, and the marker-to-offset method.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "automation/Contract.h"
#include "automation/Dispatcher.h"
#include "automation/MemberTable.h"
#include "automation/Shell.h"
#include "display/model/MarkerProperties.h"
#include "engine/ranges/ScanRange.h"
#include "tests/automation/PathCalls.h"
#include "tests/support/HeadlessModel.h"
#include "traces/Marker.h"
#include "traces/Trace.h"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

std::uint32_t Put(const std::string& path, const Variant& value) { return CallWith(path, value).Status; }

const std::string Lim = "CALCulate(1).SELected.LIMit.";
const std::string Rlim = "CALCulate(1).SELected.RLIMit.";
constexpr std::uint32_t InvalidLimitData = 0x800402D6u;
constexpr std::uint32_t DataOutOfRange = 0x800402DEu;
constexpr std::uint32_t ConversionError = 0x80040200u;

// The displayed values of the five points at 100, 200, 300, 400 and 500 MHz.
const std::vector<double> Readouts = {-10, -20, -5, -30, -1};

class LimitMembersTest : public ::testing::Test {
 protected:
  void SetUp() override { Show(Readouts); }

  TChannel& Channel() const { return Program.Channel(0); }
  TTrace& Active() const { return *Channel().Trace(Channel().ActiveTraceIndex); }
  TLimitLine& Line() const { return *Active().LimitLine; }
  TRippleLimit& Ripple() const { return *Active().RippleLimit; }

  void Show(const std::vector<double>& values) {
    TScanRange& range = *Channel().Range;
    range.SetPoints(static_cast<int>(values.size()));
    range.SetStartFrequency(1e8);
    range.SetStopFrequency(1e8 * static_cast<double>(values.size()));
    TTrace& t = Active();
    ASSERT_EQ(t.DisplayData.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) t.DisplayData[i] = TComplex(values[i]);
  }
  std::vector<double> LimitTable() { return Doubles(Lim + "DATA ?"); }

  THeadlessModel Program;
};

TEST_F(LimitMembersTest, LimitTableReadsBackAsWrittenWithTypeCodesSwapped) {
  const std::vector<double> rows = {3,   1, 1.5e8, 2.5e8, -1, -2, 2, 3.5e8, 5e8, -40, -30,
                                    0,   1.2e8, 1.8e8, 0, 0};
  EXPECT_EQ(Put(Lim + "DATA", Variant(rows)), 0u);
  EXPECT_EQ(LimitTable(), rows);
  ASSERT_EQ(Line().Count(), 3);
  EXPECT_EQ(Line().GetType(0), TLimitType::Max);
  EXPECT_EQ(Line().GetType(1), TLimitType::Min);
  EXPECT_EQ(Line().GetType(2), TLimitType::Off);

  // Any lower bound; elements as numbers of any kind or texts; codes rounded ties to even;
  // stimuli rounded to six digits and a begin above its end moved down to it.
  VariantArray mixed = {Variant(std::int32_t{2}), Variant(1.4),     Variant("1.23456789e8"), Variant(2e8),
                        Variant(-3.0),            Variant(-3.0),    Variant(2.5),            Variant(3e8),
                        Variant(2e8),             Variant(-20.0),   Variant(-20.0)};
  EXPECT_EQ(Put(Lim + "DATA", Variant(mixed, 7)), 0u);
  EXPECT_EQ(LimitTable(), (std::vector<double>{2, 1, 1.23457e8, 2e8, -3, -3, 2, 2e8, 2e8, -20, -20}));
  EXPECT_EQ(Put(Lim + "DATA", Variant(std::vector<double>{1, -0.4, 1, 2, 3, 4})), 0u);
  EXPECT_EQ(LimitTable(), (std::vector<double>{1, 0, 1, 2, 3, 4}));

  EXPECT_EQ(Put(Lim + "DATA", Variant(std::vector<double>{0.4})), 0u);
  EXPECT_EQ(LimitTable(), (std::vector<double>{0}));
}

TEST_F(LimitMembersTest, BadTablesLeaveTheTableUnchanged) {
  const std::vector<double> kept = {1, 1, 1e8, 2e8, -3, -3};
  ASSERT_EQ(Put(Lim + "DATA", Variant(kept)), 0u);
  const struct {
    const char* Name;
    Variant Value;
    std::uint32_t Status;
  } cases[] = {
      {"scalar", Variant(1.0), InvalidLimitData},
      {"empty", Variant(std::vector<double>{}), InvalidLimitData},
      {"15 elements", Variant(std::vector<double>(15, 3.0)), InvalidLimitData},
      {"count 2 of 10", Variant(std::vector<double>{2, 1, 1, 2, 3, 4, 1, 1, 2, 3}), InvalidLimitData},
      {"negative count", Variant(std::vector<double>{-1}), InvalidLimitData},
      {"count 1e10", Variant(std::vector<double>{1e10, 1, 1, 2, 3, 4}), ConversionError},
      {"count NaN", Variant(std::vector<double>{NaN}), ConversionError},
      {"count text", Variant(VariantArray{Variant("one"), Variant(1), Variant(1), Variant(2), Variant(3), Variant(4)}),
       ConversionError},
      {"NaN response", Variant(std::vector<double>{1, 1, 1e8, 2e8, NaN, -3}), DataOutOfRange},
      {"infinite stimulus",
       Variant(std::vector<double>{1, 1, std::numeric_limits<double>::infinity(), 2e8, -3, -3}), DataOutOfRange},
      {"value text", Variant(VariantArray{Variant(1), Variant(1), Variant("x"), Variant(2), Variant(3), Variant(4)}),
       ConversionError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Put(Lim + "DATA", c.Value), c.Status);
    EXPECT_EQ(LimitTable(), kept);
  }
}

TEST_F(LimitMembersTest, BadTypeCodeStopsWithTheRowsWrittenAndTheInsertedCopy) {
  EXPECT_EQ(Put(Lim + "DATA", Variant(std::vector<double>{1, 4, 1e8, 2e8, -3, -3})), InvalidLimitData);
  EXPECT_EQ(LimitTable(), (std::vector<double>{1, 0, 0, 0, 0, 0}));

  const std::vector<double> second = {2, 1, 1e8, 2e8, -3, -3, 3, 3e8, 4e8, -4, -4};
  EXPECT_EQ(Put(Lim + "DATA", Variant(second)), InvalidLimitData);
  EXPECT_EQ(LimitTable(), (std::vector<double>{2, 1, 1e8, 2e8, -3, -3, 1, 1e8, 2e8, -3, -3}));
  for (double code : {-0.6, 2.6, NaN, 1e300}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(Put(Lim + "DATA", Variant(std::vector<double>{1, code, 1, 2, 3, 4})), InvalidLimitData);
  }
}

// The full report's result column and the trace's own test agree point by point, and a
// write in one bracket leaves what the value-by-value edits leave.
TEST_F(LimitMembersTest, FullReportAgreesWithTheTracesTest) {
  EXPECT_EQ(Doubles(Lim + "REPort.ALL ?"),
            (std::vector<double>{1e8, -1, 0, 0, 2e8, -1, 0, 0, 3e8, -1, 0, 0, 4e8, -1, 0, 0, 5e8, -1, 0, 0}));
  // Only OFF segments: the same.
  Put(Lim + "DATA", Variant(std::vector<double>{1, 0, 1e8, 5e8, 0, 0}));
  EXPECT_EQ(Doubles(Lim + "REPort.ALL ?")[5], -1);

  // MAX -8 and MIN -25 over 150..450 MHz (points 2, 3, 4); a MAX line from -4 to -2 over
  // 400..500 MHz ending on the last point, which lies above it.
  const std::vector<double> rows = {3, 1, 1.5e8, 4.5e8, -8, -8, 2, 1.5e8, 4.5e8, -25, -25, 1, 4e8, 5e8, -4, -2};
  ASSERT_EQ(Put(Lim + "DATA", Variant(rows)), 0u);
  const std::vector<double> report = Doubles(Lim + "REPort.ALL ?");
  const std::vector<double> expected = {
      1e8, -1, 0,  0,    // covered by nothing
      2e8, 1,  -8, -25,  // -20 within both
      3e8, 0,  -8, -25,  // -5 above the MAX
      4e8, 0,  -4, -25,  // -30 below the MIN; the later MAX segment gives the upper column
      5e8, 0,  -2, 0,    // the stop point, -1 above -2
  };
  EXPECT_EQ(report, expected);

  EXPECT_EQ(Ask(Lim + "STATe = 1"), "ok");
  EXPECT_EQ(Ask(Lim + "FAIL ?"), "1");
  // Segment by segment: point 3 fails the first MAX, point 4 the MIN, point 5 the last MAX.
  EXPECT_EQ(Line().GetFailPoints(), (std::vector<int>{2, 3, 4}));
  for (int j = 0; j < 5; ++j) {
    const bool listed = std::count(Line().GetFailPoints().begin(), Line().GetFailPoints().end(), j) > 0;
    EXPECT_EQ(report[4 * j + 1] == 0, listed) << j;
  }
  EXPECT_EQ(Ask(Lim + "REPort.POINts ?"), "3");
  EXPECT_EQ(Doubles(Lim + "REPort.DATA ?"), (std::vector<double>{3e8, 4e8, 5e8}));

  // The same rows written value by value on a second trace give the same list and result.
  Channel().SetTraceCount(2);
  TTrace& other = *Channel().Trace(1);
  other.DisplayData = Active().DisplayData;
  other.SetLimitTest(true);
  TLimitLine& line = *other.LimitLine;
  for (int i = 0; i < 3; ++i) {
    line.InsertSegment(i);
    const double code = rows[static_cast<std::size_t>(1 + 5 * i)];
    line.SetType(i, code == 1 ? TLimitType::Max : TLimitType::Min);
    line.SetStimulusBeg(i, rows[static_cast<std::size_t>(2 + 5 * i)]);
    line.SetStimulusEnd(i, rows[static_cast<std::size_t>(3 + 5 * i)]);
    line.SetResponseBeg(i, rows[static_cast<std::size_t>(4 + 5 * i)]);
    line.SetResponseEnd(i, rows[static_cast<std::size_t>(5 + 5 * i)]);
  }
  EXPECT_EQ(line.GetFailPoints(), Line().GetFailPoints());
  EXPECT_EQ(line.GetFail(), Line().GetFail());
}

TEST_F(LimitMembersTest, PointFailingTwoSegmentsCountsTwiceAndOffKeepsTheResult) {
  const std::vector<double> rows = {2, 1, 1e8, 3.5e8, -12, -12, 1, 2.5e8, 5e8, -15, -15};
  ASSERT_EQ(Put(Lim + "DATA", Variant(rows)), 0u);
  ASSERT_EQ(Ask(Lim + "STATe = 1"), "ok");
  // Point 3 (-5) fails both; point 1 (-10) the first; point 5 (-1) the second.
  EXPECT_EQ(Ask(Lim + "REPort.POINts ?"), "4");
  EXPECT_EQ(Doubles(Lim + "REPort.DATA ?"), (std::vector<double>{1e8, 3e8, 3e8, 5e8}));
  EXPECT_EQ(Ask(Lim + "FAIL ?"), "1");

  EXPECT_EQ(Ask(Lim + "STATe = 0"), "ok");
  EXPECT_EQ(Ask(Lim + "STATe ?"), "0");
  EXPECT_EQ(Ask(Lim + "FAIL ?"), "1");
  // A table change while off runs no test.
  ASSERT_EQ(Put(Lim + "DATA", Variant(std::vector<double>{0})), 0u);
  EXPECT_EQ(Ask(Lim + "REPort.POINts ?"), "4");

  // The list outlives a shorter sweep: entries past the points read NaN, nothing beyond.
  Show({-10, -20, -5});
  const std::vector<double> stimuli = Doubles(Lim + "REPort.DATA ?");
  ASSERT_EQ(stimuli.size(), 4u);
  EXPECT_EQ(stimuli[0], 1e8);
  EXPECT_EQ(stimuli[1], 3e8);
  EXPECT_EQ(stimuli[2], 3e8);
  EXPECT_TRUE(std::isnan(stimuli[3]));
}

TEST_F(LimitMembersTest, OffsetsShiftTheReportAndDisplaySwitches) {
  ASSERT_EQ(Put(Lim + "DATA", Variant(std::vector<double>{1, 1, 1e8, 2e8, -30, -30})), 0u);
  EXPECT_EQ(Ask(Lim + "OFFSet.AMPLitude = 25"), "ok");
  EXPECT_EQ(Ask(Lim + "OFFSet.STIMulus = 2e8"), "ok");
  EXPECT_EQ(Ask(Lim + "OFFSet.AMPLitude ?"), "25");
  EXPECT_EQ(Call(Lim + "OFFSet.STIMulus ?").Value, Variant(2e8));
  // Now over 300..400 MHz at -5: point 3 (-5) lies on the line and passes; the segment's
  // end point 400 MHz is not the sweep's last and stays uncovered.
  const std::vector<double> report = Doubles(Lim + "REPort.ALL ?");
  EXPECT_EQ(report[9], 1);
  EXPECT_EQ(report[10], -5);
  EXPECT_EQ(report[13], -1);
  EXPECT_EQ(report[1], -1);
  // The table reads without the offsets.
  EXPECT_EQ(Doubles(Lim + "DATA ?"), (std::vector<double>{1, 1, 1e8, 2e8, -30, -30}));
  const Variant nan(NaN);
  EXPECT_EQ(Put(Lim + "OFFSet.AMPLitude", nan), DataOutOfRange);
  EXPECT_EQ(Ask(Lim + "OFFSet.AMPLitude ?"), "25");

  EXPECT_EQ(Ask(Lim + "DISPlay.STATe ?"), "0");
  EXPECT_EQ(Ask(Lim + "DISPlay.STATe = 1"), "ok");
  EXPECT_TRUE(Line().GetShowLimit());
  EXPECT_EQ(Ask(Rlim + "DISPlay.LINE = 1"), "ok");
  EXPECT_TRUE(Ripple().GetShowLimit());
  EXPECT_EQ(Ask(Rlim + "DISPlay.LINE ?"), "1");
}

TEST_F(LimitMembersTest, MarkerOffsetTakesTheActiveMarkersReadoutRounded) {
  TMarkers& markers = *Active().Markers;
  Active().DisplayData[1] = TComplex(-12.3456789);
  // Off: nothing changes.
  EXPECT_EQ(Ask(Lim + "OFFSet.MARKer()"), "ok");
  EXPECT_EQ(Line().GetResponseOffset(), 0);

  markers.Marker(0)->SetEnabled(true);
  markers.Marker(0)->SetPosition(Active().AxisValueToFraction(2e8));
  markers.SetActiveMarker(0);
  EXPECT_EQ(Ask(Lim + "OFFSet.MARKer()"), "ok");
  EXPECT_DOUBLE_EQ(Line().GetResponseOffset(), -12.346);
  ASSERT_NE(GetMarkerProperties(), nullptr);
  GetMarkerProperties()->SetResponsePrecision(3);
  EXPECT_EQ(Ask(Lim + "OFFSet.MARKer()"), "ok");
  EXPECT_DOUBLE_EQ(Line().GetResponseOffset(), -12.3);

  // The main window's active trace, whatever channel the node holds.
  Program.Model->SetChannelLayout(4);
  EXPECT_EQ(Ask("CALCulate(2).SELected.LIMit.OFFSet.MARKer()"), "ok");
  EXPECT_EQ(Program.Channel(1).Trace(0)->LimitLine->GetResponseOffset(), 0);
}

TEST_F(LimitMembersTest, RippleTableHoldsTwelveBandsAtMost) {
  std::vector<double> bands = {12};
  for (int b = 0; b < 12; ++b) {
    const double f = 1e8 + 1e8 * b;
    bands.insert(bands.end(), {static_cast<double>(b % 2), f, f + 5e7, -0.5 * b});
  }
  EXPECT_EQ(Put(Rlim + "DATA", Variant(bands)), 0u);
  std::vector<double> expected = bands;
  for (int b = 0; b < 12; ++b) expected[static_cast<std::size_t>(4 + 4 * b)] = 0.5 * b;  // magnitudes
  EXPECT_EQ(Doubles(Rlim + "DATA ?"), expected);

  std::vector<double> thirteen = {13};
  for (int b = 0; b < 13; ++b) thirteen.insert(thirteen.end(), {1, 1e8, 2e8, 1});
  EXPECT_EQ(Put(Rlim + "DATA", Variant(thirteen)), InvalidLimitData);
  EXPECT_EQ(Doubles(Rlim + "DATA ?"), expected);
  EXPECT_EQ(Put(Rlim + "DATA", Variant(std::vector<double>{1, 2, 1e8, 2e8, 1})), InvalidLimitData);
  EXPECT_EQ(Doubles(Rlim + "DATA ?"), (std::vector<double>{1, 0, 0, 0, 0}));
  EXPECT_EQ(Put(Rlim + "DATA", Variant(std::vector<double>{1, 1, 1e8, 2e8, NaN})), DataOutOfRange);
  EXPECT_EQ(Put(Rlim + "DATA", Variant(std::vector<double>{2, 1, 1e8, 2e8, 1})), InvalidLimitData);
  EXPECT_EQ(Doubles(Rlim + "DATA ?"), (std::vector<double>{1, 0, 0, 0, 0}));
}

TEST_F(LimitMembersTest, RippleDisplaySettings) {
  const struct {
    std::int32_t Put;
    const char* Reads;
  } selects[] = {{0, "1"}, {40, "12"}, {5, "5"}, {INT32_MIN, "1"}, {INT32_MAX, "12"}};
  for (const auto& s : selects) {
    SCOPED_TRACE(s.Put);
    EXPECT_EQ(Put(Rlim + "DISPlay.SELect", Variant(s.Put)), 0u);
    EXPECT_EQ(Ask(Rlim + "DISPlay.SELect ?"), s.Reads);
  }
  EXPECT_EQ(Ask(Rlim + "DISPlay.Value = \"abs\""), "ok");
  EXPECT_EQ(Ask(Rlim + "DISPlay.Value ?"), "\"ABS\"");
  EXPECT_EQ(Ask(Rlim + "DISPlay.Value = \"M\""),
            "error 0x800402DC \"Parameter error\" [ISCPI_CALCulate_SELected_RLIMit_DISPlay]");
  EXPECT_EQ(Ask(Rlim + "DISPlay.Value ?"), "\"ABS\"");
  EXPECT_EQ(Ask(Rlim + "DISPlay.Value = \"margin\""), "ok");
  EXPECT_EQ(Ask(Rlim + "DISPlay.Value ?"), "\"MAR\"");
}

TEST_F(LimitMembersTest, RippleReportListsTheBandsOnFromTheLastTest) {
  // Band 2 over points 1..3 (-10, -20, -5): spread 15 above its limit 10; band 4 over
  // points 4..5 (-30, -1): spread 29 below its limit 40.
  const std::vector<double> bands = {4, 0, 1e8, 2e8, 1, 1, 1e8, 3.5e8, 10, 0, 2e8, 4e8, 1, 1, 4e8, 5e8, 40};
  ASSERT_EQ(Put(Rlim + "DATA", Variant(bands)), 0u);
  EXPECT_EQ(Ask(Rlim + "STATe = 1"), "ok");
  EXPECT_EQ(Ask(Rlim + "FAIL ?"), "1");
  EXPECT_EQ(Doubles(Rlim + "REPort.DATA ?"), (std::vector<double>{2, 2, 15, 1, 4, 29, 0}));

  // The report reads the stored extremes; it does not test again.
  Ask(Rlim + "STATe = 0");
  Active().DisplayData[0] = TComplex(-100.0);
  EXPECT_EQ(Doubles(Rlim + "REPort.DATA ?"), (std::vector<double>{2, 2, 15, 1, 4, 29, 0}));
  EXPECT_EQ(Ask(Rlim + "FAIL ?"), "1");
  EXPECT_EQ(Ask(Rlim + "STATe ?"), "0");

  ASSERT_EQ(Put(Rlim + "DATA", Variant(std::vector<double>{0})), 0u);
  EXPECT_EQ(Doubles(Rlim + "REPort.DATA ?"), (std::vector<double>{0}));
}

// Every member of the calculate, data, limit and ripple interfaces has a body or makes a
// node: none answers "not built".
TEST(CalculateContractTest, EveryMemberOfTheBranchIsBuilt) {
  const TContract& contract = TContract::Get();
  const TMemberTable& table = TMemberTable::Program();
  const char* interfaces[] = {
      "ISCPI_CALCulate",
      "ISCPI_CALCulate_PARameter",
      "ISCPI_CALCulate_SELected",
      "ISCPI_CALCulate_SELected_DATA",
      "ISCPI_CALCulate_SELected_LIMit",
      "ISCPI_CALCulate_SELected_LIMit_DISPlay",
      "ISCPI_CALCulate_SELected_LIMit_REPort",
      "ISCPI_CALCulate_SELected_LIMit_OFFSet",
      "ISCPI_CALCulate_SELected_RLIMit",
      "ISCPI_CALCulate_SELected_RLIMit_DISPlay",
      "ISCPI_CALCulate_SELected_RLIMit_REPort",
  };
  int members = 0;
  for (const char* name : interfaces) {
    const int i = contract.FindInterface(name);
    ASSERT_NE(i, NoInterface) << name;
    for (int m : contract.Interfaces[static_cast<std::size_t>(i)].Members) {
      EXPECT_NE(table.Find(m), nullptr) << name << "." << contract.Members[static_cast<std::size_t>(m)].Name;
      ++members;
    }
  }
  EXPECT_EQ(members, 3 + 7 + 14 + 4 + 8 + 2 + 3 + 5 + 7 + 6 + 1);
}

}  // namespace
