// What a click on the graph panel opens or picks: the curve under a press by its colour,
// the title lines' lists and editors, and the marker stimulus editor with its guard
// against reopening on the click that closed it.

#include <gtest/gtest.h>

#include <functional>

#include "controls/model/EditRequest.h"
#include "display/model/MarkerProperties.h"
#include "display/model/SubViewDraw.h"
#include "tests/display/model/SubViewFixture.h"
#include "tests/support/FakeClock.h"
#include "traces/Format.h"
#include "traces/Marker.h"

namespace {

class TFakeEditors : public IInplacedEditors {
 public:
  void Open(const TEditRequest& request) override { Edits.push_back(request); }
  void OpenList(const TListRequest& request) override { Lists.push_back(request); }
  void Cancel(const void* window) override { Cancels.push_back(window); }
  std::vector<TEditRequest> Edits;
  std::vector<TListRequest> Lists;
  std::vector<const void*> Cancels;
};

class SubViewEditorsTest : public SubViewTest {
 protected:
  void SetUp() override {
    SubViewTest::SetUp();
    auto& context = TAppContext::Instance();
    context.Attach<IInplacedEditors>(&Editors);
    context.Attach<IClock>(&Clock);
    Panel->PixelSource = [this](int x, int y) { return Canvas.PixelAt(x, y); };
    Clock.AdvanceToNs(0);
  }
  TColor Colour(int t) const { return SubViewDraw::TraceColour(Trace(t)); }
  void Click(int x, int y) {
    Panel->MouseDown(true, x, y);
    Panel->MouseUp(x, y);
  }
  TMarker* Marker(int trace, int i) { return Trace(trace)->Markers->Marker(i); }
  // Marker 0 of trace 0 with its readout's stimulus text at 200..260 x 50..62.
  TMarker* MarkerWithReadout() {
    TMarker* m = Marker(0, 0);
    m->SetEnabled(true);
    m->ReadoutRect() = {180, 50, 300, 62};
    m->StimulusRect() = {200, 50, 260, 62};
    return m;
  }

  TFakeEditors Editors;
  FakeClock Clock;
};

TEST_F(SubViewEditorsTest, CurvePickCountsEachTracesOwnColourInTheSquare) {
  // Entry 1 covers 9 pixels around (150, 150), entry 2 covers 6.
  for (int i = 0; i < 9; ++i) Canvas.SetPixel(148 + i % 5, 148 + i / 5, Colour(1));
  for (int i = 0; i < 6; ++i) Canvas.SetPixel(148 + (i + 9) % 5, 148 + (i + 9) / 5, Colour(2));
  Canvas.SetPixel(150, 160, Colour(0));  // outside the square
  EXPECT_EQ(Panel->PickCurve(150, 150), 1);

  Canvas.Clear();
  // Equal counts: the first entry.
  for (int i = 0; i < 3; ++i) {
    Canvas.SetPixel(148 + i, 148, Colour(2));
    Canvas.SetPixel(148 + i, 149, Colour(1));
  }
  EXPECT_EQ(Panel->PickCurve(150, 150), 1);

  // A 3-pixel-wide curve counts its width.
  Canvas.Pen = TPen{Colour(2), 3, TPenStyle::Solid};
  Canvas.Polyline({{140, 151}, {160, 151}});
  EXPECT_EQ(Panel->PickCurve(150, 150), 2);

  Canvas.Clear();
  EXPECT_EQ(Panel->PickCurve(150, 150), -1);
}

TEST_F(SubViewEditorsTest, CurvePickUnderInvertedColours) {
  for (int i = 0; i < 5; ++i) Canvas.SetPixel(148 + i, 150, SubViewDraw::TraceColour(Trace(2)));
  Display->SetInvertColor(true);
  EXPECT_EQ(Panel->PickCurve(150, 150), -1);
  for (int i = 0; i < 5; ++i) Canvas.SetPixel(148 + i, 151, Colour(2));
  EXPECT_EQ(Panel->PickCurve(150, 150), 2);
}

TEST_F(SubViewEditorsTest, PressOnACurveActivatesItsTraceElseTheActiveEntrys) {
  Panel->SetActiveEntry(0);
  for (int i = 0; i < 5; ++i) Canvas.SetPixel(148 + i, 150, Colour(2));
  Click(150, 150);
  EXPECT_TRUE(Trace(2)->IsActive());
  EXPECT_EQ(Panel->ActiveEntry, 2);
  Trace(1)->Activate();
  Click(300, 100);  // nothing there
  EXPECT_TRUE(Trace(2)->IsActive());
}

TEST_F(SubViewEditorsTest, TitleItemsOpenTheirListsAndEditors) {
  Panel->SetActiveEntry(1);
  Trace(1)->Activate();
  Trace(1)->SetFormatType(TFormatType::Phase);
  TTraceDesc& desc = Panel->Traces[1];
  desc.ItemLeft = {2, 40, 120, 200, 0, 0, 0, 0};
  desc.ItemRight = {30, 110, 190, 260, 0, 0, 0, 0};
  const int row = 12 + 5;  // entry 1's title row

  Click(60, row);
  ASSERT_EQ(Editors.Lists.size(), 1u);
  // A copy: later requests grow the list and move what a reference would point at.
  const TListRequest formats = Editors.Lists.back();
  EXPECT_EQ(formats.Items.size(), 25u);
  EXPECT_EQ(formats.Items[0], "");
  EXPECT_EQ(formats.Items[3], Trace(1)->GetFormat(TFormatType::Phase).Name);
  EXPECT_EQ(formats.Selected, 3);
  EXPECT_EQ(formats.Left, 37);
  EXPECT_EQ(formats.Top, 2 * 12 + 0 - 1);
  EXPECT_EQ(formats.FontColor, Colour(1));
  formats.OnSelect(1 + static_cast<int>(TFormatType::SWR));
  EXPECT_EQ(Trace(1)->FormatType, TFormatType::SWR);
  formats.OnSelect(0);  // a blank
  EXPECT_EQ(Trace(1)->FormatType, TFormatType::SWR);

  Panel->HoverHitTest(10, row);
  Click(10, row);
  ASSERT_EQ(Editors.Lists.size(), 2u);
  const TListRequest params = Editors.Lists.back();
  EXPECT_EQ(params.Items.size(), 10u);
  EXPECT_EQ(params.Items[2], Trace(1)->GetParameterName(1));
  EXPECT_EQ(params.Selected, Trace(1)->Parameter + 1);
  params.OnSelect(4);
  EXPECT_EQ(Trace(1)->Parameter, 3);

  Panel->HoverHitTest(150, row);
  Click(150, row);
  ASSERT_EQ(Editors.Edits.size(), 1u);
  TEditRequest scale = Editors.Edits.back();
  EXPECT_EQ(scale.Rect, (TRect{120, 12, 182, 24}));
  EXPECT_FALSE(scale.BigValueKeys);
  EXPECT_FALSE(scale.DelayedIncrement);
  EXPECT_EQ(scale.Growth, edCenter);
  Trace(1)->SetScaleDiv(10);
  double v = scale.GetValue();
  scale.Increment(v, 1);
  EXPECT_DOUBLE_EQ(v, 12.5);
  scale.SetValue(v);
  EXPECT_DOUBLE_EQ(Trace(1)->GetCurrentFormat().ScaleDiv, 12.5);

  Panel->HoverHitTest(220, row);
  Click(220, row);
  ASSERT_EQ(Editors.Edits.size(), 2u);
  TEditRequest ref = Editors.Edits.back();
  Trace(1)->SetRefValue(1.5);
  Panel->ScaleEntry = 0;
  Trace(0)->SetScaleDiv(5);  // the scale trace's division is the step
  double r = ref.GetValue();
  ref.Increment(r, -1);
  EXPECT_DOUBLE_EQ(r, -3.5);
  ref.SetValue(r);
  EXPECT_DOUBLE_EQ(Trace(1)->GetCurrentFormat().ReferenceValue, -3.5);

  // A trace removed while its editor is open: the closures do nothing.
  Trace(1)->SetScaleDiv(10);
  Channel->SetTraceCount(1);
  Panel->Traces.resize(1);
  Panel->ValidateEntries();
  scale.SetValue(3);
  formats.OnSelect(2);
}

TEST_F(SubViewEditorsTest, MarkerEditorOpensOnTheStimulusTextOnceAfterItClosed) {
  TMarker* m = MarkerWithReadout();
  Click(230, 55);
  ASSERT_EQ(Editors.Edits.size(), 1u);
  TEditRequest e = Editors.Edits.back();
  EXPECT_EQ(e.Rect, (TRect{200, 50, 252, 62}));
  EXPECT_TRUE(e.BigValueKeys);
  EXPECT_EQ(e.Growth, edCenter);
  EXPECT_EQ(Panel->EditedMarker, m);

  // Open: a second click opens nothing.
  Click(230, 55);
  EXPECT_EQ(Editors.Edits.size(), 1u);

  Clock.AdvanceToNs(1000'000'000);
  e.OnExit();
  Clock.AdvanceToNs(1500'000'000);
  Click(230, 55);
  EXPECT_EQ(Editors.Edits.size(), 1u);
  Clock.AdvanceToNs(1501'000'000);
  Click(230, 55);
  EXPECT_EQ(Editors.Edits.size(), 2u);

  // A step moves by thousandths; the editor's following set is skipped once.
  e = Editors.Edits.back();
  m->SetPosition(0.5);
  double v = e.GetValue();
  e.Increment(v, 1);
  EXPECT_DOUBLE_EQ(m->Position, 0.501);
  e.SetValue(1e6);
  EXPECT_DOUBLE_EQ(m->Position, 0.501);
  e.Increment(v, -10);  // page down
  e.SetValue(v);
  EXPECT_DOUBLE_EQ(m->Position, 0.491);
  e.SetValue(Trace(0)->AxisStart);
  EXPECT_DOUBLE_EQ(m->GetX(), Trace(0)->AxisStart);
}

TEST_F(SubViewEditorsTest, MarkerEditorGuards) {
  TMarker* m = MarkerWithReadout();
  Trace(0)->AxisKind = AxisKind::Time;
  Click(230, 55);
  ASSERT_EQ(Editors.Edits.size(), 1u);
  EXPECT_FALSE(Editors.Edits.back().BigValueKeys);
  Editors.Edits.back().OnExit();
  Clock.AdvanceMs(1000);

  // A moving click on the stimulus text becomes a readout drag: no editor.
  Panel->MouseDown(true, 230, 55);
  Panel->MouseMove(240, 60);
  Panel->MouseUp(240, 60);
  EXPECT_EQ(Editors.Edits.size(), 1u);

  m->SetEnabled(false);
  Panel->EditActiveMarker();
  Panel->ActiveEntry = -1;
  m->SetEnabled(true);
  Panel->EditActiveMarker();
  EXPECT_EQ(Editors.Edits.size(), 1u);
}

TEST_F(SubViewEditorsTest, ClosuresOutlivingThePanelDoNothing) {
  MarkerWithReadout();
  Click(230, 55);
  ASSERT_EQ(Editors.Edits.size(), 1u);
  TEditRequest e = Editors.Edits.back();
  Panel.reset();
  double v = e.GetValue();
  e.Increment(v, 1);
  e.SetValue(v);
  e.OnExit();
}


// An open editor of the panel acts only on what it was opened on. A title-line editor goes
// with its trace when the trace leaves the panel, and stays over every other change (its
// own value's included); the marker stimulus editor goes as well when its marker is
// switched off or another marker or trace becomes the active one. One that closed is
// bound to nothing.
TEST_F(SubViewEditorsTest, AnOpenEditorGoesWithItsTargetAndStaysOverTheRest) {
  const struct {
    const char* Name;
    bool Marker;  // the stimulus editor; else the scale editor of entry `Entry`
    int Entry;
    std::function<void()> Change;
    bool Cancelled;
  } cases[] = {
      {"scale, another trace active", false, 0, [this] { Panel->SetActiveEntry(1); }, false},
      {"scale, its own value set", false, 0, [this] { Trace(0)->SetScaleDiv(5); }, false},
      {"scale, its trace removed", false, 2,
       [this] {
         Channel->SetTraceCount(2);
         Panel->Traces.resize(2);
         Panel->ValidateEntries();
       },
       true},
      {"marker, moved", true, 0, [this] { Marker(0, 0)->SetX(2e9); }, false},
      {"marker, another trace's title line changed", true, 0, [this] { Trace(1)->SetScaleDiv(5); }, false},
      {"marker, switched off", true, 0, [this] { Marker(0, 0)->SetEnabled(false); }, true},
      {"marker, another marker active", true, 0,
       [this] {
         Marker(0, 1)->SetEnabled(true);
         Trace(0)->Markers->SetActiveMarker(1);
       },
       true},
      {"marker, another trace active", true, 0, [this] { Panel->SetActiveEntry(1); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Channel->SetTraceCount(3);
    Panel->Traces.clear();
    for (int i = 0; i < 3; ++i) Panel->AddTrace(Trace(i));
    Panel->ValidateEntries();
    Panel->SetActiveEntry(c.Entry);
    for (int i = 0; i < TMarkers::MarkerCount; ++i) Marker(0, i)->SetEnabled(false);
    Clock.AdvanceMs(1000);
    Editors.Cancels.clear();
    if (c.Marker) {
      MarkerWithReadout();
      Trace(0)->Markers->SetActiveMarker(0);
      Panel->EditActiveMarker();
    } else {
      Panel->EditScale();
    }
    ASSERT_FALSE(Editors.Edits.empty());
    const TEditRequest opened = Editors.Edits.back();
    Panel->DropEditorOfLostTarget();
    EXPECT_TRUE(Editors.Cancels.empty());
    c.Change();
    // As the channel window's layout brings the panel up to date.
    Panel->DropEditorOfLostTarget();
    if (c.Cancelled) {
      ASSERT_EQ(Editors.Cancels.size(), 1u);
      EXPECT_EQ(Editors.Cancels[0], Panel.get());
    } else {
      EXPECT_TRUE(Editors.Cancels.empty());
    }
    // Closed (by the operator, or cancelled by the host): nothing is bound any more.
    if (opened.OnExit) opened.OnExit();
    Editors.Cancels.clear();
    for (int i = 0; i < TMarkers::MarkerCount; ++i) Marker(0, i)->SetEnabled(false);
    Panel->Traces.clear();
    Panel->DropEditorOfLostTarget();
    EXPECT_TRUE(Editors.Cancels.empty());
  }
}

}  // namespace
