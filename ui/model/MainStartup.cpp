// The staged start of the main window: the form's creation, the channel windows and the
// calibrator, and the one-shot wiring once the event loop runs.

#include <string>

#include "calibration/CalKitsDM.h"
#include "calibration/Calibrator.h"
#include "core/AppContext.h"
#include "core/FloatText.h"
#include "core/Lang.h"
#include "display/model/DisplayProperties.h"
#include "display/model/MarkerProperties.h"
#include "engine/link/Device.h"
#include "engine/power/PowerMeter.h"
#include "engine/power/PowerModule.h"
#include "engine/ranges/ScanRange.h"
#include "engine/sweep/Scanner.h"
#include "traces/Channel.h"
#include "traces/ChannelStore.h"
#include "ui/model/Gpib.h"
#include "ui/model/Main.h"
#include "ui/model/MiscSetup.h"
#include "ui/model/ServiceFormSlots.h"
#include "ui/model/StartupTrace.h"
#include "ui/model/softkeys/SoftKeys.h"

namespace {

using TEvent = std::function<void(TObject* Sender)>;

}  // namespace

void TMain::FormCreate() {
  // The client size is the frame's own.
  if (Frame) Frame->LoadCustomCursors();
  TraceStartup("LoadCustomCursors");
  for (TStatusPanelState& panel : Panels) panel.Text = Translated(panel.Text);
  if (Frame) Frame->TranslateForm();
  SyncDeviceKeys();
  SyncStoredChoiceKeys();
  InstallEditorSelectHandlers();
  const bool fullService = TAppContext::Instance().FullServiceMode;
  SetPanelVisible(TStatusPanel::Temperature, fullService);
  SetPanelVisible(TStatusPanel::SerialN, fullService);
  RemoveServiceKeys(ServiceModeOf(fullService, ReducedServiceMode));
  if (Frame && Frame->ScreenWidth() <= TDisplayProperties::FullScreenMaxWidth && DisplayProperties) {
    DisplayProperties->SetFullScreen(true);
  }
  // The window takes its place before it is first shown: its flags changed once it shows
  // hide it and show it again, and the wiring's display sync would do that.
  if (Frame && DisplayProperties) Frame->ApplyFullScreen(DisplayProperties->FullScreen);
  if (Frame) Frame->MovePointerToCorner();
  if (EventLoop) {
    DelayInit = EventLoop->startTimer(DelayInitMs, false, [this] { DelayInitTimer(); });
    SystemTime = EventLoop->startTimer(SystemTimeMs, true, [this] { SystemTimeTimer(); });
    TemperatureTimer = EventLoop->startTimer(TemperatureTimerMs, true, [this] { TemperatureTimerTimer(); });
  }
}

void TMain::SyncDeviceKeys() {
  if (!Frame || !Device) return;
  Frame->SetCaption(Device->GetModelBanner(), Device->GetModelName());
  ISoftKeys* keys = Frame->Keys();
  if (!keys) return;
  const bool twoPort = Device->TwoPortCapable != 0;
  for (KeyId key : {KeyId::btS22, KeyId::btS12, KeyId::btReflPort1, KeyId::btReflPort2, KeyId::btReflPort3,
                    KeyId::btTransPort1, KeyId::btTransPort2}) {
    keys->SetEnabled(key, twoPort);
  }
  const bool power = Device->HasPowerControl != 0;
  for (KeyId key : {KeyId::btPower, KeyId::btSlope, KeyId::btSlopeEnable}) keys->SetEnabled(key, power);
  keys->SetPageSubCaption(PageId::bbMain, Device->GetModelName());
}

void TMain::SyncStoredChoiceKeys() {
  ISoftKeys* keys = FrameKeys();
  if (!keys) return;
  // The values are the keys' positions, as their setters have them; the tags count
  // otherwise ("State" carries 1, "1-Port (s1p)" carries 1).
  keys->CheckAtIndex(PageId::bbSaveType, SaveType);
  keys->CheckAtIndex(PageId::bbS2PFormat, TouchFormat);
  keys->CheckAtIndex(PageId::bbTouchType, TouchType);
  keys->SetSubCaption(KeyId::btS1PPort, std::to_string(S1PPort + 1));
  keys->SetEnabled(KeyId::btS1PPort, TouchType == 0);
  keys->SetChecked(KeyId::btPrintBlackWhite, true);
}

void TMain::RemoveServiceKeys(TServiceMode mode) {
  if (!Frame) return;
  for (const TKeyRemoval& removal : KeyRemovals) {
    if (!RemovalApplies(removal.When, mode)) continue;
    for (int n = 0; n < removal.Count; ++n) Frame->RemoveLastButton(removal.Page);
  }
}

void TMain::InitViews(std::function<void(TObject* Sender)>* aboutOnDestroy) {
  if (ViewsMade) return;
  ViewsMade = true;
  for (int i = 0; i < ViewCount; ++i) {
    TView* view = Frame ? Frame->CreateView(i) : nullptr;
    Views[static_cast<std::size_t>(i)] = view;
    if (!view) continue;
    view->MainWindow = this;
    view->OnMouseDown = [this](TObject* sender, TMouseButton, unsigned, int, int) { ViewMouseDown(sender); };
    view->OnChange = [this](TObject* sender) { SyncActiveViewKeys(sender); };
    view->OnSweepShown = [this](TObject* sender) { RefreshMarkerTable(sender); };
    view->OnSegmEdit = [this](TObject* sender) { ShowSegmentTable(sender); };
  }
  TraceStartup("Channel windows");
  SetChannelLayout(0);
  SetActiveView(0);
  ResizeHooked = true;
  Calibrator = std::make_unique<TCalibrator>();
  TraceStartup("Calibrator");
  RecallAutorecallState();
  TraceStartup("RecallStateFile Autorecall");
  if (aboutOnDestroy) *aboutOnDestroy = [this](TObject*) { FormDestroy(); };
  WatchFirstSweep();
}

void TMain::WatchFirstSweep() {
  TChannel* channel = Views[0] ? Views[0]->Channel : nullptr;
  if (!channel || !channel->Range) return;
  TScanRange* range = channel->Range;
  range->OnSweepComplete = [range, firstSweep = OnFirstSweep](TObject*) {
    TraceStartup("First sweep of channel 1");
    TraceStartup("Sweep time " + FormatGeneral(range->EstimateSweepTime(), 9));
    const std::function<void()> after = firstSweep;
    // Only the first: this closure ends here, nothing of it is used after.
    range->OnSweepComplete = nullptr;
    if (after) after();
  };
}

void TMain::DelayInitTimer() {
  if (DelayInit != 0 && EventLoop) EventLoop->stopTimer(DelayInit);
  DelayInit = 0;
  if (Wired || FShutdownDone) return;
  Wired = true;
  TraceStartup("DelayInit");
  // The window paints once the session is opening, however this ends; the frame is looked
  // up again then, as the pumps below may have taken it.
  struct TFirstPaint {
    TMain& Main;
    ~TFirstPaint() {
      if (Main.Frame) Main.Frame->ReleaseFirstPaint();
    }
  } firstPaint{*this};

  int row = 0;
  const auto wire = [this, &row](const char* source, TEvent* event, const char* name, void (TMain::*handler)(TObject*),
                                 bool atOnce) {
    ++row;
    if (!event) return;
    if (atOnce) {
      (this->*handler)(this);
      TraceStartup(std::string("Called ") + name);
    }
    *event = [this, handler](TObject* sender) { (this->*handler)(sender); };
    TraceStartup("Wired " + std::to_string(row) + " " + source + " -> " + name);
  };
  TScanner* scanner = ScannerModule ? ScannerModule->Scanner.get() : nullptr;
  TMarkerProperties* markers = GetMarkerProperties();
  TCalKitsDM* kits = GetCalKitStore();
  // Held calls are served once the wiring ends, however it ends: a row that throws is
  // reported as any fault of the start is, and no client waits for what it left undone.
  const auto serveCalls = [this] {
    if (const std::function<void()> wired = std::move(OnWired)) {
      OnWired = nullptr;
      wired();
      TraceStartup("Serving remote calls");
    }
  };
  try {
    wire("PowerModule.OnTablesChecked", PowerModule ? &PowerModule->OnCalibrationRead : nullptr, "ShowPowerModuleStatus",
         &TMain::ShowPowerModuleStatus, false);
    wire("ChannelStore.OnChange", ChannelStore ? &ChannelStore->OnChange : nullptr, "SyncChannelStoreKeys",
         &TMain::SyncChannelStoreKeys, true);
    wire("MarkerProperties.OnChange", markers ? &markers->OnChange : nullptr, "SyncMarkerPropertiesKeys",
         &TMain::SyncMarkerPropertiesKeys, true);
    wire("Calibrator.OnChange", Calibrator ? &Calibrator->OnChange : nullptr, "CalibratorChanged",
         &TMain::CalibratorChanged, true);
    wire("DisplayProperties.OnChange", DisplayProperties ? &DisplayProperties->OnChange : nullptr, "SyncDisplayKeys",
         &TMain::SyncDisplayKeys, true);
    wire("PowerMeter.OnChange", PowerMeter ? &PowerMeter->OnChange : nullptr, "SyncPowerMeterKeys",
         &TMain::SyncPowerMeterKeys, true);
    wire("MiscSetup.OnChange", MiscSetup ? &MiscSetup->OnChange : nullptr, "SyncMiscSetupKeys",
         &TMain::SyncMiscSetupKeys, true);
    wire("GPIB.OnChange", GPIB ? &GPIB->OnChange : nullptr, "SyncGpibKeys", &TMain::SyncGpibKeys, true);
    wire("CalKitsDM.OnChange", kits ? &kits->OnChange : nullptr, "CalKitsChanged", &TMain::CalKitsChanged, true);
    wire("Service.OnChange", Service ? &Service->OnChange : nullptr, "SyncServiceKeys", &TMain::SyncServiceKeys,
         true);
    wire("PerformanceTest.OnChange", PerformanceTest ? &PerformanceTest->OnChange : nullptr, "SyncPerfTypeKey",
         &TMain::SyncPerfTypeKey, true);
    wire("Scanner.OnStateChange", scanner ? &scanner->OnStateChange : nullptr, "SyncScannerKeys",
         &TMain::SyncScannerKeys, true);
    wire("Scanner.OnReady", scanner ? &scanner->OnReady : nullptr, "ScannerReady", &TMain::ScannerReady, false);
    wire("Scanner.OnDisconnect", scanner ? &scanner->OnDisconnect : nullptr, "ScannerDisconnected",
         &TMain::ScannerDisconnected, false);
    wire("Scanner.OnModelDetected", scanner ? &scanner->OnModelDetected : nullptr, "ModelDetected",
         &TMain::ModelDetected, false);
    wire("Scanner.OnStatus", scanner ? &scanner->OnStatus : nullptr, "ScannerStatus", &TMain::ScannerStatus, false);
    wire("Scanner.OnLoadFailed", scanner ? &scanner->OnLoadFailed : nullptr, "LoadFailed", &TMain::LoadFailed, false);
  } catch (...) {
    serveCalls();
    throw;
  }

  SetPanelText(TStatusPanel::Ready, Translated("Not Ready"));
  TraceStartup("Not Ready");
  // Before the session opens: a call that asks for the arriving instrument is served while
  // it arrives and settles, and answered as soon as it is known.
  serveCalls();
  if (scanner) {
    // Before the call: the model may be detected inside it.
    TraceStartup("OpenSession");
    scanner->OpenSession();
  }
  if (Frame) Frame->ShowRootPage();
}
