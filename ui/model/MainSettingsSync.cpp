// The keys and panels that show the program-wide settings modules: channel registers,
// beeper, power meter, remote control, display, scanner and marker properties. Each
// handler rewrites everything of its module whenever the module reports a change.

#include <algorithm>
#include <string>

#include "core/Lang.h"
#include "core/ScreenUtils.h"
#include "display/model/DisplayProperties.h"
#include "display/model/MarkerProperties.h"
#include "engine/power/PowerMeter.h"
#include "engine/sweep/Scanner.h"
#include "traces/Channel.h"
#include "traces/ChannelStore.h"
#include "ui/model/BottomPanel.h"
#include "ui/model/Gpib.h"
#include "ui/model/Main.h"
#include "ui/model/MiscSetup.h"
#include "ui/model/softkeys/SoftKeys.h"

namespace {

const char* OnOff(bool on) { return on ? LangText("ON", "Вкл.") : LangText("OFF", "Откл."); }

// Folds two absences, no module and no scanner in it, into one null pointer for the caller to
// test.
TScanner* TheScanner() { return ScannerModule ? ScannerModule->Scanner.get() : nullptr; }

// Spreads one colour over three keys as decimal numbers from 0 to 255. The components are read
// from ColorToRGB's result, not from the setting itself.
void ShowRGB(ISoftKeys& keys, TColor color, KeyId red, KeyId green, KeyId blue) {
  const TColor rgb = ColorToRGB(color);
  keys.SetSubCaption(red, std::to_string(GetRValue(rgb)));
  keys.SetSubCaption(green, std::to_string(GetGValue(rgb)));
  keys.SetSubCaption(blue, std::to_string(GetBValue(rgb)));
}

}  // namespace

// The register number is also the button index on the save and recall pages. A page may have no
// button at an index, so each key is tested against NoKey.
void TMain::SyncChannelStoreKeys(TObject*) {
  ISoftKeys* keys = FrameKeys();
  if (!keys || !ChannelStore) return;
  for (int i = 0; i < TChannelStore::RegisterCount; ++i) {
    const bool stored = ChannelStore->IsOccupied(i);
    // An occupied register is only checked on the save page, which leaves its key's enabled state
    // alone. On the recall page an empty register's key is disabled, as it holds nothing to
    // recall.
    if (const KeyId save = keys->GetButton(PageId::bbSaveChannel, i); save != NoKey) keys->SetChecked(save, stored);
    const KeyId recall = keys->GetButton(PageId::bbRecallChannel, i);
    if (recall != NoKey) keys->SetEnabled(recall, stored);
  }
}

void TMain::SyncMiscSetupKeys(TObject*) {
  ISoftKeys* keys = FrameKeys();
  if (!keys || !MiscSetup) return;
  keys->SetSubCaption(KeyId::btBeepComplete, OnOff(MiscSetup->BeepCompleteEnable));
  keys->SetSubCaption(KeyId::btBeepWarning, OnOff(MiscSetup->BeepWarningEnable));
}

// Works in three steps: the status panel, the keys, then the immediate paint. Only the middle one
// needs the soft keys, so the panel follows the meter without them.
void TMain::SyncPowerMeterKeys(TObject*) {
  if (!PowerMeter) return;
  {
    const TPowerMeter& meter = *PowerMeter;
    const std::string& state = meter.GetStateText();
    // The text is written before the panel is shown, and the panel is hidden before its text is
    // cleared, so neither an old nor an empty text is on view between the two calls. An empty
    // state means there is nothing to show.
    if (!state.empty()) {
      SetPanelText(TStatusPanel::PowerSensor, LangText(" Power Meter: ", "Изм.мощности: ") + state + " ");
      SetPanelVisible(TStatusPanel::PowerSensor, true);
    } else {
      SetPanelVisible(TStatusPanel::PowerSensor, false);
      SetPanelText(TStatusPanel::PowerSensor, "");
    }
    // Set in both cases: the warning follows the result of the meter's last operation, not whether
    // it has a state text.
    SetPanelWarning(TStatusPanel::PowerSensor, !meter.GetLastOk());
    if (ISoftKeys* keys = FrameKeys()) {
      const std::string typeName = meter.GetTypeName();
      // The address and board keys are enabled for this one meter type, but their numbers are
      // written for every type.
      const bool gpibMeter = meter.GetPowerMeterType() == TPowerMeter::TypeNrvs;
      // The type key is disabled while the meter is connected.
      keys->SetEnabled(KeyId::btPowerMeterType, !meter.IsConnected());
      // The check first: a radio key's caption climbs to the key that opens its page, and
      // that key shows the type's short name.
      keys->CheckAtIndex(PageId::bbPowerMeterType, meter.GetPowerMeterType());
      keys->SetSubCaption(KeyId::btPowerMeterType, typeName);
      keys->SetEnabled(KeyId::btPowerMeterGpibAddress, gpibMeter);
      keys->SetSubCaption(KeyId::btPowerMeterGpibAddress, std::to_string(meter.GetGpibAddress()));
      keys->SetEnabled(KeyId::btPowerMeterGpibBoard, gpibMeter);
      keys->SetSubCaption(KeyId::btPowerMeterGpibBoard, std::to_string(meter.GetGpibBoard()));
      // Four pages repeat the type name, so a change of type has to reach each of them.
      for (PageId page :
           {PageId::bbFactoryPwrCal, PageId::bbScalarMixerPower, PageId::bbPowerSensor, PageId::bbPowerCal}) {
        keys->SetPageSubCaption(page, typeName);
      }
    }
  }
  // Painted now, so a long meter operation shows its state at once. Without a turn of the
  // loop: a click or a remote call would run in here, and a remote power run, whose
  // meter's state lands here, must not pump.
  if (Frame) Frame->PaintStatusNow(TStatusPanel::PowerSensor);
}

void TMain::SyncGpibKeys(TObject*) {
  ISoftKeys* keys = FrameKeys();
  if (!keys || !GPIB) return;
  const TGPIBBase& gpib = *GPIB;
  keys->SetSubCaption(KeyId::btGPIBEnabled, OnOff(gpib.GPIBEnabled));
  keys->SetSubCaption(KeyId::btGPIBAddress, std::to_string(gpib.GPIBAddress));
  // A locked address still shows its number; only the key that edits it is disabled.
  keys->SetEnabled(KeyId::btGPIBAddress, !gpib.AddressLocked());
  keys->SetSubCaption(KeyId::btVXI11Enabled, OnOff(gpib.VXI11Enabled));
}

// Applies the display settings from the outside in: full screen and menu bar, the keys, the fonts
// of views and editors, then the redraw. The keys and the frame are tested separately at each
// step, so the views and editors are updated even when both are absent.
void TMain::SyncDisplayKeys(TObject*) {
  if (!DisplayProperties) return;
  const TDisplayProperties& display = *DisplayProperties;
  ISoftKeys* keys = FrameKeys();
  if (keys) keys->SetChecked(KeyId::btFullScreen, display.FullScreen);
  if (Frame) Frame->ApplyFullScreen(display.FullScreen);
  if (keys) {
    keys->SetChecked(KeyId::btInvertColor, display.InvertColor);
    keys->SetSubCaption(KeyId::btMainMenu, OnOff(display.MainMenu));
  }
  if (Frame) Frame->SetMenuBarVisible(display.MainMenu);
  if (keys) {
    ShowRGB(*keys, display.BkgndColor, KeyId::btColorBkgndR, KeyId::btColorBkgndG, KeyId::btColorBkgndB);
    ShowRGB(*keys, display.GridColor, KeyId::btColorGridR, KeyId::btColorGridG, KeyId::btColorGridB);
    ShowRGB(*keys, display.MenuBarColor, KeyId::btColorMenuBarR, KeyId::btColorMenuBarG, KeyId::btColorMenuBarB);
    ShowRGB(*keys, display.MenuBarFontColor, KeyId::btColorMenuFontR, KeyId::btColorMenuFontG,
            KeyId::btColorMenuFontB);
    keys->SetSubCaption(KeyId::btTraceWidth, std::to_string(display.TraceWidth));
    keys->SetSubCaption(KeyId::btMemWidth, std::to_string(display.MemWidth));
    // The stored style number serves directly as the index on its page, so the order of the page's
    // buttons and the style values must agree.
    keys->CheckAtIndex(PageId::bbTraceStyle, display.TraceStyle);
    keys->CheckAtIndex(PageId::bbMemStyle, display.MemStyle);
    keys->CheckAtIndex(PageId::bbGridStyle, display.GridStyle);
    keys->SetSubCaption(KeyId::btChanFontSize, std::to_string(display.ChanFontSize));
    keys->SetSubCaption(KeyId::btChanStateFontSize, std::to_string(display.ChanStateFontSize));
    keys->SetSubCaption(KeyId::btStatusFontSize, std::to_string(display.StatusFontSize));
    keys->SetSubCaption(KeyId::btBtnFontSize, std::to_string(display.BtnFontSize));
    keys->CheckAtIndex(PageId::bbGraticuleStyle, display.GraticuleStyle);
    keys->SetSubCaption(KeyId::btFreqLabel, OnOff(display.FrequencyLabel));
  }
  // These colours depend on the active trace as well as on the settings, so they have a method of
  // their own.
  SyncTraceColorKeys();
  // This loop visits every slot of Views, so views past the first ChannelCount get their fonts
  // too; the graticule loop below covers only the first ChannelCount.
  for (TView* view : Views) {
    if (!view) continue;
    view->SetChanStateFontSize(display.ChanStateFontSize);
    view->SetChanFontSize(display.ChanFontSize);
  }
  // The panel width, the keys' and the menu bar's fonts, the status labels and bar.
  if (Frame) {
    // The panel width is derived from the button font size, plus one, so a change of that font
    // must pass both values on together.
    Frame->ApplyDisplaySizing(SoftKeyPanelWidth(display.BtnFontSize) + 1, display.BtnFontSize,
                              display.StatusFontSize);
    Frame->SetMarkerTableFontHeight(display.ChanFontSize);
  }
  // The casts give the braced list a single element type, which the loop needs when the pointers'
  // own types differ. Editors that do not exist are skipped.
  for (IBottomPanelEditor* editor : {static_cast<IBottomPanelEditor*>(SegmEdit1),
                                     static_cast<IBottomPanelEditor*>(LimitEdit1),
                                     static_cast<IBottomPanelEditor*>(RippleLimitEdit1),
                                     static_cast<IBottomPanelEditor*>(LossCompenEdit1)}) {
    if (editor) editor->SetFontHeight(display.ChanFontSize);
  }
  // Colours, styles and label sizes reach the graphs through their graticules.
  for (int i = 0; i < ChannelCount; ++i) {
    // Relies on ChannelCount staying within the Views array; an empty slot is passed over.
    if (TView* view = Views[static_cast<std::size_t>(i)]) view->InvalidateGraticules();
  }
  if (Frame) {
    // The table is refreshed only after its font height was set above, so it is drawn with the new
    // size.
    Frame->RefreshMarkerTable();
    Frame->SetMenuBarColors(ColorToRGB(display.MenuBarColor), ColorToRGB(display.MenuBarFontColor));
  }
}

// Shows the colours of the active channel's active trace. With no active channel the keys keep the
// numbers they had.
void TMain::SyncTraceColorKeys() {
  ISoftKeys* keys = FrameKeys();
  const TChannel* channel = ActiveChannel();
  if (!keys || !channel || !DisplayProperties) return;
  // An index outside the palette takes the nearest entry: if TraceCount were 8, index 9 would show
  // entry 7 and -1 entry 0.
  const auto t = static_cast<std::size_t>(std::clamp(channel->ActiveTraceIndex, 0, TDisplayProperties::TraceCount - 1));
  ShowRGB(*keys, DisplayProperties->TraceColor[t], KeyId::btColorTraceR, KeyId::btColorTraceG, KeyId::btColorTraceB);
  ShowRGB(*keys, DisplayProperties->MemColor[t], KeyId::btColorMemR, KeyId::btColorMemG, KeyId::btColorMemB);
}

// Without a scanner only the status text is cleared; the keys and the two other panels stay as
// they were.
void TMain::SyncScannerKeys(TObject*) {
  const TScanner* scanner = TheScanner();
  if (!scanner) {
    SetPanelText(TStatusPanel::ScannerStatus, "");
    return;
  }
  // The two words are translated on the first call that finds a scanner and reused on later ones.
  if (!ScannerTextsKept) {
    ScannerTextsKept = true;
    ExternalText = Translated("External");
    InternalText = Translated("Internal");
  }
  const bool external = scanner->ReferenceSource != 0;
  const bool rfOn = scanner->RFOut != 0;
  if (ISoftKeys* keys = FrameKeys()) {
    keys->CheckAtIndex(PageId::bbTriggerSource, static_cast<int>(scanner->TriggerSource));
    // The manual trigger key is enabled only while the manual source is selected.
    keys->SetEnabled(KeyId::btTriggerManual, scanner->TriggerSource == TTriggerSource::Manual);
    keys->SetSubCaption(KeyId::btRefSource, external ? ExternalText : InternalText);
    keys->SetSubCaption(KeyId::btRFOut, OnOff(rfOn));
  }
  SetPanelVisible(TStatusPanel::ExtRef, external);
  SetPanelText(TStatusPanel::ScannerStatus, scanner->GetStateText());
  // This panel reports the absence of output, hence the negation: RFOut 0 shows it, any other
  // value hides it.
  SetPanelVisible(TStatusPanel::RFOff, !rfOn);
}

// Besides the keys, this decides whether Cellar is shown: for the marker table, for an open
// editor, or not at all. Both parts work without the other.
void TMain::SyncMarkerPropertiesKeys(TObject*) {
  const TMarkerProperties* markers = GetMarkerProperties();
  if (!markers) return;
  if (ISoftKeys* keys = FrameKeys()) {
    keys->SetSubCaption(KeyId::btStimulusPrecision, std::to_string(markers->StimulusPrecision));
    keys->SetSubCaption(KeyId::btResponsePrecision, std::to_string(markers->ResponsePrecision));
    keys->SetChecked(KeyId::btMarkerTable, markers->MarkerTable);
  }
  if (!Cellar) return;
  // With the table on, Cellar is shown whatever the editors' state, so they need not be asked.
  if (markers->MarkerTable) {
    Cellar->SetShown(true);
    Cellar->SetMarkerTableShown(true);
    return;
  }
  // Turning the table off must not hide Cellar while an editor is open, so the editors are asked
  // before its visibility is set.
  Cellar->SetMarkerTableShown(false);
  bool editorShown = false;
  for (const IBottomPanelEditor* editor : {static_cast<const IBottomPanelEditor*>(SegmEdit1),
                                           static_cast<const IBottomPanelEditor*>(LimitEdit1),
                                           static_cast<const IBottomPanelEditor*>(RippleLimitEdit1),
                                           static_cast<const IBottomPanelEditor*>(LossCompenEdit1)}) {
    // The result so far is tested first: once one editor is found open, the others are not asked.
    // A missing editor counts as closed.
    editorShown = editorShown || (editor && editor->IsShown());
  }
  Cellar->SetShown(editorShown);
}

void TMain::CalibratorChanged(TObject*) {}
