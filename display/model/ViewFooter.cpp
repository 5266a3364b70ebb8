// The channel window's footer: its texts and badges from the channel's range and traces,
// their placement, the hover highlight, and the clicks that open editors and popups.

#include <algorithm>
#include <string>

#include "core/Lang.h"
#include "core/NumberText.h"
#include "core/Types.h"
#include "display/model/View.h"
#include "engine/link/Device.h"
#include "engine/ranges/ScanRange.h"
#include "traces/Channel.h"

namespace {

// Turns the channel's range values and correction states into captions, measures and places them,
// and answers the mouse events on them. UpdateFooterTexts fills Labels, Badges and FOMLabels and
// sets their widths. LayoutFooter reads those widths and writes back positions and visibility, so
// a new text has to be measured before a layout can fit it. Redraws are asked for through Apply
// with the flags of the panels concerned. A click either changes the range directly or builds an
// edit request whose closures read and write the range later.
std::string Hz() { return LangText("Hz", "Гц"); }

// The footer's numbers: "_" between number and prefix, as the graph labels write them.
std::string Eng(double value, bool usePrefix = true, bool showPlus = false) {
  // The plus flag goes first here, although it is Eng's last parameter.
  return FormatWithPrefix(showPlus, true, usePrefix, value);
}

// A badge grows with its label inside a panel border of 3 and a frame line on each side.
constexpr int BadgeExtra = 2 * 3 + 2;

// Labels take the footer's height but its last row, so that the "_" of an engineering
// text below the baseline stays in view.
constexpr int LabelTop = 0;

// The lower bound is applied last and wins if the bounds cross: ClampTo(5, 10, 3) takes min(5, 3)
// = 3, then max(10, 3) = 10, where std::clamp would be undefined. A NaN value comes out as lo.
double ClampTo(double value, double lo, double hi) { return std::max(lo, std::min(value, hi)); }

// Without a device the result equals the lower bound of 2 in lbPointsClick, so std::clamp there
// still gets an ordered pair and holds the count at 2.
double MaxPoints() { return Device ? Device->MaxPoints : 2; }

}  // namespace

void TView::UpdateFooterTexts() {
  if (Destroying) return;
  const TScanRange& r = Range();
  const TSweepType S = r.SweepType;
  const bool power = S == TSweepType::Power;
  const bool segment = S == TSweepType::Segment;
  const bool hasPower = Device && Device->HasPowerControl != 0;
  // Returns a reference, so the assignments below write straight into the label.
  const auto caption = [this](TFooterLabel label) -> std::string& {
    return Labels[static_cast<std::size_t>(label)].Caption;
  };

  const std::string unit = r.GetAxisUnitText();
  if (r.CenterPriority) {
    caption(lbStartName) = LangText("Center", "Центр");
    caption(lbStopName) = LangText("Span", "Полоса");
    // A power axis is written without an engineering prefix; the other sweep types get one.
    caption(lbStartValue) = Eng(r.GetAxisCenter(), !power) + unit;
    caption(lbStopValue) = Eng(r.GetAxisSpan(), !power) + unit;
  } else {
    caption(lbStartName) = LangText("Start", "Старт");
    caption(lbStopName) = LangText("Stop", "Стоп");
    caption(lbStartValue) = Eng(r.GetAxisStart(), !power) + unit;
    caption(lbStopValue) = Eng(r.GetAxisStop(), !power) + unit;
  }
  // In a segment sweep these three values cannot be edited: their click handlers return on an
  // inactive label, and LabelMouseEnter does not highlight it.
  for (TFooterLabel label : {lbStartValue, lbStopValue, lbPoints}) SetLabelActive(label, !segment);

  caption(lbSweepType) = TStimulusRange::GetSweepTypeLabel(S);
  caption(lbSegmEdit) = segment ? LangText("Edit", "Ред") : "";
  caption(lbPoints) = std::to_string(r.GetPointCount());
  // Empty when the segment list carries its own bandwidths, since no single value then holds for
  // the whole sweep.
  caption(lbIFBW) = segment && r.ListIFBW ? "" : Eng(r.IFBW) + Hz();
  // Shows the quantity that the sweep holds constant: the frequency in a power sweep, otherwise
  // the power. The power is left blank when the segments set it themselves or the device has no
  // power control.
  if (power)
    caption(lbFixedStim) = Eng(r.FixedFrequency) + Hz();
  else if (segment && r.ListPower)
    caption(lbFixedStim).clear();
  else if (hasPower)
    caption(lbFixedStim) = Eng(r.FixedPower, false) + LangText("dBm", "дБм");
  else
    caption(lbFixedStim).clear();

  // SweepTypeSelect refuses a disabled item, so this flag also guards the choice itself.
  SweepTypeMenu[3].Enabled = hasPower;
  UpdateAverageLabel();

  // If neither port passes, no branch below runs and the gauge keeps its last direction.
  const bool port1 = r.GetPortPasses(0) != 0;
  const bool port2 = r.GetPortPasses(1) != 0;
  if (port1 && port2)
    GaugeDirection = gdBoth;
  else if (port1)
    GaugeDirection = gdRight;
  else if (port2)
    GaugeDirection = gdLeft;

  // Both calls only write captions and states, so they must come before the measuring below.
  UpdateBadges();
  UpdateFOMTexts();
  // Widths can be measured only with a frame; without one they keep their former values. A badge
  // whose text measures 20 becomes 20 + 8 = 28 wide.
  if (Frame != nullptr) {
    for (TLabelState& label : Labels) label.Width = Frame->TextWidth(label.Caption);
    for (TBadgeState& badge : Badges) badge.Width = Frame->TextWidth(badge.Caption) + BadgeExtra;
    for (auto& row : FOMLabels)
      for (TLabelState& label : row) label.Width = Frame->TextWidth(label.Caption);
  }
  Apply(IViewFrame::Footer | IViewFrame::FOMPanel);
}

void TView::UpdateBadges() {
  // State 0 is the only one shown without a warning.
  const auto set = [this](TFooterBadge b, std::uint8_t state, bool shown) {
    TBadgeState& badge = Badges[static_cast<std::size_t>(b)];
    badge.Visible = shown;
    badge.Warning = state != 0;
  };
  const auto text = [this](TFooterBadge b) -> std::string& { return Badges[static_cast<std::size_t>(b)].Caption; };
  // Statuses are bits, 1 interpolated and 2 extrapolated; extrapolation always comes with
  // the interpolation bit, and a lone 2 leaves the text as it was.
  const auto byStatus = [](std::string& t, std::uint8_t status, const char* en0, const char* ru0, const char* en1,
                           const char* ru1, const char* en3, const char* ru3) {
    // Any other status keeps the previous caption.
    switch (status) {
      case 0: t = LangText(en0, ru0); break;
      case 1: t = LangText(en1, ru1); break;
      case 3: t = LangText(en3, ru3); break;
      default: break;
    }
  };

  // Shown in every state but 4. States 0 and 1 take their text from the status, so state 1 with
  // status 3 shows "C!" as a warning. State 2 shows dashes or "Off", depending on whether
  // correction is enabled in the range.
  const std::uint8_t cor = Channel->GetCorrectionState();
  set(pnCor, cor, cor != 4);
  if (cor == 0 || cor == 1)
    byStatus(text(pnCor), Channel->GetCorrectionStatus(), "Cor", "Кор", "C?", "К?", "C!", "К!");
  else if (cor == 2)
    text(pnCor) = Range().CorrectionEnabled ? "---" : LangText("Off", "Отк");

  // This badge and those below are shown only in states 0 and 1. While it is hidden its text is
  // not refreshed.
  const std::uint8_t rc = Channel->GetReceiverCalState();
  set(pnRcvCor, rc, rc <= 1);
  if (rc <= 1) byStatus(text(pnRcvCor), Channel->GetReceiverCalStatus(), "RC", "Кп", "RC?", "Кп?", "RC!", "Кп!");

  const std::uint8_t pc = Channel->GetPowerCalState();
  set(pnPwrCor, pc, pc <= 1);
  if (pc <= 1) byStatus(text(pnPwrCor), Channel->GetPowerCalStatus(), "PC", "Км", "PC?", "Км?", "PC!", "Км!");

  const std::uint8_t pext = Channel->GetPortExtensionState();
  set(pnPExt, pext, pext <= 1);
  // Port extension and fixture simulation have no status variants, so their texts are set whatever
  // the state.
  text(pnPExt) = LangText("Pxt", "УП");

  const std::uint8_t sim = Channel->GetFixtureSimState();
  set(pnSim, sim, sim <= 1);
  text(pnSim) = LangText("Sim", "Мод");

  // During a print capture the badges stay hidden; their states wait for its end.
  if (PrintMode) {
    for (int b = 0; b < BadgeCount; ++b) {
      // Visibility was set afresh above, so a repeated update during the capture saves the real
      // states again and not the hidden ones.
      SavedBadges[static_cast<std::size_t>(b)] = Badges[static_cast<std::size_t>(b)].Visible;
      Badges[static_cast<std::size_t>(b)].Visible = false;
    }
  }
}

void TView::UpdateFOMTexts() {
  const TScanRange& r = Range();
  // With the panel off the old captions stay in place unseen, because LayoutFOMPanel clears
  // FOMVisible in the same case.
  if (!r.FOMState) return;
  for (int port = 0; port < 2; ++port) {
    auto& row = FOMLabels[static_cast<std::size_t>(port)];
    const std::string n = std::to_string(port + 1);
    row[lbFOMPort].Caption = LangText("Port", "Порт") + n + ":";
    row[lbFOMStartName].Caption = LangText("Start", "Старт");
    row[lbFOMStopName].Caption = LangText("Stop", "Стоп");
    // The star marks a port frequency that lies outside its range; the number is shown as it is,
    // before the adjustment.
    row[lbFOMStartValue].Caption =
        Eng(r.GetPortStartFrequencyNoAdjust(port)) + Hz() + (r.IsPortStartInRange(port) ? "" : "*");
    row[lbFOMStopValue].Caption =
        Eng(r.GetPortStopFrequencyNoAdjust(port)) + Hz() + (r.IsPortStopInRange(port) ? "" : "*");
    // The plus sign is requested here because the adjustment is an offset that can go either way.
    row[lbFOMAdjust].Caption = LangText("Adjust ", "Подстройка ") + Eng(r.GetFOMAdjValue(port), true, true) + Hz();
  }
}

void TView::UpdateAverageLabel() {
  const TScanRange& r = Range();
  TLabelState& label = Labels[lbAverStatus];
  // A count of 3 with a factor of 10 reads "3/10". With averaging off the text is empty, and
  // LayoutFooter reports the label as empty to the placement.
  label.Caption = r.AverageEnabled ? std::to_string(r.AverageCount) + "/" + std::to_string(r.AverageFactor) : "";
  // The label sizes itself to its text where it stands; the next layout places it.
  if (Frame != nullptr) label.Width = Frame->TextWidth(label.Caption);
  Apply(IViewFrame::Footer);
}

void TView::SetLabelActive(TFooterLabel label, bool on) {
  TLabelState& state = Labels[static_cast<std::size_t>(label)];
  state.Active = on;
  // An inactive label must not stay highlighted. No redraw is asked for here; that is left to the
  // caller, as UpdateFooterTexts does at its end.
  if (!on) state.Hover = false;
}

void TView::FooterResize(int width, int fomWidth) {
  // Negative widths count as 0, so the placement never receives one.
  FooterWidth = std::max(width, 0);
  FOMWidth = std::max(fomWidth, 0);
  LayoutFooter();
}

void TView::LayoutFooter() {
  if (Destroying) return;
  TFooterInput in;
  in.Width = FooterWidth;
  in.SweepWidth = SweepPanelWidth;
  // Hidden badges take no room, so badge visibility has to be settled before the layout.
  for (const TBadgeState& badge : Badges)
    if (badge.Visible) in.BadgesWidth += badge.Width;
  for (int i = 0; i < FooterLabelCount; ++i) {
    const auto k = static_cast<std::size_t>(i);
    in.LabelWidth[k] = Labels[k].Width;
    in.Empty[k] = Labels[k].Caption.empty();
  }
  // The placement works from this input alone, and its result is copied back into the labels
  // below.
  const TFooterPlacement placed = PlaceFooter(in);
  for (int i = 0; i < FooterLabelCount; ++i) {
    const auto k = static_cast<std::size_t>(i);
    Labels[k].Left = placed.Left[k];
    Labels[k].Visible = placed.Visible[k];
  }
  FooterGap = placed.Gap;
  LayoutFOMPanel();
  Apply(IViewFrame::Footer | IViewFrame::FOMPanel);
}

void TView::LayoutFOMPanel() {
  const TScanRange& r = Range();
  // Set before the early return, so that switching the mode off hides the panel. Its labels then
  // keep their last positions.
  FOMVisible = r.FOMState;
  if (!FOMVisible) return;
  TFOMInput in;
  in.Width = FOMWidth;
  in.Adjust = r.FOMAdjust;
  in.AdjPort = r.FOMAdjPort;
  for (std::size_t row = 0; row < 2; ++row)
    for (std::size_t i = 0; i < FOMLabelCount; ++i) in.LabelWidth[row][i] = FOMLabels[row][i].Width;
  const TFOMPlacement placed = PlaceFOMPanel(in);
  for (std::size_t row = 0; row < 2; ++row) {
    for (std::size_t i = 0; i < FOMLabelCount; ++i) {
      FOMLabels[row][i].Left = placed.Left[row][i];
      FOMLabels[row][i].Visible = placed.Visible[row][i];
    }
  }
}

// --- Hover ------------------------------------------------------------------------------------

namespace {
// The averaging readout has the hand cursor but no hover handlers.
bool Hovers(TFooterLabel label) { return label != lbAverStatus && label < FooterLabelCount; }
}  // namespace

void TView::LabelMouseEnter(TFooterLabel label) {
  if (!Hovers(label)) return;
  TLabelState& state = Labels[static_cast<std::size_t>(label)];
  // A label already highlighted returns here, which saves a redraw on repeated enter events.
  if (!state.Active || state.Hover) return;
  state.Hover = true;
  Apply(IViewFrame::Footer);
}

void TView::LabelMouseLeave(TFooterLabel label) {
  // Only the bound is checked, not the Active flag, so a highlight can be removed from a label
  // that has since become inactive.
  if (label >= FooterLabelCount) return;
  TLabelState& state = Labels[static_cast<std::size_t>(label)];
  if (!state.Hover) return;
  state.Hover = false;
  Apply(IViewFrame::Footer);
}

void TView::ResetLabelFonts() {
  bool any = false;
  for (TFooterLabel label : {lbStartName, lbStartValue, lbPoints, lbSweepType, lbSegmEdit, lbIFBW, lbFixedStim,
                             lbStopName, lbStopValue}) {
    // The old state is read before it is cleared, so one redraw follows if at least one label was
    // highlighted, and none otherwise.
    any = any || Labels[label].Hover;
    Labels[label].Hover = false;
  }
  if (any) Apply(IViewFrame::Footer);
}

// --- Clicks ------------------------------------------------------------------------------------

TRect TView::LabelRect(TFooterLabel label) const {
  const TLabelState& state = Labels[static_cast<std::size_t>(label)];
  // The floor of 1 keeps the rectangle from collapsing when the footer height is 0 or 1.
  const int height = std::max(FooterHeight - 1, 1);
  return {state.Left, LabelTop, state.Left + state.Width, LabelTop + height};
}

// Builds the part common to all footer edits; each click handler then adds its value closures and
// overrides what differs. The closures capture this view, so it must outlive the request.
TEditRequest TView::FooterRequest(TFooterLabel label) const {
  TEditRequest request;
  request.Window = this;
  request.Owner = "Footer";
  request.Rect = LabelRect(label);
  request.Color = RGBColor(255, 255, 255);
  request.Kind = TEditKind::Numeric;
  request.UseSufficses = true;
  request.DelayedIncrement = true;
  request.BigValueKeys = true;
  // The channel's numbers mean what its set-up, its sweep type and the Start label's
  // choice (start or centre) make them mean; a trace's format or domain is no part of it.
  request.Meaning = [this] {
    // Read at each call and not when the request is built, so switching between start and centre
    // while an editor is open yields a different meaning.
    const TScanRange& r = Range();
    return TEditMeaning() << Channel << Channel->SetUpGeneration << r.SweepType << r.CenterPriority;
  };
  return request;
}

// Both name labels lead to the same toggle, and a click on the bandwidth label counts as a left
// button. The averaging label has no action.
void TView::LabelClick(TFooterLabel label) {
  switch (label) {
    case lbStartName:
    case lbStopName: lbStartNameClick(); break;
    case lbStartValue: lbStartValueClick(); break;
    case lbStopValue: lbStopValueClick(); break;
    case lbPoints: lbPointsClick(); break;
    case lbSweepType: lbSweepTypeClick(); break;
    case lbSegmEdit: lbSegmEditClick(); break;
    case lbIFBW: lbIFBWMouseUp(TMouseButton::mbLeft); break;
    case lbFixedStim: lbFixedStimClick(); break;
    default: break;
  }
}

void TView::lbStartNameClick() {
  // This flag also governs clicks on the stop name, which arrive here too.
  if (!Labels[lbStartName].Active) return;
  Range().SetCenterPriority(!Range().CenterPriority);
}

void TView::lbStartValueClick() {
  if (!Labels[lbStartValue].Active) return;
  TEditRequest request = FooterRequest(lbStartValue);
  request.Growth = edLeft;
  // Start or centre is chosen at each call, so the closures follow the range's current mode.
  request.GetValue = [this] { return Range().CenterPriority ? Range().GetAxisCenter() : Range().GetAxisStart(); };
  request.SetValue = [this](double value) {
    if (Range().CenterPriority)
      Range().SetAxisCenter(value);
    else
      Range().SetAxisStart(value);
  };
  request.Increment = [this](double& value, int rate) {
    const TScanRange& r = Range();
    IncrementValue(value, rate, static_cast<int>(r.SweepType), false);
    // Stepping stops at the axis limits; a typed value goes through SetValue without this clamp.
    value = ClampTo(value, r.GetAxisMinLimit(), r.GetAxisMaxLimit());
  };
  RequestEdit(request);
}

void TView::lbStopValueClick() {
  if (!Labels[lbStopValue].Active) return;
  TEditRequest request = FooterRequest(lbStopValue);
  request.Caption = Labels[lbStopName].Caption + " ";
  request.Growth = edRight;
  request.GetValue = [this] { return Range().CenterPriority ? Range().GetAxisSpan() : Range().GetAxisStop(); };
  request.SetValue = [this](double value) {
    if (Range().CenterPriority)
      Range().SetAxisSpan(value);
    else
      Range().SetAxisStop(value);
  };
  request.Increment = [this](double& value, int rate) {
    const TScanRange& r = Range();
    // The last argument tells the stepping that the value is a span and not a position on the
    // axis.
    IncrementValue(value, rate, static_cast<int>(r.SweepType), r.CenterPriority);
    const double lo = r.GetAxisMinLimit(), hi = r.GetAxisMaxLimit();
    // A span runs from 0 to the full width of the axis: limits of 3e5 and 3.2e9 allow at most
    // 3.1997e9. A stop value keeps to the limits themselves.
    value = r.CenterPriority ? ClampTo(value, 0.0, hi - lo) : ClampTo(value, lo, hi);
  };
  RequestEdit(request);
}

void TView::lbPointsClick() {
  if (!Labels[lbPoints].Active) return;
  TEditRequest request = FooterRequest(lbPoints);
  request.Growth = edRight;
  // A point count is a plain number, so the unit suffixes are turned off.
  request.UseSufficses = false;
  request.GetValue = [this] { return static_cast<double>(Range().Points); };
  // A typed "5G", an infinity or a NaN saturates; the range then clamps.
  request.SetValue = [this](double value) { Range().SetPoints(SaturatingCast<int>(value)); };
  request.Increment = [](double& value, int rate) {
    IncrementPointCount(value, rate);
    value = std::clamp<double>(SaturatingCast<int>(value), 2, MaxPoints());
  };
  RequestEdit(request);
}

void TView::lbSweepTypeClick() {
  if (!Labels[lbSweepType].Active) return;
  const int s = static_cast<int>(Range().SweepType);
  // The mark goes by position, so the items must stand in the order of the sweep types, while
  // SweepTypeSelect goes by the item's Tag.
  for (int i = 0; i < static_cast<int>(SweepTypeMenu.size()); ++i) SweepTypeMenu[static_cast<std::size_t>(i)].Checked = i == s;
  if (Frame != nullptr) Frame->Popup(TViewPopup::SweepType);
  // Clears the highlight directly instead of relying on a leave event while the menu is open.
  LabelMouseLeave(lbSweepType);
}

void TView::SweepTypeSelect(int item) {
  if (item < 0 || item >= static_cast<int>(SweepTypeMenu.size())) return;
  const TMenuItem& chosen = SweepTypeMenu[static_cast<std::size_t>(item)];
  if (!chosen.Enabled) return;
  Range().SetSweepType(static_cast<TSweepType>(chosen.Tag));
}

// The left button opens the editor and the right one the menu of preset values. The editor's step
// factors 3.5 and 2/7 are inverse, so 100 goes up to 350 and back down to 100 before any snapping.
void TView::lbIFBWMouseUp(TMouseButton button) {
  if (!Labels[lbIFBW].Active) return;
  if (button == TMouseButton::mbLeft) {
    TEditRequest request = FooterRequest(lbIFBW);
    request.Rect = OffsetRect(request.Rect, -4, 0);
    request.Growth = edRight;
    request.DelayedIncrement = false;
    request.GetValue = [this] { return Range().IFBW; };
    request.SetValue = [this](double value) { Range().SetIFBW(value); };
    // The range snaps the result to a preferred bandwidth.
    request.Increment = [](double& value, int rate) { value = rate > 0 ? value * 3.5 : value * 2 / 7; };
    RequestEdit(request);
  } else if (button == TMouseButton::mbRight) {
    const double ifbw = Range().IFBW;
    // Tags hold tenths of a hertz, so a tag of 15 means 1.5 Hz. SameValue is used because a
    // product with 0.1 is seldom exact in binary.
    for (TMenuItem& item : IFBWMenu) item.Checked = SameValue(item.Tag * 0.1, ifbw);
    if (Frame != nullptr) Frame->Popup(TViewPopup::IFBW);
    LabelMouseLeave(lbIFBW);
  }
}

void TView::IFBWSelect(int item) {
  if (item < 0 || item >= static_cast<int>(IFBWMenu.size())) return;
  const TMenuItem& chosen = IFBWMenu[static_cast<std::size_t>(item)];
  if (!chosen.Enabled) return;
  Range().SetIFBW(chosen.Tag * 0.1);
}

void TView::lbSegmEditClick() {
  // Nothing happens until a handler is set; it receives this view.
  if (OnSegmEdit) OnSegmEdit(this);
}

void TView::lbFixedStimClick() {
  if (!Labels[lbFixedStim].Active) return;
  TEditRequest request = FooterRequest(lbFixedStim);
  const TRect r = LabelRect(lbFixedStim);
  // The editor starts 14 to the left of the label and is 4 wider: a label from 100 to 150 gives 86
  // to 140.
  request.Rect = {r.Left - 14, r.Top, r.Left - 14 + (r.Right - r.Left) + 4, r.Bottom};
  request.Growth = edCenter;
  // The quantity is chosen once, at the click, unlike in the start and stop editors. The request's
  // Meaning includes the sweep type, so a later change of type shows there.
  if (Range().SweepType == TSweepType::Power) {
    request.GetValue = [this] { return Range().FixedFrequency; };
    request.SetValue = [this](double value) { Range().SetFixedFrequency(value); };
    request.Increment = [](double& value, int rate) {
      // The constant stands where the start and stop editors pass the sweep type: 0 steps a
      // frequency, 3 below steps a power. Without a device the stepped value is not clamped.
      IncrementValue(value, rate, 0, false);
      if (Device) value = ClampTo(value, Device->MinFrequency, Device->GetMaxFrequency());
    };
  } else {
    request.GetValue = [this] { return Range().FixedPower; };
    request.SetValue = [this](double value) { Range().SetFixedPower(value); };
    request.Increment = [](double& value, int rate) {
      IncrementValue(value, rate, 3, false);
      if (Device) value = ClampTo(value, Device->GetMinPower(), Device->MaxPower);
    };
  }
  RequestEdit(request);
}
