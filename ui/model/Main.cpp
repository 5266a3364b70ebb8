/*
 * Holds the channel layout, the active channel, the status panels and the remote state as plain
 * values and passes changes on to the frame and its soft keys when they exist. Layout, activation
 * and maximising first set their fields, then call PlaceViews for the window bounds and
 * UpdateChannelNavKeys for the keys, which both work from those fields alone. The instrument's
 * events end in three panel setters that tell the frame of real changes. Without a frame the
 * values still change.
 */
#include "ui/model/Main.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "calibration/CalData.h"
#include "calibration/Calibrator.h"
#include "core/Lang.h"
#include "core/Types.h"
#include "display/model/DisplayProperties.h"
#include "engine/CalKitsBase.h"
#include "engine/ranges/ScanRange.h"
#include "engine/sweep/Scanner.h"
#include "platform/OperatorNotifier.h"
#include "traces/Channel.h"
#include "traces/Trace.h"
#include "ui/model/StartupTrace.h"
#include "ui/model/softkeys/SoftKeys.h"

namespace {

// The design captions of the panels; those without one are filled at run time.
struct TPanelDesign {
  const char* Caption;
  bool Visible;
  bool Warning;
};
// The rows follow the order of TStatusPanel: the constructor copies them by index and the panels
// are looked up by the enum's value, so a panel added or moved needs its row at the same place.
constexpr TPanelDesign PanelDesign[StatusPanelCount] = {
    {"", true, false},                               // DateTime
    {"System Correction OFF", false, false},         // FactCal
    {"Offset Adjust in Progress...", false, false},  // FOMAdjProgress
    {"Calibration in Progress...", false, false},    // CalProgress
    {"EEPROM Error", false, true},                   // PowerModuleError
    {"Power Sensor", false, false},                  // PowerSensor
    {"", true, false},                               // Temperature
    {"", true, false},                               // SerialN
    {"", true, false},                               // Ready
    {"", true, false},                               // ScannerStatus
    {"Ext Ref", false, true},                        // ExtRef
    {"RF Off", false, true},                         // RFOff
    {"Update Off", false, true},                     // UpdateOff
    {"", false, true},                               // EditCancelled
};

// Null both without the module and while the module holds no scanner, so callers test one pointer.
TScanner* TheScanner() { return ScannerModule ? ScannerModule->Scanner.get() : nullptr; }

// A slot in Views is null until its window is made; this carries the null on to the channel.
TChannel* ChannelOf(const TView* view) { return view ? view->Channel : nullptr; }

}  // namespace

TMain::TMain() {
  for (int i = 0; i < StatusPanelCount; ++i) {
    TStatusPanelState& panel = Panels[static_cast<std::size_t>(i)];
    panel.Text = PanelDesign[i].Caption;
    panel.Visible = PanelDesign[i].Visible;
    panel.Warning = PanelDesign[i].Warning;
  }
  WallClock = [] { return std::time(nullptr); };
  // The starting value CalKitsChanged compares with, so a first kit change that leaves the
  // impedance alone does not reach the ranges.
  LastSystemZ0 = GetSystemZ0();
}

TMain::~TMain() { StopTimers(); }

// Each id is zeroed once handled, so a second call, such as the destructor's, stops nothing twice.
void TMain::StopTimers() {
  if (!EventLoop) return;
  for (TTimerId* timer : {&DelayInit, &SystemTime, &TemperatureTimer}) {
    if (*timer != 0) EventLoop->stopTimer(*timer);
    *timer = 0;
  }
}

// --- Channel windows ---------------------------------------------------------------------

TView* TMain::GetView(int index) const {
  if (index < 0 || index >= ViewCount) throw std::out_of_range("channel window index " + std::to_string(index));
  return Views[static_cast<std::size_t>(index)];
}

TChannel* TMain::GetChannel(int index) const { return ChannelOf(GetView(index)); }

// Unlike GetView this does not throw: ActiveViewIndex is -1 until the first layout is set, and
// callers get null then.
TChannel* TMain::ActiveChannel() const {
  return ActiveViewIndex < 0 || ActiveViewIndex >= ViewCount
             ? nullptr
             : ChannelOf(Views[static_cast<std::size_t>(ActiveViewIndex)]);
}

TTrace* TMain::ActiveTrace() const {
  TChannel* channel = ActiveChannel();
  if (!channel || channel->Count() == 0) return nullptr;
  // The stored index may lie beyond the traces there are: with 3 traces, index 5 gives trace 2.
  return channel->Trace(std::clamp(channel->ActiveTraceIndex, 0, channel->Count() - 1));
}

TScanRange* TMain::ActiveScanRange() const {
  TChannel* channel = ActiveChannel();
  return channel ? channel->Range : nullptr;
}

TCalData* TMain::ActiveCalData() const {
  TChannel* channel = ActiveChannel();
  return channel && channel->CalData ? &CalDataOf(*channel->CalData) : nullptr;
}

// Goes by ChannelCount, so a window left out of the layout gives null although it exists, while
// one hidden behind a maximised channel still counts as shown.
TChannel* TMain::ShownChannel(int index) const {
  return index >= 0 && index < ChannelCount ? ChannelOf(Views[static_cast<std::size_t>(index)]) : nullptr;
}

// --- Layout and navigation -----------------------------------------------------------------

void TMain::SetChannelLayout(int layout) {
  layout = std::clamp(layout, 0, MaxLayoutPanels - 1);
  // Choosing the current layout again still goes on while a channel is maximised, which brings
  // back the normal view.
  if (layout == ChannelLayout && !MaximizeChannel) return;
  ChannelLayout = layout;
  MaximizeChannel = false;
  ChannelCount = LayoutPanelCount(layout);
  // A disabled window hides itself and its channel stops measuring.
  for (int i = 0; i < ViewCount; ++i) {
    if (TView* view = Views[static_cast<std::size_t>(i)]) view->SetEnabled(i < ChannelCount);
  }
  PlaceViews();
  // Brings the active index into the new count: with index 5 active and four panels left, channel
  // index 3 takes over. The initial -1 becomes 0, which activates the first channel. An index that
  // still fits returns early there, so the keys are updated here as well.
  SetActiveView(ActiveViewIndex);
  UpdateChannelNavKeys();
}

void TMain::SetActiveView(int index) {
  // Before the first layout ChannelCount is 0; the inner max keeps the upper limit from falling to
  // -1, below the lower one, which std::clamp does not allow.
  index = std::clamp(index, 0, std::max(ChannelCount - 1, 0));
  if (index == ActiveViewIndex) return;
  // The operator's every way to another channel (a click on its window, a key, the menu)
  // has ended the open edit already, applied to the channel it began on; an edit still
  // open meets the program's change (a remote member, a recall, a remote power
  // acquisition) and is cancelled rather than applied to a channel it did not begin on.
  if (Frame) Frame->CancelSoftKeyEdits();
  ActiveViewIndex = index;
  // Needed while maximised: the new active window takes over the whole area and the former one is
  // hidden.
  PlaceViews();
  UpdateChannelNavKeys();
  SyncActiveViewKeys(Views[static_cast<std::size_t>(index)]);
}

void TMain::SetMaximize(bool on) {
  if (on == MaximizeChannel) return;
  MaximizeChannel = on;
  PlaceViews();
  UpdateChannelNavKeys();
}

void TMain::PlaceViews() {
  // Setting bounds must not start another placement through GraphAreaResized, so the hook is off
  // meanwhile. The former value is put back rather than true, because the hook may not have been
  // installed yet.
  const bool hooked = ResizeHooked;
  ResizeHooked = false;
  if (Frame) {
    const TRect client = Frame->GraphAreaClient();
    if (!MaximizeChannel) {
      TPanelRects rects{};
      LayoutPanelRects(ChannelLayout, rects, client);
      // Windows from ChannelCount on are left alone here; SetChannelLayout has disabled them,
      // which hides them.
      for (int i = 0; i < ChannelCount; ++i) {
        Frame->SetViewBounds(i, rects[static_cast<std::size_t>(i)]);
        Frame->SetViewVisible(i, true);
      }
    } else {
      for (int i = 0; i < ChannelCount; ++i) {
        if (i == ActiveViewIndex) {
          Frame->SetViewBounds(i, client);
          Frame->SetViewVisible(i, true);
        } else {
          Frame->SetViewVisible(i, false);
        }
      }
    }
  }
  ResizeHooked = hooked;
}

void TMain::GraphAreaResized() {
  if (ResizeHooked) PlaceViews();
}

void TMain::UpdateChannelNavKeys() {
  const bool several = ChannelCount > 1;
  Nav.CheckedLayoutKey = ChannelLayout;
  Nav.ChannelNavigation = several;
  Nav.MaximizeEnabled = several;
  Nav.MaximizeChecked = MaximizeChannel;
  const TChannel* active = ActiveChannel();
  // One channel with two traces is enough, since the key also leads to the choice of trace.
  Nav.ActiveTraceChannelEnabled = several || (active && active->Count() > 1);
  for (int i = 0; i < ViewCount; ++i) {
    Nav.ChannelKeyChecked[static_cast<std::size_t>(i)] = i == ActiveViewIndex;
    Nav.ChannelKeyEnabled[static_cast<std::size_t>(i)] = i < ChannelCount;
  }
  for (int i = 0; i < ChannelCount; ++i) {
    if (TView* view = Views[static_cast<std::size_t>(i)]) view->SetActive(i == ActiveViewIndex);
  }
  // Nav is complete before it is written out, so NavKeys gives the same answer with or without
  // soft keys.
  if (ISoftKeys* keys = FrameKeys()) WriteChannelNavKeys(*keys);
}

void TMain::WriteChannelNavKeys(ISoftKeys& keys) const {
  keys.CheckAtIndex(PageId::bbChanLayout, Nav.CheckedLayoutKey);
  for (KeyId key : {KeyId::btActiveChannel, KeyId::btNextChannel, KeyId::btPrevChannel}) {
    keys.SetEnabled(key, Nav.ChannelNavigation);
  }
  keys.SetEnabled(KeyId::btMaximizeChannel, Nav.MaximizeEnabled);
  keys.SetChecked(KeyId::btMaximizeChannel, Nav.MaximizeChecked);
  keys.SetEnabled(KeyId::btActiveChanTrace, Nav.ActiveTraceChannelEnabled);
  for (MenuItemId item : {MenuItemId::miTraceChannelActiveChannel, MenuItemId::miTraceChannelNextChannel,
                          MenuItemId::miTraceChannelPrevChannel}) {
    keys.SetMenuItemEnabled(item, Nav.ChannelNavigation);
  }
  keys.SetMenuItemEnabled(MenuItemId::miTraceChannelMaximizeChannel, Nav.MaximizeEnabled);
  keys.SetMenuItemChecked(MenuItemId::miTraceChannelMaximizeChannel, Nav.MaximizeChecked);
  // The channel keys have consecutive ids from the page's first key on, so window index 3 belongs
  // to First + 3. The page must keep at least ViewCount keys in that order.
  const int first = KeysOf(PageId::bbActiveChannel).First;
  for (int i = 0; i < ViewCount; ++i) {
    const auto key = static_cast<KeyId>(first + i);
    keys.SetChecked(key, Nav.ChannelKeyChecked[static_cast<std::size_t>(i)]);
    keys.SetEnabled(key, Nav.ChannelKeyEnabled[static_cast<std::size_t>(i)]);
  }
}

void TMain::ViewMouseDown(TObject* Sender) {
  // Done for a click on the window already active too, where SetActiveView returns without doing
  // anything.
  FocusSoftKeys();
  for (int i = 0; i < ViewCount; ++i) {
    // A null Sender would otherwise match the first empty slot.
    if (Sender && Views[static_cast<std::size_t>(i)] == Sender) {
      SetActiveView(i);
      return;
    }
  }
}

void TMain::FocusSoftKeys() {
  if (Frame) Frame->FocusSoftKeys();
}

void TMain::ShowSegmentTable(TObject*) {
  if (ISoftKeys* keys = FrameKeys()) keys->SetTopmost(PageId::bbSegmEdit, true);
}

void TMain::RefreshMarkerTable(TObject*) {
  if (Frame) Frame->RefreshMarkerTable();
}

// --- Status ----------------------------------------------------------------------------------

void TMain::SetPanelText(TStatusPanel panel, const std::string& text) {
  TStatusPanelState& state = PanelState(panel);
  // Equal text stops here: the clock is set once a second, but its text has no seconds, so the
  // frame hears of it about once a minute.
  if (state.Text == text) return;
  state.Text = text;
  if (Frame) Frame->StatusChanged(panel);
}

void TMain::SetPanelVisible(TStatusPanel panel, bool visible) {
  TStatusPanelState& state = PanelState(panel);
  if (state.Visible == visible) return;
  state.Visible = visible;
  if (Frame) Frame->StatusChanged(panel);
}

void TMain::SetPanelWarning(TStatusPanel panel, bool warning) {
  TStatusPanelState& state = PanelState(panel);
  if (state.Warning == warning) return;
  state.Warning = warning;
  if (Frame) Frame->StatusChanged(panel);
}

void TMain::ScannerReady(TObject*) {
  SetPanelWarning(TStatusPanel::Ready, false);
  SetPanelText(TStatusPanel::Ready, Translated("Ready"));
  TraceStartup("Ready");
  UpdateSerialLabel();
  // Asked at once; the temperature timer might ask only ten seconds later.
  if (TScanner* scanner = TheScanner()) scanner->RequestStatus();
  // Last, so the handler finds the ready status and the serial number already in place.
  if (OnReady) OnReady(this);
}

void TMain::ScannerDisconnected(TObject*) {
  SetPanelWarning(TStatusPanel::Ready, true);
  SetPanelText(TStatusPanel::Ready, Translated("Not Ready"));
  TraceStartup("Disconnected");
  // A calibration under way cannot get its sweeps without the instrument.
  if (Calibrator) Calibrator->Cancel();
  UpdateSerialLabel();
}

void TMain::ModelDetected(TObject*) {
  SetPanelWarning(TStatusPanel::Ready, false);
  SetPanelText(TStatusPanel::Ready, Translated("Loading"));
  TraceStartup("Loading");
}

void TMain::LoadFailed(TObject*) {
  SetPanelWarning(TStatusPanel::Ready, true);
  SetPanelText(TStatusPanel::Ready, Translated("Not Ready"));
  TraceStartup("Load failed");
}

std::string TMain::TemperatureText(double celsius) {
  // A reading of 36.6 becomes "37_`C".
  return std::to_string(SaturatingRound<long long>(celsius)) + TemperatureSuffix;
}

void TMain::ScannerStatus(TObject*) {
  const TScanner* scanner = TheScanner();
  if (!scanner) return;
  SetPanelText(TStatusPanel::Temperature, TemperatureText(scanner->Temperature));
}

void TMain::UpdateSerialLabel() {
  TScanner* scanner = TheScanner();
  const std::string serial = scanner ? scanner->GetSerialNumber() : std::string();
  if (!serial.empty()) {
    SetPanelText(TStatusPanel::SerialN, "N " + serial);
  } else {
    SetPanelText(TStatusPanel::SerialN, "");
    // Cleared with the serial number, so the last reading does not stay on display after the
    // instrument has gone.
    SetPanelText(TStatusPanel::Temperature, "");
  }
  SyncCalStandardKeys();
}

std::string TMain::ClockText(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[128];
  // strftime returns 0 when the text does not fit, and the string is then empty instead of holding
  // an undefined buffer.
  const std::size_t n = std::strftime(text, sizeof text, "%x %H:%M", &local);
  return std::string(text, n);
}

void TMain::SystemTimeTimer() { SetPanelText(TStatusPanel::DateTime, ClockText(WallClock ? WallClock() : 0)); }

void TMain::TemperatureTimerTimer() {
  // Without a connection the scanner sends nothing.
  if (TScanner* scanner = TheScanner()) scanner->RequestStatus();
}

// --- Remote state ------------------------------------------------------------------------------

void TMain::ShowEditCancelNotice(TEditCancelNotice notice) {
  // The panel is hidden before its text is cleared, and the text is set before the panel is shown,
  // so neither a blank nor the previous wording appears in the warning colour.
  switch (notice) {
    case TEditCancelNotice::None:
      SetPanelVisible(TStatusPanel::EditCancelled, false);
      SetPanelText(TStatusPanel::EditCancelled, "");
      return;
    case TEditCancelNotice::Cancelled:
      SetPanelText(TStatusPanel::EditCancelled, Translated("Edit cancelled by the program"));
      break;
    case TEditCancelNotice::KeyHeld:
      SetPanelText(TStatusPanel::EditCancelled, Translated("Edit cancelled by the program, key ignored"));
      break;
  }
  SetPanelVisible(TStatusPanel::EditCancelled, true);
}

void TMain::SetRemoteState(std::uint8_t state) {
  // Only a return from the remote state gives the panel back: a client's LOCal in the
  // local state gave nothing back, and the keys on their way to an edit it cancelled stay
  // held.
  if (state == 0 && RemoteState != 0 && Frame) Frame->PanelGivenBack();
  // Tested after the panel is given back, which needs the old RemoteState. A return to local
  // passes this test, as 0 then differs from the state held; values above 2 change nothing.
  if (state > 2 || state == RemoteState) return;
  // A named object, so it lasts until the method returns and spans the page changes below.
  const TProgramPageChange takes(FrameKeys());
  RemoteState = state;
  // Both remote states, 1 and 2, turn the left frame off.
  LeftFrameOn = state == 0;
  if (Frame) Frame->SetLeftFrameEnabled(LeftFrameOn);
  ISoftKeys* keys = FrameKeys();
  if (!keys) return;
  if (state == 0) {
    keys->SetTopmost(PageId::bbMain, true);
  } else {
    // The key can be pressed in state 1; in state 2, the local lockout, it shows disabled.
    keys->SetEnabled(KeyId::btRemoteState1, state == 1);
    keys->SetTopmost(PageId::bbRemoteState, true);
  }
}

// --- Handlers ---------------------------------------------------------------------------------

int TMain::SoftKeyPanelWidth(int fontSize) {
  static constexpr int Widths[] = {89, 103, 111, 114, 127, 131, 139, 142};
  // Size 12 takes entry 4, 127 pixels; size 7 counts as 8 and gives 89, size 20 counts as 15 and
  // gives 142.
  return Widths[std::clamp(fontSize, 8, 15) - 8];
}

void TMain::CalKitsChanged(TObject* Sender) {
  // Another kit chosen or another standard selected takes an open kit edit's target away.
  if (!FShutdownDone && Frame) Frame->EndEditsWhoseMeaningMoved();
  const double z0 = GetSystemZ0();
  if (!SameValue(z0, LastSystemZ0)) {
    // Stored before the ranges are told, so a kit change raised from within the loop finds no
    // difference and does not start it again.
    LastSystemZ0 = z0;
    // Goes through all windows, shown or not, since a hidden channel would otherwise come back
    // with results for the old impedance.
    for (const TView* view : Views) {
      if (TChannel* channel = ChannelOf(view); channel && channel->Range) channel->Range->SystemZ0Changed();
    }
  }
  // Runs even when the impedance is unchanged, because another kit or standard alone changes what
  // the keys show.
  SyncCalKitKeys(Sender);
}

// --- Calibrator host -----------------------------------------------------------------------------

bool TMain::AskYesNo(const std::string& caption, const std::string& text) {
  // Any answer other than Yes counts as a refusal.
  return AskOperatorQuestion(caption, text, TMessageIcon::Warning, TAnswer::Yes) == TAnswer::Yes;
}

void TMain::ShowCalProgress(bool visible) { SetPanelVisible(TStatusPanel::CalProgress, visible); }

// Shows or hides the offset adjustment's status panel, not the window; its caption stays the one
// from PanelDesign.
void TMain::SetVisible(bool visible) { SetPanelVisible(TStatusPanel::FOMAdjProgress, visible); }
