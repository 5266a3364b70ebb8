// The ripple limit's table: editing within 12 bands, the setters, the readout selection,
// index checks, and its keys in a state section and in a ".rlm" file.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/AppContext.h"
#include "core/Errors.h"
#include "core/FastIni.h"
#include "core/Lang.h"
#include "tests/support/FakeTrace.h"
#include "tests/support/LimitRows.h"
#include "tests/support/TempDir.h"
#include "traces/RippleLimit.h"

namespace {

// The type is kept as a plain integer so that codes without a name, such as 7 or 9, can be used
// too. The comparison is exact, with no tolerance for the doubles.
struct TBandRow {
  int Type;
  double Beg, End, Value;
  bool operator==(const TBandRow&) const = default;
};

// Reads the table through its getters. The band extremes are not part of a row, so tests that care
// about them check them separately.
std::vector<TBandRow> Rows(const TRippleLimit& ripple) {
  std::vector<TBandRow> rows;
  for (int i = 0; i < ripple.Count(); ++i)
    rows.push_back({static_cast<int>(ripple.GetType(i)), ripple.GetStimulusBeg(i), ripple.GetStimulusEnd(i),
                    ripple.GetValue(i)});
  return rows;
}

class RippleLimitTest : public ::testing::Test {
 protected:
  RippleLimitTest() {
    // Counts notifications for the whole fixture and checks that the table names itself as the
    // sender.
    Ripple.OnChange = [this](TObject* sender) {
      EXPECT_EQ(sender, &Ripple);
      ++Changes;
    };
  }
  // Appends to what the table already holds and then zeroes the count, so a test sees only the
  // notifications of its own edits.
  void SetRows(const std::vector<TBandRow>& rows) {
    for (const TBandRow& r : rows)
      AppendRippleBand(Ripple, static_cast<TRippleLimitType>(r.Type), r.Beg, r.End, r.Value);
    Changes = 0;
  }

  TRippleLimit Ripple{nullptr};
  int Changes = 0;
};

TEST_F(RippleLimitTest, InsertingStopsAtTwelveBands) {
  // An index past the end is accepted: in an empty table, inserting at 3 makes band 0 with all
  // values zero.
  Ripple.InsertBand(3);
  EXPECT_EQ(Rows(Ripple), (std::vector<TBandRow>{{0, 0, 0, 0}}));
  EXPECT_EQ(Ripple.GetBandMax(0), 0);
  EXPECT_EQ(Changes, 1);

  Changes = 0;
  Ripple.SetType(0, TRippleLimitType::On);
  Ripple.SetStimulusEnd(0, 2e9);
  Ripple.SetBandMax(0, 4);  // a test's result travels with the copy
  Ripple.SetBandMin(0, 3);
  EXPECT_EQ(Changes, 2) << "the extremes are the test's and notify nothing";
  // Eleven more bands bring the table to its limit of 12. Index 100 goes to the end, and each new
  // band is a copy of an existing one, extremes included.
  for (int i = 1; i < 12; ++i) Ripple.InsertBand(100);
  EXPECT_EQ(Ripple.Count(), 12);
  EXPECT_EQ(Rows(Ripple)[11], (TBandRow{1, 0, 2e9, 0}));
  EXPECT_EQ(Ripple.GetBandMax(11), 4);
  EXPECT_EQ(Ripple.GetBandMin(11), 3);

  Changes = 0;
  // A full table ignores the insertion and sends no notification.
  Ripple.InsertBand(0);
  EXPECT_EQ(Ripple.Count(), 12);
  EXPECT_EQ(Changes, 0);

  // Removes the last band and leaves indices 0 to 10. The calls with 12 and -1 then match no band,
  // so only one change is counted.
  Ripple.DeleteBand(11);
  Ripple.DeleteBand(12);
  Ripple.DeleteBand(-1);
  EXPECT_EQ(Ripple.Count(), 11);
  EXPECT_EQ(Changes, 1);
  Ripple.Clear();
  EXPECT_TRUE(Ripple.IsEmpty());
  EXPECT_EQ(Changes, 2);
}

TEST_F(RippleLimitTest, SettersAndIndexChecks) {
  SetRows({{1, 1e9, 2e9, 0.5}});
  // The steps build on each other, as each one edits the band the previous step left. Reordering
  // them changes the expected rows: the begin of 3e9 gives 3e9 to 3e9, and only from there does an
  // end of 5e8 pull the begin down to 5e8.
  struct TStep {
    const char* Name;
    // A member pointer lets one table drive the three setters that take a band index and a double.
    void (TRippleLimit::*Set)(int, double);
    double Value;
    TBandRow Expected;
    int ExpectedChanges;
  };
  const TStep steps[] = {
      {"a negative limit is stored as its magnitude", &TRippleLimit::SetValue, -0.75, {1, 1e9, 2e9, 0.75}, 1},
      {"the same magnitude is no change", &TRippleLimit::SetValue, 0.75, {1, 1e9, 2e9, 0.75}, 0},
      {"begin above the end moves the end", &TRippleLimit::SetStimulusBeg, 3e9, {1, 3e9, 3e9, 0.75}, 1},
      {"end below the begin moves the begin", &TRippleLimit::SetStimulusEnd, 5e8, {1, 5e8, 5e8, 0.75}, 1},
      {"stimulus rounded to 6 digits", &TRippleLimit::SetStimulusEnd, 987654321, {1, 5e8, 9.87654e8, 0.75}, 1},
      {"within a relative 1e-12", &TRippleLimit::SetStimulusEnd, 9.87654e8 * (1 - 1e-13), {1, 5e8, 9.87654e8, 0.75},
       0},
  };
  for (const TStep& s : steps) {
    SCOPED_TRACE(s.Name);
    Changes = 0;
    (Ripple.*s.Set)(0, s.Value);
    EXPECT_EQ(Rows(Ripple), std::vector<TBandRow>{s.Expected});
    EXPECT_EQ(Changes, s.ExpectedChanges);
  }

  Changes = 0;
  // Only band 0 exists, so 1 is the first index past the end. Setters with such an index do
  // nothing, and getters return Off, zero, empty text or, for the fail point, -1.
  for (int i : {-1, 1, 50}) {
    SCOPED_TRACE(i);
    Ripple.SetType(i, TRippleLimitType::On);
    Ripple.SetStimulusBeg(i, 1);
    Ripple.SetStimulusEnd(i, 1);
    Ripple.SetValue(i, 1);
    Ripple.SetBandMax(i, 1);
    Ripple.SetBandMin(i, 1);
    EXPECT_EQ(Ripple.GetType(i), TRippleLimitType::Off);
    EXPECT_EQ(Ripple.GetStimulusBeg(i) + Ripple.GetStimulusEnd(i) + Ripple.GetValue(i), 0);
    EXPECT_EQ(Ripple.GetBandMax(i) + Ripple.GetBandMin(i), 0);
    EXPECT_EQ(Ripple.GetTypeText(i), "");
    EXPECT_EQ(Ripple.GetFailPoint(i), -1);
  }
  EXPECT_EQ(Ripple.Count(), 1);
  EXPECT_EQ(Changes, 0);
}

TEST_F(RippleLimitTest, ReadoutSelection) {
  const struct {
    int Band;
    int Expected;
  } bands[] = {{20, 11}, {-3, 0}, {5, 5}, {5, 5}, {11, 11}};
  // The selection is clamped to 0 to 11 even though the table is empty. Starting from 0 it goes to
  // 11, 0, 5, 5 and 11, and the repeated 5 is no change, so four notifications are expected.
  int expectedChanges = 0;
  int last = 0;
  for (const auto& b : bands) {
    Ripple.SetShowBand(b.Band);
    EXPECT_EQ(Ripple.GetShowBand(), b.Expected) << b.Band;
    if (b.Expected != last) ++expectedChanges;
    last = b.Expected;
  }
  EXPECT_EQ(Changes, expectedChanges);

  // The first three letters decide, whatever their case, and what follows them is ignored:
  // "offset" therefore selects Off.
  const struct {
    const char* Text;
    TRippleValueDisplay Expected;
  } texts[] = {{"mar", TRippleValueDisplay::Mar},     {"ABSolute", TRippleValueDisplay::Abs},
               {"Off", TRippleValueDisplay::Off},     {"MARgin", TRippleValueDisplay::Mar},
               {"offset", TRippleValueDisplay::Off}};
  for (const auto& t : texts) {
    Ripple.SetShowValueText(t.Text);
    EXPECT_EQ(Ripple.GetShowValue(), t.Expected) << t.Text;
  }
  // Two letters are too few, and a leading blank is not skipped. A refused text throws, keeps the
  // old value and notifies nobody.
  for (const char* bad : {"", "MA", "AB", "O", " OFF", "ON"}) {
    SCOPED_TRACE(bad);
    Ripple.SetShowValue(TRippleValueDisplay::Abs);
    // Cleared after the value is put back to Abs, because that call may itself notify.
    Changes = 0;
    try {
      Ripple.SetShowValueText(bad);
      // Reached only when nothing was thrown. It records the failure without leaving the loop, so
      // the remaining texts are still tried.
      ADD_FAILURE() << "accepted";
    } catch (const ECommandError& e) {
      EXPECT_EQ(e.Code, 220);
      EXPECT_STREQ(e.what(), "Parameter error");
    }
    EXPECT_EQ(Ripple.GetShowValue(), TRippleValueDisplay::Abs);
    EXPECT_EQ(Changes, 0);
  }

  // Codes without a name read as empty text and raise no error.
  const std::vector<std::pair<int, std::string>> names = {{0, "OFF"}, {1, "ABS"}, {2, "MAR"}, {3, ""}, {255, ""}};
  for (const auto& [code, name] : names) {
    Ripple.SetShowValue(static_cast<TRippleValueDisplay>(code));
    EXPECT_EQ(Ripple.GetShowValueText(), name) << code;
  }
}

TEST_F(RippleLimitTest, TypeTextsInBothLanguages) {
  SetRows({{0, 0, 0, 0}, {1, 0, 0, 0}, {9, 0, 0, 0}});
  // Reads the texts afresh on each call, so the second reading shows that they follow the
  // installed language without any edit to the table.
  auto texts = [this] {
    return std::vector<std::string>{Ripple.GetTypeText(0), Ripple.GetTypeText(1), Ripple.GetTypeText(2)};
  };
  EXPECT_EQ(texts(), (std::vector<std::string>{"OFF", "ON", ""}));
  auto lang = std::make_unique<TLang>();
  // The keys of the table are the English texts. Type 9 has no name to look up and stays empty in
  // both languages.
  lang->SetTable({{"OFF", "\u041E\u0442\u043A\u043B."}, {"ON", "\u0412\u043A\u043B."}});
  TAppContext::Instance().Install(std::move(lang));
  EXPECT_EQ(texts(), (std::vector<std::string>{"\u041E\u0442\u043A\u043B.", "\u0412\u043A\u043B.", ""}));
}

TEST_F(RippleLimitTest, FileHoldsTheBandsWithoutTheirExtremes) {
  TTempDir dir;
  const std::string path = dir.Path("bands.rlm");
  SetRows({{1, 1e9, 2e9, 0.5}, {0, 2e9, 3.5e9, 1e-6}});
  // The extreme and the show flag are set so that their absence from the file means something; the
  // exact byte comparison below would reveal either.
  Ripple.SetBandMax(0, 9);
  Ripple.SetShowLimit(true);
  Ripple.SaveToFile(path);
  EXPECT_EQ(ReadBytes(path),
            "[Ripple Limit Data]\r\n"
            "RLimCount=2\r\n"
            "RLimType[0]=1\r\n"
            "RLimStimulusBeg[0]=1000000000\r\n"
            "RLimStimulusEnd[0]=2000000000\r\n"
            "RLimValue[0]=0.5\r\n"
            "RLimType[1]=0\r\n"
            "RLimStimulusBeg[1]=2000000000\r\n"
            "RLimStimulusEnd[1]=3500000000\r\n"
            "RLimValue[1]=1E-6\r\n"
            "\r\n");

  TRippleLimit other(nullptr);
  // The five bands already there must be replaced by the two in the file, not added to.
  for (int i = 0; i < 5; ++i) other.InsertBand(0);
  other.LoadFromFile(path);
  EXPECT_EQ(Rows(other), Rows(Ripple));
  EXPECT_FALSE(other.GetShowLimit());

  // An empty table is an empty file, which a load by name takes back as the empty table.
  Ripple.Clear();
  Ripple.SaveToFile(path);
  EXPECT_EQ(ReadBytes(path), "");
  other.LoadFromNamedFile(path);
  // The table still held two bands from the load before, so a count of 0 shows that the empty file
  // cleared them.
  EXPECT_EQ(other.Count(), 0);
}

TEST_F(RippleLimitTest, LoadingMoreBandsThanInsertingMakes) {
  TTempDir dir;
  const std::string path = dir.Path("many.rlm");
  std::string file = "[Ripple Limit Data]\r\nRLimCount=15\r\n";
  for (int i = 0; i < 15; ++i) {
    const std::string n = std::to_string(i);
    // Band i runs from i to i + 0.5. The limit of -0.1 is loaded as its magnitude, 0.1.
    file += "RLimType[" + n + "]=1\r\nRLimStimulusBeg[" + n + "]=" + n + "\r\nRLimStimulusEnd[" + n + "]=" + n +
            ".5\r\nRLimValue[" + n + "]=-0.1\r\n";
  }
  WriteBytes(path, file);
  Ripple.LoadFromFile(path);
  ASSERT_EQ(Ripple.Count(), 15);
  EXPECT_EQ(Rows(Ripple)[14], (TBandRow{1, 14, 14.5, 0.1}));
  Changes = 0;
  // The limit of 12 binds insertion, not loading: all 15 bands stay, but no further one can be
  // added.
  Ripple.InsertBand(0);
  EXPECT_EQ(Ripple.Count(), 15);
  EXPECT_EQ(Changes, 0);

  // Every band is tested: one point per band, each far from the next.
  std::vector<double> x, v;
  for (int i = 0; i < 15; ++i) {
    // Both points lie inside band i, with values 0 and 1. That ripple of 1 exceeds the limit of
    // 0.1, so both fail, and 15 bands give 30 fail points.
    x.insert(x.end(), {double(i), i + 0.25});
    v.insert(v.end(), {0, 1});
  }
  x.push_back(100);
  v.push_back(0);
  RunRippleTest(Ripple, TFakeTracePoints(x, v));
  EXPECT_EQ(Ripple.GetFailPointCount(), 30);

  // A count beyond a sweep's points goes as far as the bands named in the file.
  file = "[Ripple Limit Data]\r\nRLimCount=100000\r\nRLimType[0]=1\r\nRLimValue[1]=0.5\r\n";
  WriteBytes(path, file);
  Ripple.LoadFromFile(path);
  // The highest band index named is 1, so two bands are made despite the count of 100000. Band 0
  // is named by its type alone and band 1 by its value alone.
  ASSERT_EQ(Ripple.Count(), 2);
  EXPECT_EQ(Rows(Ripple)[1].Value, 0.5);

  for (const char* count : {"-5", "2000000000", "x"}) {
    SCOPED_TRACE(count);
    WriteBytes(path, std::string("[Ripple Limit Data]\r\nRLimCount=") + count + "\r\n");
    Ripple.LoadFromFile(path);
    EXPECT_TRUE(Ripple.IsEmpty());
    // Leaves a band behind so that the next load has something to clear; otherwise an empty table
    // would prove nothing.
    Ripple.InsertBand(0);
  }
}

TEST_F(RippleLimitTest, StateSectionRoundTrip) {
  TFastIni empty("");
  // A table with nothing set writes no keys and not even the section's name.
  Ripple.SaveToIni(empty, "Trace3");
  EXPECT_TRUE(empty.GetStrings().empty());

  SetRows({{1, 1e9, 2e9, 0.5}, {7, 2e9, 3e9, 0.25}});
  Ripple.SetShowValue(TRippleValueDisplay::Mar);
  Ripple.SetShowBand(1);
  Ripple.SetShowLimit(true);
  TFastIni saved("");
  Ripple.SaveToIni(saved, "Trace3");
  const TStrings text = saved.GetStrings();
  // Stops the test if there are fewer lines, as the range of five below would otherwise run past
  // the end.
  ASSERT_GE(text.size(), 5u);
  EXPECT_EQ((TStrings{text.begin(), text.begin() + 5}),
            (TStrings{"[Trace3]", "RLimShowValue=2", "RLimShowBand=1", "RLimShow=1", "RLimCount=2"}));

  TRippleLimit loaded(nullptr);
  // Loading and saving again must give the same text line for line, which also covers the band
  // keys after the first five and the unnamed type 7.
  loaded.LoadFromIni(saved, "Trace3");
  TFastIni again("");
  loaded.SaveToIni(again, "Trace3");
  EXPECT_EQ(again.GetStrings(), text);
}

}  // namespace
