// The one shutdown of the main window and its ways in.

#include <exception>
#include <functional>
#include <string>

#include "calibration/CalKitsDM.h"
#include "calibration/Calibrator.h"
#include "core/DataFolders.h"
#include "core/Lang.h"
#include "display/model/DisplayProperties.h"
#include "display/model/MarkerProperties.h"
#include "engine/power/PowerMeter.h"
#include "engine/power/PowerModule.h"
#include "engine/sweep/Scanner.h"
#include "platform/OperatorNotifier.h"
#include "traces/ChannelStore.h"
#include "ui/model/Gpib.h"
#include "ui/model/Main.h"
#include "ui/model/MiscSetup.h"
#include "ui/model/ServiceFormSlots.h"
#include "ui/model/StartupTrace.h"

namespace {

// One module's save: a failure is told to the operator and the shutdown goes on, so the
// callbacks are still detached and the instrument's threads still stopped.
void TrySave(const char* what, const std::function<void()>& save) {
  try {
    save();
  } catch (const std::exception& e) {
    const std::string caption = Translated("Error");
    ShowOperatorMessageBox(caption, e.what(), TMessageIcon::Error);
    TraceStartup(std::string("Save failed: ") + what);
  }
}

}  // namespace

bool TMain::FormCloseQuery() {
  Shutdown();
  return true;
}

void TMain::FormDestroy() { Shutdown(); }

void TMain::Shutdown() {
  if (FShutdownDone) return;
  FShutdownDone = true;
  TraceStartup("Shutdown");
  StopTimers();
  SaveSettings();
  DetachCallbacks();
  DetachScanner();
  if (Calibrator) {
    Calibrator->Cancel();
    Calibrator.reset();
  }
  if (Frame) Frame->FreeViews();
  Views.fill(nullptr);
  ChannelCount = 0;
  RemoveFolderIfEmpty(GetSegmentFolder(false));
  RemoveFolderIfEmpty(GetLimitFolder(false));
  RemoveFolderIfEmpty(GetStateFolder(false));
  TraceStartup("Shutdown done");
}

void TMain::SaveSettings() {
  if (PowerMeter) TrySave("power meter", [] { PowerMeter->SaveSettings(); });
  if (MiscSetup) TrySave("beeper settings", [] { MiscSetup->SaveSetup(); });
  if (TCalKitsDM* kits = GetCalKitStore()) TrySave("calibration kits", [kits] { kits->SaveKits(); });
  if (DisplayProperties) TrySave("display properties", [] { DisplayProperties->Save(); });
  if (GPIB) TrySave("remote control", [] { GPIB->SaveSettingsAndStopBridge(); });
}

void TMain::DetachCallbacks() {
  if (PowerModule) PowerModule->OnCalibrationRead = nullptr;
  if (TMarkerProperties* markers = GetMarkerProperties()) markers->OnChange = nullptr;
  if (TCalKitsDM* kits = GetCalKitStore()) kits->OnChange = nullptr;
  if (ScannerModule && ScannerModule->Scanner) {
    TScanner& scanner = *ScannerModule->Scanner;
    scanner.OnReady = nullptr;
    scanner.OnDisconnect = nullptr;
    scanner.OnModelDetected = nullptr;
    scanner.OnLoadFailed = nullptr;
    scanner.OnStateChange = nullptr;
    scanner.OnStatus = nullptr;
  }
  if (PerformanceTest) PerformanceTest->OnChange = nullptr;
  if (Service) Service->OnChange = nullptr;
  if (DisplayProperties) DisplayProperties->OnChange = nullptr;
  if (GPIB) GPIB->OnChange = nullptr;
  if (PowerMeter) PowerMeter->OnChange = nullptr;
  if (MiscSetup) MiscSetup->OnChange = nullptr;
  if (Calibrator) Calibrator->OnChange = nullptr;
  DetachEditorSelectHandlers();
  ResizeHooked = false;
  // The registers outlive this window: a change after the shutdown must not reach it.
  if (ChannelStore) ChannelStore->OnChange = nullptr;
  OnReady = nullptr;
}

void TMain::DetachScanner() {
  if (!ScannerModule || !ScannerModule->Scanner) return;
  TScanner& scanner = *ScannerModule->Scanner;
  scanner.OnReady = nullptr;
  scanner.OnDisconnect = nullptr;
  scanner.OnModelDetected = nullptr;
  scanner.OnLoadFailed = nullptr;
  scanner.OnStatus = nullptr;
  scanner.CloseSession();
}
