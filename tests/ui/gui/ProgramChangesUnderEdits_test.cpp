// Every open editor is the operator's, the whole program in process with its automation
// server: a table cell, the marker readout, a channel window's footer or a value key,
// half-typed, is cancelled and never applied when the program lays out anew what lies
// under it (a remote display reset, a split, the remote state, a re-fit of a framed window
// too large for the work area) or turns the channel it acts on into another (a remote
// channel activation); an editor the change does not resize stays open, and Escape
// cancels it. The operator's own steps elsewhere (a click on another channel window, a
// resize by the window manager, a key of the keyboard's shortcuts) end the edit and apply
// it where it began.

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "calibration/CalData.h"
#include "calibration/CalKit.h"
#include "calibration/CalKitsDM.h"
#include "calibration/CalStd.h"
#include "calibration/LossCompen.h"
#include "controls/InplacedEditors.h"
#include "controls/model/HoldAfterCancel.h"
#include "core/Lang.h"
#include "display/ViewFrame.h"
#include "display/model/DisplayProperties.h"
#include "display/model/SubView.h"
#include "engine/ranges/ScanRange.h"
#include "tests/support/XKeyRepeats.h"
#include "tests/support/gui/KeysReached.h"
#include "tests/support/gui/WindowSystemKeys.h"
#include "tests/ui/gui/OpenEditFixture.h"
#include "traces/Channel.h"
#include "traces/LimitLine.h"
#include "traces/Marker.h"
#include "traces/RippleLimit.h"
#include "traces/Trace.h"
#include "ui/BottomPanelFrame.h"
#include "ui/Boxes.h"
#include "ui/FrameFit.h"

namespace {

constexpr double None = std::numeric_limits<double>::quiet_NaN();

// An edit the operator has open and half-typed, and the value it would apply to.
struct TOpenEdit {
  QPointer<TInplacedEdit> Editor;
  std::function<double()> Value;
};

class ProgramChangesTest : public OpenEditTest {
 protected:
  TInplacedEditors& Editors() { return dynamic_cast<TInplacedEditors&>(*InplacedEditors.operator->()); }
  TBottomPanelFrame* Table(const char* name) {
    return dynamic_cast<TBottomPanelFrame*>(Form->findChild<QWidget*>(QString::fromLatin1(name)));
  }
  TViewFrame& Window(int index) { return *Form->ViewWidgets[static_cast<std::size_t>(index)]; }
  TScanRange& Range(int index) { return *Main->GetChannel(index)->Range; }
  // A key as the window system delivers it, pressed and released: to the main window,
  // which hands it to the widget that holds its keyboard; stamped `stamp` on the window
  // system's clock (the program's clock here).
  void SendKey(int key, std::int64_t stamp, const QString& text = {}) {
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
      SendWindowSystemKey(Form->windowHandle(), type, key, Qt::NoModifier, text, static_cast<std::uint64_t>(stamp));
    Pump();
  }
  // The operator types `text` now: a new edit's keys come once the cancel of the one
  // before could be seen, past the wait for keys on their way to it.
  void Type(const char* text) {
    PastAnyWait();
    for (const char* c = text; *c; ++c) SendKey(QTest::asciiToKey(*c), Clock.NowMs(), QString(QChar(*c)));
  }
  void PastAnyWait() { Clock.AdvanceMs(THoldAfterCancel::HoldMs + 100); }
  void KeyWith(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    Pump();
  }
  static QPoint Centre(const QWidget* w) { return {w->width() / 2, w->height() / 2}; }

  // The table's page on screen and a cell of its first row half-typed "7", as the operator
  // types into it (the empty row gets a row of its own first); the cell `right` steps
  // right of the first.
  TOpenEdit Cell(PageId page, const char* frame, int right, std::function<double()> value) {
    PastAnyWait();
    Keys().SetTopmost(page, true);
    Pump();
    TBottomPanelFrame* table = Table(frame);
    EXPECT_TRUE(table && table->GridFocused()) << frame;
    if (!table) return {};
    KeyWith(Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < right; ++i) Press(Qt::Key_Right);
    Type("7");
    auto* editor = dynamic_cast<TInplacedEdit*>(table->OpenEditor());
    EXPECT_TRUE(editor && editor->text() == "7");
    return {editor, std::move(value)};
  }
  TOpenEdit LimitCell() {
    TTrace* trace = Main->ActiveTrace();
    return Cell(PageId::bbLimitEdit, "LimitEdit1", 1, [trace] {
      return trace->LimitLine->Count() > 0 ? trace->LimitLine->GetStimulusBeg(0) : None;
    });
  }
  TOpenEdit RippleCell() {
    TTrace* trace = Main->ActiveTrace();
    return Cell(PageId::bbRippleLimitEdit, "RippleLimitEdit1", 1, [trace] {
      return trace->RippleLimit->Count() > 0 ? trace->RippleLimit->GetStimulusBeg(0) : None;
    });
  }
  TOpenEdit SegmentCell() {
    TScanRange* range = Main->ActiveScanRange();
    return Cell(PageId::bbSegmEdit, "SegmEdit1", 2, [range] {
      return range->GetSegmentCount() > 0 ? static_cast<double>(range->GetSegmentPoints(0)) : None;
    });
  }
  TOpenEdit LossCell() {
    TCalData* data = Main->ActiveCalData();
    return Cell(PageId::bbLossCompenEdit, "LossCompenEdit1", 1, [data] {
      const TLossCompen* table = data->PowerCalLossTable();
      return table->Count() > 0 ? table->GetLoss(0) : None;
    });
  }
  // The operator's click on a place of the first graph panel: the pointer comes there
  // first, as the panel's hover tells what a press there hits.
  void ClickPanel(const QPoint& at) {
    QWidget* panel = Window(0).SubViews[0];
    QTest::mouseMove(panel, at);
    Pump();
    QTest::mouseClick(panel, Qt::LeftButton, {}, at);
    Pump();
  }
  // Marker 1 on, its readout clicked and half-typed.
  TOpenEdit MarkerReadout() {
    EXPECT_EQ(Controller->Call("CALCulate(1).SELected.MARKer(1).STATe = 1"), "ok");
    Pump();
    TMarker* marker = Main->GetChannel(0)->Trace(0)->Markers->Marker(0);
    TSubView& panel = *Window(0).Model().SubViews[0];
    // The panel takes no click right after its editor closed for the closing click; the
    // operator's next click comes later.
    panel.EditedMarker = nullptr;
    // The readout where the last paint put it.
    Window(0).SubViews[0]->repaint();
    const TScreenRect& readout = marker->StimulusRect();
    ClickPanel({(readout.Left + readout.Right) / 2, (readout.Top + readout.Bottom) / 2});
    TInplacedEdit* editor = Editors().Editor();
    EXPECT_TRUE(editor && editor->parentWidget() == Window(0).SubViews[0]);
    if (!editor) return {};
    Type("1000000000");
    return {editor, [marker] { return marker->GetX(); }};
  }
  // The first trace's scale in its title line clicked and half-typed.
  TOpenEdit TitleScale() {
    TTrace* trace = Main->GetChannel(0)->Trace(0);
    TSubView& panel = *Window(0).Model().SubViews[0];
    Window(0).SubViews[0]->repaint();
    const TTraceDesc& line = panel.Traces[0];
    ClickPanel({(line.ItemLeft[2] + line.ItemRight[2]) / 2, panel.TitleRect.Top + panel.LineHeight / 2});
    TInplacedEdit* editor = Editors().Editor();
    EXPECT_TRUE(editor && editor->parentWidget() == Window(0).SubViews[0]);
    if (!editor) return {};
    Type("7");
    return {editor, [trace] { return trace->GetCurrentFormat().ScaleDiv; }};
  }
  // Channel `index`'s footer Start clicked and half-typed.
  TOpenEdit FooterStart(int index = 0) {
    QLabel* label = Window(index).FooterLabels[lbStartValue];
    QTest::mouseClick(label, Qt::LeftButton, {}, Centre(label));
    Pump();
    TInplacedEdit* editor = Editors().Editor();
    EXPECT_TRUE(editor && editor->parentWidget() == Window(index).Footer);
    if (!editor) return {};
    Type("5000000");
    return {editor, [this, index] { return Range(index).GetAxisStart(); }};
  }
  // The Start key opened on channel 1, the active one, and half-typed.
  TOpenEdit StartKey() {
    TInplacedEdit* editor = Open(KeyId::btStart);
    Type("5000000");
    return {editor, [this] { return Range(0).GetAxisStart(); }};
  }
  bool Holds(const TOpenEdit& edit) const {
    return edit.Editor && !edit.Editor->Ended() && QApplication::focusWidget() == edit.Editor.data();
  }
  static bool Ended(const TOpenEdit& edit) { return !edit.Editor || edit.Editor->Ended(); }
  // Channel 1 active, its start back at `start`, and the edit opened.
  TOpenEdit OpenOnChannelOne(double start, const std::function<TOpenEdit()>& open) {
    Main->SetActiveView(0);
    Range(0).SetAxisStart(start);
    Pump();
    return open();
  }
  // Leaves a table's page or any other for the main page, as the operator's next walk
  // would start.
  void BackToMainPage() {
    Keys().SetTopmost(PageId::bbMain, true);
    Pump();
  }
};

bool Same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// A typed value as the model stores it (a marker's stimulus comes back on its point).
bool Near(double value, double typed) { return std::abs(value - typed) <= std::abs(typed) * 1e-9; }

// Each editor half-typed under each change the program makes: those it lays out anew are
// cancelled, those it leaves in their place stay open with their text, and Escape cancels
// them. Nothing is applied either way.
TEST_F(ProgramChangesTest, AProgramsLayoutCancelsTheEditsItResizesAndLeavesTheOthersOpen) {
  struct TEditor {
    const char* Name;
    std::function<TOpenEdit()> Open;
  };
  const TEditor editors[] = {
      {"limit cell", [this] { return LimitCell(); }},     {"ripple cell", [this] { return RippleCell(); }},
      {"segment cell", [this] { return SegmentCell(); }}, {"loss cell", [this] { return LossCell(); }},
      {"marker readout", [this] { return MarkerReadout(); }}, {"footer Start", [this] { return FooterStart(); }},
  };
  const auto nothing = [] {};
  const struct {
    const char* Name;
    std::function<void()> Before;
    std::function<void()> Change;
    std::function<void()> After;
    // Whether each editor above stays open, in their order.
    bool StaysOpen[6];
  } changes[] = {
      {"remote display reset of a framed window", [] { DisplayProperties->SetFullScreen(false); },
       [this] {
         EXPECT_EQ(Controller->Call("DISPlay.COLor.RESet()"), "ok");
         EXPECT_TRUE(DisplayProperties->FullScreen);
       },
       nothing, {false, false, false, false, false, false}},
      {"remote display reset of the soft keys' font 13", [] { DisplayProperties->SetBtnFontSize(13); },
       [this] {
         EXPECT_EQ(Controller->Call("DISPlay.COLor.RESet()"), "ok");
         EXPECT_NE(DisplayProperties->BtnFontSize, 13);
       },
       nothing, {false, false, false, false, false, false}},
      // Side by side: the window narrows, footer and all. One above the other: only the
      // graphs lose height; the footer keeps its size and its edit.
      {"remote split into two channel windows side by side", nothing,
       [this] { EXPECT_EQ(Controller->Call("DISPlay.SPLit = 3"), "ok"); }, [] { Main->SetChannelLayout(0); },
       {true, true, true, true, false, false}},
      {"remote split into two channel windows one above the other", nothing,
       [this] { EXPECT_EQ(Controller->Call("DISPlay.SPLit = 2"), "ok"); }, [] { Main->SetChannelLayout(0); },
       {true, true, true, true, false, true}},
      // The graphs give the room of a larger status bar back.
      {"remote display reset of the status font 13", [] { DisplayProperties->SetStatusFontSize(13); },
       [this] {
         EXPECT_EQ(Controller->Call("DISPlay.COLor.RESet()"), "ok");
         EXPECT_NE(DisplayProperties->StatusFontSize, 13);
       },
       nothing, {true, true, true, true, false, true}},
      {"remote display reset of the channel windows' state font 13",
       [] { DisplayProperties->SetChanStateFontSize(13); },
       [this] {
         EXPECT_EQ(Controller->Call("DISPlay.COLor.RESet()"), "ok");
         EXPECT_NE(DisplayProperties->ChanStateFontSize, 13);
       },
       nothing, {true, true, true, true, false, false}},
      // The panel below the graphs, as a recalled state brings it.
      {"frequency offset panel shown by the program", nothing,
       [this] {
         Range(0).SetFOMState(true);
         Pump();
         EXPECT_TRUE(Window(0).pnFOMState->isVisible());
       },
       [this] { Range(0).SetFOMState(false); }, {true, true, true, true, false, true}},
      {"remote title line", nothing,
       [this] { EXPECT_EQ(Controller->Call("DISPlay.WINDow(1).TITLe.STATe = 1"), "ok"); },
       [this] { Window(0).Model().SetShowTitle(false); }, {true, true, true, true, false, true}},
      {"remote split of the channel's traces", nothing,
       [this] { EXPECT_EQ(Controller->Call("DISPlay.WINDow(1).SPLit = 2"), "ok"); },
       [this] { Window(0).Model().SetTraceLayout(0); }, {true, true, true, true, false, true}},
      {"remote state", nothing, [this] { EXPECT_EQ(Controller->Call("SYSTem.REMote()"), "ok"); },
       [this] { EXPECT_EQ(Controller->Call("SYSTem.LOCal()"), "ok"); }, {false, false, false, false, false, false}},
  };
  for (const auto& change : changes) {
    SCOPED_TRACE(change.Name);
    for (std::size_t e = 0; e < std::size(editors); ++e) {
      SCOPED_TRACE(editors[e].Name);
      change.Before();
      Pump();
      const TOpenEdit edit = editors[e].Open();
      ASSERT_TRUE(Holds(edit));
      const QString typed = edit.Editor->text();
      const double before = edit.Value();
      change.Change();
      Pump();
      EXPECT_TRUE(Same(edit.Value(), before)) << before << " became " << edit.Value();
      if (change.StaysOpen[e]) {
        ASSERT_TRUE(Holds(edit));
        EXPECT_EQ(edit.Editor->text(), typed);
        Press(Qt::Key_Escape);
      }
      EXPECT_TRUE(Ended(edit));
      EXPECT_TRUE(Same(edit.Value(), before)) << before << " became " << edit.Value();
      BackToMainPage();
      change.After();
      Pump();
    }
  }
}

// A framed window larger than the work area (the screen's resolution went down, a panel
// appeared) is fitted to it anew at the next display change: a half-typed Power under the
// re-fit is cancelled. A window that fits keeps the edit open.
TEST_F(ProgramChangesTest, AReFitOfAFramedWindowCancelsTheHalfTypedValueKey) {
  DisplayProperties->SetFullScreen(false);
  Pump();
  // The largest window whose frame fits the work area, and one pixel wider.
  const QRect fits = Form->screen()->availableGeometry() - FrameOf(*Form);
  const struct {
    QRect Placed;
    bool Refits;
  } windows[] = {{{0, 0, 1024, 768}, true},
                 {fits.adjusted(0, 0, 1, 0), true},
                 {fits, false},
                 {{40, 40, 640, 480}, false}};
  int red = 0;
  for (const auto& window : windows) {
    SCOPED_TRACE(window.Placed.width());
    Form->setGeometry(window.Placed);
    Pump();
    ASSERT_EQ(Form->size(), window.Placed.size());
    Key(KeyId::btPower)->OnSetValue(-10);
    const QPointer<TInplacedEdit> editor = Open(KeyId::btPower);
    ASSERT_TRUE(editor);
    Type("-7");
    // A colour of its own each time, so that each is a change.
    EXPECT_EQ(Controller->Call("DISPlay.COLor.GRATicule = [" + std::to_string(++red) + ",2,3]"), "ok");
    Pump();
    EXPECT_EQ(Form->size() != window.Placed.size(), window.Refits);
    EXPECT_EQ(StillOpen(KeyId::btPower, editor), !window.Refits);
    if (!window.Refits) {
      EXPECT_EQ(editor->text(), "-7");
      Press(Qt::Key_Escape);
    }
    EXPECT_EQ(Key(KeyId::btPower)->Editor(), nullptr);
    EXPECT_EQ(Value(KeyId::btPower), -10);
  }
}

// A remote activation of channel 2 while the operator edits: the Start key (which acts on
// the active channel) and a cell of a table (which now shows channel 2's) are cancelled;
// channel 1's footer editor keeps its channel and stays open, and Enter applies it there.
// Channel 2 never gets the value.
TEST_F(ProgramChangesTest, ARemoteChannelActivationNeverTakesAnEditToAnotherChannel) {
  Main->SetChannelLayout(1);
  Pump();
  const struct {
    const char* Name;
    std::function<TOpenEdit()> Open;
    bool StaysOpen;
  } edits[] = {
      {"Start key", [this] { return StartKey(); }, false},
      {"limit cell", [this] { return LimitCell(); }, false},
      {"segment cell", [this] { return SegmentCell(); }, false},
      {"loss cell", [this] { return LossCell(); }, false},
      {"channel 1's footer Start", [this] { return FooterStart(0); }, true},
  };
  const double first = Range(0).GetAxisStart();
  ASSERT_NE(first, 5e6);
  for (const auto& edit : edits) {
    SCOPED_TRACE(edit.Name);
    const TOpenEdit open = OpenOnChannelOne(first, edit.Open);
    const double second = Range(1).GetAxisStart();
    ASSERT_TRUE(Holds(open));
    const double before = open.Value();
    EXPECT_EQ(Controller->Call("DISPlay.WINDow(2).ACTivate()"), "ok");
    Pump();
    ASSERT_EQ(Main->ActiveViewIndex, 1);
    EXPECT_EQ(Holds(open), edit.StaysOpen);
    if (edit.StaysOpen) {
      Press(Qt::Key_Return);
      EXPECT_EQ(open.Value(), 5e6);
    } else {
      EXPECT_TRUE(Ended(open));
    }
    EXPECT_EQ(Range(1).GetAxisStart(), second);
    if (!edit.StaysOpen) {
      EXPECT_TRUE(Same(open.Value(), before));
    }
    BackToMainPage();
  }
}

// The operator's own steps elsewhere end the open edit first and apply it where it began:
// a click on channel 2's window (its graph, its footer Start, whose editor then opens and
// stays open), a resize by the window manager, a shortcut key that lays the window out
// anew.
TEST_F(ProgramChangesTest, TheOperatorsStepElsewhereAppliesTheEditWhereItBegan) {
  Main->SetChannelLayout(1);
  Pump();
  const struct {
    const char* Name;
    std::function<TOpenEdit()> Open;
    std::function<void()> Step;
    double Applied;
  } steps[] = {
      {"Start key, a click on channel 2's graph", [this] { return StartKey(); },
       [this] { QTest::mouseClick(Window(1).SubViews[0], Qt::LeftButton, {}, Centre(Window(1).SubViews[0])); }, 5e6},
      {"Start key, a click on channel 2's footer Start", [this] { return StartKey(); },
       [this] {
         QLabel* label = Window(1).FooterLabels[lbStartValue];
         QTest::mouseClick(label, Qt::LeftButton, {}, Centre(label));
         Pump();
         TInplacedEdit* opened = Editors().Editor();
         ASSERT_TRUE(opened && opened->parentWidget() == Window(1).Footer);
         EXPECT_EQ(QApplication::focusWidget(), opened);
         Press(Qt::Key_Escape);
       },
       5e6},
      {"limit cell, the window manager narrows the window", [this] { return LimitCell(); },
       [this] {
         const QSize size = Form->size();
         Form->windowHandle()->resize(size.width() - 80, size.height());
         Pump();
         EXPECT_EQ(Form->width(), size.width() - 80);
         Form->windowHandle()->resize(size);
       },
       7},
      {"channel 1's footer Start, Alt+F2 (the shown page's Full Screen key)",
       [this] {
         Keys().SetTopmost(PageId::bbDisplayOptions, true);
         Pump();
         return FooterStart(0);
       },
       [this] {
         const bool full = DisplayProperties->FullScreen;
         KeyWith(Qt::Key_F2, Qt::AltModifier);
         EXPECT_NE(DisplayProperties->FullScreen, full);
         DisplayProperties->SetFullScreen(full);
       },
       5e6},
  };
  const double first = Range(0).GetAxisStart();
  ASSERT_NE(first, 5e6);
  for (const auto& step : steps) {
    SCOPED_TRACE(step.Name);
    const TOpenEdit open = OpenOnChannelOne(first, step.Open);
    const double second = Range(1).GetAxisStart();
    ASSERT_TRUE(Holds(open));
    step.Step();
    Pump();
    EXPECT_TRUE(Ended(open));
    EXPECT_EQ(open.Value(), step.Applied);
    EXPECT_EQ(Range(1).GetAxisStart(), second);
    BackToMainPage();
  }
}

// The program maximises channel 1's window (as a recalled state does): the other window's
// footer edit goes with its window, and so does channel 1's when its window widens; when
// it only grows taller the footer keeps its size and its edit, which Escape cancels.
TEST_F(ProgramChangesTest, AMaximisedWindowCancelsTheFooterEditsItHidesOrWidens) {
  const struct {
    const char* Name;
    int Layout;
    int Index;
    bool StaysOpen;
  } cases[] = {
      {"the other window", 2, 1, false},
      {"channel 1's window from beside the other", 2, 0, false},
      {"channel 1's window from above the other", 1, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Main->SetChannelLayout(c.Layout);
    Main->SetActiveView(0);
    Pump();
    const TOpenEdit open = FooterStart(c.Index);
    ASSERT_TRUE(Holds(open));
    const double before = open.Value();
    Main->SetActiveView(0);
    Main->SetMaximize(true);
    Pump();
    EXPECT_FALSE(Window(1).isVisible());
    EXPECT_EQ(Holds(open), c.StaysOpen);
    if (c.StaysOpen) Press(Qt::Key_Escape);
    EXPECT_TRUE(Ended(open));
    EXPECT_EQ(open.Value(), before);
    Main->SetMaximize(false);
    Pump();
  }
}


// What the model holds of every edit's target below, and of the targets a change could
// carry an edit to: the second trace's, the second marker's, the tables' sizes.
enum TModelEntry {
  LimitBegin, RippleBegin, SegmentPoints, LossValue, MarkerX, ScaleDiv, RefValue, TargetValue, ChannelStart,
  LimitRows, RippleRows, Segments, LossRows, SecondLimitRows, SecondRefValue, SecondTargetValue, MarkerTwoTarget,
  ModelEntries
};

class EditTargetsTest : public ProgramChangesTest {
 protected:
  TChannel& Channel() { return *Main->GetChannel(0); }
  TTrace& First() { return *Channel().Trace(0); }
  TTrace* Second() { return Channel().Count() > 1 ? Channel().Trace(1) : nullptr; }
  TMarker& FirstMarker(int index = 0) { return *First().Markers->Marker(index); }
  TLossCompen& Losses() { return *Main->ActiveCalData()->PowerCalLossTable(); }
  // A value key opened and "7" typed: the model holds its value.
  TOpenEdit KeyTyped(KeyId key) {
    TInplacedEdit* editor = Open(key);
    Type("7");
    return {editor, {}};
  }

  std::array<double, ModelEntries> Model() {
    const TLimitLine& limit = *First().LimitLine;
    const TRippleLimit& ripple = *First().RippleLimit;
    const TScanRange& range = Range(0);
    TLossCompen& losses = Losses();
    TTrace* second = Second();
    const auto first = [](int count, double value) { return count > 0 ? value : None; };
    return {first(limit.Count(), limit.GetStimulusBeg(0)),
            first(ripple.Count(), ripple.GetStimulusBeg(0)),
            static_cast<double>(range.GetSegmentPoints(0)),
            first(losses.Count(), losses.GetLoss(0)),
            FirstMarker().GetX(),
            First().GetCurrentFormat().ScaleDiv,
            First().GetCurrentFormat().ReferenceValue,
            FirstMarker().TargetValue,
            range.GetAxisStart(),
            static_cast<double>(limit.Count()),
            static_cast<double>(ripple.Count()),
            static_cast<double>(range.GetSegmentCount()),
            static_cast<double>(losses.Count()),
            second ? static_cast<double>(second->LimitLine->Count()) : None,
            second ? second->GetCurrentFormat().ReferenceValue : None,
            second ? second->Markers->Marker(0)->TargetValue : None,
            FirstMarker(1).TargetValue};
  }

  // The tables a client gives: limit, ripple and segment data, as the remote arrays hold
  // them.
  void PutClientTables() {
    EXPECT_EQ(Controller->Call("CALCulate(1).SELected.LIMit.DATA = [1,1,2E+09,3E+09,-1,-2]"), "ok");
    EXPECT_EQ(Controller->Call("CALCulate(1).SELected.RLIMit.DATA = [1,1,2E+09,3E+09,0.5]"), "ok");
    EXPECT_EQ(Controller->Call("SENSe(1).SEGMent.DATA = [5,0,0,0,0,0,1,2E+06,3E+06,31]"), "ok");
  }
};

// An open edit applies only to what it was opened on. Each editor half-typed under each
// change the program makes, then the operator's Enter or Escape: an edit whose target the
// change replaced, switched or laid out anew is cancelled, the status line says so, and a
// key pressed as the change came (read after it) changes nothing: it is taken for the edit
// the program took away (no cell opens, no key is pressed, no page left), and the status
// line says that too. The same key pressed after the wait, or after a turn of the mouse
// wheel, acts on what holds the keyboard as always, and the notice goes; pressed after a
// client's return to local in the local state, which gave nothing back, it is held too.
// The typed value is never applied. An edit the change left its target keeps
// its text, Enter applies it there and nowhere else, Escape applies nothing.
TEST_F(EditTargetsTest, AnOpenEditAppliesOnlyToWhatItWasOpenedOn) {
  // The files and the state a client loads: other rows in every table, marker 1 on.
  std::filesystem::create_directories(Dir.Path("data/State"));
  PutClientTables();
  Losses().Assign({2e6}, {0.5});
  EXPECT_EQ(Controller->Call("MMEMory.STORe.LIMit = \"client.lim\""), "ok");
  EXPECT_EQ(Controller->Call("MMEMory.STORe.RLIMit = \"client.rlm\""), "ok");
  EXPECT_EQ(Controller->Call("MMEMory.STORe.SEGMent = \"client.seg\""), "ok");
  EXPECT_EQ(Controller->Call("MMEMory.STORe.PLOSs(1) = \"client.los\""), "ok");
  EXPECT_EQ(Controller->Call("CALCulate(1).SELected.MARKer(1).STATe = 1"), "ok");
  EXPECT_EQ(Controller->Call("MMEMory.STORe.STATe = \"client\""), "ok");
  EXPECT_EQ(Controller->Call("SYSTem.PRESet()"), "ok");
  Losses().ClearTable();
  const double start = Range(0).GetAxisStart();

  struct TEditor {
    const char* Name;
    std::function<TOpenEdit()> Open;
    TModelEntry Target;
    double Typed;
    // What the target's change moves with it, when it is applied.
    std::optional<TModelEntry> Follows = std::nullopt;
  };
  const TEditor editors[] = {
      {"limit cell",
       [this] {
         First().LimitLine->Clear();
         return LimitCell();
       },
       LimitBegin, 7},
      {"ripple cell",
       [this] {
         First().RippleLimit->Clear();
         return RippleCell();
       },
       RippleBegin, 7},
      {"segment cell",
       [this] {
         Range(0).SetSegmentPoints(0, 21);
         return SegmentCell();
       },
       SegmentPoints, 7},
      {"loss cell",
       [this] {
         Losses().ClearTable();
         return LossCell();
       },
       LossValue, 7},
      {"marker readout",
       [this] {
         FirstMarker().SetX(1.6e9);
         return MarkerReadout();
       },
       MarkerX, 1e9},
      {"title scale",
       [this] {
         First().SetScaleDiv(10);
         return TitleScale();
       },
       ScaleDiv, 7},
      {"Ref Value key",
       [this] {
         First().SetRefValue(0);
         return KeyTyped(KeyId::btRefValue);
       },
       RefValue, 7},
      {"Target Value key (the active marker's)",
       [this] {
         FirstMarker().SetTargetValue(0);
         return KeyTyped(KeyId::btTargetValue);
       },
       TargetValue, 7},
      // A marker that is off keeps its place on the axis, not its stimulus.
      {"footer Start",
       [this, start] {
         Range(0).SetAxisStart(start);
         return FooterStart();
       },
       ChannelStart, 5e6, MarkerX},
  };
  const auto call = [this](const char* text) { return [this, text] { EXPECT_EQ(Controller->Call(text), "ok"); }; };
  const auto nothing = [] {};
  constexpr bool K = true, C = false;
  const struct {
    const char* Name;
    std::function<void()> Before;
    std::function<void()> Change;
    std::function<void()> After;
    // Whether each editor above keeps its edit, in their order.
    bool Kept[9];
  } changes[] = {
      {"remote display reset that brings the hidden menu bar back",
       [this] {
         DisplayProperties->SetMainMenu(false);
         Pump();
         ASSERT_TRUE(Form->tbMainMenu->isHidden());
       },
       [this] {
         EXPECT_EQ(Controller->Call("DISPlay.COLor.RESet()"), "ok");
         EXPECT_FALSE(Form->tbMainMenu->isHidden());
       },
       nothing, {K, K, K, K, C, C, K, K, K}},
      {"remote data of the limit, ripple and segment tables", nothing, [this] { PutClientTables(); }, nothing,
       {C, C, C, K, K, K, K, K, K}},
      {"remote load of the four tables", nothing,
       [this] {
         EXPECT_EQ(Controller->Call("MMEMory.LOAD.LIMit = \"client.lim\""), "ok");
         EXPECT_EQ(Controller->Call("MMEMory.LOAD.RLIMit = \"client.rlm\""), "ok");
         EXPECT_EQ(Controller->Call("MMEMory.LOAD.SEGMent = \"client.seg\""), "ok");
         EXPECT_EQ(Controller->Call("MMEMory.LOAD.PLOSs(1) = \"client.los\""), "ok");
       },
       nothing, {C, C, C, C, K, K, K, K, K}},
      {"remote recall of a state with other tables", nothing, call("MMEMory.LOAD.STATe = \"client\""), nothing,
       {C, C, C, C, C, C, C, C, C}},
      {"remote preset", nothing, call("SYSTem.PRESet()"), nothing, {C, C, C, C, C, C, C, C, C}},
      {"remote selection of trace 2", call("CALCulate(1).PARameter(1).COUNt = 2"),
       call("CALCulate(1).PARameter(2).SELect()"),
       [this] {
         EXPECT_EQ(Controller->Call("CALCulate(1).PARameter(1).SELect()"), "ok");
         EXPECT_EQ(Controller->Call("CALCulate(1).PARameter(1).COUNt = 1"), "ok");
       },
       {C, C, K, K, C, K, C, C, K}},
      {"remote selection of marker 2", nothing,
       [this] {
         EXPECT_EQ(Controller->Call("CALCulate(1).SELected.MARKer(2).STATe = 1"), "ok");
         EXPECT_EQ(Controller->Call("CALCulate(1).SELected.MARKer(2).ACTivate()"), "ok");
       },
       call("CALCulate(1).SELected.MARKer(2).STATe = 0"), {K, K, K, K, C, K, K, C, K}},
      {"remote switch-off of marker 1", nothing, call("CALCulate(1).SELected.MARKer(1).STATe = 0"), nothing,
       {K, K, K, K, C, K, K, K, K}},
  };
  static_assert(std::size(editors) == std::size(changes[0].Kept));
  enum class TWhen { AsTheChangeCame, AfterTheWait, AfterAWheelTurn, AfterReturnToLocal };
  const struct {
    const char* Name;
    TWhen When;
  } whens[] = {{"pressed as the change came", TWhen::AsTheChangeCame},
               {"pressed after the wait", TWhen::AfterTheWait},
               {"pressed after a turn of the wheel", TWhen::AfterAWheelTurn},
               {"pressed after a client's return to local", TWhen::AfterReturnToLocal}};
  const TStatusPanelState& notice = Main->Panel(TStatusPanel::EditCancelled);
  for (const auto& change : changes) {
    SCOPED_TRACE(change.Name);
    for (std::size_t e = 0; e < std::size(editors); ++e) {
      const TEditor& editor = editors[e];
      SCOPED_TRACE(editor.Name);
      const bool kept = change.Kept[e];
      for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        SCOPED_TRACE(key == Qt::Key_Return ? "Enter" : "Escape");
        for (const auto& when : whens) {
          // A kept edit takes its key whenever it comes.
          if (kept && when.When != TWhen::AsTheChangeCame) continue;
          SCOPED_TRACE(when.Name);
          change.Before();
          Pump();
          const TOpenEdit edit = editor.Open();
          ASSERT_TRUE(Holds(edit));
          const QString typed = edit.Editor->text();
          const std::int64_t asItCame = Clock.NowMs();
          change.Change();
          Pump();
          EXPECT_EQ(Holds(edit), kept);
          if (kept && Holds(edit)) {
            EXPECT_EQ(edit.Editor->text(), typed);
          }
          EXPECT_EQ(notice.Visible, !kept);
          if (!kept) {
            EXPECT_EQ(notice.Text, Translated("Edit cancelled by the program"));
          }
          const std::array<double, ModelEntries> before = Model();
          const PageId page = Keys().TopmostPage();
          // The change applied nothing itself.
          EXPECT_FALSE(Near(before[editor.Target], editor.Typed));
          std::int64_t pressed = asItCame;
          switch (when.When) {
            case TWhen::AsTheChangeCame:
              break;
            case TWhen::AfterTheWait:
              Clock.AdvanceMs(THoldAfterCancel::HoldMs + 1);
              pressed = Clock.NowMs();
              break;
            case TWhen::AfterAWheelTurn: {
              // Over the spacer left of the soft keys, which the operator keeps in the
              // remote states too.
              QWidget* spacer = Form->ControlPanelBevel;
              QWheelEvent wheel(QPointF(0, 5), spacer->mapToGlobal(QPointF(0, 5)), QPoint(), QPoint(0, 120),
                                Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
              QApplication::sendEvent(spacer, &wheel);
              Pump();
              Clock.AdvanceMs(1);
              pressed = Clock.NowMs();
              break;
            }
            case TWhen::AfterReturnToLocal:
              EXPECT_EQ(Controller->Call("SYSTem.LOCal()"), "ok");
              Pump();
              Clock.AdvanceMs(1);
              pressed = Clock.NowMs();
              break;
          }
          // A client's return to local in the local state gives nothing back.
          const bool held =
              !kept && (when.When == TWhen::AsTheChangeCame || when.When == TWhen::AfterReturnToLocal);
          const bool applies = kept && key == Qt::Key_Return;
          // What the window gives the key: the widget that holds its keyboard, or itself.
          TKeysReached reached;
          const QPointer<QWidget> holder = Form->focusWidget() ? Form->focusWidget() : Form;
          holder->installEventFilter(&reached);
          SendKey(key, pressed);
          if (holder) holder->removeEventFilter(&reached);
          EXPECT_TRUE(Ended(edit));
          // A key that acts reaches what holds the keyboard; in the remote states the panel
          // swallows every key it has no shortcut for.
          if (held) {
            EXPECT_TRUE(reached.Keys.empty());
          } else if (Main->RemoteState == 0) {
            EXPECT_FALSE(reached.Keys.empty());
          }
          const std::array<double, ModelEntries> after = Model();
          if (kept || held) {
            // No editor opened by the key, no key pressed, no page left.
            EXPECT_EQ(dynamic_cast<TInplacedEdit*>(QApplication::focusWidget()), nullptr);
            if (!kept) {
              EXPECT_EQ(Keys().TopmostPage(), page);
            }
            for (int m = 0; m < ModelEntries; ++m) {
              SCOPED_TRACE(m);
              if (applies && m == editor.Target) {
                EXPECT_TRUE(Near(after[m], editor.Typed)) << after[m];
              } else if (!applies || m != editor.Follows) {
                EXPECT_TRUE(Same(after[m], before[m])) << before[m] << " became " << after[m];
              }
            }
          } else {
            EXPECT_FALSE(Near(after[editor.Target], editor.Typed));
          }
          EXPECT_EQ(notice.Visible, held);
          if (held) {
            EXPECT_EQ(notice.Text, Translated("Edit cancelled by the program, key ignored"));
          }
          // What the key opened goes, by the operator's Escape a while later.
          while (dynamic_cast<TInplacedEdit*>(QApplication::focusWidget()) ||
                 dynamic_cast<TInplacedListBox*>(QApplication::focusWidget())) {
            Clock.AdvanceMs(THoldAfterCancel::HoldMs + 1);
            SendKey(Qt::Key_Escape, Clock.NowMs());
          }
          BackToMainPage();
          change.After();
          Pump();
        }
      }
    }
  }
}

// The remote state takes the panel, and with it the edit the operator was typing into: a
// Return or Escape pressed as the call came does nothing in the remote state. The client's
// return to local ends the wait: the same key then reaches what holds the keyboard (the
// main page's title key) as always.
TEST_F(EditTargetsTest, TheRemoteStateHoldsTheKeyMeantForTheEditItTookUntilItsReturnToLocal) {
  const TStatusPanelState& notice = Main->Panel(TStatusPanel::EditCancelled);
  const struct {
    const char* Name;
    std::function<TOpenEdit()> Open;
  } editors[] = {{"Ref Value key", [this] { return KeyTyped(KeyId::btRefValue); }},
                 {"limit cell", [this] { return LimitCell(); }}};
  for (const auto& editor : editors) {
    SCOPED_TRACE(editor.Name);
    for (const bool returned : {false, true}) {
      SCOPED_TRACE(returned ? "pressed after the return to local" : "pressed in the remote state");
      for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        const TOpenEdit edit = editor.Open();
        ASSERT_TRUE(Holds(edit));
        const std::int64_t asItCame = Clock.NowMs();
        EXPECT_EQ(Controller->Call("SYSTem.REMote()"), "ok");
        Pump();
        EXPECT_TRUE(Ended(edit));
        ASSERT_TRUE(notice.Visible);
        std::int64_t pressed = asItCame;
        if (returned) {
          EXPECT_EQ(Controller->Call("SYSTem.LOCal()"), "ok");
          Pump();
          Clock.AdvanceMs(1);
          pressed = Clock.NowMs();
        }
        const PageId page = Keys().TopmostPage();
        TKeysReached reached;
        const QPointer<QWidget> holder = Form->focusWidget();
        ASSERT_TRUE(holder);
        holder->installEventFilter(&reached);
        SendKey(key, pressed);
        if (holder) holder->removeEventFilter(&reached);
        EXPECT_EQ(reached.Keys.empty(), !returned);
        EXPECT_EQ(notice.Visible, !returned);
        if (!returned) {
          EXPECT_EQ(notice.Text, Translated("Edit cancelled by the program, key ignored"));
        }
        EXPECT_EQ(Keys().TopmostPage(), page);
        EXPECT_EQ(dynamic_cast<TInplacedEdit*>(QApplication::focusWidget()), nullptr);
        if (!returned) {
          EXPECT_EQ(Controller->Call("SYSTem.LOCal()"), "ok");
          Pump();
        }
        BackToMainPage();
      }
    }
  }
}

// How a key goes down: pressed and let go, kept down, a repeat of a key kept down (the
// window system's release and press, flagged as a repeat or not), let go.
enum class TStroke { Click, Down, Repeat, UnflaggedRepeat, Up };
struct TKeyAt {
  int Key;
  std::int64_t At;  // ms after the screen showed the cancel
  TStroke Stroke = TStroke::Click;
  Qt::KeyboardModifiers Modifiers = Qt::NoModifier;
};

// A key kept down from `from` to `to` as an X server repeats it (XRepeats): about a
// quarter of its repeats unflagged.
std::vector<TKeyAt> KeptDown(int key, std::int64_t from, std::int64_t to) {
  std::vector<TKeyAt> keys = {{key, from, TStroke::Down}};
  for (const TXRepeat& repeat : XRepeats(from, to))
    keys.push_back({key, repeat.At, repeat.Flagged ? TStroke::Repeat : TStroke::UnflaggedRepeat});
  keys.push_back({key, to, TStroke::Up});
  return keys;
}

// What the operator typed for an edit the program took away lands nowhere else. Each edit
// half-typed, then the program's change that cancels it, then keys the operator was
// already pressing: before the screen showed the cancel or within the wait after it, by
// their stamps, and every repeat of a key pressed within the wait and kept down, however
// long, whether the toolkit flags it as a repeat or not, they are held (nothing opens, no
// model value changes, the page stays, the status line says a key was ignored).
// A client's return to local in the local state gives nothing back and ends nothing; from
// the remote state it ends the wait for the keys pressed after it. The same keys pressed
// just past the wait act on what holds the keyboard as always.
TEST_F(EditTargetsTest, KeysOnTheirWayToAnEditTheProgramTookActNowhere) {
  constexpr std::int64_t Hold = THoldAfterCancel::HoldMs;
  constexpr std::int64_t Past = Hold + 100;
  const TStatusPanelState& notice = Main->Panel(TStatusPanel::EditCancelled);
  std::filesystem::create_directories(Dir.Path("data/State"));
  PutClientTables();
  EXPECT_EQ(Controller->Call("MMEMory.STORe.STATe = \"client\""), "ok");
  EXPECT_EQ(Controller->Call("SYSTem.PRESet()"), "ok");
  Pump();
  const auto call = [this](const char* text) { return [this, text] { EXPECT_EQ(Controller->Call(text), "ok"); }; };
  const auto limit = [this] {
    First().LimitLine->Clear();
    return LimitCell();
  };
  const auto refValue = [this] {
    First().SetRefValue(0);
    return KeyTyped(KeyId::btRefValue);
  };
  const auto nothing = [] {};
  const auto clientRows = call("CALCulate(1).SELected.LIMit.DATA = [1,1,3E+08,4E+08,-2,-2]");
  // The program's call returns to the loop only this long after its cancel.
  const auto longRecall = [this] {
    Main->RecallStateFile("client");
    Clock.AdvanceMs(1500);
  };
  const auto localAt200 = [this] {
    Clock.AdvanceMs(200);
    EXPECT_EQ(Controller->Call("SYSTem.LOCal()"), "ok");
    Pump();
  };
  const std::vector<TKeyAt> keptDown = {{Qt::Key_Return, 100, TStroke::Down},
                                        {Qt::Key_Return, 600, TStroke::Repeat},
                                        {Qt::Key_Return, Past, TStroke::Repeat},
                                        {Qt::Key_Return, 3000, TStroke::Repeat},
                                        {Qt::Key_Return, 3050, TStroke::Up}};
  std::vector<TKeyAt> pressedAnew = keptDown;
  pressedAnew.push_back({Qt::Key_Return, 3100});
  const struct {
    const char* Name;
    std::function<TOpenEdit()> Open;
    std::function<void()> Change;
    std::function<void()> Then;  // once the screen showed the cancel
    std::vector<TKeyAt> Held;    // keys on their way
    std::vector<TKeyAt> Acting;  // the same just past the bound
    std::function<void()> After = [] {};
  } cases[] = {
      {"a client's rows under a limit cell: a digit", limit, clientRows, nothing, {{Qt::Key_5, 40}},
       {{Qt::Key_5, Past}}},
      {"a client's rows under a limit cell: a digit and Return", limit, clientRows, nothing,
       {{Qt::Key_5, 40}, {Qt::Key_Return, 120}}, {{Qt::Key_5, Past}, {Qt::Key_Return, Past + 80}}},
      {"a client's rows under a limit cell: Escape", limit, clientRows, nothing, {{Qt::Key_Escape, 200}},
       {{Qt::Key_Escape, Past}}},
      {"a client's rows under a limit cell: a soft key's shortcut (Alt+E, the Scale page)", limit, clientRows,
       nothing, {{Qt::Key_E, 60, TStroke::Click, Qt::AltModifier}},
       {{Qt::Key_E, Past, TStroke::Click, Qt::AltModifier}}},
      {"a client's rows under a limit cell: Return kept down", limit, clientRows, nothing, keptDown, pressedAnew},
      {"a client's rows under a limit cell: 5 kept down 3 s", limit, clientRows, nothing,
       KeptDown(Qt::Key_5, 100, 3100), KeptDown(Qt::Key_5, Past, Past + 3000)},
      {"a client's selection of trace 2 under Ref Value: Return kept down 3 s",
       [&] {
         EXPECT_EQ(Controller->Call("CALCulate(1).PARameter(1).COUNt = 2"), "ok");
         Pump();
         return refValue();
       },
       call("CALCulate(1).PARameter(2).SELect()"), nothing, KeptDown(Qt::Key_Return, 100, 3100),
       {{Qt::Key_Return, Past}},
       [this] {
         EXPECT_EQ(Controller->Call("CALCulate(1).PARameter(1).SELect()"), "ok");
         EXPECT_EQ(Controller->Call("CALCulate(1).PARameter(1).COUNt = 1"), "ok");
       }},
      {"a recall the screen shows 1.5 s after its cancel", limit, longRecall, nothing, {{Qt::Key_Return, 300}},
       {{Qt::Key_Return, Past}}},
      {"a client's return to local in the local state", limit, clientRows, localAt200, {{Qt::Key_Return, 300}},
       {{Qt::Key_Return, Past}}},
      {"a client's return to local from the remote state", refValue, call("SYSTem.REMote()"), localAt200,
       {{Qt::Key_Return, 100}}, {{Qt::Key_Return, 300}}},
      {"the trace to the time domain under a limit cell", limit, call("CALCulate(1).SELected.TRANsform.TIME.STATe = 1"),
       nothing, {{Qt::Key_Return, 100}}, {{Qt::Key_Return, Past}},
       call("CALCulate(1).SELected.TRANsform.TIME.STATe = 0")},
      {"a recall under Ref Value", refValue, call("MMEMory.LOAD.STATe = \"client\""), nothing,
       {{Qt::Key_Return, 100}}, {{Qt::Key_Return, Past}}},
      {"a preset under Ref Value", refValue, call("SYSTem.PRESet()"), nothing, {{Qt::Key_Return, 100}},
       {{Qt::Key_Return, Past}}},
  };
  const auto stroke = [this](const TKeyAt& key, std::int64_t stamp) {
    const QString text = key.Key >= Qt::Key_0 && key.Key <= Qt::Key_9 ? QString(QChar(key.Key)) : QString();
    const auto send = [&](QEvent::Type type, bool repeat) {
      SendWindowSystemKey(Form->windowHandle(), type, key.Key, key.Modifiers, text, static_cast<std::uint64_t>(stamp),
                          repeat);
    };
    const bool repeat = key.Stroke == TStroke::Repeat || key.Stroke == TStroke::UnflaggedRepeat;
    if (repeat) send(QEvent::KeyRelease, key.Stroke == TStroke::Repeat);
    if (key.Stroke != TStroke::Up) send(QEvent::KeyPress, key.Stroke == TStroke::Repeat);
    if (key.Stroke == TStroke::Click || key.Stroke == TStroke::Up) send(QEvent::KeyRelease, false);
    Pump();
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    for (const bool held : {true, false}) {
      SCOPED_TRACE(held ? "on their way" : "just past the bound");
      const TOpenEdit edit = c.Open();
      ASSERT_TRUE(Holds(edit));
      c.Change();
      // The loop comes round and the window is painted: the screen shows the cancel.
      Pump();
      Form->repaint();
      const std::int64_t shown = Clock.NowMs();
      EXPECT_TRUE(Ended(edit));
      EXPECT_TRUE(notice.Visible);
      c.Then();
      const std::array<double, ModelEntries> before = Model();
      const PageId page = Keys().TopmostPage();
      TKeysReached reached;
      const QPointer<QWidget> holder = Form->focusWidget() ? Form->focusWidget() : Form;
      holder->installEventFilter(&reached);
      for (const TKeyAt& key : held ? c.Held : c.Acting) {
        Clock.AdvanceToNs((shown + key.At) * 1'000'000);
        stroke(key, shown + key.At);
      }
      if (holder) holder->removeEventFilter(&reached);
      // A key that acts reaches what holds the keyboard, or a shortcut shows its page.
      EXPECT_EQ(reached.Keys.empty() && Keys().TopmostPage() == page, held);
      EXPECT_EQ(notice.Visible, held);
      if (held) {
        EXPECT_EQ(notice.Text, Translated("Edit cancelled by the program, key ignored"));
        EXPECT_EQ(dynamic_cast<TInplacedEdit*>(QApplication::focusWidget()), nullptr);
        EXPECT_EQ(Keys().TopmostPage(), page);
        const std::array<double, ModelEntries> after = Model();
        for (int m = 0; m < ModelEntries; ++m) {
          SCOPED_TRACE(m);
          EXPECT_TRUE(Same(after[m], before[m])) << before[m] << " became " << after[m];
        }
      }
      // What the keys opened goes, by the operator's Escape a while later.
      while (dynamic_cast<TInplacedEdit*>(QApplication::focusWidget()) ||
             dynamic_cast<TInplacedListBox*>(QApplication::focusWidget())) {
        Clock.AdvanceMs(Past);
        SendKey(Qt::Key_Escape, Clock.NowMs());
      }
      Clock.AdvanceMs(Past);
      if (Main->RemoteState != 0) {
        EXPECT_EQ(Controller->Call("SYSTem.LOCal()"), "ok");
      }
      c.After();
      BackToMainPage();
    }
  }
}

// The notices' close key is never held for a cancelled edit: pressed within the wait, it
// closes the newest notice, while a digit pressed beside it is still held.
TEST_F(EditTargetsTest, TheNoticeKeyClosesANoticeWhileKeysAreHeld) {
  const TStatusPanelState& notice = Main->Panel(TStatusPanel::EditCancelled);
  TBoxNotifier boxes;
  First().LimitLine->Clear();
  const TOpenEdit edit = LimitCell();
  ASSERT_TRUE(Holds(edit));
  EXPECT_EQ(Controller->Call("CALCulate(1).SELected.LIMit.DATA = [1,1,3E+08,4E+08,-2,-2]"), "ok");
  Pump();
  Form->repaint();
  const std::int64_t shown = Clock.NowMs();
  ASSERT_TRUE(Ended(edit));
  boxes.ShowNotice("a start-up file", "Cannot read file \"Setup.dat\"");
  ASSERT_TRUE(boxes.NoticeOpen());
  const auto click = [this](int key, std::int64_t stamp) {
    const QString text = key == Qt::Key_5 ? QStringLiteral("5") : QString();
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
      SendWindowSystemKey(Form->windowHandle(), type, key, Qt::NoModifier, text, static_cast<std::uint64_t>(stamp));
    Pump();
  };
  Clock.AdvanceToNs((shown + 100) * 1'000'000);
  click(Qt::Key_F12, shown + 100);
  EXPECT_FALSE(boxes.NoticeOpen());
  Clock.AdvanceToNs((shown + 150) * 1'000'000);
  click(Qt::Key_5, shown + 150);
  EXPECT_TRUE(notice.Visible);
  EXPECT_EQ(notice.Text, Translated("Edit cancelled by the program, key ignored"));
  EXPECT_EQ(dynamic_cast<TInplacedEdit*>(QApplication::focusWidget()), nullptr);
}

// An edit ends when what its number means changes, whichever path changes it: a channel
// register's recall, a state recall and the preset replace the set-up (even where format
// and units read the same), a format or domain change makes a number of the trace another
// quantity (Real and Imag, or SWR and Lin Mag, show one unit text). The edit is cancelled
// and a Return pressed as the change came applies nothing. The footer's frequency means
// the same under a trace's format or domain. Each change has its control: in the same
// set-up, a client's change of the edited value alone (for a table cell, whose rows are
// its table, a change of its trace's scale) leaves the edit open, and Return applies the
// typed number there.
TEST_F(EditTargetsTest, AnEditEndsWhenWhatItsNumberMeansChanges) {
  std::filesystem::create_directories(Dir.Path("data/State"));
  EXPECT_EQ(Controller->Call("MMEMory.STORe.STATe = \"client\""), "ok");
  const double start = Range(0).GetAxisStart();
  const auto call = [this](const std::string& text) { EXPECT_EQ(Controller->Call(text), "ok") << text; };
  const auto format = [call](const char* name) {
    return [call, name] { call(std::string("CALCulate(1).SELected.FORMat = \"") + name + "\""); };
  };
  struct TEditor {
    const char* Name;
    std::function<TOpenEdit()> Open;
    TModelEntry Target;
    double Typed;
    // A client's change that leaves what the number means alone.
    std::function<void()> Control;
  };
  const TEditor editors[] = {
      {"limit cell",
       [this] {
         First().LimitLine->Clear();
         return LimitCell();
       },
       LimitBegin, 7, [call] { call("DISPlay.WINDow(1).TRACe(1).Y.SCALe.PDIVision = 3"); }},
      {"Ref Value key",
       [this] {
         First().SetRefValue(0);
         return KeyTyped(KeyId::btRefValue);
       },
       RefValue, 7, [call] { call("DISPlay.WINDow(1).TRACe(1).Y.SCALe.RLEVel = 3"); }},
      {"title scale",
       [this] {
         First().SetScaleDiv(10);
         return TitleScale();
       },
       ScaleDiv, 7, [call] { call("DISPlay.WINDow(1).TRACe(1).Y.SCALe.PDIVision = 3"); }},
      {"marker readout",
       [this] {
         FirstMarker().SetX(1.6e9);
         return MarkerReadout();
       },
       MarkerX, 1e9, [call] { call("CALCulate(1).SELected.MARKer(1).X = 1.5E+09"); }},
      {"footer Start",
       [this, start] {
         Range(0).SetAxisStart(start);
         return FooterStart();
       },
       ChannelStart, 5e6, [call] { call("SENSe(1).FREQuency.STARt = 2E+06"); }},
  };
  constexpr bool K = true, C = false;
  const auto nothing = [] {};
  const struct {
    const char* Name;
    std::function<void()> Before;
    std::function<void()> Change;
    std::function<void()> After;
    // Whether each editor above keeps its edit, in their order.
    bool Kept[5];
  } changes[] = {
      {"a client's recall of channel register A", [call] { call("MMEMory.STORe.CHANnel.STATe = \"A\""); },
       [call] { call("MMEMory.LOAD.CHANnel.STATe = \"A\""); }, nothing, {C, C, C, C, C}},
      {"Real to Imag", format("REAL"), format("IMAG"), format("MLOG"), {C, C, C, C, K}},
      {"Log Mag to Phase", format("MLOG"), format("PHAS"), format("MLOG"), {C, C, C, C, K}},
      {"SWR to Lin Mag", format("SWR"), format("MLIN"), format("MLOG"), {C, C, C, C, K}},
      {"the trace to the time domain", nothing, [call] { call("CALCulate(1).SELected.TRANsform.TIME.STATe = 1"); },
       [call] { call("CALCulate(1).SELected.TRANsform.TIME.STATe = 0"); }, {C, C, C, C, K}},
      {"a client's state recall", nothing, [call] { call("MMEMory.LOAD.STATe = \"client\""); }, nothing,
       {C, C, C, C, C}},
      {"a client's preset", nothing, [call] { call("SYSTem.PRESet()"); }, nothing, {C, C, C, C, C}},
      // The kits are no part of what these numbers mean (the kit editor's keys: below).
      {"a client's choice of kit 2", nothing, [call] { call("SENSe(1).CORRection.COLLect.CKIT.SELect = 2"); },
       [call] { call("SENSe(1).CORRection.COLLect.CKIT.SELect = 1"); }, {K, K, K, K, K}},
      {"a client's assignment of kit 1's short to port 2", nothing,
       [call] { call("SENSe(1).CORRection.COLLect.CKIT.ORDer.SHORt(2) = 1"); }, nothing, {K, K, K, K, K}},
  };
  static_assert(std::size(editors) == std::size(changes[0].Kept));
  const TStatusPanelState& notice = Main->Panel(TStatusPanel::EditCancelled);
  for (const auto& change : changes) {
    SCOPED_TRACE(change.Name);
    for (std::size_t e = 0; e < std::size(editors); ++e) {
      const TEditor& editor = editors[e];
      SCOPED_TRACE(editor.Name);
      for (const bool control : {false, true}) {
        SCOPED_TRACE(control ? "the control: the edited value alone" : "the change");
        change.Before();
        Pump();
        const TOpenEdit edit = editor.Open();
        ASSERT_TRUE(Holds(edit));
        const QString typed = edit.Editor->text();
        const std::int64_t asItCame = Clock.NowMs();
        (control ? editor.Control : change.Change)();
        Pump();
        const bool kept = control || change.Kept[e];
        EXPECT_EQ(Holds(edit), kept);
        EXPECT_EQ(notice.Visible, !kept);
        if (kept && Holds(edit)) {
          EXPECT_EQ(edit.Editor->text(), typed);
        }
        if (!kept) {
          EXPECT_EQ(notice.Text, Translated("Edit cancelled by the program"));
        }
        const std::array<double, ModelEntries> before = Model();
        EXPECT_FALSE(Near(before[editor.Target], editor.Typed));
        SendKey(Qt::Key_Return, asItCame);
        EXPECT_TRUE(Ended(edit));
        const std::array<double, ModelEntries> after = Model();
        if (kept) {
          EXPECT_TRUE(Near(after[editor.Target], editor.Typed)) << after[editor.Target];
        } else {
          for (int m = 0; m < ModelEntries; ++m) {
            SCOPED_TRACE(m);
            EXPECT_TRUE(Same(after[m], before[m])) << before[m] << " became " << after[m];
          }
          EXPECT_EQ(notice.Text, Translated("Edit cancelled by the program, key ignored"));
        }
        // What the key opened goes, by the operator's Escape a while later.
        while (dynamic_cast<TInplacedEdit*>(QApplication::focusWidget()) ||
               dynamic_cast<TInplacedListBox*>(QApplication::focusWidget())) {
          Clock.AdvanceMs(THoldAfterCancel::HoldMs + 1);
          SendKey(Qt::Key_Escape, Clock.NowMs());
        }
        Clock.AdvanceMs(THoldAfterCancel::HoldMs + 1);
        BackToMainPage();
        change.After();
        Pump();
      }
    }
  }
}

// The kit editor's keys write into the active kit's selected standard, and its label key
// into the kit. A client's choice of another kit, its assignment of a standard to a port
// (which selects that standard), or a load of the active kit (from a file, or the factory
// kit restored: every standard and the label replaced) takes the edit's target away: the
// edit ends, and a Return pressed as the change came writes into no kit. The control: a
// client's change of another standard's value leaves the edit open, and Return writes the
// typed value where the edit began.
TEST_F(EditTargetsTest, AKitEditEndsWhenTheActiveKitOrItsSelectedStandardMoves) {
  TCalKitsDM& kits = *GetCalKitStore();
  const std::string kit = "SENSe(1).CORRection.COLLect.CKIT.";
  const auto call = [this](const std::string& text) {
    return [this, text] { EXPECT_EQ(Controller->Call(text), "ok") << text; };
  };
  // Every value of every standard of every kit.
  const auto standards = [&kits] {
    std::vector<double> values;
    for (int k = 0; k < TCalKitsDM::KitCount; ++k) {
      const TCalKit& each = *kits.GetKit(k);
      for (int s = 0; s < each.GetStdCount(); ++s) {
        const TCalStd& std = *each.GetStd(s);
        values.insert(values.end(), {std.C0, std.C1, std.L0, std.OffsetDelay, std.OffsetZ0, std.OffsetLoss});
      }
    }
    return values;
  };
  TCalKit& first = *kits.GetKit(0);
  const int open = first.GetOpenIndex(0);
  const int shortOnPort2 = first.GetShortIndex(1);
  ASSERT_GE(open, 0);
  ASSERT_GE(shortOnPort2, 0);
  ASSERT_NE(open, shortOnPort2);
  std::filesystem::create_directories(Dir.Path("data"));
  EXPECT_EQ(Controller->Call("MMEMory.STORe.CKIT(1) = \"kit1.ckd\""), "ok");
  const struct {
    const char* Name;
    KeyId Key;
    // The standard's value the key writes; none for the kit's label.
    double TCalStd::*Field;
  } editors[] = {{"C0 key", KeyId::btStdC0, &TCalStd::C0},
                 {"Offset Delay key", KeyId::btOffsetDelay, &TCalStd::OffsetDelay},
                 {"Kit Label key", KeyId::btKitLabel, nullptr}};
  const struct {
    const char* Name;
    std::function<void()> Change;
    // Whether each editor above keeps its edit, in their order: the label is the kit's,
    // whichever standard is selected.
    bool Kept[3];
  } changes[] = {
      {"CKIT.SELect = 2", call(kit + "SELect = 2"), {false, false, false}},
      {"CKIT.ORDer.SHORt(2) = the short", call(kit + "ORDer.SHORt(2) = " + std::to_string(shortOnPort2 + 1)),
       {false, false, true}},
      {"MMEMory.LOAD.CKIT(1) = the kit's own file", call("MMEMory.LOAD.CKIT(1) = \"kit1.ckd\""),
       {false, false, false}},
      {"CKIT.RESet(): the factory kit", call(kit + "RESet()"), {false, false, false}},
      {"the control: another standard's L0", call(kit + "STAN(" + std::to_string(shortOnPort2 + 1) + ").L0 = 1"),
       {true, true, true}},
  };
  static_assert(std::size(editors) == std::size(changes[0].Kept));
  const TStatusPanelState& notice = Main->Panel(TStatusPanel::EditCancelled);
  for (const auto& change : changes) {
    SCOPED_TRACE(change.Name);
    for (std::size_t e = 0; e < std::size(editors); ++e) {
      const auto& editor = editors[e];
      SCOPED_TRACE(editor.Name);
      const bool kept = change.Kept[e];
      call(kit + "SELect = 1")();
      first.SetSelectedStd(open);
      Pump();
      const double was = editor.Field ? first.GetStd(open)->*editor.Field : 0;
      const std::string label = first.Label;
      const TOpenEdit edit = KeyTyped(editor.Key);
      ASSERT_TRUE(Holds(edit));
      const std::int64_t asItCame = Clock.NowMs();
      change.Change();
      Pump();
      const std::vector<double> before = standards();
      const std::string labelBefore = first.Label;
      EXPECT_EQ(Holds(edit), kept);
      EXPECT_EQ(notice.Visible, !kept);
      SendKey(Qt::Key_Return, asItCame);
      EXPECT_TRUE(Ended(edit));
      if (kept && editor.Field) {
        EXPECT_NE(first.GetStd(open)->*editor.Field, was);
        first.GetStd(open)->*editor.Field = was;
      } else if (kept) {
        EXPECT_EQ(first.Label, "7");
        first.Label = label;
      } else {
        EXPECT_EQ(standards(), before);
        EXPECT_EQ(first.Label, labelBefore);
      }
      while (dynamic_cast<TInplacedEdit*>(QApplication::focusWidget())) {
        Clock.AdvanceMs(THoldAfterCancel::HoldMs + 1);
        SendKey(Qt::Key_Escape, Clock.NowMs());
      }
      Clock.AdvanceMs(THoldAfterCancel::HoldMs + 1);
      BackToMainPage();
    }
  }
}

// A channel register stored with port 1's de-embedding on, recalled once its fixture file
// is gone: the rest of the register is applied and the de-embedding stays off. A client's
// recall gets the file-name error with the reason, after the recall ended the Ref Value
// edit open on the set-up it replaced; the operator gets the notice a state recall gives,
// also for the same recall by the key. With the file back the recall is whole, and the
// notice goes.
TEST_F(EditTargetsTest, ARegisterRecallWithoutItsFixtureFileSaysSo) {
  const std::string fixture = Dir.Path("data/FixtureSim/fixture.s2p");
  std::filesystem::create_directories(Dir.Path("data/FixtureSim"));
  const std::string twoPoints = "# GHz S RI R 50\n1 0 0 1 0 1 0 0 0\n2 0 0 1 0 1 0 0 0\n";
  WriteBytes(fixture, twoPoints);
  EXPECT_EQ(Controller->Call("CALCulate(1).FSIMulator.SENDed.DEEMbed.PORT(1).USER.FILename = \"fixture\""), "ok");
  EXPECT_EQ(Controller->Call("CALCulate(1).FSIMulator.SENDed.DEEMbed.PORT(1).STATe = 1"), "ok");
  Range(0).SetPoints(51);
  EXPECT_EQ(Controller->Call("MMEMory.STORe.CHANnel.STATe = \"A\""), "ok");
  std::filesystem::remove(fixture);
  const std::string leftOff = "The fixture network is off: channel 1, port 1, de-embedding \"" +
                              std::filesystem::weakly_canonical(fixture).string() + "\": the file is not there";
  const auto notice = [this] {
    const auto open = Notifier.OpenNotices.find(TMain::RecallFixtureNoticeTopic);
    return open == Notifier.OpenNotices.end() ? std::string("none") : open->second;
  };
  const std::string told =
      "The channel register \"A\" was recalled, but not every fixture network it turns on. " + leftOff;
  const TStatusPanelState& cancelled = Main->Panel(TStatusPanel::EditCancelled);
  const bool wasEnglish = std::exchange(Lang->UsesEnglish, true);
  const struct {
    const char* Name;
    std::function<void()> Recall;
  } recalls[] = {
      {"by a client",
       [this] {
         const TOpenEdit edit = KeyTyped(KeyId::btRefValue);
         ASSERT_TRUE(Holds(edit));
         // The file-name error (256) with the reason, as a state recall's reply carries it,
         // the file named from the data folder as the bus names it.
         const std::string remote =
             "The fixture network is off: channel 1, port 1, de-embedding \"FixtureSim/fixture.s2p\": the file is "
             "not there";
         std::string quoted;
         for (const char c : remote) quoted += c == '"' ? std::string("\\\"") : std::string(1, c);
         EXPECT_EQ(Controller->Call("MMEMory.LOAD.CHANnel.STATe = \"A\""),
                   "error 0x80040300 \"File name not found: " + quoted + "\" [ISCPI_MMEMory_LOAD_CHANnel]");
         Pump();
         EXPECT_TRUE(Ended(edit));
       }},
      {"by the key",
       [this] {
         Keys().Execute(KeyId::btRecallChannelA);
         Pump();
       }},
  };
  for (const auto& recall : recalls) {
    SCOPED_TRACE(recall.Name);
    PastAnyWait();
    Range(0).SetPoints(101);
    EXPECT_EQ(Controller->Call("CALCulate(1).FSIMulator.SENDed.DEEMbed.PORT(1).STATe = 0"), "ok");
    Notifier.OpenNotices.clear();
    recall.Recall();
    EXPECT_EQ(Range(0).Count(), 51);
    EXPECT_EQ(Range(0).DeembEnabled[0], 0);
    EXPECT_EQ(notice(), told);
    BackToMainPage();
  }
  EXPECT_TRUE(cancelled.Visible);
  WriteBytes(fixture, twoPoints);
  EXPECT_EQ(Controller->Call("MMEMory.LOAD.CHANnel.STATe = \"A\""), "ok");
  EXPECT_EQ(Range(0).DeembEnabled[0], 1);
  EXPECT_EQ(notice(), "none");
  Lang->UsesEnglish = wasEnglish;
}

}  // namespace
