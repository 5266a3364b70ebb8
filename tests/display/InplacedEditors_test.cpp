// The editor host in a real channel window: footer and title clicks open editors over the
// label that was clicked, what is typed reaches the range through the window's closures,
// Esc commits nothing, and a second click first ends the open editor.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include "controls/InplacedEditors.h"
#include "display/ViewFrame.h"
#include "display/model/DisplayProperties.h"
#include "engine/link/Device.h"
#include "tests/display/model/ViewFixture.h"
#include "tests/support/gui/GuiTest.h"

namespace {

// Puts a real channel window on the base fixture's scanner and drives it with events sent straight
// to its widgets. A click on a label makes the window open an editor through Host; keys sent to
// that editor change the range, which the tests read back through R(). SetUp's sweep of 1 to 3
// GHz, 201 points and 1 kHz bandwidth is where the expected texts "1G", "3G", "201" and "1k" come
// from.
class FooterEditing : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    ASSERT_TRUE(InstallTestFont());
    // The stop editor's caption is later compared with an English word.
    InplacedUsedEnglish = true;
    TAppContext::Instance().Install(std::make_unique<TDisplayProperties>(1024));
    // Host stays a member of the fixture, so the tests can ask it directly which editor is open.
    TAppContext::Instance().Attach<IInplacedEditors>(&Host);
    View.reset();
    Window = std::make_unique<TViewFrame>(0, nullptr, Scanner.get());
    Window->Model().MainWindow = &Main;
    Window->resize(W, H);
    Window->show();
    Window->activateWindow();
    // Qt gives keyboard focus only inside an active window, and the tests expect a new editor to
    // have it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    Sweep(1e9, 3e9, 201);
    R().SetIFBW(1000);
    // The tests click labels and compare their geometry, so the layout has to take in the new
    // sweep first.
    M().UpdateLayout();
    QApplication::processEvents();
  }
  void TearDown() override {
    // Ended editors are deleted while their window still stands; the second flush takes what the
    // window's own end has queued, before the base fixture is torn down.
    Flush();
    Window.reset();
    Flush();
    ViewTest::TearDown();
  }

  TView& M() { return Window->Model(); }
  TScanRange& R() const { return *Window->Model().Channel->Range; }
  QLabel* Label(TFooterLabel label) const { return Window->FooterLabels[static_cast<std::size_t>(label)]; }
  // Runs the pending deleteLater calls of all objects. processEvents leaves those alone, so
  // without this an ended editor would still be found among the footer's children.
  static void Flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

  void Sweep(double start, double stop, int points) {
    R().BeginUpdate();
    R().SetSweepType(TSweepType::Linear);
    R().SetStartFrequency(start);
    R().SetStopFrequency(stop);
    R().SetPoints(points);
    R().EndUpdate();
  }
  // Both events go to the widget's centre through sendEvent, which returns after they are handled,
  // so a test can look for the editor right after the call. The release reports no button as held,
  // as Qt does.
  static void Click(QWidget* w) {
    const QPointF p(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, p, w->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, p, w->mapToGlobal(p), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &release);
  }
  // The type and autoRepeat arguments let a test play a key that is held down: Qt reports that as
  // release and press pairs marked as repeats.
  static void Key(QWidget* w, int key, const QString& text = {}, QEvent::Type type = QEvent::KeyPress,
                  bool autoRepeat = false) {
    QKeyEvent e(type, key, Qt::NoModifier, text, autoRepeat);
    QApplication::sendEvent(w, &e);
  }
  // The editors and spin buttons standing in `parent` now, ended ones not yet deleted too.
  static int EditorsIn(QWidget* parent) {
    return static_cast<int>(parent->findChildren<TInplacedEdit*>(Qt::FindDirectChildrenOnly).size());
  }

  static constexpr int W = 640, H = 300;
  TInplacedEditors Host;
  std::unique_ptr<TViewFrame> Window;
};

TEST_F(FooterEditing, LabelClicksOpenAnEditorOverTheLabel) {
  Device->HasPowerControl = 1;
  M().UpdateLayout();
  struct Case {
    TFooterLabel Clicked;
    int DLeft, DWidth;  // the editor's place against the label's
    TExpDirection Growth;
    std::string Text;
  };
  // A label at x 100 and 60 wide would, with -14 and 4 for lbFixedStim, ask for an editor at x 86
  // and 64 wide.
  const Case cases[] = {
      {lbStartValue, 0, 0, edLeft, "1G"},
      {lbPoints, 0, 0, edRight, "201"},
      {lbIFBW, -4, 0, edRight, "1k"},
      {lbFixedStim, -14, 4, edCenter, StrMult13(R().FixedPower)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Label(c.Clicked)->objectName().toStdString());
    const QRect label = Label(c.Clicked)->geometry();
    ASSERT_TRUE(Label(c.Clicked)->isVisible());
    Click(Label(c.Clicked));
    TInplacedEdit* e = Host.Editor();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->parentWidget(), Window->Footer);
    EXPECT_TRUE(e->hasFocus());
    EXPECT_EQ(e->text().toStdString(), c.Text);
    // The asked place; an editor too narrow for its text and one more digit grows from
    // the side the window chose.
    const QRect asked(label.x() + c.DLeft, label.y(), label.width() + c.DWidth, label.height());
    EXPECT_EQ(e->ExpDirection, c.Growth);
    EXPECT_EQ(e->y(), asked.y());
    EXPECT_EQ(e->height(), asked.height());
    EXPECT_GE(e->width(), asked.width());
    EXPECT_EQ(e->width(), std::max(asked.width(), e->fontMetrics().horizontalAdvance(e->text() + "0")));
    // How far the fixed side has moved: the left edge for edLeft, the right edge for edRight,
    // twice the centre for edCenter. If x 86 and width 64 were asked, the doubled centre is 236;
    // an editor 71 wide at x 82 gives 235. Odd growth cannot be split evenly, so a centred editor
    // may be off by 1.
    const int kept = c.Growth == edLeft    ? e->x() - asked.x()
                     : c.Growth == edRight ? e->x() + e->width() - (asked.x() + asked.width())
                                           : 2 * e->x() + e->width() - (2 * asked.x() + asked.width());
    EXPECT_LE(std::abs(kept), c.Growth == edCenter ? 1 : 0) << "the side the window chose stays";
    ASSERT_NE(e->SpinButton(), nullptr);
    EXPECT_TRUE(e->SpinButton()->isVisible());
    // The button is a square as tall as the editor and starts where the editor ends, so it takes
    // room beyond the editor's own width.
    EXPECT_EQ(e->SpinButton()->geometry(), QRect(e->x() + e->width(), e->y(), e->height(), e->height()));
    EXPECT_EQ(e->palette().color(QPalette::Base), QColor(255, 255, 255));
    Key(e, Qt::Key_Escape);
    EXPECT_EQ(Host.Editor(), nullptr);
    // Host lets go of the editor at once, but the widget stays a child of the footer until its
    // deferred deletion runs; the count after the loop needs it gone.
    Flush();
  }
  EXPECT_EQ(EditorsIn(Window->Footer), 0);
}

TEST_F(FooterEditing, StopEditorShowsTheNameAndStaysInsideTheFooter) {
  Click(Label(lbStopValue));
  TInplacedEdit* e = Host.Editor();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->text(), "3G");
  EXPECT_EQ(e->Label()->text(), "Stop ");
  // QRect::right() is x + width - 1, so 1 is added to get the first pixel beyond the rectangle.
  EXPECT_EQ(e->Label()->geometry().right() + 1, e->x()) << "the caption stands right before the edit";
  // The label ends at the footer's edge: the editor keeps its right edge but moves left
  // for its spin button.
  const QRect label = Label(lbStopValue)->geometry();
  EXPECT_EQ(e->width(), label.width());
  // In a footer 640 wide, a label ending at 640 with an editor 16 high gives min(656, 640) = 640:
  // the button ends at the footer's edge and the editor's right edge lies at 624.
  EXPECT_EQ(e->SpinButton()->geometry().right() + 1, std::min(label.right() + 1 + e->height(), Window->Footer->width()));
  EXPECT_LE(e->SpinButton()->geometry().right(), Window->Footer->width() - 1);

  // A long value grows it leftwards.
  e->setText("2.123456789G");
  EXPECT_GT(e->width(), label.width());
  // The button is as wide as the editor is high, so this sum is the button's right end: growth
  // must move only the left edge.
  EXPECT_EQ(e->x() + e->width() + e->height(), Window->Footer->width());
}

TEST_F(FooterEditing, TypedValuesReachTheRangeEscCommitsNothing) {
  const auto start = [this] { return R().GetAxisStart(); };
  const auto stop = [this] { return R().GetAxisStop(); };
  const auto points = [this] { return static_cast<double>(R().Points); };
  const auto ifbw = [this] { return R().IFBW; };
  struct Case {
    TFooterLabel Clicked;
    const char* Text;  // put into the editor as pasted
    int Key;
    const char* Typed;  // the key's character
    std::function<double()> Read;
    double Expected;
  };
  // The rows share one range and build on each other. The Esc row and the "1e400" row expect 1.2e9
  // because the "1,2g" row left it there, so changing the order changes the expected values. That
  // row also shows that a comma and a lower-case prefix are taken.
  const Case cases[] = {
      {lbStartValue, "1", Qt::Key_G, "G", start, 1e9},  // a prefix key commits and closes
      {lbStartValue, "1.5G", Qt::Key_Return, "\r", start, 1.5e9},
      {lbStartValue, "1,2g", Qt::Key_Enter, "\r", start, 1.2e9},
      {lbStartValue, "2G", Qt::Key_Escape, "\x1b", start, 1.2e9},  // Esc: no change
      {lbStartValue, "1e400", Qt::Key_Return, "\r", start, 1.2e9},  // no number: nothing
      {lbStopValue, "2500M", Qt::Key_Return, "\r", stop, 2.5e9},
      {lbPoints, "5e12", Qt::Key_Return, "\r", points, 0},  // saturated, then clamped
      {lbPoints, "5", Qt::Key_G, "G", points, 0},
      {lbPoints, "51", Qt::Key_Return, "\r", points, 51},
      {lbIFBW, "3k", Qt::Key_Return, "\r", ifbw, 3000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    Click(Label(c.Clicked));
    TInplacedEdit* e = Host.Editor();
    ASSERT_NE(e, nullptr);
    e->setText(QString::fromUtf8(c.Text));
    Key(e, c.Key, QString::fromUtf8(c.Typed));
    // The ended editor can still be asked here, since its deletion waits for the Flush below;
    // after that the pointer must not be used.
    EXPECT_TRUE(e->Ended());
    EXPECT_EQ(Host.Editor(), nullptr);
    // The device's limit is known only at run time, so 0 in a points row stands for MaxPoints.
    const double expected = c.Clicked == lbPoints && c.Expected == 0 ? Device->MaxPoints : c.Expected;
    EXPECT_DOUBLE_EQ(c.Read(), expected);
    Flush();
    // Lays the labels out again with the value just committed, before the next row clicks one.
    M().UpdateLayout();
  }
  EXPECT_EQ(EditorsIn(Window->Footer), 0);
}

TEST_F(FooterEditing, StepsWaitForTheReleaseOnlyWhereTheWindowAsks) {
  // Start and stop: delayed, the range changes once at the release.
  Click(Label(lbStartValue));
  TInplacedEdit* e = Host.Editor();
  ASSERT_NE(e, nullptr);
  // One press, then a repeat pair, as when the key is held. The release marked as a repeat must
  // not pass for the real one, so the range is still at 1 GHz while the editor's text has already
  // moved on.
  Key(e, Qt::Key_Up);
  Key(e, Qt::Key_Up, {}, QEvent::KeyRelease, true);
  Key(e, Qt::Key_Up, {}, QEvent::KeyPress, true);
  EXPECT_DOUBLE_EQ(R().GetAxisStart(), 1e9);
  EXPECT_NE(e->text(), "1G");
  Key(e, Qt::Key_Up, {}, QEvent::KeyRelease);
  EXPECT_GT(R().GetAxisStart(), 1e9);
  double shown = 0;
  ASSERT_TRUE(e->DecodeString(shown));
  // The editor's text is decoded back into a number and compared with a relative tolerance, which
  // near 1 GHz is about 1 Hz.
  EXPECT_NEAR(R().GetAxisStart(), shown, 1e-9 * shown) << "the editor shows what the range took";
  Key(e, Qt::Key_Escape);
  Flush();

  // The bandwidth: every step applied at once, the range snapping the offer.
  Click(Label(lbIFBW));
  e = Host.Editor();
  ASSERT_NE(e, nullptr);
  // No release is sent here, so a change of the bandwidth can only come from the press itself. The
  // text must then show the value the range settled on.
  Key(e, Qt::Key_Up);
  EXPECT_GT(R().IFBW, 1000.0);
  EXPECT_EQ(e->text().toStdString(), StrMult13(R().IFBW));
  Key(e, Qt::Key_Escape);
}

TEST_F(FooterEditing, ASecondClickEndsTheOpenEditorWhichCommits) {
  Click(Label(lbStartValue));
  // A QPointer turns null when its widget is deleted, so the check after the next click holds
  // whether the first editor is already gone or only ended.
  QPointer<TInplacedEdit> first = Host.Editor();
  ASSERT_FALSE(first.isNull());
  first->setText("1.5G");
  Click(Label(lbStopValue));
  EXPECT_TRUE(first.isNull() || first->Ended());
  EXPECT_DOUBLE_EQ(R().GetAxisStart(), 1.5e9) << "the first editor committed once, before the second read";
  TInplacedEdit* second = Host.Editor();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first.data());
  EXPECT_TRUE(second->hasFocus());
  // The second editor shows the stop value, untouched by what was typed for the start.
  EXPECT_EQ(second->text(), "3G");
  Flush();
  EXPECT_TRUE(first.isNull());
  EXPECT_EQ(EditorsIn(Window->Footer), 1);

  // The same label again: the open editor commits, a new one opens with the new value.
  second->setText("2.5G");
  // The editor lies over this label, but the event is sent to the label itself and so reaches it
  // all the same.
  Click(Label(lbStopValue));
  EXPECT_DOUBLE_EQ(R().GetAxisStop(), 2.5e9);
  ASSERT_NE(Host.Editor(), nullptr);
  EXPECT_EQ(Host.Editor()->text(), "2.5G");
  Key(Host.Editor(), Qt::Key_Escape);
  Flush();
  EXPECT_EQ(EditorsIn(Window->Footer), 0);
}

TEST_F(FooterEditing, ResizingTheWindowEndsAndCommitsTheEditor) {
  Click(Label(lbStartValue));
  QPointer<TInplacedEdit> e = Host.Editor();
  ASSERT_FALSE(e.isNull());
  e->setText("1.1G");
  // No key is sent and nothing else is clicked: the resize alone has to end the editor, and the
  // typed 1.1G must be kept, unlike after Esc.
  Window->resize(W - 100, H);
  QApplication::processEvents();
  EXPECT_TRUE(e.isNull() || e->Ended());
  EXPECT_DOUBLE_EQ(R().GetAxisStart(), 1.1e9);
  Flush();
  // Another resize after the editor is gone touches nothing of it.
  Window->resize(W, H);
  QApplication::processEvents();
  EXPECT_EQ(EditorsIn(Window->Footer), 0);
}

TEST_F(FooterEditing, TitleClickEditsTheTitleText) {
  M().SetShowTitle(true);
  M().SetTitle("Filter");
  QApplication::processEvents();
  ASSERT_TRUE(Window->lbTitle->isVisible());
  Click(Window->lbTitle);
  TInplacedEdit* e = Host.Editor();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->parentWidget(), Window->pnTitle);
  EXPECT_EQ(e->text(), "Filter");
  // 32767 is QLineEdit's own default length.
  EXPECT_EQ(e->maxLength(), 32767) << "a text editor has no numeric limit";
  const QRect title = Window->lbTitle->geometry();
  EXPECT_EQ(e->x(), title.x());
  EXPECT_EQ(e->y(), title.y());
  EXPECT_EQ(e->height(), title.height());
  // The editor leaves the title's left margin free on both sides: with the title at x 4 in a panel
  // 640 wide it is 632 wide, however short the text.
  EXPECT_EQ(e->width(), Window->pnTitle->width() - 2 * title.x());
  EXPECT_EQ(e->SpinButton(), nullptr);

  e->setText("Filter 2 (ÿ)");
  Key(e, Qt::Key_Escape);
  EXPECT_EQ(M().GetTitle(), "Filter");
  Flush();

  // The first round ended with Esc and left the title alone; this one ends with Return, so the new
  // text must arrive whole, the Cyrillic letter included.
  Click(Window->lbTitle);
  e = Host.Editor();
  ASSERT_NE(e, nullptr);
  e->setText("Filter 2 (Ф)");
  Key(e, Qt::Key_Return);
  EXPECT_EQ(M().GetTitle(), "Filter 2 (Ф)");
  EXPECT_EQ(Host.Editor(), nullptr);
}

}  // namespace

namespace {

TEST_F(FooterEditing, AWindowDestroyedWithAnOpenEditorCommitsNothingIntoItsGoneModel) {
  // Alone on screen, and inside a main window that is destroyed around it.
  for (bool parented : {false, true}) {
    SCOPED_TRACE(parented);
    std::unique_ptr<QWidget> main;
    if (parented) {
      main = std::make_unique<QWidget>();
      // From here on the main window owns this one as a Qt child, while the unique_ptr still holds
      // it too.
      Window->setParent(main.get());
      main->resize(W, H);
      main->show();
      main->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    }
    Click(Label(lbStartValue));
    QPointer<TInplacedEdit> e = Host.Editor();
    ASSERT_FALSE(e.isNull());
    ASSERT_TRUE(e->hasFocus());
    e->setText("1.7G");
    if (parented) {
      // Gives up the unique_ptr's ownership without deleting; the main window deletes its child on
      // the next line, and keeping both owners would delete it twice.
      Window.release();
      main.reset();
    } else {
      Window.reset();
    }
    Flush();
    // The editor was a child inside the window and must have gone with it, and Host must not keep
    // a pointer to it.
    EXPECT_TRUE(e.isNull());
    EXPECT_EQ(Host.Editor(), nullptr);
    // The next round needs a fresh window to click in, and the tests' helpers reach the model and
    // the labels through this pointer.
    Window = std::make_unique<TViewFrame>(0, nullptr, Scanner.get());
    Window->resize(W, H);
    Window->show();
    Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
  }
}

}  // namespace
