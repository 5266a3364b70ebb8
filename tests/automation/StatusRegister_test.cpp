// The register record's rule: only a change of Condition latches events through the
// transition filters, and the callback fires only when the summary crosses zero.

#include "automation/StatusRegister.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The arguments of one callback. The defaulted comparison lets whole vectors be compared, which
// checks the number and order of the calls along with their values.
struct TCall {
  bool Set;
  std::uint16_t Summary;
  bool operator==(const TCall&) const = default;
};

TEST(StatusRegister, InitSetsTheInitialFieldsAndKeepsTheCallback) {
  TStatusRegister r;
  // Each field is set away from its initial value first, PTR to 0 because it starts at 0xFFFF, so
  // a field that Init missed would show.
  r.Enable = r.Event = r.NTR = r.Condition = 7;
  r.PTR = 0;
  std::vector<TCall> calls;
  r.Init([&](TObject*, bool set, std::uint16_t s) { calls.push_back({set, s}); }, nullptr);
  EXPECT_EQ(r.Enable, 0);
  EXPECT_EQ(r.Event, 0);
  EXPECT_EQ(r.PTR, 0xFFFF);
  EXPECT_EQ(r.NTR, 0);
  EXPECT_EQ(r.Condition, 0);
  // Enabling alone leaves the summary at 0. The rise of Condition then latches bit 0 through PTR,
  // and Event & Enable becomes 1, which gives the one call.
  r.SetEnable(1);
  r.SetCondition(1);
  EXPECT_EQ(calls, (std::vector<TCall>{{true, 1}}));
}

TEST(StatusRegister, UpdateLatchesTransitionsAndCallsOnlyWhenTheSummaryCrossesZero) {
  // The summary is Event & Enable. In the last row Condition goes from 0x000F to 0x00F0: the rise
  // passes PTR as 0x00F0, the fall passes NTR as 0x000F, and Event becomes 0x00FF. PTR stands
  // third in the before group but last among the arguments.
  struct Case {
    const char* Name;
    // Before: Enable, Event, PTR, NTR, Condition.
    std::uint16_t E0, Ev0, P0, N0, C0;
    // Update's arguments: Enable, Event, Condition, NTR, PTR.
    std::uint16_t E, Ev, C, N, P;
    std::uint16_t Event;  // after
    std::vector<TCall> Calls;
  };
  const Case cases[] = {
      {"rising bit latches through PTR", 0, 0, 0xFFFF, 0, 0, 0, 0, 0x10, 0, 0xFFFF, 0x10, {}},
      {"rising bit with enable calls", 0x10, 0, 0xFFFF, 0, 0, 0x10, 0, 0x10, 0, 0xFFFF, 0x10, {{true, 0x10}}},
      {"PTR 0 keeps a rise out", 0x10, 0, 0, 0x10, 0, 0x10, 0, 0x10, 0x10, 0, 0, {}},
      {"NTR latches a fall", 0x10, 0, 0, 0x10, 0x10, 0x10, 0, 0, 0x10, 0, 0x10, {{true, 0x10}}},
      {"a fall without NTR latches nothing", 0xFF, 0, 0xFFFF, 0, 0x10, 0xFF, 0, 0, 0, 0xFFFF, 0, {}},
      {"unchanged condition latches nothing", 0xFF, 0, 0xFFFF, 0xFFFF, 0x30, 0xFF, 0, 0x30, 0xFFFF, 0xFFFF, 0, {}},
      {"enable over held events calls", 0, 0x4, 0xFFFF, 0, 0, 0x4, 0x4, 0, 0, 0xFFFF, 0x4, {{true, 0x4}}},
      {"enable change never latches", 0, 0, 0xFFFF, 0, 0x8, 0x8, 0, 0x8, 0, 0xFFFF, 0, {}},
      {"clearing events calls with zero", 0x4, 0x4, 0xFFFF, 0, 0x4, 0x4, 0, 0x4, 0, 0xFFFF, 0, {{false, 0}}},
      {"non-zero to non-zero calls nothing", 0x6, 0x2, 0xFFFF, 0, 0, 0x6, 0x2, 0x4, 0, 0xFFFF, 0x6, {}},
      {"enable to zero drops the summary", 0x2, 0x2, 0xFFFF, 0, 0, 0, 0x2, 0, 0, 0xFFFF, 0x2, {{false, 0}}},
      {"several bits at once", 0, 0, 0x00F0, 0x000F, 0x000F, 0xFFFF, 0, 0x00F0, 0x000F, 0x00F0, 0x00FF,
       {{true, 0x00FF}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TStatusRegister r;
    std::vector<TCall> calls;
    r.Init([&](TObject*, bool set, std::uint16_t s) { calls.push_back({set, s}); }, nullptr);
    // The fields are written directly, because the setters could latch events or call back before
    // Update is reached. Init has to come first, as it resets them.
    r.Enable = c.E0;
    r.Event = c.Ev0;
    r.PTR = c.P0;
    r.NTR = c.N0;
    r.Condition = c.C0;
    r.Update(c.E, c.Ev, c.C, c.N, c.P);
    EXPECT_EQ(r.Event, c.Event);
    EXPECT_EQ(r.Enable, c.E);
    EXPECT_EQ(r.Condition, c.C);
    EXPECT_EQ(r.PTR, c.P);
    EXPECT_EQ(r.NTR, c.N);
    EXPECT_EQ(calls, c.Calls);
  }
}

TEST(StatusRegister, SettersDoNothingOnAnEqualValue) {
  TStatusRegister r;
  int calls = 0;
  r.Init([&](TObject*, bool, std::uint16_t) { ++calls; }, nullptr);
  // No event is held yet, so the summary stays 0 and nothing is called; SetEvent then takes it
  // from 0 to 2, which is the first call.
  r.SetEnable(0x2);
  r.SetEvent(0x2);
  EXPECT_EQ(calls, 1);
  // The same event again: nothing fires, nothing changes.
  r.SetEvent(0x2);
  r.SetEnable(0x2);
  r.SetPTR(0xFFFF);
  r.SetNTR(0);
  r.SetCondition(0);
  EXPECT_EQ(calls, 1);
  r.SetEvent(0);
  EXPECT_EQ(calls, 2);
  // Changing a filter never latches: only the condition does.
  r.SetCondition(0x1);
  r.SetNTR(0x1);
  r.SetPTR(0);
  // The bit was latched when Condition rose with PTR still at 0xFFFF, and the later filter changes
  // must not clear it.
  EXPECT_EQ(r.Event, 0x1);
}

}  // namespace
