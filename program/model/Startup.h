#pragma once
// The program's start-up up to its forms, in one order for the program and the console
// demo: the resources, the instrument configuration, the event loop and the clock, the
// settings store, the notifier, the busy indicator, the on-screen keyboard; then the data
// modules in the start-up order through InstallDataModules, each with what the code after
// it waits for (the language's editor flag, the USB transport after the scanner, the power
// module's words, the calibration data factory after the kit store, the beeper), the main
// window and the forms by the caller's steps. Qt-free: the caller brings the loop, the
// clock and the GUI's pieces. Everything goes into the application context, whose Reset
// takes it down in reverse.

#include <functional>
#include <memory>
#include <string>

class IBusyIndicator;
class IClock;
class IEventLoop;
class IFontInstaller;
class IOperatorNotifier;
class ITonePlayer;
class TScanner;
class TGPIBBase;

struct TProgramOptions {
  IEventLoop* Loop = nullptr;   // required; must outlive the context's modules
  IClock* Clock = nullptr;      // required; likewise
  IOperatorNotifier* Notifier = nullptr;
  IBusyIndicator* Busy = nullptr;
  // The private fonts' installer; null: no fonts.
  IFontInstaller* Fonts = nullptr;
  // The settings store's user and machine files; no user file: no store (every setting
  // reads as missing).
  std::string SettingsFile;
  std::string MachineSettingsFile;
  // Where the device claims go; empty: the user's runtime folder.
  std::string LockFolder;
  // The console's choices, whatever the settings say.
  bool English = false;
  bool Demo = false;
  // The screen's width for the display properties' full-screen default.
  int ScreenWidth = 1024;
  // The beeper's tones; null: silent.
  std::function<std::unique_ptr<ITonePlayer>()> MakeTonePlayer;
  // The main window at its place in the order, and the forms after the synthesizer.
  std::function<void()> InstallMain;
  std::function<void()> InstallRest;
  // The remote-control module (the automation server's); null: the settings-only base.
  std::function<std::unique_ptr<TGPIBBase>()> MakeGpib;
};

// Fills the application context in the start-up order; returns the scanner. The session
// is not opened here.
TScanner& InstallProgram(const TProgramOptions& options);
