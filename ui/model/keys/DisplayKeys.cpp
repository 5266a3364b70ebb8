/*
 * Binds and serves the keys for choosing and maximising traces and channels and for the display's
 * switches, line styles, sizes and colours, and offers helpers for placing the main window. Clicks
 * act on the active view, the main window or the global display properties, which may be absent,
 * so the handlers test the pointer they get from Props. Size and colour keys are table driven: the
 * pressed key is looked up in IntegerKeys or ColorKeys, and the entry says what to read and write.
 * Trace and memory colours also depend on the active trace, whose index selects the colour.
 */
#include "ui/model/keys/DisplayKeys.h"

#include <algorithm>
#include <string>

#include "core/Lang.h"
#include "display/model/DisplayProperties.h"
#include "display/model/View.h"
#include "platform/base/SettingsStore.h"
#include "traces/Channel.h"
#include "ui/model/Main.h"
#include "ui/model/keys/ActiveViewKeys.h"
#include "ui/model/keys/KeyContext.h"
#include "ui/model/keys/KeyRegistry.h"
#include "ui/model/keys/StepRules.h"

// Component 0 is the lowest byte, 1 the middle and 2 the high one, in line with the R, G, B order
// of ColorKeys. When ColorToRGB yields 0x204060, component 0 is 0x60, that is 96, and component 2
// is 0x20, that is 32.
int ColorComponent(TColor color, int component) {
  return static_cast<int>((ColorToRGB(color) >> (8 * component)) & 0xFF);
}

TColor WithColorComponent(TColor color, int component, double value) {
  // Clamping before the shift confines the value to one byte; 300 becomes 255 and -5 becomes 0.
  // Without it, excess bits would spill into the neighbouring component.
  const auto level = static_cast<TColor>(std::clamp(TruncatedValue(value), 0, 255));
  const int shift = 8 * component;
  // Clears the one byte and puts the new level in its place. From 0x204060, component 1 set to 255
  // gives 0x200060 after the mask and 0x20FF60 after the or.
  return (ColorToRGB(color) & ~(TColor{0xFF} << shift)) | (level << shift);
}

// Wraps at the end: with 4 entries 1 goes to 2 and 3 goes to 0. A count of 0 and an index already
// past the end also give 0.
int NextIndex(int index, int count) { return index + 1 >= count ? 0 : index + 1; }
// Wraps at the start: with 4 entries 0 goes to 3. The max keeps an empty list at 0 where count - 1
// would give -1.
int PreviousIndex(int index, int count) { return index <= 0 ? std::max(count - 1, 0) : index - 1; }

// Gives the rectangle the window should take, or nothing when it may stay as it is. Switching full
// screen off replaces the window by the whole work area if it is too large in either direction:
// 1920 by 1080 in a work area of 1920 by 1040 is too high. The comparison is of size alone; where
// the window stands plays no part.
std::optional<TRect> FullScreenPlacement(bool on, const TRect& window, const TRect& screen, const TRect& workArea) {
  if (on) return screen;
  const bool wider = window.Right - window.Left > workArea.Right - workArea.Left;
  const bool higher = window.Bottom - window.Top > workArea.Bottom - workArea.Top;
  if (wider || higher) return workArea;
  return std::nullopt;
}

// The earlier rectangle excludes the frame, so it is grown by the margins for the size test and
// the result is shrunk by them again. With margins 8, 30, 8, 8 and a work area of 0, 0, 1920,
// 1040, an earlier rectangle equal to the work area grows to 1936 by 1078, does not fit, and comes
// back as 8, 30, 1912, 1032.
TRect WindowedPlacement(const TRect& earlier, const TFrameMargins& frame, const TRect& workArea) {
  const TRect framed{earlier.Left - frame.Left, earlier.Top - frame.Top, earlier.Right + frame.Right,
                     earlier.Bottom + frame.Bottom};
  const std::optional<TRect> fitted = FullScreenPlacement(false, framed, workArea, workArea);
  // An earlier rectangle whose framed size fits is returned untouched, position included.
  if (!fitted) return earlier;
  return {fitted->Left + frame.Left, fitted->Top + frame.Top, fitted->Right - frame.Right,
          fitted->Bottom - frame.Bottom};
}

// Centres the framed window and returns the inner rectangle. For 800 by 600 with margins 8, 30, 8,
// 8 in a work area of 0, 0, 1920, 1040, the outer size is 816 by 638, the outer corner is 552,
// 201, and the inner one is 560, 231.
TRect CentredPlacement(int width, int height, const TFrameMargins& frame, const TRect& workArea) {
  const int roomWidth = workArea.Right - workArea.Left - frame.Left - frame.Right;
  const int roomHeight = workArea.Bottom - workArea.Top - frame.Top - frame.Bottom;
  // The requested size is cut to the room left inside the frame, and the outer max stops margins
  // larger than the work area from producing a negative size.
  const int w = std::max(0, std::min(width, roomWidth));
  const int h = std::max(0, std::min(height, roomHeight));
  const int left = workArea.Left + (workArea.Right - workArea.Left - (w + frame.Left + frame.Right)) / 2 + frame.Left;
  const int top = workArea.Top + (workArea.Bottom - workArea.Top - (h + frame.Top + frame.Bottom)) / 2 + frame.Top;
  return {left, top, left + w, top + h};
}

namespace {

// May return null, so callers test the result before using it.
TDisplayProperties* Props() { return DisplayProperties.get(); }

// --- Active trace and channel.

void btActiveTrace1Click(KeyContext& context, KeyId key) {
  // The key's position is the trace index. Once the key is recognised the page changes back even
  // if no channel is active.
  const int position = context.PositionOn(PageId::bbActiveTrace, key);
  if (position < 0) return;
  if (TChannel* channel = context.ActiveChannel()) channel->SetActiveTrace(position);
  context.SetTopmost(PageId::bbActiveChanTrace);
}

// Steps through the channel's traces and wraps from the last to the first, so repeated presses
// cycle.
void btNextTraceClick(KeyContext& context, KeyId) {
  if (TChannel* channel = context.ActiveChannel())
    channel->SetActiveTrace(NextIndex(channel->ActiveTraceIndex, channel->Count()));
}

void btPrevTraceClick(KeyContext& context, KeyId) {
  if (TChannel* channel = context.ActiveChannel())
    channel->SetActiveTrace(PreviousIndex(channel->ActiveTraceIndex, channel->Count()));
}

void btMaximizeTraceClick(KeyContext& context, KeyId) {
  // MaximizeTrace is a number rather than a bool, so comparing it with 0 yields the opposite state
  // for any nonzero value.
  if (TView* view = context.ActiveView()) view->SetMaximizeTrace(view->MaximizeTrace == 0);
}

void btActiveChannel1Click(KeyContext& context, KeyId key) {
  const int position = context.PositionOn(PageId::bbActiveChannel, key);
  if (position < 0) return;
  context.Main.SetActiveView(position);
  context.SetTopmost(PageId::bbActiveChanTrace);
}

void btNextChannelClick(KeyContext& context, KeyId) {
  TMain& main = context.Main;
  // Without this guard, an empty set of channels would still ask for view 0, as NextIndex returns
  // 0 for a count of 0.
  if (main.ChannelCount > 0) main.SetActiveView(NextIndex(main.ActiveViewIndex, main.ChannelCount));
}

void btPrevChannelClick(KeyContext& context, KeyId) {
  TMain& main = context.Main;
  if (main.ChannelCount > 0) main.SetActiveView(PreviousIndex(main.ActiveViewIndex, main.ChannelCount));
}

void btMaximizeChannelClick(KeyContext& context, KeyId) { context.Main.SetMaximize(!context.Main.MaximizeChannel); }

// --- Display properties.

void btDisplayUpdateClick(KeyContext& context, KeyId) { context.Main.SetDisplayUpdate(!context.Main.DisplayUpdate); }

void btFullScreenClick(KeyContext&, KeyId) {
  if (TDisplayProperties* p = Props()) p->SetFullScreen(!p->FullScreen);
}
void btInvertColorClick(KeyContext&, KeyId) {
  if (TDisplayProperties* p = Props()) p->SetInvertColor(!p->InvertColor);
}
void btMainMenuClick(KeyContext&, KeyId) {
  if (TDisplayProperties* p = Props()) p->SetMainMenu(!p->MainMenu);
}
void btFreqLabelClick(KeyContext&, KeyId) {
  if (TDisplayProperties* p = Props()) p->SetFrequencyLabel(!p->FrequencyLabel);
}

// Shared by the three graticule keys, whose styles are 0 for none, 1 for the active one and 2 for
// all.
void SetGraticule(std::uint8_t style) {
  if (TDisplayProperties* p = Props()) p->SetGraticuleStyle(style);
}
void btGraticuleNoneClick(KeyContext&, KeyId) { SetGraticule(0); }
void btGraticuleActiveClick(KeyContext&, KeyId) { SetGraticule(1); }
void btGraticuleAllClick(KeyContext&, KeyId) { SetGraticule(2); }

void btDisplayDefaultsClick(KeyContext&, KeyId) {
  if (TDisplayProperties* p = Props()) p->ResetToDefaults();
}

// One routine for the trace, memory and grid style pages: the page checks that the key belongs to
// it, and the member pointer picks the property. The position is stored as the style number, so
// the key order on the pages defines the styles. Afterwards the lines page is shown, even where
// there are no display properties to change.
void SetStyle(KeyContext& context, KeyId key, PageId page, void (TDisplayProperties::*set)(std::uint8_t)) {
  const int position = context.PositionOn(page, key);
  if (position < 0) return;
  if (TDisplayProperties* p = Props()) (p->*set)(static_cast<std::uint8_t>(position));
  context.SetTopmost(PageId::bbLines);
}
void btTraceStyleSolidClick(KeyContext& c, KeyId key) {
  SetStyle(c, key, PageId::bbTraceStyle, &TDisplayProperties::SetTraceStyle);
}
void btMemStyleSolidClick(KeyContext& c, KeyId key) {
  SetStyle(c, key, PageId::bbMemStyle, &TDisplayProperties::SetMemStyle);
}
void btGridStyleSolidClick(KeyContext& c, KeyId key) {
  SetStyle(c, key, PageId::bbGridStyle, &TDisplayProperties::SetGridStyle);
}

// The integer properties: width and font keys.
struct TIntegerKey {
  KeyId Key;
  // Reading goes straight to the field, while writing goes through the setter below, so whatever
  // the setter does besides storing is not bypassed.
  int TDisplayProperties::*Field;
  void (TDisplayProperties::*Set)(int);
};

// Field and setter in a row have to name the same property, otherwise a key would show one value
// and change another. Rows added here are bound by RegisterDisplayKeys without further code.
const TIntegerKey IntegerKeys[] = {
    {KeyId::btTraceWidth, &TDisplayProperties::TraceWidth, &TDisplayProperties::SetTraceWidth},
    {KeyId::btMemWidth, &TDisplayProperties::MemWidth, &TDisplayProperties::SetMemWidth},
    {KeyId::btChanFontSize, &TDisplayProperties::ChanFontSize, &TDisplayProperties::SetChanFontSize},
    {KeyId::btChanStateFontSize, &TDisplayProperties::ChanStateFontSize, &TDisplayProperties::SetChanStateFontSize},
    {KeyId::btStatusFontSize, &TDisplayProperties::StatusFontSize, &TDisplayProperties::SetStatusFontSize},
    {KeyId::btBtnFontSize, &TDisplayProperties::BtnFontSize, &TDisplayProperties::SetBtnFontSize},
};

// The pointer leads into the constant table, so it stays valid and must not be freed. Null means
// the key has no integer property.
const TIntegerKey* IntegerKeyOf(KeyId key) {
  for (const TIntegerKey& k : IntegerKeys)
    if (k.Key == key) return &k;
  return nullptr;
}

// Shows 0 when the key is unknown or there are no display properties.
double IntegerGetValue(KeyContext&, KeyId key) {
  const TIntegerKey* k = IntegerKeyOf(key);
  TDisplayProperties* p = Props();
  return k && p ? p->*(k->Field) : 0;
}
void IntegerSetValue(KeyContext&, KeyId key, double value) {
  const TIntegerKey* k = IntegerKeyOf(key);
  TDisplayProperties* p = Props();
  // The editor works in double; the number is made an int by TruncatedValue before the setter
  // selected by the table row receives it.
  if (k && p) (p->*(k->Set))(TruncatedValue(value));
}
void btTraceWidthIncrement(KeyContext&, KeyId, double& value, int rate) { value = RateStep(value, rate); }

// --- Colours: page, getter of the current colour and its setter.

enum class TColorTarget { Trace, Mem, Bkgnd, Grid, MenuBar, MenuFont };

struct TColorKey {
  KeyId Key;
  TColorTarget Target;
  // Byte index for ColorComponent and WithColorComponent: 0 for the R key, 1 for G and 2 for B.
  int Component;
};

const TColorKey ColorKeys[] = {
    {KeyId::btColorTraceR, TColorTarget::Trace, 0},    {KeyId::btColorTraceG, TColorTarget::Trace, 1},
    {KeyId::btColorTraceB, TColorTarget::Trace, 2},    {KeyId::btColorMemR, TColorTarget::Mem, 0},
    {KeyId::btColorMemG, TColorTarget::Mem, 1},        {KeyId::btColorMemB, TColorTarget::Mem, 2},
    {KeyId::btColorBkgndR, TColorTarget::Bkgnd, 0},    {KeyId::btColorBkgndG, TColorTarget::Bkgnd, 1},
    {KeyId::btColorBkgndB, TColorTarget::Bkgnd, 2},    {KeyId::btColorGridR, TColorTarget::Grid, 0},
    {KeyId::btColorGridG, TColorTarget::Grid, 1},      {KeyId::btColorGridB, TColorTarget::Grid, 2},
    {KeyId::btColorMenuBarR, TColorTarget::MenuBar, 0}, {KeyId::btColorMenuBarG, TColorTarget::MenuBar, 1},
    {KeyId::btColorMenuBarB, TColorTarget::MenuBar, 2}, {KeyId::btColorMenuFontR, TColorTarget::MenuFont, 0},
    {KeyId::btColorMenuFontG, TColorTarget::MenuFont, 1}, {KeyId::btColorMenuFontB, TColorTarget::MenuFont, 2},
};

const TColorKey* ColorKeyOf(KeyId key) {
  for (const TColorKey& k : ColorKeys)
    if (k.Key == key) return &k;
  return nullptr;
}

// The trace and memory colours follow the active trace's index; -1 without one.
int ActiveTraceColorIndex(KeyContext& context) {
  TChannel* channel = context.ActiveChannel();
  if (!channel) return -1;
  const int index = channel->ActiveTraceIndex;
  // An index beyond the number of stored trace colours also becomes -1, so callers can index the
  // colour arrays once they have ruled out a negative result.
  return index >= 0 && index < TDisplayProperties::TraceCount ? index : -1;
}

// Empty for a trace or memory colour when no usable trace is active; the four shared colours do
// not depend on the trace. Readers and writers both go through here, so they agree on which colour
// a key stands for.
std::optional<TColor> CurrentColor(KeyContext& context, const TDisplayProperties& p, TColorTarget target) {
  switch (target) {
    case TColorTarget::Trace:
    case TColorTarget::Mem: {
      const int index = ActiveTraceColorIndex(context);
      if (index < 0) return std::nullopt;
      const auto& colors = target == TColorTarget::Trace ? p.TraceColor : p.MemColor;
      return colors[static_cast<std::size_t>(index)];
    }
    case TColorTarget::Bkgnd:
      return p.BkgndColor;
    case TColorTarget::Grid:
      return p.GridColor;
    case TColorTarget::MenuBar:
      return p.MenuBarColor;
    case TColorTarget::MenuFont:
      return p.MenuBarFontColor;
  }
  return std::nullopt;
}

// Looks up the active trace again rather than taking an index. btColorTraceRSetValue calls it
// after CurrentColor has returned a colour, which for trace and memory colours means the index is
// not -1.
void StoreColor(KeyContext& context, TDisplayProperties& p, TColorTarget target, TColor color) {
  switch (target) {
    case TColorTarget::Trace:
      p.SetTraceColor(ActiveTraceColorIndex(context), color);
      break;
    case TColorTarget::Mem:
      p.SetMemColor(ActiveTraceColorIndex(context), color);
      break;
    case TColorTarget::Bkgnd:
      p.SetBkgndColor(color);
      break;
    case TColorTarget::Grid:
      p.SetGridColor(color);
      break;
    case TColorTarget::MenuBar:
      p.SetMenuBarColor(color);
      break;
    case TColorTarget::MenuFont:
      p.SetMenuBarFontColor(color);
      break;
  }
}

// Serves the eighteen colour keys despite its name; the table entry tells which colour and which
// byte. Shows 0 where no colour can be determined.
double btColorTraceRGetValue(KeyContext& context, KeyId key) {
  const TColorKey* k = ColorKeyOf(key);
  TDisplayProperties* p = Props();
  if (!k || !p) return 0;
  const std::optional<TColor> color = CurrentColor(context, *p, k->Target);
  return color ? ColorComponent(*color, k->Component) : 0;
}

void btColorTraceRSetValue(KeyContext& context, KeyId key, double value) {
  const TColorKey* k = ColorKeyOf(key);
  TDisplayProperties* p = Props();
  if (!k || !p) return;
  // The whole colour is read first because a key owns one byte of it; the other two are carried
  // over into the value stored.
  const std::optional<TColor> color = CurrentColor(context, *p, k->Target);
  if (color) StoreColor(context, *p, k->Target, WithColorComponent(*color, k->Component, value));
}

void btColorTraceRIncrement(KeyContext&, KeyId, double& value, int rate) {
  // The step is held within 0 to 255, the range WithColorComponent stores, so the number in the
  // editor does not run ahead of the colour: a step that would pass 255 stops there.
  value = ClampedStep(RateStep(value, rate), 0, 255);
}

// "Gfx Setup...": the graphics set-up tool the settings name, if any; its result is not
// looked at.
void btGFXSetupClick(KeyContext& context, KeyId) {
  // Needs both a way to start commands and a settings store; either may be absent, and the press
  // then has no effect.
  if (!context.Commands || !Settings) return;
  std::string command;
  // A value that cannot be read and an empty one, tested next, both end the press here, so no
  // blank command is started.
  if (!Settings->ReadString(TSettingsScope::User, TLang::GetRegistryKey(), "GfxSetupCommand", command)) return;
  if (command.empty()) return;
  context.Commands->StartDetached(command, {});
}

}  // namespace

void RegisterDisplayKeys(TKeyBindings& bindings) {
  // Walks through the whole key range and picks by page, so the trace and channel selection keys
  // need not be listed, and one added to either page is bound without a change here.
  for (int k = 0; k < KeyCount; ++k) {
    const KeyId key = static_cast<KeyId>(k);
    if (KeyContext::PageOf(key) == PageId::bbActiveTrace) bindings.BindClick(key, btActiveTrace1Click);
    if (KeyContext::PageOf(key) == PageId::bbActiveChannel) bindings.BindClick(key, btActiveChannel1Click);
  }
  bindings.BindClick(KeyId::btNextTrace, btNextTraceClick);
  bindings.BindClick(KeyId::btPrevTrace, btPrevTraceClick);
  bindings.BindClick(KeyId::btMaximizeTrace, btMaximizeTraceClick);
  bindings.BindClick(KeyId::btNextChannel, btNextChannelClick);
  bindings.BindClick(KeyId::btPrevChannel, btPrevChannelClick);
  bindings.BindClick(KeyId::btMaximizeChannel, btMaximizeChannelClick);

  bindings.BindClick(KeyId::btDisplayUpdate, btDisplayUpdateClick);
  bindings.BindClick(KeyId::btFullScreen, btFullScreenClick);
  bindings.BindClick(KeyId::btInvertColor, btInvertColorClick);
  bindings.BindClick(KeyId::btMainMenu, btMainMenuClick);
  bindings.BindClick(KeyId::btFreqLabel, btFreqLabelClick);
  bindings.BindClick(KeyId::btGraticuleNone, btGraticuleNoneClick);
  bindings.BindClick(KeyId::btGraticuleActive, btGraticuleActiveClick);
  bindings.BindClick(KeyId::btGraticuleAll, btGraticuleAllClick);
  bindings.BindClick(KeyId::btDisplayDefaults, btDisplayDefaultsClick);
  for (KeyId key : {KeyId::btTraceStyleSolid, KeyId::btTraceStyleDash, KeyId::btTraceStyleDot,
                    KeyId::btTraceStyleDashDot})
    bindings.BindClick(key, btTraceStyleSolidClick);
  for (KeyId key : {KeyId::btMemStyleSolid, KeyId::btMemStyleDash, KeyId::btMemStyleDot, KeyId::btMemStyleDashDot})
    bindings.BindClick(key, btMemStyleSolidClick);
  for (KeyId key : {KeyId::btGridStyleSolid, KeyId::btGridStyleDash, KeyId::btGridStyleDot,
                    KeyId::btGridStyleDashDot})
    bindings.BindClick(key, btGridStyleSolidClick);
  for (const TIntegerKey& k : IntegerKeys) {
    // "Soft Button" keeps the editor's own step.
    const TKeyIncrement step = k.Key == KeyId::btBtnFontSize ? nullptr : btTraceWidthIncrement;
    bindings.BindValue(k.Key, {IntegerGetValue, IntegerSetValue, step});
  }
  // Binds the same three functions for each row; the key id passed to them later finds the row
  // again.
  for (const TColorKey& k : ColorKeys)
    bindings.BindValue(k.Key, {btColorTraceRGetValue, btColorTraceRSetValue, btColorTraceRIncrement});
  bindings.BindClick(KeyId::btGFXSetup, btGFXSetupClick);
}

// --- What the keys show ---------------------------------------------------------------------

// The active trace among the channel's traces, and its maximising.
void RefreshDisplayKeys(const TKeyWriter& w, const TActiveObjects& a) {
  ISoftKeys& keys = w.Keys;
  const int traces = a.C.Count();
  const bool several = traces > 1;
  // The entry key leads to both trace and channel selection, so more than one of either is enough.
  // One trace in two shown channels enables it, while the trace keys below stay disabled.
  w.Enable(KeyId::btActiveChanTrace, several || a.ShownChannels > 1);
  w.Enable({KeyId::btActiveTrace, KeyId::btNextTrace, KeyId::btPrevTrace, KeyId::btMaximizeTrace}, several);
  // The menu entries follow the same condition as the keys, so a choice closed on the keys is
  // closed in the menu too.
  w.Items({MenuItemId::miTraceChannelActiveTrace, MenuItemId::miTraceChannelNextTrace,
           MenuItemId::miTraceChannelPrevTrace, MenuItemId::miTraceChannelMaximizeTrace},
          several);
  // Keys at positions past the trace count are disabled: with 3 traces, positions 0 to 2 stay
  // usable. The tick goes to the active trace's key, and the loop sends no untick to the others.
  for (int i = 0; i < keys.GetButtonCount(PageId::bbActiveTrace); ++i) {
    const KeyId key = keys.GetButton(PageId::bbActiveTrace, i);
    w.Enable(key, i < traces);
    if (i == a.C.ActiveTraceIndex) w.Check(key, true);
  }
  // The key and its menu entry are written from the same flag, reduced to a bool, so they cannot
  // disagree after a refresh.
  w.Check(KeyId::btMaximizeTrace, a.V.MaximizeTrace != 0);
  keys.SetMenuItemChecked(MenuItemId::miTraceChannelMaximizeTrace, a.V.MaximizeTrace != 0);
}
