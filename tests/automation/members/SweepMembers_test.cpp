// The sweep set-up nodes over the headless demo model: what each put leaves in the range
// and whether the range reported it (a listener chained in front of the channel's), the
// keywords, the frequency list, and the segment table as an array with every way it is
// refused.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "automation/Dispatcher.h"
#include "automation/Shell.h"
#include "engine/link/Device.h"
#include "engine/ranges/ScanRange.h"
#include "remote/PathText.h"
#include "tests/automation/PathCalls.h"
#include "tests/automation/members/ChangeRecorder.h"
#include "tests/support/HeadlessModel.h"

namespace {

// Puts and gets for channel 1 go through the dispatcher as text, and the results are checked in
// the replies and, where it matters, in the model's own objects. The large table test builds a
// fresh model for each row, prepares it, and records the range's reports only while the row's puts
// run. The other tests cover the reference source, the list of swept frequencies and whether the
// contract's sweep and source members have entries in the program's member table.
const std::string Sense = "SENSe(1).";

// Reply defaults to "ok", so a row spells out only its refusals.
struct TPut {
  std::string Text;
  std::string Reply = "ok";
};

// Builds the whole error reply, with the message in quotes and the interface in brackets, as the
// dispatcher words it.
std::string Error(const char* status, const char* message, const char* iface) {
  return std::string("error ") + status + " \"" + message + "\" [" + iface + "]";
}

TEST(SweepMembers, PutsLeaveTheRangesValuesAndReportOnlyChanges) {
  struct Row {
    const char* Name;
    std::vector<std::string> Setup;  // before the recording
    std::vector<TPut> Puts;
    // Paths without the " ?", which the loop adds. The Variant's type matters, since the expected
    // text is formatted from it.
    std::vector<std::pair<std::string, Variant>> Gets;
    int Reports;  // -1: not counted
    // Whether the puts made the range rebuild its points. Where false, the point count must also
    // stay as it was after the set-up.
    bool Rebuilt;
  };
  // The lowest and highest frequency the range accepts, in hertz; rows that overshoot expect
  // exactly these.
  const double min = 3e5;
  const double max = 3.2e9;
  // Limits are met by adjusting the neighbouring value within the same single report. A start of
  // 2e9 above a stop of 1e9 lifts the stop to 2e9. A centre of 3.1e9 with the old span of 1e9
  // would need a stop of 3.6e9; the centre is kept and the stop held at 3.2e9, which leaves a span
  // of 2e8. In a segment sweep a put of 51 points reads back as 51 while the range's real count
  // does not move.
  const std::vector<Row> rows = {
      {"start then stop", {}, {{"FREQuency.STARt = 2e6"}, {"FREQuency.STOP = 1.5e9"}},
       {{"FREQuency.STARt", 2e6}, {"FREQuency.STOP", 1.5e9}, {"FREQuency.CENTer", 751e6},
        {"FREQuency.SPAN", 1.498e9}}, 2, true},
      {"start above the stop", {"FREQuency.STOP = 1e9"}, {{"FREQuency.STARt = 2e9"}},
       {{"FREQuency.STARt", 2e9}, {"FREQuency.STOP", 2e9}}, 1, true},
      {"start below the minimum", {"FREQuency.STARt = 1e6"}, {{"FREQuency.STARt = 1"}},
       {{"FREQuency.STARt", min}}, 1, true},
      {"the same put twice, and within half a hertz", {},
       {{"FREQuency.STARt = 5e6"}, {"FREQuency.STARt = 5e6"}, {"FREQuency.STARt = 5000000.3"}},
       {{"FREQuency.STARt", 5e6}}, 1, true},
      {"a span wider than the range", {"FREQuency.STARt = 1e9", "FREQuency.STOP = 2e9"},
       {{"FREQuency.SPAN = 1e12"}}, {{"FREQuency.STARt", min}, {"FREQuency.STOP", max}}, 1, true},
      {"a centre near the top keeps the stop inside", {"FREQuency.STARt = 1e9", "FREQuency.STOP = 2e9"},
       {{"FREQuency.CENTer = 3.1e9"}}, {{"FREQuency.CENTer", 3.1e9}, {"FREQuency.STOP", max}}, 1, true},
      {"CW in a linear sweep is only stored", {}, {{"FREQuency.CW = 1e9"}}, {{"FREQuency.CW", 1e9}}, 1, false},
      {"CW in a power sweep rebuilds", {"SWEep.TYPE = \"POW\""}, {{"FREQuency.CW = 1e9"}},
       {{"FREQuency.CW", 1e9}}, 1, true},
      {"one point gives two", {}, {{"SWEep.POINts = 1"}}, {{"SWEep.POINts", std::int32_t{2}}}, 1, true},
      {"points in a segment sweep are stored", {"SWEep.TYPE = \"segment\""}, {{"SWEep.POINts = 51"}},
       {{"SWEep.POINts", std::int32_t{51}}}, -1, false},
      {"sweep type keywords", {},
       {{"SWEep.TYPE = \"logarithmic\""},
        {"SWEep.TYPE = \"SEG\"", Error("0x800402CE", "Invalid sweep type specifier", "ISCPI_SENSe_SWEep")},
        {"SWEep.TYPE = \"x\"", Error("0x800402CE", "Invalid sweep type specifier", "ISCPI_SENSe_SWEep")},
        {"SWEep.TYPE = \"\"", Error("0x800402CE", "Invalid sweep type specifier", "ISCPI_SENSe_SWEep")}},
       {{"SWEep.TYPE", "LOG"}}, 1, true},
      {"power sweep keyword", {}, {{"SWEep.TYPE = \"pow\""}}, {{"SWEep.TYPE", "POW"}}, 1, true},
      {"segment keyword", {}, {{"SWEep.TYPE = \"segment\""}}, {{"SWEep.TYPE", "SEGM"}}, 1, true},
      {"IF bandwidth above a grid value", {}, {{"BANDwidth.RESolution = 4000"}},
       {{"BANDwidth.RESolution", 3000.0}}, 1, false},
      {"IF bandwidth below a grid value", {}, {{"BANDwidth.RESolution = 460"}},
       {{"BANDwidth.RESolution", 500.0}}, 1, false},
      {"averaging count clamped low", {}, {{"AVERage.COUNt = 0"}}, {{"AVERage.COUNt", std::int32_t{1}}}, 1, false},
      {"averaging count clamped high", {}, {{"AVERage.COUNt = 5000"}},
       {{"AVERage.COUNt", std::int32_t{999}}}, 1, false},
      {"averaging on, and restarted", {}, {{"AVERage.STATe = 1"}, {"AVERage.CLEar()"}},
       {{"AVERage.STATe", true}}, -1, false},
      {"point delay on its grid", {}, {{"SWEep.POINt.TIME = 12.3e-6"}}, {{"SWEep.POINt.TIME", 1e-5}}, 1, false},
      {"point delay clamped", {}, {{"SWEep.POINt.TIME = 0.5"}}, {{"SWEep.POINt.TIME", 0.3}}, 1, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    THeadlessModel program;
    // The model counts channels from 0, the paths from 1: this is the range behind SENSe(1).
    TScanRange& range = *program.Channel(0).Range;
    // A failed set-up makes the row meaningless, so it ends the whole test, later rows included.
    for (const std::string& put : row.Setup) ASSERT_EQ(Ask(Sense + put), "ok") << put;
    // Taken after the set-up, which may itself change the count, for instance by choosing a
    // segment sweep.
    const int pointsBefore = range.Count();
    {
      // Created after the set-up and read inside this block, so that only the row's own puts are
      // counted.
      TChangeRecorder recorder(range);
      for (const TPut& put : row.Puts) EXPECT_EQ(Ask(Sense + put.Text), put.Reply) << put.Text;
      if (row.Reports >= 0) {
        EXPECT_EQ(recorder.Reports(), row.Reports);
      }
      EXPECT_EQ(recorder.Rebuilt(), row.Rebuilt);
    }
    for (const auto& [path, value] : row.Gets) EXPECT_EQ(Ask(Sense + path + " ?"), FormatPathValue(value)) << path;
    // Checked one way only: a rebuild may well end with the same number of points, as when just
    // the start moves.
    if (!row.Rebuilt) {
      EXPECT_EQ(range.Count(), pointsBefore);
    }
    // The range never leaves the instrument's limits.
    EXPECT_GE(range.FrequencyStart, min);
    EXPECT_LE(range.FrequencyStop, max);
    EXPECT_LE(range.FrequencyStart, range.FrequencyStop);
  }
}

TEST(SweepMembers, TheReferenceOscillatorIsTheScannersForEveryChannel) {
  THeadlessModel program;
  const std::string bad = Error("0x800402E0", "Illegal parameter value", "ISCPI_SENSe_ROSCillator");
  const std::pair<const char*, std::string> rows[] = {
      {"\"external\"", "ok"}, {"\"ref\"", bad}, {"\"\"", bad}, {"\"Int\"", "ok"}, {"\"EXT\"", "ok"}};
  // The source read after each put, in step with rows. The two refused puts leave the "EXT" set
  // before them, and "Int" shows that case does not matter.
  const char* expected[] = {"\"EXT\"", "\"EXT\"", "\"EXT\"", "\"INT\"", "\"EXT\""};
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].first);
    EXPECT_EQ(Ask(Sense + "ROSCillator.SOURce = " + rows[i].first), rows[i].second);
    EXPECT_EQ(Ask("SENSe(1).ROSCillator.SOURce ?"), expected[i]);
  }
  // The last accepted put was external, and it arrived in the scanner's own field though it was
  // sent through channel 1.
  EXPECT_EQ(program.Scanner->ReferenceSource, 1);
}

TEST(SweepMembers, TheFrequencyListHasEveryPointOfTheSweep) {
  THeadlessModel program;
  EXPECT_EQ(Ask(Sense + "SWEep.POINts = 11"), "ok");
  EXPECT_EQ(Ask(Sense + "FREQuency.STARt = 1e6"), "ok");
  EXPECT_EQ(Ask(Sense + "FREQuency.STOP = 2e6"), "ok");
  std::vector<double> list = Doubles(Sense + "FREQuency.DATA ?");
  ASSERT_EQ(list.size(), 11u);
  EXPECT_EQ(list.front(), 1e6);
  // Eleven points from 1e6 to 2e6 lie 1e5 apart, so index 5 is the middle: 1e6 + 5 * 1e5.
  EXPECT_EQ(list[5], 1.5e6);
  EXPECT_EQ(list.back(), 2e6);

  // A segment sweep lists all segments' points, not the points setting.
  EXPECT_EQ(CallWith(Sense + "SEGMent.DATA", Variant(std::vector<double>{5, 0, 0, 0, 0, 0, 2, 1e6, 2e6, 3, 3e6,
                                                                          4e6, 4})).Status,
            0u);
  // The table was stored while another sweep type was active; it takes effect with this switch.
  EXPECT_EQ(Ask(Sense + "SWEep.TYPE = \"SEGM\""), "ok");
  list = Doubles(Sense + "FREQuency.DATA ?");
  // The triples (1e6, 2e6, 3) and (3e6, 4e6, 4) give 3 + 4 = 7 frequencies, with steps of 5e5 and
  // 1e6 / 3. The doubles are compared exactly, so a different order of arithmetic in the list can
  // fail here by a rounding.
  EXPECT_EQ(list, (std::vector<double>{1e6, 1.5e6, 2e6, 3e6, 3e6 + 1e6 / 3, 3e6 + 2e6 / 3, 4e6}));
  EXPECT_EQ(Ask(Sense + "SWEep.POINts ?"), "11");
}

// Walks from the contract to the member table, so a member that is declared but has no entry in
// the table is named in the failure.
TEST(SweepMembers, EveryMemberOfTheSweepAndSourceNodesIsBuilt) {
  const TContract& contract = TContract::Get();
  const TMemberTable& table = TMemberTable::Program();
  const char* const interfaces[] = {
      "ISCPI_SENSe", "ISCPI_SENSe_AVERage", "ISCPI_SENSe_BANDwidth", "ISCPI_SENSe_FREQuency",
      "ISCPI_SENSe_SEGMent", "ISCPI_SENSe_SWEep", "ISCPI_SENSe_SWEep_TIME", "ISCPI_SENSe_SWEep_POINt",
      "ISCPI_SENSe_ROSCillator", "ISCPI_SOURce", "ISCPI_SOURce_POWer", "ISCPI_SOURce_POWer_LEVel",
      "ISCPI_SOURce_POWer_LEVel_IMMediate", "ISCPI_SOURce_POWer_LEVel_SLOPe", "ISCPI_SOURce_POWer_PORT",
      "ISCPI_SOURce_POWer_PORT_CORRection", "ISCPI_SOURce_POWer_PORT_CORRection_COLLect"};
  int members = 0;
  for (const char* name : interfaces) {
    const int iface = contract.FindInterface(name);
    // Has to stop the test, because iface is used as an index next.
    ASSERT_NE(iface, NoInterface) << name;
    for (int m : contract.Interfaces[static_cast<std::size_t>(iface)].Members) {
      ++members;
      EXPECT_NE(table.Find(m), nullptr) << name << "." << contract.Members[static_cast<std::size_t>(m)].Name;
    }
  }
  // Pins the total, since the loop would pass without a word if an interface lost members. Adding
  // or removing a contract member in these interfaces means changing this number.
  EXPECT_EQ(members, 63);
  EXPECT_TRUE(contract.Interfaces[static_cast<std::size_t>(contract.FindInterface("ISCPI_SENSe_SWEep_TIME"))]
                  .Members.empty());
}

}  // namespace
