/*
 * Carries the program from start-up through the main loop to its teardown. Start fills a set of
 * options, with the window and service installers as callbacks, and hands them to InstallProgram;
 * the objects then live in the shared application context and reach each other there. The window's
 * close, a watched signal and Qt's quit all lead to RequestEnd, which tells the loop to end. Run
 * then returns, and Finish empties the context. Finish must come while the Qt application still
 * exists, and the destructor calls it if nobody did.
 */
#include "program/Program.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include "controls/InplacedEditors.h"
#include "controls/QtFontInstaller.h"
#include "core/AppContext.h"
#include "core/Lang.h"
#include "platform/QtEventLoop.h"
#include "platform/TermSignals.h"
#include "platform/TonePlayer.h"
#include "platform/base/Clock.h"
#include "platform/base/EventLoop.h"
#include "program/EEPROMForm.h"
#include "program/model/Startup.h"
#include "service/DeferredForms.h"
#include "service/NeedleTest.h"
#include "service/ServiceForm.h"
#include "service/model/MainServiceHost.h"
#include "service/model/Service.h"
#include "service/model/factory/FactoryCal.h"
#include "service/model/levelling/LevellingService.h"
#include "ui/About.h"
#include "ui/Application.h"
#include "ui/DesktopOpener.h"
#include "ui/FileDialogs.h"
#include "ui/Intro.h"
#include "ui/KeyBinder.h"
#include "ui/MainForm.h"
#include "ui/Modal.h"
#include "ui/OSKContextForm.h"
#include "ui/PageSetup.h"
#include "ui/Preview.h"
#include "ui/Printer.h"
#include "ui/QtTranslation.h"
#include "ui/WaitingForForm.h"
#include "ui/model/Main.h"
#include "ui/model/OSKContext.h"
#include "ui/model/ServiceFormSlots.h"
#include "ui/model/StartupTrace.h"
#include "ui/model/WaitingFor.h"

namespace {

// Stands in when the setup brings no clock. It is a static object, so a loop made on it can refer
// to it for the program's whole life.
TSteadyClock SystemClock;

// The splash frees itself when it closes; one still showing at the end goes with the
// context.
class TIntroHolder {
 public:
  TIntroHolder() : Form(new TIntro) { TAppContext::Instance().Attach<TIntro>(Form.data()); }
  // The QPointer turns null when the splash deletes itself, so this deletes a splash that is still
  // there and otherwise does nothing.
  ~TIntroHolder() { delete Form.data(); }
  TIntroHolder(const TIntroHolder&) = delete;
  TIntroHolder& operator=(const TIntroHolder&) = delete;

 private:
  QPointer<TIntro> Form;
};

// The service form's procedures, right after its settings: what the service keys start.
// Returns the host the service windows reach the main window through.
TMainServiceHost* InstallServiceTools() {
  TAppContext& context = TAppContext::Instance();
  TMainServiceHost* host = nullptr;
  // Without a main object the host stays null: the service tools are still made, but no
  // calibration page returns are attached.
  if (TMain* main = Main.get()) host = context.Install(std::make_unique<TMainServiceHost>(*main, MainForm.get()));
  TService* tools =
      context.Install(std::make_unique<TService>(host, std::make_unique<TServiceForm>(runModal, MainForm.get())));
  context.Attach<IServiceProcedures>(tools);
  if (host) context.Attach<ICalibrationPageReturns>(host);
  InstallLevellingSteps(*tools);
  InstallFactoryCalSteps(*tools);
  return host;
}

}  // namespace

TProgram::TProgram(TProgramSetup setup) : Setup(std::move(setup)) {
  ClockPtr = Setup.Clock ? Setup.Clock : &SystemClock;
  if (Setup.Loop) {
    LoopPtr = Setup.Loop;
  } else {
    // The loop made here is owned by this object; one passed in the setup is borrowed and must
    // outlive it.
    OwnLoop = MakeQtEventLoop(*ClockPtr);
    LoopPtr = OwnLoop.get();
  }
  Fonts = std::make_unique<TQtFontInstaller>(Setup.BeforeFirstFont);
  // Receiver is the connection's context object, which lets Finish cut this link by itself and Qt
  // drop it when the program object dies.
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, &Receiver, [this] { RequestEnd("aboutToQuit"); });
}

TProgram::~TProgram() { Finish(); }

TMainForm* TProgram::Form() const { return MainForm.get(); }

// The flag is set before the work, so a start that threw is not tried again by a second call; what
// it had made waits for Finish.
void TProgram::Start() {
  if (Started) return;
  Started = true;
  if (Setup.WatchSignals) {
    Signals = std::make_unique<TTermSignalWatch>([this](int) { RequestEnd("signal"); });
  }
  TProgramOptions options;
  options.Loop = LoopPtr;
  options.Clock = ClockPtr;
  options.Notifier = Setup.Notifier ? Setup.Notifier : &Notifier;
  options.Busy = &Busy;
  options.Fonts = Fonts.get();
  options.SettingsFile = Setup.SettingsFile;
  options.MachineSettingsFile = Setup.MachineSettingsFile;
  options.LockFolder = Setup.LockFolder;
  // With no primary screen the width keeps the default of the options.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) options.ScreenWidth = screen->geometry().width();
  if (Setup.Tones) options.MakeTonePlayer = [] { return std::make_unique<TAlsaTonePlayer>(); };
  options.InstallMain = [this] { InstallMain(); };
  options.InstallRest = [this] { InstallRest(); };
  options.MakeGpib = Setup.MakeGpib;
  InstallProgram(options);
  if (Setup.ShowMainWindow) {
    if (TMainForm* form = MainForm.get()) {
      form->HoldFirstPaint();
      form->show();
    }
  }
  TraceStartup("Started");
}

void TProgram::InstallMain() {
  TAppContext& context = TAppContext::Instance();
  UseProgramFont();
  // Before the first window, so every dialog and box Qt builds reads in the language.
  if (Lang && !Lang->UsesEnglish) {
    QtTexts = std::make_unique<TQtTranslation>();
    QtTexts->InstallRussian();
  }
  // The hooks below are set on the object before FormCreate runs, so nothing FormCreate sets off
  // can miss them.
  TMain* main = context.Install(std::make_unique<TMain>());
  main->ReducedServiceMode = Setup.ReducedServiceMode;
  main->OnFirstSweep = Setup.AfterFirstSweep;
  main->OnWired = Setup.AfterWiring;
  main->OnEndSaveFailed = [this] { EndSaveFailed = true; };
  context.Attach<ICalibratorHost>(main);
  context.Attach<IAdjustProgress>(main);
  context.Attach<IShownChannels>(main);
  // Before any window exists: the footers' and titles' clicks open their editors through it.
  context.Install<IInplacedEditors>(std::make_unique<TInplacedEditors>());
  TMainForm* form = context.Install(std::make_unique<TMainForm>(*main));
  form->OnCloseQuery = [this] { RequestEnd("close"); };
  form->Binder->SetEEPROMForm(std::make_unique<TEEPROMFormLauncher>());
  // Comes last: by now the attached interfaces, the editors and the main window can all be found
  // in the context.
  main->FormCreate();
}

void TProgram::InstallPrinting() {
  TAppContext& context = TAppContext::Instance();
  // A printer or desktop opener already in the context is kept, so a caller can put its own there
  // before the start.
  if (!context.Get<IPrinter>()) context.Install<IPrinter>(MakeDeferredPrinter(&MakeCurrentPrinter));
  if (!context.Get<IDesktopOpener>()) context.Install<IDesktopOpener>(std::make_unique<TQtDesktopOpener>());
  context.Install<TPreviewerBase>(std::make_unique<TDeferredPreviewer>());
  TraceStartup("Made Previewer");
  context.Install(std::make_unique<TPageSetupFrm>());
  TraceStartup("Made PageSetupFrm");
}

void TProgram::InstallRest() {
  TAppContext& context = TAppContext::Instance();
  InstallPrinting();
  context.Install(std::make_unique<TServiceSettings>());
  TraceStartup("Made Service");
  TMainServiceHost* host = InstallServiceTools();
  // The maker can run after this method has returned, so it holds a copy of the host pointer; the
  // main window is looked up when the form is made.
  context.Install<TPerformanceTestBase>(std::make_unique<TDeferredPerformanceTest>([host] {
    auto form = std::make_unique<TPerformanceTest>(host, runModal, MainForm.get());
    form->SetFileDialogs(std::make_unique<TQtFileDialogs>());
    return form;
  }));
  TraceStartup("Made PerformanceTest");
  context.Install<TWaitingFor>(std::make_unique<TWaitingForForm>());
  TraceStartup("Made WaitingFor");
  auto needle = std::make_unique<TNeedleTest>(host, runModal, MainForm.get());
  // Taken before the needle test is moved into the context. The move hands over ownership and
  // leaves the object where it is, so the pointer stays good for the factory test while the needle
  // test lives.
  ISpurSearchRuns* spurRuns = needle->SpurRuns();
  context.Install<TNeedleTestBase>(std::move(needle));
  TraceStartup("Made NeedleTest");
  context.Install<TFactoryTestBase>(std::make_unique<TDeferredFactoryTest>([host, spurRuns] {
    auto form = std::make_unique<TFactoryTest>(host, runModal, MainForm.get());
    form->SpurSearch = spurRuns;
    return form;
  }));
  TraceStartup("Made FactoryTest");
  context.Install<TOSKContext>(std::make_unique<TOSKContextForm>());
  TraceStartup("Made OSKContext");
  context.Install(std::make_unique<TIntroHolder>());
  TraceStartup("Made Intro");
  context.Install(std::make_unique<TAbout>());
  TraceStartup("Made About");
}

// A normal return of the loop ends the run. An exception is reported and the loop entered again,
// unless the end has already been asked for; after Finish the call returns at once.
void TProgram::Run() {
  if (Finished) return;
  for (;;) {
    try {
      LoopPtr->run();
      return;
    } catch (...) {
      ReportException(std::current_exception());
      if (LoopPtr->shuttingDown()) return;
    }
  }
}

// Once the loop is shutting down, further requests leave a trace entry and nothing else, so a
// close followed by Qt's own quit does not run the shutdown twice.
void TProgram::RequestEnd(const std::string& why) {
  TraceStartup("End: " + why);
  if (LoopPtr->shuttingDown()) return;
  // The operator chose the window's close; a signal, the session's end or a client came
  // from elsewhere, and nobody may be at the screen to answer the end's boxes.
  if (Main && why != "close") Main->EndUnattended = true;
  // A wait or a box pumping above the main loop still holds objects the shutdown frees.
  if (LoopPtr->pumpDepth() <= 1 && Main) Main->Shutdown();
  // At a pump depth of 1 the shutdown has just run and the loop is told to end; at 2 this request
  // is the only step, and the inner pump has to return first.
  LoopPtr->requestShutdown();
}

// The quit signal is cut first, so it cannot call RequestEnd while the context is being emptied.
// Qt's translated texts go after the context, because its windows may show them until they are
// gone.
void TProgram::Finish() {
  if (Finished) return;
  Finished = true;
  QObject::disconnect(qApp, nullptr, &Receiver, nullptr);
  TAppContext::Instance().Reset();
  Signals.reset();
  QtTexts.reset();
}
