#pragma once
// The program as the entry runs it and the tests run it in process: the start-up of the
// 23 objects in the application context (through the one start-up order), the main loop,
// the one end from every way in, and the teardown in reverse order.

#include <QObject>
#include <functional>
#include <memory>
#include <string>

#include "platform/base/SettingsStore.h"
#include "ui/Boxes.h"

class IClock;
class IEventLoop;
class IOperatorNotifier;
class TMainForm;
class TQtFontInstaller;
class TQtTranslation;
class TTermSignalWatch;
class TGPIBBase;

struct TProgramSetup {
  // Null: the Qt event loop on the system's monotonic clock, made here.
  IEventLoop* Loop = nullptr;
  IClock* Clock = nullptr;
  std::string SettingsFile = DefaultSettingsFile();
  std::string MachineSettingsFile = ::MachineSettingsFile();
  // Where the device claims go; empty: the user's runtime folder.
  std::string LockFolder;
  // Null: message boxes.
  IOperatorNotifier* Notifier = nullptr;
  bool ReducedServiceMode = false;
  // The beeper sounds through the desktop's sound device.
  bool Tones = true;
  // SIGTERM, SIGINT and SIGHUP end the program in order.
  bool WatchSignals = true;
  // The main window is shown at the end of the start-up.
  bool ShowMainWindow = true;
  // The remote-control module; null: the settings-only base.
  std::function<std::unique_ptr<TGPIBBase>()> MakeGpib;
  // Runs before the first font is added.
  std::function<void()> BeforeFirstFont;
  // Runs once the first sweep of channel 1 is done.
  std::function<void()> AfterFirstSweep;
  // Runs once the start's wiring is done, right before the instrument's session opens.
  std::function<void()> AfterWiring;
};

class TProgram {
 public:
  explicit TProgram(TProgramSetup setup);
  // Finish.
  ~TProgram();
  TProgram(const TProgram&) = delete;
  TProgram& operator=(const TProgram&) = delete;

  // The objects in the start-up order, the main window shown. An exception leaves what
  // was made for Finish.
  void Start();
  // The main loop until the program ends; an exception that escapes a handler is shown
  // and the loop goes on.
  void Run();
  // The end, from the window's close, a signal or the application quitting: the main
  // window's shutdown now and the loop told to end; asked while a wait or a box pumps
  // above the main loop, only the loop is told (every pump returns) and the shutdown runs
  // once the stack has unwound, in Finish. A signal's or the application's quit is an end
  // nobody chose at the screen: its shutdown waits on no box.
  void RequestEnd(const std::string& why);
  // Empties the application context in reverse order (the about box first, whose end
  // runs the main window's shutdown); once.
  void Finish();

  // A save of the end failed: the program ends with 1.
  bool EndFailed() const { return EndSaveFailed; }

  IEventLoop& Loop() const { return *LoopPtr; }
  TMainForm* Form() const;

 private:
  void InstallMain();
  void InstallRest();
  // The print preview, the page setup dialog and the desktop opener.
  void InstallPrinting();

  TProgramSetup Setup;
  std::unique_ptr<IEventLoop> OwnLoop;
  IEventLoop* LoopPtr = nullptr;
  IClock* ClockPtr = nullptr;
  TBoxNotifier Notifier;
  TWaitCursor Busy;
  std::unique_ptr<TQtFontInstaller> Fonts;
  // Qt's own texts in Russian mode, for as long as any window may show them.
  std::unique_ptr<TQtTranslation> QtTexts;
  std::unique_ptr<TTermSignalWatch> Signals;
  // Receives the application's quit signal for as long as the program lives.
  QObject Receiver;
  bool Started = false;
  bool Finished = false;
  bool EndSaveFailed = false;
};
