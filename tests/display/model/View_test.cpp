// The channel window's model: layouts and how the traces are spread over the panels,
// divisions, flags, the redraw throttle on a fake clock, the state section and print
// capture.

#include <gtest/gtest.h>

#include "core/FastIni.h"
#include "tests/display/model/ViewFixture.h"

namespace {

// Rounding drops the odd part toward zero, and the result is then held to 4..30. For example 9
// gives 8; 3 gives 2 and is raised to 4; -3 gives -2 and also ends at 4; 32 is already even and
// only meets the ceiling.
TEST_F(ViewTest, DivisionsAreEvenTowardZeroThenClamped) {
  const std::pair<int, int> cases[] = {{9, 8}, {3, 4}, {32, 30}, {0, 4}, {7, 6}, {5, 4}, {31, 30}, {-3, 4}, {12, 12}};
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(in);
    View->SetDivisions(in);
    EXPECT_EQ(View->Divisions, out);
  }
}

TEST_F(ViewTest, DivisionsReclampEveryTraceReferencePosition) {
  View->Channel->SetTraceCount(2);
  Trace(0)->SetRefPosition(9);
  Trace(1)->SetRefPosition(10);
  int changes = 0;
  View->OnChange = [&changes](TObject*) { ++changes; };
  // A new view already has 10 divisions, so this call counts as no change, and position 10, the
  // top edge of the grid, is still a legal reference position.
  View->SetDivisions(10);
  EXPECT_EQ(changes, 0) << "unchanged divisions fire nothing";
  EXPECT_EQ(Trace(1)->GetCurrentFormat().ReferencePosition, 10);
  // Shrinking the grid has to pull both references down with it, or 9 and 10 would lie above the
  // new top edge at 8. The event count is checked only from below, so extra events raised by the
  // reclamping are allowed.
  View->SetDivisions(8);
  EXPECT_GE(changes, 1);
  EXPECT_EQ(Trace(0)->GetCurrentFormat().ReferencePosition, 8);
  EXPECT_EQ(Trace(1)->GetCurrentFormat().ReferencePosition, 8);
}

TEST_F(ViewTest, TraceLayoutClampsAndAlwaysRebuilds) {
  // Layout numbers are clamped to 0..15. The order matters for the visibility check: going from 15
  // down to 0 shows that panels used by the larger layout are hidden again.
  const std::pair<int, int> cases[] = {{16, 15}, {20, 15}, {-2, 0}, {-1, 0}, {8, 8}};
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(in);
    View->SetTraceLayout(in);
    EXPECT_EQ(View->TraceLayout, out);
    EXPECT_EQ(View->PanelCount, LayoutPanelCount(out));
    // The loop covers all PanelMax slots, not just those in use, because a flag left set beyond
    // PanelCount would keep a stale panel on screen.
    for (int i = 0; i < TView::PanelMax; ++i) EXPECT_EQ(View->PanelVisible[static_cast<std::size_t>(i)], i < View->PanelCount);
  }
  // Maximising happens before the handler is attached, so the count below holds only events from
  // SetTraceLayout.
  View->SetMaximizeTrace(true);
  int changes = 0;
  View->OnChange = [&changes](TObject*) { ++changes; };
  View->SetTraceLayout(8);
  EXPECT_EQ(changes, 1) << "the same layout fires again, and leaving the maximised view adds no event";
  EXPECT_EQ(View->MaximizeTrace, 0);
  EXPECT_EQ(View->PanelCount, 6);
  View->SetTraceLayout(8);
  EXPECT_EQ(changes, 2);
}

// Trace t lands in panel t % PanelCount, at entry t / PanelCount within that panel. The active
// panel and active entry follow from the same sums applied to the active trace.
TEST_F(ViewTest, TracesGoToPanelsRoundRobin) {
  struct Case {
    int Traces, Layout, Active;
    std::vector<std::vector<int>> Panels;
    int ActivePanel, ActiveEntry;
  };
  // In the first row layout 8 has six panels, so active trace 6 goes to panel 6 % 6 = 0 as entry 6
  // / 6 = 1. In the second, trace 3 over two panels gives panel 1, entry 1.
  const Case cases[] = {
      {7, 8, 6, {{0, 6}, {1}, {2}, {3}, {4}, {5}}, 0, 1},
      {5, 2, 3, {{0, 2, 4}, {1, 3}}, 1, 1},
      {3, 15, 2, {{0}, {1}, {2}}, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Layout);
    View->Channel->SetTraceCount(c.Traces);
    View->Channel->SetActiveTrace(c.Active);
    View->SetTraceLayout(c.Layout);
    // Only the panels listed in the row are compared; for layout 15 those are the three that
    // receive a trace.
    for (std::size_t p = 0; p < c.Panels.size(); ++p) EXPECT_EQ(PanelTraces(static_cast<int>(p)), c.Panels[p]) << p;
    EXPECT_EQ(View->ActivePanel, c.ActivePanel);
    EXPECT_EQ(View->GetActiveSubView()->ActiveEntry, c.ActiveEntry);
  }
}

TEST_F(ViewTest, MaximisedPanelFollowsTheActiveTrace) {
  View->Channel->SetTraceCount(4);
  View->SetTraceLayout(7);
  View->Channel->SetActiveTrace(2);
  View->SetMaximizeTrace(true);
  EXPECT_EQ(View->PanelCount, 1);
  // The single panel holds just the active trace, so both the active panel and its active entry
  // become 0, whatever place the trace has in the normal layout.
  EXPECT_EQ(PanelTraces(0), std::vector<int>{2});
  EXPECT_EQ(View->ActivePanel, 0);
  EXPECT_EQ(View->SubViews[0]->ActiveEntry, 0);

  View->Channel->SetActiveTrace(3);
  // UpdateLayout deals the traces out again, which swaps trace 2 for trace 3 in panel 0 and leaves
  // the other panels empty.
  View->UpdateLayout();
  EXPECT_EQ(PanelTraces(0), std::vector<int>{3});
  for (int p = 1; p < TView::PanelMax; ++p) EXPECT_TRUE(PanelTraces(p).empty()) << p;

  // The chosen layout survives maximising: its four panels return and trace 3 goes back to panel
  // 3.
  View->SetMaximizeTrace(false);
  EXPECT_EQ(View->PanelCount, 4);
  EXPECT_EQ(PanelTraces(3), std::vector<int>{3});
}

TEST_F(ViewTest, PanelRectanglesFollowLayoutOrTheMaximisedView) {
  // The height does not divide by three on purpose. Panels of 334, 334 and 335 pixels add up to
  // 1003, so the odd pixel ends up in the last one and no gap is left at the bottom.
  View->SetPaintAreaSize(600, 1003);
  View->SetTraceLayout(3);
  EXPECT_EQ(View->PanelRects[0], (TRect{0, 0, 600, 334}));
  EXPECT_EQ(View->PanelRects[2], (TRect{0, 668, 600, 1003}));
  EXPECT_EQ(View->SubViews[2]->Height, 335);
  View->SetMaximizeTrace(true);
  EXPECT_EQ(View->PanelRects[0], (TRect{0, 0, 600, 1003}));
  EXPECT_EQ(View->SubViews[0]->Height, 1003);
}

TEST_F(ViewTest, XSpacingTextMatchesByPrefixIgnoringCase) {
  // The given text has to begin with the keyword, in either case: "obasis" begins with OBAS and
  // "Linear" with LIN.
  View->SetXSpacingText("obasis");
  EXPECT_EQ(View->ShowSegmBaseOrder, 1);
  EXPECT_EQ(View->GetXSpacingText(), "OBAS");
  // Unknown and empty texts leave the setting alone. They are tried while it is 1, so a silent
  // fall back to linear would be noticed.
  View->SetXSpacingText("nothing");
  EXPECT_EQ(View->ShowSegmBaseOrder, 1);
  View->SetXSpacingText("");
  EXPECT_EQ(View->ShowSegmBaseOrder, 1);
  View->SetXSpacingText("Linear");
  EXPECT_EQ(View->ShowSegmBaseOrder, 0);
  EXPECT_EQ(View->GetXSpacingText(), "LIN");
}

TEST_F(ViewTest, FlagsFireOnlyWhenTheyChange) {
  int changes = 0;
  View->OnChange = [&changes](TObject*) { ++changes; };
  // All three flags start out false, so these calls change nothing and must not raise an event.
  View->SetShowFailSign(false);
  View->SetShowSegmBaseOrder(false);
  View->SetShowTitle(false);
  EXPECT_EQ(changes, 0);
  View->SetShowFailSign(true);
  View->SetShowSegmBaseOrder(true);
  View->SetShowTitle(true);
  EXPECT_EQ(changes, 3);
  EXPECT_TRUE(View->GetShowTitle());
  View->SetTitle("DUT");
  EXPECT_EQ(changes, 3) << "the title's text fires nothing";
  EXPECT_EQ(View->GetTitle(), "DUT");
}

TEST_F(ViewTest, ActiveWindowTakesItsFrameColourAndRepaints) {
  // Repaints recorded while the fixture was set up are dropped, so the list shows only what
  // SetActive causes.
  Frame.Repaints.clear();
  View->SetActive(true);
  EXPECT_EQ(View->Color, 0xC8D4D8u);
  EXPECT_EQ(Frame.Repaints, std::vector<int>{0});
  // Activating an active window is a no-op; the list still has its single entry.
  View->SetActive(true);
  EXPECT_EQ(Frame.Repaints.size(), 1u);
  View->SetActive(false);
  EXPECT_EQ(View->Color, 0x787F82u);
}

TEST_F(ViewTest, StateFontSizeSetsFooterAndTitleHeights) {
  // Size 13 gives a footer and a title strip of 16 pixels each, and a points label of 15, one less
  // than the footer it sits in.
  View->SetChanStateFontSize(13);
  EXPECT_EQ(View->FooterHeight, 16);
  EXPECT_EQ(View->TitleHeight, 16);
  EXPECT_EQ(View->LabelRect(lbPoints).Bottom - View->LabelRect(lbPoints).Top, 15);
  View->SetChanFontSize(12);
  EXPECT_EQ(View->ChanFontSize, 12);
  // Applied is a bit mask, so only the Look bit is tested and other bits may be set as well.
  EXPECT_NE(Frame.Applied & IViewFrame::Look, 0u);
}

TEST_F(ViewTest, EnabledShowsTheWindowAndRunsTheChannel) {
  View->SetEnabled(true);
  EXPECT_TRUE(View->Visible);
  EXPECT_TRUE(View->Channel->Enabled);
  View->SetEnabled(false);
  EXPECT_FALSE(View->Enabled);
  EXPECT_FALSE(View->Visible);
  EXPECT_FALSE(View->Channel->Enabled);
}

TEST_F(ViewTest, BandwidthItemsOutsideTheInstrumentAreDisabled) {
  for (const TMenuItem& item : View->IFBWMenu) {
    // Tag holds the bandwidth in tenths of a hertz, so 10000 means 1000 Hz and 300 means 30 Hz.
    // The 0.1 margin below keeps items at the instrument's limits enabled despite floating-point
    // rounding.
    const double hz = item.Tag * 0.1;
    EXPECT_EQ(item.Enabled, hz >= Device->MinIFBW - 0.1 && hz <= Device->MaxIFBW + 0.1) << item.Caption;
  }
  // This must be an ASSERT, because the fixed indexes 9 and 18 below would run past a shorter
  // menu. The breaks there split the 28 items into groups of 9, 9 and 10.
  ASSERT_EQ(View->IFBWMenu.size(), 28u);
  int breaks = 0;
  for (const TMenuItem& item : View->IFBWMenu) breaks += item.Break ? 1 : 0;
  EXPECT_EQ(breaks, 2);
  EXPECT_TRUE(View->IFBWMenu[9].Break);
  EXPECT_EQ(View->IFBWMenu[9].Tag, 10000);
  EXPECT_TRUE(View->IFBWMenu[18].Break);
  EXPECT_EQ(View->IFBWMenu[18].Tag, 300);
}

TEST_F(ViewTest, MouseDownAndDoubleClickReachTheMainWindow) {
  std::vector<int> downs;
  // Both coordinates are packed into one number, so swapped or lost values show up: 12 and 34 give
  // 12034.
  View->OnMouseDown = [&downs](TObject*, TMouseButton, unsigned, int x, int y) { downs.push_back(x * 1000 + y); };
  View->SurfaceMouseDown(nullptr, TMouseButton::mbLeft, 0, 12, 34);
  EXPECT_EQ(downs, std::vector<int>{12034});
  View->PanelDoubleClick(0);
  EXPECT_EQ(Main.Cycles, 1);
}

TEST_F(ViewTest, TitleClickAsksForATextEditor) {
  View->SetTitle("Filter");
  View->lbTitleClick(4, 1, 13, 300);
  ASSERT_EQ(Editors.Requests.size(), 1u);
  const TEditRequest& r = Editors.Last();
  EXPECT_EQ(r.Owner, "pnTitle");
  EXPECT_EQ(r.Kind, TEditKind::Text);
  // The right edge is the width less the left margin, 300 - 4 = 296, and the bottom is top plus
  // height, 1 + 13 = 14.
  EXPECT_EQ(r.Rect, (TRect{4, 1, 296, 14}));
  EXPECT_EQ(r.Growth, edLeft);
  EXPECT_EQ(r.Color, RGBColor(255, 255, 255));
  EXPECT_TRUE(r.Caption.empty());
  EXPECT_EQ(r.GetText(), "Filter");
  // The request reads and writes the title through its own accessors, so text committed by the
  // editor reaches the view without another call.
  r.SetText("Amplifier");
  EXPECT_EQ(View->GetTitle(), "Amplifier");
}

// --- Redraw throttle ---------------------------------------------------------------------------

TEST_F(ViewTest, WatchdogRedrawsOnceAfterCreation) {
  // A new view owes one redraw. The watchdog pays it at 50 ms and then stops, so the remaining
  // time adds nothing.
  RunUntil(200);
  EXPECT_EQ(Redraws, std::vector<std::int64_t>{50});
  EXPECT_FALSE(View->WatchdogRunning());
}

TEST_F(ViewTest, BurstOfDataRedrawsAtOnceThenCatchesUp) {
  RunUntil(300);
  View->RequestUpdate();
  RunUntil(330);
  View->RequestUpdate();
  RunUntil(340);
  View->RequestUpdate();
  RunUntil(600);
  // The request at 300 comes long after the last redraw and is served at once. The one at 330 is
  // too early and waits 100 ms, until 430; the one at 340 neither restarts that wait nor adds a
  // redraw.
  EXPECT_EQ(Redraws, (std::vector<std::int64_t>{50, 300, 430}));
}

TEST_F(ViewTest, FiftyMillisecondsAfterARedrawStillWait) {
  RunUntil(100);  // the first redraw was at 50
  View->RequestUpdate();
  EXPECT_EQ(Redraws, std::vector<std::int64_t>{50}) << "exactly 50 ms later";
  RunUntil(230);
  EXPECT_EQ(Redraws, (std::vector<std::int64_t>{50, 200})) << "the catch-up 100 ms after the request";
  // The limit is strict: a gap of 50 ms still waits, while 251 - 200 = 51 ms redraws immediately.
  RunUntil(251);
  View->RequestUpdate();
  EXPECT_EQ(Redraws, (std::vector<std::int64_t>{50, 200, 251})) << "51 ms later: at once";
}

TEST_F(ViewTest, DisplayUpdateOffRedrawsNothing) {
  // The redraw owed from creation has to happen first, so that the 50 in the list is not mistaken
  // for one that slipped through later.
  RunUntil(100);
  Main.DisplayUpdate = false;
  for (int t = 300; t <= 340; t += 10) {
    RunUntil(t);
    View->RequestUpdate();
  }
  RunUntil(800);
  EXPECT_EQ(Redraws, std::vector<std::int64_t>{50});
}

TEST_F(ViewTest, WatchdogWaitsForTheOffsetAdjustment) {
  R().Adjusting = true;
  RunUntil(170);
  EXPECT_TRUE(Redraws.empty());
  EXPECT_TRUE(View->WatchdogRunning());
  View->RequestUpdate();
  EXPECT_TRUE(Redraws.empty()) << "no immediate redraw while adjusting";
  // The watchdog kept ticking at 50, 100 and 150 without drawing, so the owed redraw comes on its
  // next tick, at 200, and the request made at 170 does not shift it.
  R().Adjusting = false;
  RunUntil(400);
  EXPECT_EQ(Redraws, std::vector<std::int64_t>{200});
}

TEST_F(ViewTest, PendingPanelRepaintDefersTheRedrawToTheWatchdog) {
  RunUntil(100);
  // The fake frame stops painting, so the invalidated panels stay outstanding until PanelPainted
  // is called by hand.
  Frame.Paints = false;
  View->InvalidatePanels();
  EXPECT_TRUE(View->RepaintPending());
  RunUntil(300);
  // With 250 ms since the last redraw this request would normally be served at once; only the
  // pending repaint holds it back.
  View->RequestUpdate();
  EXPECT_EQ(Redraws, std::vector<std::int64_t>{50});
  // The watchdog draws at 400 although the repaint is still outstanding, so a slow paint delays
  // the traces but cannot stop them.
  RunUntil(450);
  EXPECT_EQ(Redraws, (std::vector<std::int64_t>{50, 400}));
  View->PanelPainted(0);
  EXPECT_FALSE(View->RepaintPending());
}

TEST_F(ViewTest, HiddenPanelsOweNoRepaint) {
  Frame.Paints = false;
  View->SetTraceLayout(15);
  View->InvalidatePanels();
  // Panels hidden by the smaller layout must drop their owed repaint. No paint would arrive for
  // them, so the view would stay pending and later requests would keep being deferred.
  View->SetTraceLayout(0);
  View->PanelPainted(0);
  EXPECT_FALSE(View->RepaintPending());
}

TEST_F(ViewTest, RedrawAdvancesTheGaugeAndAverageLabel) {
  R().SetAverageEnabled(true);
  R().SetAverageFactor(16);
  R().AverageCount = 3;
  View->UpdateNow();
  EXPECT_EQ(Frame.GaugeSteps, 2);
  EXPECT_EQ(View->Labels[lbAverStatus].Caption, "3/16");
  // The label is refreshed directly here, without a redraw, and goes blank because averaging is
  // off; the count and factor alone do not make it appear.
  R().SetAverageEnabled(false);
  View->UpdateAverageLabel();
  EXPECT_EQ(View->Labels[lbAverStatus].Caption, "");
}

// --- State section ----------------------------------------------------------------------------

std::vector<std::string> KeysOf(const TFastIni& ini, const std::string& section) {
  TStrings keys;
  ini.ReadSection(section, keys);
  return keys;
}

TEST_F(ViewTest, SavesOnlyKeysOffTheirDefaultsAndRoundTrips) {
  TFastIni defaults("");
  View->SaveToIni(&defaults, "Channel0", 1);
  // The channel writes into the same section, so keys may be present; only the view's own ones
  // have to be missing.
  for (const std::string& key : KeysOf(defaults, "Channel0"))
    for (const char* own : {"TraceLayout", "Divisions", "ShowTitle", "ShowFailSign", "ShowSegmBaseOrder",
                            "MaximizeTrace", "Title"})
      EXPECT_NE(key, own);

  View->Channel->SetTraceCount(3);
  View->SetTraceLayout(4);
  View->SetDivisions(12);
  View->SetShowTitle(true);
  View->SetShowFailSign(true);
  View->SetShowSegmBaseOrder(true);
  View->SetTitle("Band pass");
  // Maximising comes last because SetTraceLayout leaves the maximised view.
  View->SetMaximizeTrace(true);
  TFastIni ini("");
  View->SaveToIni(&ini, "Channel3", 1);
  EXPECT_EQ(ini.ReadInteger("Channel3", "TraceLayout", -1), 4);
  EXPECT_EQ(ini.ReadString("Channel3", "Title", ""), "Band pass");

  // A fresh view takes the place of the old one, so the values checked below can only come from
  // the section.
  MakeView();
  View->LoadFromIni(&ini, "Channel3", 1);
  EXPECT_EQ(View->TraceLayout, 4);
  EXPECT_EQ(View->Divisions, 12);
  EXPECT_TRUE(View->GetShowTitle());
  EXPECT_TRUE(View->ShowFailSign);
  EXPECT_EQ(View->ShowSegmBaseOrder, 1);
  EXPECT_EQ(View->GetTitle(), "Band pass");
  EXPECT_EQ(View->MaximizeTrace, 1);
  EXPECT_EQ(View->Channel->Count(), 3);
  // Layout 4 is restored as a setting, but the maximised flag reduces the panels shown to one.
  EXPECT_EQ(View->PanelCount, 1);
}

TEST_F(ViewTest, LoadsMaximisedAfterTheChannel) {
  TFastIni ini("");
  ini.WriteString("Channel0", "TraceLayout", "7");
  ini.WriteString("Channel0", "TraceCount", "4");
  ini.WriteString("Channel0", "ActiveTraceIndex", "2");
  ini.WriteString("Channel0", "MaximizeTrace", "1");
  // The flag has to be applied after the layout, which would clear it, and after the channel, so
  // that trace 2 exists and is active when the single panel is filled.
  View->LoadFromIni(&ini, "Channel0", 1);
  EXPECT_EQ(View->TraceLayout, 7);
  EXPECT_EQ(View->MaximizeTrace, 1);
  EXPECT_EQ(View->PanelCount, 1);
  EXPECT_EQ(PanelTraces(0), std::vector<int>{2});
}

TEST_F(ViewTest, BadStateValuesStayInRange) {
  struct Case {
    const char* Layout;
    const char* Divisions;
    const char* Maximize;
    int WantLayout, WantDivisions, WantMaximize;
  };
  // Numbers go through the usual limits, so 1001 divisions become 1000 and then 30. Text that is
  // not a number falls back to the default, 10 divisions or layout 0, and a nonzero maximise
  // value, even -1, is stored as 1.
  const Case cases[] = {
      {"99", "1001", "7", 15, 30, 1},
      {"-4", "x", "-1", 0, 10, 1},
      {"abc", "-20", "0", 0, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Layout);
    MakeView();
    TFastIni ini("");
    ini.WriteString("Channel0", "TraceLayout", c.Layout);
    ini.WriteString("Channel0", "Divisions", c.Divisions);
    ini.WriteString("Channel0", "MaximizeTrace", c.Maximize);
    View->LoadFromIni(&ini, "Channel0", 1);
    EXPECT_EQ(View->TraceLayout, c.WantLayout);
    EXPECT_EQ(View->Divisions, c.WantDivisions);
    EXPECT_EQ(View->MaximizeTrace, c.WantMaximize);
    EXPECT_EQ(View->PanelCount, c.WantMaximize ? 1 : LayoutPanelCount(c.WantLayout));
  }
}

// --- Print capture ----------------------------------------------------------------------------

TEST_F(ViewTest, PrintCaptureHidesBadgesAndRestoresEachOne) {
  // The badges start in a mixed state so that each must get its own value back; showing or hiding
  // them all at the end would fail.
  View->Badges[pnRcvCor].Visible = false;
  View->Badges[pnPwrCor].Visible = true;
  View->Badges[pnSim].Visible = false;
  View->Badges[pnPExt].Visible = true;
  View->BeginPrintCapture(false);
  EXPECT_TRUE(View->PrintMode);
  EXPECT_FALSE(View->SweepVisible);
  for (const TBadgeState& b : View->Badges) EXPECT_FALSE(b.Visible);
  EXPECT_EQ(View->OuterBorderWidth, 1) << "only a plain capture drops the borders";
  View->EndPrintCapture();
  EXPECT_FALSE(View->PrintMode);
  EXPECT_TRUE(View->SweepVisible);
  EXPECT_FALSE(View->Badges[pnRcvCor].Visible);
  EXPECT_TRUE(View->Badges[pnPwrCor].Visible);
  EXPECT_FALSE(View->Badges[pnSim].Visible);
  EXPECT_TRUE(View->Badges[pnPExt].Visible);
}

TEST_F(ViewTest, PlainCaptureDrawsAnOutlineInPlaceOfTheBorders) {
  View->BeginPrintCapture(true);
  EXPECT_EQ(View->OuterBorderWidth, 0);
  EXPECT_EQ(View->InnerBorderWidth, 0);
  EXPECT_TRUE(View->OuterFrameShow);
  // View->Frame is the view's own pointer, while the plain Frame is the fixture's fake that
  // records what was applied.
  EXPECT_TRUE(View->Frame != nullptr && (Frame.Applied & IViewFrame::Look) != 0);
  View->EndPrintCapture();
  EXPECT_EQ(View->OuterBorderWidth, 1);
  EXPECT_EQ(View->InnerBorderWidth, 1);
  EXPECT_FALSE(View->OuterFrameShow);
}

TEST_F(ViewTest, ThePanelsSeeTheWindowThroughTheirOwner) {
  View->SetDivisions(6);
  View->SetActive(true);
  View->BeginPrintCapture(false);
  // The reference is taken once and kept. Its answers are read from the window at each call, which
  // is why the fail sign changes from false to true below without fetching the owner again.
  const ISubViewOwner& owner = *View->SubViews[0]->View;
  EXPECT_EQ(owner.Divisions(), 6);
  EXPECT_TRUE(owner.Active());
  EXPECT_TRUE(owner.PrintMode());
  EXPECT_FALSE(owner.ShowSegmBaseOrder());
  EXPECT_FALSE(owner.ShowFailSign());
  View->SetShowFailSign(true);
  EXPECT_TRUE(owner.ShowFailSign());
}

}  // namespace

namespace {

TEST_F(ViewTest, DoubleClickOnSomethingGrabbableDoesNotMaximise) {
  // A nonzero HitState means the pointer is over something that can be grabbed, so the double
  // click must not reach the main window.
  View->SubViews[0]->HitState = 3;
  View->PanelDoubleClick(0);
  EXPECT_EQ(Main.Cycles, 0);
  View->SubViews[0]->HitState = 0;
  View->PanelDoubleClick(0);
  EXPECT_EQ(Main.Cycles, 1);
  // Indexes just outside both ends, -1 and PanelMax, are ignored, so the count stays at 1.
  View->PanelDoubleClick(-1);
  View->PanelDoubleClick(TView::PanelMax);
  EXPECT_EQ(Main.Cycles, 1);
}

}  // namespace
