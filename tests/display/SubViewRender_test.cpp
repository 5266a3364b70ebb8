// The graph panel rendered through its widget on the offscreen platform: grid, frame and
// curve at the pixels the mappings give, in the display colours and trace widths, and
// the same pixels as the recorder's replay of the same panel.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QImage>
#include <QPainter>
#include <QResizeEvent>
#include <functional>

#include "controls/QPainterCanvas.h"
#include "display/SubViewWidget.h"
#include "platform/RecordingCanvas.h"
#include "tests/display/SubViewWidgetFixture.h"
#include "tests/support/gui/GuiTest.h"
#include "traces/Trace.h"

namespace {

class SubViewRenderTest : public SubViewWidgetTest {
 protected:
  void SetUp() override {
    SubViewTest::SetUp();
    ASSERT_TRUE(InstallTestFont());
    // A ramp from -40 to +40 over the points: it leaves the plot at both ends.
    MakeWidget(-80.0, 160.0, 10);
  }
  QImage Render() {
    QImage image(500, 240, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    Widget->render(&image);
    return image;
  }
};

TEST_F(SubViewRenderTest, GridFrameAndCurvesLieWhereTheMappingsSay) {
  for (int width = 1; width <= 3; ++width) {
    Display->SetTraceWidth(width);
    Widget->Panel().InvalidateGraticule();
    const QImage image = Render();
    const TSubView& p = Widget->Panel();
    const TRect plot = p.PlotRect;
    ASSERT_GT(plot.Bottom - plot.Top, 50);
    const TColor grid = ScaleColor(ColorToRGB(Display->GridColor), 0.3);
    const TColor frame = ColorToRGB(Display->GridColor);
    // Frame corners and edges.
    for (auto [x, y] : {std::pair{plot.Left, plot.Top}, {plot.Right - 1, plot.Bottom - 1}, {plot.Left, plot.Top + 40}})
      EXPECT_EQ(PixelOf(image, x, y), frame) << x << "," << y;
    // A horizontal grid row and a vertical grid column, away from the curves.
    const int divisions = 10;
    const int row = static_cast<int>(plot.Bottom - ((plot.Bottom - plot.Top - 1.0) / divisions * 9 + 0.5));
    EXPECT_EQ(PixelOf(image, plot.Left + 3, row), grid);
    const int column = p.ValueToX(Trace(0), 3e8);
    EXPECT_EQ(PixelOf(image, column, plot.Bottom - 3), grid);
    // The active trace's curve at a point in the plot, with its width below it.
    const TColor colour = ColorToRGB(Display->TraceColor[0]);
    const int i = Channel->Range->GetScanPointCount() / 2;
    const int x = p.ValueToX(Trace(0), Trace(0)->GetPointStimulus(i));
    const int y = p.ValueToY(Trace(0), Trace(0)->DisplayData[static_cast<std::size_t>(i)].Re);
    int inked = 0;
    for (int dy = -3; dy <= 3; ++dy) inked += PixelOf(image, x, y + dy) == colour;
    EXPECT_GE(inked, width) << width;
    EXPECT_LE(inked, width + 2) << width;

    // The recorder's replay of the same panel, same layout, agrees inside the plot.
    TRecordingCanvas recorder;
    Widget->Panel().Paint(recorder);
    const TBitmap replay = recorder.Replay(500, 240, RGBColor(255, 0, 255));
    int differing = 0;
    for (int yy = plot.Top; yy < plot.Bottom; ++yy)
      for (int xx = plot.Left; xx < plot.Right; ++xx) differing += PixelOf(image, xx, yy) != replay.Pixel(xx, yy);
    EXPECT_EQ(differing, 0) << width;
    if (differing != 0) SaveGrabForPeople(image, "graph-panel-" + std::to_string(width));
  }
}

TEST_F(SubViewRenderTest, CircleIsAClosedRingOnTheScreen) {
  QImage image(40, 40, QImage::Format_RGB32);
  image.fill(Qt::black);
  {
    QPainter painter(&image);
    TQPainterCanvas canvas(painter);
    canvas.Pen.Color = RGBColor(255, 255, 255);
    Widget->Panel().DrawCircle(canvas, 20, 20, 5);
  }
  const TColor white = RGBColor(255, 255, 255);
  for (auto [x, y] : {std::pair{15, 20}, {25, 20}, {20, 15}, {20, 25}, {17, 16}, {23, 24}})
    EXPECT_EQ(PixelOf(image, x, y), white) << x << "," << y;
  EXPECT_EQ(PixelOf(image, 20, 20), RGBColor(0, 0, 0));
}

TEST_F(SubViewRenderTest, ResizeLeaveAndFocusLoss) {
  Render();
  EXPECT_FALSE(Widget->Panel().GraticuleInvalid);
  QResizeEvent resize(QSize(400, 300), QSize(500, 240));
  QApplication::sendEvent(Widget.get(), &resize);
  EXPECT_TRUE(Widget->Panel().GraticuleInvalid);
  EXPECT_EQ(Widget->Panel().Width, 400);
  Widget->Panel().Traces[1].ItemHover[2] = true;
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(Widget.get(), &leave);
  EXPECT_FALSE(Widget->Panel().Traces[1].ItemHover[2]);
  EXPECT_EQ(Owner.Repaints, 1);
  EXPECT_EQ(Widget->Panel().ScreenX0, 100);
}

// Losing the mouse or the focus clears the hover flags of every entry and asks for one
// repaint, and only when a flag was set.
TEST_F(SubViewRenderTest, LeaveAndFocusLossClearTheHover) {
  struct TCase {
    const char* Name;
    std::function<void(QWidget*)> Send;
  } cases[] = {
      {"leave", [](QWidget* w) {
         QEvent e(QEvent::Leave);
         QApplication::sendEvent(w, &e);
       }},
      {"focus out", [](QWidget* w) {
         QFocusEvent e(QEvent::FocusOut, Qt::TabFocusReason);
         QApplication::sendEvent(w, &e);
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TSubView& p = Widget->Panel();
    Owner.Repaints = 0;
    c.Send(Widget.get());
    EXPECT_EQ(Owner.Repaints, 0);
    p.Traces[0].ItemHover[0] = true;
    p.Traces[2].ItemHover[7] = true;
    c.Send(Widget.get());
    EXPECT_EQ(Owner.Repaints, 1);
    for (const TTraceDesc& d : p.Traces)
      for (bool hover : d.ItemHover) EXPECT_FALSE(hover);
  }
}

}  // namespace
