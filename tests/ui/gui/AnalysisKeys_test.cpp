// The time-domain keys on the program's own pages with the demo instrument: a click of the
// real key switches the transform on, and the real "Start" key steps and commits within
// the trace's time limits.

#include <gtest/gtest.h>

#include <QTest>
#include <cmath>

#include "controls/KvzButton.h"
#include "controls/KvzEditButton.h"
#include "engine/ranges/ScanRange.h"
#include "tests/support/gui/ProgramFixture.h"
#include "traces/Trace.h"
#include "ui/MainForm.h"
#include "ui/SoftKeyTree.h"
#include "ui/model/Main.h"

namespace {

TEST_F(ProgramTest, TheRealTimeDomainKeysSwitchTheTransformAndStepItsStart) {
  Start();
  ASSERT_TRUE(PumpUntil([this] { return Trace.Has("Ready"); }));
  TScanRange* range = Main->ActiveScanRange();
  ASSERT_NE(range, nullptr);
  range->SetSweepType(TSweepType::Linear);
  TTrace* trace = Main->ActiveTrace();
  ASSERT_NE(trace, nullptr);
  ASSERT_FALSE(trace->Transform);

  TSoftKeyTree& tree = *MainForm->Tree;
  tree.SetTopmost(PageId::bbTransform, true);
  QTest::mouseClick(tree.Key(KeyId::btTransformOn), Qt::LeftButton);
  EXPECT_TRUE(Main->ActiveTrace()->Transform);

  auto* start = dynamic_cast<TKvzEditButton*>(tree.Key(KeyId::btTransformStart));
  ASSERT_NE(start, nullptr);
  ASSERT_TRUE(start->OnGetValue && start->OnSetValue && start->OnIncrement);
  const double high = trace->GetTimeMaxLimit();
  double value = start->OnGetValue();
  start->OnIncrement(value, 1);
  EXPECT_GT(value, start->OnGetValue());
  double top = high;
  start->OnIncrement(top, 10);
  EXPECT_LE(top, high * (1 + 1e-5));
  start->OnSetValue(value);
  EXPECT_NEAR(start->OnGetValue(), value, std::abs(value) * 1e-4 + 1e-15);
  EXPECT_TRUE(Notifier.Boxes.empty());
}

}  // namespace
