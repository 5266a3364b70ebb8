// The key bindings on the program's own pages: a click of a real key runs its handler, a
// handler's command error shows nothing, any other failure one message box, and a value
// key's editor commits only finite numbers.

#include <gtest/gtest.h>

#include <QTest>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "controls/KvzButton.h"
#include "controls/KvzEditButton.h"
#include "core/Errors.h"
#include "tests/ui/gui/ProgramFixture.h"
#include "traces/Trace.h"
#include "ui/KeyBinder.h"
#include "ui/MainForm.h"
#include "ui/SoftKeyTree.h"
#include "ui/model/Main.h"

namespace {

int Commits = 0;

void RaiseCommand(KeyContext&, KeyId) { RaiseCommandError(208, "Invalid measurement parameter specifier"); }
void RaiseOther(KeyContext&, KeyId) { throw std::runtime_error("the handler failed"); }
double GetOne(KeyContext&, KeyId) { return 1; }
void CountCommit(KeyContext&, KeyId, double) { ++Commits; }

TEST_F(ProgramTest, ClickingS22MeasuresS22AndShowsTheMainPage) {
  Start();
  ASSERT_TRUE(PumpUntil([this] { return Trace.Has("Ready"); }));
  TSoftKeyTree& tree = *MainForm->Tree;
  ASSERT_TRUE(tree.Enabled(KeyId::btS22));
  tree.SetTopmost(PageId::bbMeas, true);
  QTest::mouseClick(tree.Key(KeyId::btS22), Qt::LeftButton);
  ASSERT_NE(Main->ActiveTrace(), nullptr);
  EXPECT_EQ(Main->ActiveTrace()->Parameter, 3);
  EXPECT_EQ(tree.TopmostPage(), PageId::bbMain);
  EXPECT_TRUE(Notifier.Boxes.empty());
}

TEST_F(ProgramTest, AHandlersCommandErrorIsSilentAndOtherFailuresAreShownOnce) {
  Start();
  ASSERT_TRUE(PumpUntil([this] { return Trace.Has("Ready"); }));
  TSoftKeyTree& tree = *MainForm->Tree;
  TKeyBindings bindings;
  bindings.BindClick(KeyId::btAutoScale, RaiseCommand);
  bindings.BindClick(KeyId::btAutoRef, RaiseOther);
  bindings.BindValue(KeyId::btRefValue, {GetOne, CountCommit});
  {
    TKeyBinder binder(*Main, tree, TServiceMode::None, std::move(bindings));
    tree.SetTopmost(PageId::bbScale, true);
    QTest::mouseClick(tree.Key(KeyId::btAutoScale), Qt::LeftButton);
    EXPECT_TRUE(Notifier.Boxes.empty());
    QTest::mouseClick(tree.Key(KeyId::btAutoRef), Qt::LeftButton);
    ASSERT_EQ(Notifier.Boxes.size(), 1u);
    EXPECT_EQ(Notifier.Boxes[0].Text, "the handler failed");

    auto* edit = dynamic_cast<TKvzEditButton*>(tree.Key(KeyId::btRefValue));
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(edit->OnSetValue);
    EXPECT_FALSE(edit->OnIncrement);  // no step bound: no spin button
    Commits = 0;
    edit->OnSetValue(std::numeric_limits<double>::quiet_NaN());
    edit->OnSetValue(-std::numeric_limits<double>::infinity());
    EXPECT_EQ(Commits, 0);
    edit->OnSetValue(2);
    EXPECT_EQ(Commits, 1);
  }
  // The binder gone, its closures are gone too.
  EXPECT_FALSE(tree.Key(KeyId::btAutoRef)->OnClick);
  EXPECT_FALSE(dynamic_cast<TKvzEditButton*>(tree.Key(KeyId::btRefValue))->OnSetValue);
  EXPECT_EQ(Notifier.Boxes.size(), 1u);
}

}  // namespace
