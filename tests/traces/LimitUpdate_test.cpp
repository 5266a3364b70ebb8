// The limit tables' update bracket: changes inside it are only noted, and the outermost
// end fires one notification when anything changed, with the table as the edits left it.

#include <gtest/gtest.h>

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

}  // namespace
