/*
 * Exercises a table of frequency and loss points: editing, assignment as a whole, and loading and
 * saving as ini text. The fixture installs a device first, because frequencies are clamped to its
 * range, and hooks OnChange to count events. Many tests put a known table in with Fill, run one
 * action and compare both the points and the number of events, so a missing or extra event fails
 * like a wrong value. LoadFromFile and LoadFromIni make the best of missing or unreadable keys,
 * while LoadFromNamedFile takes a complete table or an empty file and otherwise throws, leaving
 * the old points.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "calibration/LossCompen.h"
#include "core/AppContext.h"
#include "core/Errors.h"
#include "core/FastIni.h"
#include "core/FileIO.h"
#include "engine/link/Device.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// The default model row: 300 kHz to 3.2 GHz.
constexpr double MinHz = 3e5;
// SetUp asserts that the device reports this range, so a changed default model fails there and not
// as a series of wrong clamped values.
constexpr double MaxHz = 3.2e9;

class LossCompenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TAppContext::Instance().Install(std::make_unique<TDevice>());
    ASSERT_EQ(Device->MinFrequency, MinHz);
    ASSERT_EQ(Device->GetMaxFrequency(), MaxHz);
    Table.OnChange = [this](TObject* sender) {
      ++Events;
      EXPECT_EQ(sender, &Table);
    };
  }
  // Points set as a whole table, the event count reset.
  void Fill(const TDoubles& hz, const TDoubles& db) {
    Table.Assign(hz, db);
    // Assign fires an event of its own, which would otherwise be added to those of the action
    // under test.
    Events = 0;
  }
  void ExpectTable(const TDoubles& hz, const TDoubles& db) const {
    EXPECT_EQ(Table.Frequencies(), hz);
    EXPECT_EQ(Table.Losses(), db);
  }
  // The function gets the file step and returns an errno value to fail it, or 0 to let it go on.
  // The faults stay installed in the context until the test detaches them.
  void InjectFaults(std::function<int(TFileStep, const std::string&)> inject) {
    auto faults = std::make_unique<TFileFaults>();
    faults->Inject = std::move(inject);
    TAppContext::Instance().Install(std::move(faults));
  }
  // The marker keeps an unreadable file apart from an empty one, which the empty-table test
  // expects as "".
  static std::string ReadText(const std::string& path) { return ReadFileBytes(path).value_or("<missing>"); }

  TLossCompen Table;
  int Events = 0;
  TTempDir Dir;
};

// The index is brought into the table and the new point goes in after the point found there. With
// 1e6, 2e6, 3e6 and index 1, the copy of 2e6 lands at position 2 with loss 0; index -1 acts as 0
// and 10 as 2. An empty table has nothing to copy and gets the device's lower limit.
TEST_F(LossCompenTest, InsertPointCopiesTheFrequencyOfThePointBeforeWithNoLoss) {
  const TDoubles three = {1e6, 2e6, 3e6};
  const TDoubles losses = {1, 2, 3};
  struct Case {
    const char* name;
    TDoubles hz, db;
    int index;
    TDoubles hzAfter, dbAfter;
  } cases[] = {
      {"empty table", {}, {}, 0, {MinHz}, {0}},
      {"empty table, any index", {}, {}, 7, {MinHz}, {0}},
      {"middle", three, losses, 1, {1e6, 2e6, 2e6, 3e6}, {1, 2, 0, 3}},
      {"last point", three, losses, 2, {1e6, 2e6, 3e6, 3e6}, {1, 2, 3, 0}},
      {"past the end", three, losses, 10, {1e6, 2e6, 3e6, 3e6}, {1, 2, 3, 0}},
      {"negative", three, losses, -1, {1e6, 1e6, 2e6, 3e6}, {1, 0, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fill(c.hz, c.db);
    Table.InsertPoint(c.index);
    ExpectTable(c.hzAfter, c.dbAfter);
    EXPECT_EQ(Events, 1);
  }
}

// A frequency is clamped and rounded to six significant digits before it is compared with the
// stored one; a loss is compared as given. So 1.0000001e6 becomes 1e6 and fires nothing, while a
// loss of -1 * (1 + 1e-11) is stored unrounded, being more than 1e-12 away. An infinite frequency
// is ignored, not clamped to a limit.
TEST_F(LossCompenTest, SettersClampRoundIgnoreBadValuesAndFireOnlyOnAChange) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::function<void(TLossCompen&)> edit;
    TDoubles hzAfter, dbAfter;
    // Tells silent edits from loud ones: Clear empties the table without an event, ClearTable does
    // the same with one.
    int events;
  } cases[] = {
      {"frequency above the range", [](TLossCompen& t) { t.SetFrequency(1, 1e15); }, {1e6, MaxHz}, {-1, -2}, 1},
      {"frequency below the range", [](TLossCompen& t) { t.SetFrequency(0, 1); }, {MinHz, 2e6}, {-1, -2}, 1},
      {"six significant digits", [](TLossCompen& t) { t.SetFrequency(0, 1.23456789e9); }, {1.23457e9, 2e6}, {-1, -2}, 1},
      {"equal within 1e-12", [](TLossCompen& t) { t.SetFrequency(0, 1e6 * (1 + 1e-13)); }, {1e6, 2e6}, {-1, -2}, 0},
      {"rounds to the stored value", [](TLossCompen& t) { t.SetFrequency(0, 1.0000001e6); }, {1e6, 2e6}, {-1, -2}, 0},
      {"frequency NaN", [nan](TLossCompen& t) { t.SetFrequency(0, nan); }, {1e6, 2e6}, {-1, -2}, 0},
      {"frequency infinite", [inf](TLossCompen& t) { t.SetFrequency(0, -inf); }, {1e6, 2e6}, {-1, -2}, 0},
      {"frequency outside the table", [](TLossCompen& t) { t.SetFrequency(2, 5e6); t.SetFrequency(-1, 5e6); },
       {1e6, 2e6}, {-1, -2}, 0},
      {"loss taken as given", [](TLossCompen& t) { t.SetLoss(1, 123.456789012); }, {1e6, 2e6}, {-1, 123.456789012}, 1},
      {"loss equal within 1e-12", [](TLossCompen& t) { t.SetLoss(0, -1 * (1 + 1e-13)); }, {1e6, 2e6}, {-1, -2}, 0},
      {"loss changed beyond 1e-12", [](TLossCompen& t) { t.SetLoss(0, -1 * (1 + 1e-11)); },
       {1e6, 2e6}, {-1 * (1 + 1e-11), -2}, 1},
      {"loss NaN", [nan](TLossCompen& t) { t.SetLoss(0, nan); }, {1e6, 2e6}, {-1, -2}, 0},
      {"loss infinite", [inf](TLossCompen& t) { t.SetLoss(1, inf); }, {1e6, 2e6}, {-1, -2}, 0},
      {"loss outside the table", [](TLossCompen& t) { t.SetLoss(2, 1); t.SetLoss(-1, 1); }, {1e6, 2e6}, {-1, -2}, 0},
      {"delete outside the table", [](TLossCompen& t) { t.DeletePoint(2); t.DeletePoint(-1); }, {1e6, 2e6}, {-1, -2}, 0},
      {"delete a point", [](TLossCompen& t) { t.DeletePoint(0); }, {2e6}, {-2}, 1},
      {"clear is silent", [](TLossCompen& t) { t.Clear(); }, {}, {}, 0},
      {"clear table fires", [](TLossCompen& t) { t.ClearTable(); }, {}, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fill({1e6, 2e6}, {-1, -2});
    c.edit(Table);
    ExpectTable(c.hzAfter, c.dbAfter);
    EXPECT_EQ(Events, c.events);
  }
}

// A whole table set at once stores each value as its setter would, fires once and moves
// the stamp; lists of different lengths, or longer than a table holds, change nothing.
TEST_F(LossCompenTest, AWholeTableIsStoredAsItsSettersWouldStoreItOrNotAtAll) {
  Fill({1e6}, {-1});
  const TChangeStamp before = Table.Stamp();
  // 1e3 is raised to MinHz, 1.23456789e9 rounded and 5e9 lowered to MaxHz. A value that a setter
  // ignores leaves the point with what a fresh one holds, so the infinite loss becomes 0 and the
  // NaN frequency MinHz.
  Table.Assign({1e3, 1.23456789e9, 5e9, std::nan("")}, {0.5, -2, std::numeric_limits<double>::infinity(), 1});
  ExpectTable({MinHz, 1.23457e9, MaxHz, MinHz}, {0.5, -2, 0, 1});
  EXPECT_EQ(Events, 1);
  EXPECT_NE(Table.Stamp(), before);
  const auto tooMany = static_cast<std::size_t>(TLossCompen::MaxStoredCount + 1);
  const struct {
    const char* Name;
    TDoubles Hz, Db;
  } refused[] = {{"lengths differ", {1e6, 2e6}, {0}}, {"too many points", TDoubles(tooMany, 1e6), TDoubles(tooMany, 0)}};
  for (const auto& r : refused) {
    SCOPED_TRACE(r.Name);
    // The stamp is compared too, because equal points and an unchanged event count would not
    // reveal a table rewritten with the same values.
    const TChangeStamp kept = Table.Stamp();
    Table.Assign(r.Hz, r.Db);
    ExpectTable({MinHz, 1.23457e9, MaxHz, MinHz}, {0.5, -2, 0, 1});
    EXPECT_EQ(Events, 1);
    EXPECT_EQ(Table.Stamp(), kept);
  }
  const auto full = static_cast<std::size_t>(TLossCompen::MaxStoredCount);
  // Exactly the bound is accepted, which together with the refused bound + 1 above pins the limit
  // from both sides.
  Table.Assign(TDoubles(full, 1e6), TDoubles(full, 0));
  EXPECT_EQ(Table.Count(), TLossCompen::MaxStoredCount);
  EXPECT_EQ(Events, 2);
}

TEST_F(LossCompenTest, GettersGiveZeroOutsideTheTableAndTheSwitchFiresOnAChange) {
  Fill({1e6}, {-4});
  EXPECT_EQ(Table.GetFrequency(0), 1e6);
  EXPECT_EQ(Table.GetLoss(0), -4);
  for (int i : {-1, 1, 1000}) {
    EXPECT_EQ(Table.GetFrequency(i), 0) << i;
    EXPECT_EQ(Table.GetLoss(i), 0) << i;
  }
  Table.DeletePoint(0);
  Events = 0;
  Table.DeletePoint(0);  // empty table
  EXPECT_EQ(Events, 0);

  // The first call and the switch back each fire, the repeated true does not, which gives 2. This
  // counts on a new table being disabled.
  Table.SetEnabled(true);
  Table.SetEnabled(true);
  EXPECT_TRUE(Table.Enabled);
  Table.SetEnabled(false);
  EXPECT_FALSE(Table.Enabled);
  EXPECT_EQ(Events, 2);
}

TEST_F(LossCompenTest, ImportFillsMissingKeysFromTheCurrentPointsAndFiresForEveryChange) {
  // The count 100001 in the cases is just past the bound only while MaxStoredCount is 100000. If
  // the bound moves, this text and the one in the section test have to move with it.
  struct Case {
    const char* name;
    std::string text;
    TDoubles hz, db;  // before
    TDoubles hzAfter, dbAfter;
    // A load is not one event, as Assign is. In the first case Count=4 adds four points to an
    // empty table, then Frequency[0], Loss[0] and Loss[2] differ from the starting values: 4 + 3 =
    // 7.
    int events;
  } cases[] = {
      {"count 4, sparse keys, into an empty table",
       "[Loss Compenation]\r\nCount=4\r\nFrequency[0]=1000000\r\nLoss[0]=1.5\r\nLoss[2]=-2\r\n", {}, {},
       {1e6, MinHz, MinHz, MinHz}, {1.5, 0, -2, 0}, 7},
      {"same count: points without keys keep their values",
       "[Loss Compenation]\r\nCount=2\r\nLoss[1]=9\r\n", {1e6, 2e6}, {-1, -2}, {1e6, 2e6}, {-1, 9}, 1},
      {"fewer points drop the tail",
       "[Loss Compenation]\r\nCount=1\r\n", {1e6, 2e6}, {-1, -2}, {1e6}, {-1}, 1},
      {"frequencies clamped and rounded as typed ones",
       "[Loss Compenation]\r\nCount=2\r\nFrequency[0]=1E15\r\nFrequency[1]=1234567890\r\n", {1e6, 2e6}, {0, 0},
       {MaxHz, 1.23457e9}, {0, 0}, 2},
      {"unreadable numbers keep the current values",
       "[Loss Compenation]\r\nCount=1\r\nFrequency[0]=abc\r\nLoss[0]=nan\r\n", {1e6}, {-1}, {1e6}, {-1}, 0},
      {"no count empties", "[Loss Compenation]\r\nFrequency[0]=1000000\r\n", {1e6}, {-1}, {}, {}, 1},
      {"other section only", "[Other]\r\nCount=1\r\n", {1e6}, {-1}, {}, {}, 1},
      {"negative count empties", "[Loss Compenation]\r\nCount=-2\r\n", {1e6}, {-1}, {}, {}, 1},
      {"huge count empties", "[Loss Compenation]\r\nCount=2147483647\r\n", {1e6}, {-1}, {}, {}, 1},
      {"count just past the bound empties", "[Loss Compenation]\r\nCount=100001\r\n", {1e6}, {-1}, {}, {}, 1},
      {"count 0 on an empty table", "[Loss Compenation]\r\nCount=0\r\n", {}, {}, {}, {}, 0},
  };
  const std::string path = Dir.Path("table.lct");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(path, c.text);
    Fill(c.hz, c.db);
    // Set through the field, because SetEnabled would add an event. Loading must leave the switch
    // as it was.
    Table.Enabled = true;
    Table.LoadFromFile(path);
    ExpectTable(c.hzAfter, c.dbAfter);
    EXPECT_EQ(Events, c.events);
    EXPECT_TRUE(Table.Enabled);
  }
}

TEST_F(LossCompenTest, ExportWritesTheInstrumentsLayoutAndImportsBackExactly) {
  // Unsorted points with a repeated frequency, so the file must keep the table's order and its
  // duplicates. The frequencies have no more than six significant digits, otherwise they would be
  // rounded and the text below would not match.
  Fill({1.23457e9, MinHz, 1.23457e9}, {-0.123456789012345, 1e-7, 42});
  const std::string path = Dir.Path("table.lct");
  Table.SaveToFile(path);
  EXPECT_EQ(ReadText(path),
            "[Loss Compenation]\r\nCount=3\r\n"
            "Frequency[0]=1234570000\r\nLoss[0]=-0.123456789012345\r\n"
            "Frequency[1]=300000\r\nLoss[1]=1E-7\r\n"
            "Frequency[2]=1234570000\r\nLoss[2]=42\r\n\r\n");
  EXPECT_EQ(Events, 0);

  TLossCompen copy;
  copy.LoadFromFile(path);
  EXPECT_EQ(copy.Frequencies(), Table.Frequencies());
  EXPECT_EQ(copy.Losses(), Table.Losses());
  EXPECT_FALSE(copy.Enabled);

  // The same keys in a state section.
  TFastIni ini("");
  Table.SaveToIni(&ini, "Channel3\\LossCompen[1]");
  TLossCompen fromState;
  fromState.LoadFromIni(&ini, "Channel3\\LossCompen[1]");
  EXPECT_EQ(fromState.Frequencies(), Table.Frequencies());
  EXPECT_EQ(fromState.Losses(), Table.Losses());
}

TEST_F(LossCompenTest, EmptyTableExportIsAnEmptyFileAndAMissingFileImportsEmpty) {
  const std::string path = Dir.Path("old.lct");
  // An older file is put there first, so that an empty result shows the save replaced it and did
  // not just skip writing.
  WriteBytes(path, "[Loss Compenation]\r\nCount=1\r\n");
  Table.SaveToFile(path);
  EXPECT_EQ(ReadText(path), "");
  // Which a load by name takes back as the empty table.
  TLossCompen filled;
  filled.InsertPoint(0);
  filled.LoadFromNamedFile(path);
  EXPECT_TRUE(filled.IsEmpty());

  TFastIni ini("");
  Table.SaveToIni(&ini, "Channel0\\LossCompen[0]");
  EXPECT_TRUE(ini.GetStrings().empty());

  Fill({1e6}, {-1});
  // A missing file is no error for this load: it reads like a section without a count and empties
  // the table with one event.
  Table.LoadFromFile(Dir.Path("missing.lct"));
  EXPECT_TRUE(Table.IsEmpty());
  EXPECT_EQ(Events, 1);
}

TEST_F(LossCompenTest, FileFaultsLeaveTheTableAndTheOldFileAsTheyWere) {
  const std::string path = Dir.Path("table.lct");
  // A valid table unlike the one in memory, so a load that took points before failing would show
  // in the comparison.
  const std::string old = "[Loss Compenation]\r\nCount=1\r\nFrequency[0]=5000000\r\n";
  WriteBytes(path, old);
  struct Case {
    const char* name;
    TFileStep step;
    bool exporting;
  } cases[] = {
      {"write", TFileStep::Write, true},
      {"rename", TFileStep::Rename, true},
      {"read", TFileStep::Read, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The lambda refers to the loop's case, so the faults have to be detached within the same
    // iteration. Steps other than the chosen one get 0 and run normally.
    InjectFaults([&c](TFileStep step, const std::string&) { return step == c.step ? ENOSPC : 0; });
    Fill({1e6, 2e6}, {-1, -2});
    if (c.exporting) {
      EXPECT_THROW(Table.SaveToFile(path), EFileError);
    } else {
      EXPECT_THROW(Table.LoadFromFile(path), EFileError);
    }
    // Detached before the checks, or ReadText could meet the injected read error instead of the
    // file's content.
    TAppContext::Instance().Attach<TFileFaults>(nullptr);
    ExpectTable({1e6, 2e6}, {-1, -2});
    EXPECT_EQ(Events, 0);
    EXPECT_EQ(ReadText(path), old);
    // No temporary file may stay beside the old one after a failed write or rename.
    EXPECT_EQ(Dir.Entries(), std::vector<std::string>{"table.lct"});
  }
}

// A section as the writer leaves it is read in one walk, any other by lookups; the points
// must be those the lookups give either way. Each case loads a section and, into an equal
// table, the section in order that the lookups read the same way; from a store filled in
// memory and from a file, whose loaded lines the store keeps where the file's bytes lie.
TEST_F(LossCompenTest, SectionsInAndOutOfOrderLoadTheSamePoints) {
  const auto load = [this](const TStrings& lines, bool fromFile = false) {
    TLossCompen table;
    // Starting points make a missing key visible: without Loss[1] the value must stay -2, where an
    // empty table would give 0.
    table.Assign({1e6, 2e6}, {-1, -2});
    TStrings text{"[Loss Compenation]"};
    text.insert(text.end(), lines.begin(), lines.end());
    std::string bytes;
    for (const std::string& line : text) bytes += line + "\r\n";
    WriteBytes(Dir.Path("table.lct"), bytes);
    // An empty path gives a store without a file, which SetStrings then fills with the same lines
    // that went into the file.
    TFastIni ini(fromFile ? Dir.Path("table.lct") : "");
    if (!fromFile) ini.SetStrings(text);
    table.LoadFromIni(&ini, "Loss Compenation");
    return std::make_pair(table.Frequencies(), table.Losses());
  };
  const TStrings row0{"Frequency[0]=1234567890", "Loss[0]=-0.5"};
  const TStrings row1{"Frequency[1]=2e9", "Loss[1]=1.25"};
  const auto join = [](std::initializer_list<TStrings> parts) {
    TStrings all;
    for (const TStrings& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  const TStrings inOrder = join({{"Count=2"}, row0, row1});
  const struct {
    const char* name;
    // The ordered section that must load alike. Frequency[2]=0 can stand for the missing frequency
    // of a new point because it is clamped to MinHz, which is also what a new point starts with.
    TStrings given, same;
  } cases[] = {
      {"in order among other keys", join({{"Other=1", "Count=2"}, row0, {"Mid=2"}, row1}), inOrder},
      {"points out of order", join({{"Count=2"}, row1, row0}), inOrder},
      {"a point's keys out of order", join({{"Count=2", row0[1], row0[0]}, row1}), inOrder},
      {"a key repeated later wins", join({inOrder, {"Loss[0]=7"}}), join({{"Count=2", row0[0], "Loss[0]=7"}, row1})},
      {"a key repeated earlier loses", join({{"Count=2", "Frequency[1]=5e6"}, row0, row1}), inOrder},
      {"a missing key keeps the point's value", join({{"Count=2"}, row0, {row1[0]}}),
       join({{"Count=2"}, row0, {row1[0], "Loss[1]=-2"}})},
      {"a missing key of a new point", join({{"Count=3"}, row0, row1, {"Loss[2]=3"}}),
       join({{"Count=3"}, row0, row1, {"Frequency[2]=0", "Loss[2]=3"}})},
      {"keys past the count or not quite the table's", join({inOrder, {"Loss[2]=4", "Loss[01]=5", "Loss[0]x=6"}}),
       inOrder},
      {"the count after the points", join({row0, row1, {"Count=2"}}), inOrder},
      {"a whole point twice", join({inOrder, row0}), inOrder},
      {"a key given twice in a row", join({{"Count=2"}, row0, {row0[1]}, row1}), inOrder},
      {"a count given twice: the later wins", join({inOrder, {"Count=1"}}), join({{"Count=1"}, row0})},
      {"no count: an empty table", join({row0, row1}), {}},
      {"a count beyond the bound: an empty table", join({{"Count=100001"}, row0, row1}), {}},
      {"an unreadable value keeps the point's value", join({{"Count=2"}, row0, {row1[0], "Loss[1]=x"}}),
       join({{"Count=2"}, row0, {row1[0], "Loss[1]=-2"}})},
      {"blanks around keys and values, a comment amid the points",
       join({{" Count = 2 "}, row0, {"; note", " Frequency[1] =\t2e9", "Loss[1]= 1.25"}}), inOrder},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto same = load(c.same);
    EXPECT_EQ(load(c.given), same);
    EXPECT_EQ(load(c.given, true), same) << "from a file";
    EXPECT_EQ(load(c.same, true), same) << "in order, from a file";
  }
  // Frequencies are rounded and clamped as typed ones, walked or looked up.
  for (const TStrings& lines : {inOrder, join({{"Count=2"}, row1, row0})}) {
    const auto [hz, db] = load(lines);
    // The cases above compare loads with each other and would miss an error common to both ways of
    // reading, so here the values are spelt out: 1234567890 becomes 1.23457e9.
    EXPECT_EQ(hz, (TDoubles{1.23457e9, 2e9}));
    EXPECT_EQ(db, (TDoubles{-0.5, 1.25}));
  }
}

// A table holds at most MaxStoredCount points: one short of it takes one more, a full one
// none (no event). A full table saves to a file that a load by name takes back whole, while
// a count above the bound, or one that names points the file lacks, is refused there and
// the table stays as it was; the tolerant reading of other callers empties it as before.
TEST_F(LossCompenTest, ATableHoldsAtMostTheStoredCountAndLoadsBackWhole) {
  const int bound = TLossCompen::MaxStoredCount;
  Fill(TDoubles(static_cast<std::size_t>(bound - 1), 1e6), TDoubles(static_cast<std::size_t>(bound - 1), 0.5));
  EXPECT_TRUE(Table.InsertPoint(bound - 2));
  EXPECT_EQ(Table.Count(), bound);
  EXPECT_EQ(Events, 1);
  EXPECT_FALSE(Table.InsertPoint(0));
  EXPECT_EQ(Table.Count(), bound);
  EXPECT_EQ(Events, 1);

  const std::string full = Dir.Path("full.lct");
  Table.SaveToFile(full);
  TLossCompen back;
  back.LoadFromNamedFile(full);
  EXPECT_EQ(back.Frequencies(), Table.Frequencies());
  EXPECT_EQ(back.Losses(), Table.Losses());

  // One more point than the bound, written by hand: refused by name, nothing changed.
  std::string text = ReadText(full);
  const std::string count = "Count=" + std::to_string(bound);
  text.replace(text.find(count), count.size(), "Count=" + std::to_string(bound + 1));
  // The extra point gets its keys, so that the refusal comes from the size of the count and not
  // from a missing point.
  text += "Frequency[" + std::to_string(bound) + "]=1000000\r\nLoss[" + std::to_string(bound) + "]=0.5\r\n";
  const std::string over = Dir.Path("over.lct");
  WriteBytes(over, text);
  Fill({2e6}, {1});
  try {
    Table.LoadFromNamedFile(over);
    // Reached only when nothing was thrown. The try block stands in place of EXPECT_THROW because
    // the message has to name the count.
    ADD_FAILURE() << "taken";
  } catch (const EFileRefused& e) {
    EXPECT_NE(std::string(e.what()).find(std::to_string(bound + 1)), std::string::npos) << e.what();
  }
  ExpectTable({2e6}, {1});
  EXPECT_EQ(Events, 0);
  Table.LoadFromFile(over);
  EXPECT_TRUE(Table.IsEmpty());

  // Cut short: the count names points the file lacks.
  WriteBytes(over, "[Loss Compenation]\r\nCount=3\r\nFrequency[0]=1e6\r\nLoss[0]=1\r\n");
  Fill({2e6}, {1});
  EXPECT_THROW(Table.LoadFromNamedFile(over), EFileRefused);
  ExpectTable({2e6}, {1});
}

// A load by name takes every point its count names, whatever order the keys stand in; a
// file without a count, short of a key, or ending inside a line is refused, and the table
// stays as it was, without an event, also where the missing key shows only as the points
// are read.
TEST_F(LossCompenTest, ALoadByNameTakesEveryPointItsCountNamesOrNone) {
  const std::string head = "[Loss Compenation]\r\n";
  const struct {
    const char* Name;
    std::string Text;
    // Counting keys is not enough: the file with Frequency[0] twice has four point keys, as many
    // as two points need, yet Loss[1] is missing. A last line without its line end is refused as
    // well, since Loss[1]=2 could be the start of a longer number.
    bool Taken;
  } cases[] = {
      {"in order", head + "Count=2\r\nFrequency[0]=1e6\r\nLoss[0]=1\r\nFrequency[1]=2e6\r\nLoss[1]=2\r\n", true},
      {"column by column", head + "Count=2\r\nFrequency[0]=1e6\r\nFrequency[1]=2e6\r\nLoss[0]=1\r\nLoss[1]=2\r\n", true},
      {"a loss missing, a frequency twice",
       head + "Count=2\r\nFrequency[1]=2e6\r\nFrequency[0]=1e6\r\nLoss[0]=1\r\nFrequency[0]=1e6\r\n", false},
      {"in order, the last loss missing", head + "Count=2\r\nFrequency[0]=1e6\r\nLoss[0]=1\r\nFrequency[1]=2e6\r\n", false},
      {"no count", head + "Frequency[0]=1e6\r\nLoss[0]=1\r\n", false},
      {"its header alone", head, false},
      {"cut inside the last value", head + "Count=2\r\nFrequency[0]=1e6\r\nLoss[0]=1\r\nFrequency[1]=2e6\r\nLoss[1]=2", false},
  };
  const std::string path = Dir.Path("named.lct");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteBytes(path, c.Text);
    // Three points with values the files do not use, so a partly loaded table differs from both
    // expected outcomes in length or content.
    Fill({5e6, 6e6, 7e6}, {-5, -6, -7});
    try {
      Table.LoadFromNamedFile(path);
      EXPECT_TRUE(c.Taken) << "taken";
      ExpectTable({1e6, 2e6}, {1, 2});
    } catch (const EFileRefused& e) {
      EXPECT_FALSE(c.Taken) << e.what();
      ExpectTable({5e6, 6e6, 7e6}, {-5, -6, -7});
      EXPECT_EQ(Events, 0);
    }
  }
}

}  // namespace
