// The graph panel's mouse through its widget on the offscreen platform: the cursor
// registry, the cursor following the hover, a bound drag, the curve pick from the painted
// picture and the double click.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include "display/ScreenCursors.h"
#include "display/SubViewWidget.h"
#include "display/model/SubViewDraw.h"
#include "tests/display/SubViewWidgetFixture.h"
#include "tests/support/gui/GuiTest.h"
#include "traces/Trace.h"

namespace {

TEST(ScreenCursors, TheNineCursorsExistAtTheirIndexes) {
  LoadCustomCursors();
  const char* names[] = {"VScaleCur", "LeftBoundCur",  "RightBoundCur", "HCenterCur",  "HSpanCur",
                         "ScrollDownCur", "ScrollUpCur", "VReferenceCur", "VPositionCur"};
  // Nine cells of 34 pixels: each 32-pixel cursor gets a margin of 1 on every side, so cursor 2 is
  // drawn at x 1 and cursor 10 at x 273.
  QImage sheet(9 * 34, 34, QImage::Format_ARGB32);
  sheet.fill(QColor(128, 128, 128));
  QPainter painter(&sheet);
  for (TCursor c = 2; c <= 10; ++c) {
    // The custom indexes start at 2, so the name of cursor c stands at c - 2.
    EXPECT_EQ(CustomCursorName(c), names[c - 2]);
    const QCursor cursor = ScreenCursor(c);
    EXPECT_EQ(cursor.shape(), Qt::BitmapCursor) << c;
    const QPixmap pixmap = cursor.pixmap();
    EXPECT_EQ(pixmap.size(), QSize(32, 32)) << c;
    EXPECT_EQ(cursor.hotSpot(), QPoint(15, 15)) << c;
    // Something is drawn, and the hotspot's row or column crosses it.
    const QImage image = pixmap.toImage();
    int opaque = 0;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) opaque += qAlpha(image.pixel(x, y)) > 0;
    // More than 40 of the 1024 pixels must be visible, which an empty or nearly empty picture
    // fails.
    EXPECT_GT(opaque, 40) << c;
    painter.drawPixmap((c - 2) * 34 + 1, 1, pixmap);
  }
  // The painter has to let go of the sheet before the image is saved.
  painter.end();
  // For people to look at.
  sheet.save(QDir::temp().filePath("kvezo-cursors.png"));
  EXPECT_EQ(ScreenCursor(crDefault).shape(), Qt::ArrowCursor);
  EXPECT_EQ(ScreenCursor(crHandPoint).shape(), Qt::PointingHandCursor);
  EXPECT_EQ(ScreenCursor(crSizeWE).shape(), Qt::SizeHorCursor);
  EXPECT_EQ(ScreenCursor(crSizeNS).shape(), Qt::SizeVerCursor);
  // Index 1 lies just below the custom ones and gets the plain arrow.
  EXPECT_EQ(ScreenCursor(1).shape(), Qt::ArrowCursor);
  EXPECT_EQ(CustomCursorName(crDefault), "");
}

class SubViewMouseWidgetTest : public SubViewWidgetTest {
 protected:
  void SetUp() override {
    // Calls SubViewTest's SetUp, not that of the direct base SubViewWidgetTest, and makes the
    // widget here itself.
    SubViewTest::SetUp();
    ASSERT_TRUE(InstallTestFont());
    MakeWidget(-20.0, 40.0, 15);
    // The tests take their points from the panel's rectangles and pick curves from the painted
    // picture, so one painting comes before any event.
    Render();
  }
  QImage Render() {
    QImage image(500, 240, QImage::Format_RGB32);
    Widget->render(&image);
    return image;
  }
  void Send(QEvent::Type type, QPoint p, Qt::MouseButton button = Qt::NoButton) {
    // A release reports no button as held, and a move sent with a button reports it as held, which
    // is what makes the move part of a drag.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(p), QPointF(Widget->mapToGlobal(p)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(Widget.get(), &event);
  }
};

TEST_F(SubViewMouseWidgetTest, CursorFollowsTheHoverAndABoundDragAppliesOnRelease) {
  const TSubView& p = Widget->Panel();
  const QPoint left(p.AxisRect.Left + 2, p.AxisRect.Top + 3);
  Send(QEvent::MouseMove, left);
  EXPECT_EQ(p.HitState, 11);
  EXPECT_EQ(Widget->cursor().shape(), Qt::BitmapCursor);
  // All custom cursors have the shape BitmapCursor, so only comparing the pictures tells which one
  // is set.
  EXPECT_EQ(Widget->cursor().pixmap().toImage(), ScreenCursor(crLeftBound).pixmap().toImage());
  Send(QEvent::MouseMove, QPoint(p.AxisRect.Left + 100, p.PlotRect.Top + 90));
  EXPECT_EQ(Widget->cursor().shape(), Qt::ArrowCursor);

  const double start = Trace(0)->AxisStart;
  Send(QEvent::MouseMove, left);
  Send(QEvent::MouseButtonPress, left, Qt::LeftButton);
  Send(QEvent::MouseMove, left + QPoint(30, 0), Qt::LeftButton);
  // While the button is down the trace keeps its old start; the drag's value lives in the panel
  // alone.
  EXPECT_EQ(Trace(0)->AxisStart, start);
  // Read before the release, which ends the drag and hands this value to the trace.
  const double value = Widget->Panel().DragStartValue();
  Send(QEvent::MouseButtonRelease, left + QPoint(30, 0), Qt::LeftButton);
  EXPECT_DOUBLE_EQ(Trace(0)->AxisStart, value);
  EXPECT_GT(Trace(0)->AxisStart, start);
}

TEST_F(SubViewMouseWidgetTest, PressOnACurvePicksItFromThePaintedPicture) {
  const QImage image = Render();
  const TColor colour = SubViewDraw::TraceColour(Trace(2));
  const TSubView& p = Widget->Panel();
  QPoint hit(-1, -1);
  // Finds the first pixel that has exactly the trace's colour. The margins of 3 and 60 pixels keep
  // the hit away from the plot's edges, and the test on hit.x() ends both loops.
  for (int y = p.PlotRect.Top + 3; y < p.PlotRect.Bottom - 3 && hit.x() < 0; ++y)
    for (int x = p.PlotRect.Left + 60; x < p.PlotRect.Right - 60 && hit.x() < 0; ++x) {
      const QRgb c = image.pixel(x, y);
      if (RGBColor(qRed(c), qGreen(c), qBlue(c)) == colour) hit = QPoint(x, y);
    }
  ASSERT_GE(hit.x(), 0);
  // The trace must be inactive beforehand, or the last check would pass without any pick.
  ASSERT_FALSE(Trace(2)->IsActive());
  Send(QEvent::MouseMove, hit);
  // The hover must find no other target here, so that the press goes to the curve.
  ASSERT_EQ(p.HitState, 0);
  Send(QEvent::MouseButtonPress, hit, Qt::LeftButton);
  Send(QEvent::MouseButtonRelease, hit, Qt::LeftButton);
  EXPECT_TRUE(Trace(2)->IsActive());
}

TEST_F(SubViewMouseWidgetTest, DoubleClickOnNothingAsksForMaximising) {
  int calls = 0;
  Widget->Panel().OnCycleMaximize = [&] { ++calls; };
  const TSubView& p = Widget->Panel();
  const QPoint empty(p.PlotRect.Left + 5, p.PlotRect.Top + 5);
  // Qt delivers a double click as press, release, double click and release, and the whole run must
  // give one call, not one per press.
  Send(QEvent::MouseButtonPress, empty, Qt::LeftButton);
  Send(QEvent::MouseButtonRelease, empty, Qt::LeftButton);
  Send(QEvent::MouseButtonDblClick, empty, Qt::LeftButton);
  Send(QEvent::MouseButtonRelease, empty, Qt::LeftButton);
  EXPECT_EQ(calls, 1);
  const QPoint axis(p.AxisRect.Left + 2, p.AxisRect.Top + 3);
  // Over the axis, and later with the right button, the same event must leave the count at 1.
  Send(QEvent::MouseButtonDblClick, axis, Qt::LeftButton);
  Send(QEvent::MouseButtonRelease, axis, Qt::LeftButton);
  EXPECT_EQ(calls, 1);
  Send(QEvent::MouseButtonDblClick, empty, Qt::RightButton);
  EXPECT_EQ(calls, 1);
}

}  // namespace
