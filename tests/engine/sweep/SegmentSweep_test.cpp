/*
 * Drives the segment table of a stimulus range through its setters and checks three things after
 * an edit: the values read back, the flags logged and the plan of points. The fixture switches the
 * range to a segment sweep, and MakeTable loads known rows and then empties the log, so Flags
 * holds just what the edits under test sent. Most tests run a table of cases, each on a freshly
 * loaded table or a new range. The last test lets its edits pile up and compares the point lookup
 * with WalkedFrequency, an independent walk over the same segments.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/sweep/StimulusRange.h"
#include "tests/support/RangeFixture.h"

namespace {

using TFlagList = std::vector<TRangeChangeFlags>;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// A segment sweep; segments are given as (points, start, stop) in sweep order.
class SegmentTest : public RangeTest {
 protected:
  // The log is emptied last, so whatever the switch of sweep type records cannot get into a test
  // that expects an exact list of flags.
  void SetUp() override {
    RangeTest::SetUp();
    Range->SetSweepType(TSweepType::Segment);
    ClearLog();
  }

  // Rows must come in ascending frequency. Clearing the log here means a later check of Flags sees
  // the edits made after loading, not the loading itself.
  void MakeTable(const std::vector<TSegmentBounds>& rows) {
    LoadSegmentTable(*Range, rows);
    ClearLog();
  }

  // One number per segment, in table order, so a single comparison shows both how many segments
  // are left and which ones they are.
  std::vector<int> PointsOfSegments() const {
    std::vector<int> points;
    for (int i = 0; i < Range->GetSegmentCount(); ++i) points.push_back(Range->GetSegmentPoints(i));
    return points;
  }
};

// Two limits meet here: a lone segment has at least two points, and the whole table holds at most
// 10001.
TEST_F(SegmentTest, PointCountsKeepTheTableInvariants) {
  Range->SetSegmentStop(0, 2e6);
  ClearLog();
  Range->SetSegmentPoints(0, 1);  // alone, a segment keeps two points
  EXPECT_EQ(Range->GetSegmentPoints(0), 2);
  EXPECT_TRUE(Flags.empty());

  // The insertion must succeed for the rest to make sense, since segment 1 does not exist without
  // it.
  ASSERT_TRUE(Range->InsertSegment(0));
  Range->SetSegmentPoints(0, 1);  // with a neighbour one point is fine, at the start
  EXPECT_EQ(Range->GetSegmentPoints(0), 1);
  EXPECT_EQ(Range->GetSegmentStop(0), Range->GetSegmentStart(0));

  // Segment 0 holds one point, so 10001 - 1 = 10000 are left for segment 1 and the request is cut
  // to that. Seen from segment 0, the room is then 10001 - 10000 = 1.
  Range->SetSegmentPoints(1, 1000000);
  EXPECT_EQ(Range->GetSegmentPoints(1), 10000);
  EXPECT_EQ(Range->GetTotalSegmentPoints(), 10001);
  EXPECT_EQ(Range->GetMaxSegmentPoints(0), 1);
  EXPECT_EQ(Range->GetMinSegmentPoints(), 1);
  // The largest int must clamp as well. Adding it to the other segments' points before comparing
  // would overflow.
  Range->SetSegmentPoints(0, std::numeric_limits<int>::max());
  EXPECT_EQ(Range->GetSegmentPoints(0), 1);
}

// A new segment wants as many points as the one it follows and gets what the limit of 10001
// leaves. With 9900 used, 101 are free, so a request for 201 becomes 101; with 10001 used nothing
// is free and the insertion is refused.
TEST_F(SegmentTest, InsertTakesThePointsStillFree) {
  struct {
    int Points;  // of the segment inserted after
    int Used;    // points of the whole table
    int Added;   // 0: refused
  } const cases[] = {{201, 9800, 201}, {201, 9900, 101}, {301, 9750, 251}, {100, 10001, 0}};
  for (const auto& c : cases) {
    // The first row takes the remainder so that the table adds up to Used: for the first case 9800
    // - 201 = 9599 points, then 201.
    MakeTable({{c.Used - c.Points, 1e6, 2e6}, {c.Points, 2e6, 3e6}});
    Range->SetSegmentPower(1, -7);
    Range->SetSegmentIFBW(1, 300);
    Range->SetSegmentDelay(1, 1e-3);
    // The three setters above log flags of their own, which would spoil the exact comparisons
    // below.
    ClearLog();
    const bool inserted = Range->InsertSegment(1);
    EXPECT_EQ(inserted, c.Added > 0) << c.Used;
    if (!inserted) {
      EXPECT_EQ(Range->GetSegmentCount(), 2);
      EXPECT_TRUE(Flags.empty());
      continue;
    }
    ASSERT_EQ(Range->GetSegmentCount(), 3);
    EXPECT_EQ(Range->GetSegmentPoints(2), c.Added) << c.Used;
    // The new segment starts with no span, at the 3e6 where its predecessor stops, which keeps the
    // table in order whatever follows it.
    EXPECT_EQ(Range->GetSegmentStart(2), 3e6);
    EXPECT_EQ(Range->GetSegmentStop(2), 3e6);
    // Power, IFBW and delay come from the segment before. The values set above differ from the
    // defaults, so a segment filled with defaults would fail here.
    EXPECT_EQ(Range->GetSegmentPower(2), -7);
    EXPECT_EQ(Range->GetSegmentIFBW(2), 300);
    EXPECT_EQ(Range->GetSegmentDelay(2), 1e-3);
    EXPECT_EQ(Flags, TFlagList{8});
    EXPECT_EQ(Range->Count(), c.Used + c.Added);
  }
}

TEST_F(SegmentTest, DeleteKeepsOneSegmentOfTwoPoints) {
  // Three different point counts, so the list of counts tells which segment was removed.
  MakeTable({{1, 1e6, 1e6}, {5, 2e6, 3e6}, {7, 4e6, 5e6}});
  Range->DeleteSegment(1);
  EXPECT_EQ(PointsOfSegments(), (std::vector<int>{1, 7}));
  EXPECT_EQ(Range->GetSegmentStart(1), 4e6);
  EXPECT_EQ(Flags, TFlagList{8});
  // Removing the 4e6 segment leaves the one-point segment alone, where one point is not allowed,
  // so it grows to two while its start stays at 1e6.
  Range->DeleteSegment(1);
  EXPECT_EQ(PointsOfSegments(), (std::vector<int>{2}));
  EXPECT_EQ(Range->GetSegmentStart(0), 1e6);
  ClearLog();
  Range->DeleteSegment(0);  // the last one stays
  Range->DeleteSegment(5);
  Range->DeleteSegment(-1);
  EXPECT_EQ(PointsOfSegments(), (std::vector<int>{2}));
  EXPECT_TRUE(Flags.empty());
  EXPECT_EQ(Range->Count(), 2);
}

// An edit may move the segment's own other edge but stops at the neighbours. A start of 35e6
// pushes the stop from 30e6 to 35e6, while a start of 60e6 is first held at 40e6, where the next
// segment begins, and the stop follows it there.
TEST_F(SegmentTest, FrequenciesStayBetweenTheNeighbours) {
  struct TCase {
    const char* Name;
    std::function<void(TStimulusRange&)> Act;
    int Segment;
    // Compared exactly, so the setters have to store whole hertz as written here.
    double Start, Stop;
  };
  // Center 21e6 can reach down just 1e6 before the previous stop at 20e6, so the span shrinks to
  // 20e6..22e6. Center 25e6 + 0.3 goes to 25000000.5, and the edges 5e6 either side round up to
  // 20000001 and 30000001. A span of 100e6 around 25e6 would run from -25e6 to 75e6 and is cut to
  // the neighbours, 20e6..40e6.
  const TCase cases[] = {
      {"start below the previous stop", [](TStimulusRange& r) { r.SetSegmentStart(1, 5e6); }, 1, 20e6, 30e6},
      {"start above the stop pushes the stop", [](TStimulusRange& r) { r.SetSegmentStart(1, 35e6); }, 1, 35e6, 35e6},
      {"start above the next start", [](TStimulusRange& r) { r.SetSegmentStart(1, 60e6); }, 1, 40e6, 40e6},
      {"stop to the hertz", [](TStimulusRange& r) { r.SetSegmentStop(1, 25e6 - 0.4); }, 1, 20e6, 25e6},
      {"stop below the start pulls the start", [](TStimulusRange& r) { r.SetSegmentStop(2, 35e6); }, 2, 35e6, 35e6},
      {"stop below the previous stop", [](TStimulusRange& r) { r.SetSegmentStop(1, 1e6); }, 1, 20e6, 20e6},
      {"stop of the last segment", [](TStimulusRange& r) { r.SetSegmentStop(2, 1e12); }, 2, 40e6, 3.2e9},
      {"start of the first segment", [](TStimulusRange& r) { r.SetSegmentStart(0, 1); }, 0, 3e5, 20e6},
      {"start within half a hertz", [](TStimulusRange& r) { r.SetSegmentStart(0, 10e6 + 0.4); }, 0, 10e6, 20e6},
      {"center shrinks the span", [](TStimulusRange& r) { r.SetSegmentCenter(1, 21e6); }, 1, 20e6, 22e6},
      {"center on the half-hertz grid", [](TStimulusRange& r) { r.SetSegmentCenter(1, 25e6 + 0.3); }, 1, 20000001, 30000001},
      {"span pushed against the next", [](TStimulusRange& r) { r.SetSegmentSpan(1, 100e6); }, 1, 20e6, 40e6},
      {"span 0", [](TStimulusRange& r) { r.SetSegmentSpan(1, 0); }, 1, 25e6, 25e6},
      {"span NaN", [](TStimulusRange& r) { r.SetSegmentSpan(1, NaN); }, 1, 20e6, 30e6},
      {"one point: span stays 0",
       [](TStimulusRange& r) { r.SetSegmentPoints(1, 1); r.SetSegmentSpan(1, 4e6); }, 1, 20e6, 20e6},
      {"one point: the center moves it",
       [](TStimulusRange& r) { r.SetSegmentPoints(1, 1); r.SetSegmentCenter(1, 30e6); }, 1, 30e6, 30e6},
      {"one point: the stop moves it",
       [](TStimulusRange& r) { r.SetSegmentPoints(1, 1); r.SetSegmentStop(1, 33e6); }, 1, 33e6, 33e6},
  };
  for (const TCase& c : cases) {
    // Reloaded for each case so that edits do not build on each other. Segments 0 and 1 touch at
    // 20e6, while 10e6 is free between 1 and 2, which gives one tight side and one with room.
    MakeTable({{6, 10e6, 20e6}, {3, 20e6, 30e6}, {4, 40e6, 50e6}});
    c.Act(*Range);
    EXPECT_EQ(Range->GetSegmentStart(c.Segment), c.Start) << c.Name;
    EXPECT_EQ(Range->GetSegmentStop(c.Segment), c.Stop) << c.Name;
    // The whole table is checked, not just the edited segment, because an edit must not leave a
    // neighbour overlapping.
    for (int i = 0; i + 1 < Range->GetSegmentCount(); ++i)
      EXPECT_LE(Range->GetSegmentStop(i), Range->GetSegmentStart(i + 1)) << c.Name;
    EXPECT_EQ(Range->Count(), Range->GetTotalSegmentPoints()) << c.Name;
  }
}

// Each setter runs with the list flags off and on. The stored value must be the same both times;
// the flag sent is what differs.
TEST_F(SegmentTest, SegmentSettingsRoundAndClamp) {
  struct TCase {
    const char* Name;
    std::function<void(TStimulusRange&)> Act;
    // Returns a double for all three settings, so one table of cases can cover them.
    std::function<double(const TStimulusRange&)> Read;
    double Stored;
    // False when the rounded or clamped result equals the value already held, or when the input is
    // rejected; no flag may be sent then.
    bool Changed;
    TRangeChangeFlags ListFlag;  // sent when the sweep uses the segment's own value
  };
  const auto power = [](const TStimulusRange& r) { return r.GetSegmentPower(0); };
  const auto ifbw = [](const TStimulusRange& r) { return r.GetSegmentIFBW(0); };
  const auto delay = [](const TStimulusRange& r) { return r.GetSegmentDelay(0); };
  // The unchanged rows rest on the starting values: power 0, IFBW 10000, delay 0. An IFBW of 12000
  // rounds to 10000 and a delay of -1 clamps to 0, so both count as no change. NaN and infinity
  // are dropped rather than clamped, unlike -5 or 0, which become an IFBW of 1.
  const TCase cases[] = {
      {"power to the grid", [](TStimulusRange& r) { r.SetSegmentPower(0, -3.33); }, power, -3.35, true, 16},
      {"power above", [](TStimulusRange& r) { r.SetSegmentPower(0, 20); }, power, 10, true, 16},
      {"power below", [](TStimulusRange& r) { r.SetSegmentPower(0, -99); }, power, -50, true, 16},
      {"power NaN", [](TStimulusRange& r) { r.SetSegmentPower(0, NaN); }, power, 0, false, 16},
      {"IFBW nice", [](TStimulusRange& r) { r.SetSegmentIFBW(0, 2600); }, ifbw, 3000, true, 32},
      {"IFBW above", [](TStimulusRange& r) { r.SetSegmentIFBW(0, 45000); }, ifbw, 30000, true, 32},
      {"IFBW nice below the model", [](TStimulusRange& r) { r.SetSegmentIFBW(0, 0.3); }, ifbw, 1, true, 32},
      {"IFBW negative", [](TStimulusRange& r) { r.SetSegmentIFBW(0, -5); }, ifbw, 1, true, 32},
      {"IFBW zero", [](TStimulusRange& r) { r.SetSegmentIFBW(0, 0); }, ifbw, 1, true, 32},
      {"IFBW infinite", [](TStimulusRange& r) { r.SetSegmentIFBW(0, -std::numeric_limits<double>::infinity()); },
       ifbw, 10000, false, 32},
      {"IFBW unchanged", [](TStimulusRange& r) { r.SetSegmentIFBW(0, 12000); }, ifbw, 10000, false, 32},
      {"delay to the grid", [](TStimulusRange& r) { r.SetSegmentDelay(0, 7.4e-6); }, delay, 5e-6, true, 32},
      {"delay above", [](TStimulusRange& r) { r.SetSegmentDelay(0, 0.5); }, delay, 0.3, true, 32},
      {"delay negative", [](TStimulusRange& r) { r.SetSegmentDelay(0, -1); }, delay, 0, false, 32},
  };
  for (const bool list : {false, true}) {
    for (const TCase& c : cases) {
      // Starting over brings back the starting values the cases count on, so the sweep type and
      // list flags have to be set again.
      MakeRange();
      Range->SetSweepType(TSweepType::Segment);
      Range->SetListPower(list);
      Range->SetListIFBW(list);
      Range->SetListDelay(list);
      ClearLog();
      c.Act(*Range);
      EXPECT_EQ(c.Read(*Range), c.Stored) << c.Name;
      // Used by the sweep only with its list flag: otherwise just a setting.
      const TRangeChangeFlags flag = list ? c.ListFlag : 1;
      EXPECT_EQ(Flags, c.Changed ? TFlagList{flag} : TFlagList{}) << c.Name << " list " << list;
      // Power, IFBW and delay do not move any point, so the plan must not be rebuilt even when the
      // sweep uses them.
      EXPECT_EQ(Range->Builds, 0) << c.Name;
      EXPECT_TRUE(std::isfinite(Range->SweepTime)) << c.Name;
    }
  }
}

// Edits of points or frequencies rebuild the plan once in a segment sweep. In the other sweep
// types the table is stored, flag 1 is sent and nothing is built.
TEST_F(SegmentTest, TableChangesRebuildOnlyInASegmentSweep) {
  const std::function<void(TStimulusRange&)> edits[] = {
      [](TStimulusRange& r) { r.SetSegmentStop(0, 2e6); },
      [](TStimulusRange& r) { r.SetSegmentPoints(0, 11); },
      [](TStimulusRange& r) { r.InsertSegment(0); },
      [](TStimulusRange& r) { r.SetSegmentCenter(0, 1e9); },
      [](TStimulusRange& r) { r.SetListPower(true); },
  };
  struct {
    TSweepType Type;
    TRangeChangeFlags Flag;
    int Builds;
  } const sweeps[] = {{TSweepType::Segment, 8, 1}, {TSweepType::Linear, 1, 0}, {TSweepType::Power, 1, 0}};
  for (const auto& sweep : sweeps) {
    for (std::size_t k = 0; k < std::size(edits); ++k) {
      MakeRange();
      Range->SetSweepType(sweep.Type);
      ClearLog();
      edits[k](*Range);
      // Edit 4 switches the list power: in a segment sweep it sends 16 in place of 8 and builds
      // nothing, as no point moves.
      const TRangeChangeFlags flag = k == 4 && sweep.Flag == 8 ? 16 : sweep.Flag;
      EXPECT_EQ(Flags, TFlagList{flag}) << static_cast<int>(sweep.Type) << " edit " << k;
      EXPECT_EQ(Range->Builds, k == 4 ? 0 : sweep.Builds) << static_cast<int>(sweep.Type) << " edit " << k;
    }
  }
  ClearLog();
  // Runs on the range left by the last pass, a power sweep, and counts as a plain setting there.
  Range->SetSegmCenterPriority(true);
  EXPECT_TRUE(Range->SegmCenterPriority);
  EXPECT_EQ(Flags, TFlagList{1});
}

TEST_F(SegmentTest, IndexesOutsideTheTableChangeAndReadNothing) {
  // The default table has one segment, so 1 is the first index past its end. The smallest int
  // catches arithmetic done on the index before it is checked.
  for (const int i : {-1, 1, 1000, std::numeric_limits<int>::min()}) {
    Range->SetSegmentPoints(i, 5);
    Range->SetSegmentStart(i, 1e6);
    Range->SetSegmentStop(i, 1e6);
    Range->SetSegmentCenter(i, 1e6);
    Range->SetSegmentSpan(i, 1e6);
    Range->SetSegmentPower(i, 1);
    Range->SetSegmentIFBW(i, 100);
    Range->SetSegmentDelay(i, 1e-3);
    EXPECT_FALSE(Range->InsertSegment(i));
    EXPECT_EQ(Range->GetSegmentPoints(i), 0);
    EXPECT_EQ(Range->GetSegmentStart(i), 0);
    EXPECT_EQ(Range->GetSegmentStop(i), 0);
    EXPECT_EQ(Range->GetSegmentCenter(i), 0);
    EXPECT_EQ(Range->GetSegmentSpan(i), 0);
    EXPECT_EQ(Range->GetSegmentPower(i), 0);
    EXPECT_EQ(Range->GetSegmentIFBW(i), 0);
    EXPECT_EQ(Range->GetSegmentDelay(i), 0);
    EXPECT_EQ(Range->GetMaxSegmentPoints(i), 0);
    EXPECT_EQ(Range->GetSegmentMinFrequency(i), 0);
    EXPECT_EQ(Range->GetSegmentMaxFrequency(i), 0);
  }
  // The log is not cleared inside the loop, so this covers every setter at all four indexes.
  EXPECT_TRUE(Flags.empty());
  EXPECT_TRUE(Range->IsDefaultSegmentTable());
}

// The plan of a segment sweep by the plain walk over the segments.
double WalkedFrequency(const TStimulusRange& range, int i) {
  for (int s = 0; s < range.GetSegmentCount(); ++s) {
    const int n = range.GetSegmentPoints(s);
    // An index of -1 passes this test too, so the first segment answers it, not the fallback at
    // the end.
    if (i < n) {
      const double start = range.GetSegmentStart(s);
      // A single point has no step, and n - 1 would divide by zero. The results are compared
      // exactly, so the order of multiplying and dividing matters.
      return n == 1 ? start : start + i * (range.GetSegmentStop(s) - start) / (n - 1);
    }
    // Turns the index into one counted from the next segment: with 1 and 8 points, index 5 becomes
    // index 4 of segment 1.
    i -= n;
  }
  // Reached when the index is at or past the total number of points.
  return range.FixedFrequency;
}

TEST_F(SegmentTest, PointLookupMatchesTheWalkAfterEveryEdit) {
  // Applied one after another to the same table, so the segment numbers refer to the table as the
  // earlier edits left it.
  const std::function<void(TStimulusRange&)> edits[] = {
      [](TStimulusRange& r) { r.InsertSegment(0); },
      [](TStimulusRange& r) { r.SetSegmentPoints(3, 1); },
      [](TStimulusRange& r) { r.DeleteSegment(5); },
      [](TStimulusRange& r) { r.SetSegmentPoints(0, 2); },
      [](TStimulusRange& r) { r.InsertSegment(r.GetSegmentCount() - 1); },
      [](TStimulusRange& r) { r.DeleteSegment(0); },
      [](TStimulusRange& r) { r.SetSegmentStop(7, 3e9); },
  };
  std::vector<TSegmentBounds> rows;
  // Gives uneven counts (1, 8, 2, 9, 3 and so on, 84 points in all) over 1..5 MHz, 11..15 MHz and
  // onwards, so a lookup that assumes equal segments fails.
  for (int s = 0; s < 12; ++s) rows.push_back({1 + (s * 7) % 13, 1e6 * (10 * s + 1), 1e6 * (10 * s + 5)});
  MakeTable(rows);
  // Pass 0 checks the table as loaded; pass k checks it after edit k - 1.
  for (std::size_t k = 0; k <= std::size(edits); ++k) {
    if (k > 0) edits[k - 1](*Range);
    const int total = Range->GetTotalSegmentPoints();
    // Runs one index past either end, where the lookup must still agree with the walk.
    for (int i = -1; i <= total; ++i)
      ASSERT_EQ(Range->GetPointFrequency(i), WalkedFrequency(*Range, i)) << "edit " << k << " point " << i;
    // Out of order, as a marker or a trace may ask.
    for (int i = total; i >= 0; i -= 3)
      ASSERT_EQ(Range->GetPointFrequency(i), WalkedFrequency(*Range, i)) << "edit " << k << " point " << i;
    // Widely spaced jumps from the end: an answer may not depend on which index was asked for
    // before.
    for (int i = 0; i < total; i += 17)
      ASSERT_EQ(Range->GetPointFrequency(total - 1 - i), WalkedFrequency(*Range, total - 1 - i)) << "edit " << k;
  }
}

}  // namespace
