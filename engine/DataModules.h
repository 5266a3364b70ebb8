#pragma once
// The data modules of the program, installed into the application context in the
// program's start-up order: the language, the device, the scanner module (then the USB
// transport), the power module, the calibration-kit store, the marker and display
// properties, the remote control, the beeper settings, the power meter, the channel
// registers, the main window, the synthesizer and the forms after it. The program's
// start-up, the console demo and the tests that sweep through the real scanner all
// install them through this one function; the modules of the layers above the engine are
// installed by their steps at their places, and a step left out leaves its place empty.

#include <functional>

class TDevice;
class TLang;
class TPowerModule;
class TScanner;

struct TDataModuleSteps {
  // After the language module is made: which language it speaks.
  std::function<void(TLang&)> LangReady;
  // After the device read its stored setup: the model row, demo mode.
  std::function<void(TDevice&)> DeviceReady;
  // After the scanner module made the scanner: its session factory, its handlers.
  std::function<void(TScanner&)> ScannerReady;
  // Then the USB transport the scanner's sessions open.
  std::function<void(TScanner&)> InstallTransport;
  // After the power module read nothing yet: where its words go.
  std::function<void(TPowerModule&)> PowerModuleReady;
  // After the power module: the calibration-kit store, which the engine reads only
  // through its base. Nothing is installed in its slot without it.
  std::function<void()> InstallKitStore;
  // The modules of the layers above, in this order after the kit store.
  std::function<void()> InstallMarkerProperties;
  std::function<void()> InstallDisplayProperties;
  std::function<void()> InstallGpib;
  std::function<void()> InstallMiscSetup;
  std::function<void()> InstallPowerMeter;
  std::function<void()> InstallChannelStore;
  std::function<void()> InstallMain;
  // After the synthesizer: the forms of the operator interface.
  std::function<void()> InstallRest;
  // Told the name of each object of the order once it is made ("Lang", "Device",
  // "ScannerModule", "PowerModule", "CalKitsDM", "MarkerProperties", "DisplayProperties",
  // "GPIB", "MiscSetup", "PowerMeter", "ChannelStore", "Main", "Synt716"); a place whose
  // step is left out is not told. The forms after the synthesizer tell their own.
  std::function<void(const char* name)> Made;
};

// Each module is created in order and its steps run before the next. Returns the scanner.
TScanner& InstallDataModules(const TDataModuleSteps& steps = {});
