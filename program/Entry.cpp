#include "program/Entry.h"

#include <clocale>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "automation/Host.h"
#include "automation/ServerSwitches.h"
#include "core/AppContext.h"
#include "platform/FontSystemWarmup.h"
#include "platform/OperatorNotifier.h"
#include "platform/QtEventLoop.h"
#include "platform/base/ChildEnvironment.h"
#include "platform/base/Clock.h"
#include "platform/base/StartupHeap.h"
#include "program/ConsoleDemo.h"
#include "program/Program.h"
#include "program/model/ProgramEntry.h"
#include "ui/Application.h"
#include "ui/model/ServiceFormSlots.h"
#include "ui/model/StartupTrace.h"

namespace {

// The start-up's heap is about 15 MB with the window images on it; the rest is room for
// the first recalls and traces. Address space only: pages are made when first touched.
constexpr std::size_t StartupHeapBytes = std::size_t{64} << 20;

// A window can open: a platform was chosen, or a desktop session is there.
bool HasDisplay() {
  return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
         !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

}  // namespace

int KvezoMain(int argc, char** argv) {
  SetFloatingPointEnvironment();
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  if (!arguments.empty() && arguments[0] == "--console-demo") return RunConsoleDemo(argc, argv, 2);
  const TServiceModes modes = ParseServiceModes(arguments);
  if (!HasDisplay()) {
    // A lab PC driven by scripts often has no screen: the program runs whole without one,
    // its automation socket and bridge serving as with a window, until it is stopped.
    std::fprintf(stderr,
                 "No display to open the main window on: running without a window (Qt's offscreen platform) "
                 "until stopped, remote control served as with one; --console-demo runs the console demo.\n");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    KeepFromChildren("QT_QPA_PLATFORM");
  }

  // What the dynamic loader took is told apart from the Qt application's making.
  const std::int64_t mainNs = MonotonicClock().NowNs();
  ReserveStartupHeap(StartupHeapBytes);
  // The environment is set before the first thread starts: a thread that reads it while it
  // changes may read freed memory.
  // The scaling is switched off for our own pixel-exact keys; programs we start scale as
  // the user's environment says.
  const bool userScaling = qEnvironmentVariableIsSet("QT_ENABLE_HIGHDPI_SCALING");
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  if (!userScaling) KeepFromChildren("QT_ENABLE_HIGHDPI_SCALING");
  ChooseQtEventDispatcher();
  TFontSystemWarmup fontSystem;
  TKvezoApplication application(argc, argv);
  // Qt took the locale from the environment; numbers in text keep their point.
  std::setlocale(LC_NUMERIC, "C");

  TStartupTrace trace(qEnvironmentVariable(TStartupTrace::FileVariable).toStdString());
  TAppContext& context = TAppContext::Instance();
  context.Attach<TStartupTrace>(&trace);
  trace.AddAt(mainNs, "Main");
  TraceStartup("Entry");
  context.FullServiceMode = modes.Full;
  // The automation server's switches, before the data modules exist.
  TSettingsServerRegistration registration;
  TraceStartup("Automation server switches");
  const TServerStartup server = RunServerSwitches(arguments, registration);
  if (server.EndProgram) {
    context.Reset();
    return server.ExitCode;
  }

  TProgramSetup setup;
  setup.ReducedServiceMode = modes.Reduced;
  setup.BeforeFirstFont = [&fontSystem] { fontSystem.Wait(); };
  setup.AfterFirstSweep = [] { SettleHeapAfterStartup(); };
  // Made at its place in the start-up, once the server below has claimed its socket, so a
  // bridge its settings start can reach us.
  TAutomationHost* host = nullptr;
  // Calls that arrive during the start wait for the end of its wiring, and run in order.
  setup.AfterWiring = [&host] {
    if (host) host->Server().ServeCalls();
  };
  setup.MakeGpib = [&host]() -> std::unique_ptr<TGPIBBase> {
    TGPIBSetup gpib;
    gpib.Sink = host ? &host->BridgeSink() : nullptr;
    return std::make_unique<TGPIB>(gpib);
  };
  TProgram program(setup);
  // Claimed before the data modules are made, listening only once they all exist.
  TAutomationHost automation(program.Loop(), server.StartedForAutomation,
                             [&program] { program.RequestEnd("automation"); });
  host = &automation;
  automation.Server().HoldCalls();
  if (!automation.Server().Claim()) std::fprintf(stderr, "%s\n", automation.Server().Error().c_str());
  try {
    program.Start();
    if (!automation.Server().socketPath().empty() && !automation.Server().Listen())
      if (IOperatorNotifier* notifier = OperatorNotifier.get()) notifier->ShowMessage(automation.Server().Error());
    if (!server.RegistrationError.empty())
      if (IOperatorNotifier* notifier = OperatorNotifier.get())
        notifier->ShowMessage("Cannot register the automation server: " + server.RegistrationError);
  } catch (...) {
    ReportException(std::current_exception());
    automation.Server().Stop();
    program.Finish();
    return 0;
  }
  program.Run();
  automation.Server().Stop();
  program.Finish();
  return program.EndFailed() ? 1 : 0;
}
