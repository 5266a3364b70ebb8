/*
 * Runs a channel window without touching widgets, handing a frame the parts to redraw. A layout
 * change sets the panel count first; panel visibility, trace assignment and panel sizes follow
 * from it, and listeners are told last. New data takes another path, where a time throttle and a
 * bit mask of unpainted panels choose between painting now and leaving it to a watchdog timer. The
 * same mask holds back work that must wait for a panel's paint. The two placement functions depend
 * on nothing but their arguments.
 */
#include "display/model/View.h"

#include <algorithm>
#include <cctype>

#include "core/AsciiText.h"
#include "core/IniFiles.h"
#include "core/Lang.h"
#include "core/Types.h"
#include "engine/link/Device.h"
#include "engine/ranges/ScanRange.h"
#include "platform/base/Clock.h"
#include "traces/Channel.h"
#include "traces/Trace.h"

namespace {

std::int64_t NowMs() { return MonotonicClock().NowMs(); }

std::vector<TMenuItem> SweepTypeItems() {
  return {{"Lin", 0}, {"Log", 1}, {"Segm", 2}, {"Pow", 3}};
}

// Tags are tenths of Hz, so that 1.5 Hz is a whole number; a new column starts at 1 kHz
// and at 30 Hz.
std::vector<TMenuItem> IFBWItems() {
  return {{"30 kHz", 300000}, {"20 kHz", 200000}, {"15 kHz", 150000}, {"10 kHz", 100000},
          {"7 kHz", 70000},   {"5 kHz", 50000},   {"3 kHz", 30000},   {"2 kHz", 20000},
          {"1.5 kHz", 15000}, {"1 kHz", 10000, true, false, true},    {"700 Hz", 7000},
          {"500 Hz", 5000},   {"300 Hz", 3000},   {"200 Hz", 2000},   {"150 Hz", 1500},
          {"100 Hz", 1000},   {"70 Hz", 700},     {"50 Hz", 500},     {"30 Hz", 300, true, false, true},
          {"20 Hz", 200},     {"15 Hz", 150},     {"10 Hz", 100},     {"7 Hz", 70},
          {"5 Hz", 50},       {"3 Hz", 30},       {"2 Hz", 20},       {"1.5 Hz", 15},
          {"1 Hz", 10}};
}

// Overwrites the captions in place, so a second run would look up text that is already translated.
// Without Lang the built-in captions stay.
void TranslateItems(std::vector<TMenuItem>& items) {
  if (!Lang) return;
  for (TMenuItem& item : items) item.Caption = Lang->Translate(item.Caption);
}

}  // namespace

// --- Footer placement ---------------------------------------------------------------------

TFooterPlacement PlaceFooter(const TFooterInput& in) {
  TFooterPlacement out;
  const int W = in.Width;
  const auto width = [&in](int label) { return std::max(in.LabelWidth[static_cast<std::size_t>(label)], 0); };
  auto& left = out.Left;
  auto& visible = out.Visible;

  // The start pair is laid from the left: with no badges and an 18 pixel gauge the name begins at
  // 22.
  left[lbStartName] = in.BadgesWidth + in.SweepWidth + 4;
  const int startNameRight = left[lbStartName] + width(lbStartName);
  visible[lbStartName] = startNameRight < W - 2;
  left[lbStartValue] = startNameRight + 5;
  // R, the right edge of the start value, is the limit that the stop pair and the middle labels
  // are measured against.
  const int R = left[lbStartValue] + width(lbStartValue);
  visible[lbStartValue] = R < W - 2;

  // The stop pair is laid from the right edge inwards, value before name, and gives way to the
  // start pair when the two would come within 2 pixels.
  left[lbStopValue] = W - width(lbStopValue) - 1;
  visible[lbStopValue] = R < left[lbStopValue] - 2;
  left[lbStopName] = left[lbStopValue] - width(lbStopName) - 5;
  visible[lbStopName] = R < left[lbStopName] - 2;

  // First pass: count the middle labels that have text and take their widths off the room between
  // the two ends.
  int free = left[lbStopName] - R;
  int n = 0;
  for (int label = FirstMiddleLabel; label < FooterLabelCount; ++label) {
    const auto i = static_cast<std::size_t>(label);
    visible[i] = !in.Empty[i];
    if (!visible[i]) continue;
    ++n;
    free -= width(label);
  }
  // The n labels have n - 1 gaps between them and two more on either side, n + 3 in all. With 100
  // pixels free and two labels the gap is 20. The floor of 4 can make the row longer than the
  // room, which the second pass settles by hiding labels.
  const int gap = std::max(free / (n + 3), 4);
  const int limit = left[lbStopName] - 2 * gap;
  int x = R + gap;
  for (int label = FirstMiddleLabel; label < FooterLabelCount; ++label) {
    const auto i = static_cast<std::size_t>(label);
    if (!visible[i]) continue;
    left[i] = x + gap;
    x = left[i] + width(label);
    // x moves on even past a label that does not fit, so once one is hidden those to its right are
    // hidden too, and no later, narrower label slips into its place.
    visible[i] = x <= limit;
  }
  out.Gap = gap;
  // A footer narrower than its badges hides everything; hidden labels stay on the footer.
  for (int label = 0; label < FooterLabelCount; ++label) {
    const auto i = static_cast<std::size_t>(label);
    if (!visible[i]) left[i] = std::max(left[i], 0);
  }
  return out;
}

// Works in two passes, because the stop names of both rows line up on the wider stop value, known
// only once both rows have been measured.
TFOMPlacement PlaceFOMPanel(const TFOMInput& in) {
  TFOMPlacement out;
  const int W = in.Width;
  const auto width = [&in](int row, int label) {
    return std::max(in.LabelWidth[static_cast<std::size_t>(row)][static_cast<std::size_t>(label)], 0);
  };
  const int widerStart = std::max(width(0, lbFOMStartValue), width(1, lbFOMStartValue));
  std::array<int, 2> startValueRight{};
  for (int r = 0; r < 2; ++r) {
    auto& left = out.Left[static_cast<std::size_t>(r)];
    auto& visible = out.Visible[static_cast<std::size_t>(r)];
    left[lbFOMPort] = 0;
    visible[lbFOMPort] = true;
    left[lbFOMStartName] = width(r, lbFOMPort) + 6;
    const int nameRight = left[lbFOMStartName] + width(r, lbFOMStartName);
    visible[lbFOMStartName] = nameRight < W - 2;
    // Right-aligns the start values when the port and name widths of the rows agree: with values
    // 40 and 50 wide, the narrower one starts 10 pixels further right.
    left[lbFOMStartValue] = nameRight + widerStart - width(r, lbFOMStartValue) + 5;
    startValueRight[static_cast<std::size_t>(r)] = left[lbFOMStartValue] + width(r, lbFOMStartValue);
    visible[lbFOMStartValue] = startValueRight[static_cast<std::size_t>(r)] < W - 2;
    left[lbFOMStopValue] = W - width(r, lbFOMStopValue) - 1;
  }
  const int stopValuesLeft = std::min(out.Left[0][lbFOMStopValue], out.Left[1][lbFOMStopValue]);
  for (int r = 0; r < 2; ++r) {
    auto& left = out.Left[static_cast<std::size_t>(r)];
    auto& visible = out.Visible[static_cast<std::size_t>(r)];
    const int R = startValueRight[static_cast<std::size_t>(r)];
    left[lbFOMStopName] = stopValuesLeft - width(r, lbFOMStopName) - 5;
    visible[lbFOMStopValue] = left[lbFOMStopValue] - 2 > R;
    visible[lbFOMStopName] = left[lbFOMStopName] - 2 > R;
    visible[lbFOMAdjust] = false;
    // The adjust label appears in one row at most: port 0 selects the first row, any other port
    // the second.
    if (!in.Adjust || r != (in.AdjPort == 0 ? 0 : 1)) continue;
    // Centres the label between start value and stop name. With R at 200, the stop name at 300 and
    // a width of 60, g is 20 and the label spans 220 to 280. At a width of 96 the floor of 4
    // applies, the label would end at 300, beyond 296, and it is hidden.
    const int g = std::max((left[lbFOMStopName] - R - width(r, lbFOMAdjust)) / 2, 4);
    left[lbFOMAdjust] = R + g;
    visible[lbFOMAdjust] = left[lbFOMAdjust] + width(r, lbFOMAdjust) <= left[lbFOMStopName] - g;
  }
  for (auto& row : out.Left)
    for (int& l : row) l = std::max(l, 0);
  return out;
}

// --- Construction ---------------------------------------------------------------------------

void TView::TPanelOwner::RepaintPanel(TSubView& panel) {
  // A panel does not know its index, so it is found by address. A panel that is not in the array
  // is ignored.
  for (int i = 0; i < PanelMax; ++i) {
    if (View.SubViews[static_cast<std::size_t>(i)].get() == &panel) {
      View.RepaintPanel(i);
      return;
    }
  }
}

TView::TView(TObject* rangeOwner) : SweepTypeMenu(SweepTypeItems()), IFBWMenu(IFBWItems()) {
  // Counting from construction makes update requests in the first ThrottleMs wait for the
  // watchdog.
  LastUpdate = NowMs();
  Channel = CreateFObject<TChannel>(this, rangeOwner);
  for (auto& panel : SubViews) {
    panel = std::make_unique<TSubView>(&PanelOwner, Channel);
    // MainWindow is injected after construction, so it is looked up at the time of the call rather
    // than captured.
    panel->OnCycleMaximize = [this] {
      if (MainWindow != nullptr) MainWindow->CycleMaximize();
    };
  }
  // Needs the channel and all the panels to exist, since it hands the traces out to them.
  SetTraceLayout(0);
  if (Device) {
    for (TMenuItem& item : IFBWMenu) {
      const double hz = item.Tag * 0.1;
      // Tags are tenths of Hz, so 15 becomes 1.5. The 0.1 Hz margin keeps the device's own limits
      // selectable despite rounding. Without a device the items stay enabled.
      item.Enabled = hz >= Device->MinIFBW - 0.1 && hz <= Device->MaxIFBW + 0.1;
    }
  }
  TranslateItems(SweepTypeMenu);
  TranslateItems(IFBWMenu);
  // The form's labels held their design texts; here they start from the channel.
  UpdateFooterTexts();
  LayoutFooter();
  StartWatchDog(WatchdogStartMs);
}

TView::~TView() {
  // Set first, so that calls arriving during the teardown neither reach the frame nor start a
  // layout or repaint.
  Destroying = true;
  StopWatchDog();
  // The panels point to the channel and to PanelOwner, so they go before both. PanelOwner is
  // declared after SubViews and would otherwise be destroyed ahead of them.
  for (auto& panel : SubViews) panel.reset();
  FreeFObject(std::exchange(Channel, nullptr));
}

TScanRange& TView::Range() const { return *Channel->Range; }

void TView::Changed() {
  if (OnChange) OnChange(this);
}

void TView::Apply(unsigned parts) const {
  if (Frame != nullptr && !Destroying) Frame->Apply(parts);
}

void TView::SetEnabled(bool on) {
  Enabled = on;
  Visible = on;
  Apply(IViewFrame::Look);
  Channel->SetEnabled(on);
}

// --- Layout -----------------------------------------------------------------------------------

void TView::ShowPanels() {
  for (int i = 0; i < PanelMax; ++i) PanelVisible[static_cast<std::size_t>(i)] = i < PanelCount;
  // A hidden panel does not paint, so it owes no repaint.
  PendingPaints &= (1u << PanelCount) - 1;
  Apply(IViewFrame::Panels);
  // Hiding a panel cancels its owed paint, so work waiting for that paint must be released here;
  // no paint of that panel will come to do it.
  RunPaintWaiters();
}

// Also ends the maximised state. PanelCount must be set before the calls that follow, which all
// size their loops or masks by it. An out-of-range layout is brought into 0 to 15.
void TView::SetTraceLayout(int layout) {
  TraceLayout = std::clamp(layout, 0, PanelMax - 1);
  MaximizeTrace = 0;
  PanelCount = LayoutPanelCount(TraceLayout);
  ShowPanels();
  AssignTracesToPanels();
  PaintAreaResize();
  InvalidateGraticules();
  Changed();
}

void TView::SetMaximizeTrace(bool on) {
  if ((MaximizeTrace != 0) == on) return;
  MaximizeTrace = on ? 1 : 0;
  // TraceLayout is left alone while maximised, so switching off brings the former arrangement
  // back.
  PanelCount = on ? 1 : LayoutPanelCount(TraceLayout);
  ShowPanels();
  AssignTracesToPanels();
  PaintAreaResize();
  InvalidateGraticules();
  Changed();
}

void TView::SetPaintAreaSize(int width, int height, bool parented) {
  PaintAreaWidth = std::max(width, 0);
  PaintAreaHeight = std::max(height, 0);
  Parented = parented;
  PaintAreaResize();
}

void TView::PaintAreaResize() {
  if (!Parented) return;
  // While maximised, layout 0 replaces TraceLayout to match the single shown panel.
  LayoutPanelRects(MaximizeTrace ? 0 : TraceLayout, PanelRects, {0, 0, PaintAreaWidth, PaintAreaHeight});
  for (int i = 0; i < PanelCount; ++i) {
    const TRect& r = PanelRects[static_cast<std::size_t>(i)];
    SubViews[static_cast<std::size_t>(i)]->Resize(r.Right - r.Left, r.Bottom - r.Top);
  }
  Apply(IViewFrame::Panels);
}

void TView::AssignTracesToPanels() {
  // Hidden panels are emptied too, so that none keeps a trace the channel has freed.
  for (auto& panel : SubViews) panel->Traces.clear();
  const int traces = Channel->Count();
  if (MaximizeTrace) {
    // A maximised view shows just the active trace. The clamp covers an active index outside the
    // list, and a channel without traces leaves the panel empty.
    if (traces > 0) SubViews[0]->AddTrace(Channel->Trace(std::clamp(Channel->ActiveTraceIndex, 0, traces - 1)));
    SubViews[0]->SetActiveEntry(0);
    ActivePanel = 0;
  } else {
    for (int i = 0; i < traces; ++i) {
      // Traces are dealt out in turn: with four panels, trace 4 goes to panel 0 (4 % 4) as its
      // entry 1 (4 / 4). The active entry below relies on this order.
      TSubView& panel = *SubViews[static_cast<std::size_t>(i % PanelCount)];
      panel.AddTrace(Channel->Trace(i));
      if (i == Channel->ActiveTraceIndex) {
        panel.SetActiveEntry(i / PanelCount);
        ActivePanel = i % PanelCount;
      }
    }
  }
  for (int i = 0; i < PanelCount; ++i) SubViews[static_cast<std::size_t>(i)]->ValidateEntries();
}

// --- Settings --------------------------------------------------------------------------------

void TView::SetDivisions(int value) {
  // Rounds down to an even number before the limits apply, so 11 becomes 10 and 3 becomes 4. The
  // comparison comes afterwards, so asking for 11 when 10 is set changes nothing.
  value = std::clamp(value / 2 * 2, 4, 30);
  if (value == Divisions) return;
  Divisions = value;
  for (int i = 0; i < Channel->Count(); ++i) {
    TTrace* trace = Channel->Trace(i);
    trace->SetRefPosition(trace->GetCurrentFormat().ReferencePosition);
  }
  InvalidateGraticules();
  Changed();
}

void TView::SetShowFailSign(bool on) {
  if (StoreChanged(ShowFailSign, on)) Changed();
}

void TView::SetShowSegmBaseOrder(bool on) {
  if (on == (ShowSegmBaseOrder != 0)) return;
  ShowSegmBaseOrder = on ? 1 : 0;
  InvalidateGraticules();
  Changed();
}

void TView::SetShowTitle(bool on) {
  if (!StoreChanged(ShowTitle, on)) return;
  Apply(IViewFrame::Title);
  InvalidateGraticules();
  Changed();
}

void TView::SetTitle(const std::string& title) {
  Title = title;
  Apply(IViewFrame::Title);
}

std::string TView::GetXSpacingText() const { return ShowSegmBaseOrder ? "OBAS" : "LIN"; }

// The prefix is enough and case is ignored. Text that matches neither word leaves the setting as
// it was.
void TView::SetXSpacingText(const std::string& text) {
  if (StartsWithIgnoringCase(text, "LIN"))
    SetShowSegmBaseOrder(false);
  else if (StartsWithIgnoringCase(text, "OBAS"))
    SetShowSegmBaseOrder(true);
}

void TView::SetActive(bool on) {
  if (!StoreChanged(Active, on)) return;
  Color = on ? ActiveColor : InactiveColor;
  Apply(IViewFrame::Look);
  InvalidatePanels();
}

// Row heights follow the font, 11 giving 14. The frame gets the new size before the footer is laid
// out again, because label widths depend on the font.
void TView::SetChanStateFontSize(int size) {
  ChanStateFontSize = size;
  FooterHeight = size + 3;
  TitleHeight = size + 3;
  Apply(IViewFrame::Look | IViewFrame::Title);
  UpdateFooterTexts();
  LayoutFooter();
}

void TView::SetChanFontSize(int size) {
  ChanFontSize = size;
  Apply(IViewFrame::Look);
}

// --- Redraw ---------------------------------------------------------------------------------

void TView::UpdateLayout() {
  if (Destroying) return;
  // A direct call also settles an outstanding request: the posted callback finds the flag down and
  // does nothing.
  LayoutRequested = false;
  AssignTracesToPanels();
  for (auto& panel : SubViews) panel->DropEditorOfLostTarget();
  InvalidateGraticules();
  UpdateFooterTexts();
  LayoutFooter();
  Changed();
}

void TView::RequestLayout() {
  if (Destroying) return;
  // Two flags are kept apart: this one says a layout is owed, LayoutPosted that a callback is
  // already queued. Later requests only raise this one.
  LayoutRequested = true;
  if (LayoutPosted) return;
  LayoutPosted = true;
  // The queued callback may outlive the window, so it holds a weak reference and tests it before
  // touching any member.
  std::weak_ptr<bool> alive = Alive;
  const auto run = [this, alive] {
    if (alive.expired()) return;
    LayoutPosted = false;
    if (!LayoutRequested) return;
    GatheredLayout = true;
    UpdateLayout();
    GatheredLayout = false;
  };
  // If the loop refuses the callback it runs here, otherwise LayoutPosted would stay set and block
  // later requests.
  if (!EventLoop || !EventLoop->post(run)) run();
}

void TView::RequestUpdate() {
  if (Destroying) return;
  if (MainWindow != nullptr && !MainWindow->GetDisplayUpdate()) return;
  // With the last update at 1000 ms, a request at 1030 is held back, and one at 1060 goes on if no
  // panel still owes a paint. Waiting for owed paints keeps a slow display from piling up
  // repaints.
  if (NowMs() - LastUpdate <= ThrottleMs || RepaintPending()) {
    // A running timer is not restarted, so a steady stream of requests cannot keep pushing the
    // catch-up away.
    if (WatchDog == 0) StartWatchDog(WatchdogCatchUpMs);
    return;
  }
  if (!Range().Adjusting) UpdateNow();
}

void TView::UpdateNow() {
  // This update shows what the timer was waiting to show, so the timer is no longer needed.
  StopWatchDog();
  InvalidatePanels();
  if (Frame != nullptr) Frame->AdvanceGauge(2);
  UpdateAverageLabel();
  if (OnSweepShown) OnSweepShown(this);
  // Taken at the end, so that time spent in the steps above does not count towards the throttle
  // interval.
  LastUpdate = NowMs();
}

void TView::InvalidatePanels() {
  if (Destroying) return;
  for (int i = 0; i < PanelCount; ++i) RepaintPanel(i);
}

void TView::InvalidateGraticules() {
  if (Destroying) return;
  for (int i = 0; i < PanelCount; ++i) SubViews[static_cast<std::size_t>(i)]->InvalidateGraticule();
}

void TView::RepaintPanel(int index) {
  if (index < 0 || index >= PanelCount || Destroying) return;
  // Without a frame nothing paints, and nothing may wait for it.
  if (Frame == nullptr) return;
  // The bit is set before the frame is asked: a frame that paints at once clears it through
  // PanelPainted. In the other order it would stay set and hold back later updates.
  PendingPaints |= 1u << index;
  Frame->RepaintPanel(index);
}

void TView::PanelPainted(int index) {
  if (index >= 0 && index < PanelMax) PendingPaints &= ~(1u << index);
  RunPaintWaiters();
}

void TView::AfterPanelPaint(int index, std::function<void()> work) {
  if (!work || Destroying) return;
  RepaintPanel(index);
  // Tested after the repaint request, so a hidden panel, a missing frame and a paint that has
  // already finished all lead to running the work now.
  const bool owed = index >= 0 && index < PanelMax && (PendingPaints & (1u << index)) != 0;
  if (!owed) {
    work();
    return;
  }
  PaintWaiters.push_back({index, std::move(work)});
}

void TView::RunPaintWaiters() {
  // Finished waiters are moved out of the list before anything runs, because the work may call
  // AfterPanelPaint and change PaintWaiters during the loop. Their order of arrival is kept.
  std::vector<std::function<void()>> ready;
  for (auto it = PaintWaiters.begin(); it != PaintWaiters.end();) {
    const bool owed = it->Panel >= 0 && it->Panel < PanelMax && (PendingPaints & (1u << it->Panel)) != 0;
    if (owed) {
      ++it;
      continue;
    }
    ready.push_back(std::move(it->Work));
    it = PaintWaiters.erase(it);
  }
  // Called from inside a paint: the work (an editor taking the focus) runs after it.
  std::weak_ptr<bool> alive = Alive;
  for (std::function<void()>& work : ready) {
    // The window is tested again for each piece of work, since an earlier one may have destroyed
    // it.
    auto run = [alive, work = std::move(work)] {
      if (!alive.expired()) work();
    };
    if (!EventLoop || !EventLoop->post(run)) run();
  }
}

// Called by the repeating timer, which UpdateNow stops.
void TView::UpdateWatchDogTimer() {
  // While the offset adjustment runs the timer stays on and tries again.
  if (!Range().Adjusting) UpdateNow();
}

// Overwrites the timer id, so no timer may be running on entry; otherwise it could no longer be
// stopped. Without an event loop WatchDog stays 0 and there is no catch-up.
void TView::StartWatchDog(std::int64_t intervalMs) {
  if (!EventLoop) return;
  WatchDog = EventLoop->startTimer(intervalMs, true, [this] { UpdateWatchDogTimer(); });
}

void TView::StopWatchDog() {
  if (WatchDog != 0 && EventLoop) EventLoop->stopTimer(WatchDog);
  WatchDog = 0;
}

// --- Persistence ----------------------------------------------------------------------------

void TView::SaveToIni(TCustomIniFile* ini, const std::string& section, int saveType) {
  // Values equal to their default are left out, so the defaults here must agree with those
  // LoadFromIni falls back on for a missing key.
  WriteIntegerIfNotDefault(ini, section, "TraceLayout", TraceLayout, 0);
  WriteIntegerIfNotDefault(ini, section, "Divisions", Divisions, 10);
  WriteBoolIfNotDefault(ini, section, "ShowTitle", ShowTitle, false);
  WriteBoolIfNotDefault(ini, section, "ShowFailSign", ShowFailSign, false);
  WriteBoolIfNotDefault(ini, section, "ShowSegmBaseOrder", ShowSegmBaseOrder != 0, false);
  // A held channel's window shows what the measurement set up; its own set-up keeps its own.
  const TViewBase* own = Channel->OwnSetUp().View();
  WriteBoolIfNotDefault(ini, section, "MaximizeTrace", (own ? own->MaximizeTrace : MaximizeTrace) != 0, false);
  WriteStringIfNotDefault(ini, section, "Title", Title, "");
  Channel->SaveToIni(ini, section, saveType);
}

void TView::LoadFromIni(TCustomIniFile* ini, const std::string& section, int saveType) {
  // Whatever the load keeps the same, the set-up is another (TEditMeaning): told before
  // any setting changes, so that an edit opened on the old one ends before it.
  ++Channel->SetUpGeneration;
  Changed();
  // The setters are used rather than the fields, so that stored values are limited and the frame
  // is told: a layout of 40 loads as 15, 7 divisions as 6.
  SetTraceLayout(ini->ReadInteger(section, "TraceLayout", 0));
  SetDivisions(ini->ReadInteger(section, "Divisions", 10));
  SetShowTitle(ini->ReadInteger(section, "ShowTitle", 0) != 0);
  SetShowFailSign(ini->ReadInteger(section, "ShowFailSign", 0) != 0);
  SetShowSegmBaseOrder(ini->ReadInteger(section, "ShowSegmBaseOrder", 0) != 0);
  SetTitle(ini->ReadString(section, "Title", ""));
  Channel->LoadFromIni(ini, section, saveType);
  // Last: the maximised panel needs the channel's traces.
  SetMaximizeTrace(ini->ReadBool(section, "MaximizeTrace", false));
}

// --- Printing ----------------------------------------------------------------------------------

void TView::BeginPrintCapture(bool plain) {
  // Must be paired with EndPrintCapture: a second call in between would save the badges as hidden
  // and lose their real state.
  for (int b = 0; b < BadgeCount; ++b) {
    SavedBadges[static_cast<std::size_t>(b)] = Badges[static_cast<std::size_t>(b)].Visible;
    Badges[static_cast<std::size_t>(b)].Visible = false;
  }
  SweepVisible = false;
  LayoutFooter();
  if (plain) {
    OuterBorderWidth = 0;
    InnerBorderWidth = 0;
    OuterFrameShow = true;
  }
  // The panels read this flag through TPanelOwner.
  PrintMode = true;
  Apply(IViewFrame::Look);
}

void TView::EndPrintCapture() {
  for (int b = 0; b < BadgeCount; ++b)
    Badges[static_cast<std::size_t>(b)].Visible = SavedBadges[static_cast<std::size_t>(b)];
  SweepVisible = true;
  LayoutFooter();
  // Borders and outline return to their initial values, not to saved ones, so this also suits a
  // capture that was not plain.
  OuterBorderWidth = 1;
  InnerBorderWidth = 1;
  OuterFrameShow = false;
  PrintMode = false;
  Apply(IViewFrame::Look);
}

// --- Mouse -------------------------------------------------------------------------------------

void TView::SurfaceMouseDown(TObject*, TMouseButton button, unsigned shift, int x, int y) {
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TView::PanelDoubleClick(int panel) {
  if (panel >= 0 && panel < PanelMax) SubViews[static_cast<std::size_t>(panel)]->DblClick();
}

void TView::lbTitleClick(int titleLeft, int titleTop, int titleHeight, int panelWidth) {
  TEditRequest request;
  request.Window = this;
  request.Owner = "pnTitle";
  // Leaves the same margin on the right as on the left: with titleLeft 4 and a panel 300 wide, the
  // editor spans 4 to 296.
  request.Rect = {titleLeft, titleTop, titleLeft + panelWidth - 2 * titleLeft, titleTop + titleHeight};
  request.Color = RGBColor(255, 255, 255);
  request.Growth = edLeft;
  request.Kind = TEditKind::Text;
  request.GetText = [this] { return Title; };
  request.SetText = [this](const std::string& text) { SetTitle(text); };
  // LoadFromIni raises SetUpGeneration, which changes this meaning, so an edit begun on the old
  // set-up is not carried over to the loaded one.
  request.Meaning = [this] { return TEditMeaning() << Channel << Channel->SetUpGeneration; };
  request.OnEnter = [] {};
  request.OnExit = [] {};
  RequestEdit(request);
}
