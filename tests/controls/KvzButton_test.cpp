#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <QPainter>

#include "controls/KvzButton.h"
#include "controls/QPainterCanvas.h"
#include "tests/support/gui/GuiTest.h"

namespace {

// Stands in for the main window: it takes every key the column passes on.
class THost : public QWidget {
 public:
  std::vector<int> Keys;

 protected:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::KeyPress) {
      Keys.push_back(static_cast<QKeyEvent*>(e)->key());
      e->accept();
      return true;
    }
    return QWidget::event(e);
  }
};

// Keys are added bottom-up so the page has to sort them by their tops.
TKvzButtonBar* MakePage(QWidget* parent, int keys, const std::string& title, int height = 300) {
  auto* page = new TKvzButtonBar(parent);
  page->setGeometry(0, 0, 100, height);
  page->TopButton->SetCaption(title);
  for (int i = keys - 1; i >= 0; --i) {
    auto* key = new TKvzSpeedButton(page);
    key->move(0, 1000 + 10 * i);
    key->SetName(title + std::to_string(i));
    key->SetCaption(title + " " + std::to_string(i));
    key->Tag = i;
  }
  page->Loaded();
  return page;
}

std::vector<int> Tops(const TKvzButtonBar* page) {
  std::vector<int> tops;
  for (const TKvzSpeedButton* key : page->Buttons) tops.push_back(key->isHidden() ? -1 : key->y());
  return tops;
}

class Pages : public ::testing::Test {
 protected:
  void SetUp() override {
    Host.resize(100, 300);
    Root = MakePage(&Host, 9, "root");
    Sub = MakePage(&Host, 3, "sub");
    Root->GetButton(2)->SetLink(Sub);
    Sub->TopButton->SetLink(Root);
    for (TKvzSpeedButton* key : Root->Buttons) key->OnClick = [this](QObject* s) { Clicks.push_back(s); };
    Host.show();
    Host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Host));
    Root->SetTopmost(true);
  }
  void Press(int key) { QTest::keyClick(Host.focusWidget(), static_cast<Qt::Key>(key)); }

  THost Host;
  TKvzButtonBar* Root = nullptr;
  TKvzButtonBar* Sub = nullptr;
  std::vector<QObject*> Clicks;
};

TEST_F(Pages, KeysAreSortedByTopAndTheColumnFollowsTheScrollKeys) {
  for (int i = 0; i < 9; ++i) EXPECT_EQ(Root->GetButton(i)->Tag, i);
  EXPECT_EQ(Tops(Root), (std::vector<int>{50, 100, 150, 200, -1, -1, -1, -1, -1}));
  EXPECT_TRUE(Root->UpButton->isHidden());
  EXPECT_EQ(Root->DownButton->geometry(), QRect(0, 250, 100, 50));
  EXPECT_EQ(Root->GetButtonAtPos(5), Root->DownButton);

  QTest::mouseClick(Root->DownButton, Qt::LeftButton);
  EXPECT_EQ(Tops(Root), (std::vector<int>{-1, -1, -1, -1, 100, 150, 200, -1, -1}));
  EXPECT_EQ(Root->UpButton->geometry(), QRect(0, 50, 100, 50));
  EXPECT_EQ(Root->GetButtonAtPos(1), Root->UpButton);
  EXPECT_EQ(Root->GetButtonAtPos(2), Root->GetButton(4));
  EXPECT_EQ(Root->GetButton(4)->BreakHide(), btTop);
  EXPECT_EQ(Root->GetButton(6)->BreakHide(), btBottom);
  EXPECT_EQ(Host.focusWidget(), Root->TopButton);
  EXPECT_TRUE(Clicks.empty());

  QTest::mouseClick(Root->DownButton, Qt::LeftButton);
  EXPECT_EQ(Tops(Root), (std::vector<int>{-1, -1, -1, -1, -1, 100, 150, 200, 250}));
  EXPECT_TRUE(Root->DownButton->isHidden());

  // Everything fits on a taller page.
  Root->resize(100, 600);
  EXPECT_EQ(Tops(Root), (std::vector<int>{50, 100, 150, 200, 250, 300, 350, 400, 450}));
  EXPECT_TRUE(Root->UpButton->isHidden());
  EXPECT_TRUE(Root->DownButton->isHidden());
}

TEST_F(Pages, KeyboardRowsSelectScrollAndNavigate) {
  EXPECT_EQ(Host.focusWidget(), Root->TopButton);
  Press(Qt::Key_Down);
  EXPECT_EQ(Root->GetSelectedNumber(), 0);
  for (int i = 0; i < 3; ++i) Press(Qt::Key_Down);
  EXPECT_EQ(Root->GetSelectedNumber(), 3);
  Press(Qt::Key_Down);  // past the window: it scrolls to show keys 2 to 4
  EXPECT_EQ(Root->GetSelectedNumber(), 4);
  EXPECT_EQ(Tops(Root), (std::vector<int>{-1, -1, 100, 150, 200, -1, -1, -1, -1}));
  Press(Qt::Key_PageDown);  // by the three shown; the window ends at the last key
  EXPECT_EQ(Root->GetSelectedNumber(), 7);
  EXPECT_EQ(Tops(Root), (std::vector<int>{-1, -1, -1, -1, -1, 100, 150, 200, 250}));
  Press(Qt::Key_PageUp);  // by the four shown now
  EXPECT_EQ(Root->GetSelectedNumber(), 3);
  Press(Qt::Key_Up);
  EXPECT_EQ(Root->GetSelectedNumber(), 2);
  EXPECT_TRUE(Clicks.empty());

  Press(Qt::Key_Right);  // opens the linked page without a click
  EXPECT_TRUE(Sub->Topmost());
  EXPECT_FALSE(Root->Topmost());
  EXPECT_TRUE(Clicks.empty());
  EXPECT_EQ(Host.focusWidget(), Sub->TopButton);
  Press(Qt::Key_Escape);
  EXPECT_TRUE(Root->Topmost());
  Press(Qt::Key_Return);  // clicks, then opens the linked page
  EXPECT_EQ(Clicks, (std::vector<QObject*>{Root->GetButton(2)}));
  EXPECT_TRUE(Sub->Topmost());
  Press(Qt::Key_Left);
  EXPECT_TRUE(Root->Topmost());
  Press(Qt::Key_Space);
  EXPECT_EQ(Clicks.size(), 2u);
  EXPECT_TRUE(Sub->Topmost());
  Root->SetTopmost(true);
  Root->GetButton(2)->setEnabled(false);  // a disabled key neither clicks nor opens
  Press(Qt::Key_Space);
  Press(Qt::Key_Right);
  EXPECT_EQ(Clicks.size(), 2u);
  EXPECT_TRUE(Root->Topmost());
  Root->GetButton(2)->setEnabled(true);

  Sub->SetTopmost(true);
  Press(Qt::Key_Tab);  // home, and the focus stays on the root's title key
  EXPECT_TRUE(Root->Topmost());
  EXPECT_EQ(Host.focusWidget(), Root->TopButton);
  Sub->SetTopmost(true);
  Press(Qt::Key_Home);
  EXPECT_TRUE(Root->Topmost());
  Press(Qt::Key_Escape);  // the root has nowhere to return to
  EXPECT_TRUE(Root->Topmost());

  // Every key went on to the main window.
  EXPECT_EQ(Host.Keys, (std::vector<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down,
                                         Qt::Key_PageDown, Qt::Key_PageUp, Qt::Key_Up, Qt::Key_Right,
                                         Qt::Key_Escape, Qt::Key_Return, Qt::Key_Left, Qt::Key_Space, Qt::Key_Space,
                                         Qt::Key_Right, Qt::Key_Tab, Qt::Key_Home, Qt::Key_Escape}));
}

TEST_F(Pages, DisabledTitleKeyTakesFocusAndKeysButNeverClicks) {
  int titleClicks = 0;
  Sub->TopButton->OnClick = [&](QObject*) { ++titleClicks; };
  Sub->TopButton->SetEnabled(false);
  Sub->SetTopmost(true);
  EXPECT_TRUE(Sub->TopButton->isEnabled());
  EXPECT_EQ(Host.focusWidget(), Sub->TopButton);
  QTest::mouseClick(Sub->TopButton, Qt::LeftButton);
  EXPECT_EQ(titleClicks, 0);
  EXPECT_FALSE(Sub->TopButton->Pressed());
  EXPECT_TRUE(Sub->Topmost());  // no way back by the mouse
  Press(Qt::Key_Down);
  EXPECT_EQ(Sub->GetSelectedNumber(), 0);

  Sub->TopButton->SetEnabled(true);
  QTest::mouseClick(Sub->TopButton, Qt::LeftButton);
  EXPECT_EQ(titleClicks, 1);
  EXPECT_TRUE(Root->Topmost());
}

TEST_F(Pages, HideOfTheOldPageComesBeforeShowOfTheNew) {
  std::vector<std::string> log;
  Root->OnHide = [&](QObject*) { log.push_back("root hide"); };
  Root->OnShow = [&](QObject*) { log.push_back("root show"); };
  Sub->OnHide = [&](QObject*) { log.push_back("sub hide"); };
  Sub->OnShow = [&](QObject*) { log.push_back("sub show"); };
  Sub->SetTopmost(true);
  Sub->SetTopmost(true);  // again: nothing
  Root->GetButton(2)->Execute();
  EXPECT_EQ(log, (std::vector<std::string>{"root hide", "sub show", "sub hide", "root show", "root hide", "sub show"}));
  EXPECT_EQ(Clicks.size(), 1u);
  EXPECT_TRUE(Root->GetButton(2)->Selected());
}

TEST_F(Pages, LookupsAndRemovalAtTheEdges) {
  EXPECT_EQ(Root->GetButton(-1), nullptr);
  EXPECT_EQ(Root->GetButton(9), nullptr);
  Root->GetButton(7)->Tag = 3;
  EXPECT_EQ(Root->GetButtonByTag(3), Root->GetButton(7));  // the last match
  EXPECT_EQ(Root->GetButtonByTag(42), nullptr);
  EXPECT_EQ(Root->GetButton(5)->GetOrdinal(), 5);
  TKvzSpeedButton stray;
  EXPECT_EQ(stray.GetOrdinal(), 0);

  TKvzButtonBar* empty = MakePage(&Host, 0, "empty");
  empty->RemoveLastButton();
  empty->SelectNextButton(1);
  empty->UpNavigationClick(nullptr);
  empty->DownNavigationClick(nullptr);
  EXPECT_EQ(empty->GetButtonCount(), 0);
  EXPECT_EQ(empty->GetButtonAtPos(1), nullptr);

  Root->resize(100, 600);
  TKvzSpeedButton* last = Root->GetButton(8);
  Root->RemoveLastButton();
  EXPECT_EQ(Root->GetButtonCount(), 8);
  EXPECT_TRUE(last->isHidden());
  EXPECT_EQ(Root->GetButton(7)->BreakHide(), btBottom);
}

TEST_F(Pages, SelectionSkipsKeysThatCannotBeSelected) {
  int selects = 0;
  TKvzSpeedButton* key = Root->GetButton(1);
  key->SetSelected(true);
  key->SetSelectable(false);
  EXPECT_FALSE(key->Selected());
  key->OnSelect = [&](QObject*) { ++selects; };
  key->SetSelected(true);
  EXPECT_FALSE(key->Selected());
  EXPECT_EQ(selects, 0);
  // Selecting another key clears the old one; at most one is Selected.
  Root->GetButton(3)->SetSelected(true);
  Root->GetButton(0)->SetSelected(true);
  EXPECT_EQ(Root->GetSelectedNumber(), 0);
  EXPECT_FALSE(Root->GetButton(3)->Selected());
}

TEST_F(Pages, MousePressSelectsAndReleaseOverTheKeyClicks) {
  TKvzSpeedButton* key = Root->GetButton(1);
  QTest::mousePress(key, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_TRUE(key->Pressed());
  EXPECT_TRUE(key->Selected());
  QTest::mouseRelease(key, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_FALSE(key->Pressed());
  EXPECT_EQ(Clicks, (std::vector<QObject*>{key}));
  QTest::mousePress(key, Qt::LeftButton, {}, QPoint(10, 10));
  QTest::mouseRelease(key, Qt::LeftButton, {}, QPoint(10, 200));  // released elsewhere
  EXPECT_EQ(Clicks.size(), 1u);
}

// A page underneath that moves its selection (a relayout after the window was framed
// smaller while it was hidden, or a key selected by a handler) leaves the keyboard on the
// page on screen, also once the window is shown and activated again.
TEST_F(Pages, APageUnderneathThatSelectsLeavesTheKeyboardOnTheShownPage) {
  Sub->GetButton(2)->SetSelected(true);
  EXPECT_EQ(QApplication::focusWidget(), Root->TopButton);
  Host.hide();
  Sub->resize(100, 150);  // one key fits: its selection comes into view as the page shows
  Host.show();
  QApplication::setActiveWindow(&Host);
  ASSERT_EQ(QApplication::activeWindow(), &Host);
  ASSERT_EQ(Sub->GetSelectedNumber(), 0);
  EXPECT_EQ(QApplication::focusWidget(), Root->TopButton);
  Press(Qt::Key_Down);
  EXPECT_EQ(Root->GetSelectedNumber(), 0);
  EXPECT_EQ(Sub->GetSelectedNumber(), 0);
}

// A key press that reaches the title key of a page that is not on screen acts on nothing
// there and gives the keyboard to the page on screen; a key the shown page hides is not
// pressed either.
TEST_F(Pages, KeysReachingAPageThatIsNotShownActOnNothing) {
  std::vector<QObject*> subClicks;
  for (TKvzSpeedButton* key : Sub->Buttons) key->OnClick = [&](QObject* s) { subClicks.push_back(s); };
  Sub->TopButton->SetLink(Root);
  Root->GetButton(1)->SetSelected(true);
  for (Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_PageDown, Qt::Key_PageUp, Qt::Key_Return, Qt::Key_Enter,
                      Qt::Key_Space, Qt::Key_Right, Qt::Key_Left, Qt::Key_Escape, Qt::Key_Home, Qt::Key_Tab}) {
    SCOPED_TRACE(key);
    Sub->GetButton(1)->SetSelected(true);
    Sub->TopButton->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), Sub->TopButton);
    Press(key);
    EXPECT_TRUE(Root->Topmost());
    EXPECT_EQ(Sub->GetSelectedNumber(), 1);
    EXPECT_EQ(Root->GetSelectedNumber(), 1);
    EXPECT_TRUE(subClicks.empty());
    EXPECT_TRUE(Clicks.empty());
    EXPECT_EQ(QApplication::focusWidget(), Root->TopButton);
  }
  Press(Qt::Key_Down);
  EXPECT_EQ(Root->GetSelectedNumber(), 2);

  // The selected key hidden on the shown page: neither Enter nor Right presses it.
  Root->GetButton(2)->hide();
  Press(Qt::Key_Return);
  Press(Qt::Key_Right);
  EXPECT_TRUE(Clicks.empty());
  EXPECT_TRUE(Root->Topmost());
  Root->GetButton(2)->show();
  Press(Qt::Key_Return);
  EXPECT_EQ(Clicks, (std::vector<QObject*>{Root->GetButton(2)}));
  EXPECT_TRUE(Sub->Topmost());
}

// Three levels: root key "Sweep" links to the page "Sweep", whose radio key "Type" links
// to the page "Type" with two radio keys.
class RadioTree : public ::testing::Test {
 protected:
  void SetUp() override {
    Host.resize(100, 300);
    Root = MakePage(&Host, 2, "root");
    Mid = MakePage(&Host, 2, "mid");
    Leaf = MakePage(&Host, 2, "leaf");
    RootKey = Root->GetButton(0);
    MidKey = Mid->GetButton(0);
    RootKey->SetCaption("Sweep");
    MidKey->SetCaption("Type");
    for (TKvzSpeedButton* k : {RootKey, MidKey, Mid->GetButton(1), Leaf->GetButton(0), Leaf->GetButton(1)})
      k->SetRadioItem(true);
    RootKey->SetLink(Mid);
    Mid->TopButton->SetLink(Root);
    MidKey->SetLink(Leaf);
    Leaf->TopButton->SetLink(Mid);
    A = Leaf->GetButton(0);
    B = Leaf->GetButton(1);
    A->SetCaption("Lin");
    B->SetCaption("Log");
  }
  THost Host;
  TKvzButtonBar *Root, *Mid, *Leaf;
  TKvzSpeedButton *RootKey, *MidKey, *A, *B;
};

TEST_F(RadioTree, ValueTextClimbsTwoLevelsInEachForm) {
  struct TCase {
    const char* Sub;
    const char* Short;
    const char* Leaf;    // the leaf page's title and the mid key's sub-caption
    const char* Mid;     // the mid page's title and the root key's sub-caption
    const char* Root;    // the root page's title
  } cases[] = {
      {"", "", "Log", "Type Log", "Sweep Type Log"},
      {"10 pts", "", "Log 10 pts", "Type Log 10 pts", "Sweep Type Log 10 pts"},
      {"10 points", "10p", "10p", "10p", "10p"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Leaf);
    A->SetChecked(true);
    B->SetSubCaption(c.Sub);
    B->SetShortSubCaption(c.Short);
    B->SetChecked(true);
    EXPECT_FALSE(A->Checked());
    EXPECT_EQ(Leaf->TopButton->SubCaption(), c.Leaf);
    EXPECT_EQ(MidKey->SubCaption(), c.Leaf);
    EXPECT_EQ(MidKey->ShortSubCaption(), c.Short);
    EXPECT_TRUE(MidKey->Checked());
    EXPECT_FALSE(Mid->GetButton(1)->Checked());
    EXPECT_EQ(Mid->TopButton->SubCaption(), c.Mid);
    EXPECT_EQ(RootKey->SubCaption(), c.Mid);
    EXPECT_TRUE(RootKey->Checked());
    EXPECT_EQ(Root->TopButton->SubCaption(), c.Root);
  }
}

TEST_F(RadioTree, KeyThatExportsNothingStillChecksItsParent) {
  B->SetExportSubCaption(false);
  B->SetChecked(true);
  EXPECT_EQ(Leaf->TopButton->SubCaption(), "");
  EXPECT_EQ(MidKey->SubCaption(), "");
  EXPECT_TRUE(MidKey->Checked());
  EXPECT_TRUE(RootKey->Checked());
}

TEST_F(RadioTree, UncheckingALinkedKeyClearsTheBranchBelow) {
  B->SetChecked(true);
  ASSERT_TRUE(MidKey->Checked());
  Mid->GetButton(1)->SetChecked(true);  // a sibling radio key unchecks the linked key
  EXPECT_FALSE(MidKey->Checked());
  EXPECT_FALSE(A->Checked());
  EXPECT_FALSE(B->Checked());
  EXPECT_EQ(Leaf->TopButton->SubCaption(), "");
  // A plain check box toggles alone.
  TKvzSpeedButton* box = Root->GetButton(1);
  box->SetRadioItem(false);
  box->SetChecked(true);
  EXPECT_TRUE(RootKey->Checked());
}

TEST(SpeedButton, SeparatorStripsShowHalfAtTheEdgesAndMoveTheFaceDown) {
  THost host;
  host.resize(100, 100);
  auto* page = MakePage(&host, 3, "p", 400);
  TKvzSpeedButton* key = page->GetButton(1);  // a middle key: no separator suppressed
  const TColor face = RGBColor(216, 212, 200), brk = RGBColor(112, 128, 192);
  key->SetStyle(bsModern);
  key->SetCaption("Start");
  key->SetSubCaption("1 GHz");
  key->SetBreak(btBoth);
  host.show();
  const QImage image = key->grab().toImage();
  const int h = key->height();
  EXPECT_EQ(PixelOf(image, 50, 0), ColorProcent(brk, 70));   // lower half of the top strip
  EXPECT_EQ(PixelOf(image, 50, 1), ColorProcent(brk, 40));
  EXPECT_EQ(PixelOf(image, 50, 2), ColorProcent(face, 40));  // the face's outline, 2 down
  EXPECT_EQ(PixelOf(image, 50, h - 3), ColorProcent(face, 40));
  EXPECT_EQ(PixelOf(image, 50, h - 2), ColorProcent(brk, 40));  // upper half of the bottom strip
  EXPECT_EQ(PixelOf(image, 50, h - 1), ColorProcent(brk, 125));
  // The box the painter gives for the face, 4 lower than the key, moved 2 down.
  QImage scratch(100, h, QImage::Format_RGB32);
  QPainter painter(&scratch);
  TQPainterCanvas canvas(painter);
  const TRect box = KvzPaintButton(canvas, 100, h - 4, 0, TBitmap(), false, true, false, false, false, bsModern, face,
                                   TFont{}, "Start", "1 GHz", 2, 2, false, false);
  EXPECT_FALSE(IsRectEmpty(box));
  EXPECT_EQ(key->SubCaptionRect(), OffsetRect(box, 0, 2));
}

}  // namespace
