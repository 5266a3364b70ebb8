#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "controls/Inplaced.h"
#include "controls/LbButtons.h"
#include "controls/model/HoldAfterCancel.h"
#include "core/AppContext.h"
#include "platform/base/Clock.h"
#include "tests/support/FakeClock.h"
#include "tests/support/ManualEventLoop.h"
#include "tests/support/gui/KeysReached.h"
#include "tests/support/gui/WindowSystemKeys.h"

namespace {

// A window with a focusable button that holds the focus before an editor opens, and a
// record of what the editors commit.
class Editors : public ::testing::Test {
 protected:
  void SetUp() override {
    InplacedUsedEnglish = true;
    Host.resize(400, 300);
    Prev = new QPushButton("prev", &Host);
    Prev->setGeometry(0, 250, 60, 20);
    Host.show();
    Host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Host));
    Prev->setFocus();
  }
  void TearDown() override { Flush(); }

  // Deletes the editors that ended.
  static void Flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

  TInplacedEdit* Number(bool delayed = false, bool withStep = true) {
    return new TInplacedEdit(
        &Host, 100, 40, 80, 20, RGBColor(255, 255, 255), "", edNone, true, delayed, [this] { return Value; },
        [this](double v) {
          Committed.push_back(v);
          Value = v;
        },
        withStep ? TOnIncrement([this](double& v, int rate) {
          Rates.push_back(rate);
          v += rate;
        })
                 : TOnIncrement(),
        false);
  }
  // Types one character or key into the editor.
  static void Type(QWidget* w, const QString& text, int key = 0) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
  }
  static void Key(QWidget* w, int key, bool autoRepeat = false, QEvent::Type type = QEvent::KeyPress) {
    QKeyEvent e(type, key, Qt::NoModifier, QString(), autoRepeat);
    QApplication::sendEvent(w, &e);
  }

  QWidget Host;
  QPushButton* Prev = nullptr;
  double Value = 0;
  std::vector<double> Committed;
  std::vector<int> Rates;
};

TEST_F(Editors, NumericKeysEditTheTextAndDropWhatIsNoNumber) {
  TInplacedEdit* e = Number(false, false);
  ASSERT_TRUE(e->hasFocus());
  EXPECT_EQ(e->text(), "0");
  EXPECT_EQ(e->maxLength(), 15);

  e->setText("3.3");
  Type(e, ",");
  EXPECT_EQ(e->text(), "3.3");

  e->setText("12");
  e->setSelection(1, 1);
  Type(e, ".");
  EXPECT_EQ(e->text(), "1.");
  EXPECT_EQ(e->cursorPosition(), 2);

  e->setText("-7");
  e->end(false);
  Type(e, "-");
  EXPECT_EQ(e->text(), "7");
  EXPECT_EQ(e->cursorPosition(), 1);

  for (const QString& bad : {QString("x"), QString(QChar(0x03BC)), QString("Ж"), QString(" ")}) {
    Type(e, bad);
    EXPECT_EQ(e->text(), "7") << bad.toStdString();
  }
  Type(e, "5", Qt::Key_5);
  EXPECT_EQ(e->text(), "75");
  Type(e, "\b", Qt::Key_Backspace);
  EXPECT_EQ(e->text(), "7");
  EXPECT_TRUE(Committed.empty());

  QPointer<TInplacedEdit> alive(e);
  Type(e, "G", Qt::Key_G);
  EXPECT_EQ(Committed, (std::vector<double>{7e9}));
  EXPECT_TRUE(e->Ended());
  EXPECT_TRUE(Prev->hasFocus());
  Flush();
  EXPECT_TRUE(alive.isNull());
  EXPECT_EQ(Committed.size(), 1u);
}

// Every editor opens with its whole text selected, whatever the text, in each of its
// forms; typing replaces the value, a caret key keeps it.
TEST_F(Editors, OpenWithTheTextSelectedSoTypingReplacesIt) {
  const auto get = [this] { return Value; };
  const auto set = [this](double v) { Committed.push_back(v); };
  const auto step = [](double& v, int rate) { v += rate; };
  const std::function<TInplacedEdit*()> numbers[] = {
      [&] { return Number(); },
      [&] { return new TInplacedEdit(&Host, 4, 122, 90, 22, true, false, get, set, step, false); },
      [&] { return new TInplacedEdit(&Host, TRect{10, 10, 90, 28}, true, false, get, set, TOnIncrement(), false); },
  };
  for (std::size_t form = 0; form < std::size(numbers); ++form) {
    SCOPED_TRACE(form);
    Committed.clear();
    Value = 10000;
    TInplacedEdit* e = numbers[form]();
    ASSERT_EQ(e->text(), "10k");
    EXPECT_EQ(e->selectedText(), "10k");
    Type(e, "2", Qt::Key_2);
    EXPECT_EQ(e->text(), "2");
    Type(e, "k", Qt::Key_K);
    EXPECT_EQ(Committed, (std::vector<double>{2000}));
    Flush();
  }
  // A caret key places the caret in the value (the arrows from its end, where the caret
  // stands) and typing goes there.
  const struct {
    int Key;
    QString Text;
  } carets[] = {{Qt::Key_Home, "510k"}, {Qt::Key_End, "10k5"}, {Qt::Key_Left, "105k"}, {Qt::Key_Right, "10k5"}};
  for (const auto& c : carets) {
    Value = 10000;
    TInplacedEdit* e = Number(false, false);
    Key(e, c.Key);
    EXPECT_FALSE(e->hasSelectedText()) << c.Key;
    Type(e, "5", Qt::Key_5);
    EXPECT_EQ(e->text(), c.Text) << c.Key;
    Key(e, Qt::Key_Escape);
    Flush();
  }
  // Empty, bad and text values are selected as they are.
  for (const char* text : {"", "nan", "Short", "Кал. 1"}) {
    SCOPED_TRACE(text);
    auto* t = new TInplacedEdit(&Host, 20, 20, 100, 18, RGBColor(255, 255, 255), text, "", edNone,
                                [](const std::string&) {}, nullptr, nullptr);
    EXPECT_EQ(t->selectedText(), QString::fromUtf8(text));
    auto* cell = new TInplacedEdit(&Host, TRect{10, 40, 90, 58}, text, [](const std::string&) {});
    EXPECT_EQ(cell->selectedText(), QString::fromUtf8(text));
    Key(cell, Qt::Key_Escape);
    Flush();
  }
}

TEST_F(Editors, EnterCommitsOnceEscNothingAndAPrefixKeyClosesAlsoOnBadText) {
  TInplacedEdit* a = Number();
  a->setText("4.7k");
  Key(a, Qt::Key_Return);
  EXPECT_EQ(Committed, (std::vector<double>{4700}));
  Key(a, Qt::Key_Return);
  Flush();
  EXPECT_EQ(Committed.size(), 1u);

  TInplacedEdit* b = Number();
  b->setText("123");
  Key(b, Qt::Key_Escape);
  EXPECT_TRUE(b->Ended());
  Flush();

  // Pasted text that is no finite number is never committed, and raises nothing.
  for (const char* text : {"1e400", "nan", "5μ", "1.2.3", ""}) {
    TInplacedEdit* c = Number();
    c->setText(QString::fromUtf8(text));
    Key(c, Qt::Key_Return);
    EXPECT_TRUE(c->Ended()) << text;
    TInplacedEdit* d = Number();
    d->setText(QString::fromUtf8(text));
    Type(d, "k", Qt::Key_K);
    EXPECT_TRUE(d->Ended()) << text;
    Flush();
  }
  EXPECT_EQ(Committed.size(), 1u);
}

TEST_F(Editors, AMessageBoxShownMeanwhileCommitsNothing) {
  TInplacedEdit* e = Number();
  e->setText("5");
  {
    QMessageBox box(QMessageBox::Information, "t", "shown while editing", QMessageBox::Ok, &Host);
    box.show();
    box.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
    EXPECT_FALSE(e->Ended());
    EXPECT_TRUE(Committed.empty());
  }
  Host.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Host));
  EXPECT_FALSE(e->Ended());
  EXPECT_TRUE(Committed.empty());
  e->setFocus();
  Key(e, Qt::Key_Enter);
  EXPECT_EQ(Committed, (std::vector<double>{5}));
}

TEST_F(Editors, StepKeysApplyAtOnceOrOnceAtTheLastReleaseWhenDelayed) {
  TInplacedEdit* e = Number(false);
  Key(e, Qt::Key_Up);
  Key(e, Qt::Key_PageDown);
  EXPECT_EQ(Rates, (std::vector<int>{1, -10}));
  EXPECT_EQ(Committed, (std::vector<double>{1, -9}));
  EXPECT_EQ(e->text(), "-9");
  Key(e, Qt::Key_Escape);
  Flush();

  Committed.clear();
  Rates.clear();
  Value = 10;
  TInplacedEdit* d = Number(true);
  // Held: a press, then pairs of autorepeated release and press, then the real release.
  Key(d, Qt::Key_Up);
  for (int i = 0; i < 3; ++i) {
    Key(d, Qt::Key_Up, true, QEvent::KeyRelease);
    Key(d, Qt::Key_Up, true);
  }
  EXPECT_TRUE(Committed.empty());
  EXPECT_EQ(d->text(), "14");
  Key(d, Qt::Key_Up, false, QEvent::KeyRelease);
  EXPECT_EQ(Committed, (std::vector<double>{14}));
  EXPECT_EQ(Rates.size(), 4u);
  Key(d, Qt::Key_Escape);
}

TEST_F(Editors, NonFiniteValuesShowTheSafeTextAndAreNeverApplied) {
  Value = NAN;
  TInplacedEdit* e = Number();
  EXPECT_EQ(e->text(), "NAN");
  Key(e, Qt::Key_Up);
  EXPECT_TRUE(Rates.empty());
  Key(e, Qt::Key_Escape);
  Flush();

  Value = 1;
  auto* f = new TInplacedEdit(
      &Host, 10, 10, 80, 20, false, false, [this] { return Value; }, [this](double v) { Committed.push_back(v); },
      [](double& v, int) { v = INFINITY; }, false);
  Key(f, Qt::Key_Up);
  EXPECT_TRUE(Committed.empty());
  EXPECT_EQ(f->text(), "1");
}

TEST_F(Editors, EndsAlsoWhenTheOldFocusIsGone) {
  TInplacedEdit* e = Number();
  delete Prev;
  Prev = nullptr;
  e->setText("2");
  QPointer<TInplacedEdit> alive(e);
  e->Close(true);
  EXPECT_EQ(Committed, (std::vector<double>{2}));
  Flush();
  EXPECT_TRUE(alive.isNull());
}

TEST_F(Editors, TextEditorCommitsItsTextAndReportsEnterExitAndEnd) {
  std::vector<std::string> events;
  auto* e = new TInplacedEdit(
      &Host, 20, 20, 100, 18, RGBColor(255, 255, 255), "Short", "", edNone,
      [&](const std::string& t) { events.push_back("set " + t); }, [&](QObject*) { events.push_back("enter"); },
      [&](QObject*) { events.push_back("exit"); });
  e->OnEnd = [&](TInplacedEdit*) { events.push_back("end"); };
  EXPECT_EQ(e->text(), "Short");
  EXPECT_EQ(e->maxLength(), 32767);
  e->setText("Кал. 1");
  Key(e, Qt::Key_Return);
  EXPECT_EQ(events, (std::vector<std::string>{"enter", "exit", "set Кал. 1", "end"}));
}

TEST_F(Editors, ResizingTheParentCommitsAndTwoEditorsOnOneParentEndInEitherOrder) {
  for (bool firstFirst : {true, false}) {
    Committed.clear();
    TInplacedEdit* a = Number();
    a->setText("1");
    TInplacedEdit* b = Number();  // a second footer label clicked: a ends as b takes the focus
    b->setText("2");
    EXPECT_TRUE(a->Ended());
    if (firstFirst) Flush();
    Host.resize(Host.width() + 10, Host.height());
    EXPECT_TRUE(b->Ended());
    Flush();
    EXPECT_EQ(Committed, (std::vector<double>{1, 2}));
    // Both gone: a resize reaches no editor.
    Host.resize(Host.width() + 10, Host.height());
    EXPECT_EQ(Committed.size(), 2u);
  }
}

TEST_F(Editors, PlaceLabelColourAndGrowth) {
  const auto place = [](const QWidget* w) { return w->geometry(); };
  // Over a soft key: 11 narrower, the spin button inside at the right.
  auto* key = new TInplacedEdit(&Host, 4, 122, 90, 22, true, false, [] { return 1.0; }, [](double) {},
                                [](double&, int) {}, false);
  EXPECT_EQ(place(key), QRect(4, 122, 79, 22));
  EXPECT_EQ(place(key->SpinButton()), QRect(83, 123, 11, 21));
  EXPECT_EQ(key->SpinButton()->Color(), 0xC8D4D8u);
  EXPECT_EQ(key->SpinButton()->ShadowColor(), 0x383F32u);
  EXPECT_EQ(key->Label()->width(), 0);
  const QImage sunken = key->grab().toImage();
  EXPECT_EQ(sunken.pixelColor(0, 10), QColor(255, 255, 255));
  EXPECT_EQ(sunken.pixelColor(1, 10), QColor(128, 128, 128));
  EXPECT_EQ(sunken.pixelColor(40, 1), QColor(128, 128, 128));
  Key(key, Qt::Key_Escape);
  // Without stepping no spin button shows and the editor keeps its width.
  auto* plain = new TInplacedEdit(&Host, 4, 122, 90, 22, true, false, nullptr, nullptr, nullptr, false);
  EXPECT_EQ(plain->text(), "");
  EXPECT_EQ(place(plain), QRect(4, 122, 90, 22));
  EXPECT_FALSE(plain->SpinButton()->isVisible());
  Key(plain, Qt::Key_Escape);
  Flush();

  // At a position: a square spin button right of it, the caption's label left of it.
  auto* footer = new TInplacedEdit(&Host, 100, 40, 50, 16, RGBColor(200, 60, 60), "Start:", edCenter, true, false,
                                   [] { return 1.0; }, [](double) {}, [](double&, int) {}, false);
  EXPECT_EQ(place(footer->SpinButton()), QRect(150, 40, 16, 16));
  EXPECT_EQ(footer->SpinButton()->ShadowColor(), 0x787F82u);
  EXPECT_EQ(footer->Label()->geometry().right() + 1, footer->x());
  EXPECT_GT(footer->Label()->width(), 0);
  EXPECT_EQ(footer->palette().color(QPalette::Text), QColor(0, 0, 0));
  const int needed = footer->fontMetrics().horizontalAdvance("123456789012" + QString("0"));
  ASSERT_GT(needed, 50);
  footer->setText("123456789012");
  EXPECT_EQ(footer->width(), needed);
  EXPECT_EQ(footer->x(), 100 - (needed - 50 + 1) / 2);
  EXPECT_EQ(footer->SpinButton()->x(), footer->x() + needed);
  EXPECT_EQ(footer->Label()->geometry().right() + 1, footer->x());
  footer->setText("1");  // never shrinks
  EXPECT_EQ(footer->width(), needed);
  Key(footer, Qt::Key_Escape);

  // A start text wider than the place grows the editor at once, its spin button along.
  auto* wide = new TInplacedEdit(&Host, 10, 80, 20, 16, RGBColor(255, 255, 255), "", edLeft, true, false,
                                 [] { return 123456789.123; }, [](double) {}, [](double&, int) {}, false);
  EXPECT_GT(wide->width(), 20);
  EXPECT_EQ(wide->SpinButton()->x(), wide->x() + wide->width());
  Key(wide, Qt::Key_Escape);

  auto* dark = new TInplacedEdit(&Host, 10, 10, 50, 16, RGBColor(200, 60, 58), "", edLeft, true, false, nullptr,
                                 nullptr, nullptr, false);
  EXPECT_EQ(dark->palette().color(QPalette::Text), QColor(255, 255, 255));
  // Kept inside the parent with its spin button: none here.
  dark->move(380, 10);
  dark->setText("1234567");
  EXPECT_EQ(dark->x() + dark->width(), 400);
  Key(dark, Qt::Key_Escape);
}

TEST_F(Editors, SpinButtonRepeatsOnTheLoopAndCommitsAtTheRelease) {
  FakeClock clock;
  auto* loop = TAppContext::Instance().Install<IEventLoop>(std::make_unique<ManualEventLoop>(clock));
  TInplacedEdit* e = Number(true);
  const std::int64_t start = clock.NowMs();
  std::vector<std::pair<std::int64_t, int>> steps;
  e->OnIncrement = [&](double& v, int rate) {
    steps.emplace_back(clock.NowMs() - start, rate);
    v += rate;
  };
  e->SpinMouseEnter();
  e->SpinMouseDown(2);  // the upper half
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0], (std::pair<std::int64_t, int>{0, 1}));
  loop->pumpUntil([] { return false; }, 2550);
  ASSERT_EQ(steps.size(), 17u);
  for (int i = 1; i <= 15; ++i) EXPECT_EQ(steps[i], (std::pair<std::int64_t, int>{900 + 100 * i, 1})) << i;
  EXPECT_EQ(steps[16], (std::pair<std::int64_t, int>{2500, 10}));

  // Off the button the ticks step nothing and the count starts again.
  e->SpinMouseExit();
  loop->pumpUntil([] { return false; }, 300);
  EXPECT_EQ(steps.size(), 17u);
  EXPECT_EQ(e->RepeatCount(), 1);
  e->SpinMouseEnter();
  loop->pumpUntil([] { return false; }, 100);
  ASSERT_EQ(steps.size(), 18u);
  EXPECT_EQ(steps.back().second, 1);
  EXPECT_TRUE(Committed.empty());

  e->SpinMouseUp();
  EXPECT_EQ(Committed, (std::vector<double>{1 + 15 + 10 + 1}));
  loop->pumpUntil([] { return false; }, 1000);
  EXPECT_EQ(steps.size(), 18u);

  // The lower half steps down.
  e->SpinMouseExit();
  e->SpinMouseEnter();
  e->SpinMouseDown(e->SpinButton()->height() - 1);
  EXPECT_EQ(steps.back().second, -1);
  e->SpinMouseUp();
  Key(e, Qt::Key_Escape);
}

// A click on the spin arrows is the button's own and leaves the keyboard with the editor,
// under a panel that gives the keyboard away on a press (as a soft-key page gives it to its
// title key) and under one that takes it on a click (as a table's grid does): the editor
// stepped and stays open.
TEST_F(Editors, ASpinClickStepsAndLeavesTheEditorTheKeyboard) {
  class TPanel : public QWidget {
   public:
    TPanel(QWidget* parent, QWidget* takes) : QWidget(parent), Takes(takes) {}

   protected:
    void mousePressEvent(QMouseEvent* e) override {
      QWidget::mousePressEvent(e);
      if (Takes) Takes->setFocus(Qt::OtherFocusReason);
    }

   private:
    QWidget* Takes;
  };
  for (const bool clickFocus : {false, true}) {
    SCOPED_TRACE(clickFocus ? "panel takes the keyboard on a click" : "panel gives it away on a press");
    auto* panel = new TPanel(&Host, clickFocus ? nullptr : Prev);
    if (clickFocus) panel->setFocusPolicy(Qt::ClickFocus);
    panel->setGeometry(200, 0, 200, 200);
    panel->show();
    Rates.clear();
    Value = 0;
    auto* e = new TInplacedEdit(panel, 10, 10, 120, 20, true, false, [this] { return Value; },
                                [this](double v) { Value = v; }, [this](double& v, int rate) {
                                  Rates.push_back(rate);
                                  v += rate;
                                }, false);
    ASSERT_TRUE(e->hasFocus());
    TLbSpeedButton* spin = e->SpinButton();
    const QPoint upper(spin->width() / 2, 1), lower(spin->width() / 2, spin->height() - 2);
    for (const QPoint& at : {upper, upper, lower}) QTest::mouseClick(spin, Qt::LeftButton, {}, at);
    EXPECT_EQ(Rates, (std::vector<int>{1, 1, -1}));
    EXPECT_FALSE(e->Ended());
    EXPECT_TRUE(e->hasFocus());
    EXPECT_EQ(Value, 1);
    Key(e, Qt::Key_Escape);
    Flush();
    delete panel;
  }
}

TEST_F(Editors, ListGrowsWithItsItemsAndEndsByEnterEscOrAClick) {
  std::vector<int> chosen;
  auto* list = new TInplacedListBox(&Host, 50, 30, 20, RGBColor(255, 255, 255), RGBColor(0, 0, 0),
                                    [&](int i) { chosen.push_back(i); });
  ASSERT_TRUE(list->hasFocus());
  EXPECT_EQ(list->height(), 0);
  const int h = list->ItemHeight();
  for (const char* item : {"S11", "S21", "S12", "S22 wide item"}) list->AddString(item);
  EXPECT_EQ(list->height(), 4 * h + 2);
  EXPECT_EQ(list->width(), std::ceil(QFontMetricsF(list->font()).horizontalAdvance("S22 wide item")) +
                              std::max(4, list->TextRoom()));
  list->setCurrentRow(2);
  Key(list, Qt::Key_Return);
  EXPECT_EQ(chosen, (std::vector<int>{2}));
  EXPECT_TRUE(list->Ended());
  EXPECT_TRUE(Prev->hasFocus());
  Flush();

  auto* esc = new TInplacedListBox(&Host, 50, 30, 20, 0, 0xFFFFFF, [&](int i) { chosen.push_back(i); });
  esc->AddString("a");
  Key(esc, Qt::Key_Escape);
  EXPECT_TRUE(esc->Ended());
  Flush();

  auto* click = new TInplacedListBox(&Host, 50, 30, 40, 0, 0xFFFFFF, [&](int i) { chosen.push_back(i); });
  click->AddString("a");
  click->AddString("b");
  const QRect second = click->visualItemRect(click->item(1));
  QTest::mouseClick(click->viewport(), Qt::LeftButton, {}, second.center());
  EXPECT_EQ(chosen, (std::vector<int>{2, 1}));
  EXPECT_TRUE(click->Ended());
}

// A list as narrow as a grid cell grows until every item shows its text whole: what the
// item view draws in its text room is the text itself, not an elided one, at every font
// size the program uses, for the limit types in both languages.
TEST_F(Editors, ListItemsShowTheirTextsWhole) {
  const std::vector<std::vector<std::string>> lists = {
      {" Откл.  ", " MIN  ", " MAX  "}, {" OFF  ", " MIN  ", " MAX  "}, {" Откл.  ", " Вкл.  "}};
  for (const int size : {10, 11, 12, 13}) {
    for (const auto& items : lists) {
      SCOPED_TRACE(testing::Message() << size << " " << items[0]);
      QFont font = Host.font();
      font.setPixelSize(size);
      Host.setFont(font);
      auto* list = new TInplacedListBox(&Host, 10, 10, 20, RGBColor(255, 255, 255), RGBColor(0, 0, 0), {});
      for (const std::string& text : items) list->AddString(text);
      const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
      for (int row = 0; row < list->count(); ++row) {
        const QRect cell = list->visualItemRect(list->item(row)).intersected(list->viewport()->rect());
        const QString text = list->item(row)->text();
        EXPECT_EQ(list->fontMetrics().elidedText(text, Qt::ElideRight, cell.width() - 2 * margin), text);
      }
      Key(list, Qt::Key_Escape);
      Flush();
    }
  }
}

}  // namespace

namespace {

// The program's clock is a fake one; the window system stamps its keys on a clock of its
// own, here 123456 ms ahead of it.
class HoldAfterCancel : public Editors {
 protected:
  static constexpr std::uint64_t WindowClock = 123456;
  static constexpr int Hold = static_cast<int>(THoldAfterCancel::HoldMs);

  void SetUp() override {
    Editors::SetUp();
    TAppContext::Instance().Attach<IClock>(&Clock);
    SetEditCancelNotice([this](const QWidget* window, TEditCancelNotice notice) {
      EXPECT_EQ(window, &Host);
      Notices.push_back(notice);
    });
    Prev->installEventFilter(&Reached);
  }
  void TearDown() override {
    Prev->removeEventFilter(&Reached);
    SetEditCancelNotice(nullptr);
    EndHoldAfterCancel();
    TAppContext::Instance().Attach<IClock>(nullptr);
    Editors::TearDown();
  }
  // A key as the window system delivers it: to the window, which hands it to the widget
  // that holds its keyboard; pressed `pressed` ms after `from` on the program's clock (no
  // stamp when none), read now.
  void KeyAt(int key, std::optional<std::int64_t> pressed, std::int64_t from, const QString& text = {},
             bool autoRepeat = false) {
    SendWindowSystemKey(Host.windowHandle(), QEvent::KeyPress, key, Qt::NoModifier, text,
                        pressed ? static_cast<std::uint64_t>(from + *pressed) + WindowClock : 0, autoRepeat);
  }
  void KeyUpAt(int key, std::int64_t pressed, std::int64_t from, bool autoRepeat = false) {
    SendWindowSystemKey(Host.windowHandle(), QEvent::KeyRelease, key, Qt::NoModifier, {},
                        static_cast<std::uint64_t>(from + pressed) + WindowClock, autoRepeat);
  }
  // An editor opened over the button, "7" typed into it as the window system delivers it.
  TInplacedEdit* Typed() {
    TInplacedEdit* e = Number();
    KeyAt(Qt::Key_7, 0, Clock.NowMs(), "7");
    EXPECT_EQ(e->text(), "7");
    return e;
  }
  // The program cancels the edit now; the moment of the cancel.
  std::int64_t CancelNow(TInplacedEdit* e) {
    Clock.AdvanceMs(40);
    const std::int64_t at = Clock.NowMs();
    CancelEditsInside(&Host);
    EXPECT_TRUE(e->Ended());
    EXPECT_TRUE(Committed.empty());
    EXPECT_EQ(QApplication::focusWidget(), Prev);
    return at;
  }
  // The loop comes round and the window is painted: the screen shows the cancel.
  void ShowCancel() {
    QCoreApplication::processEvents();
    Host.repaint();
  }
  // Moves the program's clock to `ms` after `from`.
  void ReadAt(std::int64_t from, std::int64_t ms) { Clock.AdvanceToNs((from + ms) * 1'000'000); }

  FakeClock Clock;
  TKeysReached Reached;
  std::vector<TEditCancelNotice> Notices;
};

// An edit the program cancels under the operator's typing ends unapplied, and the status
// notice says so. Every key the operator pressed before the screen showed the cancel, or
// no later than a moment after it, by the key's own time stamp (however late the program
// reads it), was meant for the edit: it is taken in the window and acts on nothing there,
// and the notice says so too. A key pressed later acts as always; a press of the mouse, a
// turn of its wheel or the program's return of the panel end the wait for the keys pressed
// after them. The next key that acts takes the notice away.
TEST_F(HoldAfterCancel, AKeyOnItsWayToACancelledEditIsTakenAndALaterOneActs) {
  const auto nothing = [](std::int64_t) {};
  const struct {
    const char* Name;
    int Key;
    std::optional<std::int64_t> Pressed;  // ms after the cancel; none for a key without a stamp
    std::int64_t Read;                    // ms after the cancel
    std::function<void(std::int64_t cancel)> Before;
    bool Held;
    std::int64_t Shown = 0;  // ms after the cancel when the screen shows it
  } nexts[] = {
      {"Return pressed right after, read 5 s later by a busy program", Qt::Key_Return, 200, 5000, nothing, true},
      {"Enter pressed as the wait ends", Qt::Key_Enter, Hold, Hold, nothing, true},
      {"Escape pressed before the cancel, read after it", Qt::Key_Escape, -30, 10, nothing, true},
      {"a digit pressed right after", Qt::Key_5, 40, 60, nothing, true},
      {"Down pressed right after", Qt::Key_Down, 100, 100, nothing, true},
      {"Tab pressed as the wait ends", Qt::Key_Tab, Hold, Hold, nothing, true},
      {"Return without a stamp, read right after", Qt::Key_Return, std::nullopt, 300, nothing, true},
      {"Return while the window is taken from the operator", Qt::Key_Return, 100, 100,
       [this](std::int64_t) { Host.setEnabled(false); }, true},
      {"Return pressed within the wait after a cancel shown 1.5 s late", Qt::Key_Return, 1500 + Hold, 1500 + Hold,
       nothing, true, 1500},
      {"Return pressed just after the wait", Qt::Key_Return, Hold + 100, Hold + 100, nothing, false},
      {"a digit pressed just after the wait", Qt::Key_5, Hold + 100, Hold + 100, nothing, false},
      {"Return pressed just after the wait after a cancel shown 1.5 s late", Qt::Key_Return, 1600 + Hold,
       1600 + Hold, nothing, false, 1500},
      {"Escape pressed 10 s later", Qt::Key_Escape, 10000, 10000, nothing, false},
      {"Return without a stamp, read 1.5 s later", Qt::Key_Return, std::nullopt, 1500, nothing, false},
      {"Return right after a press of the mouse", Qt::Key_Return, 100, 100,
       [this](std::int64_t) { QTest::mousePress(&Host, Qt::LeftButton, {}, {300, 200}); }, false},
      {"Return right after a turn of the wheel", Qt::Key_Return, 100, 100,
       [this](std::int64_t) {
         QWheelEvent wheel(QPointF(300, 200), Host.mapToGlobal(QPointF(300, 200)), QPoint(), QPoint(0, 120),
                           Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
         QApplication::sendEvent(&Host, &wheel);
       },
       false},
      {"Return right after the program gave the panel back", Qt::Key_Return, 100, 100,
       [](std::int64_t) { EndHoldAfterCancel(); }, false},
      {"Return pressed before the program gave the panel back, read after", Qt::Key_Return, 100, 300,
       [this](std::int64_t cancel) {
         ReadAt(cancel, 200);
         EndHoldAfterCancel();
       },
       true},
  };
  for (const auto& next : nexts) {
    SCOPED_TRACE(next.Name);
    Reached.Keys.clear();
    Notices.clear();
    const std::int64_t cancel = CancelNow(Typed());
    EXPECT_EQ(Notices, std::vector<TEditCancelNotice>{TEditCancelNotice::Cancelled});
    EXPECT_TRUE(ConfirmKeyTakenAfterCancel(&Host));
    ReadAt(cancel, next.Shown);
    ShowCancel();
    next.Before(cancel);
    ReadAt(cancel, next.Read);
    KeyAt(next.Key, next.Pressed, cancel);
    EXPECT_EQ(Reached.Keys, next.Held ? std::vector<int>{} : std::vector<int>{next.Key});
    EXPECT_EQ(Notices.back(), next.Held ? TEditCancelNotice::KeyHeld : TEditCancelNotice::None);
    Host.setEnabled(true);
    Prev->setFocus();
    // Whatever came of it, a key pressed later acts and the notice goes.
    ReadAt(cancel, 20000);
    KeyAt(Qt::Key_Return, 20000, cancel);
    EXPECT_EQ(Reached.Keys.back(), Qt::Key_Return);
    EXPECT_EQ(Notices.back(), TEditCancelNotice::None);
    EXPECT_FALSE(ConfirmKeyTakenAfterCancel(&Host));
    Flush();
  }
}

// Until the screen shows the cancel (the loop has not come round, or the window has not
// been painted since), every key is on its way, however long after the cancel it comes.
TEST_F(HoldAfterCancel, EveryKeyIsHeldUntilTheScreenShowsTheCancel) {
  const std::int64_t cancel = CancelNow(Typed());
  ReadAt(cancel, 3000);
  KeyAt(Qt::Key_Return, 3000, cancel);
  QCoreApplication::processEvents();
  ReadAt(cancel, 3100);
  KeyAt(Qt::Key_5, 3100, cancel, "5");
  EXPECT_TRUE(Reached.Keys.empty());
  ReadAt(cancel, 3200);
  ShowCancel();
  ReadAt(cancel, 3200 + Hold + 100);
  KeyAt(Qt::Key_Return, 3200 + Hold + 100, cancel);
  EXPECT_EQ(Reached.Keys, std::vector<int>{Qt::Key_Return});
  Flush();
}

// A key held for the cancelled edit and kept down repeats as the same press, held however
// long it repeats, until the window system says it was let go (its repeats come with
// releases of their own, flagged as repeats or not); so do the repeats of a key kept down
// through the cancel. The program's own presses and releases of the key change nothing.
// The next press of its own acts.
TEST_F(HoldAfterCancel, AHeldKeyKeptDownIsHeldAsItRepeatsUntilReleased) {
  TInplacedEdit* e = Number();
  KeyAt(Qt::Key_7, 0, Clock.NowMs(), "7");
  KeyAt(Qt::Key_7, 0, Clock.NowMs(), "7", true);
  EXPECT_EQ(e->text(), "77");
  const std::int64_t cancel = CancelNow(e);
  ShowCancel();
  ReadAt(cancel, 100);
  KeyAt(Qt::Key_Return, 100, cancel);
  for (const std::int64_t repeat : {600, 1100, 3000}) {
    ReadAt(cancel, repeat);
    KeyUpAt(Qt::Key_Return, repeat, cancel, true);
    KeyAt(Qt::Key_Return, repeat, cancel, {}, true);
    KeyAt(Qt::Key_7, repeat, cancel, "7", true);
  }
  // Repeats the toolkit did not flag: a release and a press with one stamp.
  for (const std::int64_t repeat : {1500, 2000}) {
    ReadAt(cancel, repeat);
    for (const int key : {Qt::Key_Return, Qt::Key_7}) {
      KeyUpAt(key, repeat, cancel);
      KeyAt(key, repeat, cancel, key == Qt::Key_7 ? "7" : "");
    }
  }
  // The program's own press and release of a key (as a table hands a digit to the cell
  // it opened) are none of the operator's: the key is still the one kept down.
  for (const int key : {Qt::Key_Return, Qt::Key_7}) {
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
      QKeyEvent e(type, key, Qt::NoModifier, XKeyCode(key), 0, 0);
      QApplication::sendEvent(&Host, &e);
    }
  }
  ReadAt(cancel, 2500);
  KeyAt(Qt::Key_Return, 2500, cancel, {}, true);
  KeyAt(Qt::Key_7, 2500, cancel, "7", true);
  EXPECT_TRUE(Reached.Keys.empty());
  ReadAt(cancel, 3050);
  KeyUpAt(Qt::Key_Return, 3050, cancel);
  KeyUpAt(Qt::Key_7, 3050, cancel);
  ReadAt(cancel, 3100);
  KeyAt(Qt::Key_Return, 3100, cancel);
  KeyAt(Qt::Key_7, 3100, cancel, "7");
  EXPECT_EQ(Reached.Keys, (std::vector<int>{Qt::Key_Return, Qt::Key_7}));
  Flush();
}

// The program loses the keyboard while a key is down: its release goes to another window.
// The key is forgotten, so that its repeats, when the keyboard comes back with the key
// still down, are judged by their time rather than held as a key down through the cancel.
TEST_F(HoldAfterCancel, AKeyDownAsTheProgramLostTheKeyboardIsForgotten) {
  for (const bool lost : {false, true}) {
    SCOPED_TRACE(lost ? "the keyboard lost and back" : "the keyboard kept");
    KeyAt(Qt::Key_Down, 0, Clock.NowMs());
    // As the window system tells that none of the program's windows has the keyboard (the
    // offscreen platform never does), and then gives it back.
    if (lost) Q_EMIT qApp->focusWindowChanged(nullptr);
    Reached.Keys.clear();
    TInplacedEdit* e = Typed();
    const std::int64_t cancel = CancelNow(e);
    ShowCancel();
    ReadAt(cancel, Hold + 100);
    KeyUpAt(Qt::Key_Down, Hold + 100, cancel, true);
    KeyAt(Qt::Key_Down, Hold + 100, cancel, {}, true);
    EXPECT_EQ(Reached.Keys.empty(), !lost);
    ReadAt(cancel, Hold + 150);
    KeyUpAt(Qt::Key_Down, Hold + 150, cancel);
    ReadAt(cancel, 20000);
    KeyAt(Qt::Key_Down, 20000, cancel);
    Flush();
  }
}

// A key is held only while the operator was typing into the cancelled editor: not for an
// editor that took no key, nor for one whose window was not the active one (the operator
// works elsewhere). The cancel is told all the same. The operator's own end of an edit
// leaves the next key alone.
TEST_F(HoldAfterCancel, NothingIsHeldUnlessTheOperatorWasTypingIntoTheActiveWindow) {
  {
    SCOPED_TRACE("nothing typed");
    TInplacedEdit* e = Number();
    const std::int64_t cancel = CancelNow(e);
    EXPECT_EQ(Notices, std::vector<TEditCancelNotice>{TEditCancelNotice::Cancelled});
    EXPECT_FALSE(ConfirmKeyTakenAfterCancel(&Host));
    ReadAt(cancel, 100);
    KeyAt(Qt::Key_Return, 100, cancel);
    EXPECT_EQ(Reached.Keys, std::vector<int>{Qt::Key_Return});
    EXPECT_EQ(Notices.back(), TEditCancelNotice::None);
    Flush();
  }
  {
    SCOPED_TRACE("another window active");
    Reached.Keys.clear();
    Notices.clear();
    TInplacedEdit* e = Typed();
    QWidget other;
    other.resize(100, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ASSERT_EQ(Host.focusWidget(), e);
    Clock.AdvanceMs(40);
    const std::int64_t cancel = Clock.NowMs();
    CancelEditsInside(&Host);
    EXPECT_TRUE(e->Ended());
    EXPECT_EQ(Notices, std::vector<TEditCancelNotice>{TEditCancelNotice::Cancelled});
    EXPECT_FALSE(ConfirmKeyTakenAfterCancel(&Host));
    Host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Host));
    ReadAt(cancel, 100);
    KeyAt(Qt::Key_Return, 100, cancel);
    EXPECT_EQ(Reached.Keys, std::vector<int>{Qt::Key_Return});
    Flush();
  }
  for (const int key : {Qt::Key_Return, Qt::Key_Escape}) {
    SCOPED_TRACE("ended by the operator");
    Notices.clear();
    TInplacedEdit* e = Typed();
    KeyAt(key, 0, Clock.NowMs());
    EXPECT_TRUE(e->Ended());
    EXPECT_FALSE(ConfirmKeyTakenAfterCancel(&Host));
    EXPECT_TRUE(Notices.empty());
    Flush();
  }
}

TEST(TinyEditors, NegativeAndZeroSizesPlaceAndPaintAsEmpty) {
  QWidget parent;
  parent.resize(5, 5);
  parent.show();
  auto* e = new TInplacedEdit(&parent, 2, 2, -8, -3, RGBColor(0, 0, 0), "", edRight, true, false,
                              [] { return 1.0; }, [](double) {}, [](double&, int) {}, false);
  EXPECT_GE(e->width(), 0);
  EXPECT_GE(e->height(), 0);
  EXPECT_GE(e->SpinButton()->width(), 0);
  e->setText("123456");
  EXPECT_GE(e->width(), 0);
  e->SpinButton()->grab();
  auto* cell = new TInplacedEdit(&parent, TRect{3, 3, 1, 1}, true, false, nullptr, nullptr, [](double&, int) {}, false);
  EXPECT_EQ(cell->width(), 0);
  EXPECT_EQ(cell->SpinButton()->height(), 0);
  EXPECT_FALSE(cell->SpinButton()->isVisible());
  TLbSpeedButton button(&parent);
  button.resize(0, 0);
  button.SetCaption("");
  button.grab();
  button.resize(1, 1);
  button.SetCaption("&Caption");
  button.grab();
}

}  // namespace
