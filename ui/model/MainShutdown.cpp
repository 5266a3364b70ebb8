// The one shutdown of the main window and its ways in.

#include <exception>
#include <functional>
#include <set>
#include <string>

#include "calibration/CalKitsDM.h"
#include "calibration/Calibrator.h"
#include "core/AppContext.h"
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

// Stands in for the operator's notifier while the shutdown runs. Whatever the end tells is
// a save that failed. In an end nobody chose at the screen no box may wait for an answer:
// the text is one line on standard error and a notice where a screen shows one, and a
// question gets the answer nobody pressed.
class TEndNotifier : public IOperatorNotifier {
 public:
  TEndNotifier(IOperatorNotifier* inner, bool unattended) : Inner(inner), Unattended(unattended) {}

  void ShowMessage(const std::string& text) override { ShowMessageBox(std::string(), text, TMessageIcon::None); }
  void ShowMessageBox(const std::string& caption, const std::string& text, TMessageIcon icon) override {
    AnyTold = true;
    if (Unattended) return Tell(caption, text);
    if (Inner) Inner->ShowMessageBox(caption, text, icon);
    else TConsoleNotifier().ShowMessageBox(caption, text, icon);
  }
  TAnswer AskQuestion(const std::string& caption, const std::string& text, TMessageIcon icon,
                      TAnswer defaultAnswer) override {
    if (!Unattended) return Inner ? Inner->AskQuestion(caption, text, icon, defaultAnswer) : defaultAnswer;
    Tell(caption, text);
    return TAnswer::No;
  }
  int AskBox(const std::string& caption, const std::string& text, TMessageIcon icon, TBoxButtons buttons,
             int defaultCode) override {
    if (!Unattended) {
      return Inner ? Inner->AskBox(caption, text, icon, buttons, defaultCode)
                   : IOperatorNotifier::AskBox(caption, text, icon, buttons, defaultCode);
    }
    Tell(caption, text);
    return BoxRefusal(buttons);
  }
  void ShowNotice(const std::string& topic, const std::string& text) override {
    if (Inner) Inner->ShowNotice(topic, text);
  }
  void CloseNotices(const std::string& topic) override {
    if (Inner) Inner->CloseNotices(topic);
  }
  bool NoticesReachStandardError() const override { return Inner && Inner->NoticesReachStandardError(); }
  void RequestQuit() override {
    if (Inner) Inner->RequestQuit();
  }

  bool AnyTold = false;

 private:
  void Tell(const std::string& caption, const std::string& text) {
    // Several modules keep their settings in one file: its one refusal is told once.
    if (!Told.insert(text).second) return;
    const std::string line = caption.empty() ? text : caption + ": " + text;
    if (!NoticesReachStandardError()) TConsoleNotifier().ShowNotice(std::string(), line);
    // A topic each: one failure's notice does not replace another's.
    if (Inner) Inner->ShowNotice("End " + std::to_string(++Notices), line);
  }

  IOperatorNotifier* Inner;
  bool Unattended;
  int Notices = 0;
  std::set<std::string> Told;
};

// The stand-in in the notifier's slot for as long as the shutdown runs.
class TEndNotifierScope {
 public:
  explicit TEndNotifierScope(bool unattended)
      : Stand(OperatorNotifier.get(), unattended),
        Before(TAppContext::Instance().Exchange<IOperatorNotifier>(&Stand)) {}
  ~TEndNotifierScope() {
    if (OperatorNotifier.get() == &Stand) TAppContext::Instance().Exchange<IOperatorNotifier>(Before);
  }
  TEndNotifierScope(const TEndNotifierScope&) = delete;
  TEndNotifierScope& operator=(const TEndNotifierScope&) = delete;
  bool Told() const { return Stand.AnyTold; }

 private:
  TEndNotifier Stand;
  IOperatorNotifier* Before;
};

// One module's save: a failure is told and the shutdown goes on, so the callbacks are
// still detached and the instrument's threads still stopped.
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
  const TEndNotifierScope notifier(EndUnattended);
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
  FEndSaveFailed = notifier.Told();
  TraceStartup("Shutdown done");
  if (FEndSaveFailed && OnEndSaveFailed) OnEndSaveFailed();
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
