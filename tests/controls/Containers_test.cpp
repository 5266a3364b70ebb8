/*
 * Exercises four container widgets: a progress gauge, a border that changes colours on a warning,
 * a layout that stacks children along the edges, and a scroll box that can follow the focus. The
 * gauge's animation runs on a hand-driven event loop with a fake clock, so its ticks can be
 * counted exactly. Layout tests call setGeometry themselves and compare rectangles worked out from
 * the sizes and the padding. The border and scroll box tests go through real Qt painting and focus
 * handling.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include "controls/AlignLayout.h"
#include "controls/Border.h"
#include "controls/ScrollBox2.h"
#include "controls/imGauge.h"
#include "tests/support/ManualEventLoop.h"

namespace {

// Going past 100 restarts at 0, so 98 + 3 gives 0 while 99 + 1 still gives 100. In the two-way
// mode that restart also reverses the direction.
TEST(TimGauge, NextWrapsWithoutOverflowAndTurnsWhenGoingBothWays) {
  TimGauge gauge;
  gauge.SetPercent(98);
  gauge.Next(3);
  EXPECT_EQ(gauge.Percent(), 0);
  EXPECT_TRUE(gauge.MovingRight());  // one way: starts again from the left
  gauge.SetGaugeDirection(gdBoth);
  EXPECT_TRUE(gauge.MovingRight());  // keeps the running direction
  gauge.SetPercent(98);
  gauge.Next(3);
  EXPECT_EQ(gauge.Percent(), 0);
  EXPECT_FALSE(gauge.MovingRight());
  gauge.SetPercent(99);
  gauge.Next(1);
  EXPECT_EQ(gauge.Percent(), 100);
  // In 32-bit unsigned arithmetic 100 + 0xFFFFFFFF wraps to 99, which would pass for a valid
  // percentage; the expected 0 rules that out.
  gauge.Next(0xFFFFFFFFu);
  EXPECT_EQ(gauge.Percent(), 0);
  gauge.SetGaugeDirection(gdLeft);
  EXPECT_FALSE(gauge.MovingRight());
  gauge.SetGaugeDirection(gdRight);
  EXPECT_TRUE(gauge.MovingRight());
}

// Out-of-range values are treated in two ways: percent and gauge size are clamped, while a step
// size of 100 or more is ignored and the former step stays.
TEST(TimGauge, SettersClampAndIgnore) {
  TimGauge gauge;
  gauge.resize(14, 10);
  gauge.SetPercent(250);
  EXPECT_EQ(gauge.Percent(), 100);
  gauge.SetPercent(-3);
  EXPECT_EQ(gauge.Percent(), 0);
  gauge.SetStepSize(150);
  EXPECT_EQ(gauge.StepSize(), 1u);
  gauge.SetStepSize(100);
  EXPECT_EQ(gauge.StepSize(), 1u);
  gauge.SetStepSize(99);
  EXPECT_EQ(gauge.StepSize(), 99u);
  // Clamped to 14, the width given to the widget above.
  gauge.SetGaugeSize(50);
  EXPECT_EQ(gauge.GaugeSize(), 14u);
  gauge.SetGaugeSize(12);
  EXPECT_EQ(gauge.GaugeSize(), 12u);
}

TEST(TimGauge, AnimatesOnTheEventLoopTimer) {
  FakeClock clock;
  TAppContext::Instance().Install<IEventLoop>(std::make_unique<ManualEventLoop>(clock));
  TimGauge gauge;
  gauge.StartAnimation();
  EXPECT_TRUE(gauge.IsAnimating());
  // The condition is never true, so the loop runs the full 100 ms of fake time.
  EventLoop->pumpUntil([] { return false; }, 100);  // ten 10 ms ticks
  EXPECT_EQ(gauge.Percent(), 10);
  gauge.SetStepSize(5);
  // Changed while the animation runs: 100 ms now holds five ticks of 5, which takes 10 to 35.
  gauge.SetInterval(20);
  EventLoop->pumpUntil([] { return false; }, 100);
  EXPECT_EQ(gauge.Percent(), 35);
  gauge.StopAnimation();
  EventLoop->pumpUntil([] { return false; }, 100);
  EXPECT_EQ(gauge.Percent(), 35);
  // A step made by hand works with the animation stopped: 35 + 5 = 40.
  gauge.DoStep(&gauge);
  EXPECT_EQ(gauge.Percent(), 40);
  // An interval of 0 runs no timer.
  gauge.SetInterval(0);
  gauge.StartAnimation();
  EventLoop->pumpUntil([] { return false; }, 100);
  EXPECT_EQ(gauge.Percent(), 40);
}

TEST(TBorder, WarningSwitchesBackgroundAndFontColour) {
  TBorder border;
  border.resize(40, 20);
  border.SetColor(RGBColor(10, 20, 30));
  border.SetWarningColor(RGBColor(200, 0, 0));
  border.SetFontColor(RGBColor(1, 1, 1));  // takes effect at the next change of Warning
  EXPECT_EQ(border.PanelFontColor(), clWindowText);
  border.SetWarning(true);
  // The warning's font is white whatever font colour was set; the colour set above appears once
  // the warning ends.
  EXPECT_EQ(border.PanelFontColor(), RGBColor(255, 255, 255));
  EXPECT_EQ(border.palette().color(QPalette::WindowText), QColor(255, 255, 255));
  QImage image = border.grab().toImage();
  // The middle of the 40 by 20 widget, so the background is sampled away from the edges.
  EXPECT_EQ(image.pixelColor(20, 10), QColor(200, 0, 0));
  border.SetWarning(false);
  EXPECT_EQ(border.PanelFontColor(), RGBColor(1, 1, 1));
  image = border.grab().toImage();
  EXPECT_EQ(image.pixelColor(20, 10), QColor(10, 20, 30));
}

TEST(TBorder, ChildrenStackInsideAPaddingOfTwo) {
  TBorder border;
  border.resize(100, 50);
  auto* label = new QLabel(&border);
  label->resize(10, 12);
  border.Layout()->AddWidget(label, TAlign::alTop);
  // Applied by hand because the border is not shown. The label keeps its height of 12 and is
  // stretched to 100 - 2 * 2 = 96.
  border.Layout()->setGeometry(border.rect());
  EXPECT_EQ(label->geometry(), QRect(2, 2, 96, 12));
}

// A child whose size hint is its width.
class THinted : public QWidget {
 public:
  using QWidget::QWidget;
  QSize sizeHint() const override { return {30, 7}; }
};

// Top and bottom take the full width first, whatever the order of adding; left and right share the
// height between them, and the client gets the rest. Here the client spans 50 to 193 across and 12
// to 84 down.
TEST(AlignLayout, EdgesStackInOrderAroundTheClient) {
  QWidget parent;
  parent.resize(200, 100);
  auto* layout = new AlignLayout(&parent, 2);
  const auto child = [&](TAlign align, int w, int h, bool autoSize = false) {
    QWidget* c = autoSize ? new THinted(&parent) : new QWidget(&parent);
    c->resize(w, h);
    layout->AddWidget(c, align, autoSize);
    return c;
  };
  QWidget* client = child(TAlign::alClient, 1, 1);  // added first, placed last
  QWidget* left = child(TAlign::alLeft, 18, 5);
  QWidget* top = child(TAlign::alTop, 5, 10);
  QWidget* bottom = child(TAlign::alBottom, 5, 14);
  // Sized by its hint, so it is 30 wide and not 3: it follows the first left child at 20 and ends
  // at 50.
  QWidget* badge = child(TAlign::alLeft, 3, 3, true);
  QWidget* right = child(TAlign::alRight, 5, 5);
  auto* loose = new QWidget(&parent);
  loose->setGeometry(7, 8, 9, 10);
  layout->addWidget(loose);  // no edge: stays where placed
  parent.show();
  layout->setGeometry(parent.rect());
  // As left, top, right, bottom.
  const auto edges = [](const QWidget* w) {
    const QRect g = w->geometry();
    return std::vector<int>{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
  };
  EXPECT_EQ(edges(top), (std::vector<int>{2, 2, 198, 12}));
  EXPECT_EQ(edges(bottom), (std::vector<int>{2, 84, 198, 98}));
  EXPECT_EQ(edges(left), (std::vector<int>{2, 12, 20, 84}));
  EXPECT_EQ(edges(badge), (std::vector<int>{20, 12, 50, 84}));
  EXPECT_EQ(edges(right), (std::vector<int>{193, 12, 198, 84}));
  EXPECT_EQ(edges(client), (std::vector<int>{50, 12, 193, 84}));
  EXPECT_EQ(loose->geometry(), QRect(7, 8, 9, 10));

  // A hidden child gives up its room: the badge moves from 20 to 2 and the client starts at 32.
  left->hide();
  layout->setGeometry(parent.rect());
  EXPECT_EQ(edges(badge), (std::vector<int>{2, 12, 32, 84}));
  EXPECT_EQ(edges(client), (std::vector<int>{32, 12, 193, 84}));

  // The layout follows a resize of its parent by itself.
  parent.resize(300, 100);
  QApplication::processEvents();
  EXPECT_EQ(edges(right), (std::vector<int>{293, 12, 298, 84}));
}

// The parameter says whether scrolling to the focused child is enabled.
class ScrollBox : public ::testing::TestWithParam<bool> {};

TEST_P(ScrollBox, FocusedChildIsScrolledIntoViewOnlyWhenEnabled) {
  const bool enabled = GetParam();
  TScrollBox2 box;
  box.resize(120, 100);
  auto* content = new QWidget;
  content->resize(100, 1000);
  auto* near = new QLineEdit(content);
  near->setGeometry(0, 10, 80, 20);
  auto* far = new QLineEdit(content);
  far->setGeometry(0, 800, 80, 20);
  box.setWidget(content);
  box.SetAutoScrollInViewEnabled(enabled);
  box.show();
  box.activateWindow();
  // The focus checks need an active window, so the test stops here if it does not become one.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
  near->setFocus();
  QApplication::processEvents();
  ASSERT_EQ(box.verticalScrollBar()->value(), 0);
  far->setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(far->hasFocus());
  if (enabled) {
    // The far field ends at 820 and the box is 100 high, so showing it whole needs a scroll of at
    // least 720.
    EXPECT_GT(box.verticalScrollBar()->value(), 700);
  } else {
    EXPECT_EQ(box.verticalScrollBar()->value(), 0);
  }
  // Qt's scroll area has its own scrolling for focus moved by Tab, a separate route from setFocus,
  // so the disabled setting is checked for it too.
  near->setFocus();
  QTest::keyClick(near, Qt::Key_Tab);  // focus moved by the keyboard
  QApplication::processEvents();
  ASSERT_TRUE(far->hasFocus());
  if (!enabled) {
    EXPECT_EQ(box.verticalScrollBar()->value(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(AutoScroll, ScrollBox, ::testing::Bool());

}  // namespace
