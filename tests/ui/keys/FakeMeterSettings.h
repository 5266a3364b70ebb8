#pragma once
// The external power meter over the fake meter library: settings of its own at
// `settingsPath` naming the fake as the sensor and VISA library, then a new meter
// module that loads it.

#include <memory>
#include <string>

#include "core/AppContext.h"
#include "core/Lang.h"
#include "engine/power/PowerMeter.h"
#include "platform/base/SettingsStore.h"
#include "tests/support/FakePowerMeter.h"

inline void InstallFakeMeterModule(const std::string& settingsPath) {
  TAppContext& context = TAppContext::Instance();
  context.Install(std::make_unique<TSettingsStore>(settingsPath));
  Settings->WriteString(TLang::GetRegistryKey(), "PowerSensorLibrary", FakeMeterPath);
  Settings->WriteString(TLang::GetRegistryKey(), "VisaLibrary", FakeMeterPath);
  context.Install(std::make_unique<TPowerMeter>());
}
