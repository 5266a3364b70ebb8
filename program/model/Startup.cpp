#include "program/model/Startup.h"

#include <stdexcept>
#include <utility>

#include "KvezoResources.h"
#include "calibration/CalData.h"
#include "calibration/CalKitsDM.h"
#include "controls/model/Inplaced.h"
#include "controls/model/LanguageStart.h"
#include "core/AppContext.h"
#include "core/DataFolders.h"
#include "core/FileIO.h"
#include "core/Lang.h"
#include "core/ResourceFile.h"
#include "display/model/DisplayProperties.h"
#include "display/model/MarkerProperties.h"
#include "engine/DataModules.h"
#include "engine/link/DemoMode.h"
#include "engine/link/Device.h"
#include "engine/link/InstrumentConfig.h"
#include "engine/link/ScannerThreads.h"
#include "engine/link/ThreadsSession.h"
#include "engine/link/UsbLink.h"
#include "engine/power/PowerMeter.h"
#include "engine/power/PowerModule.h"
#include "engine/sweep/Scanner.h"
#include "platform/BusyIndicator.h"
#include "platform/DemoTransport.h"
#include "platform/LibusbTransport.h"
#include "platform/OnScreenKeyboard.h"
#include "platform/OperatorNotifier.h"
#include "platform/TonePlayer.h"
#include "platform/base/Clock.h"
#include "platform/base/EventLoop.h"
#include "platform/base/SettingsStore.h"
#include "traces/ChannelStore.h"
#include "ui/model/Gpib.h"
#include "ui/model/MiscSetup.h"
#include "ui/model/StartupTrace.h"

namespace {

// Installed after the USB transport, so it goes before it: the scanner's session and its
// threads stop before the instrument they talk to is gone, also when the main window never
// shut down.
class TSessionCloser {
 public:
  TSessionCloser() = default;
  TSessionCloser(const TSessionCloser&) = delete;
  TSessionCloser& operator=(const TSessionCloser&) = delete;
  ~TSessionCloser() {
    if (ScannerModule && ScannerModule->Scanner) ScannerModule->Scanner->CloseSession();
  }
};

}  // namespace

TScanner& InstallProgram(const TProgramOptions& options) {
  if (!options.Loop || !options.Clock) throw std::logic_error("the start-up needs an event loop and a clock");
  TAppContext& context = TAppContext::Instance();
  IEventLoop& loop = *options.Loop;
  IClock& clock = *options.Clock;

  context.Install(std::make_unique<TResourceTable>(KvezoResources()));
  context.Attach<IEventLoop>(&loop);
  context.Attach<IClock>(&clock);
  if (!options.SettingsFile.empty()) {
    context.Install(std::make_unique<TSettingsStore>(options.SettingsFile, options.MachineSettingsFile));
  }
  if (options.Notifier) context.Attach<IOperatorNotifier>(options.Notifier);
  if (options.Busy) context.Attach<IBusyIndicator>(options.Busy);
  context.Install(std::make_unique<TOnScreenKeyboard>(OnScreenKeyboardProgram()));
  TraceStartup("Platform");
  // Saves killed before their rename (by a crash or kill -9) leave temporary files behind.
  SweepDataFolders();
  SweepLeftoverTemporaries(UserConfigFolder());

  TDataModuleSteps steps;
  steps.LangReady = [&options](TLang& lang) {
    if (options.English) {
      lang.UsesEnglish = 1;
      InplacedUsedEnglish = true;
    } else {
      StartLanguage(lang, options.Fonts);
    }
    // The user's hardware file is a start-up file: read once the notifier and the
    // language are there, so that its refusal reaches the operator in their words, and
    // before the device, which reads its ids.
    TAppContext::Instance().Install(std::make_unique<TInstrumentConfig>(TInstrumentConfig::Load()));
  };
  steps.DeviceReady = [&options](TDevice& device) {
    if (options.Demo) device.DemoMode = 1;
  };
  if (!options.LockFolder.empty()) {
    steps.ScannerReady = [folder = options.LockFolder](TScanner& scanner) {
      scanner.SessionFactory = [folder] {
        return std::make_unique<TThreadsSession>(std::make_unique<TScannerThreads>(folder));
      };
    };
  }
  steps.InstallTransport = [&context, &loop, &clock](TScanner& scanner) {
    const TDevice& device = *Device;
    if (device.DemoMode) {
      context.Install<IUsbTransport>(
          std::make_unique<TDemoTransport>(loop, clock, MakeDemoSetup(device, scanner.EmulationLookup())));
      TraceStartup("USB transport: demo");
    } else {
      context.Install<IUsbTransport>(MakeLibusbTransport(loop, MakeLibusbOptions(device, *InstrumentConfig)));
      TraceStartup("USB transport: libusb");
    }
    context.Install(std::make_unique<TSessionCloser>());
  };
  steps.PowerModuleReady = [&context](TPowerModule& module) { context.Attach<IPowerWords>(&module); };
  steps.InstallKitStore = [&context] {
    context.Install<TCalKitsDMBase>(std::make_unique<TCalKitsDM>())->DataModuleCreate();
    // Every channel made from here on gets its calibration data.
    InstallCalDataFactory();
  };
  steps.InstallMarkerProperties = [&context] {
    context.Install<TMarkerPropertiesBase>(std::make_unique<TMarkerProperties>());
  };
  steps.InstallDisplayProperties = [&context, &options] {
    context.Install(std::make_unique<TDisplayProperties>(options.ScreenWidth))->DataModuleCreate();
  };
  steps.InstallGpib = [&context, &options] {
    // Its settings may start the bridge at once, so it is in its slot before it reads them.
    TGPIBBase* gpib =
        context.Install<TGPIBBase>(options.MakeGpib ? options.MakeGpib() : std::make_unique<TGPIBBase>());
    gpib->DataModuleCreate();
    TraceStartup(options.MakeGpib ? "GPIB" : "Stand-in GPIB");
  };
  steps.InstallMiscSetup = [&context, &options] {
    TMiscSetup* misc = context.Install(
        std::make_unique<TMiscSetup>(options.MakeTonePlayer ? options.MakeTonePlayer() : nullptr));
    misc->DataModuleCreate();
    context.Attach<IWarningBeeper>(misc);
  };
  steps.InstallPowerMeter = [&context] { context.Install(std::make_unique<TPowerMeter>()); };
  steps.InstallChannelStore = [&context] { context.Install(std::make_unique<TChannelStore>()); };
  steps.InstallMain = options.InstallMain;
  steps.InstallRest = options.InstallRest;
  steps.Made = [](const char* name) { TraceStartup(std::string("Made ") + name); };
  return InstallDataModules(steps);
}
