// The marker keys and the display and navigation keys over the main window's model on the
// demo instrument: what each key changes, the stimulus editor opened only once the loop
// has run, the steps, the colour components and the double-click rule of maximising.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "controls/model/EditRequest.h"
#include "core/Lang.h"
#include "display/model/DisplayProperties.h"
#include "display/model/MarkerProperties.h"
#include "display/model/SubView.h"
#include "tests/support/FakeSoftKeys.h"
#include "tests/support/MainFixture.h"
#include "traces/Marker.h"
#include "traces/Trace.h"
#include "ui/model/keys/DisplayKeys.h"
#include "ui/model/keys/KeyContext.h"
#include "ui/model/keys/KeyRegistry.h"
#include "ui/model/keys/MarkerKeys.h"

namespace {

// The editor host: every request it gets, by the panel that asked; like the program's,
// a new editor ends the one open before.
class TReplacingEditors : public IInplacedEditors {
 public:
  void Open(const TEditRequest& request) override {
    Close();
    Last = request;
    Windows.push_back(request.Window);
  }
  void Close() {
    if (Last.OnExit) Last.OnExit();
    Last = {};
  }
  TEditRequest Last;
  std::vector<const void*> Windows;
};

class MarkerDisplayKeysTest : public MainModelTest {
 protected:
  void BeforeFormCreate() override { Frame.SoftKeys = &Keys; }
  void SetUp() override {
    MainModelTest::SetUp();
    TAppContext::Instance().Attach<IInplacedEditors>(&Editors);
    Context.emplace(*Model, Keys, TServiceMode::None);
    Context->Bindings = &Bindings;
  }
  void TearDown() override {
    if (Lang) Lang->UsesEnglish = 1;
    MainModelTest::TearDown();
  }

  void Click(KeyId key) { Bindings.Click(*Context, key); }
  void Set(KeyId key, double value) { Bindings.SetValue(*Context, key, value); }
  double Get(KeyId key) { return Bindings.GetValue(*Context, key); }
  double Step(KeyId key, double value, int rate) {
    Bindings.Increment(*Context, key, value, rate);
    return value;
  }
  void RunLoop() { Loop.DispatchPending(); }
  TMarkers& Markers() { return *Model->ActiveTrace()->Markers; }
  bool On(int marker) { return Markers().Marker(marker)->Enabled; }
  void Enable(std::initializer_list<int> markers) {
    for (int m : markers) Markers().Marker(m)->SetEnabled(true);
  }
  int EditorOpenings() const { return static_cast<int>(Editors.Windows.size()); }
  // The first layout that shows `count` channels.
  void ShowChannels(int count) {
    for (int layout = 0; layout < 16; ++layout) {
      if (LayoutPanelCount(layout) == count) {
        Model->SetChannelLayout(layout);
        return;
      }
    }
    FAIL() << "no layout of " << count << " channels";
  }

  TFakeSoftKeys Keys;
  TReplacingEditors Editors;
  TKeyBindings Bindings = MakeKeyBindings();
  std::optional<KeyContext> Context;
};

TEST_F(MarkerDisplayKeysTest, AddRemoveAndReferenceKeysAndTheEditorAfterTheLoop) {
  Enable({2, 6, 11});
  Click(KeyId::btMarkerDelete);
  EXPECT_FALSE(On(11));
  EXPECT_TRUE(On(6));

  Enable({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});
  RunLoop();
  Editors.Windows.clear();
  Click(KeyId::btMarkerAdd);
  EXPECT_TRUE(On(14));
  EXPECT_EQ(Markers().ActiveMarkerIndex, 14);
  EXPECT_EQ(EditorOpenings(), 0) << "opened before the waiting messages ran";
  RunLoop();
  ASSERT_EQ(EditorOpenings(), 1);
  EXPECT_EQ(Editors.Windows[0], Model->Views[0]->GetActiveSubView());

  // All fifteen on: nothing to add, nothing opened.
  Click(KeyId::btMarkerAdd);
  RunLoop();
  EXPECT_EQ(EditorOpenings(), 1);
  EXPECT_FALSE(On(TMarkers::ReferenceMarker));

  // The operator leaves the editor for the next key.
  Editors.Close();
  Click(KeyId::btRefMarker);
  EXPECT_TRUE(On(15));
  EXPECT_EQ(Markers().ActiveMarkerIndex, 15);
  RunLoop();
  EXPECT_EQ(EditorOpenings(), 2);
  Click(KeyId::btRefMarker);  // off again: no editor
  RunLoop();
  EXPECT_FALSE(On(15));
  EXPECT_EQ(EditorOpenings(), 2);

  Click(KeyId::btRefMarker);
  RunLoop();
  Click(KeyId::btMarkerDelAll);
  for (int m = 0; m < TMarkers::MarkerCount; ++m) EXPECT_FALSE(On(m)) << m;
}

TEST_F(MarkerDisplayKeysTest, AQueuedEditorWhoseMarkerWentAwayOpensNothing) {
  Click(KeyId::btMarkerAdd);
  Markers().Marker(Markers().ActiveMarkerIndex)->SetEnabled(false);
  RunLoop();
  EXPECT_EQ(EditorOpenings(), 0);
  // Another channel made active meanwhile: its trace has no marker on.
  Click(KeyId::btMarkerAdd);
  ShowChannels(2);
  Model->SetActiveView(1);
  RunLoop();
  EXPECT_EQ(EditorOpenings(), 0);
}

TEST_F(MarkerDisplayKeysTest, ChoicePagesSetByTagAndShowTheirParent) {
  struct TCase {
    PageId Page;
    int Position;
    int Marker;
    PageId Shown;  // NoPage: the editor opens
    int TMarkers::*Field;
  };
  const TCase cases[] = {
      {PageId::bbActiveMarker, 9, 15, NoPage, &TMarkers::ActiveMarkerIndex},
      {PageId::bbStatStart, 10, 9, PageId::bbStatistics, &TMarkers::StatStart},
      {PageId::bbFlatnessStop, 0, 0, PageId::bbFlatness, &TMarkers::FlatnessStop},
      {PageId::bbRFPassbandStop, 15, 14, PageId::bbRFFilterStats, &TMarkers::PassbandStop},
  };
  Enable({15});
  for (const TCase& c : cases) {
    SCOPED_TRACE(PageInfo(c.Page).Name);
    const TKeyRange range = KeysOf(c.Page);
    const KeyId key = static_cast<KeyId>(range.First + c.Position);
    Editors.Windows.clear();
    Click(key);
    EXPECT_EQ(Markers().*(c.Field), c.Marker);
    RunLoop();
    if (c.Shown == NoPage) {
      EXPECT_EQ(EditorOpenings(), 1);
    } else {
      EXPECT_EQ(Keys.TopmostPage(), c.Shown);
      EXPECT_EQ(EditorOpenings(), 0);
    }
  }
}

TEST_F(MarkerDisplayKeysTest, ValueKeysStepAndCommit) {
  TTrace& trace = *Model->ActiveTrace();
  trace.SetScaleDiv(5);
  Enable({0});
  EXPECT_DOUBLE_EQ(Step(KeyId::btTargetValue, -3, 1), -2.5);
  EXPECT_DOUBLE_EQ(Step(KeyId::btTargetValue, -3, -10), -10);
  EXPECT_DOUBLE_EQ(TargetValueStep(0, 10, 1), 1);
  EXPECT_DOUBLE_EQ(TargetValueStep(0, 10, -10), -10);
  EXPECT_TRUE(std::isfinite(TargetValueStep(3, 1e20, 1)));
  EXPECT_DOUBLE_EQ(TargetValueStep(3, 5, 0), 3);
  EXPECT_DOUBLE_EQ(Step(KeyId::btPeakExcursion, 3, 1), 4);
  EXPECT_DOUBLE_EQ(Step(KeyId::btBWValue, 3, -10), 2);

  Markers().SetBandwidthType(TBandwidthType::Notch);
  Click(KeyId::btBandwidthType);
  EXPECT_EQ(Markers().BandwidthType, TBandwidthType::BandPass);
  Click(KeyId::btBandwidthType);
  Click(KeyId::btBandwidthType);
  EXPECT_EQ(Markers().BandwidthType, TBandwidthType::BandPass);

  TMarkerProperties& props = *GetMarkerProperties();
  props.SetResponsePrecision(3);
  EXPECT_DOUBLE_EQ(Step(KeyId::btResponsePrecision, 3, -1), 2);
  Set(KeyId::btResponsePrecision, 2);
  EXPECT_EQ(Get(KeyId::btResponsePrecision), 3);
  for (double typed : {1e30, -1e30}) {
    Set(KeyId::btStimulusPrecision, typed);
    EXPECT_EQ(props.StimulusPrecision, typed > 0 ? 13 : 5);
  }
  Set(KeyId::btStimulusPrecision, std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(props.StimulusPrecision, 5);

  trace.SetMarkerXPos(0.125);
  EXPECT_EQ(Get(KeyId::btMarkerXPos), 13);
  trace.SetMarkerXPos(0.335);
  EXPECT_EQ(Get(KeyId::btMarkerXPos), 34);
  Set(KeyId::btMarkerYPos, 40);
  EXPECT_DOUBLE_EQ(trace.MarkerYPos, 0.4);
  Set(KeyId::btMarkerYPos, 1e30);
  EXPECT_DOUBLE_EQ(trace.MarkerYPos, 1);

  TChannel& channel = *Model->ActiveChannel();
  channel.SetMarkersCoupled(false);
  const TMarkerAlign before = channel.MarkerAlign;
  Click(KeyId::btMarkerHorzAlign);
  EXPECT_EQ(channel.MarkerAlign, before);
  EXPECT_EQ(Keys.TopmostPage(), PageId::bbMarkerProperties);
  Click(KeyId::btMarkerVertAlign);
  EXPECT_EQ(channel.MarkerAlign, TMarkerAlign::Vert);
}

TEST_F(MarkerDisplayKeysTest, ClearAllTargetLinesReachesEveryTraceOfTheChannel) {
  TChannel& channel = *Model->ActiveChannel();
  channel.SetTraceCount(3);
  for (int t = 0; t < 3; ++t) channel.Trace(t)->Markers->Marker(t + 4)->SetTargetLine(true);
  Click(KeyId::btAllTargetOFF);
  for (int t = 0; t < 3; ++t) EXPECT_FALSE(channel.Trace(t)->Markers->Marker(t + 4)->TargetLine) << t;
}

TEST_F(MarkerDisplayKeysTest, CycleMaximizeStepsThroughChannelTraceAndNormal) {
  ShowChannels(3);
  Model->SetActiveView(0);
  Model->ActiveChannel()->SetTraceCount(1);
  Model->CycleMaximize();
  EXPECT_TRUE(Model->MaximizeChannel);
  Model->CycleMaximize();
  EXPECT_FALSE(Model->MaximizeChannel);
  EXPECT_EQ(Model->Views[0]->MaximizeTrace, 0);

  ShowChannels(1);
  Model->ActiveChannel()->SetTraceCount(2);
  Model->CycleMaximize();
  EXPECT_FALSE(Model->MaximizeChannel);
  EXPECT_NE(Model->Views[0]->MaximizeTrace, 0);
  // The graph's double click reaches the same rule.
  Model->Views[0]->GetActiveSubView()->OnCycleMaximize();
  EXPECT_EQ(Model->Views[0]->MaximizeTrace, 0);
  EXPECT_FALSE(Model->MaximizeChannel);
}

TEST_F(MarkerDisplayKeysTest, NavigationWrapsAroundAndIgnoresTracesBeyondTheCount) {
  TChannel& channel = *Model->ActiveChannel();
  channel.SetTraceCount(3);
  channel.SetActiveTrace(2);
  Click(KeyId::btNextTrace);
  EXPECT_EQ(channel.ActiveTraceIndex, 0);
  Click(KeyId::btPrevTrace);
  EXPECT_EQ(channel.ActiveTraceIndex, 2);
  Click(KeyId::btActiveTrace2);
  EXPECT_EQ(channel.ActiveTraceIndex, 1);
  EXPECT_EQ(Keys.TopmostPage(), PageId::bbActiveChanTrace);
  Click(KeyId::btActiveTrace8);
  EXPECT_EQ(channel.ActiveTraceIndex, 1);

  ShowChannels(4);
  Model->SetActiveView(0);
  Click(KeyId::btPrevChannel);
  EXPECT_EQ(Model->ActiveViewIndex, 3);
  Click(KeyId::btNextChannel);
  EXPECT_EQ(Model->ActiveViewIndex, 0);
  Click(KeyId::btActiveChannel3);
  EXPECT_EQ(Model->ActiveViewIndex, 2);
  Click(KeyId::btMaximizeChannel);
  EXPECT_TRUE(Model->MaximizeChannel);
}

TEST_F(MarkerDisplayKeysTest, ColourComponentsAreClampedAndKeepTheOtherTwo) {
  TDisplayProperties& p = *DisplayProperties;
  p.SetGridColor(0x112233);  // blue 0x11, green 0x22, red 0x33
  struct TCase {
    double Typed;
    int Green;
  };
  for (const TCase& c : {TCase{260, 255}, TCase{-5, 0}, TCase{17.9, 17}, TCase{1e30, 255}, TCase{-1e30, 0}}) {
    SCOPED_TRACE(c.Typed);
    Set(KeyId::btColorGridG, c.Typed);
    EXPECT_EQ(Get(KeyId::btColorGridG), c.Green);
    EXPECT_EQ(Get(KeyId::btColorGridR), 0x33);
    EXPECT_EQ(Get(KeyId::btColorGridB), 0x11);
  }
  EXPECT_DOUBLE_EQ(Step(KeyId::btColorGridG, 255, 1), 255);
  EXPECT_DOUBLE_EQ(Step(KeyId::btColorGridG, 3, -10), 0);

  p.SetBkgndColor(clBtnFace);
  EXPECT_EQ(Get(KeyId::btColorBkgndR), 212);

  // The trace colour follows the active trace's index.
  TChannel& channel = *Model->ActiveChannel();
  channel.SetTraceCount(3);
  channel.SetActiveTrace(2);
  Set(KeyId::btColorTraceR, 7);
  EXPECT_EQ(p.TraceColor[2] & 0xFF, 7u);
}

TEST_F(MarkerDisplayKeysTest, DisplayUpdateShowsItsStateInBothLanguages) {
  Click(KeyId::btDisplayUpdate);
  EXPECT_FALSE(Model->DisplayUpdate);
  EXPECT_EQ(Keys.SubCaption(KeyId::btDisplayUpdate), "OFF");
  EXPECT_TRUE(Model->Panel(TStatusPanel::UpdateOff).Visible);
  Click(KeyId::btDisplayUpdate);
  EXPECT_FALSE(Model->Panel(TStatusPanel::UpdateOff).Visible);
  Lang->UsesEnglish = 0;
  Click(KeyId::btDisplayUpdate);
  EXPECT_EQ(Keys.SubCaption(KeyId::btDisplayUpdate), "Откл.");
}

TEST_F(MarkerDisplayKeysTest, FullScreenGoesToTheFrameThroughTheDisplayProperties) {
  ASSERT_TRUE(PumpUntil([this] { return Trace.Has("Not Ready"); }));  // the modules wired
  Frame.FullScreens.clear();
  const bool before = DisplayProperties->FullScreen;
  Click(KeyId::btFullScreen);
  ASSERT_FALSE(Frame.FullScreens.empty());
  EXPECT_EQ(Frame.FullScreens.back(), !before);
}

TEST(FullScreenPlacement, OnCoversTheScreenOffFitsOnlyALargerWindowToTheWorkArea) {
  const TRect screen{0, 0, 1024, 768};
  const TRect work{0, 0, 1024, 740};
  struct TCase {
    bool On;
    TRect Window;
    std::optional<TRect> Expected;
  };
  const TCase cases[] = {
      {false, {0, 0, 1280, 800}, work},
      {false, {10, 10, 810, 610}, std::nullopt},
      {false, {0, 0, 1000, 760}, work},  // higher only
      {true, {10, 10, 810, 610}, screen},
  };
  for (const TCase& c : cases) EXPECT_EQ(FullScreenPlacement(c.On, c.Window, screen, work), c.Expected);
}

// Off, the window goes back to where it was before full screen; the title bar counts, so
// a window that would reach below the work area with it is fitted, frame and all.
TEST(WindowedPlacement, TheEarlierPlaceComesBackAndTheFrameStaysInsideTheWorkArea) {
  const TRect work{0, 0, 1280, 1024};
  const auto expectPlaced = [&work](const TRect& earlier, const TFrameMargins& frame, const TRect& expected) {
    const TRect placed = WindowedPlacement(earlier, frame, work);
    EXPECT_EQ(placed, expected);
    EXPECT_GE(placed.Left - frame.Left, work.Left);
    EXPECT_GE(placed.Top - frame.Top, work.Top);
    EXPECT_LE(placed.Right + frame.Right, work.Right);
    EXPECT_LE(placed.Bottom + frame.Bottom, work.Bottom);
  };
  const TFrameMargins titled{1, 22, 1, 1};
  expectPlaced({240, 212, 1040, 812}, titled, {240, 212, 1040, 812});  // 800x600 stays
  expectPlaced({0, 0, 1280, 1024}, titled, {1, 22, 1279, 1023});       // the screen-sized window
  expectPlaced({0, 0, 1280, 1024}, {}, {0, 0, 1280, 1024});            // no window manager, no frame
  expectPlaced({0, 0, 1200, 1010}, titled, {1, 22, 1279, 1023});       // higher with its title only
}

// A form asking for 800 x 619 under a title bar: its size where the work area has room for
// it with its frame, centred; in a smaller work area as much as the frame leaves, the
// frame inside. The limit from above and from just below.
TEST(CentredPlacement, KeepsTheSizeAskedWhereItFitsAndShrinksInsideTheWorkAreaElse) {
  const TFrameMargins titled{1, 20, 1, 5};
  const struct {
    TRect Work;
    TRect Expected;
  } cases[] = {
      {{0, 0, 1280, 1024}, {240, 210, 1040, 829}},  // 1280 x 1024: 800 x 619 in the middle
      {{0, 0, 1280, 994}, {240, 195, 1040, 814}},   // a panel below takes 30 lines
      {{0, 0, 802, 644}, {1, 20, 801, 639}},        // just room for it with its frame
      {{0, 0, 801, 643}, {1, 20, 800, 638}},        // one pixel less each way
      {{0, 0, 800, 600}, {1, 20, 799, 595}},        // 800 x 600
      {{0, 30, 800, 600}, {1, 50, 799, 595}},       // a panel above
  };
  for (const auto& c : cases) {
    const TRect placed = CentredPlacement(800, 619, titled, c.Work);
    EXPECT_EQ(placed, c.Expected) << c.Work.Right << 'x' << c.Work.Bottom;
    EXPECT_GE(placed.Left - titled.Left, c.Work.Left);
    EXPECT_GE(placed.Top - titled.Top, c.Work.Top);
    EXPECT_LE(placed.Right + titled.Right, c.Work.Right);
    EXPECT_LE(placed.Bottom + titled.Bottom, c.Work.Bottom);
  }
  // No room at all: an empty client, never a negative one.
  const TRect none = CentredPlacement(800, 619, titled, {0, 0, 1, 10});
  EXPECT_EQ(none.Right - none.Left, 0);
  EXPECT_EQ(none.Bottom - none.Top, 0);
}

}  // namespace
