// The main window's model on the program's start-up without widgets: the channel layout
// and the active channel, the status panels, the remote state, the wiring, the calibrator
// host and the system impedance reaching every channel.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "calibration/CalKitsDM.h"
#include "calibration/Calibrator.h"
#include "display/model/DisplayProperties.h"
#include "engine/ranges/ScanRange.h"
#include "tests/support/MainFixture.h"
#include "traces/ChannelStore.h"

namespace {

// A layout number is not a window count: layout 5 shows 3 windows and 12 shows 9. Numbers outside
// 0 to 15 are clamped to the nearer end, so 16 and 20 give layout 15 and -3 and -1 give layout 0.
TEST_F(MainModelTest, LayoutsAreClampedAndPlacedAsTheirTableSays) {
  struct {
    int Asked;
    int Layout;
    int Count;
  } cases[] = {{16, 15, 16}, {-3, 0, 1}, {20, 15, 16}, {-1, 0, 1}, {5, 5, 3}, {12, 12, 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Asked);
    // All cases run on one model, and neighbouring rows end in different layouts (15, 0, 15, 0, 5,
    // 12). Keep it so when adding rows: a layout equal to the current one is not placed again and
    // would test nothing.
    Model->SetChannelLayout(c.Asked);
    EXPECT_EQ(Model->ChannelLayout, c.Layout);
    EXPECT_EQ(Model->ChannelCount, c.Count);
    EXPECT_EQ(Model->NavKeys().CheckedLayoutKey, c.Layout);
    // The loop covers the hidden windows as well as the shown ones, so a window left on by a
    // larger layout is caught when a smaller one follows.
    for (int i = 0; i < TMain::ViewCount; ++i) {
      // Windows beyond the count are disabled and hidden, and their channels measure nothing.
      EXPECT_EQ(Window(i).Visible, i < c.Count) << i;
      EXPECT_EQ(Window(i).Enabled, i < c.Count) << i;
      EXPECT_EQ(Model->GetChannel(i)->Enabled, i < c.Count) << i;
    }
  }
  // Two columns by two rows on 685 x 562: borders at 685 div 2 and 562 div 2, the last
  // column and row to the edge.
  Model->SetChannelLayout(7);
  // Rectangles are left, top, right, bottom, and neighbours share their border value. 685 is odd,
  // so the left column is 342 wide and the right one takes the spare pixel and is 343 wide.
  const TRect expected[] = {{0, 0, 342, 281}, {342, 0, 685, 281}, {0, 281, 342, 562}, {342, 281, 685, 562}};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Frame.Bounds[static_cast<std::size_t>(i)], expected[i]) << i;
  // Three rows on the design size.
  Frame.Client = {0, 0, 674, 649};
  // The new client size is seen because this call changes the layout from 7 to 3. The borders are
  // 649 div 3 = 216 and 432, and the last row runs to 649, which makes it 217 high.
  Model->SetChannelLayout(3);
  EXPECT_EQ(Frame.Bounds[0], (TRect{0, 0, 674, 216}));
  EXPECT_EQ(Frame.Bounds[1], (TRect{0, 216, 674, 432}));
  EXPECT_EQ(Frame.Bounds[2], (TRect{0, 432, 674, 649}));
}

TEST_F(MainModelTest, TheSameLayoutAgainDoesNothingUnlessMaximised) {
  Model->SetChannelLayout(7);
  // Counted only after the first call, so placements made by the set-up or by the change to layout
  // 7 itself do not matter.
  const int placed = Frame.Placements;
  Model->SetChannelLayout(7);
  EXPECT_EQ(Frame.Placements, placed);

  // Maximising applies to the active window, so window 2 is made active first. It then fills the
  // whole client area and the other three windows of the layout are hidden.
  Model->SetActiveView(2);
  Model->SetMaximize(true);
  EXPECT_TRUE(Model->NavKeys().MaximizeChecked);
  EXPECT_EQ(Frame.Bounds[2], Frame.Client);
  for (int i : {0, 1, 3}) EXPECT_FALSE(Frame.Visible[static_cast<std::size_t>(i)]) << i;
  EXPECT_TRUE(Frame.Visible[2]);

  // The same layout ends the maximisation and places the windows anew.
  Model->SetChannelLayout(7);
  // Repeating the layout is a no-op only while nothing is maximised. Here the same call has to
  // clear the flag and the key's check, show all four windows and put window 2 back in its
  // quarter.
  EXPECT_FALSE(Model->MaximizeChannel);
  EXPECT_FALSE(Model->NavKeys().MaximizeChecked);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(Frame.Visible[static_cast<std::size_t>(i)]) << i;
  EXPECT_EQ(Frame.Bounds[2], (TRect{0, 281, 342, 562}));

  // Un-maximising restores the layout too.
  Model->SetMaximize(true);
  Model->SetMaximize(false);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(Frame.Visible[static_cast<std::size_t>(i)]) << i;
  EXPECT_EQ(Frame.Bounds[2], (TRect{0, 281, 342, 562}));
}

// The active index has to stay inside the shown windows. Layout 4 shows three, so active window 5
// falls to the last one, index 2, and not back to 0. The channel and the windows' Active marks
// have to move with it.
TEST_F(MainModelTest, AFewerWindowsLayoutLowersTheActiveChannel) {
  Model->SetChannelLayout(8);
  Model->SetActiveView(5);
  EXPECT_EQ(Model->ActiveViewIndex, 5);
  Model->SetChannelLayout(4);
  EXPECT_EQ(Model->ActiveViewIndex, 2);
  EXPECT_EQ(Model->ActiveChannel(), Model->GetChannel(2));
  EXPECT_TRUE(Window(2).Active);
  EXPECT_FALSE(Window(0).Active);
  // Beyond the count and below 0 are clamped.
  Model->SetActiveView(9);
  EXPECT_EQ(Model->ActiveViewIndex, 2);
  Model->SetActiveView(-4);
  EXPECT_EQ(Model->ActiveViewIndex, 0);
}

TEST_F(MainModelTest, ChannelNavigationNeedsMoreThanOneChannel) {
  Model->SetChannelLayout(0);
  // The reference is taken once and read after later changes, so it relies on NavKeys() handing
  // out the model's live state and not a snapshot.
  const TChannelNavKeys& keys = Model->NavKeys();
  EXPECT_FALSE(keys.ChannelNavigation);
  EXPECT_FALSE(keys.MaximizeEnabled);
  EXPECT_FALSE(keys.ActiveTraceChannelEnabled);
  // More than one trace on the only channel enables the trace/channel key alone.
  Model->GetChannel(0)->SetTraceCount(2);
  // The keys are recomputed by hand here, so the check does not depend on the trace count change
  // reaching the model by itself.
  Model->UpdateChannelNavKeys();
  EXPECT_TRUE(keys.ActiveTraceChannelEnabled);
  EXPECT_FALSE(keys.ChannelNavigation);

  Model->SetChannelLayout(2);
  Model->SetActiveView(1);
  EXPECT_TRUE(keys.ChannelNavigation);
  EXPECT_TRUE(keys.MaximizeEnabled);
  for (int i = 0; i < TMain::ViewCount; ++i) {
    // Only the keys of shown channels are enabled, and exactly one key is checked, the active
    // channel's. With layout 2 that means keys 0 and 1 are enabled and key 1 is checked.
    EXPECT_EQ(keys.ChannelKeyEnabled[static_cast<std::size_t>(i)], i < 2) << i;
    EXPECT_EQ(keys.ChannelKeyChecked[static_cast<std::size_t>(i)], i == 1) << i;
  }
}

TEST_F(MainModelTest, AClickIntoAWindowActivatesItAndFocusesTheSoftKeys) {
  Model->SetChannelLayout(7);
  const int focuses = Frame.Focuses;
  // The press goes in at the window, not at the model, so the whole path is tested: the window
  // reports to its main window, which activates it and passes the focus on to the soft keys once.
  Window(3).SurfaceMouseDown(nullptr, TMouseButton::mbLeft, 0, 20, 20);
  EXPECT_EQ(Model->ActiveViewIndex, 3);
  EXPECT_EQ(Frame.Focuses, focuses + 1);
  EXPECT_TRUE(Window(3).Active);
  EXPECT_FALSE(Window(0).Active);
  // A click elsewhere only focuses the keys.
  Model->ViewMouseDown(nullptr);
  EXPECT_EQ(Model->ActiveViewIndex, 3);
  EXPECT_EQ(Frame.Focuses, focuses + 2);
}

TEST_F(MainModelTest, TheWindowsAnswerToTheMainWindow) {
  for (int i = 0; i < TMain::ViewCount; ++i) {
    // Each window must have this model as its main window and its own index as Tag; clicks and
    // repaint requests come back to the model through this link.
    EXPECT_EQ(Window(i).MainWindow, static_cast<IViewMainWindow*>(Model)) << i;
    EXPECT_EQ(Window(i).Tag, i);
  }
  // A shown sweep repaints the marker table; with the display update off new data shows
  // nothing at all.
  TFakeChannelWindow& first = Window(0);
  struct {
    bool DisplayUpdate;
    int Refreshes;
  } cases[] = {{false, 0}, {true, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.DisplayUpdate);
    Model->DisplayUpdate = c.DisplayUpdate;
    // Puts the last update far in the past, so that the time since it cannot hold the refresh back
    // and DisplayUpdate alone decides the result.
    first.LastUpdate = -1'000'000;
    const int before = Frame.MarkerTableRefreshes;
    first.RequestUpdate();
    EXPECT_EQ(Frame.MarkerTableRefreshes, before + c.Refreshes);
  }
}

TEST_F(MainModelTest, TheDisplayFontSizesReachAllSixteenWindows) {
  // The model hears of display changes only after its events are wired, and the wiring is complete
  // when "OpenSession" is traced. Font sizes set earlier would not test the event path.
  ASSERT_TRUE(PumpUntil([this] { return Trace.Has("OpenSession"); }));
  DisplayProperties->SetChanStateFontSize(12);
  DisplayProperties->SetChanFontSize(13);
  for (int i = 0; i < TMain::ViewCount; ++i) {
    EXPECT_EQ(Window(i).ChanStateFontSize, 12) << i;
    // Nothing here sets the footer height directly; 15 has to follow from the new font sizes.
    EXPECT_EQ(Window(i).FooterHeight, 15) << i;
    EXPECT_EQ(Window(i).ChanFontSize, 13) << i;
  }
}

TEST_F(MainModelTest, GetViewOutsideTheSixteenWindowsIsRefused) {
  for (int i = 0; i < TMain::ViewCount; ++i) EXPECT_EQ(Model->GetView(i), &Window(i)) << i;
  // -1 and 16 are the first indices outside either end. Unlike SetActiveView, which clamps,
  // GetView throws, so a caller must pass a valid index.
  for (int index : {-1, 16, 1000, std::numeric_limits<int>::min()}) {
    EXPECT_THROW(Model->GetView(index), std::out_of_range) << index;
  }
}

// Halves move away from zero on both sides: 20.5 becomes 21, -2.5 becomes -3 and -0.5 becomes -1.
// NaN reads as 0, and values too large for a 64-bit integer stop at its limits, so 1e300 and minus
// infinity still give a text.
TEST(MainTemperature, RoundsHalvesAwayFromZeroAndSaturates) {
  struct {
    double Celsius;
    const char* Text;
  } cases[] = {
      {20.5, "21_`C"},
      {-2.5, "-3_`C"},
      {19.49, "19_`C"},
      {35.5, "36_`C"},
      {-0.5, "-1_`C"},
      {0.0, "0_`C"},
      {std::nan(""), "0_`C"},
      {1e300, "9223372036854775807_`C"},
      {-std::numeric_limits<double>::infinity(), "-9223372036854775808_`C"},
  };
  for (const auto& c : cases) EXPECT_EQ(TMain::TemperatureText(c.Celsius), c.Text) << c.Celsius;
}

TEST(MainSoftKeyPanel, WidthFollowsTheFontSizeTable) {
  // One entry for each font size from 7 to 16, found at size - 7. Size 11 gives 114 and size 13
  // gives 131; the wiring test expects these plus 1, 115 and 132, as panel widths.
  const int widths[] = {89, 89, 103, 111, 114, 127, 131, 139, 142, 142};
  for (int size = 7; size <= 16; ++size) EXPECT_EQ(TMain::SoftKeyPanelWidth(size), widths[size - 7]) << size;
}

TEST_F(MainModelTest, TheWiringRunsOnceAfterTheLoopStartsAndOpensTheSession) {
  // Made, not yet wired: the first tick of the 100 ms timer does it.
  EXPECT_FALSE(Trace.Has("DelayInit"));
  EXPECT_EQ(Model->Panel(TStatusPanel::Ready).Text, "");
  ASSERT_TRUE(PumpUntil([this] { return Trace.Has("OpenSession"); }));
  const std::vector<std::string> texts = Trace.Texts();
  const int first = Trace.IndexOf("DelayInit");
  // Takes the trace entries strictly between "DelayInit" and "Not Ready", which is the wiring
  // alone, without the session's start.
  const std::vector<std::string> wiring(texts.begin() + first + 1, texts.begin() + Trace.IndexOf("Not Ready"));
  const std::vector<std::string> expected = {
      "Wired 1 PowerModule.OnTablesChecked -> ShowPowerModuleStatus",
      "Called SyncChannelStoreKeys",
      "Wired 2 ChannelStore.OnChange -> SyncChannelStoreKeys",
      "Called SyncMarkerPropertiesKeys",
      "Wired 3 MarkerProperties.OnChange -> SyncMarkerPropertiesKeys",
      "Called CalibratorChanged",
      "Wired 4 Calibrator.OnChange -> CalibratorChanged",
      "Called SyncDisplayKeys",
      "Wired 5 DisplayProperties.OnChange -> SyncDisplayKeys",
      "Called SyncPowerMeterKeys",
      "Wired 6 PowerMeter.OnChange -> SyncPowerMeterKeys",
      "Called SyncMiscSetupKeys",
      "Wired 7 MiscSetup.OnChange -> SyncMiscSetupKeys",
      "Called SyncGpibKeys",
      "Wired 8 GPIB.OnChange -> SyncGpibKeys",
      "Called CalKitsChanged",
      "Wired 9 CalKitsDM.OnChange -> CalKitsChanged",
      "Called SyncServiceKeys",
      "Wired 10 Service.OnChange -> SyncServiceKeys",
      "Called SyncPerfTypeKey",
      "Wired 11 PerformanceTest.OnChange -> SyncPerfTypeKey",
      "Called SyncScannerKeys",
      "Wired 12 Scanner.OnStateChange -> SyncScannerKeys",
      "Wired 13 Scanner.OnReady -> ScannerReady",
      "Wired 14 Scanner.OnDisconnect -> ScannerDisconnected",
      "Wired 15 Scanner.OnModelDetected -> ModelDetected",
      "Wired 16 Scanner.OnStatus -> ScannerStatus",
      "Wired 17 Scanner.OnLoadFailed -> LoadFailed",
  };
  // Whole lists are compared, so a missing, extra or swapped step fails. For steps 2 to 12 the
  // handler is called once before its event is wired, so the keys show the current state without
  // waiting for a change. Step 1 and steps 13 to 17 are wired without such a call.
  EXPECT_EQ(wiring, expected);
  EXPECT_LT(Trace.IndexOf("Not Ready"), Trace.IndexOf("OpenSession"));
  // The demo instrument's controller is found at once: "Loading" follows.
  EXPECT_EQ(Frame.ReadyTexts, (std::vector<std::string>{"Not Ready", "Loading"}));
  EXPECT_FALSE(Model->Panel(TStatusPanel::Ready).Warning);
  EXPECT_EQ(Frame.RootPages, 1);
  // The display keys' first call sized the panels: 114 + 1 for the default font.
  EXPECT_EQ(Frame.PanelWidth, 115);
  EXPECT_EQ(Frame.StatusFont, 11);
  EXPECT_EQ(Model->Panel(TStatusPanel::ScannerStatus).Text, Scanner->GetStateText());
  // Every event reaches the model now.
  DisplayProperties->SetBtnFontSize(13);
  // The size change reaches the frame only through the wired DisplayProperties event: width 131
  // for size 13, plus 1.
  EXPECT_EQ(Frame.PanelWidth, 132);
  EXPECT_EQ(Frame.SoftKeyFont, 13);

  ASSERT_TRUE(PumpUntilReady());
  EXPECT_LT(Trace.IndexOf("OpenSession"), Trace.IndexOf("Loading"));
  EXPECT_LT(Trace.IndexOf("Loading"), Trace.IndexOf("Ready"));
  // Once only.
  const std::size_t entries = Trace.Entries().size();
  // A second tick by hand must add no trace entry, or handlers would be wired and the session
  // opened twice.
  Model->DelayInitTimer();
  EXPECT_EQ(Trace.Entries().size(), entries);
}

TEST_F(MainModelTest, ReadyShowsTheSerialAndADisconnectEmptiesItAndEndsACalibration) {
  // The application context is a single shared instance and another test here turns service mode
  // on, so this test sets the mode it needs. The panel texts are filled in even with the mode off.
  TAppContext::Instance().FullServiceMode = false;
  ASSERT_TRUE(PumpUntilReady());
  EXPECT_EQ(Model->Panel(TStatusPanel::SerialN).Text, "N 00000007");
  Scanner->Temperature = 20.5;
  // The status handler is called directly, so the new temperature shows at once without waiting
  // for the instrument. 20.5 is rounded up to 21.
  Model->ScannerStatus(Scanner);
  EXPECT_EQ(Model->Panel(TStatusPanel::Temperature).Text, "21_`C");

  // A standard being measured on channel 1 when the instrument goes.
  TCalibrator& calibrator = *Model->Calibrator;
  calibrator.MeasureStandard(Model->GetChannel(0), 0, 0, -1, false, false);
  // State must be 1 before the disconnect; otherwise the 0 expected below would not prove that the
  // disconnect ended the measurement.
  ASSERT_EQ(calibrator.State, 1);
  Scanner->CloseSession();
  Model->ScannerDisconnected(Scanner);
  EXPECT_EQ(calibrator.State, 0);
  const TStatusPanelState& ready = Model->Panel(TStatusPanel::Ready);
  EXPECT_EQ(ready.Text, "Not Ready");
  EXPECT_TRUE(ready.Warning);
  EXPECT_EQ(Model->Panel(TStatusPanel::SerialN).Text, "");
  EXPECT_EQ(Model->Panel(TStatusPanel::Temperature).Text, "");
}

TEST_F(MainModelTest, RemoteStatesTakeTheLeftFrameAwayFromTheOperator) {
  struct {
    std::uint8_t State;
    bool Enabled;
  } steps[] = {{1, false}, {0, true}, {2, false}, {2, false}, {1, false}, {0, true}};
  // States 1 and 2 both lock the left frame and only 0 gives it back. The steps also repeat state
  // 2 and go from 2 straight to 1, so neither a repeat nor a change between remote states may
  // unlock it.
  for (const auto& step : steps) {
    Model->SetRemoteState(step.State);
    EXPECT_EQ(Model->RemoteState, step.State);
    EXPECT_EQ(Model->LeftFrameEnabled(), step.Enabled) << int(step.State);
    EXPECT_EQ(Frame.LeftFrame, step.Enabled) << int(step.State);
  }
}

TEST_F(MainModelTest, ANewSystemImpedanceReachesAllSixteenRanges) {
  // The impedance travels through the kit store's change event, which is wired only during the
  // delayed start-up.
  ASSERT_TRUE(PumpUntil([this] { return Trace.Has("OpenSession"); }));
  int before[TMain::ViewCount];
  for (int i = 0; i < TMain::ViewCount; ++i) before[i] = Window(i).Layouts;
  GetCalKitStore()->SetSystemZ0(75);
  // Only an increase is asked for, since one impedance change may lay a window out more than once.
  for (int i = 0; i < TMain::ViewCount; ++i) EXPECT_GT(Window(i).Layouts, before[i]) << i;
  // Another kit change with the same impedance does not tell the ranges again.
  for (int i = 0; i < TMain::ViewCount; ++i) before[i] = Window(i).Layouts;
  // Selects the kit that is already active and then reports a kit change by hand. The impedance is
  // still 75, so no window may be laid out again.
  GetCalKitStore()->SetActiveKitIndex(GetCalKitStore()->ActiveKitIndex);
  GetCalKitStore()->KitChanged(nullptr);
  for (int i = 0; i < TMain::ViewCount; ++i) EXPECT_EQ(Window(i).Layouts, before[i]) << i;
}

TEST_F(MainModelTest, TheCalibratorHostAsksThroughTheOneQuestion) {
  // The answers are used up in order, so the first question gets No and returns false, and the
  // second gets Yes and returns true.
  Notifier.Answers = {TAnswer::No, TAnswer::Yes};
  EXPECT_FALSE(Model->AskYesNo("Warning", "Turn it off?"));
  EXPECT_TRUE(Model->AskYesNo("Warning", "Really?"));
  // Stops the test here if a question is missing, because the lines below index into the list.
  ASSERT_EQ(Notifier.Questions.size(), 2u);
  EXPECT_EQ(Notifier.Questions[0].Caption, "Warning");
  EXPECT_EQ(Notifier.Questions[0].Text, "Turn it off?");
  EXPECT_EQ(Notifier.Questions[0].Icon, TMessageIcon::Warning);
  EXPECT_EQ(Notifier.Questions[1].Default, TAnswer::Yes);

  Model->ShowCalProgress(true);
  EXPECT_TRUE(Model->Panel(TStatusPanel::CalProgress).Visible);
  Model->ShowCalProgress(false);
  EXPECT_FALSE(Model->Panel(TStatusPanel::CalProgress).Visible);
  // The offset adjustment's panel through its slot.
  AdjustProgress->SetVisible(true);
  EXPECT_TRUE(Model->Panel(TStatusPanel::FOMAdjProgress).Visible);
  EXPECT_FALSE(Model->MeasurePowerSensor(Model->GetChannel(0), 0));
  EXPECT_EQ(CalibratorHost.get(), Model);
  // The marker table lists the shown channels.
  Model->SetChannelLayout(2);
  // Layout 2 shows two channels, so indices 0 and 1 are valid. The index just past them gives a
  // null pointer, not the exception GetView throws.
  EXPECT_EQ(ShownChannels->ShownChannelCount(), 2);
  EXPECT_EQ(ShownChannels->ShownChannel(1), Model->GetChannel(1));
  EXPECT_EQ(ShownChannels->ShownChannel(2), nullptr);
}

TEST_F(MainModelTest, FormCreateShowsTheDeviceAndTheServicePanelsOnlyInServiceMode) {
  // Nothing runs in this test before these checks, so they read what the fixture's own set-up left
  // in the frame.
  EXPECT_EQ(Frame.Translations, 1);
  EXPECT_EQ(Frame.Caption, Device->GetModelBanner());
  EXPECT_EQ(Frame.ModelName, Device->GetModelName());
  EXPECT_EQ(Frame.PointerMoves, 1);
  EXPECT_FALSE(Model->Panel(TStatusPanel::Temperature).Visible);
  EXPECT_FALSE(Model->Panel(TStatusPanel::SerialN).Visible);
  EXPECT_TRUE(Model->Panel(TStatusPanel::Ready).Visible);
  // A wide screen keeps the stored full-screen setting.
  EXPECT_FALSE(DisplayProperties->FullScreen);

  // A second model with its own frame repeats the creation under other conditions. The frame, its
  // screen width and the service mode are all set before FormCreate, which decides on the panels
  // and full screen.
  TMain other;
  TRecordingFrame small;
  small.Screen = 800;
  other.SetFrame(&small);
  TAppContext::Instance().FullServiceMode = true;
  other.FormCreate();
  EXPECT_TRUE(other.Panel(TStatusPanel::Temperature).Visible);
  EXPECT_TRUE(other.Panel(TStatusPanel::SerialN).Visible);
  // The setting belongs to the shared display properties and was false above, so it was the second
  // model's creation on the 800-wide screen that turned it on.
  EXPECT_TRUE(DisplayProperties->FullScreen);
}

}  // namespace
