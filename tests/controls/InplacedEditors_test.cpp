// The editor host on a plain window: finding the control a request names, choice lists
// from list requests, text requests, and one editor or list at a time.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include "controls/InplacedEditors.h"

namespace {

// Requests reach the host through a window registered under the address of Key, and the host puts
// an editor or list on the child widget they name. Each test starts with the window active and the
// focus on Prev, so a test can tell whether closing an editor gives the focus back. The requests'
// closures write into Picked, Committed and Value, where the tests read what was chosen or
// committed. Events are delivered synchronously, but widgets released with deleteLater go only
// when Flush runs.
class EditorHost : public ::testing::Test {
 protected:
  void SetUp() override {
    InplacedUsedEnglish = true;
    Window.resize(400, 300);
    Panel = new QWidget(&Window);
    Panel->setObjectName("Panel");
    Panel->setGeometry(10, 20, 300, 200);
    Prev = new QPushButton("prev", &Window);
    Prev->setGeometry(0, 250, 60, 20);
    SetEditWindow(&Window, &Key);
    Window.show();
    Window.activateWindow();
    // hasFocus() is true only in the active window, so the focus checks depend on this wait. A
    // failure leaves SetUp before Prev takes the focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
    Prev->setFocus();
  }
  void TearDown() override { Flush(); }
  // Runs the pending deleteLater calls of all objects, the null receiver meaning no filter. Until
  // then an ended editor or list may still turn up in findChildren.
  static void Flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

  static void Press(QWidget* w, int key) {
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  }
  // The point is in w's own coordinates. The release carries NoButton as its button state because
  // the left button is already up by then.
  static void ClickAt(QWidget* w, QPoint p) {
    QMouseEvent press(QEvent::MouseButtonPress, p, w->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, p, w->mapToGlobal(p), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &release);
  }

  // `selected` is a row of Items counted from 0, so the default 2 is " S12 ". Values such as -1 or
  // 9 fall outside the four rows and stand for no selection.
  TListRequest ListRequest(int selected = 2) {
    TListRequest r;
    r.Window = &Key;
    r.Owner = "Panel";
    r.Left = 30;
    r.Top = 40;
    r.Width = 20;
    r.Color = RGBColor(0, 0, 0);
    r.FontColor = RGBColor(255, 255, 0);
    r.Items = {" S11 ", " S21 ", " S12 ", " S22 "};
    r.Selected = selected;
    r.OnSelect = [this](int index) { Picked.push_back(index); };
    return r;
  }
  TEditRequest NumberRequest() {
    TEditRequest r;
    r.Window = &Key;
    r.Owner = "Panel";
    // Left, top, right, bottom: an editor 130 - 50 = 80 wide and 74 - 60 = 14 high.
    r.Rect = {50, 60, 130, 74};
    // Reads Value at the time of the call, so an editor opened after a commit starts from the
    // committed number.
    r.GetValue = [this] { return Value; };
    r.SetValue = [this](double v) {
      Value = v;
      Committed.push_back(v);
    };
    return r;
  }

  int Key = 0;  // stands for the window that asks
  QWidget Window;
  QWidget* Panel = nullptr;
  QPushButton* Prev = nullptr;
  TInplacedEditors Host;
  std::vector<int> Picked;
  std::vector<double> Committed;
  double Value = 4700;
};

TEST_F(EditorHost, RequestsFindTheNamedShownControlOnly) {
  EXPECT_EQ(FindEditOwner(&Key, "Panel"), Panel);
  EXPECT_EQ(FindEditOwner(&Key, ""), &Window);
  int other = 0;
  TEditRequest r = NumberRequest();
  // One mismatch at a time: an unregistered window, a null window, then the right window with an
  // unknown control name.
  const std::pair<const void*, const char*> misses[] = {{&other, "Panel"}, {nullptr, "Panel"}, {&Key, "Nothing"}};
  for (const auto& [window, owner] : misses) {
    r.Window = window;
    r.Owner = owner;
    Host.Open(r);
    EXPECT_EQ(Host.Editor(), nullptr) << owner;
    TListRequest l = ListRequest();
    l.Window = window;
    l.Owner = owner;
    Host.OpenList(l);
    EXPECT_EQ(Host.List(), nullptr) << owner;
  }
  // A hidden control takes no editor: it could never get the focus to end it.
  Panel->hide();
  Host.Open(NumberRequest());
  EXPECT_EQ(Host.Editor(), nullptr);
  // Searches the whole window, so an editor put on some other widget would be caught too.
  EXPECT_TRUE(Window.findChildren<TInplacedEdit*>().isEmpty());
  EXPECT_TRUE(Committed.empty());
}

TEST_F(EditorHost, NumberRequestOpensTheEditorItDescribes) {
  TEditRequest r = NumberRequest();
  r.Color = RGBColor(40, 40, 40);
  r.Caption = "Span ";
  r.Growth = edCenter;
  r.DelayedIncrement = false;
  r.BigValueKeys = false;
  r.Increment = [](double& v, int rate) { v += rate; };
  int entered = 0, exited = 0;
  r.OnEnter = [&entered] { ++entered; };
  r.OnExit = [&exited] { ++exited; };
  Host.Open(r);
  TInplacedEdit* e = Host.Editor();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->parentWidget(), Panel);
  EXPECT_EQ(e->geometry(), QRect(50, 60, 80, 14));
  EXPECT_EQ(e->text(), "4.7k");
  EXPECT_EQ(e->Label()->text(), "Span ");
  EXPECT_EQ(e->palette().color(QPalette::Text), QColor(255, 255, 255)) << "light text on a dark face";
  EXPECT_EQ(e->ExpDirection, edCenter);
  EXPECT_FALSE(e->DelayedIncrement);
  EXPECT_FALSE(e->BigValue);
  EXPECT_EQ(entered, 1);
  // Without big-value keys "/" is milli; it commits and closes.
  e->setText("5");
  QKeyEvent slash(QEvent::KeyPress, Qt::Key_Slash, Qt::NoModifier, "/");
  QApplication::sendEvent(e, &slash);
  // 5 typed, then milli: 5 * 0.001 = 0.005.
  EXPECT_EQ(Committed, (std::vector<double>{0.005}));
  EXPECT_EQ(exited, 1);
  EXPECT_EQ(Host.Editor(), nullptr);
  EXPECT_TRUE(Prev->hasFocus());
}

TEST_F(EditorHost, TextRequestCommitsTheTextOnEnter) {
  std::string title = "old";
  TEditRequest r;
  r.Window = &Key;
  r.Owner = "Panel";
  r.Rect = {4, 0, 200, 13};
  r.Kind = TEditKind::Text;
  r.GetText = [&title] { return title; };
  r.SetText = [&title](const std::string& text) { title = text; };
  Host.Open(r);
  TInplacedEdit* e = Host.Editor();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->text(), "old");
  EXPECT_EQ(e->SpinButton(), nullptr);
  // Starts like a number with a suffix, so any numeric reading of the text would show in the
  // title.
  e->setText("5k, not a number");
  Press(e, Qt::Key_Return);
  EXPECT_EQ(title, "5k, not a number");
}

TEST_F(EditorHost, ListRequestOpensAListAndAPickCallsTheClosureOnce) {
  Host.OpenList(ListRequest());
  TInplacedListBox* list = Host.List();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->parentWidget(), Panel);
  EXPECT_EQ(list->pos(), QPoint(30, 40));
  EXPECT_EQ(list->count(), 4);
  EXPECT_EQ(list->height(), 4 * list->ItemHeight() + 2);
  EXPECT_GT(list->width(), 20) << "the list widens for its texts";
  EXPECT_EQ(list->currentRow(), 2);
  EXPECT_TRUE(list->hasFocus());
  EXPECT_EQ(list->palette().color(QPalette::Base), QColor(0, 0, 0));
  EXPECT_EQ(list->palette().color(QPalette::Text), QColor(255, 255, 0));

  // Becomes null when the widget is destroyed. The host drops the list at once, while the widget
  // itself is checked only after Flush.
  QPointer<TInplacedListBox> alive(list);
  // visualItemRect is in viewport coordinates, so the click goes to the viewport and not to the
  // list.
  ClickAt(list->viewport(), list->visualItemRect(list->item(1)).center());
  EXPECT_EQ(Picked, (std::vector<int>{1}));
  EXPECT_EQ(Host.List(), nullptr);
  EXPECT_TRUE(Prev->hasFocus());
  Flush();
  EXPECT_TRUE(alive.isNull());
  // Counted again after the deletion, since losing the focus or being destroyed must not report a
  // second pick.
  EXPECT_EQ(Picked.size(), 1u);
}

TEST_F(EditorHost, ListKeysPickOnlyAnItem) {
  struct Case {
    int Selected;
    // A Qt key code, unrelated to the fixture's Key, whose address ListRequest still uses.
    int Key;
    std::vector<int> Picked;
  };
  const Case cases[] = {
      {2, Qt::Key_Return, {2}},
      {0, Qt::Key_Enter, {0}},
      {3, Qt::Key_Escape, {}},
      {-1, Qt::Key_Return, {}},  // nothing selected: no choice
      {9, Qt::Key_Return, {}},   // a selection off the list is none
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Selected);
    Picked.clear();
    Host.OpenList(ListRequest(c.Selected));
    TInplacedListBox* list = Host.List();
    ASSERT_NE(list, nullptr);
    Press(list, c.Key);
    EXPECT_EQ(Picked, c.Picked);
    EXPECT_EQ(Host.List(), nullptr);
    // Removes this case's list before the next case opens its own.
    Flush();
  }
}

TEST_F(EditorHost, ANewRequestEndsTheOpenEditorOrList) {
  // Editor, then list: the editor commits.
  Host.Open(NumberRequest());
  QPointer<TInplacedEdit> editor = Host.Editor();
  ASSERT_FALSE(editor.isNull());
  editor->setText("12");
  Host.OpenList(ListRequest());
  // Either state will do: already destroyed, or ended and waiting for its deferred deletion.
  EXPECT_TRUE(editor.isNull() || editor->Ended());
  EXPECT_EQ(Committed, (std::vector<double>{12}));
  QPointer<TInplacedListBox> list = Host.List();
  ASSERT_FALSE(list.isNull());
  EXPECT_TRUE(list->hasFocus());

  // List, then editor: the list closes without a choice, the editor reads the new value.
  Host.Open(NumberRequest());
  EXPECT_TRUE(list.isNull() || list->Ended());
  EXPECT_TRUE(Picked.empty());
  ASSERT_NE(Host.Editor(), nullptr);
  // The first editor's commit changed Value from 4700 to 12, and GetValue returns that.
  EXPECT_EQ(Host.Editor()->text(), "12");
  EXPECT_TRUE(Host.Editor()->hasFocus());

  // List, then list.
  Host.CloseOpen();
  // Closing commits even though the text was not edited, hence the second 12.
  EXPECT_EQ(Committed, (std::vector<double>{12, 12}));
  Host.OpenList(ListRequest());
  list = Host.List();
  Host.OpenList(ListRequest(1));
  EXPECT_TRUE(list.isNull() || list->Ended());
  ASSERT_NE(Host.List(), nullptr);
  // Row 1 marks the second request's list, as the first one opened on row 2.
  EXPECT_EQ(Host.List()->currentRow(), 1);
  EXPECT_TRUE(Picked.empty());
  Flush();
  // After Flush only the list still open remains a child of the panel; the ended ones are gone.
  EXPECT_EQ(Panel->findChildren<TInplacedListBox*>().size(), 1);
  EXPECT_TRUE(Panel->findChildren<TInplacedEdit*>().isEmpty());

  // Two editors opened one over the other and both gone: a resize of their parent is safe.
  Host.Open(NumberRequest());
  Host.Open(NumberRequest());
  Host.CloseOpen();
  Flush();
  // The panel is visible, so its resize event is delivered at once, after Flush has destroyed both
  // editors. Anything still tied to them would be reached here.
  Panel->resize(250, 150);
  EXPECT_TRUE(Panel->findChildren<TInplacedEdit*>().isEmpty());
}

}  // namespace
