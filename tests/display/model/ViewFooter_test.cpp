// The channel window's footer: placement from the label widths, texts and badges from the
// channel's range and traces in both languages, the frequency-offset rows, hover and the
// clicks as edit requests and popups.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/link/Device.h"
#include "engine/ranges/CorrRange.h"
#include "tests/display/model/ViewFixture.h"

namespace {

// --- Placement ----------------------------------------------------------------------------------

TFooterInput Footer(int width, int badges, std::array<int, 4> ends, std::vector<std::pair<TFooterLabel, int>> middle) {
  // The array gives the outer labels' widths from left to right: start name, start value, stop
  // value, stop name. Middle labels begin as empty and count as filled once listed with a width,
  // so a test names just the ones it wants placed.
  TFooterInput in;
  in.Width = width;
  in.BadgesWidth = badges;
  in.LabelWidth[lbStartName] = ends[0];
  in.LabelWidth[lbStartValue] = ends[1];
  in.LabelWidth[lbStopValue] = ends[2];
  in.LabelWidth[lbStopName] = ends[3];
  for (int l = FirstMiddleLabel; l < FooterLabelCount; ++l) in.Empty[static_cast<std::size_t>(l)] = true;
  for (const auto& [label, w] : middle) {
    in.LabelWidth[label] = w;
    in.Empty[label] = false;
  }
  return in;
}

TEST(FooterPlacement, LabelsCloseUpAndDropFromTheRight) {
  // Badges of 24 + 30 push the start name to 22 + 54 = 76 and the end of the start value to 76 +
  // 30 + 5 + 50 = 161. From the right, the stop value ends at 299, one pixel inside 300, and the
  // stop name at 249 - 5 = 244.
  const TFooterPlacement p =
      PlaceFooter(Footer(300, 24 + 30, {30, 50, 50, 28}, {{lbPoints, 20}, {lbSweepType, 18}, {lbIFBW, 30}}));
  EXPECT_EQ(p.Left[lbStartName], 76);
  EXPECT_EQ(p.Left[lbStartValue] + 50, 161);
  EXPECT_TRUE(p.Visible[lbStartValue]);
  EXPECT_EQ(p.Left[lbStopValue], 249);
  EXPECT_EQ(p.Left[lbStopName], 216);
  EXPECT_TRUE(p.Visible[lbStopName]);
  // From 161 to 216 there are 55 pixels but the three labels take 68, so the gap falls back to its
  // minimum of 4. Points start two gaps in, at 161 + 8 = 169, and end at 189. The sweep type would
  // run from 193 to 211, past the limit of 216 - 8 = 208, so it is dropped, and so is the still
  // wider bandwidth.
  EXPECT_EQ(p.Gap, 4);
  EXPECT_EQ(p.Left[lbPoints], 169);
  EXPECT_TRUE(p.Visible[lbPoints]);
  EXPECT_FALSE(p.Visible[lbSweepType]);
  EXPECT_FALSE(p.Visible[lbIFBW]);
  for (TFooterLabel empty : {lbSegmEdit, lbFixedStim, lbAverStatus}) EXPECT_FALSE(p.Visible[empty]);
}

TEST(FooterPlacement, GapIsTheFreeSpaceOverLabelsPlusThree) {
  struct Case {
    int Width;
    std::vector<std::pair<TFooterLabel, int>> Middle;
    int Gap;
  };
  // Ends: start 22..52 and 57..107, stop name at width - 84.
  const Case cases[] = {
      {341, {{lbPoints, 20}, {lbIFBW, 30}}, 20},                          // 100 free for two
      {301, {{lbPoints, 20}, {lbIFBW, 30}, {lbAverStatus, 50}}, 4},       // 10 free for three
      {361, {{lbPoints, 20}, {lbIFBW, 30}, {lbAverStatus, 50}}, 11},      // 70 free for three
      {191, {}, 4},                                                       // nothing free
  };
  // The division rounds down and 4 is the floor. For width 361 the stop name stands at 277,
  // leaving 277 - 107 - 100 = 70, and 70 / 6 gives 11; for 301 the result 10 / 6 = 1 is raised to
  // 4.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Width);
    const TFooterPlacement p = PlaceFooter(Footer(c.Width, 0, {30, 50, 50, 28}, c.Middle));
    EXPECT_EQ(p.Gap, c.Gap);
  }
  // With gap 20 the second label ends exactly at the limit and stays.
  const TFooterPlacement p = PlaceFooter(Footer(341, 0, {30, 50, 50, 28}, {{lbPoints, 20}, {lbIFBW, 30}}));
  // The stop name stands at 257. Points run from 107 + 40 = 147 to 167, the bandwidth from 187 to
  // 217, and the limit is 257 - 2 x 20 = 217, so an end equal to the limit still fits.
  EXPECT_EQ(p.Left[lbPoints], 147);
  EXPECT_EQ(p.Left[lbIFBW], 187);
  EXPECT_TRUE(p.Visible[lbIFBW]);
}

TEST(FooterPlacement, NarrowFooterHidesTheStartValueFirstThenTheStopLabels) {
  // Start value ends at 107.
  const auto at = [](int width) { return PlaceFooter(Footer(width, 0, {30, 50, 50, 28}, {})); };
  TFooterPlacement p = at(110);
  EXPECT_TRUE(p.Visible[lbStartName]);
  EXPECT_TRUE(p.Visible[lbStartValue]);
  p = at(109);
  EXPECT_FALSE(p.Visible[lbStartValue]);
  EXPECT_TRUE(p.Visible[lbStartName]);
  // The stop value needs its left edge 2 pixels past the start value's right edge.
  p = at(161);
  EXPECT_TRUE(p.Visible[lbStopValue]);
  p = at(160);
  EXPECT_FALSE(p.Visible[lbStopValue]);
  // The stop name's left edge is at width - 84 and the stop value's at width - 51. Both are hidden
  // once that edge falls to 109, which the name reaches at 193 and the value at 160.
  p = at(194);
  EXPECT_TRUE(p.Visible[lbStopName]);
  p = at(193);
  EXPECT_FALSE(p.Visible[lbStopName]);
}

TEST(FooterPlacement, FooterNarrowerThanItsBadgesHidesEverythingWithoutNegativeGeometry) {
  // The badges alone take 54 pixels, more than each of these widths, so positions counted from the
  // right edge would turn negative: the stop value at width 10 would come to 10 - 51 = -41. Hidden
  // labels still need a position of zero or more.
  for (int width : {0, 10, 40}) {
    SCOPED_TRACE(width);
    const TFooterPlacement p =
        PlaceFooter(Footer(width, 54, {30, 50, 50, 28}, {{lbPoints, 20}, {lbSweepType, 18}, {lbIFBW, 30}}));
    for (int l = 0; l < FooterLabelCount; ++l) {
      EXPECT_FALSE(p.Visible[static_cast<std::size_t>(l)]) << l;
      EXPECT_GE(p.Left[static_cast<std::size_t>(l)], 0) << l;
    }
  }
}

TFOMInput FOMWidths(int width, bool adjust, int port) {
  TFOMInput in;
  in.Width = width;
  in.Adjust = adjust;
  in.AdjPort = port;
  for (std::size_t r = 0; r < 2; ++r) {
    in.LabelWidth[r][lbFOMPort] = 36;
    in.LabelWidth[r][lbFOMStartName] = 30;
    in.LabelWidth[r][lbFOMAdjust] = 80;
    in.LabelWidth[r][lbFOMStopName] = 24;
  }
  // The wider start value is in row 2 and the wider stop value in row 1, so each column is aligned
  // by a different row.
  in.LabelWidth[0][lbFOMStartValue] = 60;
  in.LabelWidth[1][lbFOMStartValue] = 72;
  in.LabelWidth[0][lbFOMStopValue] = 66;
  in.LabelWidth[1][lbFOMStopValue] = 60;
  return in;
}

TEST(FOMPlacement, ColumnsAlignAndTheAdjustedPortGetsTheMiddle) {
  const TFOMPlacement p = PlaceFOMPanel(FOMWidths(500, true, 1));
  for (std::size_t r = 0; r < 2; ++r) {
    EXPECT_EQ(p.Left[r][lbFOMStartName], 42);
    // The stop values end at 499, so the wider one starts at 499 - 66 = 433. Both stop names are
    // placed from it, at 433 - 5 - 24 = 404, although row 2's own value starts at 439.
    EXPECT_EQ(p.Left[r][lbFOMStopName], 404) << "both stop names on the left of the wider stop value";
    EXPECT_TRUE(p.Visible[r][lbFOMStopName]);
    EXPECT_TRUE(p.Visible[r][lbFOMStopValue]);
  }
  // The start values end on one column.
  EXPECT_EQ(p.Left[0][lbFOMStartValue] + 60, 149);
  // Start names end at 42 + 30 = 72; five pixels and the wider value of 72 put the shared right
  // edge at 149. The first row's value therefore starts at 89 and the second's at 77.
  EXPECT_EQ(p.Left[1][lbFOMStartValue] + 72, 149);
  EXPECT_EQ(p.Left[0][lbFOMStopValue], 433);
  EXPECT_EQ(p.Left[1][lbFOMStopValue], 439);
  // Port 2 is adjusted: row 2, centred in the free space.
  EXPECT_FALSE(p.Visible[0][lbFOMAdjust]);
  // Between 149 and 404 lie 255 pixels; less the label's 80 that leaves 175, and half of it,
  // rounded down to 87, gives 149 + 87 = 236.
  EXPECT_EQ(p.Left[1][lbFOMAdjust], 236);
  EXPECT_TRUE(p.Visible[1][lbFOMAdjust]);

  const TFOMPlacement port1 = PlaceFOMPanel(FOMWidths(500, true, 0));
  EXPECT_TRUE(port1.Visible[0][lbFOMAdjust]);
  EXPECT_FALSE(port1.Visible[1][lbFOMAdjust]);
  const TFOMPlacement none = PlaceFOMPanel(FOMWidths(500, false, 0));
  EXPECT_FALSE(none.Visible[0][lbFOMAdjust]);
  EXPECT_FALSE(none.Visible[1][lbFOMAdjust]);
}

TEST(FOMPlacement, NarrowPanelDropsTheStopLabelsAndTheAdjustText) {
  // The adjust label needs 80 + 2 x 4 between the start values and the stop names.
  const TFOMPlacement tight = PlaceFOMPanel(FOMWidths(300, true, 0));
  // The stop names move to 204 here, leaving 55 pixels after 149 for a label that needs 88.
  EXPECT_FALSE(tight.Visible[0][lbFOMAdjust]);
  EXPECT_TRUE(tight.Visible[0][lbFOMStopName]);
  // At width 200 the stop values would start at 133 and 139, inside the start values that end at
  // 149, so both stop columns go while the start values still fit.
  const TFOMPlacement narrow = PlaceFOMPanel(FOMWidths(200, true, 0));
  for (std::size_t r = 0; r < 2; ++r) {
    EXPECT_FALSE(narrow.Visible[r][lbFOMStopName]);
    EXPECT_FALSE(narrow.Visible[r][lbFOMStopValue]);
    EXPECT_TRUE(narrow.Visible[r][lbFOMStartValue]);
  }
  const TFOMPlacement tiny = PlaceFOMPanel(FOMWidths(20, false, 0));
  for (std::size_t r = 0; r < 2; ++r)
    for (int l : tiny.Left[r]) EXPECT_GE(l, 0);
}

// --- Texts --------------------------------------------------------------------------------------

class FooterTest : public ViewTest {
 protected:
  std::string Text(TFooterLabel label) const { return View->Labels[static_cast<std::size_t>(label)].Caption; }
  const TBadgeState& Badge(TFooterBadge b) const { return View->Badges[static_cast<std::size_t>(b)]; }
  // Changes the four settings inside one BeginUpdate and EndUpdate pair, then lays the footer out
  // so that captions can be read at once. Start and stop are frequencies even for a power sweep,
  // whose limits are set separately.
  void Sweep(TSweepType type, double start, double stop, int points) {
    R().BeginUpdate();
    R().SetSweepType(type);
    R().SetStartFrequency(start);
    R().SetStopFrequency(stop);
    R().SetPoints(points);
    R().EndUpdate();
    View->UpdateLayout();
  }
  void English(bool on) {
    LangModule->UsesEnglish = on ? 1 : 0;
    View->UpdateLayout();
  }
};

TEST_F(FooterTest, StartStopOrCenterSpanInBothLanguages) {
  Sweep(TSweepType::Linear, 1e9, 3e9, 201);
  R().SetIFBW(1000);
  English(true);
  EXPECT_EQ(Text(lbStartName), "Start");
  EXPECT_EQ(Text(lbStartValue), "1_GHz");
  EXPECT_EQ(Text(lbStopName), "Stop");
  EXPECT_EQ(Text(lbStopValue), "3_GHz");
  EXPECT_EQ(Text(lbPoints), "201");
  EXPECT_EQ(Text(lbSweepType), "Lin");
  EXPECT_EQ(Text(lbSegmEdit), "");
  EXPECT_EQ(Text(lbIFBW), "1_kHz");

  // The sweep itself stays the same: 1 to 3 GHz reads as centre (1 + 3) / 2 = 2 GHz and span 3 - 1
  // = 2 GHz, which is why both values show the same text.
  R().SetCenterPriority(true);
  View->UpdateLayout();
  EXPECT_EQ(Text(lbStartName), "Center");
  EXPECT_EQ(Text(lbStartValue), "2_GHz");
  EXPECT_EQ(Text(lbStopName), "Span");
  EXPECT_EQ(Text(lbStopValue), "2_GHz");

  English(false);
  EXPECT_EQ(Text(lbStartName), "Центр");
  EXPECT_EQ(Text(lbStopName), "Полоса");
  EXPECT_EQ(Text(lbStartValue), "2_ГГц");
  EXPECT_EQ(Text(lbIFBW), "1_kГц");
  EXPECT_EQ(Text(lbSweepType), "Лин");
  R().SetCenterPriority(false);
  View->UpdateLayout();
  EXPECT_EQ(Text(lbStartName), "Старт");
  EXPECT_EQ(Text(lbStopName), "Стоп");
}

TEST_F(FooterTest, PowerSweepShowsDbmWithoutPrefixAndTheCWFrequency) {
  Device->HasPowerControl = 1;
  R().SetFixedFrequency(1.5e9);
  R().SetPowerStart(-20);
  R().SetPowerStop(0);
  Sweep(TSweepType::Power, 1e9, 3e9, 11);
  EXPECT_EQ(Text(lbStartValue), "-20_dBm");
  EXPECT_EQ(Text(lbStopValue), "0_dBm");
  EXPECT_EQ(Text(lbFixedStim), "1.5_GHz");
  EXPECT_EQ(Text(lbSweepType), "Pow");

  Sweep(TSweepType::Linear, 1e9, 3e9, 11);
  // In a frequency sweep the fixed stimulus is the power instead of the frequency, so without
  // power control the label goes empty and the menu's power item is disabled.
  R().SetFixedPower(-5);
  View->UpdateLayout();
  EXPECT_EQ(Text(lbFixedStim), "-5_dBm");
  EXPECT_TRUE(View->SweepTypeMenu[3].Enabled);
  English(false);
  EXPECT_EQ(Text(lbFixedStim), "-5_дБм");

  Device->HasPowerControl = 0;
  View->UpdateLayout();
  EXPECT_EQ(Text(lbFixedStim), "");
  EXPECT_FALSE(View->SweepTypeMenu[3].Enabled);
}

TEST_F(FooterTest, SegmentSweepHasThreeInactiveLabelsAndAnEditLink) {
  Sweep(TSweepType::Segment, 1e9, 3e9, 201);
  for (TFooterLabel l : {lbStartValue, lbStopValue, lbPoints}) EXPECT_FALSE(View->Labels[l].Active) << l;
  for (TFooterLabel l : {lbStartName, lbStopName, lbSweepType, lbIFBW, lbFixedStim}) EXPECT_TRUE(View->Labels[l].Active) << l;
  EXPECT_EQ(Text(lbSegmEdit), "Edit");
  English(false);
  EXPECT_EQ(Text(lbSegmEdit), "Ред");

  EXPECT_NE(Text(lbIFBW), "");
  // The list now brings its own bandwidths, so the common one is emptied, and an empty label is
  // not visible.
  R().SetListIFBW(true);
  View->UpdateLayout();
  EXPECT_EQ(Text(lbIFBW), "");
  EXPECT_FALSE(View->Labels[lbIFBW].Visible);

  // Inactive labels neither highlight nor open editors.
  View->LabelMouseEnter(lbPoints);
  EXPECT_FALSE(View->Labels[lbPoints].Hover);
  View->lbPointsClick();
  View->lbStartValueClick();
  EXPECT_TRUE(Editors.Requests.empty());

  Sweep(TSweepType::Linear, 1e9, 3e9, 201);
  for (TFooterLabel l : {lbStartValue, lbStopValue, lbPoints}) EXPECT_TRUE(View->Labels[l].Active) << l;
}

TEST_F(FooterTest, CorrectionBadgeByStateAndStatus) {
  // One S11 trace, no correction: state 2.
  R().SetCorrectionEnabled(true);
  View->UpdateLayout();
  EXPECT_TRUE(Badge(pnCor).Visible);
  EXPECT_TRUE(Badge(pnCor).Warning);
  EXPECT_EQ(Badge(pnCor).Caption, "---");
  R().SetCorrectionEnabled(false);
  View->UpdateLayout();
  EXPECT_EQ(Badge(pnCor).Caption, "Off");
  English(false);
  EXPECT_EQ(Badge(pnCor).Caption, "Отк");
  English(true);

  // Corrected on the calibrated sweep, then on points between them and beyond them.
  R().SetCorrectionEnabled(true);
  Sweep(TSweepType::Linear, 1e9, 3e9, 3);
  // The calibration is made from the sweep in force, here 1, 2 and 3 GHz, so the sweep has to be
  // set before it.
  R().SetCorrRange(0, MakeOwned<TCorrRange>(TCalType::FullOnePort, R().SweepView()));
  View->UpdateLayout();
  EXPECT_FALSE(Badge(pnCor).Warning);
  EXPECT_EQ(Badge(pnCor).Caption, "Cor");
  // Five points add 1.5 and 2.5 GHz, which lie between calibrated points and earn a question mark.
  // The next sweep, 0.5 to 0.9 GHz, lies wholly below the calibrated span and earns an exclamation
  // mark.
  Sweep(TSweepType::Linear, 1e9, 3e9, 5);
  EXPECT_EQ(Badge(pnCor).Caption, "C?");
  Sweep(TSweepType::Linear, 0.5e9, 0.9e9, 2);
  EXPECT_EQ(Badge(pnCor).Caption, "C!");
  English(false);
  EXPECT_EQ(Badge(pnCor).Caption, "К!");
}

TEST_F(FooterTest, ReceiverPowerExtensionAndSimulationBadges) {
  Sweep(TSweepType::Linear, 1e9, 3e9, 3);
  View->Channel->SetTraceCount(2);
  Trace(0)->SetParameter(MeasParam::S11);
  Trace(1)->SetParameter(MeasParam::A);
  // Like the calibration, these corrections are built from the current sweep, and each also has to
  // be enabled for its port index.
  R().SetPowerCorrRange(0, MakeOwned<TPowerCorrRange>(R().SweepView()));
  R().SetPowerCorrEnabled(0, true);
  R().SetRcvCorrRange(0, MakeOwned<TRcvCorrRange>(R().SweepView()));
  R().SetRcvCorrEnabled(0, true);
  R().SetPortExtensionsEnabled(true);
  R().SetPortExtension(0, 1e-10);
  View->UpdateLayout();
  // Both traces come from port 1: power corrected everywhere.
  EXPECT_TRUE(Badge(pnPwrCor).Visible);
  EXPECT_FALSE(Badge(pnPwrCor).Warning);
  EXPECT_EQ(Badge(pnPwrCor).Caption, "PC");
  EXPECT_TRUE(Badge(pnRcvCor).Visible);
  EXPECT_FALSE(Badge(pnRcvCor).Warning);
  EXPECT_EQ(Badge(pnRcvCor).Caption, "RC");
  EXPECT_TRUE(Badge(pnPExt).Visible);
  EXPECT_EQ(Badge(pnPExt).Caption, "Pxt");
  EXPECT_FALSE(Badge(pnSim).Visible);

  // Points between the calibrated ones.
  Sweep(TSweepType::Linear, 1e9, 3e9, 5);
  EXPECT_EQ(Badge(pnPwrCor).Caption, "PC?");
  EXPECT_EQ(Badge(pnRcvCor).Caption, "RC?");
  English(false);
  EXPECT_EQ(Badge(pnPwrCor).Caption, "Км?");
  EXPECT_EQ(Badge(pnRcvCor).Caption, "Кп?");
  EXPECT_EQ(Badge(pnPExt).Caption, "УП");

  // An S22 trace from port 2 is neither power corrected nor extended: some, with warning.
  Trace(1)->SetParameter(MeasParam::S22);
  View->UpdateLayout();
  EXPECT_TRUE(Badge(pnPwrCor).Visible);
  EXPECT_TRUE(Badge(pnPwrCor).Warning);
  EXPECT_TRUE(Badge(pnPExt).Warning);
  EXPECT_FALSE(Badge(pnRcvCor).Visible) << "no receiver trace left";
}

TEST_F(FooterTest, BadgesWithoutTheirCorrectionAreHidden) {
  View->UpdateLayout();
  for (TFooterBadge b : {pnRcvCor, pnPwrCor, pnPExt, pnSim}) EXPECT_FALSE(Badge(b).Visible) << b;
  // No S-parameter trace: the correction badge goes too.
  Trace(0)->SetParameter(MeasParam::R1);
  View->UpdateLayout();
  EXPECT_FALSE(Badge(pnCor).Visible);
}

TEST_F(FooterTest, GaugeRunsTheWayOfThePortsInUse) {
  View->Channel->SetEnabled(true);
  View->UpdateLayout();
  // The direction follows the ports that drive the traces: S11 is driven from port 1, S22 from
  // port 2, and with both present the gauge runs both ways.
  EXPECT_EQ(View->GaugeDirection, gdRight) << "S11 only";
  Trace(0)->SetParameter(MeasParam::S22);
  View->UpdateLayout();
  EXPECT_EQ(View->GaugeDirection, gdLeft);
  View->Channel->SetTraceCount(2);
  Trace(1)->SetParameter(MeasParam::S11);
  View->UpdateLayout();
  EXPECT_EQ(View->GaugeDirection, gdBoth);
}

TEST_F(FooterTest, FrequencyOffsetRowsMarkPortsOutOfRange) {
  Sweep(TSweepType::Linear, 1e9, 2e9, 11);
  R().SetFOMState(true);
  // Ports are indexed from zero, so 1 is port 2, whose sweep becomes 10 to 20 GHz while port 1
  // stays at 1 to 2 GHz.
  R().SetFOMMultiplier(1, 10);
  View->FooterResize(600, 600);
  View->UpdateLayout();
  EXPECT_TRUE(View->FOMVisible);
  // References into the window's labels, so the result of each later UpdateLayout shows through
  // them.
  const auto& row1 = View->FOMLabels[0];
  const auto& row2 = View->FOMLabels[1];
  EXPECT_EQ(row1[lbFOMPort].Caption, "Port1:");
  EXPECT_EQ(row2[lbFOMPort].Caption, "Port2:");
  EXPECT_EQ(row1[lbFOMStartName].Caption, "Start");
  EXPECT_EQ(row1[lbFOMStartValue].Caption, "1_GHz");
  EXPECT_EQ(row1[lbFOMStopValue].Caption, "2_GHz");
  // Port 2 at ten times the frequency lies above the instrument: its top, marked.
  EXPECT_EQ(row2[lbFOMStopValue].Caption, "3.2_GHz*");
  EXPECT_EQ(row2[lbFOMStartValue].Caption, "3.2_GHz*");
  R().SetFOMAdjust(true);
  // Port index 0 gets 1500 Hz, and the text carries an explicit plus sign and a prefix.
  R().SetFOMAdjValue(0, 1500);
  View->UpdateLayout();
  EXPECT_EQ(row1[lbFOMAdjust].Caption, "Adjust +1.5_kHz");
  English(false);
  EXPECT_EQ(row2[lbFOMPort].Caption, "Порт2:");
  EXPECT_EQ(row1[lbFOMAdjust].Caption, "Подстройка +1.5_kГц");

  R().SetFOMState(false);
  View->UpdateLayout();
  EXPECT_FALSE(View->FOMVisible);
}

TEST_F(FooterTest, HoverHighlightsClickableLabelsUntilAPress) {
  View->LabelMouseEnter(lbIFBW);
  EXPECT_TRUE(View->Labels[lbIFBW].Hover);
  View->LabelMouseEnter(lbAverStatus);
  EXPECT_FALSE(View->Labels[lbAverStatus].Hover) << "the averaging readout has no hover";
  View->LabelMouseLeave(lbIFBW);
  EXPECT_FALSE(View->Labels[lbIFBW].Hover);
  View->LabelMouseEnter(lbStartName);
  View->LabelMouseEnter(lbStopValue);
  View->MouseActivate();
  for (const TLabelState& l : View->Labels) EXPECT_FALSE(l.Hover);
}

// --- Clicks -------------------------------------------------------------------------------------

TEST_F(FooterTest, EachLabelAsksForItsEditor) {
  Sweep(TSweepType::Linear, 1e9, 3e9, 201);
  View->FooterResize(700, 700);
  struct Case {
    TFooterLabel Label;
    TEditGrowth Growth;
    bool Prefixes, Delayed;
    int DLeft, DWidth;
    std::string Caption;
  };
  // DLeft and DWidth shift and widen the editor against the label's own box. A fixed-stimulus
  // label at 200 and 50 wide gets an editor from 186 to 186 + 54 = 240; the bandwidth editor moves
  // 4 left at the same width.
  const Case cases[] = {
      {lbStartValue, edLeft, true, true, 0, 0, ""},
      {lbStopValue, edRight, true, true, 0, 0, "Stop "},
      {lbPoints, edRight, false, true, 0, 0, ""},
      {lbIFBW, edRight, true, false, -4, 0, ""},
      {lbFixedStim, edCenter, true, true, -14, 4, ""},
  };
  // Without power control the fixed stimulus would be empty in this linear sweep, and its case
  // would find no visible label.
  Device->HasPowerControl = 1;
  View->UpdateLayout();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    Editors.Requests.clear();
    View->LabelClick(c.Label);
    ASSERT_EQ(Editors.Requests.size(), 1u);
    const TEditRequest& r = Editors.Last();
    const TLabelState& l = View->Labels[c.Label];
    ASSERT_TRUE(l.Visible);
    EXPECT_EQ(r.Owner, "Footer");
    EXPECT_EQ(r.Kind, TEditKind::Numeric);
    EXPECT_EQ(r.Rect, (TRect{l.Left + c.DLeft, 0, l.Left + c.DLeft + l.Width + c.DWidth, View->FooterHeight - 1}));
    EXPECT_EQ(r.Growth, c.Growth);
    EXPECT_EQ(r.UseSufficses, c.Prefixes);
    EXPECT_EQ(r.DelayedIncrement, c.Delayed);
    EXPECT_TRUE(r.BigValueKeys);
    EXPECT_EQ(r.Color, RGBColor(255, 255, 255));
    EXPECT_EQ(r.Caption, c.Caption);
  }
}

TEST_F(FooterTest, ValueEditorsReadWriteAndStepTheRange) {
  Sweep(TSweepType::Linear, 1e9, 3e9, 201);
  View->lbStartValueClick();
  // A copy, since later clicks add requests and may move the vector that Last refers into. Its
  // callbacks still act on the live range.
  const TEditRequest start = Editors.Last();
  EXPECT_DOUBLE_EQ(start.GetValue(), 1e9);
  start.SetValue(1.2e9);
  EXPECT_DOUBLE_EQ(R().FrequencyStart, 1.2e9);
  double v = R().GetAxisMinLimit();
  start.Increment(v, -5);
  EXPECT_DOUBLE_EQ(v, R().GetAxisMinLimit()) << "a step below the limit is clamped";

  View->lbStopValueClick();
  const TEditRequest stop = Editors.Last();
  v = R().GetAxisMaxLimit();
  stop.Increment(v, 3);
  EXPECT_DOUBLE_EQ(v, R().GetAxisMaxLimit());

  R().SetCenterPriority(true);
  View->UpdateLayout();
  // With centre and span shown, the same click edits the span, which runs from a floor of zero to
  // the full axis width: 1e15 is brought back to maximum minus minimum.
  View->lbStopValueClick();
  const TEditRequest span = Editors.Last();
  EXPECT_EQ(span.Caption, "Span ");
  EXPECT_DOUBLE_EQ(span.GetValue(), R().GetAxisSpan());
  v = 0;
  span.Increment(v, -3);
  EXPECT_GE(v, 0.0);
  v = 1e15;
  span.Increment(v, 1);
  EXPECT_DOUBLE_EQ(v, R().GetAxisMaxLimit() - R().GetAxisMinLimit());

  // Non-finite values reach the setters, which refuse them.
  const double before = R().GetAxisCenter();
  // The start label stands for the centre now, which is why the centre is compared before and
  // after.
  View->lbStartValueClick();
  Editors.Last().SetValue(std::numeric_limits<double>::quiet_NaN());
  Editors.Last().SetValue(std::numeric_limits<double>::infinity());
  EXPECT_DOUBLE_EQ(R().GetAxisCenter(), before);
}

TEST_F(FooterTest, PointsAreSaturatedThenClampedByTheRange) {
  View->lbPointsClick();
  const TEditRequest r = Editors.Last();
  // Converting a double beyond the int range is undefined in C++, so huge values and infinities
  // have to be saturated before the range limits them to 2 or MaxPoints. NaN ends at the low
  // limit, and a fraction is cut off, 51.9 giving 51.
  const std::pair<double, int> cases[] = {
      {5e12, Device->MaxPoints},
      {std::numeric_limits<double>::infinity(), Device->MaxPoints},
      {-std::numeric_limits<double>::infinity(), 2},
      {std::numeric_limits<double>::quiet_NaN(), 2},
      {51.9, 51},
  };
  for (const auto& [typed, points] : cases) {
    SCOPED_TRACE(typed);
    r.SetValue(typed);
    EXPECT_EQ(R().Points, points);
  }
  double v = Device->MaxPoints;
  r.Increment(v, 5);
  EXPECT_EQ(v, Device->MaxPoints);
  v = 3;
  r.Increment(v, -5);
  EXPECT_EQ(v, 2);
  // A step from 201 does not add one but moves on to 251.
  v = 201;
  r.Increment(v, 1);
  EXPECT_EQ(v, 251);
}

TEST_F(FooterTest, BandwidthStepsByThreeAndAHalf) {
  View->lbIFBWMouseUp(TMouseButton::mbLeft);
  const TEditRequest r = Editors.Last();
  // One step multiplies or divides by 3.5: 20 x 3.5 = 70 and 700 / 3.5 = 200. A rate of zero
  // counts as a step down, 1000 / 3.5 = 2000 / 7.
  const std::tuple<double, int, double> cases[] = {{20, 1, 70}, {700, -1, 200}, {3000, 1, 10500}, {1000, 0, 2000.0 / 7}};
  for (const auto& [from, rate, to] : cases) {
    double v = from;
    r.Increment(v, rate);
    EXPECT_DOUBLE_EQ(v, to) << from;
  }
  r.SetValue(70);
  EXPECT_DOUBLE_EQ(R().IFBW, 70);
  EXPECT_DOUBLE_EQ(r.GetValue(), 70);
  // The left button opens the editor and the right one the popup; the middle one does neither, so
  // the count stays at the one request from above.
  View->lbIFBWMouseUp(TMouseButton::mbMiddle);
  EXPECT_EQ(Editors.Requests.size(), 1u);
  EXPECT_TRUE(Frame.Popups.empty());
}

TEST_F(FooterTest, FixedStimulusEditsPowerOrTheCWFrequency) {
  Device->HasPowerControl = 1;
  View->UpdateLayout();
  View->lbFixedStimClick();
  TEditRequest r = Editors.Last();
  r.SetValue(-7);
  EXPECT_DOUBLE_EQ(R().FixedPower, -7);
  double v = Device->MaxPower;
  r.Increment(v, 2);
  EXPECT_DOUBLE_EQ(v, Device->MaxPower);
  v = -7;
  r.Increment(v, 1);
  EXPECT_DOUBLE_EQ(v, -6) << "one dB a step";

  Sweep(TSweepType::Power, 1e9, 3e9, 11);
  // In a power sweep the same click edits the held frequency, so a fresh request is taken; the
  // earlier one was made for the fixed power.
  View->lbFixedStimClick();
  r = Editors.Last();
  r.SetValue(2e9);
  EXPECT_DOUBLE_EQ(R().FixedFrequency, 2e9);
  v = Device->GetMaxFrequency();
  r.Increment(v, 4);
  EXPECT_DOUBLE_EQ(v, Device->GetMaxFrequency());
}

TEST_F(FooterTest, NameClickSwapsStartStopAndCenterSpan) {
  // Either name toggles the same setting, and the captions follow without a call to UpdateLayout
  // from the test.
  View->LabelClick(lbStopName);
  EXPECT_TRUE(R().CenterPriority);
  EXPECT_EQ(Text(lbStartName), "Center");
  View->LabelClick(lbStartName);
  EXPECT_FALSE(R().CenterPriority);
  EXPECT_EQ(Text(lbStartName), "Start");
}

TEST_F(FooterTest, PopupsCheckTheCurrentItemAndApplyTheChoice) {
  Device->HasPowerControl = 1;
  R().SetIFBW(300);
  View->UpdateLayout();
  View->LabelMouseEnter(lbIFBW);
  std::vector<int> checked;
  // Collects the check marks at the moment the popup opens. Comparing with a one-element list also
  // catches a second item left checked.
  Frame.OnPopup = [&](TViewPopup popup) {
    checked.clear();
    const auto& items = popup == TViewPopup::IFBW ? View->IFBWMenu : View->SweepTypeMenu;
    for (const TMenuItem& item : items)
      if (item.Checked) checked.push_back(item.Tag);
  };
  View->lbIFBWMouseUp(TMouseButton::mbRight);
  EXPECT_EQ(checked, std::vector<int>{3000});
  EXPECT_FALSE(View->Labels[lbIFBW].Hover) << "the highlight ends after the popup";
  View->IFBWSelect(13);  // 200 Hz
  EXPECT_DOUBLE_EQ(R().IFBW, 200);

  View->lbSweepTypeClick();
  EXPECT_EQ(checked, std::vector<int>{0});
  View->SweepTypeSelect(1);
  EXPECT_EQ(R().SweepType, TSweepType::Log);
  EXPECT_EQ((std::vector<TViewPopup>{TViewPopup::IFBW, TViewPopup::SweepType}), Frame.Popups);

  // A disabled item chooses nothing.
  Device->HasPowerControl = 0;
  View->UpdateLayout();
  // Item 3 is the power sweep, disabled now that power control is gone, so the Log choice made
  // above survives.
  View->SweepTypeSelect(3);
  EXPECT_EQ(R().SweepType, TSweepType::Log);
}

TEST_F(FooterTest, SegmentEditLinkFiresItsEvent) {
  int edits = 0;
  View->OnSegmEdit = [&edits](TObject*) { ++edits; };
  View->LabelClick(lbSegmEdit);
  EXPECT_EQ(edits, 1);
}

}  // namespace
