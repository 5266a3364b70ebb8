// The channel window's widgets on the offscreen platform: object names, the frame's border
// rows in the active and inactive colours on both canvases, the footer's labels where the
// placement puts them over the window colour, hidden badges without ink, hover, clicks and
// popups reaching the model, and a grab with traces for people to look at.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QRadioButton>
#include <cmath>

#include "controls/Border.h"
#include "controls/QPainterCanvas.h"
#include "display/SubViewWidget.h"
#include "display/ViewFrame.h"
#include "display/model/DisplayProperties.h"
#include "platform/RecordingCanvas.h"
#include "tests/display/model/ViewFixture.h"
#include "tests/support/gui/GuiTest.h"

namespace {

// Runs the channel window's frame in place of the bare view of the base fixture. Tests set state
// on the model through M() and read the outcome from the widgets or from the image Render returns.
// The window is not shown by the fixture, which is why the tests ask isVisibleTo(Window) rather
// than isVisible.
class ViewFrameTest : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    ASSERT_TRUE(InstallTestFont());
    TAppContext::Instance().Install(std::make_unique<TDisplayProperties>(1024));
    // The base fixture's own view goes before the frame is built, so the tests work with the view
    // inside the frame.
    View.reset();
    Window = std::make_unique<TViewFrame>(3, nullptr, Scanner.get());
    Window->resize(W, H);
    Window->Model().OnSweepShown = [this](TObject*) { Redraws.push_back(Clock.NowMs() - Created); };
    Window->Model().MainWindow = &Main;
  }
  // The frame was given raw pointers to Scanner and Main, so it is destroyed before the base
  // fixture takes its objects down.
  void TearDown() override {
    Window.reset();
    ViewTest::TearDown();
  }
  TView& M() { return Window->Model(); }
  // The magenta ground marks whatever the frame leaves unpainted. The border test hands the same
  // colour to the recorder's replay, so both pictures start from equal pixels.
  QImage Render() {
    QImage image(W, H, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    Window->render(&image);
    return image;
  }
  // The footer's origin in the window.
  QPoint FooterOrigin() const { return Window->Footer->mapTo(Window.get(), QPoint(0, 0)); }
  // Sends a press and a release straight to the widget at its centre, both handled before Click
  // returns. The release carries NoButton as the held buttons because Qt reports the state after
  // the event there. The widget must outlive the press, since the release goes to the same
  // pointer.
  void Click(QWidget* w, Qt::MouseButton button = Qt::LeftButton) {
    const QPointF p(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, p, w->mapToGlobal(p), button, button, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, p, w->mapToGlobal(p), button, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
  }
  // Window and image share this size, so an image pixel is a window coordinate.
  static constexpr int W = 420, H = 300;
  std::unique_ptr<TViewFrame> Window;
};

TEST_F(ViewFrameTest, ComponentsCarryTheirNames) {
  EXPECT_EQ(Window->objectName(), "View3");
  EXPECT_EQ(M().Tag, 3);
  for (const char* name : {"OutterBorder", "InnerBorder", "PaintArea", "pnFOMState", "Footer", "pnSweep", "SweepProgress",
                           "pnCor", "lbCor", "pnSim", "lbSim", "lbStartName", "lbAverStatus", "pnTitle", "lbTitle",
                           "lbFOMStopValue2", "SubView0", "SubView15"})
    EXPECT_NE(Window->findChild<QWidget*>(name), nullptr) << name;
  EXPECT_EQ(Window->minimumSize(), QSize(50, 50));
  EXPECT_EQ(Window->font().family(), "Kvezo Tahoma");
  EXPECT_EQ(Window->font().pixelSize(), 11);
  EXPECT_EQ(Window->PaintArea->font().family(), "Kvezo Lucida");
}

// A child that was not hidden explicitly appears together with its parent, so parent.show() is
// enough to make the frame visible. From there visibility must follow the model's enabled state in
// both directions.
TEST_F(ViewFrameTest, DisabledWindowIsHiddenInItsParent) {
  QWidget parent;
  Window->setParent(&parent);
  parent.show();
  EXPECT_TRUE(Window->isVisible());
  M().SetEnabled(false);
  EXPECT_FALSE(Window->isVisible());
  EXPECT_FALSE(Window->isEnabled());
  M().SetEnabled(true);
  EXPECT_TRUE(Window->isVisible());
  EXPECT_TRUE(Window->isEnabled());
  // Detached before the local parent is destroyed: a QWidget deletes its children, and the frame
  // would then be deleted a second time by the fixture's unique_ptr.
  Window->setParent(nullptr);
}

TEST_F(ViewFrameTest, OuterBorderRowsShowActiveOrInactiveOnBothCanvases) {
  struct Case {
    bool Active;
    TColor Row0, Row1, Last, BeforeLast;
  };
  const Case cases[] = {
      {true, RGBColor(255, 255, 255), RGBColor(246, 242, 230), RGBColor(76, 72, 60), RGBColor(146, 142, 130)},
      {false, RGBColor(190, 187, 180), RGBColor(160, 157, 150), RGBColor(0, 0, 0), RGBColor(60, 57, 50)},
  };
  // Look() is read after SetActive, so the recorder paints the same state as the widget. Only the
  // two outermost rows at the top and bottom are compared, at columns 10, 210 and 410, clear of
  // the corners where the side borders meet them.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Active);
    M().SetActive(c.Active);
    const QImage image = Render();
    TRecordingCanvas recorder;
    PaintBorder(recorder, W, H, Window->OutterBorder->Look());
    const TBitmap replay = recorder.Replay(W, H, RGBColor(255, 0, 255));
    for (int x : {10, W / 2, W - 10}) {
      EXPECT_EQ(PixelOf(image, x, 0), c.Row0) << x;
      EXPECT_EQ(PixelOf(image, x, 1), c.Row1) << x;
      EXPECT_EQ(PixelOf(image, x, H - 1), c.Last) << x;
      EXPECT_EQ(PixelOf(image, x, H - 2), c.BeforeLast) << x;
      EXPECT_EQ(replay.Pixel(x, 0), c.Row0) << x;
      EXPECT_EQ(replay.Pixel(x, 1), c.Row1) << x;
      EXPECT_EQ(replay.Pixel(x, H - 1), c.Last) << x;
      EXPECT_EQ(replay.Pixel(x, H - 2), c.BeforeLast) << x;
    }
    EXPECT_EQ(Window->InnerBorder->Color(), M().Color) << "both borders take the frame's colour";
  }
}

// Checks the footer both ways: each shown label with a caption has ink within its own columns, and
// no ink lies outside the boxes the model accounts for.
TEST_F(ViewFrameTest, FooterLabelsInkWhereThePlacementPutsThem) {
  M().SetActive(true);
  M().UpdateLayout();
  const QImage image = Render();
  const QPoint origin = FooterOrigin();
  const TColor window = ColorToRGB(M().Color);
  // The label positions index the column table below, which is sized by the widget, so the model's
  // width has to be the real one.
  ASSERT_EQ(M().FooterWidth, Window->Footer->width());
  const int top = origin.y(), bottom = origin.y() + Window->Footer->height();
  // Columns of the footer row holding ink.
  std::vector<bool> inked(static_cast<std::size_t>(Window->Footer->width()), false);
  // Folds the footer's rows into one flag per column: a single pixel that differs from the window
  // colour marks the column.
  for (int x = 0; x < Window->Footer->width(); ++x)
    for (int y = top; y < bottom; ++y)
      if (PixelOf(image, origin.x() + x, y) != window) inked[static_cast<std::size_t>(x)] = true;
  // Every column with ink belongs to the gauge, a shown badge or a shown label.
  std::vector<std::pair<int, int>> boxes;
  int x = 0;
  if (M().SweepVisible) boxes.push_back({0, TView::SweepPanelWidth});
  // Badges are packed from the right edge of the gauge's space, which is kept even when the gauge
  // is hidden. A hidden badge takes no width, so the next shown one moves up to its place.
  x = TView::SweepPanelWidth;
  for (const TBadgeState& b : M().Badges) {
    if (!b.Visible) continue;
    boxes.push_back({x, x + b.Width});
    x += b.Width;
  }
  int shownLabels = 0;
  for (int l = 0; l < FooterLabelCount; ++l) {
    const TLabelState& s = M().Labels[static_cast<std::size_t>(l)];
    if (!s.Visible || s.Caption.empty()) continue;
    ++shownLabels;
    boxes.push_back({s.Left, s.Left + s.Width});
    int ink = 0;
    for (int c = s.Left; c < s.Left + s.Width; ++c) ink += inked[static_cast<std::size_t>(c)] ? 1 : 0;
    EXPECT_GT(ink, 0) << s.Caption;
  }
  // Guards against an empty pass: with no labels shown, the loop above would have checked nothing.
  EXPECT_GE(shownLabels, 5);
  for (int c = 0; c < Window->Footer->width(); ++c) {
    if (!inked[static_cast<std::size_t>(c)]) continue;
    bool inside = false;
    // Boxes are half open: a box of left 10 and width 5 covers columns 10 to 14.
    for (const auto& [l, r] : boxes) inside = inside || (c >= l && c < r);
    EXPECT_TRUE(inside) << "ink at footer column " << c;
  }
  // Between the points label and the next one: the window colour itself.
  const TLabelState& points = M().Labels[lbPoints];
  EXPECT_EQ(PixelOf(image, origin.x() + points.Left - 1, top + 5), window);
}

TEST_F(ViewFrameTest, HiddenBadgesLeaveNoInk) {
  M().UpdateLayout();
  ASSERT_TRUE(M().Badges[pnCor].Visible);
  // isVisibleTo tells whether the badge would show if the window did; isVisible would be false for
  // a window that is not on screen.
  ASSERT_TRUE(Window->BadgePanels[pnCor]->isVisibleTo(Window.get()));
  M().BeginPrintCapture(true);
  const QImage image = Render();
  const QPoint origin = FooterOrigin();
  const TColor window = ColorToRGB(M().Color);
  // With the badges gone the first label starts 4 pixels after the gauge's space. The gauge is
  // hidden as well, but its width stays reserved, so the whole stretch up to the label must be
  // bare window colour.
  EXPECT_EQ(M().Labels[lbStartName].Left, TView::SweepPanelWidth + 4);
  for (int x = 0; x < M().Labels[lbStartName].Left; ++x)
    for (int y = 0; y < Window->Footer->height(); ++y)
      ASSERT_EQ(PixelOf(image, origin.x() + x, origin.y() + y), window) << x << "," << y;
  // The plain capture's outline in place of the border.
  EXPECT_EQ(PixelOf(image, W / 2, 0), RGBColor(0, 0, 0));
  M().EndPrintCapture();
  EXPECT_TRUE(Window->BadgePanels[pnCor]->isVisibleTo(Window.get()));
  EXPECT_TRUE(Window->pnSweep->isVisibleTo(Window.get()));
}

TEST_F(ViewFrameTest, PanelsLieAtTheLayoutRectangles) {
  M().Channel->SetTraceCount(4);
  M().SetTraceLayout(7);
  // Rendering makes Qt activate the pending layouts and deliver the resizes of a window that was
  // never shown, so the sizes read below are settled.
  Render();
  const QSize area = Window->PaintArea->size();
  EXPECT_EQ(M().PaintAreaWidth, area.width());
  for (int i = 0; i < TView::PanelMax; ++i) {
    // Right and Bottom are exclusive, so their differences to Left and Top are the width and
    // height that QRect takes.
    const TRect& r = M().PanelRects[static_cast<std::size_t>(i)];
    QWidget* host = Window->SubViews[static_cast<std::size_t>(i)];
    EXPECT_EQ(host->isVisibleTo(Window.get()), i < 4) << i;
    if (i < 4) {
      EXPECT_EQ(host->geometry(), QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top)) << i;
    }
  }
  // The last panel ends exactly at the area's far corner: no strip is lost to rounding when the
  // area is divided.
  EXPECT_EQ(M().PanelRects[3].Right, area.width());
  EXPECT_EQ(M().PanelRects[3].Bottom, area.height());
}

TEST_F(ViewFrameTest, HoverClicksAndPressesReachTheModel) {
  int downs = 0;
  M().OnMouseDown = [&downs](TObject*, TMouseButton, unsigned, int, int) { ++downs; };
  QLabel* points = Window->FooterLabels[lbPoints];
  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(points, &enter);
  EXPECT_TRUE(M().Labels[lbPoints].Hover);
  EXPECT_TRUE(points->font().underline());
  EXPECT_EQ(FromQColor(points->palette().color(QPalette::WindowText)), RGBColor(0, 0, 128));
  // A press on another part ends the highlight and reaches the frame's mouse-down once.
  Click(Window->SubViews[0]);
  EXPECT_FALSE(M().Labels[lbPoints].Hover);
  EXPECT_FALSE(points->font().underline());
  EXPECT_EQ(downs, 1);

  // The click on a label counts as a mouse-down of the frame too, and opens one editor over the
  // label's rectangle.
  Click(points);
  EXPECT_EQ(downs, 2);
  ASSERT_EQ(Editors.Requests.size(), 1u);
  EXPECT_EQ(Editors.Last().Rect, M().LabelRect(lbPoints));
  EXPECT_EQ(Editors.Last().Rect.Left, points->x());

  // On nothing grabbable: the title lines at the top are not such a place.
  const TRect plot = M().SubViews[0]->PlotRect;
  const QPointF empty(plot.Left + 5, plot.Top + 5);
  QMouseEvent dbl(QEvent::MouseButtonDblClick, empty, empty, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Window->SubViews[0], &dbl);
  EXPECT_EQ(Main.Cycles, 1);

  M().SetShowTitle(true);
  M().SetTitle("Title");
  Click(Window->lbTitle);
  EXPECT_EQ(Editors.Last().Owner, "pnTitle");
  // The title's editor leaves the label's left offset free on both sides of the panel.
  EXPECT_EQ(Editors.Last().Rect.Right - Editors.Last().Rect.Left, Window->pnTitle->width() - 2 * Window->lbTitle->x());
}

TEST_F(ViewFrameTest, PopupsShowTheModelsItems) {
  int ran = 0;
  // The runner stands in for showing the popup, so the clicks below return at once and are merely
  // counted.
  Window->PopupRunner = [&ran](TViewPopup) { ++ran; };
  Click(Window->FooterLabels[lbIFBW], Qt::RightButton);
  EXPECT_EQ(ran, 1);
  Click(Window->FooterLabels[lbSweepType]);
  EXPECT_EQ(ran, 2);

  // Built without a parent, so the test owns the menu and must delete it; the same goes for the
  // popup below.
  std::unique_ptr<QMenu> menu(Window->BuildSweepTypeMenu(nullptr));
  ASSERT_EQ(menu->actions().size(), 4);
  EXPECT_TRUE(menu->actions()[0]->isChecked());
  menu->actions()[1]->trigger();
  EXPECT_EQ(M().Channel->Range->SweepType, TSweepType::Log);

  std::unique_ptr<QWidget> ifbw(Window->BuildIFBWPopup(nullptr));
  // The popup is never shown, so its layout is run by hand; without that the positions compared
  // below would not be set.
  ifbw->layout()->activate();
  const QList<QRadioButton*> items = ifbw->findChildren<QRadioButton*>();
  // The 28 buttons fall into columns of 9, 9 and 10: indices 0 to 8, 9 to 17 and 18 to 27. Hence
  // the steps in x between 8 and 9 and between 17 and 18, with 0, 9 and 18 level at the top. Item
  // 13 is the fifth of the middle column and sets 200 Hz.
  ASSERT_EQ(items.size(), 28);
  // Three columns: 30 kHz, 1 kHz and 30 Hz head them.
  EXPECT_EQ(items[9]->x(), items[10]->x());
  EXPECT_LT(items[8]->x(), items[9]->x());
  EXPECT_LT(items[17]->x(), items[18]->x());
  EXPECT_EQ(items[9]->y(), items[0]->y());
  EXPECT_EQ(items[18]->y(), items[0]->y());
  items[13]->click();
  EXPECT_DOUBLE_EQ(M().Channel->Range->IFBW, 200);
}

TEST_F(ViewFrameTest, UnshownPanelsOweNoRepaint) {
  M().InvalidatePanels();
  EXPECT_FALSE(M().RepaintPending()) << "a window not on screen paints nothing and waits for nothing";
}

TEST_F(ViewFrameTest, GrabWithTracesForPeople) {
  TView& m = M();
  m.SetActive(true);
  m.Channel->SetTraceCount(4);
  TScanRange& range = *m.Channel->Range;
  range.SetPoints(401);
  range.SetCorrectionEnabled(true);
  const int n = range.GetScanPointCount();
  // Each trace is a sine of amplitude 15 about -20 - 8t, shifted in phase by t, so the curves stay
  // apart to the eye: trace 3 runs about -44, between -59 and -29. Over 401 points the argument
  // grows by 0.02 x 400 = 8 radians, a little more than one period.
  for (int t = 0; t < 4; ++t) {
    TTrace* trace = m.Channel->Trace(t);
    trace->DisplayData.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
      trace->DisplayData[static_cast<std::size_t>(i)] = TComplex(-20 - 8 * t + 15 * std::sin(0.02 * i + t));
  }
  m.SetTraceLayout(2);
  m.SetShowTitle(true);
  m.SetTitle("Channel 4: band-pass filter");
  m.UpdateLayout();
  const QImage image = Render();
  EXPECT_FALSE(SaveGrabForPeople(image, "channel_window").empty());
  // Only asks that something was painted here; the picture itself is judged by eye.
  EXPECT_NE(PixelOf(image, W / 2, H / 3), RGBColor(255, 0, 255));

  // The frequency-offset rows above the footer, port 2 adjusted.
  range.SetFOMState(true);
  // Ports count from 0 in these calls, so index 1 is port 2 and the second row of labels.
  range.SetFOMMultiplier(1, 2);
  range.SetFOMAdjust(true);
  range.SetFOMAdjPort(1);
  range.SetFOMAdjValue(1, -2500);
  m.UpdateLayout();
  ASSERT_TRUE(Window->pnFOMState->isVisibleTo(Window.get()));
  const QImage offset = Render();
  EXPECT_FALSE(SaveGrabForPeople(offset, "channel_window_offset").empty());
  const QPoint fom = Window->pnFOMState->mapTo(Window.get(), QPoint(0, 0));
  for (std::size_t r = 0; r < 2; ++r) {
    for (int l : {lbFOMPort, lbFOMStartValue, lbFOMStopValue}) {
      const TLabelState& s = m.FOMLabels[r][static_cast<std::size_t>(l)];
      ASSERT_TRUE(s.Visible) << r << "," << l;
      // A label's Left is relative to the offset panel, so the panel's own position is added to
      // compare in window coordinates.
      EXPECT_EQ(Window->FOMLabels[r][static_cast<std::size_t>(l)]->mapTo(Window.get(), QPoint(0, 0)).x(), fom.x() + s.Left);
    }
  }
  // The adjust label belongs to the adjusted port's row alone.
  EXPECT_TRUE(m.FOMLabels[1][lbFOMAdjust].Visible);
  EXPECT_FALSE(m.FOMLabels[0][lbFOMAdjust].Visible);
}

}  // namespace
