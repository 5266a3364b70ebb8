/*
 * Handles the keys that lay out channels and traces, choose the measured parameter, manage trace
 * memory and math, edit the title and drive the power sensor. A shared handler asks the context
 * for the pressed key's position on its page, drops the press if there is none, and passes the
 * position or tag to the active view, channel or trace, or to the main window.
 * RefreshChannelTraceKeys runs the same mapping backwards, from model state to the ticked key, so
 * the order of keys on a page, the enum values and the two directions have to be changed together.
 */
#include "ui/model/keys/ChannelTraceKeys.h"

#include <algorithm>

#include "display/model/View.h"
#include "engine/ranges/MeasParam.h"
#include "traces/Channel.h"
#include "traces/Trace.h"
#include "ui/model/Main.h"
#include "ui/model/keys/ActiveViewKeys.h"
#include "ui/model/keys/KeyContext.h"

namespace {

// The parameter of an absolute key, and its source port or -1 to keep the trace's.
void SetAbsolute(KeyContext& context, TMeasParam parameter, int port) {
  // Without an active trace the press has no effect. A port of 0 or 1 is stored after the
  // parameter; -1 skips that step, so R1 and R2 keep the source port the trace already had.
  TTrace* trace = context.ActiveTrace();
  if (!trace) return;
  trace->SetParameter(parameter);
  if (port >= 0) trace->SetSPort(port);
}

// Where the title line's label stands in the window, as the window's frame lays it out.
constexpr int TitleLabelLeft = 4;

}  // namespace

// The position on the page is itself the layout number, so rearranging the page's keys would
// change which layout each one picks. A negative position means the key is not on this page.
void btChanLayout1Click(KeyContext& context, KeyId key) {
  const int position = context.PositionOn(PageId::bbChanLayout, key);
  if (position >= 0) context.Main.SetChannelLayout(position);
}

void btTraceLayout1Click(KeyContext& context, KeyId key) {
  const int position = context.PositionOn(PageId::bbTraceLayout, key);
  if (position < 0) return;
  if (TView* view = context.ActiveView()) view->SetTraceLayout(position);
}

// The position just proves that the key belongs to the page; the count comes from the key's tag.
// The refresh finds the key by tag for the same reason.
void btNumTraces1Click(KeyContext& context, KeyId key) {
  if (context.PositionOn(PageId::bbNumTraces, key) < 0) return;
  if (TChannel* channel = context.ActiveChannel()) channel->SetTraceCount(context.TagOf(key));
}

void btS11Click(KeyContext& context, KeyId key) {
  const int position = context.PositionOn(PageId::bbMeas, key);
  // The position is used directly as the parameter, so the first keys of the page must stand in
  // the order S11, S21, S12, S22. The upper bound keeps a later key of the page from being taken
  // for another parameter.
  if (position < 0 || position > MeasParam::S22) return;
  TTrace* trace = context.ActiveTrace();
  if (!trace) return;
  trace->SetParameter(position);
  context.Return(PageId::bbMeas);
}

// A and B exist once as parameters and are told apart by the source port, 0 or 1, whereas R1 and
// R2 are parameters of their own and need no port.
void btAbsA1Click(KeyContext& context, KeyId) { SetAbsolute(context, MeasParam::A, 0); }
void btAbsB1Click(KeyContext& context, KeyId) { SetAbsolute(context, MeasParam::B, 0); }
void btAbsR1Click(KeyContext& context, KeyId) { SetAbsolute(context, MeasParam::R1, -1); }
void btAbsA2Click(KeyContext& context, KeyId) { SetAbsolute(context, MeasParam::A, 1); }
void btAbsB2Click(KeyContext& context, KeyId) { SetAbsolute(context, MeasParam::B, 1); }
void btAbsR2Click(KeyContext& context, KeyId) { SetAbsolute(context, MeasParam::R2, -1); }

void btTraceDataClick(KeyContext& context, KeyId key) {
  const int position = context.PositionOn(PageId::bbTraceDisplay, key);
  // None is the highest value accepted, so the cast below cannot produce a value past it. A
  // display mode added after None would need this bound moved.
  if (position < 0 || position > static_cast<int>(TTraceDisplay::None)) return;
  if (TTrace* trace = context.ActiveTrace()) trace->SetTraceDisplay(static_cast<TTraceDisplay>(position));
}

void btDataDivMemClick(KeyContext& context, KeyId key) {
  const int position = context.PositionOn(PageId::bbTraceMath, key);
  // Norm plays the same part for the math modes: positions above it are dropped before the cast.
  if (position < 0 || position > static_cast<int>(TDataMath::Norm)) return;
  if (TTrace* trace = context.ActiveTrace()) trace->SetDataMath(static_cast<TDataMath>(position));
}

void btMemorizeClick(KeyContext& context, KeyId) {
  TTrace* trace = context.ActiveTrace();
  if (!trace) return;
  // The data is stored before the display changes, so the memory curve has content when it is
  // first shown. A trace showing memory, both or nothing keeps its mode; just Data is widened to
  // DataAndMemory.
  trace->StoreDataToMemory();
  if (trace->TraceDisplay == TTraceDisplay::Data) trace->SetTraceDisplay(TTraceDisplay::DataAndMemory);
}

void btShowTitleClick(KeyContext& context, KeyId) {
  if (TView* view = context.ActiveView()) view->SetShowTitle(!view->GetShowTitle());
}

void btEditTitleClick(KeyContext& context, KeyId) {
  TView* view = context.ActiveView();
  if (!view) return;
  // The title line has to be visible before its editor opens on it, so a hidden one is switched on
  // first. A title already shown is not set again.
  if (!view->GetShowTitle()) view->SetShowTitle(true);
  // The footer's width is preferred; the paint area's width steps in while the footer has none, so
  // the editor does not open with zero width because of it.
  const int width = view->FooterWidth > 0 ? view->FooterWidth : view->PaintAreaWidth;
  // One pixel is taken off the title height, with 1 as the floor: a height of 20 gives 19, and 0
  // gives 1 instead of -1.
  view->lbTitleClick(TitleLabelLeft, 0, std::max(view->TitleHeight - 1, 1), width);
}

// The keyboard is optional in the context, so the press does nothing where none is provided.
void btEditSTDLabelOSKClick(KeyContext& context, KeyId) {
  if (context.Keyboard) context.Keyboard->Toggle();
}

void bbEditTitleLabelHide(KeyContext& context, PageId) {
  if (context.Keyboard) context.Keyboard->Close();
}

void btPowerSensor1Click(KeyContext& context, KeyId key) {
  const int position = context.PositionOn(PageId::bbPowerSensor, key);
  // Position 0 stands for port 1 and 1 for port 2. This one test rejects keys of other pages,
  // which come as negative, and further keys of the same page.
  if (position != 0 && position != 1) return;
  context.Main.MeasurePowerSensor(position);
}

void btPowerSensorZeroingClick(KeyContext& context, KeyId) { context.Main.btPowerSensorZeroingClick(nullptr); }

// The abort goes through a free function and needs neither the context nor an active trace.
void btPowerSensorCancelClick(KeyContext&, KeyId) { SetPowerSensorAbort(); }

void RegisterChannelTraceKeys(TKeyBindings& bindings) {
  for (PageId page : {PageId::bbChanLayout, PageId::bbTraceLayout, PageId::bbNumTraces, PageId::bbTraceDisplay,
                      PageId::bbTraceMath}) {
    // Binds a page by its range of key ids, which relies on the ids of one page being consecutive
    // in KeyId.
    const TKeyRange keys = KeysOf(page);
    // The last arm is the fallback, so a page added to the list above without an arm of its own
    // would get the data math handler.
    const TKeyClickHandler handler = page == PageId::bbChanLayout    ? btChanLayout1Click
                                     : page == PageId::bbTraceLayout ? btTraceLayout1Click
                                     : page == PageId::bbNumTraces   ? btNumTraces1Click
                                     : page == PageId::bbTraceDisplay ? btTraceDataClick
                                                                      : btDataDivMemClick;
    for (int k = keys.First; k < keys.First + keys.Count; ++k) bindings.BindClick(static_cast<KeyId>(k), handler);
  }
  for (KeyId key : {KeyId::btS11, KeyId::btS21, KeyId::btS12, KeyId::btS22}) bindings.BindClick(key, btS11Click);
  bindings.BindClick(KeyId::btAbsA1, btAbsA1Click);
  bindings.BindClick(KeyId::btAbsB1, btAbsB1Click);
  bindings.BindClick(KeyId::btAbsR1, btAbsR1Click);
  bindings.BindClick(KeyId::btAbsA2, btAbsA2Click);
  bindings.BindClick(KeyId::btAbsB2, btAbsB2Click);
  bindings.BindClick(KeyId::btAbsR2, btAbsR2Click);
  bindings.BindClick(KeyId::btMemorize, btMemorizeClick);
  bindings.BindClick(KeyId::btShowTitle, btShowTitleClick);
  bindings.BindClick(KeyId::btEditTitleLabel, btEditTitleClick);
  // The title page uses the same keyboard toggle as the label pages of the calibration kit, hence
  // the differing names of key and handler.
  bindings.BindClick(KeyId::btEditTitleOSK, btEditSTDLabelOSKClick);
  bindings.BindHide(PageId::bbEditTitleLabel, bbEditTitleLabelHide);
  for (KeyId key : {KeyId::btPowerSensor1, KeyId::btPowerSensor2}) bindings.BindClick(key, btPowerSensor1Click);
  for (KeyId key : {KeyId::btPowerSensorZeroing, KeyId::btPowerSensorZeroing1, KeyId::btPowerSensorZeroing2,
                    KeyId::btPowerSensorZeroing3}) {
    bindings.BindClick(key, btPowerSensorZeroingClick);
  }
  bindings.BindClick(KeyId::btPowerSensorCancel, btPowerSensorCancelClick);
}

// --- What the keys show ---------------------------------------------------------------------

// The trace layout, the measured parameter, the trace count, display and math, the title.
void RefreshChannelTraceKeys(const TKeyWriter& w, const TActiveObjects& a) {
  ISoftKeys& keys = w.Keys;
  // The inverse of btTraceLayout1Click: the stored layout number is the key's position.
  keys.CheckAtIndex(PageId::bbTraceLayout, a.V.TraceLayout);
  const TMeasParam parameter = a.T.Parameter;
  const bool port2 = a.T.SPort == 1;
  // Relies on the S-parameters being consecutive from S11 to S22 and on their values being the key
  // positions that btS11Click accepts. The branches that follow exclude one another, so one
  // parameter leads to one ticked key.
  if (parameter >= MeasParam::S11 && parameter <= MeasParam::S22) {
    keys.CheckAtIndex(PageId::bbMeas, parameter);
  } else if (parameter == MeasParam::R1) {
    w.Check(KeyId::btAbsR1, true);
  } else if (parameter == MeasParam::R2) {
    w.Check(KeyId::btAbsR2, true);
  } else if (parameter == MeasParam::A) {
    // By name: two receiver keys share a tag.
    w.Check(port2 ? KeyId::btAbsA2 : KeyId::btAbsA1, true);
  } else if (parameter == MeasParam::B) {
    w.Check(port2 ? KeyId::btAbsB2 : KeyId::btAbsB1, true);
  } else if (parameter == MeasParam::PowerSensor) {
    // For the power sensor the source port is the position of the key, so SPort 1 ticks the second
    // key of the page.
    keys.CheckAtIndex(PageId::bbPowerSensor, a.T.SPort);
  }
  w.CopyToTitles({PageId::bbPowerSensorCancel}, KeyId::btMeas);

  keys.CheckByTag(PageId::bbNumTraces, a.C.Count());
  keys.CheckAtIndex(PageId::bbTraceDisplay, static_cast<int>(a.T.TraceDisplay));
  // Views that need a memory trace, and the math page, stay disabled until one is stored. The menu
  // entry gets the same state so that menu and keys agree.
  const bool memory = a.T.HasMemory();
  w.Enable({KeyId::btTraceMemory, KeyId::btTraceDataMemory, KeyId::btTraceMath}, memory);
  w.Item(MenuItemId::miDisplayTraceMath, memory);
  keys.CheckAtIndex(PageId::bbTraceMath, static_cast<int>(a.T.DataMath));
  w.Check(KeyId::btShowTitle, a.V.ShowTitle);
}
