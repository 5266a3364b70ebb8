#pragma once
// The service procedures on the bench: the power meter module over the fake meter
// library (both library settings pointing at it), the procedure window on the bench's
// loop and TService over the bench's host. Made after the bench, gone before it.

#include <memory>

#include "core/Lang.h"
#include "engine/power/PowerMeter.h"
#include "platform/base/SettingsStore.h"
#include "service/model/Service.h"
#include "tests/support/FakePowerMeter.h"
#include "tests/support/ServiceBench/FakeProcedureWindow.h"
#include "tests/support/ServiceBench/ServiceBench.h"

class TServiceTools {
 public:
  explicit TServiceTools(TServiceBench& bench) {
    TAppContext& context = TAppContext::Instance();
    if (!Settings) context.Install(std::make_unique<TSettingsStore>(bench.Dir.Path("settings.ini")));
    Settings->WriteString(TLang::GetRegistryKey(), "PowerSensorLibrary", FakeMeterPath);
    Settings->WriteString(TLang::GetRegistryKey(), "VisaLibrary", FakeMeterPath);
    if (!PowerMeter) context.Install(std::make_unique<TPowerMeter>());
    auto window = std::make_unique<TFakeProcedureWindow>(bench.Loop);
    Window = window.get();
    Tools = std::make_unique<TService>(&bench.Host, std::move(window));
  }
  TServiceTools(const TServiceTools&) = delete;
  TServiceTools& operator=(const TServiceTools&) = delete;

  TFakeMeter Library;
  TFakeProcedureWindow* Window = nullptr;
  std::unique_ptr<TService> Tools;
};
