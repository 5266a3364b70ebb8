/*
 * Runs the measurement engine on the demo instrument without windows, and holds the argument
 * reader and table printer that go with it. Start installs the program's modules, sets up one
 * range and opens the session; from there on everything arrives through the event loop. Run pumps
 * that loop, first until the scanner is ready and then until enough sweeps have been counted by
 * SweepComplete. A relay between the program and the earlier notifier counts messages, which lets
 * Run give up early. Finish takes the modules down and empties the shared context.
 */
#include "program/model/DemoRun.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include "calibration/CalKitsDM.h"
#include "core/AppContext.h"
#include "core/DbAngle.h"
#include "core/FloatText.h"
#include "engine/link/Device.h"
#include "engine/ranges/ScanRange.h"
#include "engine/sweep/Scanner.h"
#include "platform/StartupFiles.h"
#include "platform/base/Clock.h"
#include "platform/base/EventLoop.h"
#include "program/model/Startup.h"

namespace {

// How long one pump may wait before the run looks at its patience again.
constexpr std::int64_t SliceMs = 100;

// The whole text must be the number: "12x" stops at the x and is refused, as are an empty text, a
// leading "+" and a value too big for int. `out` changes on success only.
bool ParseCount(const std::string& text, int low, int high, int& out) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || stop != end || value < low || value > high) return false;
  out = value;
  return true;
}

// Text already as wide as the column is returned whole, never cut.
std::string PadLeft(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

}  // namespace

// A repeated switch overrides the earlier one. Values read before a faulty argument stay in
// `options`, so the caller should not use them after false.
bool ParseDemoArguments(const std::vector<std::string>& arguments, TDemoOptions& options, std::string& error) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--demo") continue;
    int* target = nullptr;
    int low = 0;
    int high = 0;
    if (argument == "--sweeps") {
      target = &options.Sweeps;
      low = TDemoOptions::MinSweeps;
      high = TDemoOptions::MaxSweeps;
    } else if (argument == "--points") {
      target = &options.Points;
      low = TDemoOptions::MinPoints;
      high = TDemoOptions::MaxPoints;
    } else {
      error = "Unknown argument \"" + argument + "\"";
      return false;
    }
    if (i + 1 >= arguments.size() || !ParseCount(arguments[i + 1], low, high, *target)) {
      error = argument + " needs a whole number from " + std::to_string(low) + " to " + std::to_string(high);
      return false;
    }
    // Steps over the number just read, which would otherwise be taken for an unknown argument.
    ++i;
  }
  return true;
}

double MagnitudeDb(const TComplex& z) { return DbOf(z); }

std::string FormatSweepTable(const TDemoSweep& sweep) {
  std::string table = "  Frequency, MHz   |S11|, dB   |S21|, dB\n";
  const std::size_t count = sweep.size();
  if (count == 0) return table;
  // For 201 points the step is 200 / 10 = 20: rows 0, 20 and on to 180, then row 200, eleven in
  // all. Up to 20 points the step is 1 and each point gets a row.
  const std::size_t step = std::max<std::size_t>(1, (count - 1) / 10);
  const auto row = [&](std::size_t i) {
    const TDemoPoint& point = sweep[i];
    table += PadLeft(FormatFixed(point.Frequency / 1e6, 3), 17) + PadLeft(FormatFixed(MagnitudeDb(point.S11), 2), 12) +
             PadLeft(FormatFixed(MagnitudeDb(point.S21), 2), 12) + "\n";
  };
  // Stops short of the last point, which is added below, so it is not printed twice. The early
  // return for an empty sweep keeps count - 1 from wrapping round.
  for (std::size_t i = 0; i < count - 1; i += step) row(i);
  row(count - 1);
  return table;
}

TDemoRun::TDemoRun(IEventLoop& loop, IClock& clock, TDemoOptions options)
    : Loop(loop), Clock(clock), Settings(std::move(options)) {}

TDemoRun::~TDemoRun() { Finish(); }

// The ready event alone is not enough: the scanner must still exist and be active at the time of
// asking.
bool TDemoRun::Ready() const { return ReadyFired && ScannerModule && ScannerModule->Scanner && ScannerModule->Scanner->Active; }

void TDemoRun::Start() {
  if (Started) return;
  Started = true;
  // Read before the relay itself is handed over as the notifier, so Next is the one installed
  // earlier, or null for the console.
  Relay.Next = OperatorNotifier.get();
  Relay.Messages = 0;

  // The program's start-up without its windows; the console speaks English.
  TProgramOptions program;
  program.Loop = &Loop;
  program.Clock = &Clock;
  program.Notifier = &Relay;
  program.English = true;
  program.Demo = true;
  program.LockFolder = Settings.LockFolder;
  program.SettingsFile = Settings.SettingsFile;
  program.MachineSettingsFile = Settings.MachineSettingsFile;
  TScanner* scanner = &InstallProgram(program);
  TDevice* device = Device.get();

  // One channel's range over the model's whole span.
  Channel = CreateFObject<TScanRange>(scanner);
  // The settings are made as one update, closed by EndUpdate once they are all in place.
  Channel->BeginUpdate();
  Channel->SetSweepType(TSweepType::Linear);
  Channel->SetStartFrequency(device->MinFrequency);
  Channel->SetStopFrequency(device->GetMaxFrequency());
  Channel->SetPoints(Settings.Points);
  Channel->SetMeasureMask(Measure::S11 | Measure::S21);
  Channel->EndUpdate();
  Channel->OnSweepComplete = [this](TObject*) { SweepComplete(); };

  scanner->OnReady = [this](TObject*) {
    ReadyFired = true;
    if (OnReady) OnReady();
  };
  // Opened last, when the sweep and ready handlers are set, so no early event is lost.
  scanner->OpenSession();
}

void TDemoRun::SweepComplete() {
  // The scanner may go on sweeping after the last sweep asked for; those extra sweeps are dropped
  // here.
  if (!Channel || Done >= Settings.Sweeps) return;
  TDemoSweep sweep(static_cast<std::size_t>(Channel->Count()));
  for (int i = 0; i < Channel->Count(); ++i) {
    const TScanPoint& point = *Channel->ScanPoint(i);
    sweep[static_cast<std::size_t>(i)] = {point.Frequency, point.S11, point.S21};
  }
  ++Done;
  if (OnSweep) OnSweep(Done, sweep);
}

// The condition is tested first, so success wins over a shutdown or spent patience seen in the
// same pass. Patience can be overrun by about one slice.
bool TDemoRun::WaitFor(const std::function<bool()>& condition, const char* what, std::string& error) {
  const std::int64_t start = Clock.NowMs();
  for (;;) {
    if (condition()) return true;
    if (Loop.shuttingDown()) {
      error = "The program is shutting down";
      return false;
    }
    if (Clock.NowMs() - start >= Settings.PatienceMs) {
      error = what;
      return false;
    }
    // Pumped in slices, so a loop whose clock jumps over idle time still comes back here.
    Loop.pumpUntil(condition, SliceMs);
  }
}

bool TDemoRun::Run(std::string& error) {
  Start();
  // A counted message also ends this wait, so true does not yet mean the instrument is up; the
  // check below tells the two apart.
  bool ok = WaitFor([this] { return Ready() || Relay.Messages > 0; }, "The demo instrument did not come up", error);
  if (ok && !Ready()) {
    // The operator has been told why.
    error = "The demo instrument did not come up";
    ok = false;
  }
  while (ok && Done < Settings.Sweeps) {
    // The patience starts afresh for each wait: with the default 60,000 ms, a sweep may take up to
    // a minute, however long the earlier ones took.
    const int before = Done;
    ok = WaitFor([this, before] { return Done > before; }, "The demo instrument stopped sweeping", error);
  }
  Finish();
  return ok;
}

void TDemoRun::TRelay::ShowMessage(const std::string& text) {
  ++Messages;
  if (Next) {
    Next->ShowMessage(text);
  } else {
    TConsoleNotifier().ShowMessage(text);
  }
}

void TDemoRun::TRelay::ShowMessageBox(const std::string& caption, const std::string& text, TMessageIcon icon) {
  ++Messages;
  if (Next) {
    Next->ShowMessageBox(caption, text, icon);
  } else {
    TConsoleNotifier().ShowMessageBox(caption, text, icon);
  }
}

TAnswer TDemoRun::TRelay::AskQuestion(const std::string& caption, const std::string& text, TMessageIcon icon,
                                      TAnswer defaultAnswer) {
  // Questions are not counted, so asking one does not end the wait for the instrument.
  if (Next) return Next->AskQuestion(caption, text, icon, defaultAnswer);
  return TConsoleNotifier().AskQuestion(caption, text, icon, defaultAnswer);
}

void TDemoRun::TRelay::ShowNotice(const std::string& topic, const std::string& text) {
  // A refused start-up file leaves its built-in values in use: the instrument comes all the
  // same.
  if (!IsStartupFileNoticeTopic(topic)) ++Messages;
  if (Next) {
    Next->ShowNotice(topic, text);
  } else {
    TConsoleNotifier().ShowNotice(topic, text);
  }
}

void TDemoRun::TRelay::CloseNotices(const std::string& topic) {
  if (Next) Next->CloseNotices(topic);
}

void TDemoRun::TRelay::RequestQuit() {
  if (Next) {
    Next->RequestQuit();
  } else {
    TConsoleNotifier().RequestQuit();
  }
}

// Clearing Started makes a second call harmless, as when the destructor follows Run.
void TDemoRun::Finish() {
  if (!Started) return;
  Started = false;
  // The range is forgotten first, so a sweep completing during the teardown is ignored by
  // SweepComplete.
  Channel = nullptr;
  TAppContext& context = TAppContext::Instance();
  // The session and its threads go before the instrument they talk to.
  if (TScannerModule* scannerModule = ScannerModule.get()) {
    if (scannerModule->Scanner) scannerModule->Scanner->OnReady = nullptr;
    scannerModule->DataModuleDestroy();
  }
  if (TCalKitsDM* kits = GetCalKitStore()) kits->DataModuleDestroy();
  context.Reset();
}
