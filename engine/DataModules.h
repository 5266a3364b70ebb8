#pragma once
// The data modules the engine works with, installed into the application context in the
// program's start-up order: the language, the device, the scanner module, the power
// module, the calibration-kit store, the synthesizer. The program's start-up, the console
// demo and the tests that sweep through the real scanner all install them through this
// one function; what each adds of its own goes into the steps between.

#include <functional>

class TDevice;
class TLang;
class TScanner;

struct TDataModuleSteps {
  // After the language module is made: which language it speaks.
  std::function<void(TLang&)> LangReady;
  // After the device read its stored setup: the model row, demo mode.
  std::function<void(TDevice&)> DeviceReady;
  // After the scanner module made the scanner: its session factory, its handlers.
  std::function<void(TScanner&)> ScannerReady;
  // After the power module: the calibration-kit store, which the engine reads only
  // through its base. Nothing is installed in its slot without it.
  std::function<void()> InstallKitStore;
};

// Each module is created in order and its step run before the next. Returns the scanner.
TScanner& InstallDataModules(const TDataModuleSteps& steps = {});
