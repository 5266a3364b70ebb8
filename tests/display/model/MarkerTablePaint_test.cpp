/*
 * Paints the marker table on a canvas that records its calls, then checks the recorded texts,
 * positions, colours and background fill. A test first switches markers on and sets colours, sweep
 * or precision, then calls Paint, which hands back the text records alone; the fill stays on the
 * canvas and is read from there. Each table line yields three texts in a row, so line k, counted
 * from zero, has its label at 3k, its stimulus at 3k + 1 and its response at 3k + 2.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/model/MarkerTablePaint.h"
#include "platform/RecordingCanvas.h"
#include "tests/display/model/MarkerTableFixture.h"
#include "traces/Trace.h"

namespace {

// A fixed character cell makes every expected position plain arithmetic: n characters are n * 7
// wide.
constexpr int CharWidth = 7;
constexpr int LineHeight = 11;
constexpr int ViewWidth = 300;
// Lower than three table lines (4 + 3 * 11 = 37) but higher than an empty table, so both outcomes
// of the box height can be tested.
constexpr int ViewHeight = 20;

class MarkerTablePaintTest : public MarkerTableTest {
 protected:
  // Clears first, so records of an earlier paint in the same test are not counted again.
  std::vector<TCanvasRecord> Paint(const TMarkerTablePrefixes& prefixes = {"Ch", "Tr"}) {
    Canvas.Clear();
    PaintMarkerTable(Canvas, ViewWidth, ViewHeight, prefixes);
    return Canvas.RecordsOf(TCanvasOp::TextOut);
  }
  TRecordingCanvas Canvas{CharWidth, LineHeight};
};

TEST_F(MarkerTablePaintTest, OneLinePerEnabledMarkerInTraceColours) {
  EnableThreeMarkers();
  // The colour goes by trace index, not by channel: index 1 colours both lines of channel 2's
  // second trace, while channel 1's first trace keeps its own colour.
  Display->SetTraceColor(1, 0x123456);
  const std::vector<TCanvasRecord> texts = Paint();
  // Three pieces per line: label, stimulus, response.
  ASSERT_EQ(texts.size(), 9u);
  // Asked of the traces, so the labels hold whichever parameter each trace measures. The reference
  // marker ends in ^ where the others show their number.
  const std::string p1 = Channel->Trace(0)->GetParameterText();
  const std::string p2 = Channel2->Trace(1)->GetParameterText();
  const std::string labels[3] = {"Ch1 Tr1 " + p1 + " 1", "Ch2 Tr2 " + p2 + " 1", "Ch2 Tr2 " + p2 + " ^"};
  const TColor ink[3] = {0x00FFFF, 0x123456, 0x123456};
  const TMarker* markers[3] = {MarkerOf(Channel.get(), 0, 0), MarkerOf(Channel2.get(), 1, 0),
                               MarkerOf(Channel2.get(), 1, 15)};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const TCanvasRecord& label = texts[static_cast<std::size_t>(3 * k)];
    const TCanvasRecord& stimulus = texts[static_cast<std::size_t>(3 * k + 1)];
    const TCanvasRecord& response = texts[static_cast<std::size_t>(3 * k + 2)];
    EXPECT_EQ(label.Text, labels[k]);
    EXPECT_EQ(label.Rect.Left, 4);
    EXPECT_EQ(label.Rect.Top, 4 + k * LineHeight);
    // Each piece continues where the one before ended.
    EXPECT_EQ(stimulus.Rect.Left, 4 + CharacterCount(label.Text) * CharWidth);
    // The stimulus "  2.0000000_GHz " has 16 characters, so the response starts 16 * 7 = 112
    // pixels after it.
    EXPECT_EQ(response.Rect.Left, stimulus.Rect.Left + CharacterCount(stimulus.Text) * CharWidth);
    EXPECT_EQ(response.Text, markers[k]->GetYText());
    for (const TCanvasRecord* r : {&label, &stimulus, &response}) {
      EXPECT_EQ(r->Font.Color, ink[k]);
      EXPECT_EQ(r->Font.Name, "Kvezo Lucida");
      EXPECT_EQ(r->Brush.Style, TBrushStyle::Clear);
      EXPECT_EQ(r->Rect.Top, label.Rect.Top);
    }
  }
  // Frequency axis: eight digits and a prefix; the marker beside the reference reads
  // relative to it.
  EXPECT_EQ(texts[1].Text, "  2.0000000_GHz ");
  // Both markers of this trace stand at 2 GHz, the middle of 1 to 3 GHz, so the difference is 0;
  // the reference itself keeps its absolute value on the next line.
  EXPECT_EQ(texts[4].Text, "  0.0000000_Hz ");
  EXPECT_EQ(texts[7].Text, "  2.0000000_GHz ");
  // The background fills the box: 4 + 3 lines, above the view's height.
  const std::vector<TCanvasRecord> fills = Canvas.RecordsOf(TCanvasOp::FillRect);
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_EQ(fills[0].Rect, (TRect{0, 0, ViewWidth, 4 + 3 * LineHeight}));
  EXPECT_EQ(fills[0].Brush.Color, 0u);
}

TEST_F(MarkerTablePaintTest, InvertedColoursComplementInkAndBackground) {
  EnableThreeMarkers();
  Display->SetBkgndColor(0x204060);
  Display->SetInvertColor(true);
  const std::vector<TCanvasRecord> texts = Paint();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts[0].Font.Color, 0xFF0000u);  // trace 1's 0x00FFFF complemented
  EXPECT_EQ(texts[3].Font.Color, 0x0000FFu);  // trace 2's 0xFFFF00 complemented
  // Each byte is taken from 0xFF: 0x20, 0x40, 0x60 become 0xDF, 0xBF, 0x9F.
  EXPECT_EQ(Canvas.RecordsOf(TCanvasOp::FillRect)[0].Brush.Color, 0xDFBF9Fu);
}

TEST_F(MarkerTablePaintTest, StimulusTexts) {
  // A power sweep: four digits, no prefixes, the power unit.
  Channel->Range->SetSweepType(TSweepType::Power);
  MarkerOf(Channel.get(), 0, 0)->SetEnabled(true);
  std::vector<TCanvasRecord> texts = Paint();
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[1].Text, " -20.00_dBm ");

  // Frequency: the stimulus digits of the marker properties; a negative value loses the
  // second blank to its sign.
  Channel->Range->SetSweepType(TSweepType::Linear);
  Markers->SetStimulusPrecision(5);
  texts = Paint();
  EXPECT_EQ(texts[1].Text, "  2.0000_GHz ");
  MarkerOf(Channel.get(), 0, 15)->SetEnabled(true);
  // Moves the reference to the stop frequency, so marker 1 reads 2 - 3 = -1 GHz. Its line still
  // comes before the reference's, which keeps its stimulus at index 1.
  MarkerOf(Channel.get(), 0, 15)->SetPosition(1);
  texts = Paint();
  EXPECT_EQ(texts[1].Text, " -1.0000_GHz ");
}

TEST_F(MarkerTablePaintTest, NoMarkerPaintsOnlyTheBackgroundAtTheViewsHeight) {
  const std::vector<TCanvasRecord> texts = Paint();
  EXPECT_TRUE(texts.empty());
  ASSERT_EQ(Canvas.Records().size(), 1u);
  EXPECT_EQ(Canvas.Records()[0].Rect, (TRect{0, 0, ViewWidth, ViewHeight}));
  EXPECT_EQ(MarkerTableBoxSize(Canvas, ViewWidth, ViewHeight), (TSize{ViewWidth, ViewHeight}));
  // Without channels to show, the same.
  TAppContext::Instance().Attach<IShownChannels>(nullptr);
  // Switched on only after the channel list is detached, so the empty result comes from the absent
  // list and not from a lack of markers.
  EnableThreeMarkers();
  EXPECT_TRUE(Paint().empty());
}

TEST_F(MarkerTablePaintTest, PrefixesFollowTheLanguage) {
  EXPECT_EQ(MarkerTablePrefixesNow().Channel, "Ch");
  EXPECT_EQ(MarkerTablePrefixesNow().Trace, "Tr");
  LangModule->UsesEnglish = 0;
  EXPECT_EQ(MarkerTablePrefixesNow().Channel, "Кан");
  EXPECT_EQ(MarkerTablePrefixesNow().Trace, "Гр");
  EnableThreeMarkers();
  // Text 6 is the label of the third line. Searching backwards from position 0 can match only at
  // the start, so a result of 0 means the label begins with these prefixes.
  EXPECT_EQ(Paint(MarkerTablePrefixesNow())[6].Text.rfind("Кан2 Гр2 ", 0), 0u);
}

TEST_F(MarkerTablePaintTest, ReadoutFollowsResponsePrecisionThroughTheBase) {
  TMarker* marker = MarkerOf(Channel.get(), 0, 0);
  marker->SetEnabled(true);
  const std::string five = marker->FormatReadout(1.23456789, 0);
  // Changed between two calls on the same marker with the same value, so a difference in text can
  // come only from the precision. Eight digits round 1.23456789 to 1.2345679.
  Markers->SetResponsePrecision(8);
  const std::string eight = marker->FormatReadout(1.23456789, 0);
  EXPECT_NE(five, eight);
  EXPECT_NE(eight.find("1.2345679"), std::string::npos) << eight;
  EXPECT_EQ(five.find("1.2345679"), std::string::npos) << five;
}

}  // namespace
