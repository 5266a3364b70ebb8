// The limit line's table: editing, the change notification, index checks, type names,
// and its keys in a state section and in a ".lim" file.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/AppContext.h"
#include "core/Errors.h"
#include "core/FastIni.h"
#include "core/FileIO.h"
#include "core/Lang.h"
#include "tests/support/LimitRows.h"
#include "tests/support/TempDir.h"
#include "traces/LimitLine.h"

namespace {

struct TRow {
  int Type;
  double StimulusBeg, StimulusEnd, ResponseBeg, ResponseEnd;
  bool operator==(const TRow&) const = default;
};

std::vector<TRow> Rows(const TLimitLine& line) {
  std::vector<TRow> rows;
  for (int i = 0; i < line.Count(); ++i)
    rows.push_back({static_cast<int>(line.GetType(i)), line.GetStimulusBeg(i), line.GetStimulusEnd(i),
                    line.GetResponseBeg(i), line.GetResponseEnd(i)});
  return rows;
}

class LimitLineTest : public ::testing::Test {
 protected:
  LimitLineTest() {
    Line.OnChange = [this](TObject* sender) {
      EXPECT_EQ(sender, &Line);
      ++Changes;
    };
  }
  void SetRows(const std::vector<TRow>& rows) {
    for (const TRow& r : rows)
      AppendLimitSegment(Line, static_cast<TLimitType>(r.Type), r.StimulusBeg, r.StimulusEnd, r.ResponseBeg,
                         r.ResponseEnd);
    Changes = 0;
  }

  TLimitLine Line{nullptr};
  int Changes = 0;
};

TEST_F(LimitLineTest, InsertDeleteAndClear) {
  Line.InsertSegment(0);
  EXPECT_EQ(Rows(Line), (std::vector<TRow>{{0, 0, 0, 0, 0}}));
  EXPECT_EQ(Changes, 1);

  SetRows({{1, 1e9, 2e9, -1, -2}, {2, 3e9, 4e9, -3, -4}});
  Line.InsertSegment(7);  // beyond the table: a copy of the last row
  Line.InsertSegment(1);  // a copy of row 1 right after it
  EXPECT_EQ(Rows(Line), (std::vector<TRow>{{0, 0, 0, 0, 0},
                                           {1, 1e9, 2e9, -1, -2},
                                           {1, 1e9, 2e9, -1, -2},
                                           {2, 3e9, 4e9, -3, -4},
                                           {2, 3e9, 4e9, -3, -4}}));
  EXPECT_EQ(Changes, 2);

  Line.DeleteSegment(0);
  EXPECT_EQ(Line.Count(), 4);
  EXPECT_EQ(Line.GetType(0), TLimitType::Min);
  EXPECT_EQ(Changes, 3);

  // Outside the table: nothing changes, nothing is told.
  for (int i : {-1, 4, 1000}) Line.DeleteSegment(i);
  Line.InsertSegment(-1);
  EXPECT_EQ(Line.Count(), 4);
  EXPECT_EQ(Changes, 3);

  Line.AddFailPoint(5);
  Line.UpdateFail();
  Line.Clear();
  EXPECT_TRUE(Line.IsEmpty());
  EXPECT_EQ(Changes, 4);
  EXPECT_EQ(Line.GetFailPoint(0), 5) << "the last result stays until the next test";
  EXPECT_TRUE(Line.GetFail());

  Line.DeleteSegment(0);
  EXPECT_EQ(Changes, 4);
}

// Stimulus setters round to 6 digits and keep begin <= end; an equal value is no change.
TEST_F(LimitLineTest, SettersRoundOrderAndNotifyOnRealChangesOnly) {
  struct TStep {
    const char* Name;
    bool SetEnd;
    double Value;
    double ExpectedBeg, ExpectedEnd;
    int ExpectedChanges;
  };
  const TStep steps[] = {
      {"begin above the end moves the end", false, 3e9, 3e9, 3e9, 1},
      {"end below the begin moves the begin", true, 5e8, 5e8, 5e8, 1},
      {"rounded to 6 significant digits", false, 1234567.89, 1.23457e6, 5e8, 1},
      {"a value rounding to the stored one", false, 1234571, 1.23457e6, 5e8, 0},
      {"end lowered alone", true, 2e6, 1.23457e6, 2e6, 1},
      {"within a relative 1e-12", true, 2e6 * (1 + 1e-13), 1.23457e6, 2e6, 0},
      {"not a number", true, std::nan(""), 1.23457e6, 2e6, 0},
      {"a small value keeps its digits", true, 6, 6, 6, 1},
  };
  SetRows({{1, 1e9, 2e9, 0, 0}});
  for (const TStep& s : steps) {
    SCOPED_TRACE(s.Name);
    Changes = 0;
    if (s.SetEnd)
      Line.SetStimulusEnd(0, s.Value);
    else
      Line.SetStimulusBeg(0, s.Value);
    EXPECT_EQ(Line.GetStimulusBeg(0), s.ExpectedBeg);
    EXPECT_EQ(Line.GetStimulusEnd(0), s.ExpectedEnd);
    EXPECT_EQ(Changes, s.ExpectedChanges);
  }

  // Responses and offsets are stored unrounded; a stored 0 differs from any other value.
  Changes = 0;
  Line.SetResponseBeg(0, -3.25);
  Line.SetResponseEnd(0, 1.234567891);
  Line.SetResponseEnd(0, 1.234567891 * (1 + 1e-13));
  Line.SetResponseBeg(0, -3.25);
  Line.SetStimulusOffset(1e-300);
  Line.SetStimulusOffset(1e6);
  Line.SetResponseOffset(2);
  Line.SetResponseOffset(2);
  Line.SetType(0, TLimitType::Min);  // already MIN
  Line.SetType(0, TLimitType::Max);
  Line.SetShowLimit(true);
  Line.SetShowLimit(true);
  EXPECT_EQ(Changes, 7);
  EXPECT_EQ(Line.GetResponseBeg(0), -3.25);
  EXPECT_EQ(Line.GetResponseEnd(0), 1.234567891);
  EXPECT_EQ(Line.GetStimulusBegOfs(0), 1e6 + 6);
  EXPECT_EQ(Line.GetStimulusEndOfs(0), 1e6 + 6);
  EXPECT_EQ(Line.GetResponseBegOfs(0), -1.25);
  EXPECT_EQ(Line.GetResponseEndOfs(0), 1.234567891 + 2);
}

TEST_F(LimitLineTest, IndexesOutsideTheTableReadAsNothingAndChangeNothing) {
  SetRows({{2, 1e9, 2e9, -1, -2}});
  const std::vector<TRow> before = Rows(Line);
  for (int i : {-1, 1, 100}) {
    SCOPED_TRACE(i);
    Line.SetType(i, TLimitType::Min);
    Line.SetStimulusBeg(i, 5);
    Line.SetStimulusEnd(i, 5);
    Line.SetResponseBeg(i, 5);
    Line.SetResponseEnd(i, 5);
    EXPECT_EQ(Line.GetType(i), TLimitType::Off);
    EXPECT_EQ(Line.GetStimulusBeg(i), 0);
    EXPECT_EQ(Line.GetStimulusEnd(i), 0);
    EXPECT_EQ(Line.GetResponseBeg(i), 0);
    EXPECT_EQ(Line.GetResponseEnd(i), 0);
    EXPECT_EQ(Line.GetTypeText(i), "");
    EXPECT_EQ(Line.GetFailPoint(i), -1);
  }
  EXPECT_EQ(Rows(Line), before);
  EXPECT_EQ(Changes, 0);
}

TEST_F(LimitLineTest, TypeTextsInBothLanguages) {
  SetRows({{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {2, 0, 0, 0, 0}, {7, 0, 0, 0, 0}});
  const std::vector<std::string> untranslated = {"OFF", "MIN", "MAX", ""};
  auto texts = [this] {
    std::vector<std::string> out;
    for (int i = 0; i < Line.Count(); ++i) out.push_back(Line.GetTypeText(i));
    return out;
  };
  EXPECT_EQ(texts(), untranslated) << "no language module";

  auto lang = std::make_unique<TLang>();
  lang->SetTable({{"OFF", "\u041E\u0442\u043A\u043B."}, {"ON", "\u0412\u043A\u043B."}});
  TLang* russian = TAppContext::Instance().Install(std::move(lang));
  EXPECT_EQ(texts(), (std::vector<std::string>{"\u041E\u0442\u043A\u043B.", "MIN", "MAX", ""}));
  russian->UsesEnglish = 1;
  EXPECT_EQ(texts(), untranslated);
}

constexpr const char* TwoSegmentFile =
    "[Limit Line Data]\r\n"
    "LimitCount=2\r\n"
    "LimitType[0]=1\r\n"
    "LimitStimulusBeg[0]=1000000000\r\n"
    "LimitStimulusEnd[0]=2500000000\r\n"
    "LimitResponseBeg[0]=-10.5\r\n"
    "LimitResponseEnd[0]=-20\r\n"
    "LimitType[1]=2\r\n"
    "LimitStimulusBeg[1]=2500000000\r\n"
    "LimitStimulusEnd[1]=3000000000\r\n"
    "LimitResponseBeg[1]=0\r\n"
    "LimitResponseEnd[1]=1.25E-7\r\n"
    "\r\n";

TEST_F(LimitLineTest, FileHoldsTheTableAloneAndLoadsIntoAnyTable) {
  TTempDir dir;
  const std::string path = dir.Path("line.lim");
  SetRows({{1, 1e9, 2.5e9, -10.5, -20}, {2, 2.5e9, 3e9, 0, 1.25e-7}});
  Line.SetStimulusOffset(1e6);  // offsets and the show flag belong to the state only
  Line.SetShowLimit(true);
  Line.SaveToFile(path);
  EXPECT_EQ(ReadBytes(path), TwoSegmentFile);

  TLimitLine other(nullptr);
  int otherChanges = 0;
  other.OnChange = [&otherChanges](TObject*) { ++otherChanges; };
  for (int i = 0; i < 5; ++i) other.InsertSegment(0);
  otherChanges = 0;
  other.LoadFromFile(path);
  EXPECT_EQ(Rows(other), Rows(Line));
  EXPECT_GT(otherChanges, 0);
  EXPECT_EQ(other.GetStimulusOffset(), 0);
  EXPECT_FALSE(other.GetShowLimit());

  // Loading the same table again is no change.
  otherChanges = 0;
  other.LoadFromFile(path);
  EXPECT_EQ(otherChanges, 0);
}

TEST_F(LimitLineTest, LoadingDamagedOrMissingFiles) {
  TTempDir dir;
  const std::string path = dir.Path("line.lim");
  const std::vector<TRow> existing = {{2, 1, 2, 3, 4}, {2, 5, 6, 7, 8}, {2, 9, 10, 11, 12}};
  struct TCase {
    const char* Name;
    const char* File;  // nullptr: no file
    std::vector<TRow> Expected;
  };
  const std::vector<TCase> cases = {
      {"no file", nullptr, {}},
      {"no section", "[Other]\r\nLimitCount=1\r\n", {}},
      {"no count", "[Limit Line Data]\r\nLimitType[0]=1\r\n", {}},
      {"negative count", "[Limit Line Data]\r\nLimitCount=-5\r\n", {}},
      {"huge count", "[Limit Line Data]\r\nLimitCount=2000000000\r\n", {}},
      {"count beyond a sweep", "[Limit Line Data]\r\nLimitCount=10002\r\n", {}},
      // Beyond a sweep's points the count goes as far as the rows named in the file.
      {"count beyond a sweep, two rows there",
       "[Limit Line Data]\r\nLimitCount=100000\r\nLimitType[0]=1\r\nLimitResponseEnd[1]=-3\r\nlimittype[5]=1\r\n"
       "LimitType[x]=2\r\nOther[7]=1\r\nLimitType[-4]=1\r\n",
       {{1, 1, 2, 3, 4}, {2, 5, 6, 7, -3}}},
      {"count beyond a sweep, rows past the count",
       "[Limit Line Data]\r\nLimitCount=10003\r\nLimitType[0]=1\r\nLimitType[20000]=1\r\n",
       {{1, 1, 2, 3, 4}}},
      // Missing and unreadable keys leave the row's value: the old one, or 0 in a new row.
      {"missing keys keep the values",
       "[Limit Line Data]\r\nLimitCount=4\r\nLimitType[0]=1\r\nLimitResponseEnd[1]=x\r\nLimitStimulusBeg[3]=7\r\n",
       {{1, 1, 2, 3, 4}, {2, 5, 6, 7, 8}, {2, 9, 10, 11, 12}, {0, 7, 7, 0, 0}}},
      {"the low byte of a type, kept when unknown", "[Limit Line Data]\r\nLimitCount=2\r\nLimitType[0]=7\r\nLimitType[1]=258\r\n",
       {{7, 1, 2, 3, 4}, {2, 5, 6, 7, 8}}},
      {"begin above end, comma decimals",
       "[Limit Line Data]\r\nLimitCount=1\r\nLimitStimulusBeg[0]=5,5\r\nLimitStimulusEnd[0]=3\r\nLimitResponseBeg[0]=1,5\r\n",
       {{2, 3, 3, 1.5, 4}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Line.Clear();
    SetRows(existing);
    std::filesystem::remove(path);
    if (c.File) WriteBytes(path, c.File);
    Line.LoadFromFile(path);
    EXPECT_EQ(Rows(Line), c.Expected);
    // However many values it sets, a load is one change.
    EXPECT_EQ(Changes, 1);
  }
}

// A table longer than a sweep (a remote set may make one) comes back whole from the file
// the program wrote of it, and a state that claims far more rows than it holds loads the
// rows it holds.
TEST_F(LimitLineTest, TablesLongerThanASweepLoadAsFarAsTheirRowsGo) {
  TTempDir dir;
  const std::string path = dir.Path("long.lim");
  std::vector<TRow> rows;
  for (int i = 0; i < 12000; ++i) rows.push_back({1 + i % 2, 1e6 * i, 1e6 * i + 5e5, -0.25 * (i % 7), 0.5});
  SetRows(rows);
  Line.SaveToFile(path);
  TLimitLine other(nullptr);
  other.LoadFromFile(path);
  EXPECT_EQ(Rows(other), rows);

  TFastIni state("");
  state.WriteInteger("Trace0", "LimitCount", 100000);
  state.WriteInteger("Trace0", "LimitType[0]", 1);
  state.WriteFloat("Trace0", "LimitStimulusEnd[1]", 2e9);
  other.LoadFromIni(state, "Trace0");
  EXPECT_EQ(Rows(other), (std::vector<TRow>{{1, 0, 5e5, 0, 0.5}, {2, 1e6, 2e9, -0.25, 0.5}}));
}

TEST_F(LimitLineTest, SavingAnEmptyTableWritesAnEmptyFileAndAFailedWriteKeepsTheOld) {
  TTempDir dir;
  const std::string path = dir.Path("line.lim");
  WriteBytes(path, "old");
  Line.SaveToFile(path);
  EXPECT_EQ(ReadBytes(path), "");

  WriteBytes(path, "old");
  SetRows({{1, 1e9, 2e9, 0, 0}});
  auto faults = std::make_unique<TFileFaults>();
  faults->Inject = [](TFileStep step, const std::string&) { return step == TFileStep::Write ? ENOSPC : 0; };
  TAppContext::Instance().Install(std::move(faults));
  EXPECT_THROW(Line.SaveToFile(path), EFileError);
  EXPECT_EQ(ReadBytes(path), "old");
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"line.lim"}) << "no temporary file left";
}

// The state keys: show flag and offsets when not default, then the table; reading them
// back and saving again gives the same text.
TEST_F(LimitLineTest, StateSectionRoundTrip) {
  TFastIni empty("");
  Line.SaveToIni(empty, "Trace0");
  EXPECT_TRUE(empty.GetStrings().empty()) << "a default line writes nothing";

  SetRows({{1, 1e9, 2e9, -1.5, -2.5}, {2, 2e9, 3e9, 0.1, 0.7}});
  Line.SetShowLimit(true);
  Line.SetStimulusOffset(-1e6);
  Line.SetResponseOffset(0.25);
  TFastIni saved("");
  Line.SaveToIni(saved, "Trace0");
  const TStrings text = saved.GetStrings();
  ASSERT_GE(text.size(), 5u);
  EXPECT_EQ((TStrings{text.begin(), text.begin() + 5}),
            (TStrings{"[Trace0]", "ShowLimit=1", "StimulusOffset=-1000000", "ResponseOffset=0.25", "LimitCount=2"}));

  TLimitLine loaded(nullptr);
  loaded.LoadFromIni(saved, "Trace0");
  TFastIni again("");
  loaded.SaveToIni(again, "Trace0");
  EXPECT_EQ(again.GetStrings(), text);

  // An absent key is the default, also over a line that had other settings.
  loaded.LoadFromIni(TFastIni(""), "Trace0");
  EXPECT_FALSE(loaded.GetShowLimit());
  EXPECT_EQ(loaded.GetStimulusOffset(), 0);
  EXPECT_EQ(loaded.GetResponseOffset(), 0);
  EXPECT_TRUE(loaded.IsEmpty());
}

}  // namespace
