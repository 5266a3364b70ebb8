/*
 * Builds the modules one after another, lets the caller's optional step adjust each one before the
 * next is made, and reports names through Made. The engine's own modules are made here and handed
 * to the application context, while those of the upper layers come from steps run through Place.
 */
#include "engine/DataModules.h"

#include <memory>

#include "core/AppContext.h"
#include "core/Lang.h"
#include "engine/link/Device.h"
#include "engine/power/PowerModule.h"
#include "engine/power/Synthez716.h"
#include "engine/sweep/Scanner.h"

namespace {

void Tell(const TDataModuleSteps& steps, const char* name) {
  if (steps.Made) steps.Made(name);
}

// Runs the step of a place of the order and tells its name; nothing without a step.
void Place(const TDataModuleSteps& steps, const std::function<void()>& step, const char* name) {
  if (!step) return;
  step();
  Tell(steps, name);
}

}  // namespace

TScanner& InstallDataModules(const TDataModuleSteps& steps) {
  TAppContext& context = TAppContext::Instance();
  // The context takes ownership; the pointer returned is only borrowed for the step below.
  TLang* lang = context.Install(std::make_unique<TLang>());
  if (steps.LangReady) steps.LangReady(*lang);
  Tell(steps, "Lang");
  TDevice* device = context.Install(std::make_unique<TDevice>());
  // Runs after Install, so the module is already in the context while it sets itself up.
  device->DataModuleCreate();
  if (steps.DeviceReady) steps.DeviceReady(*device);
  Tell(steps, "Device");
  TScannerModule* scannerModule = context.Install(std::make_unique<TScannerModule>());
  scannerModule->DataModuleCreate();
  TScanner& scanner = *scannerModule->Scanner;
  if (steps.ScannerReady) steps.ScannerReady(scanner);
  Tell(steps, "ScannerModule");
  // The transport has no name of its own in the order, so Made is not told of it.
  if (steps.InstallTransport) steps.InstallTransport(scanner);
  TPowerModule* powerModule = context.Install(std::make_unique<TPowerModule>());
  powerModule->DataModuleCreate();
  if (steps.PowerModuleReady) steps.PowerModuleReady(*powerModule);
  Tell(steps, "PowerModule");
  Place(steps, steps.InstallKitStore, "CalKitsDM");
  Place(steps, steps.InstallMarkerProperties, "MarkerProperties");
  Place(steps, steps.InstallDisplayProperties, "DisplayProperties");
  Place(steps, steps.InstallGpib, "GPIB");
  Place(steps, steps.InstallMiscSetup, "MiscSetup");
  Place(steps, steps.InstallPowerMeter, "PowerMeter");
  Place(steps, steps.InstallChannelStore, "ChannelStore");
  Place(steps, steps.InstallMain, "Main");
  context.Install(std::make_unique<TSynt716>());
  Tell(steps, "Synt716");
  // Called directly and not through Place, so no name is reported here.
  if (steps.InstallRest) steps.InstallRest();
  return scanner;
}
