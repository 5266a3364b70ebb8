// The limit tables' update bracket: changes inside it are only noted, and the outermost
// end fires one notification when anything changed, with the table as the edits left it.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/TempDir.h"
#include "traces/LimitLine.h"
#include "traces/RippleLimit.h"

namespace {

template <class T>
struct TCounted {
  TCounted() {
    Table.OnChange = [this](TObject*) {
      ++Calls;
      RowsSeen = Table.Count();
    };
  }
  T Table{nullptr};
  int Calls = 0;
  int RowsSeen = -1;
};

TEST(LimitUpdateTest, ABracketNotifiesOnceAtItsOutermostEnd) {
  TCounted<TLimitLine> t;
  t.Table.BeginUpdate();
  t.Table.BeginUpdate();
  t.Table.Clear();
  for (int i = 0; i < 3; ++i) {
    t.Table.InsertSegment(i);
    t.Table.SetType(i, TLimitType::Max);
    t.Table.SetStimulusEnd(i, 1e9 * (i + 1));
  }
  EXPECT_TRUE(t.Table.Updating());
  t.Table.EndUpdate();
  EXPECT_EQ(t.Calls, 0);
  t.Table.EndUpdate();
  EXPECT_EQ(t.Calls, 1);
  EXPECT_EQ(t.RowsSeen, 3);
  EXPECT_FALSE(t.Table.Updating());

  // Outside a bracket every change notifies at once again; an extra end does nothing.
  t.Table.SetResponseBeg(0, -3);
  EXPECT_EQ(t.Calls, 2);
  t.Table.EndUpdate();
  EXPECT_EQ(t.Calls, 2);
}

TEST(LimitUpdateTest, ABracketWithoutAChangeStaysSilent) {
  TCounted<TRippleLimit> t;
  t.Table.InsertBand(0);
  t.Calls = 0;
  t.Table.BeginUpdate();
  t.Table.SetType(0, TRippleLimitType::Off);  // as stored
  t.Table.SetValue(0, 0);
  t.Table.EndUpdate();
  EXPECT_EQ(t.Calls, 0);

  t.Table.BeginUpdate();
  t.Table.SetValue(0, -2);
  t.Table.SetShowBand(3);
  t.Table.EndUpdate();
  EXPECT_EQ(t.Calls, 1);
  EXPECT_EQ(t.Table.GetValue(0), 2);
}

// A table read from a file or a state notifies once for the whole load, with every row
// in place, and not at all when it holds what the table holds.
TEST(LimitUpdateTest, LoadingATableNotifiesOnceWithAllItsRows) {
  TTempDir dir;
  const std::string linePath = dir.Path("many.lim");
  const std::string ripplePath = dir.Path("many.rlm");
  const int rows = 40;
  std::string line = "[Limit Line Data]\r\nLimitCount=" + std::to_string(rows) + "\r\n";
  std::string ripple = "[Ripple Limit Data]\r\nRLimCount=" + std::to_string(rows) + "\r\n";
  for (int i = 0; i < rows; ++i) {
    const std::string n = "[" + std::to_string(i) + "]=";
    const std::string f = std::to_string(i + 1);
    line += "LimitType" + n + "1\r\nLimitStimulusBeg" + n + f + "\r\nLimitStimulusEnd" + n + f +
            "\r\nLimitResponseBeg" + n + "-" + f + "\r\nLimitResponseEnd" + n + f + "\r\n";
    ripple += "RLimType" + n + "1\r\nRLimStimulusBeg" + n + f + "\r\nRLimStimulusEnd" + n + f +
              "\r\nRLimValue" + n + f + "\r\n";
  }
  WriteBytes(linePath, line);
  WriteBytes(ripplePath, ripple);

  TCounted<TLimitLine> l;
  l.Table.LoadFromFile(linePath);
  EXPECT_EQ(l.Calls, 1);
  EXPECT_EQ(l.RowsSeen, rows);
  EXPECT_EQ(l.Table.GetResponseEnd(rows - 1), rows);
  TCounted<TRippleLimit> r;
  r.Table.LoadFromFile(ripplePath);
  EXPECT_EQ(r.Calls, 1);
  EXPECT_EQ(r.RowsSeen, rows);
  EXPECT_EQ(r.Table.GetValue(rows - 1), rows);
  EXPECT_FALSE(l.Table.Updating() || r.Table.Updating());

  l.Table.LoadFromFile(linePath);
  r.Table.LoadFromFile(ripplePath);
  EXPECT_EQ(l.Calls, 1);
  EXPECT_EQ(r.Calls, 1);

  // Inside a caller's bracket the load only adds to it.
  l.Table.BeginUpdate();
  l.Table.LoadFromFile(dir.Path("none.lim"));
  EXPECT_EQ(l.Calls, 1);
  l.Table.EndUpdate();
  EXPECT_EQ(l.Calls, 2);
  EXPECT_TRUE(l.Table.IsEmpty());
}

}  // namespace
