/*
 * Checks the marker table as a widget: its frames, the picture it paints, the language of its
 * prefixes and its look during a print capture. The fixture shows a small table over the display
 * state of its base class; tests change that state, grab the paint box and compare pixels.
 * Expected line positions come from a text height measured with the table's own font, so they
 * follow whatever font the platform supplies. The language test paints into a recording canvas
 * instead, where each text and its place can be read back.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <set>

#include "controls/Border.h"
#include "controls/QPainterCanvas.h"
#include "display/MarkerTable.h"
#include "platform/RecordingCanvas.h"
#include "tests/display/model/MarkerTableFixture.h"
#include "tests/support/gui/GuiTest.h"

namespace {

constexpr int TableWidth = 320;
constexpr int TableHeight = 90;

class MarkerTableWidgetTest : public MarkerTableTest {
 protected:
  void SetUp() override {
    MarkerTableTest::SetUp();
    // Created after the base has set up the display and dropped in TearDown before the base takes
    // it down, so the table does not outlive what it paints.
    Table = std::make_unique<TMarkerTable>();
    Table->resize(TableWidth, TableHeight);
    Table->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    Table.reset();
    MarkerTableTest::TearDown();
  }

  QImage Render() {
    Table->Invalidate();
    QApplication::processEvents();
    // grab() paints the whole paint box, the part scrolled out of view included, so the image can
    // be taller than the viewport.
    return Table->PaintBox1()->grab().toImage();
  }
  // The line height the paint box measures with its own font.
  int LineHeight(int fontHeight = MarkerTableFontHeight) const {
    // One pixel is enough, as the canvas only measures here and draws nothing.
    QImage scratch(1, 1, QImage::Format_RGB32);
    QPainter painter(&scratch);
    TQPainterCanvas canvas(painter);
    canvas.Font.Name = MarkerTableFontName;
    canvas.Font.Height = fontHeight;
    return canvas.TextExtent("1").Height;
  }
  // Colours in the text band of line k, from the left margin across `width` pixels.
  static std::set<TColor> BandColours(const QImage& image, int k, int h, int width) {
    std::set<TColor> colours;
    for (int y = 4 + k * h; y < 4 + (k + 1) * h; ++y)
      for (int x = 4; x < 4 + width; ++x) colours.insert(PixelOf(image, x, y));
    return colours;
  }

  std::unique_ptr<TMarkerTable> Table;
};

TEST_F(MarkerTableWidgetTest, FramesAndScrollArea) {
  TBorder* outer = Table->OutterBorder();
  TBorder* inner = Table->InnerBorder();
  EXPECT_EQ(inner->parentWidget(), outer);
  EXPECT_EQ(outer->BorderLight(), 30);
  EXPECT_EQ(outer->BorderDark(), 70);
  EXPECT_EQ(outer->BorderWidthNew(), 1);
  EXPECT_EQ(outer->BorderDirection(), bdUp);
  EXPECT_EQ(inner->BorderLight(), 30);
  EXPECT_EQ(inner->BorderDark(), 70);
  EXPECT_EQ(inner->BorderDirection(), bdDown);
  EXPECT_EQ(Table->ScrollBox1()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(FromQColor(Table->ScrollBox1()->viewport()->palette().color(QPalette::Window)), RGBColor(128, 128, 128));
  // Two frames of 2 pixels each around the view.
  const QSize view = Table->ScrollBox1()->viewport()->size();
  // Each side loses 2 + 2 pixels, so 320 by 90 leaves 312 by 82.
  EXPECT_EQ(view, QSize(TableWidth - 8, TableHeight - 8));
  // Before anything is measured, the paint box is a single pixel on grey.
  TMarkerTable fresh;
  fresh.resize(TableWidth, TableHeight);
  EXPECT_EQ(fresh.PaintBox1()->size(), QSize(1, 1));
}

TEST_F(MarkerTableWidgetTest, NoMarkerIsBackgroundAtTheViewsHeight) {
  Display->SetBkgndColor(RGBColor(10, 20, 30));
  const QImage image = Render();
  const QSize view = Table->ScrollBox1()->viewport()->size();
  ASSERT_EQ(image.size(), view);
  std::set<TColor> colours;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) colours.insert(PixelOf(image, x, y));
  EXPECT_EQ(colours, std::set<TColor>{RGBColor(10, 20, 30)});
}

TEST_F(MarkerTableWidgetTest, LinesInkInTheirTraceColours) {
  EnableThreeMarkers();
  const int h = LineHeight();
  ASSERT_GT(h, 0);
  for (bool invert : {false, true}) {
    SCOPED_TRACE(invert);
    Display->SetInvertColor(invert);
    const QImage image = Render();
    // Taller than the view once three lines need it; as wide as the view.
    EXPECT_EQ(image.width(), Table->ScrollBox1()->viewport()->width());
    // The view is 82 high: a line height of 14 needs only 46, so the box fills the view, while 30
    // needs 94 and makes it scroll.
    EXPECT_EQ(image.height(), std::max(4 + 3 * h, Table->ScrollBox1()->viewport()->height()));
    const auto shown = [invert](TColor c) { return invert ? ComplementColor(c) : c; };
    // Inversion turns the background over as well, so all three expected colours go through the
    // same complement.
    const TColor trace1 = shown(0x00FFFF), trace2 = shown(0xFFFF00), background = shown(0);
    EXPECT_EQ(PixelOf(image, 1, 1), background);
    // Smoothed text also holds mixed shades, so the checks ask whether a trace's exact colour
    // occurs in the band, not whether it is the only one.
    const std::set<TColor> line1 = BandColours(image, 0, h, 60);
    EXPECT_TRUE(line1.count(trace1));
    EXPECT_FALSE(line1.count(trace2));
    for (int k : {1, 2}) {
      const std::set<TColor> line = BandColours(image, k, h, 60);
      EXPECT_TRUE(line.count(trace2)) << k;
      EXPECT_FALSE(line.count(trace1)) << k;
    }
    // Nothing above the first line's cell.
    for (int x = 0; x < image.width(); ++x) ASSERT_EQ(PixelOf(image, x, 3), background) << x;
  }
  // Back to plain colours: the check at the larger font looks for 0xFFFF00 itself.
  Display->SetInvertColor(false);
  SaveGrabForPeople(Render(), "marker_table");
  // The graph font size of the display settings sizes the lines.
  Table->SetFontHeight(16);
  const int tall = LineHeight(16);
  ASSERT_GT(tall, h);
  const QImage larger = Render();
  EXPECT_EQ(larger.height(), std::max(4 + 3 * tall, Table->ScrollBox1()->viewport()->height()));
  EXPECT_TRUE(BandColours(larger, 2, tall, 60).count(0xFFFF00));
}

TEST_F(MarkerTableWidgetTest, PrefixesStayInTheLanguageOfTheFirstPaint) {
  EnableThreeMarkers();
  // The fixture's table painted in English when shown; this one first paints in Russian.
  LangModule->UsesEnglish = 0;
  TMarkerTable table;
  table.resize(TableWidth, TableHeight);
  TRecordingCanvas canvas(7, 11);
  table.PaintBox1Paint(canvas);
  // The second painting runs with English on and must still give the Russian prefixes. This also
  // puts the setting back, and the Clear below leaves only that painting's records.
  LangModule->UsesEnglish = 1;
  canvas.Clear();
  table.PaintBox1Paint(canvas);
  const std::vector<TCanvasRecord> texts = canvas.RecordsOf(TCanvasOp::TextOut);
  // Three lines of three texts each, so texts[3] opens the second line, one recorded line height
  // of 11 below the top margin of 4.
  ASSERT_EQ(texts.size(), 9u);
  EXPECT_EQ(texts[0].Text.rfind("Кан1 Гр1 ", 0), 0u) << texts[0].Text;
  EXPECT_EQ(texts[3].Text.rfind("Кан2 Гр2 ", 0), 0u) << texts[3].Text;
  EXPECT_EQ(texts[3].Rect.Top, 4 + 11);
}

TEST_F(MarkerTableWidgetTest, PrintCaptureBrackets) {
  TBorder* outer = Table->OutterBorder();
  TBorder* inner = Table->InnerBorder();
  // With false the call must leave the frames as they are; only true takes the widths to 0 and
  // turns on the outer outline.
  Table->BeginPrintCapture(false);
  EXPECT_EQ(outer->BorderWidthNew(), 1);
  EXPECT_FALSE(outer->BorderFrameShow());
  Table->BeginPrintCapture(true);
  EXPECT_EQ(outer->BorderWidthNew(), 0);
  EXPECT_EQ(inner->BorderWidthNew(), 0);
  EXPECT_TRUE(outer->BorderFrameShow());
  EXPECT_FALSE(inner->BorderFrameShow());
  // The outline shows in the picture: black at the table's corner.
  const QImage plain = Table->grab().toImage();
  EXPECT_EQ(PixelOf(plain, 0, 0), RGBColor(0, 0, 0));
  EXPECT_EQ(PixelOf(plain, TableWidth - 1, TableHeight - 1), RGBColor(0, 0, 0));
  Table->EndPrintCapture();
  // The widths must come back to 1 after having been 0, or the table would stay without frames on
  // screen.
  EXPECT_EQ(outer->BorderWidthNew(), 1);
  EXPECT_EQ(inner->BorderWidthNew(), 1);
  EXPECT_FALSE(outer->BorderFrameShow());
}

}  // namespace
