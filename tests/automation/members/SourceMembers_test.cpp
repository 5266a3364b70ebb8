// The source power nodes over the headless demo model: the power setters' grids and
// limits, which puts recompute the points' powers, the port suffix, and the power
// correction table as an array with the ways it is refused.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "automation/Dispatcher.h"
#include "automation/Shell.h"
#include "engine/link/Device.h"
#include "engine/ranges/CorrRange.h"
#include "engine/ranges/ScanRange.h"
#include "remote/PathText.h"
#include "tests/automation/PathCalls.h"
#include "tests/automation/members/ChangeRecorder.h"
#include "tests/support/HeadlessModel.h"

namespace {

const std::string Power = "SOURce(1).POWer.";

TEST(SourceMembers, PowersAreRoundedClampedAndRecomputedOnlyWhereTheSweepUsesThem) {
  // Setup brings a new model to the row's starting state, Puts are the calls under test, and Gets
  // are the values read afterwards. PowersRecomputed tells whether the puts must report a change
  // of the points' powers.
  struct Row {
    const char* Name;
    std::vector<std::string> Setup;
    std::vector<std::string> Puts;
    std::vector<std::pair<std::string, double>> Gets;  // NaN: the limit of the row's name
    bool PowersRecomputed;
  };
  double min = 0;
  double max = 0;
  {
    // The limits are taken from Device while a model exists, and before the rows are built, since
    // some rows use them as expected values. The block ends the probe before the first row creates
    // its own model.
    THeadlessModel probe;
    min = Device->GetMinPower();
    max = Device->MaxPower;
  }
  // Start and stop push each other to keep their order, so a start of -10 over a stop of -20 moves
  // the stop to -10. A new centre keeps the width: -20 to -10 centred on -30 gives -35 to -25.
  // Start and stop recompute powers only in a power sweep, slope and fixed power only outside one.
  const std::vector<Row> rows = {
      {"start on the 0.05 dB grid", {"STOP = 0"}, {"STARt = -12.37"}, {{"STARt", -12.35}, {"STOP", 0}}, false},
      {"start above the maximum", {}, {"STARt = 99"}, {{"STARt", max}, {"STOP", max}}, false},
      {"start above the stop moves the stop", {"STARt = -30", "STOP = -20"}, {"STARt = -10"},
       {{"STARt", -10}, {"STOP", -10}}, false},
      {"stop below the start moves the start", {"STARt = -10", "STOP = 0"}, {"STOP = -30"},
       {{"STARt", -30}, {"STOP", -30}}, false},
      {"span beyond the range", {"STARt = -20", "STOP = -10"}, {"SPAN = 1000"},
       {{"STARt", min}, {"STOP", max}, {"SPAN", max - min}}, false},
      {"centre keeps the span", {"STARt = -20", "STOP = -10"}, {"CENTer = -30"},
       {{"STARt", -35}, {"STOP", -25}, {"CENTer", -30}}, false},
      {"power sweep range in a power sweep", {"SWEep.TYPE = \"POW\"", "STARt = -20"}, {"STARt = -15"},
       {{"STARt", -15}}, true},
      {"slope on its grid", {}, {"LEVel.SLOPe.DATA = 1.26"}, {{"LEVel.SLOPe.DATA", 1.3}}, true},
      {"slope clamped", {}, {"LEVel.SLOPe.DATA = -2.7"}, {{"LEVel.SLOPe.DATA", -2}}, true},
      {"slope in a power sweep is only stored", {"SWEep.TYPE = \"POW\""}, {"LEVel.SLOPe.DATA = 0.5"},
       {{"LEVel.SLOPe.DATA", 0.5}}, false},
      {"slope switched on in a frequency sweep", {"LEVel.SLOPe.DATA = 1"}, {"LEVel.SLOPe.STATe = 1"},
       {{"LEVel.SLOPe.STATe", 1}}, true},
      {"fixed power in a linear sweep", {}, {"LEVel.IMMediate.AMPLitude = -7.03"},
       {{"LEVel.IMMediate.AMPLitude", -7.05}}, true},
      {"fixed power in a power sweep is only stored", {"SWEep.TYPE = \"POW\""},
       {"LEVel.IMMediate.AMPLitude = -7.03"}, {{"LEVel.IMMediate.AMPLitude", -7.05}}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    THeadlessModel program;
    TScanRange& range = *program.Channel(0).Range;
    for (const std::string& put : row.Setup) {
      // The sweep type belongs to the SENSe node, so a setup put that begins with SWEep gets that
      // prefix and the others get the power prefix.
      const std::string path = put.rfind("SWEep", 0) == 0 ? "SENSe(1)." + put : Power + put;
      ASSERT_EQ(Ask(path), "ok") << put;
    }
    {
      // The recorder is created after the setup puts, so their changes are not counted as the
      // row's own.
      TChangeRecorder recorder(range);
      for (const std::string& put : row.Puts) EXPECT_EQ(Ask(Power + put), "ok") << put;
      // A value that is only stored must still be reported as a change, even where no powers are
      // recomputed.
      EXPECT_GE(recorder.Reports(), 1);
      EXPECT_EQ(recorder.Saw(RangeChange::Powers | RangeChange::Points), row.PowersRecomputed);
    }
    // Replies are text, so the expected number goes through the same formatting before the two are
    // compared.
    for (const auto& [path, value] : row.Gets) EXPECT_EQ(Ask(Power + path + " ?"), FormatPathValue(Variant(value))) << path;
    // Whatever the row did, the limits and the order must hold: min <= start <= stop <= max.
    EXPECT_GE(range.PowerStart, min);
    EXPECT_LE(range.PowerStop, max);
    EXPECT_LE(range.PowerStart, range.PowerStop);
  }
}

TEST(SourceMembers, OnlyPortsOneAndTwoExist) {
  THeadlessModel program;
  const std::string error = "error 0x80040272 \"Header suffix out of range\" [ISCPI_SOURce_POWer]";
  EXPECT_EQ(Ask(Power + "PORT(0).CORRection.STATe ?"), error);
  EXPECT_EQ(Ask(Power + "PORT(3).CORRection.STATe ?"), error);
  EXPECT_EQ(Ask(Power + "PORT(2).CORRection.STATe = 1"), "ok");
  EXPECT_EQ(Ask(Power + "PORT(2).CORRection.STATe ?"), "1");
  EXPECT_EQ(Ask(Power + "PORT(1).CORRection.STATe ?"), "0");
  // Port suffixes count from 1 and the range's ports from 0, so PORT(2) is index 1.
  EXPECT_TRUE(program.Channel(0).Range->GetPowerCorrEnabled(1));
}

// The correction array is a point count followed by stimulus and correction pairs, 2n + 1 elements
// for n points. Put and Read take the port as the path numbers it, from 1.
class CorrectionDataTest : public ::testing::Test {
 protected:
  TScanRange& Range() { return *Program.Channel(0).Range; }
  std::uint32_t Put(int port, const Variant& value) {
    return CallWith(Power + "PORT(" + std::to_string(port) + ").CORRection.DATA", value).Status;
  }
  std::vector<double> Read(int port) { return Doubles(Power + "PORT(" + std::to_string(port) + ").CORRection.DATA ?"); }
  THeadlessModel Program;
};

TEST_F(CorrectionDataTest, OnlyAUsableTableReadsBack) {
  // Without a table the read is a lone 0, the same answer as for a table that cannot be used.
  EXPECT_EQ(Read(1), std::vector<double>{0});
  struct Case {
    const char* Name;
    std::vector<double> Array;
    std::vector<double> ReadBack;
    int Stored;  // points of the installed table
  };
  // A put can succeed and still read back as {0}: the table is installed with its points, but it
  // needs at least two of them and stimuli that only rise or only fall.
  const Case cases[] = {
      {"rising stimuli", {3, 1e9, 0.2, 2e9, 0.4, 4e9, 0.6}, {3, 1e9, 0.2, 2e9, 0.4, 4e9, 0.6}, 3},
      {"falling stimuli", {2, 2e9, 0.1, 1e9, 0.3}, {2, 2e9, 0.1, 1e9, 0.3}, 2},
      {"stimuli that rise and fall", {3, 1e9, 0, 3e9, 0, 2e9, 0}, {0}, 3},
      {"one point", {1, 1e9, 0.5}, {0}, 1},
      {"no point", {0}, {0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // A usable table leaves the correction on, so it is switched off here to show what this case
    // alone does to it.
    Range().SetPowerCorrEnabled(0, false);
    ASSERT_EQ(Put(1, Variant(c.Array)), 0u);
    EXPECT_EQ(Read(1), c.ReadBack);
    const TPowerCorrRange* table = Range().GetPowerCorrRange(0);
    // Even an array with no point installs a table, one with a count of 0, so null here would mean
    // that nothing was installed.
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->Count(), c.Stored);
    EXPECT_EQ(table->FrequencyFlag, 1);
    // A usable table switches the correction on; any other leaves the switch as it was.
    EXPECT_EQ(Ask(Power + "PORT(1).CORRection.STATe ?"), c.ReadBack.size() > 1 ? "1" : "0");
  }
  // The puts went to port 1 only, so port 2 still has no table.
  EXPECT_EQ(Range().GetPowerCorrRange(1), nullptr);
  EXPECT_EQ(Read(2), std::vector<double>{0});
}

TEST_F(CorrectionDataTest, AMalformedArrayLeavesTheTable) {
  // The starting table has to be a usable one. An unusable table reads as {0}, and the comparison
  // in the loop could not tell whether it had been replaced.
  ASSERT_EQ(Put(2, Variant(std::vector<double>{2, 1e9, 0.5, 2e9, 0.7})), 0u);
  const std::vector<double> before = Read(2);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  constexpr std::uint32_t Execution = 0x800402C8u;
  struct Case {
    const char* Name;
    Variant Array;
    std::uint32_t Status;
  };
  // Three points need seven elements and two need five, so six and four are refused. For 2^30
  // points the length would be 2147483649, beyond a signed 32-bit integer. A NaN count gives the
  // status for non-finite values, not the one for failed conversion.
  const Case cases[] = {
      {"a scalar", Variant(2.0), Execution},
      {"an empty array", Variant(std::vector<double>{}), Execution},
      {"6 elements", Variant(std::vector<double>{3, 1e9, 0.2, 2e9, 0.4, 4e9}), Execution},
      {"4 elements", Variant(std::vector<double>{2, 1e9, 0.5, 2e9}), Execution},
      {"a negative count", Variant(std::vector<double>{-1}), Execution},
      {"a count of 2^30", Variant(std::vector<double>{1073741824.0, 1e9, 0.5}), Execution},
      {"a count beyond 32 bits", Variant(std::vector<double>{1e12, 1e9, 0.5}), 0x80040200u},
      {"a count that is no number", Variant(VariantArray{"two", 1e9, 0.5, 2e9, 0.7}), 0x80040200u},
      {"a non-finite count", Variant(std::vector<double>{nan, 1e9, 0.5}), 0x800402DEu},
      {"a non-finite stimulus", Variant(std::vector<double>{1, inf, 0.5}), 0x800402DEu},
      {"a non-finite correction", Variant(std::vector<double>{2, 1e9, 0.5, 2e9, nan}), 0x800402DEu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Put(2, c.Array), c.Status);
    EXPECT_EQ(Read(2), before);
  }
  EXPECT_EQ(CallWith(Power + "PORT(2).CORRection.DATA", Variant(std::vector<double>{3, 1e9, 0.2, 2e9, 0.4, 4e9}))
                .Message,
            "Execution error");
  // The array's lower bound does not matter.
  ASSERT_EQ(Put(2, Variant(std::vector<double>{2, 1e9, 0.1, 3e9, 0.2}, 4)), 0u);
  // The array was put with indices from 4, and its first element was still taken as the count. The
  // read also shows that a good put works after all the refused ones.
  EXPECT_EQ(Read(2), (std::vector<double>{2, 1e9, 0.1, 3e9, 0.2}));
}

}  // namespace
