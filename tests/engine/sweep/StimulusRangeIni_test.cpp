/*
 * Checks how a range is written to ini text and segment files and read back. Saving writes the
 * settings that differ from their defaults, and loading passes stored values through the same
 * clamping and rounding as the setters, with one rebuild and one notification for the whole text.
 * Tests compare two ranges by comparing their saved text, after ChangeEverything has moved the
 * range well away from its defaults. Segment files hold the segment table and its list flags; a
 * load by name accepts such a file whole or leaves the range untouched.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "core/FastIni.h"
#include "engine/sweep/StimulusRange.h"
#include "tests/support/RangeFixture.h"
#include "tests/support/TempDir.h"

namespace {

using TFlagList = std::vector<TRangeChangeFlags>;
// The name has brackets of its own, so its header line reads [Channel[0]]. A reader that ended the
// name at the first closing bracket would miss the section.
const std::string Section = "Channel[0]";

// Gives the whole state as text. A key that is absent stands for a default, so equal texts mean
// equal settings.
TStrings SavedText(const TStimulusRange& range) {
  TFastIni ini("");
  range.SaveToIni(&ini, Section);
  return ini.GetStrings();
}

// Covers the segment table without the general settings, so two ranges that differ elsewhere can
// still be compared by their tables.
TStrings SegmentsText(const TStimulusRange& range) {
  TFastIni ini("");
  range.SaveSegmentsToIni(&ini, Section);
  return ini.GetStrings();
}

// The store holds the given lines under one section.
void Fill(TFastIni& ini, const std::string& section, const TStrings& lines) {
  TStrings text{"[" + section + "]"};
  text.insert(text.end(), lines.begin(), lines.end());
  ini.SetStrings(text);
}

// Every setting away from its default, and a table of two segments.
void ChangeEverything(TStimulusRange& range) {
  // The bracket holds back rebuilds and notifications until all values are in. The powers, slope
  // and delay lie on the grids of their setters, such as -3.35 on the 0.05 grid, so the saved text
  // shows them unchanged.
  range.BeginUpdate();
  range.SetSweepType(TSweepType::Segment);
  range.SetPoints(401);
  range.SetStartFrequency(1e6);
  range.SetStopFrequency(2.5e9);
  range.SetFixedFrequency(1e9);
  range.SetPowerStart(-40);
  range.SetPowerStop(5.5);
  range.SetFixedPower(-3.35);
  range.SetPowerSlope(0.7);
  range.SetPowerSlopeEnable(true);
  range.SetIFBW(300);
  range.SetDelay(2.5e-4);
  range.SetCenterPriority(true);
  range.SetListPower(true);
  range.SetListDelay(true);
  range.SetSegmCenterPriority(true);
  range.SetSegmentStop(0, 20e6);
  range.SetSegmentStart(0, 10e6);
  range.SetSegmentPower(0, -10);
  range.SetSegmentIFBW(0, 1000);
  range.SetSegmentDelay(0, 1e-3);
  range.InsertSegment(0);
  range.SetSegmentStop(1, 30e6);
  range.SetSegmentPoints(1, 3);
  // Power 0, bandwidth 10000 and delay 0 are the defaults, so this segment writes no key for them.
  // The range's ListIFBW also stays off, which leaves the segment bandwidths stored but unused.
  range.SetSegmentPower(1, 0);
  range.SetSegmentIFBW(1, 10000);
  range.SetSegmentDelay(1, 0);
  range.SetSegmentPoints(0, 6);
  range.EndUpdate();
}

// Neither a section header nor a key is written for a range at its defaults, and the segment file
// is still created, with no bytes in it.
TEST_F(RangeTest, FreshRangeWritesNothing) {
  EXPECT_TRUE(SavedText(*Range).empty());
  TTempDir dir;
  Range->SaveSegmentTableToFile(dir.Path("fresh.seg"));
  EXPECT_EQ(ReadBytes(dir.Path("fresh.seg")), "");
}

TEST_F(RangeTest, SaveWritesTheChangedKeysInOrder) {
  ChangeEverything(*Range);
  // The order of the keys is part of the expectation. Points, start and stop appear for both
  // segments, but power, bandwidth and delay only for segment 0, as those of segment 1 are
  // defaults. Numbers are written without an exponent, so 2.5e-4 becomes 0.00025, and an empty
  // line closes the section.
  const TStrings expected = {
      "[Channel[0]]",
      "SweepType=2",
      "Points=401",
      "CenterPriority=1",
      "FrequencyStart=1000000",
      "FrequencyStop=2500000000",
      "FixedFrequency=1000000000",
      "PowerStart=-40",
      "PowerStop=5.5",
      "FixedPower=-3.35",
      "PowerSlope=0.7",
      "PowerSlopeEnable=1",
      "IFBW=300",
      "Delay=0.00025",
      "ListPower=1",
      "ListDelay=1",
      "SegmCenterPriority=1",
      "SegmentCount=2",
      "SegmentPoints[0]=6",
      "SegmentStart[0]=10000000",
      "SegmentStop[0]=20000000",
      "SegmentPower[0]=-10",
      "SegmentIFBW[0]=1000",
      "SegmentDelay[0]=0.001",
      "SegmentPoints[1]=3",
      "SegmentStart[1]=20000000",
      "SegmentStop[1]=30000000",
      "",
  };
  EXPECT_EQ(SavedText(*Range), expected);
}

TEST_F(RangeTest, SavedRangeLoadsBackWithOneNotification) {
  ChangeEverything(*Range);
  const TStrings saved = SavedText(*Range);
  TFastIni ini("");
  ini.SetStrings(saved);

  MakeRange();
  ClearLog();
  Range->LoadFromIni(&ini, Section);
  // Flag 8 reports the new point list and flag 1 the stored settings that a segment sweep does not
  // use. Both arrive in a single notification, hence one restart.
  EXPECT_EQ(Flags, TFlagList{8 | 1});
  EXPECT_EQ(Scanner->Restarts, 1);
  EXPECT_EQ(Range->Builds, 1);
  EXPECT_EQ(SavedText(*Range), saved);
  EXPECT_EQ(Range->GetPointCount(), 9);
  EXPECT_EQ(Range->Count(), 9);
  // Segment 0 has 6 points, so index 6 is the first point of segment 1 and index 5 the last of
  // segment 0. Their power and delay come from the segments because ListPower and ListDelay were
  // loaded as well.
  EXPECT_EQ(Range->Point(6).Frequency, 20e6);
  EXPECT_EQ(Range->Point(6).Power, 0);
  EXPECT_EQ(Range->Point(5).Delay, 1e-3);

  // Loading the same text again reads the table afresh: still one rebuild and one
  // notification (the segment bandwidths, unused without ListIFBW, add flag 1).
  ClearLog();
  Range->LoadFromIni(&ini, Section);
  EXPECT_EQ(Flags, TFlagList{8 | 1});
  EXPECT_EQ(Range->Builds, 1);
  EXPECT_EQ(SavedText(*Range), saved);
}

TEST_F(RangeTest, LoadingAnEmptySectionRestoresTheDefaults) {
  ChangeEverything(*Range);
  TFastIni empty("");
  ClearLog();
  // A missing key sets its default instead of keeping the current value, so the changed range
  // loses its settings and its second segment.
  Range->LoadFromIni(&empty, Section);
  EXPECT_TRUE(SavedText(*Range).empty());
  EXPECT_TRUE(Range->IsDefaultSegmentTable());
  EXPECT_EQ(Flags, TFlagList{8 | 1});
  EXPECT_EQ(Range->Builds, 1);
}

TEST_F(RangeTest, DamagedValuesPassThroughTheSetters) {
  struct {
    const char* Name;
    TStrings Lines;
    std::function<void(const TPlainRange&)> Check;
  } const cases[] = {
      {"unknown sweep type keeps the current", {"SweepType=9"},
       [](const TPlainRange& r) { EXPECT_EQ(r.SweepType, TSweepType::Log); }},
      {"negative sweep type keeps the current", {"SweepType=-1"},
       [](const TPlainRange& r) { EXPECT_EQ(r.SweepType, TSweepType::Log); }},
      {"points clamp", {"SweepType=1", "Points=-5"}, [](const TPlainRange& r) { EXPECT_EQ(r.Points, 2); }},
      {"frequencies clamp and keep their order", {"SweepType=1", "FrequencyStart=9e9", "FrequencyStop=1"},
       [](const TPlainRange& r) {
         // The start 9e9 is first cut to the maximum 3.2e9. The stop 1 is then raised to 3e5, lies
         // below that start and pulls it down, so both end at 3e5.
         EXPECT_EQ(r.FrequencyStart, 3e5);
         EXPECT_EQ(r.FrequencyStop, 3e5);
       }},
      {"unreadable numbers take the defaults", {"SweepType=1", "IFBW=fast", "Delay=nan", "PowerSlope=inf"},
       [](const TPlainRange& r) {
         // Text that is no number and the non-finite values nan and inf all count as missing,
         // which gives the default bandwidth, delay and slope.
         EXPECT_EQ(r.IFBW, 10000);
         EXPECT_EQ(r.Delay, 0);
         EXPECT_EQ(r.PowerSlope, 0);
       }},
      {"comma decimals", {"SweepType=1", "FixedPower=-3,35"},
       [](const TPlainRange& r) { EXPECT_DOUBLE_EQ(r.FixedPower, -3.35); }},
  };
  for (const auto& c : cases) {
    MakeRange();
    // Log is not the default type, so a row that expects Log shows that the current type was kept
    // and not reset to linear.
    Range->SetSweepType(TSweepType::Log);
    TFastIni ini("");
    Fill(ini, Section, c.Lines);
    Range->LoadFromIni(&ini, Section);
    SCOPED_TRACE(c.Name);
    c.Check(*Range);
  }
}

TEST_F(RangeTest, StoredSegmentTablesAreFittedToTheInstrument) {
  // The instrument takes 10001 points in all. Two segments of 4000 leave 2001 for the third, and
  // the fourth is dropped. In the row with the absurd count, segments without keys carry on from
  // the one before: 5000 points again from its stop at 2e6, then the single point left, and there
  // the reading ends. A negative count gives the default table, whatever other keys say.
  struct {
    const char* Name;
    TStrings Lines;
    std::vector<int> Points;
    std::vector<double> Starts;
  } const cases[] = {
      {"four segments of 4000 points",
       {"SegmentCount=4", "SegmentPoints[0]=4000", "SegmentStart[0]=1e6", "SegmentStop[0]=2e6",
        "SegmentPoints[1]=4000", "SegmentStart[1]=2e6", "SegmentStop[1]=3e6", "SegmentPoints[2]=4000",
        "SegmentStart[2]=3e6", "SegmentStop[2]=4e6", "SegmentPoints[3]=4000", "SegmentStart[3]=4e6",
        "SegmentStop[3]=5e6"},
       {4000, 4000, 2001},
       {1e6, 2e6, 3e6}},
      {"first segment of one point",
       {"SegmentCount=2", "SegmentPoints[0]=1", "SegmentStart[0]=1e6", "SegmentStop[0]=1e6",
        "SegmentPoints[1]=5", "SegmentStart[1]=2e6", "SegmentStop[1]=3e6"},
       {1, 5},
       {1e6, 2e6}},
      {"overlap moved up to the previous stop",
       {"SegmentCount=2", "SegmentPoints[0]=3", "SegmentStart[0]=1e6", "SegmentStop[0]=5e6",
        "SegmentPoints[1]=3", "SegmentStart[1]=2e6", "SegmentStop[1]=9e6"},
       {3, 3},
       {1e6, 5e6}},
      {"negative count", {"SegmentCount=-3", "SegmentPoints[0]=7"}, {2}, {3e5}},
      {"absurd count stops when no point is free",
       {"SegmentCount=2000000000", "SegmentPoints[0]=5000", "SegmentStart[0]=1e6", "SegmentStop[0]=2e6"},
       {5000, 5000, 1},
       {1e6, 2e6, 2e6}},
  };
  for (const auto& c : cases) {
    MakeRange();
    Range->SetSweepType(TSweepType::Segment);
    TFastIni ini("");
    Fill(ini, Section, c.Lines);
    ClearLog();
    Range->LoadSegmentsFromIni(&ini, Section);
    std::vector<int> points;
    std::vector<double> starts;
    for (int i = 0; i < Range->GetSegmentCount(); ++i) {
      points.push_back(Range->GetSegmentPoints(i));
      starts.push_back(Range->GetSegmentStart(i));
    }
    EXPECT_EQ(points, c.Points) << c.Name;
    EXPECT_EQ(starts, c.Starts) << c.Name;
    // The checks allow for no rebuild or notification at all, since the negative count loads the
    // table that a fresh range already has.
    EXPECT_LE(Range->Builds, 1) << c.Name;
    EXPECT_LE(Flags.size(), 1u) << c.Name;
    EXPECT_EQ(Range->Count(), Range->GetTotalSegmentPoints()) << c.Name;
  }
}

// --- Segment files -----------------------------------------------------------------------

class SegmentFileTest : public RangeTest {
 protected:
  TTempDir Dir;
  // Members are initialized in the order they are declared, so Dir has to stay above File, whose
  // initializer calls it.
  std::string File = Dir.Path("table.seg");
};

TEST_F(SegmentFileTest, FileRoundTripKeepsTheTableAndItsText) {
  ChangeEverything(*Range);
  Range->SaveSegmentTableToFile(File);
  const std::string text = ReadBytes(File);
  // A result of 0 from rfind with position 0 means that the text begins with this string: the
  // header, the list flags, then the count, with CR LF line ends.
  EXPECT_EQ(text.rfind("[Segment Sweep Data]\r\nListPower=1\r\nListDelay=1\r\nSegmCenterPriority=1\r\nSegmentCount=2\r\n", 0), 0u)
      << text;
  TFastIni ini(File);
  TStrings sections;
  ini.ReadSections(sections);
  EXPECT_EQ(sections, TStrings{"Segment Sweep Data"});

  // Saving again replaces the file instead of adding to it.
  Range->SaveSegmentTableToFile(File);
  EXPECT_EQ(ReadBytes(File), text);

  MakeRange();
  // The segment sweep is selected before the load because only a sweep that uses the table answers
  // with flag 8 and a rebuild.
  Range->SetSweepType(TSweepType::Segment);
  ClearLog();
  Range->LoadSegmentTableFromFile(File);
  EXPECT_EQ(Flags, TFlagList{8 | 1});
  EXPECT_EQ(Range->Builds, 1);
  EXPECT_EQ(Range->GetSegmentCount(), 2);
  EXPECT_EQ(Range->GetSegmentDelay(0), 1e-3);
  Range->SaveSegmentTableToFile(File);
  EXPECT_EQ(ReadBytes(File), text);
}

// The default table is an empty file, which a load by name takes back as the default.
TEST_F(SegmentFileTest, DefaultTableOverAnExistingFileLeavesAnEmptyFile) {
  ChangeEverything(*Range);
  Range->SaveSegmentTableToFile(File);
  MakeRange();
  const int segments = Range->GetSegmentCount();
  Range->SaveSegmentTableToFile(File);
  EXPECT_EQ(ReadBytes(File), "");
  ChangeEverything(*Range);
  // If both tables had the same number of segments, the last check would pass even when the load
  // did nothing.
  ASSERT_NE(Range->GetSegmentCount(), segments);
  Range->LoadSegmentTableFromNamedFile(File);
  EXPECT_EQ(Range->GetSegmentCount(), segments);
}

TEST_F(SegmentFileTest, ResetToAnEqualTableStillRebuildsTheSegmentSweep) {
  // The file spells out the default table: one segment of 2 points, both ends at 300000. Once a
  // load has gone back to the defaults, these values change nothing, so the reset itself has to
  // ask for the rebuild. Otherwise the list would keep the points of the three segments made
  // below.
  WriteBytes(File, "[Segment Sweep Data]\r\nSegmentCount=1\r\nSegmentPoints[0]=2\r\nSegmentStart[0]=300000\r\n"
                   "SegmentStop[0]=300000\r\n");
  MakeRange();
  Range->SetSweepType(TSweepType::Segment);
  Range->SetSegmentStop(0, 3e6);
  Range->InsertSegment(0);
  Range->InsertSegment(1);
  ClearLog();
  Range->LoadSegmentTableFromFile(File);
  EXPECT_TRUE(Range->IsDefaultSegmentTable());
  EXPECT_EQ(Flags, TFlagList{8});
  EXPECT_EQ(Range->Frequencies(), (std::vector<double>{3e5, 3e5}));
}

TEST_F(SegmentFileTest, MissingFileGivesTheDefaultTableAndFlagsOff) {
  ChangeEverything(*Range);
  ClearLog();
  // A missing file is no error for this call. It acts like an empty one, and the directory must
  // stay empty because reading may not create the file.
  Range->LoadSegmentTableFromFile(Dir.Path("absent.seg"));
  EXPECT_TRUE(Range->IsDefaultSegmentTable());
  EXPECT_FALSE(Range->ListPower);
  EXPECT_FALSE(Range->ListDelay);
  EXPECT_FALSE(Range->SegmCenterPriority);
  EXPECT_EQ(Flags, TFlagList{8 | 1});
  EXPECT_TRUE(Dir.Entries().empty());
}

TEST_F(SegmentFileTest, FileErrorsReachTheCaller) {
  ChangeEverything(*Range);
  // Two ways for a write to fail: the parent folder does not exist, or the path itself is a
  // folder. Both must come out as EFileError.
  EXPECT_THROW(Range->SaveSegmentTableToFile(Dir.Path("no such folder/table.seg")), EFileError);
  std::filesystem::create_directory(Dir.Path("folder.seg"));
  EXPECT_THROW(Range->SaveSegmentTableToFile(Dir.Path("folder.seg")), EFileError);
}

// A load by name takes a segment file only whole: every segment its count names with the
// keys every segment writes, in any order, read as the state's reader reads them. A file
// of the list flags alone is the default table with them. Refused, with nothing changed
// and nothing rebuilt: the header alone, segments without their count, fewer segments than
// the count (also where that shows only as the keys are read), a cut inside a value.
TEST_F(SegmentFileTest, ALoadByNameTakesEverySegmentItsCountNamesOrNone) {
  const std::string head = "[Segment Sweep Data]\r\n";
  const std::string seg0 = "SegmentPoints[0]=3\r\nSegmentStart[0]=1e6\r\nSegmentStop[0]=2e6\r\n";
  const std::string seg1 = "SegmentPoints[1]=4\r\nSegmentStart[1]=2e6\r\nSegmentStop[1]=5e6\r\n";
  const std::string power1 = "SegmentPower[1]=-7\r\n";
  // Points, start and stop are the keys a segment must have; power, bandwidth and delay may be
  // absent. The row with a key missing and another twice still holds 3 + 2 + 1 = 6 segment lines,
  // just what two segments need, so counting lines is not enough: each key has to be found.
  const struct {
    const char* Name;
    std::string Text;
    bool Taken;
  } cases[] = {
      {"in order", head + "ListPower=1\r\nSegmentCount=2\r\n" + seg0 + seg1 + power1, true},
      {"segments out of order", head + "SegmentCount=2\r\n" + seg1 + power1 + seg0, true},
      {"the list flags alone", head + "ListPower=1\r\nListDelay=1\r\n", true},
      {"its header alone", head, false},
      {"segments without their count", head + seg0 + seg1, false},
      {"fewer segments than the count", head + "SegmentCount=3\r\n" + seg0 + seg1, false},
      {"out of order, a key missing, another twice",
       head + "SegmentCount=2\r\n" + seg1.substr(0, seg1.find("SegmentStop")) + seg0 + "SegmentStart[0]=1e6\r\n", false},
      {"cut inside a power value", head + "ListPower=1\r\nSegmentCount=2\r\n" + seg0 + seg1 + "SegmentPower[1]=-", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteBytes(File, c.Text);
    // What the state's reader makes of the same text.
    MakeRange();
    Range->SetSweepType(TSweepType::Segment);
    {
      // The inner block ends the life of this reader before the load by name opens the same file.
      TFastIni ini(File);
      Range->LoadSegmentsFromIni(&ini, "Segment Sweep Data");
    }
    const TStrings read = SegmentsText(*Range);
    MakeRange();
    // Starting from a range full of changes makes a partial load visible: a refused file must
    // leave the saved text exactly as it was.
    ChangeEverything(*Range);
    const TStrings before = SavedText(*Range);
    ClearLog();
    // Either outcome is checked against Taken, one after the load and one in the handler. Another
    // kind of exception is not caught here and fails the test.
    try {
      Range->LoadSegmentTableFromNamedFile(File);
      EXPECT_TRUE(c.Taken) << "taken";
      EXPECT_EQ(SegmentsText(*Range), read);
    } catch (const EFileRefused& e) {
      EXPECT_FALSE(c.Taken) << e.what();
      EXPECT_EQ(SavedText(*Range), before);
      EXPECT_TRUE(Flags.empty());
      EXPECT_EQ(Range->Builds, 0);
    }
  }
}

}  // namespace
