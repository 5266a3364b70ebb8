#include "engine/DataModules.h"

#include <memory>

#include "core/AppContext.h"
#include "core/Lang.h"
#include "engine/Device.h"
#include "engine/power/PowerModule.h"
#include "engine/power/Synthez716.h"
#include "engine/sweep/Scanner.h"

TScanner& InstallDataModules(const TDataModuleSteps& steps) {
  TAppContext& context = TAppContext::Instance();
  TLang* lang = context.Install(std::make_unique<TLang>());
  if (steps.LangReady) steps.LangReady(*lang);
  TDevice* device = context.Install(std::make_unique<TDevice>());
  device->DataModuleCreate();
  if (steps.DeviceReady) steps.DeviceReady(*device);
  TScannerModule* scannerModule = context.Install(std::make_unique<TScannerModule>());
  scannerModule->DataModuleCreate();
  TScanner& scanner = *scannerModule->Scanner;
  if (steps.ScannerReady) steps.ScannerReady(scanner);
  context.Install(std::make_unique<TPowerModule>())->DataModuleCreate();
  if (steps.InstallKitStore) steps.InstallKitStore();
  context.Install(std::make_unique<TSynt716>());
  return scanner;
}
